#include "kernel/db/entities/dimensions/PvDbDimension.h"

#include "kernel/db/PvDbConversion.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/annotation/PvDbContextDataForDraw.h"
#include "kernel/db/annotation/PvDbContextDataManager.h"
#include "kernel/db/annotation/PvDbDimensionObjectContextData.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/PvDbPlanarEntity.h"
#include "kernel/db/entities/dimensions/PvDbArrowBlocks.h"
#include "kernel/db/entities/dimensions/PvDbDimOverrides.h"
#include "kernel/db/entities/dimensions/PvDbDimRoundTrip.h"
#include "kernel/db/entities/dimensions/PvDbDimVarAccessors.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/io/dxf/DxfBlockNames.h"
#include "kernel/db/io/dxf/DxfLoadResolver.h"
#include "kernel/db/reactors/PvDbEvalWatcherPE.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTableRecord.h"
#include "kernel/geometry/PvGeAccurateSum.h"
#include "kernel/gi/PvGiGeometry.h"
#include "kernel/gi/PvGiViewport.h"
#include "kernel/gi/PvGiViewportDraw.h"
#include "kernel/gi/PvGiWorldDraw.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/threads/PvThreadsCounter.h"

#include <algorithm>
#include <functional>

PV_DEFINE_CLASS(PvDbDimension, .name = u"AcDbDimension", .appName = kCoreAppName, .version = DwgVersion::R13,
                .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kSubclass = u"AcDbDimension";

/// DXF group 70 beyond the kind.
enum class DxfFlag : std::int16_t {
    KindBits = 0x0F,
    BlockIsOwnOnly = 0x20,
    OrdinateUsesXAxis = 0x40,
    TextIsPlaced = 0x80
};
/// The flags of a DWG record. `Written` is set in every record; `Kept` has no known meaning and goes back out as it
/// came in.
enum class DwgFlag : std::uint8_t { TextIsNotPlaced = 0x1, BlockIsOwnOnly = 0x2, Written = 0x8, Kept = 0x40 };

constexpr std::uint8_t bitOf(DwgFlag flag, bool on)
{
    return on ? static_cast<std::uint8_t>(flag) : std::uint8_t{0};
}

constexpr bool has(std::uint8_t flags, DwgFlag flag)
{
    return (flags & static_cast<std::uint8_t>(flag)) != 0;
}

/// The overrides whose values are objects that the dimension refers to: `dimtxsty` to `dimltex2`.
constexpr int kFirstReferenceGroup = 340;
constexpr int kLastReferenceGroup = 347;

constexpr bool has(std::int16_t flags, DxfFlag flag)
{
    return (flags & static_cast<std::int16_t>(flag)) != 0;
}

std::int16_t bitOf(DxfFlag flag, bool on)
{
    return on ? static_cast<std::int16_t>(flag) : std::int16_t{0};
}

/// How a dimensional constraint looks.
constexpr std::uint8_t kConstraintGrey = 186;
constexpr PvStringView kConstraintArrow = u"_ClosedBlank";
constexpr PvStringView kConstraintFont = u"\\Fsimplex.shx;";
constexpr double kConstraintTextPixels = 12.0;

/// An elevation nearer to 0 than this is none.
constexpr double kElevationTolerance = 1e-10;

bool hasTextLayout(const PvDbFiler& filer)
{
    return filer.version() >= DwgVersion::R2000Beta;
}

bool hasArrowFlips(const PvDbFiler& filer)
{
    return filer.version() >= DwgVersion::R2007Beta;
}

bool hasVersion(const PvDbFiler& filer)
{
    return filer.version() >= DwgVersion::R2010Beta;
}

PvString nameOf(PvDbObjectId record)
{
    const auto opened = record.openObject<PvDbSymbolTableRecord>();
    return opened ? opened->getName() : PvString();
}

} // namespace

// Values kept per annotation scale: the getters give those of the current scale, and the setters set them, and the
// dimension's own too where the current data is the default one or there is none.

PvSmartPtr<PvDbDimensionObjectContextData> PvDbDimension::currentDimensionData() const
{
    if (m_dataBuilt)
        return PvSmartPtr<PvDbDimensionObjectContextData>(m_dataBuilt);
    return pvStrictCast<PvDbDimensionObjectContextData>(currentContextData());
}

PvSmartPtr<PvDbDimensionObjectContextData> PvDbDimension::nonDefaultDimensionData() const
{
    PvSmartPtr<PvDbDimensionObjectContextData> data = currentDimensionData();
    return data && !data->isDefaultContextData() ? data : nullptr;
}

PvDbObjectId PvDbDimension::dimBlockId() const
{
    checkReadAccess();
    const auto data = currentDimensionData();
    return data ? data->blockId() : m_block;
}

