#include "kernel/db/entities/table/PvDbTableLayout.h"

#include "kernel/runtime/PvError.h"

#include <algorithm>
#include <cmath>

namespace {

/// A grid line drawn as two, `gridDoubleLineSpacing` apart.
constexpr std::int32_t kDoubleLineStyle = 2;

/// The row types that the table repeats in every fragment, from the names of their cell styles.
constexpr PvStringView kTitleRowStyle = u"_TITLE";
constexpr PvStringView kHeaderRowStyle = u"_HEADER";

bool isNearZero(double value)
{
    return std::abs(value) <= kPvTableTolerance;
}

/// The number of rows or columns that a merged range spans from a cell: 1 outside every range.
template <class Extent>
std::uint32_t mergedSpan(const PvDbTableContent& table, std::int32_t row, std::int32_t column, Extent extent)
{
    if (!table.isMerged(row, column))
        return 1;
    const PvMergedRange range = table.mergedRange(row, column);
    if (range.topRow != row || range.leftColumn != column)
        return 0;
    return static_cast<std::uint32_t>(extent(range) + 1);
}

} // namespace

std::uint32_t pvDbTableMergedRowSpan(const PvDbTableContent& table, std::int32_t row, std::int32_t column)
{
    return mergedSpan(table, row, column, [](const PvMergedRange& r) { return r.bottomRow - r.topRow; });
}

std::uint32_t pvDbTableMergedColumnSpan(const PvDbTableContent& table, std::int32_t row, std::int32_t column)
{
    return mergedSpan(table, row, column, [](const PvMergedRange& r) { return r.rightColumn - r.leftColumn; });
}

bool pvDbTableIsCoveredByMerge(const PvDbTableContent& table, std::int32_t row, std::int32_t column)
{
    if (!table.isMerged(row, column))
        return false;
    const PvMergedRange range = table.mergedRange(row, column);
    return range.topRow != row || range.leftColumn != column;
}

namespace {

/// The sum of `count` sizes from `first`, stopping at the end.
double sumOfSizes(const PvDbTableContent& table, double (PvDbTableContent::*size)(std::int32_t) const, std::int32_t end,
                  std::int32_t first, std::int64_t count)
{
    const std::int64_t last = std::min<std::int64_t>(first + count, end);
    double sum = 0.0;
    for (std::int64_t i = first; i < last; ++i)
        sum += (table.*size)(static_cast<std::int32_t>(i));
    return sum;
}

} // namespace

double pvDbTableRowsHeight(const PvDbTableContent& table, std::int32_t first, std::int64_t count)
{
    return sumOfSizes(table, &PvDbTableContent::rowHeight, table.rowCount(), first, count);
}

double pvDbTableColumnsWidth(const PvDbTableContent& table, std::int32_t first, std::int64_t count)
{
    return sumOfSizes(table, &PvDbTableContent::columnWidth, table.columnCount(), first, count);
}

PvDbTableLayoutGrid pvDbTableEmptyLayoutGrid(const PvDbTableContent& table)
{
    const auto rows = static_cast<std::size_t>(std::max(table.rowCount(), 0));
    const auto columns = static_cast<std::size_t>(std::max(table.columnCount(), 0));
    return PvDbTableLayoutGrid(rows, PvArray<PvDbCellContentLayout>(columns));
}

namespace {

/// The rows, or the columns, of a table as the fit grows them.
struct FitAxis {
    std::int32_t count;
    std::uint32_t (*span)(const PvDbTableContent&, std::int32_t, std::int32_t);
    double (PvDbTableContent::*size)(std::int32_t) const;
    void (PvDbTableContent::*setSize)(std::int32_t, double);
    double PvDbCellContentLayout::*need;
};

/// Gives a cell that starts at `first` along the axis the room that its record asks for, shared evenly by the
/// span, also by the part of it that a damaged range lets run past the end. True when it grew anything.
bool growToNeed(PvDbTableContent& table, const FitAxis& axis, const PvDbCellContentLayout& record, std::int32_t first,
                std::uint32_t span)
{
    const std::int64_t end = std::min<std::int64_t>(first + std::int64_t{span}, axis.count);
    const double available = sumOfSizes(table, axis.size, axis.count, first, span);
    if (record.*axis.need <= available)
        return false;
    const double raise = (record.*axis.need - available) / span;
    for (std::int64_t i = first; i < end; ++i) {
        const auto at = static_cast<std::int32_t>(i);
        (table.*axis.setSize)(at, (table.*axis.size)(at) + raise);
    }
    return true;
}

} // namespace

