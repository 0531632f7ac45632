// The part of PvDbTable that keeps its "*T" block up to date with its cells: the block built anew when the table
// is closed after a change, the table style that a new table takes, and the block of a table outside a drawing.
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/table/PvDbTable.h"
#include "kernel/db/entities/table/PvDbTableBlock.h"
#include "kernel/db/entities/table/PvDbTableLegacyForm.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/tablestyles/PvDbTableStyle.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/gi/PvGiWorldDraw.h"

#include <cmath>

namespace {

constexpr PvStringView kTableBlockName = u"*T";
constexpr PvStringView kStandardStyleName = u"Standard";

constexpr std::int32_t kFlowDown = 0;

/// The matrix that takes back the sizes of the table's scale factors across its plane, so that its cells keep their
/// own sizes: a factor of 0, which nothing can undo, stays, and a mirroring factor keeps its mirror, as a mirror of one
/// does. The block lies in the table's plane, so the factor along the normal moves nothing there; it is the one of the
/// rows, which run along the texts' heights, since a text takes the largest of the three as its scale.
PvGeMatrix3d undoingScale(const PvGeScale3d& factors)
{
    const auto undoing = [](double factor) { return factor != 0.0 ? 1.0 / std::abs(factor) : 1.0; };
    const double rows = undoing(factors.sy);
    return PvGeMatrix3d::scaling(PvGeScale3d(undoing(factors.sx), rows, rows));
}

} // namespace

PvDbTableBreakSettings pvDbTableBreakSettings(const PvDbTableBreakData& data)
{
    PvDbTableBreakSettings settings{
        .options = data.options, .flowDirection = data.flowDirection, .spacing = data.spacing};
    for (const PvDbTableBreakData::Height& height : data.heights)
        settings.heights.push_back(height.height);
    return settings;
}

PvDbTableAxes PvDbTable::blockAxes() const
{
    PvGeVector3d dirX = direction();
    dirX.transformBy(PvGeMatrix3d::worldToPlane(normal()));
    // A direction that leaves the table's plane runs along its trace in the plane, and one along the normal along X.
    dirX.z = 0.0;
    if (!dirX.tryNormalize())
        dirX = PvGeVector3d::kXAxis;
    const PvGeVector3d dirY = m_content->flowDirection() == kFlowDown ? dirX.crossProduct(PvGeVector3d::kZAxis)
                                                                      : PvGeVector3d::kZAxis.crossProduct(dirX);
    return {.dirX = dirX, .dirY = dirY.normal()};
}

PvResult PvDbTable::regenerateTableBlock(bool force)
{
    if (!force && !isModifiedGraphics())
        return PvResult::Ok;
    m_legacy.tableStyleId = m_content->tableStyleId();
    if (!m_legacy.tableStyleId && isNewObject())
        return PvResult::Ok;
    PvDbDatabase* drawing = database();
    if (!drawing || !m_legacy.tableStyleId.openObject<PvDbTableStyle>())
        return PvResult::InvalidInput;
    checkWriteAccess();

    m_legacy.valueFlags = PvDbTableLegacyForm::valueFlagsOf(*m_content);

    // A block that is not the table's own may be drawn by others, and keeps what it has.
    const BlockState state = blockState();
    PvSmartPtr<PvDbBlockTableRecord> block;
    if (state == BlockState::Own || state == BlockState::Empty)
        block = blockTableRecord().openObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
    if (!block) {
        block = pvCreate<PvDbBlockTableRecord>();
        block->setName(kTableBlockName);
        if (objectId()) {
            const PvDbObjectId blockId =
                drawing->getBlockTableId().safeOpenObject<PvDbBlockTable>(PvDbOpenMode::Write)->add(block.get());
            setBlockTableRecord(blockId);
        } else {
            m_cachedBlock = block;
        }
    }

    // A table without cells gets a block all the same, which holds nothing.
    PvDbTableBlockBuilder builder(*m_content, *this, drawing, drawing->getLayerDefpointsId(true), blockAxes());
    builder.setAddsBlocksToDrawing(objectId().isValid());
    if (m_breakData.options & PvDbTableBreakSettings::kEnabled)
        builder.setBreaking(pvDbTableBreakSettings(m_breakData));
    pvDbTableFillBlock(*block, builder.build(), undoingScale(scaleFactors()));
    setGraphicsModified(false);
    return PvResult::Ok;
}