void PvDbDimension::setDimBlockId(PvDbObjectId block, bool singleReference)
{
    checkWriteAccess();
    m_block = block;
    m_blockIsOwnOnly = singleReference;
    if (block)
        m_looseBlock.reset();
    if (const auto data = currentDimensionData())
        data->setBlockId(block);
}

PvGePoint3d PvDbDimension::textPosition() const
{
    checkReadAccess();
    const auto data = nonDefaultDimensionData();
    const PvGePoint3d inPlane =
        data ? PvGePoint3d(data->textLocation().x, data->textLocation().y, m_textPosition.z) : m_textPosition;
    return PvGeMatrix3d::planeToWorld(m_normal) * inPlane;
}

void PvDbDimension::setTextPosition(const PvGePoint3d& point)
{
    checkWriteAccess();
    const PvGePoint3d inPlane = PvGeMatrix3d::worldToPlane(m_normal) * point;
    PvGePoint2d own = m_textPosition.convert2d();
    pvDbSetAtScale(currentDimensionData().get(), own, inPlane.convert2d(),
                   std::mem_fn(&PvDbDimensionObjectContextData::setTextLocation));
    m_textPosition = {own.x, own.y, inPlane.z};
}

bool PvDbDimension::isUsingDefaultTextPosition() const
{
    checkReadAccess();
    const auto data = nonDefaultDimensionData();
    return data ? data->isDefaultTextPosition() : !m_textIsPlaced;
}

void PvDbDimension::useSetTextPosition()
{
    setUsesDefaultTextPosition(false);
}

void PvDbDimension::useDefaultTextPosition()
{
    setUsesDefaultTextPosition(true);
}

void PvDbDimension::setUsesDefaultTextPosition(bool usesDefault)
{
    checkWriteAccess();
    bool own = !m_textIsPlaced;
    pvDbSetAtScale(currentDimensionData().get(), own, usesDefault,
                   std::mem_fn(&PvDbDimensionObjectContextData::setDefaultTextPosition));
    m_textIsPlaced = !own;
}

/// A style hears of the dimensions that use it, through their place among its persistent reactors. An id that does
/// not open as a dimension style is taken without that bookkeeping.
void PvDbDimension::setDimensionStyle(PvDbObjectId style)
{
    if (style == m_dimStyle)
        return;
    if (!isNewObject()) {
        if (const auto old = m_dimStyle.openObject<PvDbDimStyleTableRecord>(PvDbOpenMode::Write))
            old->removePersistentReactor(objectId());
        if (const auto next = style.openObject<PvDbDimStyleTableRecord>(PvDbOpenMode::Write))
            next->addPersistentReactor(objectId());
    }
    checkWriteAccess();
    m_dimStyle = style;
}

bool PvDbDimension::hasAssocDependency() const
{
    for (const PvDbObjectId reactor : getPersistentReactors()) {
        if (const PvDbObjectPtr object = reactor.openObject();
            object && object->originalClass()->name() == u"AcDbAssocDependency")
            return true;
    }
    return false;
}

void PvDbDimension::setDimensionText(PvStringView text)
{
    checkWriteAccess();
    m_text = PvString(text);
}

/// A rotation as large as this is damage, and counts as none.
constexpr double kLargestBlockRotation = 1e10;

PvGeMatrix3d PvDbDimension::dimBlockTransform() const
{
    const PvGeMatrix3d plane = PvGeMatrix3d::planeToWorld(m_normal);
    return PvGeMatrix3d::translation((plane * blockPlaceInPlane()).asVector()) * blockTurn();
}

PvGePoint3d PvDbDimension::blockPlaceInPlane() const
{
    return {m_blockPosition.x, m_blockPosition.y, m_textPosition.z};
}

PvGeMatrix3d PvDbDimension::blockTurn() const
{
    const double rotation = std::abs(m_blockRotation) > kLargestBlockRotation ? 0.0 : m_blockRotation;
    return PvGeMatrix3d::rotation(rotation, m_normal) * PvGeMatrix3d::scaling(m_blockScale);
}

bool PvDbDimension::blockPlaceLosesDigitsInTheWorld() const
{
    // The axes of a normal along Z are the world's, or those turned over, whose products are exact.
    if (m_normal.x == 0 && m_normal.y == 0)
        return false;
    const PvGeMatrix3d plane = PvGeMatrix3d::planeToWorld(m_normal);
    const PvGePoint3d place = blockPlaceInPlane();
    const PvGeVector3d lost = pvGeAccurateOffset(plane, place, plane * place);
    return lost.x != 0 || lost.y != 0 || lost.z != 0;
}

