#include "kernel/db/entities/table/PvDbLinkedTableData.h"

#include "kernel/db/objects/tablestyles/PvDbTableStyle.h"
#include "kernel/runtime/PvError.h"

#include <algorithm>

PV_DEFINE_CLASS(PvDbLinkedData, .name = u"AcDbLinkedData", .version = DwgVersion::R2007, .maintenanceVersion = 25,
                .proxyFlags = 0x480, .customFlags = PvRxClassFlag::kThreadedLoading);
PV_DEFINE_CLASS(PvDbLinkedTableData, .name = u"AcDbLinkedTableData", .version = DwgVersion::R2007,
                .maintenanceVersion = 25, .proxyFlags = 0x480, .customFlags = PvRxClassFlag::kThreadedLoading);

namespace {

constexpr std::int32_t kNone = -1;
constexpr PvStringView kDataCellStyle = u"_DATA";

/// An index below -1 is no address at all, as an array access past its start would be.
void checkAddress(std::int32_t row, std::int32_t column)
{
    if (row < kNone || column < kNone)
        pvThrowError(PvResult::InvalidIndex);
}

std::size_t toIndex(std::int32_t index)
{
    return static_cast<std::size_t>(index);
}

PvLinkedColumn newColumn()
{
    PvLinkedColumn column;
    column.format.ownerKind = static_cast<std::int32_t>(PvCellFormatOwner::Column);
    return column;
}

const PvDataMapEntry* findEntry(const PvDataMap& map, PvStringView key)
{
    const auto found = std::ranges::find_if(map, [key](const PvDataMapEntry& entry) { return entry.key == key; });
    return found == map.end() ? nullptr : &*found;
}

} // namespace

// Name and description

void PvDbLinkedData::setName(PvStringView name)
{
    checkWriteAccess();
    m_name = name;
}

void PvDbLinkedData::setDescription(PvStringView description)
{
    checkWriteAccess();
    m_description = description;
}

// The grid

/// The rows or the columns, as the operations that insert and delete along them see the grid and its ranges.
struct PvDbLinkedTableData::Axis {
    std::int32_t PvMergedRange::*first;
    std::int32_t PvMergedRange::*last;
    std::int32_t PvMergedRange::*crossFirst;
    std::int32_t PvMergedRange::*crossLast;
    std::int32_t (PvDbLinkedTableData::*count)() const;
    std::int32_t (PvDbLinkedTableData::*crossCount)() const;
    /// (along, across) to (row, column).
    bool alongRows;

    bool contains(const PvMergedRange& range, std::int32_t along, std::int32_t across) const
    {
        return alongRows ? range.contains(along, across) : range.contains(across, along);
    }
};

const PvDbLinkedTableData::Axis PvDbLinkedTableData::kRowAxis{&PvMergedRange::topRow,
                                                              &PvMergedRange::bottomRow,
                                                              &PvMergedRange::leftColumn,
                                                              &PvMergedRange::rightColumn,
                                                              &PvDbLinkedTableData::rowCount,
                                                              &PvDbLinkedTableData::columnCount,
                                                              true};
const PvDbLinkedTableData::Axis PvDbLinkedTableData::kColumnAxis{&PvMergedRange::leftColumn,
                                                                 &PvMergedRange::rightColumn,
                                                                 &PvMergedRange::topRow,
                                                                 &PvMergedRange::bottomRow,
                                                                 &PvDbLinkedTableData::columnCount,
                                                                 &PvDbLinkedTableData::rowCount,
                                                                 false};

PvDbLinkedTableData::PvDbLinkedTableData()
{
    m_tableFormat.ownerKind = static_cast<std::int32_t>(PvCellFormatOwner::TableData);
    m_rows.emplace_back().cells.emplace_back();
    m_columns.emplace_back();
}

