// The part of PvDbTable that carries the cells between the form that the entity stores and the table content.
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/table/PvDbTable.h"
#include "kernel/db/entities/table/PvDbTableLegacyForm.h"
#include "kernel/db/entities/table/PvDbTablePicking.h"
#include "kernel/db/filers/PvDbFiler.h"
#include "kernel/db/objects/tablestyles/PvDbTableStyle.h"

#include <cmath>

namespace {

/// The cells of a grid that merged ranges take, for ranges to be taken one after another without overlapping.
class MergedCells
{
public:
    MergedCells(std::uint32_t rows, std::uint32_t columns)
        : m_columns(columns), m_taken(std::size_t{rows} * columns, false)
    {}

    /// Takes the range unless it shares a cell with one taken before. The ranges of the entity's own form come anchor
    /// by anchor, row by row, so none taken before can lie wholly inside a later one, and its outer cells tell.
    bool take(const PvMergedRange& range)
    {
        for (std::int32_t column = range.leftColumn; column <= range.rightColumn; ++column) {
            if (isTaken(range.topRow, column) || isTaken(range.bottomRow, column))
                return false;
        }
        for (std::int32_t row = range.topRow; row <= range.bottomRow; ++row) {
            if (isTaken(row, range.leftColumn) || isTaken(row, range.rightColumn))
                return false;
        }
        for (std::int32_t row = range.topRow; row <= range.bottomRow; ++row) {
            for (std::int32_t column = range.leftColumn; column <= range.rightColumn; ++column)
                m_taken[index(row, column)] = true;
        }
        return true;
    }

private:
    std::size_t index(std::int32_t row, std::int32_t column) const
    {
        return static_cast<std::size_t>(row) * m_columns + static_cast<std::size_t>(column);
    }
    bool isTaken(std::int32_t row, std::int32_t column) const { return m_taken[index(row, column)]; }

    std::size_t m_columns;
    std::vector<bool> m_taken;
};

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

std::int32_t PvDbTableLegacyForm::valueFlagsOf(const PvDbTableContent& content)
{
    constexpr std::int32_t kAlwaysSet = 0x6;
    constexpr std::int32_t kRowsRunDown = 0x10;
    constexpr std::int32_t kTitleSuppressed = 0x20;
    constexpr std::int32_t kFlowDown = 0;
    std::int32_t flags = kAlwaysSet;
    if (content.cellStyle(0, -1) != PvDbTableRowType::kTitleStyle)
        flags |= kTitleSuppressed;
    if (content.flowDirection() == kFlowDown)
        flags |= kRowsRunDown;
    return flags;
}

namespace {

constexpr std::int32_t kTopMargin = 1;
constexpr std::int32_t kLeftMargin = 2;
constexpr std::int32_t kBottomMargin = 4;
constexpr std::int32_t kRightMargin = 8;

/// The flag bits of a cell's overrides of its text style, background colour and content colour.
constexpr std::int32_t kOverridesTextStyle = 0x10;
constexpr std::int32_t kOverridesBackground = 0x4;
constexpr std::int32_t kOverridesContentColor = 0x8;

constexpr double kScaleTolerance = 1e-10;

} // namespace

/// Holds the table style open while a conversion of the whole grid asks it for every cell.
class PvDbTable::StyleInUse
{
public:
    StyleInUse(const PvDbTable& table, PvSmartPtr<PvDbTableStyle> style)
        : m_table(table), m_style(std::move(style)), m_previous(table.m_styleInUse)
    {
        m_table.m_styleInUse = m_style.get();
    }
    ~StyleInUse() { m_table.m_styleInUse = m_previous; }
    StyleInUse(const StyleInUse&) = delete;
    StyleInUse& operator=(const StyleInUse&) = delete;

private:
    const PvDbTable& m_table;
    PvSmartPtr<PvDbTableStyle> m_style;
    PvDbTableStyle* m_previous;
};

void PvDbTable::legacyFromContent(bool firstFragmentOnly)
{
    const PvDbTableContent& content = *m_content;
    if (content.rowCount() <= 0 || content.columnCount() <= 0)
        return;
    legacyGridFromContent(firstFragmentOnly);
    m_legacy.valueFlags = PvDbTableLegacyForm::valueFlagsOf(content);
    const PvSmartPtr<PvDbTableStyle> style = findLegacyStyle();
    // Without a table style there is nothing for the overrides to differ from: the grid alone is kept.
    if (!style || (m_legacy.tableStyleId && style->objectId() != m_legacy.tableStyleId))
        return;
    const StyleInUse inUse(*this, style);
    legacyPropertiesFromContent();
    rebuildOverrideFlags();
}

void PvDbTable::legacyGridFromContent(bool firstFragmentOnly)
{
    const PvDbTableContent& content = *m_content;
    PvDbLegacyTable& table = m_legacy;
    table.numRows = countOf(content.rowCount());
    table.numColumns = countOf(content.columnCount());
    // A save of a broken table keeps its first fragment in the entity, and the others beside it.
    if (firstFragmentOnly && m_breakData.options != 0 && !m_breakData.rowRanges.empty())
        table.numRows = std::clamp(countOf(m_breakData.rowRanges.front().endRow + 1), 1u, table.numRows);
    table.resizeGrid();
    // A content without a style keeps the one that the entity had.
    if (content.tableStyleId())
        table.tableStyleId = content.tableStyleId();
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
                cell.autoFit = content.isAutoScale(r, c);
                cell.blockScale = content.blockScale(r, c);
                break;
            case PvCellContentType::Field:
                cell.contentId = content.fieldId(r, c);
                cell.value.setString(content.text(r, c));
                break;
            default:
                if (const PvValue value = content.value(r, c); value.isValid())
                    cell.value = value;
                break;
            }
            cell.rotation = content.rotation(r, c);
        }
    }
    for (const PvMergedRange& range : content.mergedRanges())
        mergeIntoLegacy(table, range);
}

