#include "kernel/db/entities/dimrecompute/PvRecomputeDimBlockModule.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/annotation/PvDbDimensionObjectContextData.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/PvDbObjectIterator.h"
#include "kernel/db/entities/curves/PvDbPoint.h"
#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/entities/dimrecompute/PvAlignedDimRecomputor.h"
#include "kernel/db/entities/dimrecompute/PvAngularDimRecomputor.h"
#include "kernel/db/entities/dimrecompute/PvArcDimRecomputor.h"
#include "kernel/db/entities/dimrecompute/PvDimRecomputor.h"
#include "kernel/db/entities/dimrecompute/PvOrdinateDimRecomputor.h"
#include "kernel/db/entities/dimrecompute/PvRadialDimLargeRecomputor.h"
#include "kernel/db/entities/dimrecompute/PvRadialDimRecomputor.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/host/PvDwgModule.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTableRecord.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/modules/PvRxClassDictionary.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

/// A DIMSCALE of about 0 builds at scale 1.
constexpr double kZeroScale = 1e-10;

/// The groups of the points that dimensions keep: the definition point, the text's and the kinds' own.
constexpr int kPointGroups[] = {10, 13, 14, 15, 16};

/// The points of the groups that the dimension has, and its text's position where `withText`.
std::vector<PvGePoint3d> keptPoints(const PvDbDimension& dimension, bool withText = true)
{
    std::vector<PvGePoint3d> points;
    for (const int group : kPointGroups) {
        if (const PvGePoint3d* point = dimension.dxfPoint(group))
            points.push_back(*point);
    }
    if (withText)
        points.push_back(dimension.textPosition());
    return points;
}

void requireFinite(double value)
{
    if (!std::isfinite(value))
        throw PvError(PvResult::InvalidInput);
}

/// A point that is not finite would make every length and angle of the build so: such a dimension is left alone.
void requireFinitePoints(const PvDbDimension& dimension)
{
    for (const PvGePoint3d& point : keptPoints(dimension)) {
        if (!point.isFinite())
            throw PvError(PvResult::InvalidInput);
    }
}

/// The largest power of two by which a dimension is scaled up to build: what keeps the products of two lengths, such
/// as a squared length, finite.
constexpr int kLargestBuildExponent = std::numeric_limits<double>::max_exponent / 2;

/// The same for the style's lengths, which DIMSCALE scales: one that shrinks them to the size of a dimension 1e-280
/// across lets it build at a unit's size as much further. A DIMSCALE of 0, which builds at scale 1, or of 1 or more
/// does not.
int largestBuildExponent(double dimscale)
{
    const bool shrinks = dimscale != 0.0 && std::abs(dimscale) < 1.0;
    return kLargestBuildExponent - (shrinks ? std::ilogb(dimscale) : 0);
}

/// A dimension that lies farther than this many times its size from the origin of its plane is built about its first
/// point: where it lies, the coordinates of its block would keep fewer than 26 of their 53 bits for its shape.
constexpr double kFarFromItsSize = 0x1p26;

/// The frame that a dimension is built in, and where its block is then placed in its plane.
struct BuildFrame {
    PvDimRecomputor::LengthMap map;
    /// Whether the block is built about the origin and placed apart, at `place`, and not where the dimension lies.
    bool isPlacedApart = false;
    PvGePoint2d place;
};

/// The frame that a dimension is built in. One less than a unit across is moved in its plane to the origin by its
/// definition point and scaled to between one and two units across, so that the build's lengths and tolerances,
/// which are of a unit, hold at its own size; any other is built where it is, at its own size. One far from the origin
/// for its size is moved by its definition point in the world, which keeps every digit of its points, and its block
/// is placed at that point in the plane. The scale is a power of two, so that scaling there and back changes no digit.
/// A text that stands where the style puts it is placed anew, so that where the file says it stood, which may be
/// anywhere, has no say.
BuildFrame buildFrameOf(const PvDbDimension& dimension, double dimscale)
{
    const std::vector<PvGePoint3d> points = keptPoints(dimension, !dimension.isUsingDefaultTextPosition());
    if (points.empty())
        return {};
    PvGeVector3d least = points.front() - PvGePoint3d::kOrigin, most = least;
    for (const PvGePoint3d& point : points) {
        const PvGeVector3d at = point - PvGePoint3d::kOrigin;
        least = {std::min(least.x, at.x), std::min(least.y, at.y), std::min(least.z, at.z)};
        most = {std::max(most.x, at.x), std::max(most.y, at.y), std::max(most.z, at.z)};
    }
    const double across = std::max({most.x - least.x, most.y - least.y, most.z - least.z});
    if (!(across > 0.0))
        return {};
    const bool isSmall = across < 1.0;
    const double factor =
        isSmall ? std::ldexp(1.0, std::min(-std::ilogb(across), largestBuildExponent(dimscale))) : 1.0;
    const PvGePoint3d anchor = PvGeMatrix3d::worldToPlane(dimension.normal()) * points.front();
    if (std::max({std::abs(anchor.x), std::abs(anchor.y), std::abs(anchor.z)}) > kFarFromItsSize * across)
        return {.map = {.factor = factor, .before = -points.front().asVector(), .planeBefore = -anchor.asVector()},
                .isPlacedApart = true,
                .place = anchor.convert2d()};
    if (!isSmall)
        return {};
    const PvGeVector3d planeShift(-anchor.x, -anchor.y, 0.0);
    return {.map = {.factor = factor,
                    .before = PvGeMatrix3d::planeToWorld(dimension.normal()) * planeShift,
                    .planeBefore = planeShift}};
}

