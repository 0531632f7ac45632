// The part of PvDbTable that edits its cells through the table: the grid's counts and sizes, the title, header
// and data rows, the properties of cells and of row types, the contents and the merges. Each reads or changes the
// table content; closing the table then builds its block again.
#include "kernel/db/entities/table/PvDbTable.h"
#include "kernel/db/entities/table/PvDbTableBlock.h"
#include "kernel/db/objects/tablestyles/PvDbTableStyle.h"

#include <cmath>
#include <numbers>

namespace {

using RowType = PvDbTableRowType;

/// The angles of the quarter turns of a cell's text, by their codes.
constexpr double kQuarterTurns[] = {0.0, std::numbers::pi / 2, std::numbers::pi, 3 * std::numbers::pi / 2};
constexpr double kAngleTolerance = 1e-10;
constexpr double kSizeTolerance = 1e-10;

std::int32_t indexOf(std::uint32_t index)
{
    return static_cast<std::int32_t>(index);
}

void refuseUnless(bool valid)
{
    if (!valid)
        pvThrowError(PvResult::InvalidInput);
}

/// Gives the sizes a new total: each in proportion to the old total, or all alike when that is 0.
template <class Get, class Set>
void scaleToTotal(double total, std::int32_t count, Get get, Set set)
{
    double old = 0.0;
    for (std::int32_t i = 0; i < count; ++i)
        old += get(i);
    for (std::int32_t i = 0; i < count; ++i)
        set(i, std::abs(old) > kSizeTolerance ? get(i) * total / old : total / count);
}

} // namespace

PvDbTableContent& PvDbTable::editableContent()
{
    checkWriteAccess();
    return *m_content;
}

void PvDbTable::setDirection(const PvGeVector3d& direction)
{
    PvGeVector3d unit = direction;
    refuseUnless(unit.tryNormalize());
    checkWriteAccess();
    m_direction = unit;
}

// The grid

std::uint32_t PvDbTable::rowCount() const
{
    return static_cast<std::uint32_t>(std::max(content().rowCount(), 0));
}

std::uint32_t PvDbTable::columnCount() const
{
    return static_cast<std::uint32_t>(std::max(content().columnCount(), 0));
}

void PvDbTable::setRowCount(std::uint32_t count)
{
    refuseUnless(count > 0);
    editableContent();
    m_legacy.numRows = count;
    m_content->setSize(indexOf(count), indexOf(std::max(m_legacy.numColumns, 1u)));
}

void PvDbTable::setColumnCount(std::uint32_t count)
{
    refuseUnless(count > 0);
    editableContent();
    m_legacy.numColumns = count;
    m_content->setSize(indexOf(std::max(m_legacy.numRows, 1u)), indexOf(count));
}

double PvDbTable::rowHeight(std::uint32_t row) const
{
    return content().rowHeight(indexOf(row));
}

double PvDbTable::columnWidth(std::uint32_t column) const
{
    return content().columnWidth(indexOf(column));
}

void PvDbTable::setRowHeight(double height)
{
    refuseUnless(height > 0);
    PvDbTableContent& cells = editableContent();
    for (std::int32_t row = 0; row < cells.rowCount(); ++row)
        cells.setRowHeight(row, height);
}

void PvDbTable::setRowHeight(std::uint32_t row, double height)
{
    refuseUnless(height > 0);
    editableContent().setRowHeight(indexOf(row), height);
}

void PvDbTable::setColumnWidth(double width)
{
    refuseUnless(width > 0);
    PvDbTableContent& cells = editableContent();
    for (std::int32_t column = 0; column < cells.columnCount(); ++column)
        cells.setColumnWidth(column, width);
}

void PvDbTable::setColumnWidth(std::uint32_t column, double width)
{
    refuseUnless(width > 0);
    editableContent().setColumnWidth(indexOf(column), width);
}

double PvDbTable::width() const
{
    double total = 0.0;
    for (std::uint32_t column = 0; column < columnCount(); ++column)
        total += columnWidth(column);
    return total;
}

double PvDbTable::height() const
{
    double total = 0.0;
    for (std::uint32_t row = 0; row < rowCount(); ++row)
        total += rowHeight(row);
    return total;
}

