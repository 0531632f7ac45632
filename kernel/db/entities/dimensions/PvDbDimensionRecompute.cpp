// The dimension's side of building its block anew: the extension it finds on its class, the block it builds into,
// and the two moments it asks for a build, on close after a change and on a draw that finds no block.
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/annotation/PvDbContextDataManager.h"
#include "kernel/db/annotation/PvDbDimensionObjectContextData.h"
#include "kernel/db/annotation/PvDbObjectContext.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/cloning/PvDbIdMapping.h"
#include "kernel/db/entities/curves/PvDbPoint.h"
#include "kernel/db/entities/dimensions/PvDbDimOverrides.h"
#include "kernel/db/entities/dimensions/PvDbDimRoundTrip.h"
#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/entities/dimensions/PvDbDimensionRecomputePE.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTableRecord.h"
#include "kernel/db/values/PvDxfCode.h"
#include "kernel/db/variables/PvDbVarInfo.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvScopeExit.h"

#include <cmath>
#include <optional>
#include <vector>

PV_DEFINE_CLASS(PvDbDimensionRecomputePE);

namespace {

constexpr PvStringView kAnonymousDimensionBlock = u"*D";

constexpr PvStringView kTextField = u"TEXT";

/// How far apart, as a share of their length, the axes of a plane may stretch and lean and still count as alike.
constexpr double kAlikeAxes = 1e-10;

/// The move that shows what lies in the plane through the origin of this normal where `move` shows it, and keeps the
/// shapes of texts. Where `move` stretches that plane alike every way, the move that carries the normal across to the
/// plane's new side, as long as the plane's axes: one that mirrors the plane turns it over instead, which a text
/// shows as the mirror does, where a mirror turns it back to read, and one that mirrors or stretches only along the
/// normal moves none of the plane, where a text refused the stretch or took it as its height. A move that stretches
/// the plane unevenly stays as it is.
PvGeMatrix3d shapeKeepingMove(const PvGeMatrix3d& move, const PvGeVector3d& normal)
{
    const PvGeMatrix3d toPlane = PvGeMatrix3d::planeToWorld(normal);
    const PvGeVector3d x = move * toPlane.getCsXAxis(), y = move * toPlane.getCsYAxis();
    const double length = x.length();
    if (!(length > 0) || std::abs(y.length() - length) > kAlikeAxes * length ||
        std::abs(x.dotProduct(y)) > kAlikeAxes * length * length)
        return move;
    const PvGeVector3d across = x.crossProduct(y) / length;
    return PvGeMatrix3d::coordSystem(move * PvGePoint3d::kOrigin, x, y, across) * PvGeMatrix3d::worldToPlane(normal);
}

/// Whether the block holds nothing but definition points, as the build of a dimension whose points give no geometry
/// leaves it (an angle between parallel lines): it draws nothing.
bool holdsOnlyDefinitionPoints(PvDbObjectId blockId)
{
    const auto block = blockId.openObject<PvDbBlockTableRecord>();
    if (!block)
        return false;
    for (const auto& entity : block->entities()) {
        if (!pvCast<PvDbPoint>(entity.get()))
            return false;
    }
    return true;
}

} // namespace

PvDbDimensionRecomputePE* PvDbDimensionRecomputePE::cast(const PvRxObject& object)
{
    return pvQuery<PvDbDimensionRecomputePE>(&object);
}

void PvDbDimension::setMeasurement(double measurement)
{
    checkWriteAccess();
    m_measurement = measurement;
}

void PvDbDimension::markTextUserPositioned()
{
    useSetTextPosition();
}

PvGePoint3d PvDbDimension::pointAtScale(int group) const
{
    checkReadAccess();
    if (const auto data = nonDefaultDimensionData()) {
        if (const std::optional<PvGePoint3d> point = data->pointOfGroup(*this, group))
            return *point;
    }
    const PvGePoint3d* own = dxfPoint(group);
    return own ? *own : PvGePoint3d::kOrigin;
}