PvDbObjectId PvDbDimension::blockToDraw(const PvDbObjectContextData* data) const
{
    if (const auto* scale = pvCast<PvDbDimensionObjectContextData>(data)) {
        if (scale->blockId().openObject<PvDbBlockTableRecord>())
            return scale->blockId();
    }
    return m_block;
}

PvDbObjectId PvDbDimension::blockToDraw() const
{
    return blockToDraw(currentContextData().get());
}

PvGiAttributes PvDbDimension::doSetAttributes(PvGiDrawableTraits* traits) const
{
    return PvDbEntity::doSetAttributes(traits) | PvGiAttribute::Entity | PvGiAttribute::Compound |
           PvGiAttribute::Dimension;
}

bool PvDbDimension::doWorldDraw(PvGiWorldDraw& draw) const
{
    checkReadAccess();
    // A dimensional constraint is drawn at a size of the screen, which only a viewport knows.
    if (pvDimIsOnConstraintsLayer(*this))
        return false;
    if (!isAnnotative()) {
        drawBlock(draw.geometry(), nullptr);
        return true;
    }
    if (draw.regenType() != PvGiRegenType::Extents)
        return false;
    if (const std::optional<PvDbDrawnContextData> scale = pvDbContextDataForDraw(draw, *this))
        drawBlock(draw.geometry(), scale->data.get());
    return true;
}

void PvDbDimension::doViewportDraw(PvGiViewportDraw& draw) const
{
    checkReadAccess();
    if (pvDimIsOnConstraintsLayer(*this))
        return drawAsConstraint(draw);
    const std::optional<PvDbDrawnContextData> scale = pvDbContextDataForDraw(draw, *this);
    if (!scale)
        return;
    const PvDbObjectContextData* data =
        scale->data ? pvStrictCast<PvDbDimensionObjectContextData>(scale->data.get()) : nullptr;
    drawBlock(draw.geometry(), data);
}

/// A dimensional constraint looks the same in every drawing and at every zoom: grey, with blank closed arrowheads,
/// its text above the line in a plain font and 12 pixels high. It is drawn from a copy that no drawing holds, whose
/// block is built for the one draw.
void PvDbDimension::drawAsConstraint(PvGiViewportDraw& draw) const
{
    // Its look comes from the records of a drawing.
    if (!database())
        return;
    const double pixelsPerUnit = draw.viewport().getNumPixelsInUnitSquare(PvGePoint3d::kOrigin).x;
    const auto copy = pvStrictCast<PvDbDimension>(clone());
    const auto look = pvCreate<PvDbDimStyleTableRecord>();
    const PvCmColor grey = PvCmColor::fromRGB(kConstraintGrey, kConstraintGrey, kConstraintGrey);
    look->setDimclrd(grey);
    look->setDimclre(grey);
    look->setDimclrt(grey);
    look->setDimtad(1);
    look->setDimsah(false);
    // A missing arrowhead goes into the drawing, which a thread that regenerates beside others leaves to the main
    // thread; so does the block below, which may bring more.
    PvDbObjectId arrow;
    pvThreadsCounter().executeMainThreadAction([&] { arrow = pvDbGetArrowBlockId(kConstraintArrow, database()); },
                                               true);
    look->setDimblk(arrow);
    look->setDimatfit(2);
    // A dimension without a style follows the standard one.
    const PvDbObjectId style = copy->dimensionStyle() ? copy->dimensionStyle() : database()->getDimStyleStandardId();
    pvWriteDimOverrides(style, *copy, *look);
    copy->useDefaultTextPosition();
    if (!copy->dimensionText().isEmpty())
        copy->setDimensionText(PvString(kConstraintFont) + copy->dimensionText());
    copy->setDimscale(kConstraintTextPixels / pixelsPerUnit / copy->getDimtxt());
    if (!copy->dimBlock(PvDbOpenMode::Read) && copy->recomputePE())
        pvThreadsCounter().executeMainThreadAction([&] { copy->recomputeDimBlock(true); }, true);
    // The copy places its block as the dimension does, but for one that it built, which it places where it built it:
    // far out, apart from its points.
    if (const PvSmartPtr<PvDbBlockTableRecord> block = copy->dimBlock(PvDbOpenMode::Read))
        copy->drawPlaced(draw.geometry(), *block);
}

void PvDbDimension::drawPlaced(PvGiGeometry& geometry, const PvDbBlockTableRecord& block) const
{
    // Where the world point of the block's place lost digits of the one in the plane, the block is placed at that one,
    // and turned and scaled from there as in the world.
    if (blockPlaceLosesDigitsInTheWorld()) {
        const PvGiPlacementInPlaneScope inPlane(geometry, m_normal, blockPlaceInPlane());
        const PvGiTransformScope turned(geometry, PvGeMatrix3d::worldToPlane(m_normal) * blockTurn());
        geometry.draw(block);
        return;
    }
    const PvGeMatrix3d placement = dimBlockTransform();
    if (placement.isIdentity()) {
        geometry.draw(block);
        return;
    }
    const PvGiTransformScope placed(geometry, placement);
    geometry.draw(block);
}

