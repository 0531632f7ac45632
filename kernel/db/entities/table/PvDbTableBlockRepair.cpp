#include "kernel/db/entities/table/PvDbTableBlockRepair.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/table/PvDbTable.h"
#include "kernel/db/objects/tablestyles/PvDbTableStyle.h"
#include "kernel/runtime/PvMessage.h"

#include <algorithm>
#include <mutex>
#include <set>

namespace {

/// The tables that the load has read so far.
struct TablesToCheck {
    std::mutex lock;
    std::vector<PvDbObjectId> ids;
};

/// What is wrong with the block that a table names, in the words of the load's other reports: that it is missing
/// or erased, else that it is no block of the table's own.
struct BlockProblem {
    PvString value;
    bool isInvalid = false;
    PvMessage repair = PvMessage::Created;
};

BlockProblem blockProblem(PvDbTable::BlockState state, PvDbObjectId blockId)
{
    switch (state) {
    case PvDbTable::BlockState::Missing:
        return {pvFormatMessage(PvMessage::BlockTableRecordIsMissing, pvDbObjectIdName(blockId))};
    case PvDbTable::BlockState::Erased:
        return {pvFormatMessage(PvMessage::BlockTableRecordIsErased, pvDbObjectIdName(blockId))};
    default: break;
    }
    const auto block = blockId.openObject<PvDbBlockTableRecord>();
    return {pvFormatMessage(PvMessage::BlockTableRecord, block ? block->getName() : pvDbObjectIdName(blockId)), true};
}

void reportRepair(const PvDbTable& table, const BlockProblem& problem)
{
    PvDbDatabase& drawing = *table.database();
    const PvString invalid = pvMessageText(PvMessage::Invalid);
    const PvString repair = pvMessageText(problem.repair);
    if (PvDbAuditInfo* info = drawing.file().recoverInfo) {
        info->reportRepaired(pvDbObjectName(&table), problem.value, invalid, repair);
        return;
    }
    // As the load says of a block reference whose block is missing: "AcDbTable(4F2): BlockTableRecord *T14 is
    // missing - Created".
    const PvString why = problem.isInvalid ? problem.value + u" - " + invalid : problem.value;
    drawing.warning(pvDbObjectName(&table) + u": " + why + u" - " + repair);
}

/// A table whose style is lost has no picture to build: it takes the drawing's default style, as an audit gives it.
void ensureStyleOf(PvDbTable& table)
{
    if (table.content().tableStyleId().openObject<PvDbTableStyle>())
        return;
    // The name gives the handle of the style that the entity's own form names, in parentheses of its own.
    reportRepair(table, {.value = pvFormatMessage(PvMessage::TableStyle, pvDbObjectIdName(table.legacy().tableStyleId)),
                         .isInvalid = true,
                         .repair = PvMessage::SetToDefault});
    table.setDefaultTableStyle(*table.database());
}

/// Builds the table's block anew when it cannot show the table, or is one that a table before it claimed.
void repairBlockOf(PvDbTable& table, std::set<PvDbObjectId>& claimed)
{
    const PvDbObjectId blockId = table.blockTableRecord();
    const PvDbTable::BlockState state = table.blockState();
    const bool isOwnBlock = state == PvDbTable::BlockState::Own || state == PvDbTable::BlockState::Empty;
    const bool isShared = isOwnBlock && !claimed.insert(blockId).second;
    if (state == PvDbTable::BlockState::Own && !isShared)
        return;
    // An empty block is only refilled: a load that made it for the table has said so already.
    if (state != PvDbTable::BlockState::Empty || isShared)
        reportRepair(table, blockProblem(isShared ? PvDbTable::BlockState::NotATableBlock : state, blockId));
    if (isShared)
        table.setBlockTableRecord({});
    ensureStyleOf(table);
    if (const PvResult result = table.regenerateTableBlock(true); result != PvResult::Ok)
        table.database()->warning(result, table.objectId());
}

} // namespace

void pvDbListTableForBlockCheck(PvDbDatabase& drawing, PvDbObjectId table)
{
    TablesToCheck& list = drawing.feature<TablesToCheck>();
    const std::scoped_lock guard(list.lock);
    list.ids.push_back(table);
}

void pvDbRepairTableBlocks(PvDbDatabase& drawing)
{
    std::vector<PvDbObjectId> ids;
    {
        TablesToCheck& list = drawing.feature<TablesToCheck>();
        const std::scoped_lock guard(list.lock);
        ids = std::exchange(list.ids, {});
    }
    // Of tables that name one block, the first in the file keeps it.
    std::ranges::sort(ids, {}, [](PvDbObjectId id) { return id.getHandle().value(); });
    std::set<PvDbObjectId> claimed;
    for (const PvDbObjectId id : ids) {
        try {
            if (const auto table = id.openObject<PvDbTable>(PvDbOpenMode::Write))
                repairBlockOf(*table, claimed);
        } catch (const PvError& error) {
            // A table whose cells cannot be laid out keeps the block it has; the drawing hears why.
            drawing.warning(error.code(), id);
        }
    }
}