/// The recompute's points and lengths, and the style's lengths, which DIMSCALE scales, carried to the build's frame.
/// A DIMSCALE that scales the style to a ten-billionth of the build's size or less counts as 0, and 0 builds at
/// scale 1: so do the fixed extension lines, which the recompute read at the style's own DIMSCALE.
void carryToBuild(PvDimRecomputor& recomputor, PvDbDimStyleTableRecord& style, const PvDimRecomputor::LengthMap& frame)
{
    recomputor.mapLengths(frame);
    const double dimscale = style.dimscale() * frame.factor;
    style.setDimscale(std::abs(dimscale) <= kZeroScale ? frame.factor : dimscale);
    recomputor.fixedExtLineLength = PvDimRecomputor::scaled(style, style.dimfxl());
}

/// Measures the dimension at the build's scale: a measured length is given at the dimension's own size.
void measure(PvDimRecomputor& recomputor, const PvDbDimStyleTableRecord& style, double factor)
{
    recomputor.measurement = -1.0;
    recomputor.preprocessDimPoints(style);
    recomputor.calcMeasurement(style);
    requireFinite(recomputor.measurement);
    if (recomputor.measuresLength())
        recomputor.measurement /= factor;
}

void transformAll(const PvDbEntityPtrArray& entities, const PvGeMatrix3d& matrix)
{
    for (const PvDbEntityPtr& entity : entities) {
        if (entity->transformBy(matrix) != PvResult::Ok)
            throw PvError(PvResult::InvalidInput);
    }
}

/// The block's entities, built in the build's frame, brought back to the dimension's size in its plane, and to its
/// place there unless the block is placed apart.
void carryBack(const PvDbEntityPtrArray& entities, const BuildFrame& frame)
{
    const PvDimRecomputor::LengthMap back = frame.map.inverse();
    if (back.factor == 1.0)
        return;
    transformAll(entities, frame.isPlacedApart ? PvGeMatrix3d::scaling(back.factor) : back.planeMatrix());
}

/// The block's entities, built in the coordinates of the dimension's plane, laid in that plane in the world, where a
/// dimension's block lies as a file gives it. Every entity is built lying in the plane's XY, so each is turned once.
void layInPlane(const PvDbEntityPtrArray& entities, const PvGeVector3d& normal)
{
    const PvGeMatrix3d toWorld = PvGeMatrix3d::planeToWorld(normal);
    if (!toWorld.isIdentity())
        transformAll(entities, toWorld);
}

template <class Recomputor>
PvSmartPtr<PvDimRecomputor> create()
{
    return pvCreate<Recomputor>();
}

/// The style record that the recompute works on: the dimension's style with its overrides, and what the annotation
/// scale's data overrides of the fit variables, at the scale's DIMSCALE.
void applyScaleOverrides(PvDbDimStyleTableRecord& style, const PvDbDimensionObjectContextData& data)
{
    using Data = PvDbDimensionObjectContextData;
    if (data.hasOverride(Data::Dimtofl))
        style.setDimtofl(data.getDimtofl());
    if (data.hasOverride(Data::Dimsoxd))
        style.setDimsoxd(data.getDimsoxd());
    if (data.hasOverride(Data::Dimatfit))
        style.setDimatfit(data.getDimatfit());
    if (data.hasOverride(Data::Dimtix))
        style.setDimtix(data.getDimtix());
    if (data.hasOverride(Data::Dimtmove))
        style.setDimtmove(data.getDimtmove());
    double factor = 0.0;
    if (data.getScale(factor) == PvResult::Ok && std::abs(factor) > kZeroScale)
        style.setDimscale(1.0 / factor);
}