void PvDbDimension::buildBlockBeforeDrawing() const
{
    if (!isDBRO())
        return;
    // A dimensional constraint draws a copy of itself, whose arrowheads' block and definition points' layer go into
    // the drawing.
    if (pvDimIsOnConstraintsLayer(*this)) {
        pvDbGetArrowBlockId(kConstraintArrow, database());
        if (recomputePE())
            database()->getLayerDefpointsId(true);
        return;
    }
    if (!recomputePE())
        return;
    // A build that failed is not tried again, and what it warned of stays to be told.
    if (!blockToDraw(nullptr).openObject<PvDbBlockTableRecord>()) {
        if (!m_blockBuildFailed)
            m_buildWarnings.keepWhile([&] { return buildMissingBlock(); });
    } else if (isAnnotative() && !scalesLackingBlocks().empty())
        m_buildWarnings.keepWhile([&] { return buildMissingScaleBlocks(); });
}

std::vector<PvDbObjectId> PvDbDimension::blocksToDraw(std::span<const PvDbObjectId> viewports) const
{
    checkReadAccess();
    std::vector<PvDbObjectId> blocks;
    // A dimensional constraint draws a copy of itself, whose block only its draw holds.
    if (pvDimIsOnConstraintsLayer(*this))
        return blocks;
    const auto add = [&](PvDbObjectId block) {
        if (block && std::ranges::find(blocks, block) == blocks.end())
            blocks.push_back(block);
    };
    // A scale that it has no data for, or whose data is the default one, shows its own block.
    add(m_block);
    const PvDbContextDataSubManager* scales =
        contextDataManager() ? contextDataManager()->getSubManager(kAnnotationScalesCollection) : nullptr;
    PvDbDatabase* drawing = database();
    if (!scales || !drawing)
        return blocks;
    const auto addBlockOfScaleOf = [&](PvDbObjectId viewport) {
        const PvDbAnnotationScalePtr scale = pvDbAnnotationScaleOfViewport(viewport, *drawing);
        const PvDbObjectContextDataPtr data = scale ? scales->getContextData(*scale) : nullptr;
        if (data && !data->isDefaultContextData())
            add(blockToDraw(data.get()));
    };
    addBlockOfScaleOf({});
    for (const PvDbObjectId viewport : viewports)
        addBlockOfScaleOf(viewport);
    return blocks;
}

void PvDbDimension::drawBlock(PvGiGeometry& geometry, const PvDbObjectContextData* data) const
{
    m_buildWarnings.tellAgain();
    const auto blockOf = [&] { return isDBRO() ? blockToDraw(data).openObject<PvDbBlockTableRecord>() : m_looseBlock; };
    if (lacksBlockOfItsScale(data))
        pvThreadsCounter().executeMainThreadAction([&] { buildMissingScaleBlocks(); }, true);
    PvSmartPtr<PvDbBlockTableRecord> block = blockOf();
    if (!block && recomputePE()) {
        // The block goes into the drawing, which a thread that regenerates beside others does not write to.
        bool isBuilt = false;
        pvThreadsCounter().executeMainThreadAction([&] { isBuilt = buildMissingBlock(); }, true);
        if (isBuilt)
            block = blockOf();
    } else if (!block) {
        // Without the module that builds blocks, a dimension without one is blank.
        if (const PvDbDatabase* drawing = database())
            drawing->warning(PvResult::NullBlockName, objectId());
    }
    if (block)
        drawPlaced(geometry, *block);
}

void PvDbDimension::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbEntity::readDwgFields(filer);
    if (hasVersion(filer))
        m_version = filer.readUInt8();
    const PvGeVector3d normal = filer.readVector3d();
    m_normal = filer.isFileFiler() ? pvDbValidateNormal(normal, filer) : normal;
    const PvGePoint2d text = filer.readPoint2d();
    const double elevation = filer.readDouble();
    m_textPosition = {text.x, text.y, elevation};
    const std::uint8_t flags = filer.readUInt8();
    m_textIsPlaced = !has(flags, DwgFlag::TextIsNotPlaced);
    // A clone shares the block of its source until it builds one of its own.
    m_blockIsOwnOnly = has(flags, DwgFlag::BlockIsOwnOnly) && filer.filerType() != PvDbFiler::kDeepCloneFiler;
    m_dwgFlagKept = has(flags, DwgFlag::Kept);
    m_text = filer.readString();
    m_textRotation = filer.readDouble();
    m_horizontalRotation = filer.readDouble();
    m_blockScale = filer.readScale3d();
    m_blockRotation = filer.readDouble();
    if (hasTextLayout(filer)) {
        m_attachment = filer.readInt16();
        m_lineSpacingStyle = filer.readInt16();
        m_lineSpacingFactor = filer.readDouble();
        m_measurement = filer.readDouble();
    }
    if (hasArrowFlips(filer)) {
        // Some writers keep the second flip inverted, and say so before it.
        const bool invertedFlip = filer.readBool();
        m_flipArrow1 = filer.readBool();
        m_flipArrow2 = filer.readBool() != invertedFlip;
    }
    m_blockPosition = filer.readPoint2d();
    readDwgKind(filer);
    m_dimStyle = filer.readHardPointerId();
    m_block = filer.readHardPointerId();
}