void PvDbTable::legacyPropertiesFromContent()
{
    using RowType = PvDbTableRowType;
    const PvDbTableContent& content = *m_content;
    setLegacyFlowDirection(content.flowDirection());
    const bool hasTitle = content.cellStyle(0, -1) == RowType::kTitleStyle;
    if (!hasTitle)
        setLegacyTitleSuppressed(true);
    // A table of its title row alone says nothing of its header.
    const std::int32_t headerRow = hasTitle ? 1 : 0;
    if (headerRow < content.rowCount() && content.cellStyle(headerRow, -1) != RowType::kHeaderStyle)
        setLegacyHeaderSuppressed(true);
    setLegacyHorizontalCellMargin(std::max(content.margin(-1, -1, kLeftMargin), 0.0));
    setLegacyVerticalCellMargin(std::max(content.margin(-1, -1, kTopMargin), 0.0));
    for (std::uint32_t row = 0; row < m_legacy.numRows; ++row) {
        for (std::uint32_t column = 0; column < m_legacy.numColumns; ++column)
            legacyCellFromContent(row, column);
    }
}

void PvDbTable::legacyCellFromContent(std::uint32_t row, std::uint32_t column)
{
    const PvDbTableContent& content = *m_content;
    const auto r = static_cast<std::int32_t>(row);
    const auto c = static_cast<std::int32_t>(column);
    const PvCellContentType type = content.contentType(r, c);
    if (type == PvCellContentType::Value || type == PvCellContentType::Field) {
        setLegacyCellTextStyle(row, column, content.textStyle(r, c));
        setLegacyCellTextHeight(row, column, content.textHeight(r, c));
    } else if (const PvDbObjectId block = content.blockTableRecordId(r, c);
               type == PvCellContentType::Block && block.isValid()) {
        setLegacyCellBlock(row, column, block, content.isAutoScale(r, c));
        // The attributes keep the texts that the content gives them.
        for (PvDbLegacyTableCell::AttributeValue& attribute : m_legacy.cells[row][column].attributeValues)
            attribute.text = content.blockAttributeValue(r, c, attribute.definitionId);
    }
    setLegacyCellAlignment(row, column, content.alignment(r, c));
    setLegacyCellContentColor(row, column, content.contentColor(r, c));
    if (const PvCmColor background = content.backgroundColor(r, c); background.isNone()) {
        setLegacyCellBackgroundColorNone(row, column, true);
    } else {
        setLegacyCellBackgroundColorNone(row, column, false);
        setLegacyCellBackgroundColor(row, column, background);
    }
    for (const std::uint8_t edge :
         {PvDbCellEdge::kTop, PvDbCellEdge::kRight, PvDbCellEdge::kBottom, PvDbCellEdge::kLeft}) {
        const std::int32_t kind = pvDbTableGridKindsOfEdges(edge);
        setLegacyEdgeColor(row, column, edge, content.gridColor(r, c, kind));
        setLegacyEdgeLineWeight(row, column, edge, content.gridLineWeight(r, c, kind));
        setLegacyEdgeVisibility(row, column, edge, content.gridVisibility(r, c, kind));
    }
    if (!content.isMerged(r, c))
        return;
    if (const PvMergedRange range = content.mergedRange(r, c); range.topRow == r && range.leftColumn == c) {
        const std::uint32_t lastRow = std::min(static_cast<std::uint32_t>(range.bottomRow), m_legacy.numRows - 1);
        const std::uint32_t lastColumn =
            std::min(static_cast<std::uint32_t>(range.rightColumn), m_legacy.numColumns - 1);
        mergeLegacyCells(row, lastRow, column, lastColumn);
    }
}

