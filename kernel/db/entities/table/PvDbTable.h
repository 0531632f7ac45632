/// The table entity, ACAD_TABLE: a block reference whose anonymous "*T" block shows the cells, with the cells'
/// data in the form that files up to 2007 keep in the entity itself.
#pragma once

#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/entities/PvDbSubentPath.h"
#include "kernel/db/entities/table/PvDbTableContent.h"
#include "kernel/db/entities/table/PvDbTableLayout.h"
#include "kernel/db/entities/table/PvDbTablePicking.h"
#include "kernel/db/fields/PvFieldVariant.h"
#include "kernel/db/fields/PvValue.h"
#include "kernel/runtime/text/PvCodePageIndex.h"

#include <vector>

/// One override of a property that the table style or the row would otherwise give; `code` names the property.
struct PvDbTableOverride {
    std::int32_t code = 0;
    PvTableVariant value;
};

using PvDbTableOverrides = PvArray<PvDbTableOverride>;

/// The value of the override with this code, or null. A list holds at most one entry a code.
const PvTableVariant* pvDbFindTableOverride(const PvDbTableOverrides& overrides, std::int32_t code);
/// Replaces the value of the entry with this code, or appends one.
void pvDbSetTableOverride(PvDbTableOverrides& overrides, std::int32_t code, const PvTableVariant& value);
void pvDbRemoveTableOverride(PvDbTableOverrides& overrides, std::int32_t code);

/// An override's value of one kind. None, or one of another kind, gives the fallback, so that a record filed from
/// it stays whole.
bool pvDbOverrideBool(const PvTableVariant* value, bool fallback = false);
std::int16_t pvDbOverrideInt16(const PvTableVariant* value);
double pvDbOverrideDouble(const PvTableVariant* value);
PvCmColor pvDbOverrideColor(const PvTableVariant* value);
PvDbObjectId pvDbOverrideId(const PvTableVariant* value);
PvTableFormatData pvDbOverrideFormat(const PvTableVariant* value);

/// The kinds of row, by the names of their cell styles.
struct PvDbTableRowType {
    static constexpr std::int32_t kData = 1;
    static constexpr std::int32_t kTitle = 2;
    static constexpr std::int32_t kHeader = 4;
    static constexpr std::int32_t kAll = kData | kTitle | kHeader;
    static constexpr PvStringView kDataStyle = u"_DATA";
    static constexpr PvStringView kTitleStyle = u"_TITLE";
    static constexpr PvStringView kHeaderStyle = u"_HEADER";
};

/// The edges of a cell, as the bits of its edge flags.
struct PvDbCellEdge {
    static constexpr std::uint8_t kTop = 0x1;
    static constexpr std::uint8_t kRight = 0x2;
    static constexpr std::uint8_t kBottom = 0x4;
    static constexpr std::uint8_t kLeft = 0x8;
    static constexpr std::uint8_t kAll = 0xF;
};

/// One cell of the form that the entity itself stores.
struct PvDbLegacyTableCell {
    enum Type : std::int32_t { kText = 1, kBlock = 2 };

    struct AttributeValue {
        PvDbObjectId definitionId;
        std::int16_t index = 0;
        PvString text;
    };

    std::int32_t cellType = kText;
    /// Edges that carry overrides of their own.
    std::uint8_t edgeFlags = 0;
    /// Edges whose overrides belong to the neighbouring cell on that side.
    std::uint8_t virtualEdgeFlags = 0;
    /// Lies inside the merge of another cell.
    bool merged = false;
    bool autoFit = false;
    std::int32_t mergedWidth = 1;
    std::int32_t mergedHeight = 1;
    double rotation = 0.0;
    /// A text cell's field, when its text is one; a block cell's block.
    PvDbObjectId contentId;
    double blockScale = 1.0;
    PvArray<AttributeValue> attributeValues;
    /// Bit (code - 130) for each override of `overrides`.
    std::int32_t overrideFlags = 0;
    std::int32_t extraFlags = 0;
    PvValue value;
    PvDbTableOverrides overrides;

    /// The cell's text as it shows, without formatting.
    PvString text() const;
    /// Takes back what a save for an older program kept of the cell: its extra flags and value when its text still
    /// has the checksum saved with it, and the flags beyond those that the older file holds when the rest agree.
    void restoreFromRoundTrip(double checksum, std::int32_t savedOverrideFlags, std::int32_t savedExtraFlags,
                              const PvValue& savedValue, PvCodePageIndex codePage);
};

/// The checksum of a cell's text in the drawing's code page, by which a save for an older program knows the cell
/// again: the sum of each byte, signed, times its place counted from 1.
double pvDbTableTextChecksum(PvStringView text, PvCodePageIndex codePage);
/// Whether two checksums name one text.
bool pvDbTableChecksumsMatch(double a, double b);

/// Where a table is cut into pieces, and how they are laid out; kept as the file has it.
struct PvDbTableBreakData {
    struct Height {
        PvGePoint3d position;
        double height = 0.0;
        std::int32_t flags = 0;
    };
    struct RowRange {
        PvGePoint3d position;
        std::int32_t startRow = 0;
        std::int32_t endRow = 0;
    };

