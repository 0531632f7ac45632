// Moving, copying, exploding and auditing a dimension.
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/annotation/PvDbContextDataManager.h"
#include "kernel/db/annotation/PvDbDimensionObjectContextData.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/cloning/PvDbIdMapping.h"
#include "kernel/db/entities/curves/PvDbPoint.h"
#include "kernel/db/entities/dimensions/PvDbDimOverrides.h"
#include "kernel/db/entities/dimensions/PvDbDimRoundTrip.h"
#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/entities/explode/PvGiDrawObjectForExplode.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTableRecord.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/runtime/PvMessage.h"

#include <cmath>
#include <optional>

namespace {

/// An angle beyond this is damage, not a turn.
constexpr double kLargestAngle = 1e10;

/// Makes the drawing's own dimension variables the overrides of an entity that has just been given another style.
void takeHeaderVariables(PvDbObject& entity, PvDbObjectId style)
{
    const auto record = pvCreate<PvDbDimStyleTableRecord>();
    record->setDimVars(entity.database()->header().dimVars());
    pvWriteDimOverrides(style, entity, *record);
}

bool followsHorizontalDirection(PvDbDimension::Kind kind)
{
    using Kind = PvDbDimension::Kind;
    return kind == Kind::Radial || kind == Kind::Diametric || kind == Kind::Ordinate || kind == Kind::JoggedRadius;
}

/// The horizontal direction is an angle measured clockwise in the dimension's plane: its direction is taken from the
/// old plane through the matrix into the new one.
double turnedHorizontalDirection(double angle, const PvGeVector3d& oldNormal, const PvGeVector3d& newNormal,
                                 const PvGeMatrix3d& matrix)
{
    const PvGeMatrix3d planeToPlane =
        PvGeMatrix3d::worldToPlane(newNormal) * matrix * PvGeMatrix3d::planeToWorld(oldNormal);
    const PvGeVector3d direction = planeToPlane * PvGeVector3d(std::cos(-angle), std::sin(-angle), 0);
    return -std::atan2(direction.y, direction.x);
}

} // namespace

void PvDbDimension::doApplyDatabaseDefaults(PvDbDatabase& database)
{
    setDimensionStyle(database.header().getDIMSTYLE());
    takeHeaderVariables(*this, m_dimStyle);
}

/// A dimension whose style was erased takes the drawing's current style, with the drawing's variables as overrides.
/// One without a style follows the standard one, and keeps its overrides.
void PvDbDimension::repairErasedStyle()
{
    PvDbDatabase* drawing = database();
    if (!drawing || m_dimStyle.isNull() || !m_dimStyle.isErased())
        return;
    setDimensionStyle(drawing->header().getDIMSTYLE());
    takeHeaderVariables(*this, m_dimStyle);
}

void PvDbDimension::transformPoints(const PvGeMatrix3d& matrix, bool carriesHorizontalDirection)
{
    const PvGeVector3d oldNormal = m_normal;
    const PvGeVector3d turned = matrix * m_normal;
    const PvGeVector3d newNormal = turned.isZeroLength() ? m_normal : turned.normal();
    const PvGeMatrix3d plane = PvGeMatrix3d::planeToWorld(m_normal);
    const PvGeMatrix3d toPlane = PvGeMatrix3d::worldToPlane(newNormal);
    transformKindValues(matrix, toPlane * matrix * plane);
    PvGePoint3d textInWorld = plane * m_textPosition;
    PvGePoint3d blockInWorld = plane * blockPlaceInPlane();
    m_definitionPoint.transformBy(matrix);
    for (const KindPoint& point : kindPoints())
        (this->*point.point).transformBy(matrix);
    textInWorld.transformBy(matrix);
    blockInWorld.transformBy(matrix);
    m_normal = newNormal;
    m_textPosition = toPlane * textInWorld;
    // A dimension of a drawing keeps its block where it is, and builds it anew when it is closed; one outside a drawing
    // carries its block along.
    if (!isDBRO())
        moveBlockPlacement(matrix, toPlane * matrix * plane, (toPlane * blockInWorld).convert2d());
    if (carriesHorizontalDirection && followsHorizontalDirection(m_kind))
        m_horizontalRotation = turnedHorizontalDirection(m_horizontalRotation, oldNormal, m_normal, matrix);
    if (pvGetDimJogSymbolOn(*this) && database())
        pvSetDimJogSymbolPosition(*this, matrix * pvGetDimJogSymbolPosition(*this));
    // The text and the points of each annotation scale move with the dimension.
    if (const PvDbContextDataSubManager* scales = contextDataManager()->getSubManager(kAnnotationScalesCollection)) {
        for (std::size_t i = 0; i < scales->size(); ++i)
            pvStrictCast<PvDbDimensionObjectContextData>(scales->entryAt(i).data)->transformBy(matrix);
    }
}

