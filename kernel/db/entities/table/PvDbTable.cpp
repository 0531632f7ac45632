#include "kernel/db/entities/table/PvDbTable.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"

#include <ranges>

PV_DEFINE_CLASS(PvDbTable, .name = u"AcDbTable", .dxfName = u"ACAD_TABLE", .appName = kCoreAppName,
                .version = DwgVersion::R2004, .proxyFlags = PvProxyFlag::kNoWarning | PvProxyFlag::kErase,
                .customFlags = PvRxClassFlag::kStandard);

const PvTableVariant* pvDbFindTableOverride(const PvDbTableOverrides& overrides, std::int32_t code)
{
    const auto found = std::ranges::find(overrides, code, &PvDbTableOverride::code);
    return found == overrides.end() ? nullptr : &found->value;
}

void pvDbSetTableOverride(PvDbTableOverrides& overrides, std::int32_t code, const PvTableVariant& value)
{
    const auto found = std::ranges::find(overrides, code, &PvDbTableOverride::code);
    if (found != overrides.end())
        found->value = value;
    else
        overrides.push_back({code, value});
}

void pvDbRemoveTableOverride(PvDbTableOverrides& overrides, std::int32_t code)
{
    std::erase_if(overrides, [code](const PvDbTableOverride& entry) { return entry.code == code; });
}

namespace {

template <class Get, class Fallback>
Fallback heldOr(const PvTableVariant* value, Get get, Fallback fallback)
{
    if (value) {
        try {
            return get(*value);
        } catch (const PvError&) {
        }
    }
    return fallback;
}

} // namespace

bool pvDbOverrideBool(const PvTableVariant* value, bool fallback)
{
    return heldOr(
        value, [](const PvTableVariant& v) { return v.base().getBool(); }, fallback);
}

std::int16_t pvDbOverrideInt16(const PvTableVariant* value)
{
    return heldOr(
        value, [](const PvTableVariant& v) { return v.base().getInt16(); }, std::int16_t{0});
}

double pvDbOverrideDouble(const PvTableVariant* value)
{
    return heldOr(
        value, [](const PvTableVariant& v) { return v.base().getDouble(); }, 0.0);
}

PvCmColor pvDbOverrideColor(const PvTableVariant* value)
{
    return heldOr(
        value, [](const PvTableVariant& v) { return v.getCmColor(); }, PvCmColor());
}

PvDbObjectId pvDbOverrideId(const PvTableVariant* value)
{
    return heldOr(
        value, [](const PvTableVariant& v) { return v.getObjectId(); }, PvDbObjectId());
}

PvTableFormatData pvDbOverrideFormat(const PvTableVariant* value)
{
    return heldOr(
        value, [](const PvTableVariant& v) { return v.getFormatData(); }, PvTableFormatData());
}

PvString PvDbLegacyTableCell::text() const
{
    return pvDbTableCellText(value, {});
}

void PvDbLegacyTable::resizeGrid()
{
    cells.assign(numRows, PvArray<PvDbLegacyTableCell>(numColumns));
    rowHeights.resize(numRows);
    columnWidths.resize(numColumns);
}

const PvDbLegacyTableCell* PvDbLegacyTable::cellAt(std::uint32_t row, std::uint32_t column) const
{
    if (row >= cells.size() || column >= cells[row].size())
        return nullptr;
    return &cells[row][column];
}

double PvDbLegacyTable::rowHeight(std::uint32_t row) const
{
    return row < numRows && row < rowHeights.size() ? rowHeights[row] : 0.0;
}

double PvDbLegacyTable::columnWidth(std::uint32_t column) const
{
    return column < numColumns && column < columnWidths.size() ? columnWidths[column] : 0.0;
}

PvDbTable::PvDbTable() : m_content(pvCreate<PvDbTableContent>())
{
    m_legacy.cells.resize(1, PvArray<PvDbLegacyTableCell>(1));
    m_legacy.rowHeights.resize(1);
    m_legacy.columnWidths.resize(1);
}

PvString PvDbTable::textString(std::uint32_t row, std::uint32_t column) const
{
    if (row >= numRows() || column >= numColumns())
        return {};
    const PvDbLegacyTableCell* cell = legacy().cellAt(row, column);
    return cell ? cell->text() : PvString();
}

std::optional<PvDbTable::CellRange> PvDbTable::mergedRange(std::uint32_t row, std::uint32_t column) const
{
    return mergedRangeWithin(row, column, {row + 1, column + 1});
}

PvDbTable::MergeReach PvDbTable::legacyMergeReach() const
{
    const PvDbLegacyTable& table = legacy();
    MergeReach reach;
    for (std::uint32_t row = 0; row < table.numRows; ++row) {
        for (std::uint32_t column = 0; column < table.numColumns; ++column) {
            const PvDbLegacyTableCell* cell = table.cellAt(row, column);
            if (!cell || cell->merged)
                continue;
            const auto rows = static_cast<std::uint32_t>(std::max(cell->mergedHeight, 1));
            const auto columns = static_cast<std::uint32_t>(std::max(cell->mergedWidth, 1));
            reach.rows = std::max(reach.rows, std::min(rows, table.numRows - row));
            reach.columns = std::max(reach.columns, std::min(columns, table.numColumns - column));
        }
    }
    return reach;
}

std::optional<PvDbTable::CellRange> PvDbTable::mergedRangeWithin(std::uint32_t row, std::uint32_t column,
                                                                 const MergeReach& reach) const
{
    if (row >= numRows() || column >= numColumns())
        return std::nullopt;
    const PvDbLegacyTable& table = legacy();
    const auto rangeOf = [](const PvDbLegacyTableCell& anchor, std::uint32_t top, std::uint32_t left) {
        return CellRange{top, left, top + static_cast<std::uint32_t>(std::max(anchor.mergedHeight, 1)) - 1,
                         left + static_cast<std::uint32_t>(std::max(anchor.mergedWidth, 1)) - 1};
    };
    const auto anchors = [](const PvDbLegacyTableCell& cell) {
        return !cell.merged && (cell.mergedWidth > 1 || cell.mergedHeight > 1);
    };
    const PvDbLegacyTableCell* cell = table.cellAt(row, column);
    if (!cell)
        return std::nullopt;
    if (!cell->merged)
        return anchors(*cell) ? std::optional(rangeOf(*cell, row, column)) : std::nullopt;
    // The anchor lies above and to the left, within the reach; the nearest one whose range holds the cell is it.
    const std::uint32_t highest = row + 1 - std::min(reach.rows, row + 1);
    const std::uint32_t leftmost = column + 1 - std::min(reach.columns, column + 1);
    for (std::uint32_t top = row + 1; top-- > highest;) {
        for (std::uint32_t left = column + 1; left-- > leftmost;) {
            const PvDbLegacyTableCell* candidate = table.cellAt(top, left);
            if (!candidate || !anchors(*candidate))
                continue;
            const CellRange range = rangeOf(*candidate, top, left);
            if (range.bottomRow >= row && range.rightColumn >= column)
                return range;
        }
    }
    return std::nullopt;
}

void PvDbTable::setLegacy(PvDbLegacyTable table)
{
    checkWriteAccess();
    const auto isShort = [&table](const PvArray<PvDbLegacyTableCell>& row) { return row.size() < table.numColumns; };
    if (table.cells.size() < table.numRows ||
        std::any_of(table.cells.begin(), table.cells.begin() + table.numRows, isShort))
        throw PvError(PvResult::InvalidInput);
    m_legacy = std::move(table);
    contentFromLegacy();
}