/// The block that the annotation scale's data draws: its own when the dimension alone shows it, else a new one, which
/// the data then names. The scales that an annotative dimension is built for in turn so each fill a block of their
/// own, where the dimension's block, which also goes to the data of the current scale, would hold the last of them at
/// every scale; the dimension takes the block of its default scale as its own once they are built.
PvSmartPtr<PvDbBlockTableRecord> blockForScale(PvDbDimension& dimension, PvDbDimensionObjectContextData& data)
{
    if (!dimension.isDBRO()) {
        auto block = pvCast<PvDbBlockTableRecord>(data.block());
        if (!block) {
            block = pvCreate<PvDbBlockTableRecord>();
            block->setName(u"*D");
            data.setBlock(block);
        }
        return block;
    }
    if (data.blockId() && dimension.hasExclusiveBlock()) {
        if (auto block = data.blockId().openObject<PvDbBlockTableRecord>(PvDbOpenMode::Write))
            return block;
    }
    const auto block = pvCreate<PvDbBlockTableRecord>();
    block->setName(u"*D");
    dimension.database()->getBlockTableId().safeOpenObject<PvDbSymbolTable>(PvDbOpenMode::Write)->add(block.get());
    data.setBlockId(block->objectId());
    return block;
}

/// The entities of the block, in order, but for the erased.
std::vector<PvDbObjectId> entitiesOf(const PvDbBlockTableRecord& block)
{
    std::vector<PvDbObjectId> ids;
    if (!block.isDBRO())
        return ids;
    for (PvDbObjectIterator it = block.newIterator(true, true); !it.done(); it.step())
        ids.push_back(it.objectId());
    return ids;
}

/// The new entities take the places and ids of the old ones, in order; the rest are appended or erased.
void fillBlock(PvDbBlockTableRecord& block, const PvDbEntityPtrArray& entities, const PvDbDimension& dimension)
{
    const std::vector<PvDbObjectId> old = entitiesOf(block);
    const bool hasFields = dimension.hasFields();
    PvDbEntity* firstText = nullptr;
    std::size_t next = 0;
    for (const PvDbEntityPtr& entity : entities) {
        if (next < old.size()) {
            if (const PvDbObjectPtr previous = old[next].openObject(PvDbOpenMode::Write))
                previous->transferIdentityTo(*entity, false, false);
            ++next;
        } else {
            block.appendEntity(entity);
        }
        if (hasFields && !firstText && entity->isKindOf<PvDbMText>())
            firstText = entity.get();
    }
    if (firstText) {
        try {
            dimension.copyFieldToText(*pvStrictCast<PvDbMText>(firstText));
        } catch (const PvError&) {
            // The text keeps what the build gave it.
        }
    }
    for (; next < old.size(); ++next) {
        if (const PvDbObjectPtr surplus = old[next].openObject(PvDbOpenMode::Write))
            surplus->erase();
    }
}

} // namespace

// The extension

PvSmartPtr<PvDimRecomputor> PvDbDimRecomputePEImpl::createRecomputor() const
{
    PvSmartPtr<PvDimRecomputor> recomputor = m_factory();
    if (!recomputor)
        throw PvError_NotThatKindOfClass(nullptr, PvDimRecomputor::classDescriptor());
    return recomputor;
}

PvGePoint2d PvDbDimRecomputePEImpl::build(PvDbDimension& dimension, PvDbDimensionObjectContextData* data,
                                          PvDbDimStyleTableRecord& style, PvDbEntityPtrArray& entities) const
{
    dimension.upgradeToWrite();
    requireFinitePoints(dimension);
    const PvSmartPtr<PvDimRecomputor> recomputor = createRecomputor();
    const BuildFrame frame = buildFrameOf(dimension, style.dimscale());
    recomputor->getDimParams(dimension, data);
    carryToBuild(*recomputor, style, frame.map);
    measure(*recomputor, style, frame.map.factor);
    recomputor->buildDimBlock(entities, style);
    carryBack(entities, frame);
    layInPlane(entities, dimension.normal());
    recomputor->mapLengths(frame.map.inverse());
    recomputor->setDimParams(dimension, data);
    dimension.setMeasurement(recomputor->measurement);
    return frame.place;
}