void PvDbDimension::moveBlockPlacement(const PvGeMatrix3d& matrix, const PvGeMatrix3d& planeToPlane,
                                       const PvGePoint2d& position)
{
    m_blockPosition = position;
    const double rotation = std::abs(m_blockRotation) > kLargestAngle ? 0.0 : m_blockRotation;
    const PvGeVector3d direction = planeToPlane * PvGeVector3d(std::cos(rotation), std::sin(rotation), 0);
    m_blockRotation = std::atan2(direction.y, direction.x);
    m_blockScale = m_blockScale * matrix.axisLengths();
}

PvResult PvDbDimension::doTransformBy(const PvGeMatrix3d& matrix)
{
    if (!matrix.isUniScaledOrtho())
        return PvResult::CannotTransformByNonUniformScalingMatrix;
    checkWriteAccess();
    const PvGeMatrix3d before = dimBlockTransform();
    transformPoints(matrix);
    // Until the block is built anew, its entities move so that the block, placed as the dimension now places it,
    // shows them where the matrix takes them.
    if (const auto block = m_block.openObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)) {
        // A block placed with a scale of 0 shows nothing wherever its entities are.
        const std::optional<PvGeMatrix3d> placedBack = dimBlockTransform().tryInverse();
        const PvGeMatrix3d inBlock = placedBack ? *placedBack * matrix * before : matrix;
        for (const auto& entity : block->entities(PvDbOpenMode::Write))
            entity->transformBy(inBlock);
    }
    return PvResult::Ok;
}

PvResult PvDbDimension::doGetTransformedCopy(const PvGeMatrix3d& matrix, PvDbEntityPtr& copy) const
{
    checkReadAccess();
    const PvGeMatrix3d moved = matrix * dimBlockTransform();
    const auto candidate = pvStrictCast<PvDbDimension>(clone());
    candidate->transformPoints(matrix, true);
    candidate->xDataTransformBy(matrix);
    const std::optional<PvDbBlockPlacement> placement = pvDecomposeBlockTransform(moved);
    if (!placement)
        return PvResult::CannotTransformByNonUniformScalingMatrix;
    candidate->m_blockPosition = (PvGeMatrix3d::worldToPlane(candidate->m_normal) * placement->position).convert2d();
    candidate->m_blockRotation = placement->rotation;
    candidate->m_blockScale = placement->scale;
    // The dimension turns its block about its own normal, which a placement of another plane may not match.
    if (!candidate->dimBlockTransform().isEqualTo(moved))
        return PvResult::CannotTransformByNonUniformScalingMatrix;
    copy = candidate;
    return PvResult::Ok;
}

// --- Cloning ---

/// A clone among copied objects shares its block only when the block came along; else it is to build its own.
void PvDbDimension::appendToOwner(PvDbIdMapPair& pair, PvDbObject& owner, PvDbIdMapping& mapping)
{
    PvDbEntity::appendToOwner(pair, owner, mapping);
    if (mapping.cloneContext() != PvDbCloneContext::Objects)
        return;
    const auto source = pair.key.safeOpenObject<PvDbDimension>();
    const std::optional<PvDbIdMapPair> block = mapping.lookup(source->m_block);
    if (block && block->isCloned) {
        m_blockIsOwnOnly = source->m_blockIsOwnOnly;
        return;
    }
    m_blockIsOwnOnly = false;
    setGraphicsModified(true);
}