void PvDbTable::setWidth(double width)
{
    refuseUnless(width > 0);
    PvDbTableContent& cells = editableContent();
    // A table without columns has nothing to share the width out to.
    refuseUnless(cells.columnCount() > 0);
    scaleToTotal(
        width, cells.columnCount(), [&](std::int32_t i) { return cells.columnWidth(i); },
        [&](std::int32_t i, double size) { cells.setColumnWidth(i, size); });
}

void PvDbTable::setHeight(double height)
{
    refuseUnless(height > 0);
    PvDbTableContent& cells = editableContent();
    refuseUnless(cells.rowCount() > 0);
    scaleToTotal(
        height, cells.rowCount(), [&](std::int32_t i) { return cells.rowHeight(i); },
        [&](std::int32_t i, double size) { cells.setRowHeight(i, size); });
}

double PvDbTable::minimumColumnWidth(std::uint32_t column) const
{
    checkReadAccess();
    return PvDbTableBlockBuilder(*m_content, *this, database(), {}, blockAxes()).minimumColumnWidth(indexOf(column));
}

double PvDbTable::minimumRowHeight(std::uint32_t row) const
{
    checkReadAccess();
    return PvDbTableBlockBuilder(*m_content, *this, database(), {}, blockAxes()).minimumRowHeight(indexOf(row));
}

double PvDbTable::minimumTableWidth() const
{
    double total = 0.0;
    for (std::uint32_t column = 0; column < columnCount(); ++column)
        total += minimumColumnWidth(column);
    return total;
}

double PvDbTable::minimumTableHeight() const
{
    double total = 0.0;
    for (std::uint32_t row = 0; row < rowCount(); ++row)
        total += minimumRowHeight(row);
    return total;
}

namespace {

constexpr std::int32_t kTopMargin = 1;
constexpr std::int32_t kLeftMargin = 2;
constexpr std::int32_t kBottomMargin = 4;
constexpr std::int32_t kRightMargin = 8;

} // namespace

double PvDbTable::verticalCellMargin() const
{
    return content().margin(-1, -1, kTopMargin);
}

void PvDbTable::setVerticalCellMargin(double margin)
{
    PvDbTableContent& cells = editableContent();
    cells.setMargin(-1, -1, kTopMargin, margin);
    cells.setMargin(-1, -1, kBottomMargin, margin);
}

double PvDbTable::horizontalCellMargin() const
{
    return content().margin(-1, -1, kLeftMargin);
}

void PvDbTable::setHorizontalCellMargin(double margin)
{
    PvDbTableContent& cells = editableContent();
    cells.setMargin(-1, -1, kLeftMargin, margin);
    cells.setMargin(-1, -1, kRightMargin, margin);
}

std::int32_t PvDbTable::flowDirection() const
{
    return content().flowDirection();
}

void PvDbTable::setFlowDirection(std::int32_t direction)
{
    editableContent().setFlowDirection(direction);
}

void PvDbTable::insertColumns(std::uint32_t column, double width, std::uint32_t count)
{
    refuseUnless(std::abs(width) > kSizeTolerance);
    PvDbTableContent& cells = editableContent();
    const std::int32_t first = cells.insertColumns(indexOf(column), indexOf(count));
    for (std::int32_t i = 0; i < indexOf(count); ++i)
        cells.setColumnWidth(first + i, width);
}

void PvDbTable::insertRows(std::uint32_t row, double height, std::uint32_t count)
{
    refuseUnless(std::abs(height) > kSizeTolerance);
    PvDbTableContent& cells = editableContent();
    const std::int32_t first = cells.insertRows(indexOf(row), indexOf(count));
    for (std::int32_t i = 0; i < indexOf(count); ++i)
        cells.setRowHeight(first + i, height);
}

void PvDbTable::deleteColumns(std::uint32_t column, std::uint32_t count)
{
    editableContent().deleteColumns(indexOf(column), indexOf(count));
}

void PvDbTable::deleteRows(std::uint32_t row, std::uint32_t count)
{
    editableContent().deleteRows(indexOf(row), indexOf(count));
}

// Title, header and data rows

namespace {

bool isRowOf(const PvDbTableContent& cells, std::int32_t row, PvStringView style)
{
    return row < cells.rowCount() && cells.cellStyle(row, -1) == style;
}

} // namespace

