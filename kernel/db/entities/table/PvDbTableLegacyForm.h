/// What the parts of the table entity that read and set the form it stores share: the codes by which that form
/// names its overrides of the table style, and the edges of its cells.
#pragma once

#include "kernel/db/entities/table/PvDbTable.h"

#include <algorithm>
#include <cstdint>

namespace PvDbTableLegacyForm {

// Codes of the table's overrides. Where a property has one a row type, the codes of the title, header and data
// rows follow each other; the grid's properties have one a grid line of each row type.
constexpr std::int32_t kTitleSuppressedCode = 1;
constexpr std::int32_t kHeaderSuppressedCode = 2;
constexpr std::int32_t kFlowDirectionCode = 3;
constexpr std::int32_t kHorizontalMarginCode = 4;
constexpr std::int32_t kVerticalMarginCode = 5;
constexpr std::int32_t kContentColorCode = 6;
constexpr std::int32_t kBackgroundNoneCode = 9;
constexpr std::int32_t kBackgroundColorCode = 12;
constexpr std::int32_t kAlignmentCode = 15;
constexpr std::int32_t kTextStyleCode = 18;
constexpr std::int32_t kTextHeightCode = 21;
constexpr std::int32_t kGridColorCode = 40;
constexpr std::int32_t kGridLineWeightCode = 70;
constexpr std::int32_t kGridVisibilityCode = 100;
constexpr std::int32_t kGridLinesOfARowType = 6;

// Codes of a cell's overrides: the cell's properties, then its four edges, top, right, bottom, left.
constexpr std::int32_t kCellAlignmentCode = 130;
constexpr std::int32_t kCellBackgroundNoneCode = 131;
constexpr std::int32_t kCellBackgroundColorCode = 132;
constexpr std::int32_t kCellContentColorCode = 133;
constexpr std::int32_t kCellTextStyleCode = 134;
constexpr std::int32_t kCellTextHeightCode = 135;
constexpr std::int32_t kCellEdgeColorCode = 136;
constexpr std::int32_t kCellEdgeLineWeightCode = 140;
constexpr std::int32_t kCellEdgeVisibilityCode = 144;

/// The value flags that the stored form keeps for a table: always 2 and 4, 0x10 for rows that run down and 0x20
/// for a table without its title row.
std::int32_t valueFlagsOf(const PvDbTableContent& content);

constexpr std::int32_t kVisible = 0;
constexpr std::int32_t kInvisible = 1;

inline constexpr std::uint8_t kEdges[] = {PvDbCellEdge::kTop, PvDbCellEdge::kRight, PvDbCellEdge::kBottom,
                                          PvDbCellEdge::kLeft};

/// An edge's place among a cell's four codes of a property: top, right, bottom, left.
inline std::int32_t edgeIndex(std::uint8_t edge)
{
    return static_cast<std::int32_t>(std::ranges::find(kEdges, edge) - std::begin(kEdges));
}

inline std::uint8_t oppositeEdge(std::uint8_t edge)
{
    switch (edge) {
    case PvDbCellEdge::kTop: return PvDbCellEdge::kBottom;
    case PvDbCellEdge::kBottom: return PvDbCellEdge::kTop;
    case PvDbCellEdge::kLeft: return PvDbCellEdge::kRight;
    default: return PvDbCellEdge::kLeft;
    }
}

/// The cell across an edge; null at the table's border.
template <class Table>
auto neighbourAcross(Table& table, std::uint32_t row, std::uint32_t column, std::uint8_t edge)
    -> decltype(&table.cells[0][0])
{
    const auto at = [&](std::uint32_t r, std::uint32_t c) -> decltype(&table.cells[0][0]) {
        return r < table.cells.size() && c < table.cells[r].size() ? &table.cells[r][c] : nullptr;
    };
    switch (edge) {
    case PvDbCellEdge::kTop: return row > 0 ? at(row - 1, column) : nullptr;
    case PvDbCellEdge::kBottom: return row + 1 < table.numRows ? at(row + 1, column) : nullptr;
    case PvDbCellEdge::kLeft: return column > 0 ? at(row, column - 1) : nullptr;
    default: return column + 1 < table.numColumns ? at(row, column + 1) : nullptr;
    }
}

} // namespace PvDbTableLegacyForm