bool pvDbTableFitRowsAndColumns(PvDbTableContent& table, const PvDbTableLayoutGrid& grid)
{
    const std::int32_t rows = std::min<std::int32_t>(table.rowCount(), static_cast<std::int32_t>(grid.size()));
    const std::int32_t columns = table.columnCount();
    const FitAxis rowAxis{table.rowCount(), pvDbTableMergedRowSpan, &PvDbTableContent::rowHeight,
                          &PvDbTableContent::setRowHeight, &PvDbCellContentLayout::height};
    const FitAxis columnAxis{columns, pvDbTableMergedColumnSpan, &PvDbTableContent::columnWidth,
                             &PvDbTableContent::setColumnWidth, &PvDbCellContentLayout::width};
    // The record of an uncovered cell; null for a covered one or one beyond the grid.
    auto recordAt = [&](std::int32_t r, std::int32_t c) -> const PvDbCellContentLayout* {
        const auto& line = grid[static_cast<std::size_t>(r)];
        if (static_cast<std::size_t>(c) >= line.size() || pvDbTableIsCoveredByMerge(table, r, c))
            return nullptr;
        return &line[static_cast<std::size_t>(c)];
    };
    bool changed = false;
    // Rows first: a row raised by one cell is seen by the cells after it, and by the columns pass.
    for (std::int32_t r = 0; r < rows; ++r) {
        for (std::int32_t c = 0; c < columns; ++c) {
            if (const PvDbCellContentLayout* record = recordAt(r, c))
                changed |= growToNeed(table, rowAxis, *record, r, rowAxis.span(table, r, c));
        }
    }
    for (std::int32_t c = 0; c < columns; ++c) {
        for (std::int32_t r = 0; r < rows; ++r) {
            if (const PvDbCellContentLayout* record = recordAt(r, c))
                changed |= growToNeed(table, columnAxis, *record, c, columnAxis.span(table, r, c));
        }
    }
    return changed;
}

int pvDbTableQuarterTurns(double rotation)
{
    constexpr double kQuarterTurn = M_PI / 2.0;
    if (isNearZero(rotation - kQuarterTurn))
        return 1;
    if (isNearZero(std::abs(rotation) - 2 * kQuarterTurn))
        return 2;
    if (isNearZero(rotation - 3 * kQuarterTurn))
        return 3;
    return 0;
}

void pvDbTableEmptyTextRoom(double textHeight, double horizontalMargins, double verticalMargins, int quarterTurns,
                            PvDbCellContentLayout& layout)
{
    const double lineHeight = textHeight * kPvTableLineHeightPerTextHeight;
    const bool upright = quarterTurns % 2 == 0;
    layout.isCreated = false;
    layout.width = (upright ? textHeight : lineHeight) + horizontalMargins;
    layout.height = (upright ? lineHeight : textHeight) + verticalMargins;
}

PvGePoint3d pvDbTableTextPositionInCell(int quarterTurns, std::int32_t attachment, double width, double height,
                                        double leftMargin, double topMargin, bool flowUp)
{
    if (attachment < 1 || attachment > 9 || quarterTurns < 0 || quarterTurns > 3)
        pvThrowError(PvResult::NotApplicable);
    // The attachment's column (0 left to 2 right) and row (0 bottom to 2 top) in the text's own frame.
    const int across = (attachment - 1) % 3;
    const int upward = 2 - (attachment - 1) / 3;
    // The insets of the text, left to right and bottom to top in the table's frame.
    const std::array<double, 3> xs = {leftMargin, width * 0.5, width - leftMargin};
    const std::array<double, 3> ys = flowUp ? std::array<double, 3>{topMargin, height * 0.5, height - topMargin}
                                            : std::array<double, 3>{-(height - topMargin), -height * 0.5, -topMargin};
    // Each quarter turn takes the text's right side to the cell's top, then to its left and bottom.
    switch (quarterTurns) {
    case 0: return {xs[across], ys[upward], 0.0};
    case 1: return {xs[2 - upward], ys[across], 0.0};
    case 2: return {xs[2 - across], ys[2 - upward], 0.0};
    default: return {xs[upward], ys[2 - across], 0.0};
    }
}