    std::int32_t options = 0;
    std::int32_t flowDirection = 1;
    PvArray<Height> heights;
    double spacing = 0.99;
    PvArray<RowRange> rowRanges;
    std::int32_t reserved1 = 0;
    std::int32_t reserved2 = 0;
    /// The tables that a save for an older version put beside this one for its fragments after the first, which
    /// the next load erases.
    PvArray<PvDbObjectId> fragmentIds;
};

/// The settings by which the table's block is cut into its fragments.
PvDbTableBreakSettings pvDbTableBreakSettings(const PvDbTableBreakData& data);

/// The cells' data as the entity stores it: the table style, the grid's sizes, one record a cell and the
/// overrides of the table style for the whole table.
struct PvDbLegacyTable {
    PvDbObjectId tableStyleId;
    std::int32_t valueFlags = 0;
    std::uint32_t numRows = 0;
    std::uint32_t numColumns = 0;
    PvArray<double> columnWidths;
    PvArray<double> rowHeights;
    /// Bit (code - 1) for codes 1 to 26, (code - 40), (code - 70) and (code - 100) for the three border groups.
    std::int32_t tableOverrideFlags = 0;
    std::int32_t borderColorOverrideFlags = 0;
    std::int32_t borderLineweightOverrideFlags = 0;
    std::int32_t borderVisibilityOverrideFlags = 0;
    PvDbTableOverrides tableOverrides;
    /// Row by row; holds at least `numRows` rows of `numColumns` cells.
    PvArray<PvArray<PvDbLegacyTableCell>> cells;

    /// Gives the grid `numRows` rows of `numColumns` default cells, and the size arrays as many elements.
    void resizeGrid();
    /// Null outside the grid.
    const PvDbLegacyTableCell* cellAt(std::uint32_t row, std::uint32_t column) const;
    /// 0.0 for a row or column outside the grid, or whose size a damaged record left out.
    double rowHeight(std::uint32_t row) const;
    double columnWidth(std::uint32_t column) const;
};

class PvDbTableStyle;

/// What a pick finds in a table: a cell, and which of its contents, or a grid line.
struct PvDbTableHit {
    static constexpr std::int32_t kNothing = 0;
    static constexpr std::int32_t kCell = 1;
    static constexpr std::int32_t kGridLine = 8;

    /// -1 for a grid line or a miss.
    std::int32_t row = -1;
    std::int32_t column = -1;
    std::int32_t contentIndex = 0;
    std::int32_t kind = kNothing;
};

/// A grid line kind (a PvGridLineKind) of a row type.
struct PvDbTableEdgeLine {
    std::int32_t kind = 0;
    std::int32_t rowType = 0;
};

class PvDbTable : public PvDbBlockReference
{
    PV_DECLARE_CLASS(PvDbTable, PvDbBlockReference);

    PvDbTable();

    /// The counts of the form that the entity stores, which closing the table brings up to those of its content.
    std::uint32_t numRows() const { return legacy().numRows; }
    std::uint32_t numColumns() const { return legacy().numColumns; }
    PvDbObjectId tableStyle() const { return content().tableStyleId(); }
    /// Follows the new style as its persistent reactor once the table has been closed. InvalidInput for an id that
    /// is not valid.
    void setTableStyle(PvDbObjectId id);
    /// The counts of both forms, whose cells and sizes become defaults. InvalidInput for a count of 0.
    void setGridSize(std::uint32_t rows, std::uint32_t columns);
    const PvGeVector3d& direction() const { return checked(m_direction); }
    /// InvalidInput for a vector of no length.
    void setDirection(const PvGeVector3d& direction);

    // The grid. Sizes and counts are those of the content; InvalidInput for a count, size or total of 0 or less.

    std::uint32_t rowCount() const;
    void setRowCount(std::uint32_t count);
    std::uint32_t columnCount() const;
    void setColumnCount(std::uint32_t count);
    /// 0.0 for a row or column that does not exist.
    double rowHeight(std::uint32_t row) const;
    double columnWidth(std::uint32_t column) const;
    void setRowHeight(double height);
    void setRowHeight(std::uint32_t row, double height);
    void setColumnWidth(double width);
    void setColumnWidth(std::uint32_t column, double width);
    double width() const;
    double height() const;
    /// Scales every column, or row, to the new total; shares it out evenly when the old total is 0.
    void setWidth(double width);
    void setHeight(double height);
    double minimumColumnWidth(std::uint32_t column) const;
    double minimumRowHeight(std::uint32_t row) const;
    double minimumTableWidth() const;
    double minimumTableHeight() const;
    /// The top and the left margin of the table; the setters set the bottom, or the right, one too.
    double verticalCellMargin() const;
    void setVerticalCellMargin(double margin);
    double horizontalCellMargin() const;
    void setHorizontalCellMargin(double margin);
    /// 0 down, 1 up.
    std::int32_t flowDirection() const;
    void setFlowDirection(std::int32_t direction);
    /// A width or height within the tolerance of 0 is refused; any other, negative too, is stored.
    void insertColumns(std::uint32_t column, double width, std::uint32_t count);
    void insertRows(std::uint32_t row, double height, std::uint32_t count);
    void deleteColumns(std::uint32_t column, std::uint32_t count);
    void deleteRows(std::uint32_t row, std::uint32_t count);