bool PvDbDimRecomputePEImpl::recomputeDimBlock(PvDbDimension& dimension, PvDbDimensionObjectContextData* data) const
{
    PvDbDimStyleTableRecord style;
    PvDimRecomputor::readBuildStyle(dimension, style);
    if (data)
        applyScaleOverrides(style, *data);
    PvDbEntityPtrArray entities;
    PvGePoint2d place;
    try {
        place = build(dimension, data, style, entities);
    } catch (const PvError&) {
        return false;
    }

    const PvSmartPtr<PvDbBlockTableRecord> block =
        data ? blockForScale(dimension, *data) : dimension.dimBlock(PvDbOpenMode::Write);
    if (const PvDbObjectId layer = dimension.layerId()) {
        for (const PvDbEntityPtr& entity : entities) {
            if (!entity->isKindOf<PvDbPoint>())
                entity->setLayer(layer, true);
        }
    }
    fillBlock(*block, entities, dimension);
    dimension.resetDimBlockTransform(place);
    return true;
}

void PvDbDimRecomputePEImpl::updateMeasurement(PvDbDimension& dimension) const
{
    PvDbDimStyleTableRecord style;
    PvDimRecomputor::readBuildStyle(dimension, style);
    requireFinitePoints(dimension);
    const PvSmartPtr<PvDimRecomputor> recomputor = createRecomputor();
    const PvDimRecomputor::LengthMap frame = buildFrameOf(dimension, style.dimscale()).map;
    recomputor->getDimParams(dimension, nullptr);
    carryToBuild(*recomputor, style, frame);
    measure(*recomputor, style, frame.factor);
    recomputor->mapLengths(frame.inverse());
    dimension.setMeasurement(recomputor->measurement);
    recomputor->setDimParams(dimension, nullptr);
}

PvString PvDbDimRecomputePEImpl::formatMeasurement(PvDbDimension& dimension, double measurement,
                                                   PvStringView text) const
{
    PvDbDimStyleTableRecord style;
    PvDimRecomputor::readBuildStyle(dimension, style);
    const PvSmartPtr<PvDimRecomputor> recomputor = createRecomputor();
    recomputor->getDimParams(dimension, nullptr);
    recomputor->measurement = measurement;
    recomputor->dimText = PvString(text);
    return recomputor->formatMeasurement(style);
}

// The module

/// The kinds in the order in which the module attaches them.
const std::array<PvRecomputeDimBlockModule::Kind, 9> PvRecomputeDimBlockModule::kKinds = {{
    {PvDbAlignedDimension::classDescriptor(), create<PvAlignedDimRecomputor>},
    {PvDbRotatedDimension::classDescriptor(), create<PvRotatedDimRecomputor>},
    {PvDb2LineAngularDimension::classDescriptor(), create<Pv2LineAngularDimRecomputor>},
    {PvDb3PointAngularDimension::classDescriptor(), create<Pv3PointAngularDimRecomputor>},
    {PvDbRadialDimension::classDescriptor(), create<PvRadialDimRecomputor>},
    {PvDbDiametricDimension::classDescriptor(), create<PvDiametricDimRecomputor>},
    {PvDbOrdinateDimension::classDescriptor(), create<PvOrdinateDimRecomputor>},
    {PvDbArcDimension::classDescriptor(), create<PvArcDimRecomputor>},
    {PvDbRadialDimensionLarge::classDescriptor(), create<PvRadialDimLargeRecomputor>},
}};

PvRecomputeDimBlockModule::PvRecomputeDimBlockModule()
{
    for (std::size_t i = 0; i < kKinds.size(); ++i) {
        if (kKinds[i].factory)
            m_extensions[i] = pvCreate<PvDbDimRecomputePEImpl>(kKinds[i].factory);
    }
}

void PvRecomputeDimBlockModule::initApp()
{
    if (!pvClassDictionary().has(PvDbDimension::classDescriptor()->name()))
        throw PvError(PvResult::NotInitializedYet);
    // The database's module stays while this one is loaded.
    m_databaseModule = pvDynamicLinker().findModule(kDatabaseModule);
    for (std::size_t i = 0; i < kKinds.size(); ++i) {
        if (m_extensions[i])
            kKinds[i].dimension->addExtension(PvDbDimensionRecomputePE::classDescriptor(), m_extensions[i]);
    }
}

void PvRecomputeDimBlockModule::uninitApp()
{
    for (std::size_t i = 0; i < kKinds.size(); ++i) {
        if (m_extensions[i])
            kKinds[i].dimension->removeExtension(PvDbDimensionRecomputePE::classDescriptor());
    }
    m_databaseModule = nullptr;
}