PvGePoint3d pvDbTableBlockPositionInCell(std::int32_t alignment, const PvDbCellMargins& margins, double width,
                                         double height, const PvGeExtents3d& extents, bool flowUp)
{
    if (alignment < 1 || alignment > 9)
        return PvGePoint3d::kOrigin;
    const PvGePoint3d& min = extents.minPoint();
    const PvGePoint3d& max = extents.maxPoint();
    const int across = (alignment - 1) % 3;
    const int down = (alignment - 1) / 3;
    PvGePoint3d position = PvGePoint3d::kOrigin;
    if (across == 1)
        position.x = (width - (max.x - min.x)) * 0.5 - min.x;
    else if (across == 2)
        position.x = width - max.x - margins.right;
    else
        position.x = margins.left - min.x;
    if (down == 1) {
        const double slack = (height - (max.y - min.y)) * 0.5;
        position.y = flowUp ? slack - min.y : -(max.y + slack);
    } else if (down == 2) {
        position.y = flowUp ? margins.bottom - min.y : margins.bottom - height - min.y;
    } else {
        position.y = flowUp ? height - (max.y + margins.top) : -max.y - margins.top;
    }
    return position;
}

double pvDbTableAutoBlockScale(const PvGeExtents3d& extents, double roomWidth, double roomHeight)
{
    if (!extents.isValidExtents())
        return 1.0;
    const PvGeVector3d size = extents.diagonal();
    const bool hasWidth = size.x > kPvTableTolerance;
    const bool hasHeight = size.y > kPvTableTolerance;
    if (hasWidth && hasHeight)
        return std::min(roomWidth / size.x, roomHeight / size.y);
    if (hasWidth)
        return roomWidth / size.x;
    if (hasHeight)
        return roomHeight / size.y;
    return 1.0;
}

// The grid

namespace {

struct Line {
    PvGePoint3d start;
    PvGePoint3d end;
};

/// Where one segment of the grid takes its line style and spacing, and where it takes its other properties.
struct EdgeAddress {
    std::int32_t row;
    std::int32_t column;
    std::int32_t edge;
};

class GridBuilder
{
public:
    GridBuilder(const PvDbTableContent& table, const PvDbTableAxes& axes, PvArray<PvDbGridSegment>& segments)
        : m_table(table), m_axes(axes), m_segments(segments), m_lastRow(table.rowCount() - 1)
    {}

    /// Makes the line, or the pair of lines, of one segment of an edge.
    void add(Line line, const EdgeAddress& style, const EdgeAddress& properties,
             const std::array<PvDbGridEdgeOfCell, 2>& facing = {})
    {
        if (isDouble(style.row, style.column, style.edge)) {
            Line second = line;
            placeDouble(style, line, second);
            push(line, properties, facing);
            push(second, properties, facing);
            return;
        }
        fitSingle(style, line);
        push(line, properties, facing);
    }

private:
    bool isDouble(std::int32_t row, std::int32_t column, std::int32_t edge) const
    {
        return m_table.gridLineStyle(row, column, edge) == kDoubleLineStyle;
    }
    double halfSpacing(std::int32_t row, std::int32_t column, std::int32_t edge) const
    {
        return m_table.gridDoubleLineSpacing(row, column, edge) * 0.5;
    }
    const PvGeVector3d& dirX() const { return m_axes.dirX; }
    const PvGeVector3d& dirY() const { return m_axes.dirY; }

    void push(const Line& line, const EdgeAddress& properties, const std::array<PvDbGridEdgeOfCell, 2>& facing)
    {
        m_segments.push_back({line.start, line.end, properties.row, properties.column, properties.edge, facing});
    }