void PvDbDimension::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbEntity::writeDwgFields(filer);
    if (hasVersion(filer))
        filer.writeUInt8(m_version);
    filer.writeVector3d(m_normal);
    filer.writePoint2d(m_textPosition.convert2d());
    filer.writeDouble(m_textPosition.z);
    filer.writeUInt8(bitOf(DwgFlag::TextIsNotPlaced, !m_textIsPlaced) |
                     bitOf(DwgFlag::BlockIsOwnOnly, m_blockIsOwnOnly) | bitOf(DwgFlag::Written, true) |
                     bitOf(DwgFlag::Kept, m_dwgFlagKept));
    filer.writeString(textForFiler(filer));
    filer.writeDouble(m_textRotation);
    filer.writeDouble(m_horizontalRotation);
    filer.writeScale3d(m_blockScale);
    filer.writeDouble(m_blockRotation);
    if (hasTextLayout(filer)) {
        filer.writeInt16(m_attachment);
        filer.writeInt16(m_lineSpacingStyle);
        filer.writeDouble(m_lineSpacingFactor);
        filer.writeDouble(m_measurement);
    }
    if (hasArrowFlips(filer)) {
        filer.writeBool(false);
        filer.writeBool(m_flipArrow1);
        filer.writeBool(m_flipArrow2);
    }
    filer.writePoint2d(m_blockPosition);
    writeDwgKind(filer);
    filer.writeHardPointerId(m_dimStyle);
    filer.writeHardPointerId(m_block);
    addOverrideReferences(filer);
}

/// The objects that the overrides name are kept with the dimension by whoever follows its references.
void PvDbDimension::addOverrideReferences(PvDbDwgFiler& filer) const
{
    if (!hasXData() || !filer.usesReferences())
        return;
    for (int group = kFirstReferenceGroup; group <= kLastReferenceGroup; ++group) {
        try {
            const PvResBufPtr item = pvGetDimOverride(*this, group);
            if (const PvDbObjectId id = item ? item->getObjectId(database()) : PvDbObjectId())
                filer.addReference(id, PvDbReferenceType::HardPointer);
        } catch (const PvError& error) {
            if (error.code() != PvResult::InvalidResBuf)
                throw;
        }
    }
}

void PvDbDimension::setDimBlockPosition(const PvGePoint3d& point)
{
    checkWriteAccess();
    setBlockPlaceFromWorld(point);
}

/// Files give the block's place as a point of the world, in the plane of the normal read last, at the elevation. The
/// block stands at the dimension's elevation whatever height that point has: a point off the elevation, or none, lifts
/// it no more and no less.
void PvDbDimension::setBlockPlaceFromWorld(const PvGePoint3d& point)
{
    m_blockPosition = (PvGeMatrix3d::worldToPlane(m_normal) * point).convert2d();
}

void PvDbDimension::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbEntity::readDxfFields(filer);
    PvGeVector3d normal = PvGeVector3d::kZAxis;
    PvGePoint3d blockInWorld;
    // Newer programs may keep the second flip inverted, and say so before it.
    bool invertedFlip = false;
    for (const int code : filer.groups(kSubclass)) {
        if (code == 210)
            normal = filer.readVector3d();
        else if (code == 12)
            blockInWorld = filer.readPoint3d();
        else if (code == 73)
            invertedFlip = filer.readBool();
        else if (code == 75)
            m_flipArrow2 = filer.readBool() != invertedFlip;
        else
            readDxfGroup(filer, code);
    }
    m_normal = pvDbValidateNormal(normal, filer);
    setBlockPlaceFromWorld(blockInWorld);
    readDxfKind(filer);
    takeFiledPointsIntoTheWorld();
}