std::int32_t PvDbTable::rowType(std::uint32_t row) const
{
    const PvString style = content().cellStyle(indexOf(row), -1);
    if (style == RowType::kTitleStyle)
        return RowType::kTitle;
    if (style == RowType::kHeaderStyle)
        return RowType::kHeader;
    return style == RowType::kDataStyle ? RowType::kData : 0;
}

std::int32_t PvDbTable::rowIndexForRowType(std::int32_t type) const
{
    const PvDbTableContent& cells = content();
    switch (type) {
    case RowType::kTitle: return isRowOf(cells, 0, RowType::kTitleStyle) ? 0 : -1;
    case RowType::kHeader:
        if (isRowOf(cells, 0, RowType::kHeaderStyle))
            return 0;
        return isRowOf(cells, 1, RowType::kHeaderStyle) ? 1 : -1;
    case RowType::kData:
        for (std::int32_t row = 0; row < cells.rowCount(); ++row) {
            if (isRowOf(cells, row, RowType::kDataStyle))
                return row;
        }
        return -1;
    default: return -1;
    }
}

bool PvDbTable::isTitleSuppressed() const
{
    return !isRowOf(content(), 0, RowType::kTitleStyle);
}

bool PvDbTable::isHeaderSuppressed() const
{
    const PvDbTableContent& cells = content();
    if (!isRowOf(cells, 0, RowType::kTitleStyle))
        return !isRowOf(cells, 0, RowType::kHeaderStyle);
    return cells.rowCount() >= 2 && !isRowOf(cells, 1, RowType::kHeaderStyle);
}

void PvDbTable::suppressTitleRow(bool suppress)
{
    PvDbTableContent& cells = editableContent();
    const bool hasTitle = isRowOf(cells, 0, RowType::kTitleStyle);
    if (hasTitle && suppress) {
        // The header, when there is one, moves up into the title's place.
        if (cells.rowCount() >= 2 && isRowOf(cells, 1, RowType::kHeaderStyle)) {
            cells.setCellStyle(0, -1, RowType::kHeaderStyle);
            cells.setCellStyle(1, -1, RowType::kDataStyle);
        } else {
            cells.setCellStyle(0, -1, RowType::kDataStyle);
        }
    } else if (!hasTitle && !suppress) {
        if (isRowOf(cells, 0, RowType::kHeaderStyle) && cells.rowCount() > 1)
            cells.setCellStyle(1, -1, RowType::kHeaderStyle);
        cells.setCellStyle(0, -1, RowType::kTitleStyle);
    }
}

void PvDbTable::suppressHeaderRow(bool suppress)
{
    PvDbTableContent& cells = editableContent();
    std::int32_t row = 0;
    if (isRowOf(cells, 0, RowType::kTitleStyle)) {
        if (cells.rowCount() < 2)
            return;
        row = 1;
    }
    const bool isHeader = isRowOf(cells, row, RowType::kHeaderStyle);
    if (isHeader && suppress)
        cells.setCellStyle(row, -1, RowType::kDataStyle);
    else if (!isHeader && !suppress)
        cells.setCellStyle(row, -1, RowType::kHeaderStyle);
}

std::vector<std::int32_t> PvDbTable::rowsOfTypes(std::int32_t rowTypes) const
{
    std::vector<std::int32_t> rows;
    for (const std::int32_t type : {RowType::kTitle, RowType::kHeader}) {
        if (const std::int32_t row = rowIndexForRowType(type); (rowTypes & type) && row >= 0)
            rows.push_back(row);
    }
    if (rowTypes & RowType::kData) {
        const PvDbTableContent& cells = content();
        if (const std::int32_t first = rowIndexForRowType(RowType::kData); first >= 0) {
            for (std::int32_t row = first; row < cells.rowCount(); ++row) {
                if (isRowOf(cells, row, RowType::kDataStyle))
                    rows.push_back(row);
            }
        }
    }
    return rows;
}

// Cell properties, of a cell or by row type