    /// Moves the two lines of a double edge apart across it, then fits their ends to the edges that they meet.
    void placeDouble(const EdgeAddress& at, Line& first, Line& second) const
    {
        const std::int32_t r = at.row;
        const std::int32_t c = at.column;
        const double h = halfSpacing(r, c, at.edge);
        const bool alongRows = at.edge == PvDbGridEdge::kTop || at.edge == PvDbGridEdge::kBottom;
        const PvGeVector3d across = (alongRows ? dirY() : dirX()) * h;
        // The right edge's first line lies outside the cell, like the other edges' second.
        const double outward = at.edge == PvDbGridEdge::kRight ? 1.0 : -1.0;
        first.start += across * outward;
        first.end += across * outward;
        second.start -= across * outward;
        second.end -= across * outward;
        switch (at.edge) {
        case PvDbGridEdge::kTop: return fitDoubleTop(r, c, first, second);
        case PvDbGridEdge::kLeft: return fitDoubleLeft(r, c, h, first, second);
        case PvDbGridEdge::kRight:
            if (isDouble(r, c, PvDbGridEdge::kTop)) {
                first.start -= dirY() * h;
                second.start += dirY() * h;
            }
            if (isDouble(r, c, PvDbGridEdge::kBottom)) {
                first.end += dirY() * h;
                second.end -= dirY() * h;
            }
            return;
        default:
            if (isDouble(r, c, PvDbGridEdge::kLeft)) {
                first.start += dirX() * h;
                second.start -= dirX() * h;
            }
            if (isDouble(r, c, PvDbGridEdge::kRight)) {
                first.end -= dirX() * h;
                second.end += dirX() * h;
            }
            return;
        }
    }

    void fitDoubleTop(std::int32_t r, std::int32_t c, Line& first, Line& second) const
    {
        const bool leftAbove = r > 0 && isDouble(r - 1, c, PvDbGridEdge::kLeft);
        const bool rightAbove = r > 0 && isDouble(r - 1, c, PvDbGridEdge::kRight);
        if (leftAbove)
            first.start += dirX() * halfSpacing(r - 1, c, PvDbGridEdge::kLeft);
        if (rightAbove)
            first.end -= dirX() * halfSpacing(r - 1, c, PvDbGridEdge::kRight);
        if (isDouble(r, c, PvDbGridEdge::kLeft)) {
            const double h = halfSpacing(r, c, PvDbGridEdge::kLeft);
            second.start += dirX() * h;
            if (!leftAbove)
                first.start -= dirX() * h;
        } else if (leftAbove) {
            second.start -= dirX() * halfSpacing(r - 1, c, PvDbGridEdge::kLeft);
        }
        if (isDouble(r, c, PvDbGridEdge::kRight)) {
            const double h = halfSpacing(r, c, PvDbGridEdge::kRight);
            second.end -= dirX() * h;
            if (!rightAbove)
                first.end += dirX() * h;
        } else if (rightAbove) {
            second.end += dirX() * halfSpacing(r - 1, c, PvDbGridEdge::kRight);
        }
    }

    void fitDoubleLeft(std::int32_t r, std::int32_t c, double h, Line& first, Line& second) const
    {
        const PvGeVector3d step = dirY() * h;
        if (c == 0) {
            if (isDouble(r, 0, PvDbGridEdge::kTop)) {
                first.start -= step;
                second.start += step;
            }
            if (isDouble(r, 0, PvDbGridEdge::kBottom)) {
                second.end -= step;
                if (r > 0)
                    first.end += step;
            }
            return;
        }
        const bool topLeft = isDouble(r, c - 1, PvDbGridEdge::kTop);
        const bool top = isDouble(r, c, PvDbGridEdge::kTop);
        if (topLeft)
            first.start += step;
        else if (top)
            first.start -= step;
        if (top)
            second.start += step;
        else if (topLeft)
            second.start -= step;
        first.end += isDouble(r, c - 1, PvDbGridEdge::kBottom) ? -step : step;
        second.end += isDouble(r, c, PvDbGridEdge::kBottom) ? -step : step;
    }

    /// The edge below a cell's left and right edges: the top of the cell under it, or the table's bottom.
    bool isDoubleBelow(std::int32_t r, std::int32_t c) const
    {
        return r != m_lastRow ? isDouble(r + 1, c, PvDbGridEdge::kTop) : isDouble(r, c, PvDbGridEdge::kBottom);
    }