/// Only a normal other than the Z axis has a plane whose coordinates differ from the world's.
PvGePoint3d PvDbDimension::filedPoint(const KindPoint& point) const
{
    const PvGePoint3d& own = this->*point.point;
    if (!point.filedInPlane || m_normal == PvGeVector3d::kZAxis)
        return own;
    return PvGeMatrix3d::worldToPlane(m_normal) * own;
}

void PvDbDimension::takeFiledPointsIntoTheWorld()
{
    if (m_normal == PvGeVector3d::kZAxis)
        return;
    for (const KindPoint& point : kindPoints()) {
        if (point.filedInPlane)
            this->*point.point = PvGeMatrix3d::planeToWorld(m_normal) * (this->*point.point);
    }
}

void PvDbDimension::readDxfGroup(PvDbDxfFiler& filer, int code)
{
    switch (code) {
    case 1: m_text = filer.readString(); break;
    case 2: readDxfBlockName(filer); break;
    case 3: {
        const PvString name = filer.readString();
        m_dimStyle = database() ? pvDbFindSymbol(database()->getDimStyleTableId(), name) : PvDbObjectId();
        break;
    }
    case 10: m_definitionPoint = filer.readPoint3d(); break;
    case 11: m_textPosition = filer.readPoint3d(); break;
    case 41: m_lineSpacingFactor = filer.readDouble(); break;
    case 42: m_measurement = filer.readDouble(); break;
    case 51: m_horizontalRotation = filer.readAngle(); break;
    case 52: {
        // The kinds without an oblique angle have no use for one.
        const double oblique = filer.readAngle();
        if (double* own = obliqueAngle())
            *own = oblique;
        break;
    }
    case 53: m_textRotation = filer.readAngle(); break;
    case 54: m_blockRotation = filer.readAngle(); break;
    case 70: {
        const std::int16_t flags = filer.readInt16();
        m_textIsPlaced = has(flags, DxfFlag::TextIsPlaced);
        m_blockIsOwnOnly = has(flags, DxfFlag::BlockIsOwnOnly);
        setKindFlags(flags);
        break;
    }
    case 71: m_attachment = filer.readInt16(); break;
    case 72: m_lineSpacingStyle = filer.readInt16(); break;
    case 74: m_flipArrow1 = filer.readBool(); break;
    case 75: m_flipArrow2 = filer.readBool(); break;
    case 280: m_version = filer.readUInt8(); break;
    default: break;
    }
}

/// The block may come later in the file than the dimension, inside another block's definition.
void PvDbDimension::readDxfBlockName(PvDbDxfFiler& filer)
{
    const PvString name = filer.readString();
    m_block = database() ? pvDbFindFileBlock(*database(), name) : PvDbObjectId();
    if (m_block || name.isEmpty())
        return;
    pvDbAddDxfLoadResolver(filer, *this, [name](PvDbDimension& dimension) {
        dimension.setDimBlockId(pvDbFindFileBlock(*dimension.database(), name), dimension.m_blockIsOwnOnly);
    });
}

std::int16_t PvDbDimension::dxfTypeFlags() const
{
    return static_cast<std::int16_t>(static_cast<std::int16_t>(m_kind) | bitOf(DxfFlag::TextIsPlaced, m_textIsPlaced) |
                                     bitOf(DxfFlag::BlockIsOwnOnly, m_blockIsOwnOnly) | kindFlags());
}

void PvDbDimension::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    if (hasVersion(filer))
        filer.writeUInt8(280, m_version);
    if (!m_block.isErased())
        filer.writeString(2, nameOf(m_block));
    filer.writePoint3d(10, m_definitionPoint);
    filer.writePoint3d(11, m_textPosition);
    if (filer.filerType() == PvDbFiler::kBagFiler || !m_blockPosition.isEqualTo(PvGePoint2d::kOrigin))
        filer.writePoint3d(12, PvGeMatrix3d::planeToWorld(m_normal) * blockPlaceInPlane());
    // A bag gets every group, that its readers may find each where they look for it.
    const bool isBag = filer.filerType() == PvDbFiler::kBagFiler;
    if (isBag)
        filer.writeInt16(70, dxfTypeFlags());
    else
        filer.writeInt16Opt(70, dxfTypeFlags());
    if (!m_text.isEmpty() || isBag)
        filer.writeString(1, textForFiler(filer));
    if (hasTextLayout(filer)) {
        filer.writeInt16(71, m_attachment);
        if (isBag) {
            filer.writeInt16(72, m_lineSpacingStyle);
            filer.writeDouble(41, m_lineSpacingFactor);
        } else {
            filer.writeInt16Opt(72, m_lineSpacingStyle, kDefaultLineSpacingStyle);
            filer.writeDoubleOpt(41, m_lineSpacingFactor, kDefaultLineSpacingFactor);
        }
        filer.writeDouble(42, m_measurement);
    }
    if (hasArrowFlips(filer)) {
        filer.writeBool(73, false);
        filer.writeBool(74, m_flipArrow1);
        filer.writeBool(75, m_flipArrow2);
    }
    if (isBag) {
        filer.writeAngle(53, m_textRotation);
        filer.writeAngle(54, m_blockRotation);
        filer.writeAngle(51, m_horizontalRotation);
        filer.writeVector3d(210, m_normal);
    } else {
        filer.writeAngleOpt(54, m_blockRotation);
        filer.writeAngleOpt(51, m_horizontalRotation);
        filer.writeVector3dOpt(210, m_normal, PvGeVector3d::kZAxis);
        filer.writeAngleOpt(53, m_textRotation);
    }
    if (const PvString style = nameOf(m_dimStyle); !style.isEmpty())
        filer.writeString(3, style);
    writeDxfKind(filer);
}