std::int32_t PvDbLinkedTableData::columnCount() const
{
    checkReadAccess();
    return m_rows.empty() ? 0 : static_cast<std::int32_t>(m_rows.front().cells.size());
}

std::int32_t PvDbLinkedTableData::rowCount() const
{
    return static_cast<std::int32_t>(checked(m_rows).size());
}

void PvDbLinkedTableData::setSize(std::int32_t rows, std::int32_t columns)
{
    checkWriteAccess();
    rows = std::max(rows, 0);
    columns = std::max(columns, 0);
    if (rowCount() > rows || columnCount() > columns)
        m_mergedRanges.clear();
    m_mergeIndex.forget();
    m_columns.resize(toIndex(columns));
    for (PvLinkedColumn& column : m_columns)
        column.format.ownerKind = static_cast<std::int32_t>(PvCellFormatOwner::Column);
    m_rows.resize(toIndex(rows));
    for (PvLinkedRow& row : m_rows) {
        row.cells.resize(toIndex(columns));
        row.format.ownerKind = static_cast<std::int32_t>(PvCellFormatOwner::Row);
    }
}

PvString PvDbLinkedTableData::columnName(std::int32_t column) const
{
    checkReadAccess();
    const PvLinkedColumn* record = column >= 0 && toIndex(column) < m_columns.size() ? &m_columns[column] : nullptr;
    return record ? record->name : PvString();
}

void PvDbLinkedTableData::setColumnName(std::int32_t column, PvStringView name)
{
    checkWriteAccess();
    if (column >= 0 && toIndex(column) < m_columns.size())
        m_columns[column].name = name;
}

std::int32_t PvDbLinkedTableData::appendColumnRecords(std::int32_t count)
{
    const std::int32_t first = columnCount();
    for (std::int32_t i = 0; i < count; ++i) {
        for (PvLinkedRow& row : m_rows)
            row.cells.emplace_back();
        m_columns.push_back(newColumn());
    }
    return first;
}

std::int32_t PvDbLinkedTableData::appendColumns(std::int32_t count)
{
    if (count < 1)
        pvThrowError(PvResult::InvalidInput);
    checkWriteAccess();
    return appendColumnRecords(count);
}

PvLinkedRow PvDbLinkedTableData::templateRow() const
{
    PvLinkedRow row;
    row.cells.resize(toIndex(columnCount()));
    row.format.ownerKind = static_cast<std::int32_t>(PvCellFormatOwner::Row);
    return row;
}

std::int32_t PvDbLinkedTableData::appendRows(std::int32_t count)
{
    if (count < 1)
        pvThrowError(PvResult::InvalidInput);
    checkWriteAccess();
    const std::int32_t first = rowCount();
    m_rows.insert(m_rows.end(), toIndex(count), templateRow());
    return first;
}

std::int32_t PvDbLinkedTableData::insertColumns(std::int32_t index, std::int32_t count)
{
    if (count < 1)
        pvThrowError(PvResult::InvalidInput);
    checkWriteAccess();
    if (index < 0 || index >= columnCount())
        return appendColumnRecords(count);
    for (std::int32_t i = 0; i < count; ++i) {
        for (PvLinkedRow& row : m_rows)
            row.cells.insertAt(toIndex(index), PvLinkedCell());
        m_columns.insertAt(std::min(toIndex(index), m_columns.size()), newColumn());
    }
    insertAlong(kColumnAxis, index, count);
    return index;
}

std::int32_t PvDbLinkedTableData::insertRows(std::int32_t index, std::int32_t count)
{
    if (count < 1)
        pvThrowError(PvResult::InvalidInput);
    checkWriteAccess();
    if (index < 0 || index >= rowCount())
        return appendRows(count);
    m_rows.insert(m_rows.begin() + index, toIndex(count), templateRow());
    insertAlong(kRowAxis, index, count);
    return index;
}