void PvDbTable::contentFromLegacy()
{
    contentGridFromLegacy();
    contentPropertiesFromLegacy();
}

void PvDbTable::contentGridFromLegacy()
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
    MergedCells mergedCells(table.numRows, table.numColumns);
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
            // A cell that a merge covers anchors none.
            if (const std::optional<CellRange> range = cell.merged ? std::nullopt : mergedRange(row, column);
                range && range->topRow == row && range->leftColumn == column) {
                const auto last = [](std::uint32_t end, std::uint32_t count) {
                    return static_cast<std::int32_t>(std::min(end, count - 1));
                };
                // Of ranges that overlap, as a damaged file may give them, the first holds.
                const PvMergedRange merged{r, c, last(range->bottomRow, table.numRows),
                                           last(range->rightColumn, table.numColumns)};
                if (mergedCells.take(merged))
                    content.addMergedRange(merged);
            }
        }
    }
}

void PvDbTable::contentFromFiledLegacy(const PvDbFiler& filer)
{
    // A table that the content cannot take keeps the cells it was read with, and its block. The properties
    // follow once the drawing is read, with the table style.
    try {
        contentGridFromLegacy();
    } catch (const PvError& error) {
        if (const PvDbDatabase* drawing = filer.database())
            drawing->warning(error.code(), objectId());
    }
}

void PvDbTable::contentPropertiesFromLegacy()
{
    using RowType = PvDbTableRowType;
    PvDbTableContent& content = *m_content;
    // A style id that names no table style leaves the content without the style's properties, until the table takes
    // the default one.
    const PvSmartPtr<PvDbTableStyle> style = findLegacyStyle();
    if (content.rowCount() == 0)
        return;
    const bool styleIsLost = !style || (m_legacy.tableStyleId && style->objectId() != m_legacy.tableStyleId);
    // Only a table read from a file can have lost its style: one made here is given its first as it is first closed.
    m_lacksStyleProperties = styleIsLost && !m_createdInMemory;
    if (styleIsLost)
        return;
    const StyleInUse inUse(*this, style);
    if (!content.tableStyleId())
        content.setTableStyleId(style->objectId());
    content.setFlowDirection(legacyFlowDirection());
    content.setMargin(-1, -1, kTopMargin | kBottomMargin, legacyVerticalCellMargin());
    content.setMargin(-1, -1, kLeftMargin | kRightMargin, legacyHorizontalCellMargin());
    for (std::uint32_t row = 0; row < m_legacy.numRows; ++row) {
        const std::int32_t type = legacyRowType(row);
        const PvStringView name = type == RowType::kTitle    ? RowType::kTitleStyle
                                  : type == RowType::kHeader ? RowType::kHeaderStyle
                                                             : RowType::kDataStyle;
        content.setCellStyle(static_cast<std::int32_t>(row), -1, name);
    }
    const MergeReach reach = legacyMergeReach();
    for (std::uint32_t row = 0; row < m_legacy.numRows; ++row) {
        for (std::uint32_t column = 0; column < m_legacy.numColumns; ++column) {
            if (!m_legacy.cells[row][column].merged)
                cellPropertiesFromLegacy(row, column, *style);
            else
                coveredCellEdgesFromLegacy(row, column, reach);
        }
    }
}