namespace {

/// A getter by row type: the first row of the type answers, else the fallback.
template <class T, class Get>
T byRowType(const PvDbTable& table, std::int32_t type, T fallback, Get get)
{
    const std::int32_t row = table.rowIndexForRowType(type);
    return row < 0 ? fallback : get(table.content(), row);
}

PvCmColor backgroundOf(const PvCmColor& resolved, bool none)
{
    if (none)
        return PvCmColor(PvCmColor::Method::None);
    return PvCmColor::fromIndex(resolved.isNone() ? 0 : resolved.colorIndex());
}

} // namespace

template <class Set>
void PvDbTable::setRowsOfTypes(std::int32_t rowTypes, Set set)
{
    PvDbTableContent& cells = editableContent();
    for (const std::int32_t row : rowsOfTypes(rowTypes))
        set(cells, row);
}

std::int32_t PvDbTable::alignment(std::uint32_t row, std::uint32_t column) const
{
    return content().alignment(indexOf(row), indexOf(column));
}

std::int32_t PvDbTable::alignment(std::int32_t type) const
{
    constexpr std::int32_t kTopLeft = 1;
    return byRowType(*this, type, kTopLeft,
                     [](const PvDbTableContent& cells, std::int32_t row) { return cells.alignment(row, -1); });
}

void PvDbTable::setAlignment(std::uint32_t row, std::uint32_t column, std::int32_t alignment)
{
    editableContent().setAlignment(indexOf(row), indexOf(column), alignment);
}

void PvDbTable::setAlignment(std::int32_t alignment, std::int32_t rowTypes)
{
    setRowsOfTypes(rowTypes,
                   [&](PvDbTableContent& cells, std::int32_t row) { cells.setAlignment(row, -1, alignment); });
}

bool PvDbTable::isBackgroundColorNone(std::uint32_t row, std::uint32_t column) const
{
    return backgroundColor(row, column).isNone();
}

bool PvDbTable::isBackgroundColorNone(std::int32_t type) const
{
    return byRowType(*this, type, true, [](const PvDbTableContent& cells, std::int32_t row) {
        return cells.backgroundColor(row, -1).isNone();
    });
}

void PvDbTable::setBackgroundColorNone(std::uint32_t row, std::uint32_t column, bool none)
{
    PvDbTableContent& cells = editableContent();
    const std::int32_t r = indexOf(row);
    const std::int32_t c = indexOf(column);
    cells.setBackgroundColor(r, c, backgroundOf(cells.backgroundColor(r, c), none));
}

void PvDbTable::setBackgroundColorNone(bool none, std::int32_t rowTypes)
{
    setRowsOfTypes(rowTypes, [&](PvDbTableContent& cells, std::int32_t row) {
        cells.setBackgroundColor(row, -1, backgroundOf(cells.backgroundColor(row, -1), none));
    });
}

PvCmColor PvDbTable::backgroundColor(std::uint32_t row, std::uint32_t column) const
{
    return content().backgroundColor(indexOf(row), indexOf(column));
}

PvCmColor PvDbTable::backgroundColor(std::int32_t type) const
{
    return byRowType(*this, type, PvCmColor(),
                     [](const PvDbTableContent& cells, std::int32_t row) { return cells.backgroundColor(row, -1); });
}

void PvDbTable::setBackgroundColor(std::uint32_t row, std::uint32_t column, const PvCmColor& color)
{
    editableContent().setBackgroundColor(indexOf(row), indexOf(column), color);
}

void PvDbTable::setBackgroundColor(const PvCmColor& color, std::int32_t rowTypes)
{
    setRowsOfTypes(rowTypes,
                   [&](PvDbTableContent& cells, std::int32_t row) { cells.setBackgroundColor(row, -1, color); });
}

PvCmColor PvDbTable::contentColor(std::uint32_t row, std::uint32_t column) const
{
    return content().contentColor(indexOf(row), indexOf(column));
}

PvCmColor PvDbTable::contentColor(std::int32_t type) const
{
    return byRowType(*this, type, PvCmColor(),
                     [](const PvDbTableContent& cells, std::int32_t row) { return cells.contentColor(row, -1); });
}

void PvDbTable::setContentColor(std::uint32_t row, std::uint32_t column, const PvCmColor& color)
{
    editableContent().setContentColor(indexOf(row), indexOf(column), color);
}