/// A range that starts just before the insertion and reaches it widens; a range that starts at it or later moves.
void PvDbLinkedTableData::insertAlong(const Axis& axis, std::int32_t index, std::int32_t count)
{
    const std::int32_t across = (this->*axis.crossCount)();
    const auto firstHolding = [&](std::int32_t along, std::int32_t cross) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < m_mergedRanges.size(); ++i) {
            if (axis.contains(m_mergedRanges[i], along, cross))
                return i;
        }
        return std::nullopt;
    };
    const auto moveToEnd = [&](std::size_t i, auto&& change) {
        PvMergedRange range = m_mergedRanges[i];
        m_mergedRanges.removeAt(i);
        change(range);
        m_mergedRanges.push_back(range);
        m_mergeIndex.forget();
        return range;
    };
    if (index > 0) {
        for (std::int32_t cross = 0; cross < across;) {
            const std::optional<std::size_t> held = firstHolding(index, cross);
            if (!held || m_mergedRanges[*held].*axis.first != index - 1) {
                ++cross;
                continue;
            }
            const PvMergedRange widened = moveToEnd(*held, [&](PvMergedRange& r) { r.*axis.last += count; });
            cross = widened.*axis.crossLast + 1;
        }
    }
    const std::int32_t after = (this->*axis.count)();
    if (after < index + count)
        return;
    for (std::int32_t along = after - count; along >= index; --along) {
        for (std::int32_t cross = across; cross >= 0; --cross) {
            const std::optional<std::size_t> held = firstHolding(along, cross);
            if (held && m_mergedRanges[*held].*axis.first == along) {
                moveToEnd(*held, [&](PvMergedRange& r) {
                    r.*axis.first += count;
                    r.*axis.last += count;
                });
            }
        }
    }
}

void PvDbLinkedTableData::deleteColumns(std::int32_t index, std::int32_t count)
{
    const std::int32_t columns = columnCount();
    if (index < 0 || index > columns - 1 || (index == 0 && count > columns - 1))
        pvThrowError(PvResult::InvalidInput);
    checkWriteAccess();
    const std::int32_t n = std::min(count, columns - index);
    for (PvLinkedRow& row : m_rows)
        row.cells.erase(row.cells.begin() + index,
                        row.cells.begin() + std::min<std::size_t>(toIndex(index + n), row.cells.size()));
    if (toIndex(index) < m_columns.size())
        m_columns.erase(m_columns.begin() + index, m_columns.begin() + std::min(toIndex(index + n), m_columns.size()));
    deleteAlong(kColumnAxis, index, n);
}

void PvDbLinkedTableData::deleteRows(std::int32_t index, std::int32_t count)
{
    const std::int32_t rows = rowCount();
    if (index < 0 || index > rows - 1 || (index == 0 && count > rows - 1))
        pvThrowError(PvResult::InvalidInput);
    checkWriteAccess();
    const std::int32_t n = std::min(count, rows - index);
    m_rows.erase(m_rows.begin() + index, m_rows.begin() + index + n);
    deleteAlong(kRowAxis, index, n);
}

/// Ranges before the deleted block stay, those after it move back, and those that reach into it shrink to what is
/// left of them, which starts at the index when they lost their first rows or columns.
void PvDbLinkedTableData::deleteAlong(const Axis& axis, std::int32_t index, std::int32_t n)
{
    const std::int32_t remaining = (this->*axis.count)();
    PvArray<PvMergedRange> kept;
    PvArray<PvMergedRange> changed;
    for (std::size_t i = m_mergedRanges.size(); i-- > 0;) {
        PvMergedRange range = m_mergedRanges[i];
        if (range.*axis.last < index) {
            kept.push_back(range);
            continue;
        }
        if (range.*axis.first >= index + n) {
            range.*axis.first -= n;
            range.*axis.last -= n;
        } else {
            if (range.*axis.first >= remaining)
                continue;
            range.*axis.last = range.*axis.last - n < index ? index - 1 : range.*axis.last - n;
            range.*axis.first = std::min(range.*axis.first, index);
            if (range.*axis.last < range.*axis.first)
                continue;
        }
        changed.push_back(range);
    }
    std::ranges::reverse(kept);
    kept.append(changed);
    m_mergedRanges = std::move(kept);
    m_mergeIndex.forget();
}

