/// The layout of a table's cells: merge spans, the room that each cell's content needs, rows and columns grown to
/// fit it, where a content sits in its cell, the grid's edge segments, the cutting of a long table into fragments
/// and the corners of a cell. All of it reads the table content and works in the table's own coordinates: x along
/// the columns from the table's position, y across the rows (downwards when the rows flow down).
#pragma once

#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/entities/table/PvDbTableContent.h"
#include "kernel/geometry/PvGeExtents3d.h"

#include <array>

/// Comparisons of sizes and positions in a table's layout.
inline constexpr double kPvTableTolerance = 1e-10;
/// A line of a cell's text is a third taller than its letters.
inline constexpr double kPvTableLineHeightPerTextHeight = 4.0 / 3.0;

// Merge spans

/// 1 for a cell outside every merged range; the rows of the range for its top-left cell; 0 for its other cells.
std::uint32_t pvDbTableMergedRowSpan(const PvDbTableContent& table, std::int32_t row, std::int32_t column);
std::uint32_t pvDbTableMergedColumnSpan(const PvDbTableContent& table, std::int32_t row, std::int32_t column);
/// Inside a merged range without being its top-left cell.
bool pvDbTableIsCoveredByMerge(const PvDbTableContent& table, std::int32_t row, std::int32_t column);
/// The sums of the heights of `count` rows from `first`, and of the widths of columns, stopping at the last one.
double pvDbTableRowsHeight(const PvDbTableContent& table, std::int32_t first, std::int64_t count);
double pvDbTableColumnsWidth(const PvDbTableContent& table, std::int32_t first, std::int64_t count);

// The room of one cell

/// One cell content laid out, or a whole cell: whether it shows an entity, the room it needs, the scale of a block
/// content and where its entity's reference point lies from the cell's reference corner (top-left when the rows
/// flow down, bottom-left when they flow up).
struct PvDbCellContentLayout {
    bool isCreated = false;
    double height = 0.0;
    double width = 0.0;
    double scale = 1.0;
    PvDbEntityPtr entity;
    PvGePoint3d position;
    /// The contents of a cell of several that stand together without a block of their own, placed as one.
    PvDbEntityPtrArray group;
};

/// One record a cell, row by row.
using PvDbTableLayoutGrid = PvArray<PvArray<PvDbCellContentLayout>>;

/// A grid of empty records, one a cell of the table.
PvDbTableLayoutGrid pvDbTableEmptyLayoutGrid(const PvDbTableContent& table);

/// Raises the row heights, then the column widths, until every uncovered cell has the room that its record asks
/// for; a merged cell shares its lack evenly among the rows or columns that it spans. Never shrinks anything.
/// True when a height or width changed.
bool pvDbTableFitRowsAndColumns(PvDbTableContent& table, const PvDbTableLayoutGrid& grid);

/// The room that an empty text cell needs for the quarter turns of its text: a line of the text height, with the
/// sums of the margins on both sides.
void pvDbTableEmptyTextRoom(double textHeight, double horizontalMargins, double verticalMargins, int quarterTurns,
                            PvDbCellContentLayout& layout);

/// 0, 1, 2 or 3 quarter turns for a rotation within the tolerance of one of them, either way round; 0 otherwise.
int pvDbTableQuarterTurns(double rotation);

/// Where a cell's text is anchored: `attachment` 1 to 9 as an MText's; the text is inset by the left margin on
/// either side and by the top margin above and below. InvalidInput for another attachment.
PvGePoint3d pvDbTableTextPositionInCell(int quarterTurns, std::int32_t attachment, double width, double height,
                                        double leftMargin, double topMargin, bool flowUp);

/// The margins of a cell that place a block content in it.
struct PvDbCellMargins {
    double top = 0.0;
    double left = 0.0;
    double bottom = 0.0;
    double right = 0.0;
};

/// Where a block content whose extents (block scale applied) are `extents` goes in a cell aligned 1 to 9: the
/// reference point of the block reference from the cell's reference corner. The origin for another alignment.
PvGePoint3d pvDbTableBlockPositionInCell(std::int32_t alignment, const PvDbCellMargins& margins, double width,
                                         double height, const PvGeExtents3d& extents, bool flowUp);

/// The scale at which a block of these extents fills the room of a cell, whichever axis is tighter. A block whose
/// extents are empty, or flat along an axis, fits along the other; one that is flat both ways keeps scale 1.
double pvDbTableAutoBlockScale(const PvGeExtents3d& extents, double roomWidth, double roomHeight);

// The grid

/// The edge kinds of a cell's grid lines.
struct PvDbGridEdge {
    static constexpr std::int32_t kTop = 1;
    static constexpr std::int32_t kInsideHorizontal = 2;
    static constexpr std::int32_t kBottom = 4;
    static constexpr std::int32_t kLeft = 8;
    static constexpr std::int32_t kInsideVertical = 16;
    static constexpr std::int32_t kRight = 32;
};