void PvDbTable::cellPropertiesFromLegacy(std::uint32_t row, std::uint32_t column, const PvDbTableStyle& style)
{
    PvDbTableContent& content = *m_content;
    const PvDbLegacyTableCell& cell = m_legacy.cells[row][column];
    const auto r = static_cast<std::int32_t>(row);
    const auto c = static_cast<std::int32_t>(column);
    if (content.contentCount(r, c) == 0)
        content.createContent(r, c, -1);
    content.setRotation(r, c, cell.rotation);
    if (cell.cellType == PvDbLegacyTableCell::kBlock) {
        content.setAutoScale(r, c, cell.autoFit);
        if (!cell.autoFit && std::abs(cell.blockScale) > kScaleTolerance)
            content.setBlockScale(r, c, cell.blockScale);
        if (cell.autoFit && content.contentType(r, c) == PvCellContentType::Block)
            content.setBlockScale(r, c, fittedBlockScale(row, column));
        if (content.contentType(r, c) == PvCellContentType::Block) {
            for (const PvDbLegacyTableCell::AttributeValue& attribute : cell.attributeValues)
                content.setBlockAttributeValue(r, c, attribute.definitionId, attribute.text);
        }
    } else {
        if (const PvDbObjectId textStyle = legacyCellTextStyle(row, column);
            (cell.overrideFlags & kOverridesTextStyle) && textStyle)
            content.setTextStyle(r, c, textStyle);
        if (const double height = legacyCellTextHeight(row, column); height > 0)
            content.setTextHeight(r, c, height);
    }
    if (const std::int32_t alignment = legacyCellAlignment(row, column);
        alignment != style.alignment(legacyRowType(row)))
        content.setAlignment(r, c, alignment);
    if ((cell.overrideFlags & kOverridesBackground) && !legacyCellIsBackgroundColorNone(row, column))
        content.setBackgroundColor(r, c, legacyCellBackgroundColor(row, column));
    if (cell.overrideFlags & kOverridesContentColor)
        content.setContentColor(r, c, legacyCellContentColor(row, column));
    for (std::uint8_t edge : {PvDbCellEdge::kTop, PvDbCellEdge::kRight, PvDbCellEdge::kBottom, PvDbCellEdge::kLeft}) {
        const std::int32_t kind = pvDbTableGridKindsOfEdges(edge);
        content.setGridColor(r, c, kind, legacyEdgeColor(row, column, edge));
        content.setGridLineWeight(r, c, kind, legacyEdgeLineWeight(row, column, edge));
        content.setGridVisibility(r, c, kind, legacyEdgeVisibility(row, column, edge));
    }
}

double PvDbTable::fittedBlockScale(std::uint32_t row, std::uint32_t column) const
{
    const PvDbTableContent& content = *m_content;
    const auto r = static_cast<std::int32_t>(row);
    const auto c = static_cast<std::int32_t>(column);
    const auto block = content.blockTableRecordId(r, c).openObject<PvDbBlockTableRecord>();
    if (!block)
        return 1.0;
    const auto reference = pvCreate<PvDbBlockReference>();
    reference->applyDatabaseDefaults(database());
    reference->setBlockTableRecord(block->objectId());
    PvGeExtents3d extents = reference->getGeomExtents().value_or(PvGeExtents3d());
    extents.transformBy(PvGeMatrix3d::rotation(content.rotation(r, c), PvGeVector3d::kZAxis, block->basePoint()));
    // The block fills the cell within its margins, which stand on both sides.
    const double room = m_legacy.columnWidth(column) - 2 * content.margin(r, c, kLeftMargin);
    const double height = m_legacy.rowHeight(row) - 2 * content.margin(r, c, kTopMargin);
    return pvDbTableAutoBlockScale(extents, room, height);
}

void PvDbTable::coveredCellEdgesFromLegacy(std::uint32_t row, std::uint32_t column, const MergeReach& reach)
{
    const std::optional<CellRange> range = mergedRangeWithin(row, column, reach);
    if (!range)
        return;
    PvDbTableContent& content = *m_content;
    const auto r = static_cast<std::int32_t>(row);
    const auto c = static_cast<std::int32_t>(column);
    // The range's outer lines are the anchor's: its top and bottom, and the sides of the anchor's row.
    const auto take = [&](std::uint32_t fromRow, std::uint32_t fromColumn, std::uint8_t edge) {
        const std::int32_t kind = pvDbTableGridKindsOfEdges(edge);
        content.setGridColor(r, c, kind, legacyEdgeColor(fromRow, fromColumn, edge));
        content.setGridLineWeight(r, c, kind, legacyEdgeLineWeight(fromRow, fromColumn, edge));
        content.setGridVisibility(r, c, kind, legacyEdgeVisibility(fromRow, fromColumn, edge));
    };
    if (row == range->topRow)
        take(range->topRow, range->leftColumn, PvDbCellEdge::kTop);
    if (row == range->bottomRow)
        take(range->topRow, range->leftColumn, PvDbCellEdge::kBottom);
    if (column == range->leftColumn)
        take(range->topRow, column, PvDbCellEdge::kLeft);
    if (column == range->rightColumn)
        take(range->topRow, column, PvDbCellEdge::kRight);
}