    // Title, header and data rows, known by their cell styles. Suppressing a row renames the styles of the first
    // two rows; no row comes or goes.

    std::int32_t rowType(std::uint32_t row) const;
    /// -1 when the table has no such row; the first data row for kData.
    std::int32_t rowIndexForRowType(std::int32_t rowType) const;
    bool isTitleSuppressed() const;
    void suppressTitleRow(bool suppress);
    bool isHeaderSuppressed() const;
    void suppressHeaderRow(bool suppress);

    // Cell properties, of a cell or by row type: a getter answers for the first row of its type and a default
    // without one; a setter sets the title and header rows that exist and every data row.

    std::int32_t alignment(std::uint32_t row, std::uint32_t column) const;
    std::int32_t alignment(std::int32_t rowType) const;
    void setAlignment(std::uint32_t row, std::uint32_t column, std::int32_t alignment);
    void setAlignment(std::int32_t alignment, std::int32_t rowTypes);
    bool isBackgroundColorNone(std::uint32_t row, std::uint32_t column) const;
    bool isBackgroundColorNone(std::int32_t rowType) const;
    void setBackgroundColorNone(std::uint32_t row, std::uint32_t column, bool none);
    void setBackgroundColorNone(bool none, std::int32_t rowTypes);
    PvCmColor backgroundColor(std::uint32_t row, std::uint32_t column) const;
    PvCmColor backgroundColor(std::int32_t rowType) const;
    void setBackgroundColor(std::uint32_t row, std::uint32_t column, const PvCmColor& color);
    void setBackgroundColor(const PvCmColor& color, std::int32_t rowTypes);
    PvCmColor contentColor(std::uint32_t row, std::uint32_t column) const;
    PvCmColor contentColor(std::int32_t rowType) const;
    void setContentColor(std::uint32_t row, std::uint32_t column, const PvCmColor& color);
    void setContentColor(const PvCmColor& color, std::int32_t rowTypes);
    PvDbObjectId textStyle(std::uint32_t row, std::uint32_t column) const;
    PvDbObjectId textStyle(std::int32_t rowType) const;
    void setTextStyle(std::uint32_t row, std::uint32_t column, PvDbObjectId id);
    void setTextStyle(PvDbObjectId id, std::int32_t rowTypes);
    double textHeight(std::uint32_t row, std::uint32_t column) const;
    double textHeight(std::int32_t rowType) const;
    void setTextHeight(std::uint32_t row, std::uint32_t column, double height);
    void setTextHeight(double height, std::int32_t rowTypes);
    /// The grid lines of a kind (a PvGridLineKind) by row type; the table style's without such a row.
    std::int32_t edgeLineWeight(std::int32_t gridLineKind, std::int32_t rowType) const;
    void setEdgeLineWeight(std::int32_t lineweight, std::int32_t gridLineKinds, std::int32_t rowTypes);
    PvCmColor edgeColor(std::int32_t gridLineKind, std::int32_t rowType) const;
    void setEdgeColor(const PvCmColor& color, std::int32_t gridLineKinds, std::int32_t rowTypes);
    std::int32_t edgeVisibility(std::int32_t gridLineKind, std::int32_t rowType) const;
    void setEdgeVisibility(std::int32_t visibility, std::int32_t gridLineKinds, std::int32_t rowTypes);
    /// The grid lines of a cell's edges (a mask of PvDbCellEdge bits).
    std::int32_t edgeLineWeight(std::uint32_t row, std::uint32_t column, std::uint8_t edges) const;
    void setEdgeLineWeight(std::uint32_t row, std::uint32_t column, std::uint8_t edges, std::int32_t lineweight);
    PvCmColor edgeColor(std::uint32_t row, std::uint32_t column, std::uint8_t edges) const;
    void setEdgeColor(std::uint32_t row, std::uint32_t column, std::uint8_t edges, const PvCmColor& color);
    std::int32_t edgeVisibility(std::uint32_t row, std::uint32_t column, std::uint8_t edges) const;
    void setEdgeVisibility(std::uint32_t row, std::uint32_t column, std::uint8_t edges, std::int32_t visibility);

    // Cell contents

    /// A PvDbCellType: text for a cell without contents.
    std::int32_t cellType(std::uint32_t row, std::uint32_t column) const;
    /// Gives a cell without contents an empty one of the type; a cell with contents keeps them.
    void setCellType(std::uint32_t row, std::uint32_t column, std::int32_t type);
    void deleteContents(std::uint32_t row, std::uint32_t column);
    PvString text(std::uint32_t row, std::uint32_t column) const;
    void setText(std::uint32_t row, std::uint32_t column, PvStringView text);
    PvDbObjectId fieldId(std::uint32_t row, std::uint32_t column) const;
    void setFieldId(std::uint32_t row, std::uint32_t column, PvDbObjectId id);
    /// Quarter turns: 0 none (also for any angle between), 1 a quarter, 2 a half, 3 three quarters.
    std::int32_t textRotation(std::uint32_t row, std::uint32_t column) const;
    void setTextRotation(std::uint32_t row, std::uint32_t column, std::int32_t quarterTurns);
    bool isAutoScale(std::uint32_t row, std::uint32_t column) const;
    void setAutoScale(std::uint32_t row, std::uint32_t column, bool on);
    PvDbObjectId blockTableRecordId(std::uint32_t row, std::uint32_t column) const;
    void setBlockTableRecordId(std::uint32_t row, std::uint32_t column, PvDbObjectId id, bool autoScale);
    double blockScale(std::uint32_t row, std::uint32_t column) const;
    void setBlockScale(std::uint32_t row, std::uint32_t column, double scale);
    double blockRotation(std::uint32_t row, std::uint32_t column) const;
    void setBlockRotation(std::uint32_t row, std::uint32_t column, double angle);
    PvString blockAttributeValue(std::uint32_t row, std::uint32_t column, PvDbObjectId definitionId) const;
    void setBlockAttributeValue(std::uint32_t row, std::uint32_t column, PvDbObjectId definitionId, PvStringView text);

