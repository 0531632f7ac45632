/// The questions that editing asks of a table's cells, answered in the table's own coordinates: which cell lies
/// under a point, whether the point is on its border, which range two picked points span, where a cell's content
/// is anchored, which cell is next to the selection, and what a uniform scaling does to the stored sizes.
/// Coordinates here are those of picking: u along the columns from the table's position, v along the rows,
/// growing in the direction in which they flow.
#pragma once

#include "kernel/db/entities/table/PvDbTableLayout.h"

#include <optional>

struct PvDbCellIndex {
    std::int32_t row = -1;
    std::int32_t column = -1;
    bool operator==(const PvDbCellIndex&) const = default;
};

/// The cell whose rows and columns hold (u, v): a row holds v from the heights before it up to, but not
/// including, those and its own. Nothing outside the table.
std::optional<PvDbCellIndex> pvDbTableCellAt(const PvDbTableContent& table, double u, double v);

/// True when (u, v) lies strictly within the tolerances of a side of the cell, over its merged range.
bool pvDbTableIsOnCellBorder(const PvDbTableContent& table, PvDbCellIndex cell, double u, double v, double uTolerance,
                             double vTolerance);

/// The sub-selection, as a range of cells, of the given rows and columns in either order, widened to the merged ranges
/// at its corners. Nothing when an index is negative or beyond the table.
std::optional<PvMergedRange> pvDbTableSubSelection(const PvDbTableContent& table, std::int32_t firstRow,
                                                   std::int32_t lastRow, std::int32_t firstColumn,
                                                   std::int32_t lastColumn);

/// The range between a picked cell and a second point (u, v) that missed the table: to the table's edge along
/// each axis on which the point lies outside, to the point's own row or column along the other. A point beyond
/// the table along both axes on opposite sides, or on its edges, takes the cell nearest to it. Then widened as
/// a sub-selection is, by the merged ranges at the corners of `current`.
PvMergedRange pvDbTableWindowRange(const PvDbTableContent& table, PvDbCellIndex first, double u, double v,
                                   const PvMergedRange& current);

/// The corners of a cell pulled inwards: by the table's top margin along the columns and its left margin across
/// the rows, as the outer corners of pvDbTableCellCorners are ordered.
std::array<PvGePoint3d, 4> pvDbTableInnerCellCorners(const PvDbTableContent& table,
                                                     const std::array<PvGePoint3d, 4>& outer);

/// Where a cell's content is anchored by the cell's alignment, from its outer corners; the origin for an
/// alignment outside 1 to 9.
PvGePoint3d pvDbTableCellAnchor(const PvDbTableContent& table, std::int32_t alignment,
                                const std::array<PvGePoint3d, 4>& outer);

/// The steps from one cell of a sub-selection to the next.
enum class PvDbCellStep : std::int32_t { Left = 3, Down = 4, Up = 5, Right = 6 };

/// The cell next to `cell`: left and right wrap to the row above and below. Nothing when the step leaves the table.
std::optional<PvDbCellIndex> pvDbTableStepCell(const PvDbTableContent& table, PvDbCellIndex cell, PvDbCellStep step);

/// The grid line kinds of the edges of the older per-cell interface: top 1, right 2, bottom 4, left 8.
std::int32_t pvDbTableGridKindsOfEdges(std::int32_t edges);

/// Multiplies every size that the content stores by `factor`, as a uniform scaling of the table does: margins,
/// block scales and text heights of every cell, of the table, of each row and column, row heights and column
/// widths. Each is read resolved and written back at its own place; a text height of 0 stays unset.
void pvDbTableScaleSizes(PvDbTableContent& table, double factor);
