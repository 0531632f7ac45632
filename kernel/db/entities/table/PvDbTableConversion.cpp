// The part of PvDbTable that carries the cells between the form that the entity stores and the table content.
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/table/PvDbTable.h"
#include "kernel/db/filers/PvDbFiler.h"

namespace {

/// The content's counts, as the grid's: a content has at least one row and one column.
std::uint32_t countOf(std::int32_t count)
{
    return static_cast<std::uint32_t>(std::max(count, 0));
}

void mergeIntoLegacy(PvDbLegacyTable& table, const PvMergedRange& range)
{
    for (std::int32_t row = range.topRow; row <= range.bottomRow; ++row) {
        for (std::int32_t column = range.leftColumn; column <= range.rightColumn; ++column) {
            if (static_cast<std::uint32_t>(row) >= table.numRows ||
                static_cast<std::uint32_t>(column) >= table.numColumns)
                continue;
            PvDbLegacyTableCell& cell = table.cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
            const bool isAnchor = row == range.topRow && column == range.leftColumn;
            cell.merged = !isAnchor;
            if (isAnchor) {
                cell.mergedWidth = range.rightColumn - range.leftColumn + 1;
                cell.mergedHeight = range.bottomRow - range.topRow + 1;
            }
        }
    }
}

} // namespace

void PvDbTable::legacyFromContent()
{
    const PvDbTableContent& content = *m_content;
    PvDbLegacyTable table;
    table.tableStyleId = content.tableStyleId();
    table.numRows = countOf(content.rowCount());
    table.numColumns = countOf(content.columnCount());
    table.resizeGrid();
    for (std::uint32_t row = 0; row < table.numRows; ++row)
        table.rowHeights[row] = content.rowHeight(static_cast<std::int32_t>(row));
    for (std::uint32_t column = 0; column < table.numColumns; ++column)
        table.columnWidths[column] = content.columnWidth(static_cast<std::int32_t>(column));
    for (std::uint32_t row = 0; row < table.numRows; ++row) {
        for (std::uint32_t column = 0; column < table.numColumns; ++column) {
            const auto r = static_cast<std::int32_t>(row);
            const auto c = static_cast<std::int32_t>(column);
            PvDbLegacyTableCell& cell = table.cells[row][column];
            switch (content.contentType(r, c)) {
            case PvCellContentType::Block:
                cell.cellType = PvDbLegacyTableCell::kBlock;
                cell.contentId = content.blockTableRecordId(r, c);
                break;
            case PvCellContentType::Field:
                cell.contentId = content.fieldId(r, c);
                cell.value.setString(content.text(r, c));
                break;
            default: cell.value = content.value(r, c); break;
            }
        }
    }
    for (const PvMergedRange& range : content.mergedRanges())
        mergeIntoLegacy(table, range);
    m_legacy = std::move(table);
}

void PvDbTable::contentFromLegacy()
{
    const PvDbLegacyTable& table = m_legacy;
    PvDbTableContent& content = *m_content;
    content.clear();
    content.setTableStyleId(table.tableStyleId);
    if (table.numRows == 0 || table.numColumns == 0)
        return;
    content.setSize(static_cast<std::int32_t>(table.numRows), static_cast<std::int32_t>(table.numColumns));
    for (std::uint32_t row = 0; row < table.numRows; ++row)
        content.setRowHeight(static_cast<std::int32_t>(row), table.rowHeight(row));
    for (std::uint32_t column = 0; column < table.numColumns; ++column)
        content.setColumnWidth(static_cast<std::int32_t>(column), table.columnWidth(column));
    for (std::uint32_t row = 0; row < table.numRows; ++row) {
        for (std::uint32_t column = 0; column < table.numColumns; ++column) {
            const auto r = static_cast<std::int32_t>(row);
            const auto c = static_cast<std::int32_t>(column);
            const PvDbLegacyTableCell& cell = table.cells[row][column];
            const auto firstContent = [&] {
                return content.contentCount(r, c) == 0 ? content.createContent(r, c, -1) : 0;
            };
            if (cell.cellType == PvDbLegacyTableCell::kBlock) {
                if (cell.contentId)
                    content.setBlockTableRecordId(r, c, firstContent(), cell.contentId);
            } else if (cell.contentId) {
                content.setFieldId(r, c, firstContent(), cell.contentId);
            } else if (cell.value.isValid()) {
                content.setValue(r, c, cell.value);
            }
            if (const std::optional<CellRange> range = mergedRange(row, column);
                range && range->topRow == row && range->leftColumn == column) {
                const auto last = [](std::uint32_t end, std::uint32_t count) {
                    return static_cast<std::int32_t>(std::min(end, count - 1));
                };
                content.addMergedRange(
                    {r, c, last(range->bottomRow, table.numRows), last(range->rightColumn, table.numColumns)});
            }
        }
    }
}

void PvDbTable::contentFromFiledLegacy(const PvDbFiler& filer)
{
    // A table that the content cannot take keeps the cells it was read with, and its block.
    try {
        contentFromLegacy();
    } catch (const PvError& error) {
        if (const PvDbDatabase* drawing = filer.database())
            drawing->warning(error.code(), objectId());
    }
}