    // Merging. InvalidInput for a cell outside the table, or a merge that would cut one that exists.

    void mergeCells(std::uint32_t minRow, std::uint32_t maxRow, std::uint32_t minColumn, std::uint32_t maxColumn);
    /// Unmerges every merged range that has a cell in the rectangle.
    void unmergeCells(std::uint32_t rowA, std::uint32_t rowB, std::uint32_t columnA, std::uint32_t columnB);
    /// Whether a merged range holds the cell; it goes to `range` when one is given.
    bool isMergedCell(std::uint32_t row, std::uint32_t column, PvMergedRange* range = nullptr) const;
    /// The text of a cell as it shows, without formatting; empty outside the grid.
    PvString textString(std::uint32_t row, std::uint32_t column) const;
    /// The range of the merge that covers the cell: rows then columns, first and last. Nothing for a cell that
    /// no merge covers, or that lies outside the grid.
    struct CellRange {
        std::uint32_t topRow = 0;
        std::uint32_t leftColumn = 0;
        std::uint32_t bottomRow = 0;
        std::uint32_t rightColumn = 0;
        bool operator==(const CellRange&) const = default;
    };
    std::optional<CellRange> mergedRange(std::uint32_t row, std::uint32_t column) const;
    /// The rows, or columns, that a merge anchored at the cell spans: 1 for a cell of no merge, 0 for one that a merge
    /// covers without being its top-left cell.
    std::uint32_t mergedRowSpan(std::uint32_t row, std::uint32_t column) const;
    std::uint32_t mergedColumnSpan(std::uint32_t row, std::uint32_t column) const;
    /// Lies in a merge and is not its top-left cell.
    bool isCoveredByMerge(std::uint32_t row, std::uint32_t column) const;

    const PvDbLegacyTable& legacy() const { return checked(m_legacy); }
    /// Replaces the cells' data, in the table content too; the block is left as it is. InvalidInput for a grid
    /// smaller than its counts.
    void setLegacy(PvDbLegacyTable table);
    const PvDbTableBreakData& breakData() const { return checked(m_breakData); }
    /// The cells in the form that files from 2010 on keep; the table owns it, and it lies in no database.
    const PvDbTableContent& content() const { return *checked(m_content); }
    /// The same, to change it after the write check; closing the table then builds its block again.
    PvDbTableContent& editableContent();

    // The form that the entity stores. A property is the cell's own override, else the table's override for the
    // row type (a PvDbTableRowType) of the cell's row, else the table style's; a table without a style answers as
    // the drawing's current one. An override of the wrong kind is passed over, and reported once for the table.

    bool legacyIsTitleSuppressed() const;
    bool legacyIsHeaderSuppressed() const;
    std::int32_t legacyFlowDirection() const;
    double legacyHorizontalCellMargin() const;
    double legacyVerticalCellMargin() const;
    PvCmColor legacyContentColor(std::int32_t rowType) const;
    bool legacyIsBackgroundColorNone(std::int32_t rowType) const;
    PvCmColor legacyBackgroundColor(std::int32_t rowType) const;
    std::int32_t legacyAlignment(std::int32_t rowType) const;
    PvDbObjectId legacyTextStyle(std::int32_t rowType) const;
    double legacyTextHeight(std::int32_t rowType) const;
    /// Of the grid lines of a kind (a PvGridLineKind); a visibility is 0 visible, 1 invisible.
    PvCmColor legacyGridColor(std::int32_t gridLineKind, std::int32_t rowType) const;
    std::int32_t legacyGridLineWeight(std::int32_t gridLineKind, std::int32_t rowType) const;
    std::int32_t legacyGridVisibility(std::int32_t gridLineKind, std::int32_t rowType) const;
    /// The edge (a PvDbCellEdge) of a cell: its own override, else its neighbour's where the neighbour holds it,
    /// else the table's for the grid line that the edge stands for.
    PvCmColor legacyEdgeColor(std::uint32_t row, std::uint32_t column, std::uint8_t edge) const;
    std::int32_t legacyEdgeLineWeight(std::uint32_t row, std::uint32_t column, std::uint8_t edge) const;
    std::int32_t legacyEdgeVisibility(std::uint32_t row, std::uint32_t column, std::uint8_t edge) const;
    /// The grid line kind that an edge of a cell stands for, and the row type whose line it is: the table's outer
    /// lines and those around the title and header rows, else the inside ones.
    PvDbTableEdgeLine legacyEdgeLine(std::uint32_t row, std::uint32_t column, std::uint8_t edge) const;
    /// The title row first and the header row next, as far as they are not suppressed; data rows after them.
    std::int32_t legacyRowType(std::uint32_t row) const;
    std::int32_t legacyCellAlignment(std::uint32_t row, std::uint32_t column) const;
    bool legacyCellIsBackgroundColorNone(std::uint32_t row, std::uint32_t column) const;
    PvCmColor legacyCellBackgroundColor(std::uint32_t row, std::uint32_t column) const;
    PvCmColor legacyCellContentColor(std::uint32_t row, std::uint32_t column) const;
    /// Only text cells override their text style and height.
    PvDbObjectId legacyCellTextStyle(std::uint32_t row, std::uint32_t column) const;
    double legacyCellTextHeight(std::uint32_t row, std::uint32_t column) const;
    /// The codes of the table's overrides, in their order.
    PvArray<std::int32_t> tableOverrideCodes() const;
    /// The codes of the cell's overrides that the content's formats hold: its properties, then its edges' colours,
    /// lineweights and visibilities, top, right, bottom and left.
    PvArray<std::int32_t> cellOverrideCodes(std::uint32_t row, std::uint32_t column) const;