    /// Shortens a single line where it meets double ones.
    void fitSingle(const EdgeAddress& at, Line& line) const
    {
        const std::int32_t r = at.row;
        const std::int32_t c = at.column;
        switch (at.edge) {
        case PvDbGridEdge::kTop:
            if (isDouble(r, c, PvDbGridEdge::kLeft))
                line.start += dirX() * (halfSpacing(r, c, PvDbGridEdge::kLeft) * (r > 0 ? 1.0 : -1.0));
            else if (r > 0 && isDouble(r - 1, c, PvDbGridEdge::kLeft))
                line.start += dirX() * halfSpacing(r - 1, c, PvDbGridEdge::kLeft);
            if (isDouble(r, c, PvDbGridEdge::kRight))
                line.end -= dirX() * halfSpacing(r, c, PvDbGridEdge::kRight);
            else if (r > 0 && isDouble(r - 1, c, PvDbGridEdge::kRight))
                line.end -= dirX() * halfSpacing(r - 1, c, PvDbGridEdge::kRight);
            return;
        case PvDbGridEdge::kLeft:
            if (isDouble(r, c, PvDbGridEdge::kTop) || (c > 0 && isDouble(r, c - 1, PvDbGridEdge::kTop)))
                line.start += dirY() * halfSpacing(r, c, PvDbGridEdge::kTop);
            if (isDoubleBelow(r, c) || (c > 0 && isDoubleBelow(r, c - 1)))
                line.end -= dirY() * halfSpacing(r, c, PvDbGridEdge::kBottom);
            return;
        case PvDbGridEdge::kRight:
            if (isDouble(r, c, PvDbGridEdge::kTop))
                line.start += dirY() * halfSpacing(r, c, PvDbGridEdge::kTop);
            if (isDoubleBelow(r, c))
                line.end -= dirY() * halfSpacing(r, c, PvDbGridEdge::kBottom);
            return;
        default:
            if (isDouble(r, c, PvDbGridEdge::kLeft))
                line.start += dirX() * halfSpacing(r, c, PvDbGridEdge::kLeft);
            if (isDouble(r, c, PvDbGridEdge::kRight))
                line.end -= dirX() * halfSpacing(r, c, PvDbGridEdge::kRight);
            return;
        }
    }

    const PvDbTableContent& m_table;
    const PvDbTableAxes& m_axes;
    PvArray<PvDbGridSegment>& m_segments;
    std::int32_t m_lastRow;
};

} // namespace

PvGePoint3d pvDbTableRowGridSegments(const PvDbTableContent& table, const PvGePoint3d& origin, std::int32_t row,
                                     const PvDbTableAxes& axes, PvArray<PvDbGridSegment>& segments)
{
    GridBuilder grid(table, axes, segments);
    const std::int32_t columns = table.columnCount();
    const std::int32_t rows = table.rowCount();
    double x = 0.0;
    for (std::int32_t c = 0; c < columns; ++c) {
        const double width = table.columnWidth(c);
        if (pvDbTableIsCoveredByMerge(table, row, c)) {
            x += width;
            continue;
        }
        const std::int64_t lastColumn =
            std::min<std::int64_t>(c + std::int64_t{pvDbTableMergedColumnSpan(table, row, c)}, columns);
        const std::int64_t lastRow =
            std::min<std::int64_t>(row + std::int64_t{pvDbTableMergedRowSpan(table, row, c)}, rows);
        // A line between two rows takes its properties from the inside edge of the upper one.
        const EdgeAddress topProperties =
            row == 0 ? EdgeAddress{0, c, PvDbGridEdge::kTop} : EdgeAddress{row - 1, c, PvDbGridEdge::kInsideHorizontal};
        double along = x;
        for (std::int64_t k = c; k < lastColumn; ++k) {
            const auto column = static_cast<std::int32_t>(k);
            const double next = along + table.columnWidth(column);
            const std::array<PvDbGridEdgeOfCell, 2> facing =
                row == 0 ? std::array<PvDbGridEdgeOfCell, 2>{}
                         : std::array<PvDbGridEdgeOfCell, 2>{
                               {{row, column, PvDbGridEdge::kTop}, {row - 1, column, PvDbGridEdge::kBottom}}};
            grid.add({origin + axes.dirX * along, origin + axes.dirX * next}, {row, column, PvDbGridEdge::kTop},
                     topProperties, facing);
            along = next;
        }
        const EdgeAddress leftProperties =
            c == 0 ? EdgeAddress{row, 0, PvDbGridEdge::kLeft} : EdgeAddress{row, c, PvDbGridEdge::kInsideVertical};
        double down = 0.0;
        for (std::int64_t i = row; i < lastRow; ++i) {
            const auto at = static_cast<std::int32_t>(i);
            const PvGePoint3d start = origin + axes.dirX * x + axes.dirY * down;
            down += table.rowHeight(at);
            const std::array<PvDbGridEdgeOfCell, 2> facing =
                c == 0 ? std::array<PvDbGridEdgeOfCell, 2>{}
                       : std::array<PvDbGridEdgeOfCell, 2>{
                             {{at, c, PvDbGridEdge::kLeft}, {at, c - 1, PvDbGridEdge::kRight}}};
            grid.add({start, origin + axes.dirX * x + axes.dirY * down}, {at, c, PvDbGridEdge::kLeft}, leftProperties,
                     facing);
        }
        x += width;
    }
    return origin + axes.dirX * x;
}