// Records

const PvLinkedRow* PvDbLinkedTableData::rowAt(std::int32_t row) const
{
    checkAddress(row, kNone);
    return row >= 0 && toIndex(row) < m_rows.size() ? &m_rows[row] : nullptr;
}

PvLinkedRow* PvDbLinkedTableData::rowAt(std::int32_t row)
{
    return const_cast<PvLinkedRow*>(std::as_const(*this).rowAt(row));
}

const PvLinkedColumn* PvDbLinkedTableData::columnAt(std::int32_t column) const
{
    checkAddress(kNone, column);
    const bool exists = column >= 0 && column < columnCount() && toIndex(column) < m_columns.size();
    return exists ? &m_columns[column] : nullptr;
}

PvLinkedColumn* PvDbLinkedTableData::columnAt(std::int32_t column)
{
    return const_cast<PvLinkedColumn*>(std::as_const(*this).columnAt(column));
}

const PvLinkedCell* PvDbLinkedTableData::cellAt(std::int32_t row, std::int32_t column) const
{
    checkAddress(row, column);
    const PvLinkedRow* record = rowAt(row);
    if (!record || column < 0 || toIndex(column) >= record->cells.size())
        return nullptr;
    return &record->cells[column];
}

PvLinkedCell* PvDbLinkedTableData::cellAt(std::int32_t row, std::int32_t column)
{
    return const_cast<PvLinkedCell*>(std::as_const(*this).cellAt(row, column));
}

const PvCellFormat* PvDbLinkedTableData::formatAt(std::int32_t row, std::int32_t column,
                                                  std::int32_t contentIndex) const
{
    checkAddress(row, column);
    if (row == kNone && column == kNone)
        return &m_tableFormat;
    if (row == kNone) {
        const PvLinkedColumn* record = columnAt(column);
        return record ? &record->format : nullptr;
    }
    if (column == kNone) {
        const PvLinkedRow* record = rowAt(row);
        return record ? &record->format : nullptr;
    }
    const PvLinkedCell* cell = cellAt(row, column);
    if (!cell)
        return nullptr;
    if (contentIndex >= 0 && toIndex(contentIndex) < cell->contents.size())
        return &cell->contents[contentIndex].format;
    return &cell->format;
}

PvCellFormat* PvDbLinkedTableData::formatAt(std::int32_t row, std::int32_t column, std::int32_t contentIndex)
{
    return const_cast<PvCellFormat*>(std::as_const(*this).formatAt(row, column, contentIndex));
}

const PvGridFormat* PvDbLinkedTableData::edgeGridFormat(std::int32_t row, std::int32_t column, std::int32_t kind) const
{
    const PvCellFormat* format = formatAt(row, column);
    return format ? format->gridFormat(kind) : nullptr;
}

const PvGridFormat* PvDbLinkedTableData::neighbourEdgeGridFormat(std::int32_t& row, std::int32_t& column,
                                                                 std::int32_t direction) const
{
    if (row < 0 || column < 0)
        return nullptr;
    struct Step {
        PvGridLineKind direction;
        std::int32_t rowStep, columnStep;
        PvGridLineKind facing;
    };
    static constexpr Step kSteps[] = {
        {PvGridLineKind::Top, -1, 0, PvGridLineKind::Bottom},
        {PvGridLineKind::Bottom, 1, 0, PvGridLineKind::Top},
        {PvGridLineKind::Left, 0, -1, PvGridLineKind::Right},
        {PvGridLineKind::Right, 0, 1, PvGridLineKind::Left},
    };
    const auto step = std::ranges::find(kSteps, static_cast<PvGridLineKind>(direction), &Step::direction);
    if (step == std::end(kSteps))
        return nullptr;
    const std::int32_t nextRow = row + step->rowStep;
    const std::int32_t nextColumn = column + step->columnStep;
    if (nextRow < 0 || nextRow >= rowCount() || nextColumn < 0 || nextColumn >= columnCount())
        return nullptr;
    const PvGridFormat* facing = edgeGridFormat(nextRow, nextColumn, static_cast<std::int32_t>(step->facing));
    if (facing) {
        row = nextRow;
        column = nextColumn;
    }
    return facing;
}