    // Setting the form that the entity stores. Each keeps an override only where the value differs from what the
    // cell, or the table, would have without it: the table's for the row type, or the table style's. InvalidInput
    // for a position outside the grid, a negative margin or a flow direction other than 0 and 1.

    void setLegacyFlowDirection(std::int32_t direction);
    void setLegacyTitleSuppressed(bool suppressed);
    void setLegacyHeaderSuppressed(bool suppressed);
    void setLegacyHorizontalCellMargin(double margin);
    void setLegacyVerticalCellMargin(double margin);
    void setLegacyCellAlignment(std::uint32_t row, std::uint32_t column, std::int32_t alignment);
    void setLegacyCellBackgroundColorNone(std::uint32_t row, std::uint32_t column, bool none);
    void setLegacyCellBackgroundColor(std::uint32_t row, std::uint32_t column, const PvCmColor& color);
    void setLegacyCellContentColor(std::uint32_t row, std::uint32_t column, const PvCmColor& color);
    /// Text cells only; other cells are left as they are.
    void setLegacyCellTextStyle(std::uint32_t row, std::uint32_t column, PvDbObjectId id);
    void setLegacyCellTextHeight(std::uint32_t row, std::uint32_t column, double height);
    /// Gives a block cell its block and, empty, a text for each attribute definition of the block that is not
    /// constant. InvalidInput for an id that is not valid or a cell that is no block cell; a covered cell is left.
    void setLegacyCellBlock(std::uint32_t row, std::uint32_t column, PvDbObjectId blockId, bool autoFit);
    /// For each edge of the mask (PvDbCellEdge bits); an edge whose override its neighbour holds is set there.
    void setLegacyEdgeColor(std::uint32_t row, std::uint32_t column, std::uint8_t edges, const PvCmColor& color);
    void setLegacyEdgeLineWeight(std::uint32_t row, std::uint32_t column, std::uint8_t edges, std::int32_t lineweight);
    /// 0 visible, 1 invisible.
    void setLegacyEdgeVisibility(std::uint32_t row, std::uint32_t column, std::uint8_t edges, std::int32_t visibility);
    /// Merges the cells, whose outer edges keep the values that the range's outer cells had. InvalidInput for a
    /// range that is empty or leaves the grid; nothing for an anchor that another merge covers.
    void mergeLegacyCells(std::uint32_t minRow, std::uint32_t maxRow, std::uint32_t minColumn, std::uint32_t maxColumn);
    /// Re-derives the flag words from the override lists, having dropped the table's overrides of row types that
    /// the table does not have.
    void rebuildOverrideFlags();

    /// The cell under a point seen along the view direction, and the content of a cell of several under it; a grid
    /// line where the point lies within the apertures of a cell's border (none are asked for when both are 0).
    /// Merged cells are not reduced to their first cell. Nothing for a view along the table's plane.
    PvDbTableHit hitTestContent(const PvGePoint3d& point, const PvGeVector3d& viewDirection, double xAperture,
                                double yAperture) const;

    // Cell geometry, picking and the sub-selection. Points are in the world; cells by row and column.