void PvDbTable::setContentColor(const PvCmColor& color, std::int32_t rowTypes)
{
    setRowsOfTypes(rowTypes, [&](PvDbTableContent& cells, std::int32_t row) { cells.setContentColor(row, -1, color); });
}

PvDbObjectId PvDbTable::textStyle(std::uint32_t row, std::uint32_t column) const
{
    return content().textStyle(indexOf(row), indexOf(column));
}

PvDbObjectId PvDbTable::textStyle(std::int32_t type) const
{
    return byRowType(*this, type, PvDbObjectId(),
                     [](const PvDbTableContent& cells, std::int32_t row) { return cells.textStyle(row, -1); });
}

void PvDbTable::setTextStyle(std::uint32_t row, std::uint32_t column, PvDbObjectId id)
{
    editableContent().setTextStyle(indexOf(row), indexOf(column), id);
}

void PvDbTable::setTextStyle(PvDbObjectId id, std::int32_t rowTypes)
{
    setRowsOfTypes(rowTypes, [&](PvDbTableContent& cells, std::int32_t row) { cells.setTextStyle(row, -1, id); });
}

double PvDbTable::textHeight(std::uint32_t row, std::uint32_t column) const
{
    return content().textHeight(indexOf(row), indexOf(column));
}

double PvDbTable::textHeight(std::int32_t type) const
{
    return byRowType(*this, type, 0.0,
                     [](const PvDbTableContent& cells, std::int32_t row) { return cells.textHeight(row, -1); });
}

void PvDbTable::setTextHeight(std::uint32_t row, std::uint32_t column, double height)
{
    editableContent().setTextHeight(indexOf(row), indexOf(column), height);
}

void PvDbTable::setTextHeight(double height, std::int32_t rowTypes)
{
    setRowsOfTypes(rowTypes, [&](PvDbTableContent& cells, std::int32_t row) { cells.setTextHeight(row, -1, height); });
}

namespace {

/// A grid property by row type: the first row of the type, else the table style's for the kind and row type.
template <class T, class FromCells, class FromStyle>
T gridByRowType(const PvDbTable& table, std::int32_t kind, std::int32_t type, FromCells fromCells, FromStyle fromStyle)
{
    if (const std::int32_t row = table.rowIndexForRowType(type); row >= 0)
        return fromCells(table.content(), row, kind);
    return fromStyle(*table.tableStyle().safeOpenObject<PvDbTableStyle>(), kind, type);
}

} // namespace

std::int32_t PvDbTable::edgeLineWeight(std::int32_t kind, std::int32_t type) const
{
    return gridByRowType<std::int32_t>(
        *this, kind, type,
        [](const PvDbTableContent& cells, std::int32_t row, std::int32_t k) {
            return cells.gridLineWeight(row, -1, k);
        },
        [](const PvDbTableStyle& style, std::int32_t k, std::int32_t t) { return style.gridLineweight(k, t); });
}

void PvDbTable::setEdgeLineWeight(std::int32_t lineweight, std::int32_t kinds, std::int32_t rowTypes)
{
    setRowsOfTypes(rowTypes, [&](PvDbTableContent& cells, std::int32_t row) {
        cells.setGridLineWeight(row, -1, kinds, lineweight);
    });
}

PvCmColor PvDbTable::edgeColor(std::int32_t kind, std::int32_t type) const
{
    return gridByRowType<PvCmColor>(
        *this, kind, type,
        [](const PvDbTableContent& cells, std::int32_t row, std::int32_t k) { return cells.gridColor(row, -1, k); },
        [](const PvDbTableStyle& style, std::int32_t k, std::int32_t t) { return style.gridColor(k, t); });
}

void PvDbTable::setEdgeColor(const PvCmColor& color, std::int32_t kinds, std::int32_t rowTypes)
{
    setRowsOfTypes(rowTypes,
                   [&](PvDbTableContent& cells, std::int32_t row) { cells.setGridColor(row, -1, kinds, color); });
}

std::int32_t PvDbTable::edgeVisibility(std::int32_t kind, std::int32_t type) const
{
    return gridByRowType<std::int32_t>(
        *this, kind, type,
        [](const PvDbTableContent& cells, std::int32_t row, std::int32_t k) {
            return cells.gridVisibility(row, -1, k);
        },
        [](const PvDbTableStyle& style, std::int32_t k, std::int32_t t) { return style.gridVisibility(k, t); });
}

