// The data links of a table's cells: an anchor cell holds the link and the size of the block that it covers.

#include "kernel/db/entities/table/PvDbDataLink.h"
#include "kernel/db/entities/table/PvDbLinkedTableData.h"
#include "kernel/runtime/PvError.h"

namespace {

void unlink(PvLinkedCell& cell)
{
    constexpr std::int32_t kClearedByUnlinking = PvCellState::kLinked | 0x1;
    cell.state &= ~kClearedByUnlinking;
    cell.linkFlags = 0;
    cell.dataLinkId = PvDbObjectId();
    cell.linkedRowCount = 0;
    cell.linkedColumnCount = 0;
}

} // namespace

const PvLinkedCell* PvDbLinkedTableData::linkAnchor(std::int32_t& row, std::int32_t& column) const
{
    const PvLinkedCell* cell = cellAt(row, column);
    if (!cell || (cell->state & PvCellState::kLinked) == 0)
        return nullptr;
    for (std::int32_t i = row; i >= 0; --i) {
        for (std::int32_t j = column; j >= 0; --j) {
            const PvLinkedCell* candidate = cellAt(i, j);
            if (candidate && candidate->linkFlags != 0 && i + candidate->linkedRowCount > row &&
                j + candidate->linkedColumnCount > column) {
                row = i;
                column = j;
                return candidate;
            }
        }
    }
    return nullptr;
}

bool PvDbLinkedTableData::isLinked(std::int32_t row, std::int32_t column) const
{
    checkReadAccess();
    const PvLinkedCell* cell = cellAt(row, column);
    return cell && (cell->state & PvCellState::kLinked) != 0;
}

std::size_t PvDbLinkedTableData::dataLinkIds(const PvMergedRange& range, PvArray<PvDbObjectId>& ids) const
{
    checkReadAccess();
    const bool cornerMissing = range.topRow == -1 || range.leftColumn == -1 || range.bottomRow == -1 ||
                               range.rightColumn == -1 || !cellAt(range.bottomRow, range.rightColumn) ||
                               !cellAt(range.topRow, range.leftColumn);
    if (cornerMissing)
        return 0;
    for (std::int32_t i = range.topRow; i <= range.bottomRow; ++i) {
        for (std::int32_t j = range.leftColumn; j <= range.rightColumn; ++j) {
            const PvLinkedCell* cell = cellAt(i, j);
            if (cell && cell->linkFlags != 0)
                ids.push_back(cell->dataLinkId);
        }
    }
    return ids.size();
}

PvSmartPtr<PvDbDataLink> PvDbLinkedTableData::dataLink(std::int32_t row, std::int32_t column, PvDbOpenMode mode) const
{
    checkReadAccess();
    const PvLinkedCell* cell = cellAt(row, column);
    if (!cell || cell->dataLinkId.isNull())
        return nullptr;
    PvDbObjectPtr object;
    if (const PvResult result = cell->dataLinkId.openObject(object, mode); result != PvResult::Ok)
        pvThrowError(result);
    return pvCast<PvDbDataLink>(std::move(object));
}

PvDbObjectId PvDbLinkedTableData::dataLinkId(std::int32_t row, std::int32_t column) const
{
    checkReadAccess();
    const PvLinkedCell* anchor = linkAnchor(row, column);
    return anchor ? anchor->dataLinkId : PvDbObjectId();
}

void PvDbLinkedTableData::setRangeDataLink(const PvMergedRange&, PvDbObjectId dataLinkId)
{
    dataLinkId.safeOpenObject<PvDbDataLink>();
    pvThrowError(PvResult::NotImplementedYet);
}

void PvDbLinkedTableData::setDataLink(std::int32_t row, std::int32_t column, PvDbObjectId dataLinkId)
{
    if (dataLinkId.isNull())
        pvThrowError(PvResult::InvalidInput);
    dataLinkId.safeOpenObject<PvDbDataLink>();
    checkWriteAccess();
    PvLinkedCell& cell = const_cast<PvLinkedCell&>(existingCell(row, column));
    cell.linkFlags = PvLinkedCell::kLinkAnchor;
    cell.dataLinkId = dataLinkId;
    cell.state |= PvCellState::kLinked;
}

PvMergedRange PvDbLinkedTableData::linkedRange(std::int32_t row, std::int32_t column) const
{
    checkReadAccess();
    const PvLinkedCell* anchor = linkAnchor(row, column);
    if (!anchor)
        return {};
    return {row, column, row + anchor->linkedRowCount - 1, column + anchor->linkedColumnCount - 1};
}

void PvDbLinkedTableData::removeAllDataLinks()
{
    checkWriteAccess();
    for (PvLinkedRow& row : m_rows) {
        for (PvLinkedCell& cell : row.cells) {
            if ((cell.state & PvCellState::kLinked) != 0)
                unlink(cell);
        }
    }
}

void PvDbLinkedTableData::removeDataLink(std::int32_t row, std::int32_t column)
{
    checkWriteAccess();
    const PvMergedRange block = linkedRange(row, column);
    if (block.isEmpty())
        pvThrowError(PvResult::InvalidInput);
    for (std::int32_t i = block.topRow; i <= block.bottomRow; ++i) {
        for (std::int32_t j = block.leftColumn; j <= block.rightColumn; ++j) {
            if (PvLinkedCell* cell = cellAt(i, j))
                unlink(*cell);
        }
    }
}