/// One edge of one cell.
struct PvDbGridEdgeOfCell {
    std::int32_t row = 0;
    std::int32_t column = 0;
    /// 0 for no edge.
    std::int32_t edge = 0;
};

/// One line of the grid: its end points in the table's plane and the edge whose colour, lineweight and visibility
/// it takes. A line between two cells shows what either of the two edges that face each other across it sets of its
/// own, where that differs: the lower or right cell's before the other's.
struct PvDbGridSegment {
    PvGePoint3d start;
    PvGePoint3d end;
    std::int32_t row = 0;
    std::int32_t column = 0;
    std::int32_t edge = PvDbGridEdge::kTop;
    std::array<PvDbGridEdgeOfCell, 2> facing{};
};

/// The axes along which a table's columns and rows advance in its plane.
struct PvDbTableAxes {
    PvGeVector3d dirX = PvGeVector3d::kXAxis;
    PvGeVector3d dirY = -PvGeVector3d::kYAxis;
};

/// The top and left segments of each uncovered cell of a row, cell by cell from the left; a double line gives two.
/// Returns the row's right end.
PvGePoint3d pvDbTableRowGridSegments(const PvDbTableContent& table, const PvGePoint3d& origin, std::int32_t row,
                                     const PvDbTableAxes& axes, PvArray<PvDbGridSegment>& segments);
/// The right edge of a row, from its right end.
void pvDbTableRightBorderSegments(const PvDbTableContent& table, const PvGePoint3d& rowEnd, std::int32_t row,
                                  const PvDbTableAxes& axes, PvArray<PvDbGridSegment>& segments);
/// The bottom edges of a row as the last row of a fragment, from the row's bottom-left corner `origin` (the
/// origin of the row after it).
void pvDbTableBottomBorderSegments(const PvDbTableContent& table, const PvGePoint3d& origin, std::int32_t row,
                                   const PvDbTableAxes& axes, PvArray<PvDbGridSegment>& segments);
/// The whole grid of a table drawn in one piece from its position.
PvArray<PvDbGridSegment> pvDbTableGridSegments(const PvDbTableContent& table, const PvDbTableAxes& axes);

// Breaking into fragments

/// How a long table is cut: the table entity's break settings.
struct PvDbTableBreakSettings {
    static constexpr std::int32_t kEnabled = 0x1;
    static constexpr std::int32_t kRepeatTopRows = 0x2;
    static constexpr std::int32_t kRepeatBottomRows = 0x4;
    static constexpr std::int32_t kHeightPerFragment = 0x10;
    /// Where the next fragment stands.
    static constexpr std::int32_t kFlowRight = 1;
    static constexpr std::int32_t kFlowAlongRows = 2;
    static constexpr std::int32_t kFlowLeft = 4;

    std::int32_t options = 0;
    std::int32_t flowDirection = kFlowRight;
    /// The height limit of each fragment, or of all of them (the first) without kHeightPerFragment.
    PvArray<double> heights;
    double spacing = 0.0;
};

/// One fragment: its origin in the table's coordinates and its first and last rows.
struct PvDbTableFragment {
    PvGePoint3d position;
    std::int32_t startRow = 0;
    std::int32_t endRow = 0;
    bool operator==(const PvDbTableFragment&) const = default;
};

/// Title and header rows repeated at the top and at the bottom of every fragment, at most two at each end; none
/// where the settings do not ask for them.
struct PvDbRepeatedRows {
    std::int32_t top = 0;
    std::int32_t bottom = 0;
};
PvDbRepeatedRows pvDbTableRepeatedRows(const PvDbTableContent& table, const PvDbTableBreakSettings& settings);

/// The last row of the smallest run from `row` that a fragment may not cut: rows joined by vertical merges.
std::int32_t pvDbTableRowGroupEnd(const PvDbTableContent& table, std::int32_t row);

/// Cuts the rows into fragments no taller than their limit, repeated rows included; the first overflow of a
/// table with repeated rows stays in the first fragment. Nothing when breaking is off.
PvArray<PvDbTableFragment> pvDbTableBreakRows(const PvDbTableContent& table, const PvDbTableBreakSettings& settings,
                                              const PvDbTableAxes& axes);

// Cell geometry

/// Top-left, top-right, bottom-left, bottom-right ("top" the side where the row starts), over the cell's merged
/// span, in the table's coordinates; measured from its fragment when the table is broken.
std::array<PvGePoint3d, 4> pvDbTableCellCorners(const PvDbTableContent& table, std::int32_t row, std::int32_t column,
                                                const PvArray<PvDbTableFragment>& fragments);