void PvDbTable::setEdgeVisibility(std::int32_t visibility, std::int32_t kinds, std::int32_t rowTypes)
{
    setRowsOfTypes(rowTypes, [&](PvDbTableContent& cells, std::int32_t row) {
        cells.setGridVisibility(row, -1, kinds, visibility);
    });
}

// Cell contents

std::int32_t PvDbTable::cellType(std::uint32_t row, std::uint32_t column) const
{
    return pvDbTableCellType(content(), indexOf(row), indexOf(column));
}

void PvDbTable::setCellType(std::uint32_t row, std::uint32_t column, std::int32_t type)
{
    PvDbTableContent& cells = editableContent();
    const std::int32_t r = indexOf(row);
    const std::int32_t c = indexOf(column);
    if (cells.contentCount(r, c) != 0)
        return;
    cells.createContent(r, c, 0);
    if (type == PvDbCellType::kBlock)
        cells.setBlockTableRecordId(r, c, PvDbObjectId());
    else if (type == PvDbCellType::kText)
        cells.setText(r, c, u"");
}

void PvDbTable::deleteContents(std::uint32_t row, std::uint32_t column)
{
    editableContent().deleteContents(indexOf(row), indexOf(column));
}

PvString PvDbTable::text(std::uint32_t row, std::uint32_t column) const
{
    return content().text(indexOf(row), indexOf(column));
}

void PvDbTable::setText(std::uint32_t row, std::uint32_t column, PvStringView text)
{
    PvDbTableContent& cells = editableContent();
    if (cells.contentCount(indexOf(row), indexOf(column)) == 0)
        cells.createContent(indexOf(row), indexOf(column), -1);
    cells.setText(indexOf(row), indexOf(column), text);
}

PvDbObjectId PvDbTable::fieldId(std::uint32_t row, std::uint32_t column) const
{
    return content().fieldId(indexOf(row), indexOf(column));
}

void PvDbTable::setFieldId(std::uint32_t row, std::uint32_t column, PvDbObjectId id)
{
    editableContent().setFieldId(indexOf(row), indexOf(column), 0, id, false);
}

std::int32_t PvDbTable::textRotation(std::uint32_t row, std::uint32_t column) const
{
    const double angle = content().rotation(indexOf(row), indexOf(column));
    const auto near = [angle](double turn) { return std::abs(angle - turn) <= kAngleTolerance; };
    if (near(-std::numbers::pi))
        return 2;
    for (std::int32_t code = 0; code < static_cast<std::int32_t>(std::size(kQuarterTurns)); ++code) {
        if (near(kQuarterTurns[code]))
            return code;
    }
    return 0;
}

void PvDbTable::setTextRotation(std::uint32_t row, std::uint32_t column, std::int32_t quarterTurns)
{
    const bool known = quarterTurns >= 0 && quarterTurns < static_cast<std::int32_t>(std::size(kQuarterTurns));
    editableContent().setRotation(indexOf(row), indexOf(column),
                                  known ? kQuarterTurns[quarterTurns] : kQuarterTurns[0]);
}

bool PvDbTable::isAutoScale(std::uint32_t row, std::uint32_t column) const
{
    return content().isAutoScale(indexOf(row), indexOf(column));
}

void PvDbTable::setAutoScale(std::uint32_t row, std::uint32_t column, bool on)
{
    editableContent().setAutoScale(indexOf(row), indexOf(column), on);
}

PvDbObjectId PvDbTable::blockTableRecordId(std::uint32_t row, std::uint32_t column) const
{
    return content().blockTableRecordId(indexOf(row), indexOf(column));
}

void PvDbTable::setBlockTableRecordId(std::uint32_t row, std::uint32_t column, PvDbObjectId id, bool autoScale)
{
    PvDbTableContent& cells = editableContent();
    const std::int32_t r = indexOf(row);
    const std::int32_t c = indexOf(column);
    if (cells.contentCount(r, c) == 0)
        cells.createContent(r, c, -1);
    cells.setBlockTableRecordId(r, c, id);
    cells.setAutoScale(r, c, autoScale);
}