// Merged ranges

namespace {

/// Up to this many ranges, a look through them all is quicker than an index of the grid.
constexpr std::size_t kRangesWorthAnIndex = 16;

} // namespace

std::shared_ptr<const PvDbLinkedTableData::MergeIndex>
PvDbLinkedTableData::MergeIndexCache::indexFor(const PvArray<PvMergedRange>& ranges, std::int32_t rows,
                                               std::int32_t columns)
{
    const std::scoped_lock guard(m_lock);
    if (m_index && m_index->rows == rows && m_index->columns == columns)
        return m_index;
    auto index = std::make_shared<MergeIndex>();
    index->rows = rows;
    index->columns = columns;
    index->firstRange.assign(toIndex(rows) * toIndex(columns), -1);
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const PvMergedRange& range = ranges[i];
        const bool isInside = range.topRow >= 0 && range.leftColumn >= 0 && range.topRow <= range.bottomRow &&
                              range.leftColumn <= range.rightColumn && range.bottomRow < rows &&
                              range.rightColumn < columns;
        if (!isInside) {
            index->outside.push_back(static_cast<std::int32_t>(i));
            continue;
        }
        for (std::int32_t row = range.topRow; row <= range.bottomRow; ++row) {
            for (std::int32_t column = range.leftColumn; column <= range.rightColumn; ++column) {
                std::int32_t& first = index->firstRange[toIndex(row) * toIndex(columns) + toIndex(column)];
                if (first < 0)
                    first = static_cast<std::int32_t>(i);
            }
        }
    }
    m_index = std::move(index);
    return m_index;
}

PvMergedRange PvDbLinkedTableData::mergedRangeAt(std::int32_t row, std::int32_t column) const
{
    checkReadAccess();
    if (m_mergedRanges.size() <= kRangesWorthAnIndex) {
        const auto found =
            std::ranges::find_if(m_mergedRanges, [&](const PvMergedRange& r) { return r.contains(row, column); });
        return found == m_mergedRanges.end() ? PvMergedRange{} : *found;
    }
    // The first range in their order that holds the cell: the one of the grid, unless one reaching out of it comes
    // first.
    const std::shared_ptr<const MergeIndex> index = m_mergeIndex.indexFor(m_mergedRanges, rowCount(), columnCount());
    std::int32_t first = -1;
    if (row >= 0 && column >= 0 && row < index->rows && column < index->columns)
        first = index->firstRange[toIndex(row) * toIndex(index->columns) + toIndex(column)];
    for (const std::int32_t outside : index->outside) {
        if (first >= 0 && outside > first)
            break;
        if (m_mergedRanges[toIndex(outside)].contains(row, column)) {
            first = outside;
            break;
        }
    }
    return first < 0 ? PvMergedRange{} : m_mergedRanges[toIndex(first)];
}

bool PvDbLinkedTableData::isInMergedRange(std::int32_t row, std::int32_t column) const
{
    return !mergedRangeAt(row, column).isEmpty();
}

void PvDbLinkedTableData::addMergedRange(const PvMergedRange& range)
{
    checkWriteAccess();
    m_mergedRanges.push_back(range);
    m_mergeIndex.forget();
}