void pvDbTableRightBorderSegments(const PvDbTableContent& table, const PvGePoint3d& rowEnd, std::int32_t row,
                                  const PvDbTableAxes& axes, PvArray<PvDbGridSegment>& segments)
{
    const EdgeAddress edge{row, table.columnCount() - 1, PvDbGridEdge::kRight};
    GridBuilder(table, axes, segments).add({rowEnd, rowEnd + axes.dirY * table.rowHeight(row)}, edge, edge);
}

void pvDbTableBottomBorderSegments(const PvDbTableContent& table, const PvGePoint3d& origin, std::int32_t row,
                                   const PvDbTableAxes& axes, PvArray<PvDbGridSegment>& segments)
{
    GridBuilder grid(table, axes, segments);
    double x = 0.0;
    for (std::int32_t c = 0; c < table.columnCount(); ++c) {
        const double next = x + table.columnWidth(c);
        const EdgeAddress edge{row, c, PvDbGridEdge::kBottom};
        grid.add({origin + axes.dirX * x, origin + axes.dirX * next}, edge, edge);
        x = next;
    }
}

PvArray<PvDbGridSegment> pvDbTableGridSegments(const PvDbTableContent& table, const PvDbTableAxes& axes)
{
    PvArray<PvDbGridSegment> segments;
    if (table.rowCount() <= 0 || table.columnCount() <= 0)
        return segments;
    PvGePoint3d origin = PvGePoint3d::kOrigin;
    for (std::int32_t r = 0; r < table.rowCount(); ++r) {
        const PvGePoint3d rowEnd = pvDbTableRowGridSegments(table, origin, r, axes, segments);
        pvDbTableRightBorderSegments(table, rowEnd, r, axes, segments);
        origin += axes.dirY * table.rowHeight(r);
    }
    pvDbTableBottomBorderSegments(table, origin, table.rowCount() - 1, axes, segments);
    return segments;
}

// Breaking into fragments

namespace {

bool isRepeatedRowType(const PvDbTableContent& table, std::int32_t row)
{
    const PvString style = table.cellStyle(row, -1);
    return style == kTitleRowStyle || style == kHeaderRowStyle;
}

bool isHeaderRow(const PvDbTableContent& table, std::int32_t row)
{
    return table.cellStyle(row, -1) == kHeaderRowStyle;
}

/// The height limit of a fragment; 0 where the settings give none.
double breakHeightAt(const PvDbTableBreakSettings& settings, std::size_t index)
{
    return index < settings.heights.size() ? settings.heights[index] : 0.0;
}

} // namespace

PvDbRepeatedRows pvDbTableRepeatedRows(const PvDbTableContent& table, const PvDbTableBreakSettings& settings)
{
    PvDbRepeatedRows repeated;
    const std::int32_t rows = table.rowCount();
    if (rows <= 0)
        return repeated;
    if ((settings.options & PvDbTableBreakSettings::kRepeatTopRows) && isRepeatedRowType(table, 0))
        repeated.top = rows > 1 && isHeaderRow(table, 1) ? 2 : 1;
    if ((settings.options & PvDbTableBreakSettings::kRepeatBottomRows) && isRepeatedRowType(table, rows - 1))
        repeated.bottom = rows > 1 && isHeaderRow(table, rows - 2) ? 2 : 1;
    return repeated;
}

std::int32_t pvDbTableRowGroupEnd(const PvDbTableContent& table, std::int32_t row)
{
    // Walks forward instead of recursing, so that a long chain of merges costs no stack.
    std::int32_t end = row;
    for (std::int32_t i = row; i <= end && i < table.rowCount(); ++i) {
        std::uint32_t depth = 1;
        for (std::int32_t c = 0; c < table.columnCount(); ++c)
            depth = std::max(depth, pvDbTableMergedRowSpan(table, i, c));
        const std::int64_t reach = std::min<std::int64_t>(i + std::int64_t{depth} - 1, table.rowCount() - 1);
        end = std::max(end, static_cast<std::int32_t>(reach));
    }
    return end;
}