void PvDbDimension::setPointAtScale(int group, const PvGePoint3d& point)
{
    checkWriteAccess();
    const auto data = currentDimensionData();
    if (data)
        data->setPointOfGroup(*this, group, point);
    if (!data || data->isDefaultContextData()) {
        if (PvGePoint3d* own = const_cast<PvGePoint3d*>(dxfPoint(group)))
            *own = point;
    }
}

PvSmartPtr<PvDbBlockTableRecord> PvDbDimension::looseBlock() const
{
    checkReadAccess();
    return m_looseBlock;
}

void PvDbDimension::shareBlock()
{
    checkWriteAccess();
    m_blockIsOwnOnly = false;
}

PvSmartPtr<PvDbBlockTableRecord> PvDbDimension::dimBlock(PvDbOpenMode mode)
{
    if (mode != PvDbOpenMode::Write) {
        checkReadAccess();
        if (!isDBRO())
            return m_looseBlock;
        const PvDbObjectPtr object = m_block.openObject(mode);
        return object ? pvStrictCast<PvDbBlockTableRecord>(object) : nullptr;
    }
    checkWriteAccess();
    if (!isDBRO()) {
        if (!m_looseBlock) {
            m_looseBlock = pvCreate<PvDbBlockTableRecord>();
            m_looseBlock->setName(PvString(kAnonymousDimensionBlock));
        }
        return m_looseBlock;
    }
    if (m_block && m_blockIsOwnOnly) {
        PvDbObjectPtr object;
        if (m_block.openObject(object, PvDbOpenMode::Write, true) == PvResult::Ok) {
            const auto block = pvStrictCast<PvDbBlockTableRecord>(object);
            if (block->isErased())
                block->erase(false);
            return block;
        }
    }
    const auto block = pvCreate<PvDbBlockTableRecord>();
    block->setName(PvString(kAnonymousDimensionBlock));
    database()->getBlockTableId().safeOpenObject<PvDbSymbolTable>(PvDbOpenMode::Write)->add(block.get());
    setDimBlockId(block->objectId(), true);
    return block;
}

void PvDbDimension::resetDimBlockTransform(const PvGePoint2d& place)
{
    checkWriteAccess();
    m_blockPosition = place;
    m_blockScale = PvGeScale3d();
    m_blockRotation = 0.0;
}

void PvDbDimension::copyFieldToText(PvDbMText& text) const
{
    const PvDbObjectPtr field = getField(kTextField, PvDbOpenMode::Read);
    if (!field)
        throw PvError(PvResult::InvalidInput);
    PvDbIdMapping mapping({.source = database()});
    const PvDbObjectPtr copy = field->deepClone(mapping, &text);
    text.setField(kTextField, copy.get());
}

PvDbDimensionRecomputePE* PvDbDimension::recomputePE() const
{
    return PvDbDimensionRecomputePE::cast(*this);
}

bool PvDbDimension::mayRecompute() const
{
    return !isUndoing() && !isErased() && !isCloned() && !pvDimIsOnConstraintsLayer(*this);
}

/// A dimension built outside a drawing and then added to one brings its block along, into the block table.
void PvDbDimension::addLooseBlockToDrawing()
{
    if (!m_looseBlock || !isDBRO() || !isNewObject() || isModifiedGraphics())
        return;
    if (m_looseBlock->isDBRO()) {
        m_block = m_looseBlock->objectId();
    } else {
        const auto blocks = database()->getBlockTableId().safeOpenObject<PvDbSymbolTable>(PvDbOpenMode::Write);
        m_block = blocks->add(m_looseBlock.get());
    }
    m_looseBlock.reset();
}