double PvDbTable::blockScale(std::uint32_t row, std::uint32_t column) const
{
    return content().blockScale(indexOf(row), indexOf(column));
}

void PvDbTable::setBlockScale(std::uint32_t row, std::uint32_t column, double scale)
{
    editableContent().setBlockScale(indexOf(row), indexOf(column), scale);
}

double PvDbTable::blockRotation(std::uint32_t row, std::uint32_t column) const
{
    return content().rotation(indexOf(row), indexOf(column));
}

void PvDbTable::setBlockRotation(std::uint32_t row, std::uint32_t column, double angle)
{
    editableContent().setRotation(indexOf(row), indexOf(column), angle);
}

PvString PvDbTable::blockAttributeValue(std::uint32_t row, std::uint32_t column, PvDbObjectId definitionId) const
{
    return content().blockAttributeValue(indexOf(row), indexOf(column), definitionId);
}

void PvDbTable::setBlockAttributeValue(std::uint32_t row, std::uint32_t column, PvDbObjectId definitionId,
                                       PvStringView text)
{
    editableContent().setBlockAttributeValue(indexOf(row), indexOf(column), definitionId, text);
}

// Merging

void PvDbTable::mergeCells(std::uint32_t minRow, std::uint32_t maxRow, std::uint32_t minColumn, std::uint32_t maxColumn)
{
    refuseUnless(minRow <= maxRow && minColumn <= maxColumn && maxRow < rowCount() && maxColumn < columnCount());
    if (minRow == maxRow && minColumn == maxColumn)
        return;
    PvDbTableContent& cells = editableContent();
    const PvMergedRange wanted{indexOf(minRow), indexOf(minColumn), indexOf(maxRow), indexOf(maxColumn)};
    const PvMergedRange first = cells.mergedRange(wanted.topRow, wanted.leftColumn);
    const PvMergedRange last = cells.mergedRange(wanted.bottomRow, wanted.rightColumn);
    const auto sharesTopLeft = [&](const PvMergedRange& range) {
        return range.topRow == wanted.topRow && range.leftColumn == wanted.leftColumn;
    };
    const auto sharesBottomRight = [&](const PvMergedRange& range) {
        return range.bottomRow == wanted.bottomRow && range.rightColumn == wanted.rightColumn;
    };
    if (!first.isEmpty() && !last.isEmpty()) {
        if (first == last)
            return;
        // The new range may swallow the ranges at its corners, never cut them.
        const bool cuts = first.topRow < wanted.topRow || first.leftColumn < wanted.leftColumn ||
                          wanted.bottomRow < last.bottomRow || wanted.rightColumn < last.rightColumn;
        refuseUnless(!cuts);
        cells.unmerge(first);
        cells.unmerge(last);
    } else if (!first.isEmpty() || !last.isEmpty()) {
        const PvMergedRange& existing = first.isEmpty() ? last : first;
        if (existing == wanted)
            return;
        refuseUnless(first.isEmpty() ? sharesBottomRight(last) : sharesTopLeft(first));
        cells.unmerge(existing);
    }
    cells.merge(wanted);
}

void PvDbTable::unmergeCells(std::uint32_t rowA, std::uint32_t rowB, std::uint32_t columnA, std::uint32_t columnB)
{
    refuseUnless(std::max(rowA, rowB) < rowCount() && std::max(columnA, columnB) < columnCount());
    PvDbTableContent& cells = editableContent();
    for (std::uint32_t row = std::min(rowA, rowB); row <= std::max(rowA, rowB); ++row) {
        for (std::uint32_t column = std::min(columnA, columnB); column <= std::max(columnA, columnB); ++column) {
            if (const PvMergedRange range = cells.mergedRange(indexOf(row), indexOf(column)); !range.isEmpty())
                cells.unmerge(range);
        }
    }
}

bool PvDbTable::isMergedCell(std::uint32_t row, std::uint32_t column, PvMergedRange* range) const
{
    const PvMergedRange found = content().mergedRange(indexOf(row), indexOf(column));
    if (found.isEmpty())
        return false;
    if (range)
        *range = found;
    return true;
}