    /// The cell under the point seen along the view direction, moved to the top-left cell of a merge that holds it.
    /// Nothing for a miss or a view along the table's plane.
    std::optional<PvDbCellIndex> hitTest(const PvGePoint3d& point, const PvGeVector3d& viewDirection) const;
    /// Top-left, top-right, bottom-left, bottom-right of the cell over its merged span, measured from its fragment
    /// when the table is broken; pulled inwards by the table's margins unless `outer`. InvalidInput outside the grid.
    std::array<PvGePoint3d, 4> cellCornerPoints(std::int32_t row, std::int32_t column, bool outer) const;
    /// Where the cell's alignment anchors its content; the table's position for an alignment outside 1 to 9.
    /// InvalidInput outside the grid.
    PvGePoint3d cellAnchorPoint(std::int32_t row, std::int32_t column) const;
    /// The cell under the point, reduced to the top-left cell of its merge. A miss answers SubSelectionSetEmpty,
    /// or cell (0, 0) when `acceptMiss` is set. The table's path goes to `selection` when one is given.
    PvResult pickCellAtPoint(const PvGePoint3d& point, const PvGeVector3d& viewDirection, bool acceptMiss,
                             PvDbCellIndex& cell, PvArray<PvDbFullSubentPath>* selection = nullptr) const;
    /// The range between the cell under the first point and the second point: the two cells when both hit, else
    /// from the first cell towards the side of the table where the second point, seen along the view on the
    /// table's plane, lies. Widened to the merges at the corners of the sub-selection. OutOfRange when the first
    /// point misses or the view runs along the plane.
    PvResult pickCellsInWindow(const PvGePoint3d& first, const PvGePoint3d& second, const PvGeVector3d& viewDirection,
                               PvMergedRange& range, PvArray<PvDbFullSubentPath>* selection = nullptr) const;
    /// Appends the table's path to the selection when the table has a sub-selection; true.
    bool addSubSelectionPath(PvArray<PvDbFullSubentPath>& selection) const;
    /// Moves `cell` one step, out of the side of the sub-selection's merges that the step leaves by; left and right
    /// wrap to the row above and below. A cell that the step lands in a merge becomes the merge's top-left cell.
    /// InvalidInput for a negative cell or a step out of the table, which leaves `cell` as it was.
    PvResult stepSubSelection(PvDbCellStep step, PvDbCellIndex& cell,
                              PvArray<PvDbFullSubentPath>* selection = nullptr) const;
    /// Sets the sub-selection to the rows and columns in either order, widened to the merges at its corners.
    /// InvalidInput, changing nothing, for an index that is negative or beyond the grid.
    PvResult setSubSelection(std::int32_t minRow, std::int32_t maxRow, std::int32_t minColumn, std::int32_t maxColumn);
    PvResult setSubSelection(const PvMergedRange& range);
    /// SubSelectionSetEmpty, leaving `range`, without a sub-selection.
    PvResult subSelection(PvMergedRange& range) const;
    void clearSubSelection();
    bool hasSubSelection() const;
    /// Maps the table's own coordinates, those of its block, to the world: from its position, in the plane of its
    /// normal, with x along its direction; the block reference's scale is not part of it.
    PvGeMatrix3d tableToWorldMatrix() const;

    /// Builds the table's "*T" block anew from its content, once its graphics have changed or whenever `force` is
    /// set: a table of a drawing gets a block of the block table when it has none, and keeps the ids of the
    /// entities that it had; a table outside a drawing keeps a block of its own. InvalidInput, changing nothing,
    /// for a table outside any database or whose table style does not open; a new table without a style is left.
    PvResult regenerateTableBlock(bool force);
    /// How the block that the table names stands: its own "*T" block, or why it cannot show the table.
    enum class BlockState : std::uint8_t {
        Own,
        /// Null, naming nothing, or naming an object that is no block.
        Missing,
        Erased,
        /// A block of another kind: named, a layout's, or of another anonymous kind.
        NotATableBlock,
        /// A "*T" block without entities, though the table has cells to show.
        Empty,
    };
    BlockState blockState() const;
    /// Takes the drawing's current table style, which it makes when the drawing has none. Cells read without the
    /// style that they named take their properties from it, as if they had named it.
    void setDefaultTableStyle(PvDbDatabase& drawing);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    bool doWorldDraw(PvGiWorldDraw& draw) const override;
    /// A table style that does not open is reported, and replaced by the drawing's default one when fixing.
    void doAudit(PvDbAuditInfo& info) override;
    /// Moves, turns and uniformly scales the table: its position, direction and normal, and when it scales, every
    /// size that its cells and break settings store. The block is built anew when the table is closed.
    /// CannotTransformByNonUniformScalingMatrix, changing nothing, for any other transform.
    PvResult doTransformBy(const PvGeMatrix3d& xform) override;
    /// A table closed after a change builds its block again, unless the drawing is loading: a new one in a block of
    /// its own and with the drawing's current table style when it has none. A table follows its style's changes
    /// as a persistent reactor while it is not erased.
    void doClose() override;
    /// A table of a file that keeps the entity's own form takes its content from the copy that the file keeps beside
    /// it, else builds the content's properties from the overrides and the table style.
    void doComposeForLoad(const PvDbConversion& from) override;
    /// A file without room for the content, or a broken table, keeps a copy of the content beside the table for
    /// the programs that read it back; the entity's own form is the one that the table was last closed with.
    void doDecomposeForSave(const PvDbConversion& to) override;
    /// Versions that cannot keep a table in their files, or a save without round-trip data before 2004, take a plain
    /// reference of the table's block in its place.
    Replacement replacementForSave(const PvDbConversion& to) override;

private:
    /// The point where the line through `point` along the view meets the table's plane, as u along the columns
    /// and v along the rows from the table's position; nothing for a view along the plane.
    std::optional<std::array<double, 2>> pointInTable(const PvGePoint3d& point,
                                                      const PvGeVector3d& viewDirection) const;
    /// The cell under the point, not reduced to the top-left cell of a merge.
    std::optional<PvDbCellIndex> hitTestCell(const PvGePoint3d& point, const PvGeVector3d& viewDirection) const;
    /// The cell's outer corners in the table's own coordinates. InvalidInput outside the grid.
    std::array<PvGePoint3d, 4> cellCornersInTable(std::int32_t row, std::int32_t column) const;
    /// Appends the table's path to the selection, when one is given.
    void appendPath(PvArray<PvDbFullSubentPath>* selection) const;
    void checkWriteAccessForSubSelection();