void PvDbLinkedTableData::removeMergedRange(const PvMergedRange& range)
{
    checkWriteAccess();
    std::erase_if(m_mergedRanges, [&](const PvMergedRange& r) {
        return r.topRow == range.topRow && r.bottomRow == range.bottomRow && r.leftColumn == range.leftColumn &&
               r.rightColumn >= range.rightColumn;
    });
    m_mergeIndex.forget();
}

// Cell state and tooltips

bool PvDbLinkedTableData::contentEditable(std::int32_t row, std::int32_t column) const
{
    checkReadAccess();
    const PvLinkedCell* cell = cellAt(row, column);
    return cell && (cell->state & PvCellState::kContentLocks) == 0;
}

bool PvDbLinkedTableData::formatEditable(std::int32_t row, std::int32_t column) const
{
    checkReadAccess();
    const PvLinkedCell* cell = cellAt(row, column);
    return cell && (cell->state & PvCellState::kFormatLocks) == 0;
}

const PvLinkedCell& PvDbLinkedTableData::existingCell(std::int32_t row, std::int32_t column) const
{
    const PvLinkedCell* cell = cellAt(row, column);
    if (!cell)
        pvThrowError(PvResult::InvalidInput);
    return *cell;
}

PvLinkedCell& PvDbLinkedTableData::editableCell(std::int32_t row, std::int32_t column)
{
    PvLinkedCell& cell = const_cast<PvLinkedCell&>(existingCell(row, column));
    if ((cell.state & PvCellState::kContentLocks) != 0)
        pvThrowError(PvResult::IsWriteProtected);
    return cell;
}

std::int32_t PvDbLinkedTableData::cellState(std::int32_t row, std::int32_t column) const
{
    checkReadAccess();
    const PvLinkedCell* cell = cellAt(row, column);
    return cell ? cell->state : 0;
}

void PvDbLinkedTableData::setCellState(std::int32_t row, std::int32_t column, std::int32_t state)
{
    checkWriteAccess();
    PvLinkedCell& cell = const_cast<PvLinkedCell&>(existingCell(row, column));
    cell.state = (cell.state & PvCellState::kLinked) | (state & ~PvCellState::kLinked);
}

PvString PvDbLinkedTableData::toolTip(std::int32_t row, std::int32_t column) const
{
    checkReadAccess();
    const PvLinkedCell* cell = cellAt(row, column);
    return cell ? cell->toolTip : PvString();
}

void PvDbLinkedTableData::setToolTip(std::int32_t row, std::int32_t column, PvStringView text)
{
    checkWriteAccess();
    const_cast<PvLinkedCell&>(existingCell(row, column)).toolTip = text;
}

// Custom data

const PvDataMap* PvDbLinkedTableData::customDataMapAt(std::int32_t row, std::int32_t column) const
{
    checkAddress(row, column);
    if (row == kNone && column == kNone)
        return nullptr;
    if (row == kNone)
        return toIndex(column) < m_columns.size() ? &m_columns[column].customDataMap : nullptr;
    if (column == kNone) {
        const PvLinkedRow* record = rowAt(row);
        return record ? &record->customDataMap : nullptr;
    }
    const PvLinkedCell* cell = cellAt(row, column);
    return cell ? &cell->customDataMap : nullptr;
}

PvDataMap* PvDbLinkedTableData::customDataMapAt(std::int32_t row, std::int32_t column)
{
    return const_cast<PvDataMap*>(std::as_const(*this).customDataMapAt(row, column));
}

PvValue PvDbLinkedTableData::customDataValue(std::int32_t row, std::int32_t column, PvStringView key) const
{
    checkReadAccess();
    const PvDataMap* map = customDataMapAt(row, column);
    if (!map)
        pvThrowError(PvResult::InvalidInput);
    const PvDataMapEntry* entry = findEntry(*map, key);
    if (!entry)
        pvThrowError(PvResult::KeyNotFound);
    return entry->value;
}