const PvGePoint3d* PvDbDimension::dxfPoint(int group) const
{
    checkReadAccess();
    if (group == 10)
        return &m_definitionPoint;
    for (const KindPoint& point : kindPoints()) {
        if (point.group == group)
            return &(this->*point.point);
    }
    return nullptr;
}

void PvDbDimension::readDxfKind(PvDbDxfFiler& filer)
{
    for (const int code : filer.groups(dxfSubclass()))
        readDxfKindGroup(filer, code);
}

bool PvDbDimension::readDxfKindGroup(PvDbDxfFiler& filer, int code)
{
    for (const KindPoint& point : kindPoints()) {
        if (point.group == code) {
            this->*point.point = filer.readPoint3d();
            return true;
        }
    }
    return readDxfKindValue(filer, code);
}

void PvDbDimension::writeDxfKind(PvDbDxfFiler& filer) const
{
    filer.writeSubclassName(dxfSubclass());
    if (filer.filerType() == PvDbFiler::kBagFiler && !bagGroups().empty())
        return writeBagGroups(filer);
    const auto writePoints = [&](bool followingValues) {
        for (const KindPoint& point : kindPoints()) {
            if (point.followsValues == followingValues)
                filer.writePoint3d(point.group, filedPoint(point));
        }
    };
    writePoints(false);
    writeDxfKindValues(filer);
    writePoints(true);
}

void PvDbDimension::writeBagGroups(PvDbDxfFiler& filer) const
{
    using Source = BagGroup::Source;
    for (const BagGroup& bag : bagGroups()) {
        switch (bag.source) {
        case Source::Point:
            for (const KindPoint& point : kindPoints()) {
                if (point.group == bag.group)
                    filer.writePoint3d(point.group, filedPoint(point));
            }
            break;
        case Source::Origin: filer.writePoint3d(bag.group, PvGePoint3d::kOrigin); break;
        case Source::ZeroAngle: filer.writeAngle(bag.group, 0.0); break;
        case Source::ZeroReal: filer.writeDouble(bag.group, 0.0); break;
        case Source::Values: writeDxfKindValues(filer); break;
        }
    }
}

void PvDbDimension::readDxfFieldsR12(PvDbDxfFiler& filer)
{
    PvDbEntity::readDxfFields(filer);
    PvGeVector3d normal;
    double elevation = 0.0;
    PvGePoint3d blockInWorld;
    bool namesBlock = false;
    for (const int code : filer.groups(kSubclass)) {
        switch (code) {
        case 12: blockInWorld = filer.readPoint3d(); break;
        case 2:
            namesBlock = true;
            readDxfBlockName(filer);
            break;
        case 38: elevation = filer.readDouble(); break;
        case 3:
            // An old record's style is found in the dimension's own drawing.
            if (!database())
                throw PvError(PvResult::NoDatabase);
            readDxfGroup(filer, code);
            break;
        case 210: normal = filer.readVector3d(); break;
        default:
            if (!readDxfKindGroup(filer, code))
                readDxfGroup(filer, code);
            break;
        }
    }
    // Every R12 dimension has a block of its own.
    m_blockIsOwnOnly = namesBlock;
    if (!normal.isZeroLength())
        m_normal = pvDbValidateNormal(normal, filer);
    if (std::abs(elevation) > kElevationTolerance) {
        liftToElevation(elevation);
        blockInWorld.z = elevation;
    }
    takeFiledPointsIntoTheWorld();
    setBlockPlaceFromWorld(blockInWorld);
    const bool readsDrawing = filer.filerType() == PvDbFiler::kFileFiler || filer.filerType() == PvDbFiler::kBagFiler;
    if (!m_dimStyle && readsDrawing && database())
        m_dimStyle = database()->getDimStyleStandardId();
}