bool PvDbDimension::recomputeDimBlock(bool force)
{
    addLooseBlockToDrawing();
    const PvDbDimensionRecomputePE* extension = recomputePE();
    if (!extension || (!force && !(isModifiedGraphics() && !isUndoing() && !isErased())))
        return true;
    repairErasedStyle();
    const PvDbContextDataSubManager* scales = isAnnotative() && contextDataManager()
                                                  ? contextDataManager()->getSubManager(kAnnotationScalesCollection)
                                                  : nullptr;
    if (!scales || scales->isEmpty())
        return extension->recomputeDimBlock(*this, nullptr);

    bool built = true;
    for (PvDbContextDataIterator it(*scales); !it.done(); it.next()) {
        if (auto* data = pvCast<PvDbDimensionObjectContextData>(it.contextData().get())) {
            // The data stands for the current scale's while its block is built, so that what the build writes back
            // through the dimension's own setters lands in it; the drawing's current scale, which threads that draw
            // meanwhile read, stays as it is.
            const PvValueScope building(m_dataBuilt, data);
            built = extension->recomputeDimBlock(*this, data) && built;
        }
    }
    // Its own block is that of its own values, the default scale's, which a draw at that scale shows.
    const auto standard = pvCast<PvDbDimensionObjectContextData>(scales->getDefaultContextData());
    if (const auto shown = standard ? standard : currentDimensionData())
        m_block = shown->blockId();
    m_blockIsOwnOnly = true;
    return built;
}

/// A dimension closed after a change builds its block anew, and tells its style that it follows it: a new one, or
/// one unerased. An erased one stops following it.
void PvDbDimension::doClose()
{
    const PvDbDatabase* drawing = database();
    if (isWriteEnabled() && drawing && !drawing->file().isLoading && !isUndoing() && !isCloned()) {
        if (isErased()) {
            if (isEraseStatusToggled())
                followStyle(false);
        } else {
            giveZeroScaleOne();
            if (isModifiedGraphics() && mayRecompute())
                recomputeDimBlock();
            if (isNewObject() || isEraseStatusToggled())
                followStyle(true);
        }
    }
    PvDbEntity::doClose();
}

/// The scale as the dimension draws with it, read without the warning that an override of the wrong type gets
/// where the dimension is drawn: such an override is no scale.
std::optional<double> PvDbDimension::ownOrStyleScale() const
{
    if (const PvResBufPtr own = pvGetDimOverride(*this, pvVarInfo(PvDbVar::Dimscale).dxfGroup)) {
        if (!PvDxfCode::isReal(own->type()))
            return std::nullopt;
        return own->getDouble();
    }
    const PvDbObjectId styleId = m_dimStyle ? m_dimStyle : database()->getDimStyleStandardId();
    const auto style = styleId.openObject<PvDbDimStyleTableRecord>();
    return style ? std::optional(style->dimscale()) : std::nullopt;
}

/// A scale of 0 would make the dimension vanish; that is no change to what it shows.
void PvDbDimension::giveZeroScaleOne()
{
    constexpr double kZeroScale = 1e-10;
    if (!(isNewObject() || isModified()))
        return;
    if (const std::optional<double> scale = ownOrStyleScale(); !scale || std::abs(*scale) > kZeroScale)
        return;
    const bool graphicsModified = isModifiedGraphics();
    setDimscale(1.0);
    setGraphicsModified(graphicsModified);
}

void PvDbDimension::followStyle(bool follows)
{
    const auto style = m_dimStyle.openObject<PvDbDimStyleTableRecord>(PvDbOpenMode::Write);
    if (!style)
        return;
    if (follows)
        style->addPersistentReactor(objectId());
    else
        style->removePersistentReactor(objectId());
}

/// A drawing is under way: the build must not tell the views that anything changed, else they would draw again what
/// they are drawing now.
bool PvDbDimension::buildMissingBlock() const
{
    if (m_blockBuildFailed || !recomputePE() || !mayRecompute())
        return false;
    PvDbDatabase* drawing = database();
    bool built = false;
    if (!isDBRO()) {
        built = const_cast<PvDbDimension*>(this)->recomputeDimBlock(true);
    } else if (const auto writable = objectId().openObject<PvDbDimension>(PvDbOpenMode::Write)) {
        const PvDbDatabase::QuietScope quiet(*drawing);
        built = writable->recomputeDimBlock(true);
        writable->markUnmodified();
    }
    if (!built) {
        m_blockBuildFailed = true;
        if (drawing)
            drawing->warning(PvResult::NullBlockName, objectId());
    } else if (drawing && holdsOnlyDefinitionPoints(dimBlockId())) {
        drawing->warning(PvResult::DegenerateGeometry, objectId());
    }
    return built;
}