void PvDbLinkedTableData::setCustomDataValue(std::int32_t row, std::int32_t column, PvStringView key,
                                             const PvValue* value)
{
    checkWriteAccess();
    PvDataMap* map = customDataMapAt(row, column);
    if (!map)
        return;
    const PvDataMapEntry* found = findEntry(*map, key);
    if (found && value)
        const_cast<PvDataMapEntry*>(found)->value = *value;
    else if (found)
        map->erase(map->begin() + (found - map->data()));
    else if (value)
        map->push_back({PvString(key), *value});
}

std::int32_t* PvDbLinkedTableData::customDataAt(std::int32_t row, std::int32_t column)
{
    checkAddress(row, column);
    if (row == kNone && column == kNone)
        return nullptr;
    if (row == kNone) {
        PvLinkedColumn* record = columnAt(column);
        return record ? &record->customData : nullptr;
    }
    if (column == kNone) {
        PvLinkedRow* record = rowAt(row);
        return record ? &record->customData : nullptr;
    }
    PvLinkedCell* cell = cellAt(row, column);
    return cell ? &cell->customData : nullptr;
}

std::int32_t PvDbLinkedTableData::customData(std::int32_t row, std::int32_t column) const
{
    checkReadAccess();
    const std::int32_t* data = const_cast<PvDbLinkedTableData*>(this)->customDataAt(row, column);
    return data ? *data : 0;
}

void PvDbLinkedTableData::setCustomData(std::int32_t row, std::int32_t column, std::int32_t data)
{
    checkWriteAccess();
    std::int32_t* target = customDataAt(row, column);
    if (!target)
        pvThrowError(PvResult::InvalidInput);
    *target = data;
}

// Cell styles

namespace {

PvSmartPtr<PvDbTableStyle> openTableStyle(PvDbObjectId id)
{
    return id.isNull() ? nullptr : id.safeOpenObject<PvDbTableStyle>();
}

} // namespace

PvString PvDbLinkedTableData::cellStyleName(std::int32_t row, std::int32_t column) const
{
    checkReadAccess();
    const PvSmartPtr<PvDbTableStyle> style = openTableStyle(m_tableStyleId);
    if (!style)
        return {};
    std::int32_t id = 0;
    if (row == kNone && column != kNone) {
        const PvLinkedColumn* record = columnAt(column);
        id = record ? record->cellStyleId : 0;
    } else if (row != kNone && column == kNone) {
        const PvLinkedRow* record = rowAt(row);
        id = record ? record->cellStyleId : 0;
    } else if (const PvLinkedCell* cell = cellAt(row, column)) {
        if (cell->cellStyleId == 0)
            return cellStyleName(row, kNone);
        id = cell->cellStyleId;
    }
    return style->cellStyleName(id);
}

void PvDbLinkedTableData::setCellStyle(std::int32_t row, std::int32_t column, PvStringView name)
{
    checkWriteAccess();
    if (m_tableStyleId.isNull())
        pvThrowError(PvResult::NotApplicable);
    const PvSmartPtr<PvDbTableStyle> style = openTableStyle(m_tableStyleId);
    const std::int32_t id = style->cellStyleId(name);
    if (row == kNone && column != kNone) {
        if (PvLinkedColumn* record = columnAt(column)) {
            record->cellStyleId = id;
            return;
        }
    } else if (row != kNone && column == kNone) {
        if (PvLinkedRow* record = rowAt(row)) {
            record->cellStyleId = id != 0 ? id : style->cellStyleId(kDataCellStyle);
            return;
        }
    } else if (PvLinkedCell* cell = cellAt(row, column)) {
        cell->cellStyleId = id;
        return;
    }
    pvThrowError(PvResult::InvalidInput);
}

// Copying

void PvDbLinkedTableData::clear()
{
    checkWriteAccess();
    m_rows.clear();
    m_columns.clear();
    m_fieldIds.clear();
    m_mergedRanges.clear();
    m_mergeIndex.forget();
}