void PvDbDimension::writeDxfFieldsR12(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFieldsR12(filer);
    // Every R12 dimension names a block, if only an empty one.
    filer.writeString(2, nameOf(m_block));
    const PvGePoint2d& block = m_blockPosition;
    // Files before R10 know points of the plane only.
    if (filer.version() < DwgVersion::R10Beta) {
        filer.writePoint2d(10, m_definitionPoint.convert2d());
        filer.writePoint2d(11, m_textPosition.convert2d());
        filer.writePoint2dOpt(12, block, PvGePoint2d::kOrigin);
    } else {
        filer.writePoint3d(10, m_definitionPoint);
        filer.writePoint3d(11, m_textPosition);
        if (!block.isEqualTo(PvGePoint2d::kOrigin))
            filer.writePoint3d(12, PvGeMatrix3d::planeToWorld(m_normal) * blockPlaceInPlane());
    }
    filer.writeInt16(70, dxfTypeFlags());
    if (!m_text.isEmpty())
        filer.writeString(1, textForFiler(filer));
    if (filer.version() > DwgVersion::R9) {
        filer.writeAngleOpt(51, m_horizontalRotation);
        filer.writeVector3dOpt(210, m_normal, PvGeVector3d::kZAxis);
    }
    filer.writeAngleOpt(53, m_textRotation);
    filer.writeAngleOpt(54, m_blockRotation);
    if (const PvString style = nameOf(m_dimStyle); filer.version() >= DwgVersion::R11Beta1 && !style.isEmpty())
        filer.writeString(3, style);
    const bool flat = filer.version() < DwgVersion::R10Beta && !writesFullPointsToOldFiles();
    for (const KindPoint& point : kindPoints()) {
        if (flat)
            filer.writePoint2d(point.group, filedPoint(point).convert2d());
        else
            filer.writePoint3d(point.group, filedPoint(point));
    }
    writeDxfKindValuesR12(filer);
}

void PvDbDimension::liftToElevation(double elevation)
{
    m_textPosition.z = elevation;
    m_definitionPoint.z = elevation;
}

void PvDbDimension::setElevation(double elevation)
{
    checkWriteAccess();
    const PvGeMatrix3d toPlane = PvGeMatrix3d::worldToPlane(m_normal);
    const PvGeMatrix3d toWorld = PvGeMatrix3d::planeToWorld(m_normal);
    const auto lift = [&](PvGePoint3d& point) {
        PvGePoint3d inPlane = toPlane * point;
        inPlane.z = elevation;
        point = toWorld * inPlane;
    };
    lift(m_definitionPoint);
    for (const KindPoint& point : kindPoints()) {
        if (!point.filedInPlane)
            lift(this->*point.point);
    }
    m_textPosition.z = elevation;
}

void PvDbDimension::setFromContextData(const PvDbObjectContextData& data)
{
    checkWriteAccess();
    const auto& scale = *pvStrictCast<PvDbDimensionObjectContextData>(&data);
    m_block = scale.blockId();
    m_textIsPlaced = !scale.isDefaultTextPosition();
    m_textRotation = scale.textRotation();
    m_textPosition = {scale.textLocation().x, scale.textLocation().y, m_textPosition.z};
    m_flipArrow1 = scale.isArrow1Flipped();
    m_flipArrow2 = scale.isArrow2Flipped();
    using Data = PvDbDimensionObjectContextData;
    const std::pair<Data::Override, PvDbVar> kScaleOverrides[] = {{Data::Dimtofl, PvDbVar::Dimtofl},
                                                                  {Data::Dimsoxd, PvDbVar::Dimsoxd},
                                                                  {Data::Dimatfit, PvDbVar::Dimatfit},
                                                                  {Data::Dimtix, PvDbVar::Dimtix},
                                                                  {Data::Dimtmove, PvDbVar::Dimtmove}};
    const PvDbVarValue kept[] = {scale.getDimtofl(), scale.getDimsoxd(), scale.getDimatfit(), scale.getDimtix(),
                                 scale.getDimtmove()};
    for (std::size_t i = 0; i < std::size(kScaleOverrides); ++i) {
        if (scale.hasOverride(kScaleOverrides[i].first))
            pvSetDimVar(*this, kScaleOverrides[i].second, kept[i], true);
    }
    if (!takesPointsFromScales())
        return;
    const auto take = [&](int group, PvGePoint3d& own) {
        if (const std::optional<PvGePoint3d> point = scale.pointOfGroup(*this, group))
            own = *point;
    };
    take(10, m_definitionPoint);
    for (const KindPoint& point : kindPoints())
        take(point.group, this->*point.point);
}

void PvDbDimension::modified(const PvDbObject& changed)
{
    pvDbEvalWatcherModified(*this, changed);
}