    void readLegacyDwg(PvDbDwgFiler& filer);
    void writeLegacyDwg(PvDbDwgFiler& filer) const;
    /// The text of a cell without a field as a DWG or DXF filer keeps it: a file filer without Unicode gets the text
    /// whose bytes in the drawing's code page the font of the cell's text style reads as the cell's characters.
    PvString legacyCellTextForFiler(std::uint32_t row, std::uint32_t column, const PvDbFiler& filer) const;
    void readCurrentDwg(PvDbDwgFiler& filer);
    void writeCurrentDwg(PvDbDwgFiler& filer) const;
    /// Gives the grid the cells that a DXF record held, `cellsSeen` of them before those beyond the counts left.
    void placeCells(PvDbLegacyTable& table, PvArray<PvDbLegacyTableCell> cells, std::size_t cellsSeen,
                    const PvDbFiler& filer);

    /// The rows of the row types in the mask that a setter by row type sets.
    std::vector<std::int32_t> rowsOfTypes(std::int32_t rowTypes) const;
    /// The table's style, else the drawing's current one: null, or InvalidInput, without either.
    PvSmartPtr<PvDbTableStyle> findLegacyStyle() const;
    PvSmartPtr<PvDbTableStyle> legacyStyle() const;
    template <class Read, class FromTable>
    auto edgeOverrideOr(std::uint32_t row, std::uint32_t column, std::uint8_t edge, std::int32_t firstCode, Read read,
                        FromTable fromTable) const -> decltype(fromTable(PvDbTableEdgeLine{}));
    /// The override's value as `read` takes it, else what `fallback` gives.
    template <class Read, class Fallback>
    auto overrideOr(const PvDbTableOverrides& overrides, std::int32_t code, Read read, Fallback fallback) const
        -> decltype(fallback());
    /// The same for the table's override of a property of a row type, whose first code is that of the title row;
    /// the header's and the data row's follow, `codesOfARowType` apart.
    template <class Read, class FromStyle>
    auto rowTypeOverrideOr(std::int32_t firstCode, std::int32_t rowType, Read read, FromStyle fromStyle,
                           std::int32_t codesOfARowType = 1) const
        -> decltype(fromStyle(std::declval<PvDbTableStyle&>()));
    /// The same for a cell's override, else for its row's row type.
    template <class Read, class FromRowType>
    auto cellOverrideOr(std::uint32_t row, std::uint32_t column, std::int32_t code, bool textCellsOnly, Read read,
                        FromRowType fromRowType) const -> decltype(fromRowType(0));
    /// A table made in memory gets a title row, merged when only its first cell holds anything, a header row and
    /// data rows by their cell styles.
    void applyStandardCellStyles();

    /// Calls `set` with the content and each row of the row types.
    template <class Set>
    void setRowsOfTypes(std::int32_t rowTypes, Set set);

    /// The directions of the columns and of the rows in the block, from the table's direction, normal and flow.
    PvDbTableAxes blockAxes() const;
    /// Adds the table to its style's persistent reactors, or removes it.
    void followStyle(bool follows) const;
    void updateOnClose();
    bool drawCachedBlock(PvGiWorldDraw& draw) const;