/// In another drawing a block of the same name is another block: the clone does not take it for its own.
PvDbObjectPtr PvDbDimension::doWblockClone(PvDbIdMapping& mapping, PvDbObject* owner) const
{
    PvDbObjectPtr clone = PvDbEntity::doWblockClone(mapping, owner);
    const PvDbCloneContext context = mapping.cloneContext();
    const bool copiesElsewhere = context == PvDbCloneContext::MoveToDatabase || context == PvDbCloneContext::Objects ||
                                 context == PvDbCloneContext::XrefInsert ||
                                 context == PvDbCloneContext::CopyToDatabase ||
                                 context == PvDbCloneContext::WblockObjects;
    auto* dimension = pvCast<PvDbDimension>(clone.get());
    if (!copiesElsewhere || !dimension)
        return clone;
    const auto block = m_block.openObject<PvDbBlockTableRecord>();
    PvDbDatabase* destination = mapping.destinationDatabase();
    if (!block || block->isAnonymous() || !destination || destination == mapping.sourceDatabase())
        return clone;
    if (destination->getBlockTableId().safeOpenObject<PvDbSymbolTable>()->has(block->getName())) {
        dimension->m_block = {};
        dimension->m_blockIsOwnOnly = true;
    }
    return clone;
}

PvResult PvDbDimension::doExplode(PvDbEntityPtrArray& pieces) const
{
    if (pvDimIsOnConstraintsLayer(*this))
        return PvResult::InvalidInput;
    const auto block = blockToDraw().openObject<PvDbBlockTableRecord>();
    if (!block)
        return PvResult::Ok;
    PvDbEntityPtrArray found;
    const PvGeMatrix3d placement = dimBlockTransform();
    for (const PvDbEntityPtr& entity : block->entities()) {
        if (entity->isKindOf<PvDbPoint>())
            continue;
        if (const PvResult result = pvDbAppendTransformed(*entity, placement, found); result != PvResult::Ok)
            return result;
    }
    pieces.append(found);
    return PvResult::Ok;
}

void PvDbDimension::doAudit(PvDbAuditInfo& info)
{
    PvDbEntity::doAudit(info);
    const bool styleMended = pvAuditDimStyleId(info, *this, m_dimStyle);
    pvAuditDimOverrides(info, *this);
    if (styleMended)
        takeHeaderVariables(*this, m_dimStyle);
    auditAngles(info);
    auditTextStyle(info);
}

void PvDbDimension::auditAngles(PvDbAuditInfo& info)
{
    const PvString invalid = pvMessageText(PvMessage::Invalid);
    const PvString setToZero = pvMessageText(PvMessage::SetToZero);
    const auto audit = [&](double* angle, PvMessage message) {
        if (!angle || std::abs(*angle) <= kLargestAngle)
            return;
        if (info.report(this, pvFormatMessage(message, *angle), invalid, setToZero)) {
            upgradeToWrite();
            checkWriteAccess();
            *angle = 0.0;
        }
    };
    audit(&m_blockRotation, PvMessage::DimensionBlockRotation);
    audit(obliqueAngle(), PvMessage::DimensionObliqueAngle);
    audit(&m_textRotation, PvMessage::DimensionTextRotation);
}

/// The text style that the dimension draws with must be one; a fixing audit makes it the standard style.
void PvDbDimension::auditTextStyle(PvDbAuditInfo& info)
{
    PvDbDatabase* drawing = database();
    if (!drawing)
        return;
    const auto record = pvCreate<PvDbDimStyleTableRecord>();
    pvApplyDimOverrides(m_dimStyle, *this, *record);
    const PvDbObjectId textStyle = record->dimtxsty();
    PvMessage problem;
    if (!textStyle)
        problem = PvMessage::DimensionTextStyleIdIsNull;
    else if (!textStyle.openObject<PvDbTextStyleTableRecord>())
        problem = PvMessage::DimensionTextStyleTableRecord;
    else
        return;
    if (!info.report(this, pvMessageText(problem), pvMessageText(PvMessage::Invalid),
                     pvMessageText(PvMessage::SetToDefault)))
        return;
    upgradeToWrite();
    record->setDimtxsty(drawing->getTextStyleStandardId());
    pvWriteDimOverrides(m_dimStyle, *this, *record);
}