/// The data stands apart from the dimension's own values, which its own block shows, and names no block that opens.
bool PvDbDimension::lacksBlockOfItsScale(const PvDbObjectContextData* data) const
{
    const auto* scale = pvCast<PvDbDimensionObjectContextData>(data);
    return scale && !scale->isDefaultContextData() && !m_scaleBlockBuildFailed && isDBRO() &&
           !scale->blockId().openObject<PvDbBlockTableRecord>() && m_block.openObject<PvDbBlockTableRecord>() &&
           recomputePE() && mayRecompute();
}

/// The data of the annotation scales whose block is yet to be built.
std::vector<PvSmartPtr<PvDbDimensionObjectContextData>> PvDbDimension::scalesLackingBlocks() const
{
    std::vector<PvSmartPtr<PvDbDimensionObjectContextData>> lacking;
    const PvDbContextDataSubManager* scales = isAnnotative() && contextDataManager()
                                                  ? contextDataManager()->getSubManager(kAnnotationScalesCollection)
                                                  : nullptr;
    if (!scales)
        return lacking;
    for (PvDbContextDataIterator it(*scales); !it.done(); it.next()) {
        if (lacksBlockOfItsScale(it.contextData().get()))
            lacking.push_back(pvCast<PvDbDimensionObjectContextData>(it.contextData()));
    }
    return lacking;
}

/// Only the scales that lack a block are built, so that the blocks that the file gives the others stay as they are.
/// A failure is reported once, and those scales draw the dimension's own block.
bool PvDbDimension::buildMissingScaleBlocks() const
{
    if (scalesLackingBlocks().empty())
        return true;
    PvDbDatabase* drawing = database();
    bool built = false;
    if (const auto writable = objectId().openObject<PvDbDimension>(PvDbOpenMode::Write)) {
        const PvDbDatabase::QuietScope quiet(*drawing);
        built = true;
        for (const auto& data : writable->scalesLackingBlocks())
            built = writable->buildScaleBlock(*data) && built;
        writable->markUnmodified();
    }
    if (!built) {
        m_scaleBlockBuildFailed = true;
        drawing->warning(PvResult::NullBlockName, objectId());
    }
    return built;
}

/// The build places the block by a transform of its own; the dimension keeps one for the blocks of all its scales,
/// so the new block's entities move from the one to the other. A block that cannot be moved so is left unnamed.
bool PvDbDimension::buildScaleBlock(PvDbDimensionObjectContextData& data)
{
    const PvGeMatrix3d kept = dimBlockTransform();
    const PvGePoint2d position = m_blockPosition;
    const PvGeScale3d scale = m_blockScale;
    const double rotation = m_blockRotation;
    if (kept.isSingular() || !recomputePE()->recomputeDimBlock(*this, &data))
        return false;
    const PvGeMatrix3d built = dimBlockTransform();
    m_blockPosition = position;
    m_blockScale = scale;
    m_blockRotation = rotation;
    if (built.isEqualTo(kept))
        return true;
    const PvGeMatrix3d move = shapeKeepingMove(kept.inverse() * built, m_normal);
    bool isMoved = false;
    if (const auto block = data.blockId().openObject<PvDbBlockTableRecord>()) {
        isMoved = true;
        for (PvDbObjectIterator it = block->newIterator(); !it.done() && isMoved; it.step()) {
            const auto entity = it.objectId().openObject<PvDbEntity>(PvDbOpenMode::Write);
            isMoved = entity && entity->transformBy(move) == PvResult::Ok;
        }
    }
    if (!isMoved)
        data.setBlockId({});
    return isMoved;
}