PvArray<PvDbTableFragment> pvDbTableBreakRows(const PvDbTableContent& table, const PvDbTableBreakSettings& settings,
                                              const PvDbTableAxes& axes)
{
    PvArray<PvDbTableFragment> fragments;
    if (!(settings.options & PvDbTableBreakSettings::kEnabled))
        return fragments;
    const double totalWidth = pvDbTableColumnsWidth(table, 0, table.columnCount());
    const PvDbRepeatedRows repeated = pvDbTableRepeatedRows(table, settings);
    const double repeatHeight = pvDbTableRowsHeight(table, 0, repeated.top) +
                                pvDbTableRowsHeight(table, table.rowCount() - repeated.bottom, repeated.bottom);
    const std::int32_t firstRow = repeated.top;
    const std::int32_t endRow = table.rowCount() - repeated.bottom;
    // With repeated rows, the first fragment keeps the group that overflows it.
    bool keepFirstOverflow = !isNearZero(repeatHeight);
    double limit = breakHeightAt(settings, 0);
    std::size_t fragmentCount = 0;
    PvGePoint3d position = PvGePoint3d::kOrigin;
    std::int32_t start = firstRow;
    double used = repeatHeight;
    std::int32_t i = firstRow;
    while (i < endRow) {
        const std::int32_t groupEnd = pvDbTableRowGroupEnd(table, i);
        const double groupHeight = pvDbTableRowsHeight(table, i, std::int64_t{groupEnd} - i + 1);
        used += groupHeight;
        if (used - limit <= kPvTableTolerance) {
            i = groupEnd + 1;
            continue;
        }
        if (keepFirstOverflow) {
            keepFirstOverflow = false;
            ++i;
            continue;
        }
        ++fragmentCount;
        if (i != 0) {
            fragments.push_back({position, start, i - 1});
            start = i;
            switch (settings.flowDirection) {
            case PvDbTableBreakSettings::kFlowRight: position += axes.dirX * (settings.spacing + totalWidth); break;
            case PvDbTableBreakSettings::kFlowLeft: position -= axes.dirX * (settings.spacing + totalWidth); break;
            case PvDbTableBreakSettings::kFlowAlongRows:
                used -= table.rowHeight(i);
                position += axes.dirY * (settings.spacing + used);
                break;
            default: break;
            }
        }
        used = groupHeight + repeatHeight;
        const double own = breakHeightAt(settings, fragmentCount);
        limit = (settings.options & PvDbTableBreakSettings::kHeightPerFragment) && !isNearZero(own)
                    ? own
                    : breakHeightAt(settings, 0);
        i = groupEnd + 1;
    }
    fragments.push_back({position, start, i - 1});
    return fragments;
}

std::array<PvGePoint3d, 4> pvDbTableCellCorners(const PvDbTableContent& table, std::int32_t row, std::int32_t column,
                                                const PvArray<PvDbTableFragment>& fragments)
{
    double x = 0.0;
    double y = 0.0;
    std::int32_t firstRow = 0;
    if (fragments.size() > 1) {
        const auto holding = std::ranges::find_if(
            fragments, [row](const PvDbTableFragment& f) { return f.startRow <= row && f.endRow >= row; });
        if (holding != fragments.end()) {
            firstRow = holding->startRow;
            x = holding->position.x;
            y = holding->position.y;
        }
    }
    const bool flowDown = table.flowDirection() == 0;
    const double before = pvDbTableRowsHeight(table, firstRow, std::int64_t{row} - firstRow);
    y += flowDown ? -before : before;
    x += pvDbTableColumnsWidth(table, 0, column);
    const double w = pvDbTableColumnsWidth(table, column, pvDbTableMergedColumnSpan(table, row, column));
    const double h = pvDbTableRowsHeight(table, row, pvDbTableMergedRowSpan(table, row, column));
    if (flowDown)
        return {PvGePoint3d(x, y, 0.0), PvGePoint3d(x + w, y, 0.0), PvGePoint3d(x, y - h, 0.0),
                PvGePoint3d(x + w, y - h, 0.0)};
    return {PvGePoint3d(x, y + h, 0.0), PvGePoint3d(x + w, y + h, 0.0), PvGePoint3d(x, y, 0.0),
            PvGePoint3d(x + w, y, 0.0)};
}