void PvDbLinkedTableData::copyRange(const PvDbLinkedTableData& source, std::uint32_t flags, const PvMergedRange& range,
                                    std::int32_t row, std::int32_t column)
{
    checkWriteAccess();
    source.checkReadAccess();
    const std::int32_t height = range.bottomRow - range.topRow + 1;
    const std::int32_t width = range.rightColumn - range.leftColumn + 1;
    if (m_rows.empty() || rowCount() < height + row || columnCount() < width + column)
        return;
    for (std::int32_t i = range.topRow; i <= range.bottomRow; ++i) {
        const PvLinkedRow& from = source.m_rows[toIndex(i)];
        PvLinkedRow& to = m_rows[toIndex(row + i - range.topRow)];
        for (std::int32_t j = range.leftColumn; j <= range.rightColumn; ++j)
            to.cells[toIndex(column + j - range.leftColumn)] = from.cells[toIndex(j)];
        to.cellStyleId = from.cellStyleId;
        to.format = from.format;
        if (flags & kCopyRowHeights)
            to.height = from.height;
    }
    if (flags & kCopyColumnWidths) {
        for (std::int32_t j = range.leftColumn; j <= range.rightColumn; ++j)
            m_columns[toIndex(column + j - range.leftColumn)].width = source.m_columns[toIndex(j)].width;
    }
    if (flags & kCopyTableFormat)
        m_tableFormat = source.m_tableFormat;
    if (flags & kCopyWithoutMergedRanges)
        return;
    const auto overlaps = [](const PvMergedRange& a, const PvMergedRange& b) {
        return a.topRow <= b.bottomRow && b.topRow <= a.bottomRow && a.leftColumn <= b.rightColumn &&
               b.leftColumn <= a.rightColumn;
    };
    for (const PvMergedRange& merged : source.m_mergedRanges) {
        const bool startsInside = merged.topRow >= range.topRow && merged.topRow <= range.bottomRow &&
                                  merged.leftColumn >= range.leftColumn && merged.leftColumn <= range.rightColumn;
        if (!startsInside)
            continue;
        const std::int32_t down = row - range.topRow;
        const std::int32_t across = column - range.leftColumn;
        const PvMergedRange moved{merged.topRow + down, merged.leftColumn + across, merged.bottomRow + down,
                                  merged.rightColumn + across};
        if (std::ranges::none_of(m_mergedRanges, [&](const PvMergedRange& r) { return overlaps(r, moved); }))
            m_mergedRanges.push_back(moved);
    }
    m_mergeIndex.forget();
}

void PvDbLinkedTableData::copyFrom(const PvDbLinkedTableData& source, std::uint32_t flags)
{
    const PvMergedRange whole{0, 0, source.rowCount() - 1, source.columnCount() - 1};
    copyRange(source, flags, whole, 0, 0);
}

void PvDbLinkedTableData::collectFieldIds()
{
    m_fieldIds.clear();
    const std::size_t columns = toIndex(columnCount());
    for (const PvLinkedRow& row : m_rows) {
        for (std::size_t c = 0; c < columns && c < row.cells.size(); ++c) {
            for (const PvLinkedCellContent& content : row.cells[c].contents) {
                if (content.contentType == PvCellContentType::Field)
                    m_fieldIds.push_back(content.objectId);
            }
        }
    }
}

/// Every cell format is filed, whether or not it holds data.
void PvDbLinkedTableData::doDecomposeForSave(const PvDbConversion& to)
{
    PvDbLinkedData::doDecomposeForSave(to);
    const std::size_t columns = toIndex(columnCount());
    for (PvLinkedRow& row : m_rows) {
        for (std::size_t c = 0; c < columns && c < row.cells.size(); ++c)
            row.cells[c].format.hasData = 1;
    }
}