PvDbTable::BlockState PvDbTable::blockState() const
{
    const PvDbObjectId id = blockTableRecord();
    // An erased object that no undo can bring back is gone, and only its id says that it was erased.
    const auto block = id.openObject<PvDbBlockTableRecord>(PvDbOpenMode::Read, true);
    if (block ? block->isErased() : id && id.stub()->has(PvDbStub::Flag::Erased))
        return BlockState::Erased;
    if (!block)
        return BlockState::Missing;
    if (!block->getName().startsWithNoCase(kTableBlockName))
        return BlockState::NotATableBlock;
    const bool hasCells = m_content->rowCount() > 0 && m_content->columnCount() > 0;
    if (hasCells && block->newIterator().done())
        return BlockState::Empty;
    return BlockState::Own;
}

void PvDbTable::setDefaultTableStyle(PvDbDatabase& drawing)
{
    PvDbObjectId style = drawing.header().getCTABLESTYLE();
    if (!style) {
        const auto styles = drawing.getTableStyleDictionaryId(true).safeOpenObject<PvDbDictionary>();
        const PvArray<PvDbDictionary::Entry> entries = styles->entries(PvDbDictionary::Order::ByInsertion);
        if (entries.empty()) {
            const auto standard = pvCreate<PvDbTableStyle>();
            standard->setDatabaseDefaults(&drawing);
            style = standard->addToDatabase(drawing, kStandardStyleName);
        } else {
            style = entries.front().id;
        }
        drawing.header().setCTABLESTYLE(style);
    }
    m_legacy.tableStyleId = style;
    m_content->setTableStyleId(style);
    if (m_lacksStyleProperties)
        contentPropertiesFromLegacy();
}

void PvDbTable::followStyle(bool follows) const
{
    const auto style = tableStyle().openObject<PvDbTableStyle>(PvDbOpenMode::Write);
    if (!style)
        return;
    if (follows)
        style->addPersistentReactor(objectId());
    else
        style->removePersistentReactor(objectId());
}

void PvDbTable::doClose()
{
    const PvDbDatabase* drawing = database();
    // A clone keeps the block cloned with it: its references still name the source until they are translated, and
    // the cloning's transaction may hold it open past that.
    const bool isClonedCopy = std::exchange(m_isClonedCopy, false) || isCloned();
    if (isWriteEnabled() && drawing && !drawing->isDatabaseLoading() && !isUndoing() && !isClonedCopy) {
        if (isErased()) {
            if (isEraseStatusToggled())
                followStyle(false);
        } else {
            updateOnClose();
        }
    }
    m_createdInMemory = false;
    PvDbBlockReference::doClose();
}

void PvDbTable::updateOnClose()
{
    const bool isNew = isNewObject();
    if (isNew) {
        // A new table builds a block of its own rather than change one that it may share.
        setBlockTableRecord({});
        if (!tableStyle())
            setDefaultTableStyle(*database());
        if (m_createdInMemory)
            applyStandardCellStyles();
    }
    if (isModifiedGraphics()) {
        // A table whose cells cannot be shown keeps the block that it had; the drawing hears why.
        try {
            legacyFromContent();
            if (const PvResult result = regenerateTableBlock(false); result != PvResult::Ok)
                database()->warning(result, objectId());
        } catch (const PvError& error) {
            database()->warning(error.code(), objectId());
        }
    }
    if (isNew || isEraseStatusToggled())
        followStyle(true);
}

bool PvDbTable::doWorldDraw(PvGiWorldDraw& draw) const
{
    checkReadAccess();
    if (!objectId())
        return drawCachedBlock(draw);
    if (!blockTableRecord().openObject<PvDbBlockTableRecord>()) {
        // A table of a drawing is drawn from the block that it was given; one without it is blank.
        if (const PvDbDatabase* drawing = database(); drawing && !m_reportedMissingBlock) {
            m_reportedMissingBlock = true;
            drawing->warning(PvResult::NullBlockName, objectId());
        }
        return true;
    }
    return PvDbBlockReference::doWorldDraw(draw);
}

bool PvDbTable::drawCachedBlock(PvGiWorldDraw& draw) const
{
    // A table outside a drawing holds its block itself, and builds it the first time it is drawn.
    if (!m_cachedBlock && isWriteEnabled())
        const_cast<PvDbTable*>(this)->regenerateTableBlock(true);
    if (!m_cachedBlock)
        return true;
    PvGiWorldGeometry& geometry = draw.geometry();
    const PvGeMatrix3d transform = blockTransform();
    std::optional<PvGiTransformScope> placed;
    if (!transform.isIdentity())
        placed.emplace(geometry, transform);
    geometry.draw(*m_cachedBlock);
    return true;
}