    void readBreakData(PvDbDwgFiler& filer);
    void writeBreakData(PvDbDwgFiler& filer) const;
    /// Gives the form that the entity stores the content's rows, columns, sizes, contents and merges, with the
    /// overrides of its properties where the table has a style; only the rows of the first fragment for a save of
    /// a broken table.
    void legacyFromContent(bool firstFragmentOnly = false);
    void legacyGridFromContent(bool firstFragmentOnly);
    void legacyPropertiesFromContent();
    void legacyCellFromContent(std::uint32_t row, std::uint32_t column);
    /// The cell to change; InvalidInput outside the grid.
    PvDbLegacyTableCell& legacyCellForWrite(std::uint32_t row, std::uint32_t column);
    /// Sets the cell's override, or removes it where the value is what the cell has without it.
    void setLegacyCellOverride(std::uint32_t row, std::uint32_t column, std::int32_t code, PvTableVariant value,
                               bool inherited, bool textCellsOnly);
    void setLegacyTableOverride(std::int32_t code, PvTableVariant value, bool inherited);
    /// Kinds of an edge's override: 0 colour, 1 lineweight, 2 visibility.
    template <class Value, class Inherited>
    void setLegacyEdges(std::uint32_t row, std::uint32_t column, std::uint8_t edges, std::int32_t kind,
                        const Value& value, Inherited inherited);
    void setLegacyEdgeOverride(std::uint32_t row, std::uint32_t column, std::uint8_t edge, std::int32_t kind,
                               const PvTableVariant& value);
    void removeLegacyEdgeOverride(std::uint32_t row, std::uint32_t column, std::uint8_t edge, std::int32_t kind);
    void dropUnusedRowTypeOverrides();
    void rebuildCellEdgeFlags();
    void contentFromLegacy();
    /// The grid of cells just read, whose damage is reported.
    void contentFromFiledLegacy(const PvDbFiler& filer);
    /// The grid, sizes, contents and merges alone; the properties from the table's and the cells' overrides and the
    /// table style, row styles, margins, text heights, alignments, colours and edges.
    void contentGridFromLegacy();
    void contentPropertiesFromLegacy();
    void cellPropertiesFromLegacy(std::uint32_t row, std::uint32_t column, const PvDbTableStyle& style);
    /// How far above and to the left of a cell the anchor of a merge that covers it may lie: the rows and columns of
    /// the tallest and the widest merge, within the grid.
    struct MergeReach {
        std::uint32_t rows = 0;
        std::uint32_t columns = 0;
    };
    MergeReach legacyMergeReach() const;
    /// `mergedRange`, looking for the anchor no farther than the reach.
    std::optional<CellRange> mergedRangeWithin(std::uint32_t row, std::uint32_t column, const MergeReach& reach) const;
    /// A cell that a merge covers shows the merge's outer lines where it has them.
    void coveredCellEdgesFromLegacy(std::uint32_t row, std::uint32_t column, const MergeReach& reach);
    /// The scale at which the block of a cell that fits its block fills the cell.
    double fittedBlockScale(std::uint32_t row, std::uint32_t column) const;
    /// The content that a file of an older version keeps beside the table, for what the entity's own form lacks;
    /// false when there is none.
    struct RoundTripRead;
    void readRoundTrip(const PvResBufPtr& chain, bool listedForRecompose, RoundTripRead& read);
    /// Each reads its section from the item after its head up to the next section, and answers that section's head.
    const PvResBuf* readRoundTrip2008(const PvResBuf* item, RoundTripRead& read);
    const PvResBuf* readRoundTripPre2007(const PvResBuf* item, RoundTripRead& read);
    /// Gives the cells back the values, flags and checksums that the data table of `cellData` saved; false when
    /// the grid has changed since or the data table does not fit it.
    bool readRoundTripCellData(const PvResBuf& cellData, RoundTripRead& read);
    /// Takes the content kept beside the table, which the load erases; false when there is none.
    bool takeRoundTripContent(PvDbObjectId contentId, DwgVersion fileVersion, bool cellsRestored);
    /// A content kept beside the table in a file before 2007 holds its values in their short form, which lacks their
    /// flags, units and texts and counts dates by the writer's clock. A cell of one value takes the entity's own
    /// value once the cells' saved data has given it back in full, and has none where the entity keeps no text.
    void valuesFromLegacyCells(bool cellsRestored);
    /// Completes a table without a content beside it: the content from the entity's own form, or the other way.
    void finishLoad(bool keepsOwnForm);
    /// Texts of files before 2007 are bytes of the drawing's code page, which the cells' fonts may read otherwise.
    void convertLegacyCellTexts();
    /// Erases the table's round-trip record with the objects that it owns, and the dictionary when that is left empty.
    void eraseRoundTripRecord();
    void writeRoundTrip2008(PvDbDatabase& drawing, const PvDbConversion& to);
    void appendRoundTripPre2007(PvDbDatabase& drawing);
    /// The tables of the fragments after the first, for the programs that cannot break a table.
    void makeBreakFragments();

    class StyleInUse;

    PvDbLegacyTable m_legacy;
    PvDbTableContentPtr m_content;
    PvGeVector3d m_direction = PvGeVector3d::kXAxis;
    PvDbTableBreakData m_breakData;
    bool m_hasBreakData = false;
    std::uint8_t m_reservedByte = 0;
    PvDbObjectId m_reservedId;
    std::int32_t m_reservedInt = 0;
    bool m_reservedFlag = true;
    std::int32_t m_reservedInt2013 = 0;
    std::int16_t m_reservedShort = 38;
    /// A table without its block draws nothing, and says so once.
    mutable bool m_reportedMissingBlock = false;
    /// Made in memory rather than read, until it is first closed.
    bool m_createdInMemory = true;
    /// Read in the entity's own form with a style that does not open: its cells lack what the style gives them.
    bool m_lacksStyleProperties = false;
    /// Made as a clone, until it is first closed: it keeps the block cloned with it, whenever that close comes.
    bool m_isClonedCopy = false;
    mutable bool m_reportedWrongOverride = false;
    /// The table style that a conversion of the whole grid asks, opened once for it.
    mutable PvDbTableStyle* m_styleInUse = nullptr;
    /// The block of a table that lies in no drawing.
    PvSmartPtr<PvDbBlockTableRecord> m_cachedBlock;
    /// The range of cells that editing works on; kept in memory only.
    PvMergedRange m_subSelection;
};

using PvDbTablePtr = PvSmartPtr<PvDbTable>;
