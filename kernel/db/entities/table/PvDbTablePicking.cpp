#include "kernel/db/entities/table/PvDbTablePicking.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/table/PvDbTable.h"
#include "kernel/db/entities/table/PvDbTableBlock.h"

#include <algorithm>
#include <cmath>

namespace {

/// The index of the size that holds `at` when the sizes are laid end to end from 0; -1 when none does.
template <class Size>
std::int32_t indexHolding(std::int32_t count, double at, Size size)
{
    double start = 0.0;
    for (std::int32_t i = 0; i < count; ++i) {
        const double end = start + size(i);
        if (start <= at && at < end)
            return i;
        start = end;
    }
    return -1;
}

std::int32_t rowHolding(const PvDbTableContent& table, double v)
{
    return indexHolding(table.rowCount(), v, [&](std::int32_t r) { return table.rowHeight(r); });
}

std::int32_t columnHolding(const PvDbTableContent& table, double u)
{
    return indexHolding(table.columnCount(), u, [&](std::int32_t c) { return table.columnWidth(c); });
}

/// Moves the range's first corner to the top-left of a merged range at `start`, and its last corner to the
/// bottom-right of one at `end`.
void widenToMerges(const PvDbTableContent& table, PvDbCellIndex start, PvDbCellIndex end, PvMergedRange& range)
{
    if (table.isMerged(start.row, start.column)) {
        const PvMergedRange merged = table.mergedRange(start.row, start.column);
        range.topRow = merged.topRow;
        range.leftColumn = merged.leftColumn;
    }
    if (table.isMerged(end.row, end.column)) {
        const PvMergedRange merged = table.mergedRange(end.row, end.column);
        range.bottomRow = merged.bottomRow;
        range.rightColumn = merged.rightColumn;
    }
}

PvMergedRange spanning(PvDbCellIndex a, PvDbCellIndex b)
{
    return {std::min(a.row, b.row), std::min(a.column, b.column), std::max(a.row, b.row), std::max(a.column, b.column)};
}

constexpr std::array<std::int32_t, 6> kMarginKindsInScalingOrder = {2, 1, 8, 4, 16, 32};

} // namespace

std::optional<PvDbCellIndex> pvDbTableCellAt(const PvDbTableContent& table, double u, double v)
{
    const PvDbCellIndex cell{rowHolding(table, v), columnHolding(table, u)};
    if (cell.row < 0 || cell.column < 0)
        return std::nullopt;
    return cell;
}

bool pvDbTableIsOnCellBorder(const PvDbTableContent& table, PvDbCellIndex cell, double u, double v, double uTolerance,
                             double vTolerance)
{
    std::int32_t endRow = cell.row + 1;
    std::int32_t endColumn = cell.column + 1;
    if (table.isMerged(cell.row, cell.column)) {
        const PvMergedRange merged = table.mergedRange(cell.row, cell.column);
        endRow = std::max(endRow, merged.bottomRow + 1);
        endColumn = std::max(endColumn, merged.rightColumn + 1);
    }
    const double top = pvDbTableRowsHeight(table, 0, cell.row);
    const double bottom = top + pvDbTableRowsHeight(table, cell.row, endRow - cell.row);
    const double left = pvDbTableColumnsWidth(table, 0, cell.column);
    const double right = left + pvDbTableColumnsWidth(table, cell.column, endColumn - cell.column);
    return std::abs(u - left) < uTolerance || std::abs(u - right) < uTolerance || std::abs(v - top) < vTolerance ||
           std::abs(v - bottom) < vTolerance;
}

std::optional<PvMergedRange> pvDbTableSubSelection(const PvDbTableContent& table, std::int32_t firstRow,
                                                   std::int32_t lastRow, std::int32_t firstColumn,
                                                   std::int32_t lastColumn)
{
    const auto inRange = [](std::int32_t index, std::int32_t count) { return index >= 0 && index < count; };
    if (!inRange(firstRow, table.rowCount()) || !inRange(lastRow, table.rowCount()) ||
        !inRange(firstColumn, table.columnCount()) || !inRange(lastColumn, table.columnCount()))
        return std::nullopt;
    PvMergedRange range = spanning({firstRow, firstColumn}, {lastRow, lastColumn});
    widenToMerges(table, {range.topRow, range.leftColumn}, {range.bottomRow, range.rightColumn}, range);
    return range;
}

PvMergedRange pvDbTableWindowRange(const PvDbTableContent& table, PvDbCellIndex first, double u, double v,
                                   const PvMergedRange& current)
{
    const double width = pvDbTableColumnsWidth(table, 0, table.columnCount());
    const double height = pvDbTableRowsHeight(table, 0, table.rowCount());
    const PvDbCellIndex last{table.rowCount() - 1, table.columnCount() - 1};
    PvMergedRange range;
    if (u < 0 && v < 0) {
        range = spanning({0, 0}, first);
    } else if (u >= width && v >= height) {
        range = spanning(first, last);
    } else if (v > 0 && v < height) {
        const std::int32_t row = rowHolding(table, v);
        range = spanning(first, {row, u < 0 ? 0 : last.column});
    } else if (u > 0 && u < width) {
        const std::int32_t column = columnHolding(table, u);
        range = spanning(first, {v < 0 ? 0 : last.row, column});
    } else {
        // Beyond opposite sides, or on the table's edges: the cell nearest to the point.
        range = spanning(first, {v <= 0 ? 0 : last.row, u <= 0 ? 0 : last.column});
    }
    widenToMerges(table, {current.topRow, current.leftColumn}, {current.bottomRow, current.rightColumn}, range);
    return range;
}

std::array<PvGePoint3d, 4> pvDbTableInnerCellCorners(const PvDbTableContent& table,
                                                     const std::array<PvGePoint3d, 4>& outer)
{
    // The table's top margin insets along the columns and its left margin across the rows.
    const double mx = table.margin(-1, -1, 1);
    const double my = table.margin(-1, -1, 2);
    return {outer[0] + PvGeVector3d(mx, -my, 0), outer[1] + PvGeVector3d(-mx, -my, 0),
            outer[2] + PvGeVector3d(mx, my, 0), outer[3] + PvGeVector3d(-mx, my, 0)};
}

PvGePoint3d pvDbTableCellAnchor(const PvDbTableContent& table, std::int32_t alignment,
                                const std::array<PvGePoint3d, 4>& outer)
{
    if (alignment < 1 || alignment > 9)
        return PvGePoint3d::kOrigin;
    const double mx = table.margin(-1, -1, 1);
    const double my = table.margin(-1, -1, 2);
    const double left = outer[0].x;
    const double right = outer[1].x;
    const double top = outer[0].y;
    const double bottom = outer[2].y;
    const std::array<double, 3> xs = {left + mx, (left + right) * 0.5, right - mx};
    const std::array<double, 3> ys = {top - my, (top + bottom) * 0.5, bottom + my};
    return {xs[(alignment - 1) % 3], ys[(alignment - 1) / 3], 0.0};
}

std::optional<PvDbCellIndex> pvDbTableStepCell(const PvDbTableContent& table, PvDbCellIndex cell, PvDbCellStep step)
{
    const std::int32_t lastRow = table.rowCount() - 1;
    const std::int32_t lastColumn = table.columnCount() - 1;
    if (cell.row < 0 || cell.column < 0)
        return std::nullopt;
    switch (step) {
    case PvDbCellStep::Left:
        if (cell.column > 0)
            return PvDbCellIndex{cell.row, cell.column - 1};
        if (cell.row == 0)
            return std::nullopt;
        return PvDbCellIndex{cell.row - 1, 0};
    case PvDbCellStep::Down:
        return cell.row < lastRow ? std::optional(PvDbCellIndex{cell.row + 1, cell.column}) : std::nullopt;
    case PvDbCellStep::Up: return cell.row > 0 ? std::optional(PvDbCellIndex{cell.row - 1, cell.column}) : std::nullopt;
    default:
        if (cell.column < lastColumn)
            return PvDbCellIndex{cell.row, cell.column + 1};
        if (cell.row >= lastRow)
            return std::nullopt;
        return PvDbCellIndex{cell.row + 1, 0};
    }
}

std::int32_t pvDbTableGridKindsOfEdges(std::int32_t edges)
{
    struct EdgeKind {
        std::int32_t edge;
        std::int32_t kind;
    };
    constexpr std::array<EdgeKind, 4> kEdgeKinds = {
        {{1, PvDbGridEdge::kTop}, {2, PvDbGridEdge::kRight}, {4, PvDbGridEdge::kBottom}, {8, PvDbGridEdge::kLeft}}};
    std::int32_t kinds = 0;
    for (const EdgeKind& pair : kEdgeKinds) {
        if (edges & pair.edge)
            kinds |= pair.kind;
    }
    return kinds;
}

void pvDbTableScaleSizes(PvDbTableContent& table, double factor)
{
    const auto scaleMargins = [&](std::int32_t row, std::int32_t column) {
        for (const std::int32_t kind : kMarginKindsInScalingOrder)
            table.setMargin(row, column, kind, table.margin(row, column, kind) * factor);
    };
    // A text height that scales to nothing stays inherited.
    const auto scaleTextHeight = [&](std::int32_t row, std::int32_t column) {
        const double height = table.textHeight(row, column) * factor;
        if (std::abs(height) > kPvTableTolerance)
            table.setTextHeight(row, column, height);
    };
    for (std::int32_t r = 0; r < table.rowCount(); ++r) {
        for (std::int32_t c = 0; c < table.columnCount(); ++c) {
            scaleMargins(r, c);
            if (pvDbTableCellType(table, r, c) == PvDbCellType::kBlock)
                table.setBlockScale(r, c, table.blockScale(r, c) * factor);
            else
                scaleTextHeight(r, c);
        }
    }
    scaleMargins(-1, -1);
    for (std::int32_t r = 0; r < table.rowCount(); ++r) {
        table.setRowHeight(r, table.rowHeight(r) * factor);
        scaleTextHeight(r, -1);
    }
    for (std::int32_t c = 0; c < table.columnCount(); ++c) {
        table.setColumnWidth(c, table.columnWidth(c) * factor);
        scaleTextHeight(-1, c);
    }
}

// Picking through the table entity

namespace {

constexpr double kPickTolerance = 1e-10;

PvDbFullSubentPath pathOf(const PvDbObjectId& id)
{
    PvDbFullSubentPath path;
    path.objectIds.push_back(id);
    return path;
}

} // namespace

std::optional<std::array<double, 2>> PvDbTable::pointInTable(const PvGePoint3d& point,
                                                             const PvGeVector3d& viewDirection) const
{
    // The table's frame: columns along its direction, rows across it the way they flow.
    const PvGeVector3d z = normal();
    const PvGeVector3d x = direction();
    PvGeVector3d y = x.crossProduct(z);
    if (content().flowDirection() == 1)
        y = -y;
    const double along = viewDirection.dotProduct(z);
    if (std::abs(along) <= kPickTolerance)
        return std::nullopt;
    const PvGePoint3d onPlane = point + viewDirection * ((position() - point).dotProduct(z) / along);
    const PvGeVector3d offset = onPlane - position();
    return std::array<double, 2>{offset.dotProduct(x), offset.dotProduct(y)};
}

std::optional<PvDbCellIndex> PvDbTable::hitTestCell(const PvGePoint3d& point, const PvGeVector3d& viewDirection) const
{
    const std::optional<std::array<double, 2>> at = pointInTable(point, viewDirection);
    if (!at)
        return std::nullopt;
    return pvDbTableCellAt(content(), (*at)[0], (*at)[1]);
}

std::optional<PvDbCellIndex> PvDbTable::hitTest(const PvGePoint3d& point, const PvGeVector3d& viewDirection) const
{
    checkReadAccess();
    std::optional<PvDbCellIndex> cell = hitTestCell(point, viewDirection);
    if (cell && content().isMerged(cell->row, cell->column)) {
        const PvMergedRange merged = content().mergedRange(cell->row, cell->column);
        cell = PvDbCellIndex{merged.topRow, merged.leftColumn};
    }
    return cell;
}

PvDbTableHit PvDbTable::hitTestContent(const PvGePoint3d& point, const PvGeVector3d& viewDirection, double xAperture,
                                       double yAperture) const
{
    checkReadAccess();
    const PvDbTableContent& cells = content();
    const std::optional<std::array<double, 2>> at = pointInTable(point, viewDirection);
    if (!at)
        return {};
    const auto [u, v] = *at;
    const std::optional<PvDbCellIndex> cell = pvDbTableCellAt(cells, u, v);
    if (!cell)
        return {};
    const bool withAperture = std::abs(xAperture) > kPickTolerance || std::abs(yAperture) > kPickTolerance;
    if (withAperture && pvDbTableIsOnCellBorder(cells, *cell, u, v, xAperture, yAperture))
        return {.kind = PvDbTableHit::kGridLine};
    PvDbTableHit hit{.row = cell->row, .column = cell->column, .kind = PvDbTableHit::kCell};
    if (cells.contentCount(cell->row, cell->column) > 1) {
        // Measured on a copy: arranging the contents may grow the rows of the one it works on.
        const auto measured = pvCreate<PvDbTableContent>();
        measured->copyFrom(cells);
        const double left = pvDbTableColumnsWidth(cells, 0, cell->column);
        const double top = pvDbTableRowsHeight(cells, 0, cell->row);
        PvDbDatabase* drawing = database();
        const PvDbTableBlockBuilder builder(*measured, *this, drawing,
                                            drawing ? drawing->getLayerDefpointsId() : PvDbObjectId(), blockAxes());
        hit.contentIndex = builder.contentAtPoint(cell->row, cell->column, u - left, v - top);
    }
    return hit;
}

PvGeMatrix3d PvDbTable::tableToWorldMatrix() const
{
    const PvDbTableAxes axes = blockAxes();
    const double angle = PvGeVector3d::kXAxis.angleTo(axes.dirX, PvGeVector3d::kZAxis);
    return PvGeMatrix3d::translation(position().asVector()) * PvGeMatrix3d::planeToWorld(normal()) *
           PvGeMatrix3d::rotation(angle, PvGeVector3d::kZAxis);
}

PvResult PvDbTable::doTransformBy(const PvGeMatrix3d& xform)
{
    if (!xform.isUniScaledOrtho(PvGeTolerance(kPickTolerance)))
        return PvResult::CannotTransformByNonUniformScalingMatrix;
    checkWriteAccess();
    const PvGeMatrix3d::CoordSystem moved = (xform * tableToWorldMatrix()).getCoordSystem();
    const double scale = moved.xAxis.length();
    setPosition(moved.origin);
    m_direction = moved.xAxis / scale;
    setNormal(moved.zAxis / scale);
    if (std::abs(scale - 1.0) <= kPickTolerance)
        return PvResult::Ok;
    pvDbTableScaleSizes(*m_content, scale);
    if (m_breakData.options & PvDbTableBreakSettings::kEnabled) {
        PvGeMatrix3d linear = xform;
        linear.setTranslation(PvGeVector3d());
        m_breakData.spacing *= scale;
        for (PvDbTableBreakData::Height& height : m_breakData.heights) {
            height.height *= scale;
            height.position.transformBy(linear);
        }
    }
    return PvResult::Ok;
}

std::array<PvGePoint3d, 4> PvDbTable::cellCornersInTable(std::int32_t row, std::int32_t column) const
{
    const PvDbTableContent& cells = content();
    if (row < 0 || column < 0 || row >= cells.rowCount() || column >= cells.columnCount())
        pvThrowError(PvResult::InvalidInput);
    PvArray<PvDbTableFragment> fragments;
    if (m_breakData.options & PvDbTableBreakSettings::kEnabled)
        fragments = pvDbTableBreakRows(cells, pvDbTableBreakSettings(m_breakData), blockAxes());
    return pvDbTableCellCorners(cells, row, column, fragments);
}

std::array<PvGePoint3d, 4> PvDbTable::cellCornerPoints(std::int32_t row, std::int32_t column, bool outer) const
{
    checkReadAccess();
    std::array<PvGePoint3d, 4> corners = cellCornersInTable(row, column);
    if (!outer)
        corners = pvDbTableInnerCellCorners(content(), corners);
    const PvGeMatrix3d toWorld = tableToWorldMatrix();
    for (PvGePoint3d& corner : corners)
        corner.transformBy(toWorld);
    return corners;
}

PvGePoint3d PvDbTable::cellAnchorPoint(std::int32_t row, std::int32_t column) const
{
    checkReadAccess();
    const std::array<PvGePoint3d, 4> corners = cellCornersInTable(row, column);
    PvGePoint3d anchor = pvDbTableCellAnchor(content(), content().alignment(row, column), corners);
    return anchor.transformBy(tableToWorldMatrix());
}

void PvDbTable::appendPath(PvArray<PvDbFullSubentPath>* selection) const
{
    if (selection)
        selection->push_back(pathOf(objectId()));
}

PvResult PvDbTable::pickCellAtPoint(const PvGePoint3d& point, const PvGeVector3d& viewDirection, bool acceptMiss,
                                    PvDbCellIndex& cell, PvArray<PvDbFullSubentPath>* selection) const
{
    const std::optional<PvDbCellIndex> hit = hitTest(point, viewDirection);
    if (!hit && !acceptMiss)
        return PvResult::SubSelectionSetEmpty;
    cell = hit.value_or(PvDbCellIndex{0, 0});
    appendPath(selection);
    return PvResult::Ok;
}

PvResult PvDbTable::pickCellsInWindow(const PvGePoint3d& first, const PvGePoint3d& second,
                                      const PvGeVector3d& viewDirection, PvMergedRange& range,
                                      PvArray<PvDbFullSubentPath>* selection) const
{
    checkReadAccess();
    const std::optional<PvDbCellIndex> firstCell = hitTestCell(first, viewDirection);
    if (!firstCell)
        return PvResult::OutOfRange;
    const PvDbTableContent& cells = content();
    if (const std::optional<PvDbCellIndex> secondCell = hitTestCell(second, viewDirection)) {
        range = spanning(*firstCell, *secondCell);
        widenToMerges(cells, {m_subSelection.topRow, m_subSelection.leftColumn},
                      {m_subSelection.bottomRow, m_subSelection.rightColumn}, range);
    } else {
        const std::optional<std::array<double, 2>> at = pointInTable(second, viewDirection);
        if (!at)
            return PvResult::OutOfRange;
        range = pvDbTableWindowRange(cells, *firstCell, (*at)[0], (*at)[1], m_subSelection);
    }
    appendPath(selection);
    return PvResult::Ok;
}

bool PvDbTable::addSubSelectionPath(PvArray<PvDbFullSubentPath>& selection) const
{
    if (hasSubSelection())
        appendPath(&selection);
    return true;
}

PvResult PvDbTable::stepSubSelection(PvDbCellStep step, PvDbCellIndex& cell,
                                     PvArray<PvDbFullSubentPath>* selection) const
{
    checkReadAccess();
    if (cell.row < 0 || cell.column < 0)
        return PvResult::InvalidInput;
    const PvDbTableContent& cells = content();
    // The step leaves a merged sub-selection by the side it goes to.
    PvDbCellIndex from = cell;
    const PvMergedRange atStart = cells.mergedRange(m_subSelection.topRow, m_subSelection.leftColumn);
    const PvMergedRange atEnd = cells.mergedRange(m_subSelection.bottomRow, m_subSelection.rightColumn);
    switch (step) {
    case PvDbCellStep::Left:
    case PvDbCellStep::Up:
        if (!atStart.isEmpty())
            from = {atStart.topRow, atStart.leftColumn};
        break;
    case PvDbCellStep::Down:
        if (!atEnd.isEmpty())
            from.row = atEnd.bottomRow;
        break;
    default:
        if (!atEnd.isEmpty())
            from.column = atEnd.rightColumn;
        break;
    }
    std::optional<PvDbCellIndex> next = pvDbTableStepCell(cells, from, step);
    if (!next)
        return PvResult::InvalidInput;
    if (cells.isMerged(next->row, next->column)) {
        const PvMergedRange landed = cells.mergedRange(next->row, next->column);
        next = PvDbCellIndex{landed.topRow, landed.leftColumn};
    }
    cell = *next;
    appendPath(selection);
    return PvResult::Ok;
}

void PvDbTable::checkWriteAccessForSubSelection()
{
    // The sub-selection does not show in the table's block, which closing the table would otherwise build anew.
    const bool graphicsModified = isModifiedGraphics();
    checkWriteAccess();
    setGraphicsModified(graphicsModified);
}

PvResult PvDbTable::setSubSelection(std::int32_t minRow, std::int32_t maxRow, std::int32_t minColumn,
                                    std::int32_t maxColumn)
{
    checkWriteAccessForSubSelection();
    const std::optional<PvMergedRange> range = pvDbTableSubSelection(content(), minRow, maxRow, minColumn, maxColumn);
    if (!range)
        return PvResult::InvalidInput;
    m_subSelection = *range;
    return PvResult::Ok;
}

PvResult PvDbTable::setSubSelection(const PvMergedRange& range)
{
    return setSubSelection(range.topRow, range.bottomRow, range.leftColumn, range.rightColumn);
}

PvResult PvDbTable::subSelection(PvMergedRange& range) const
{
    checkReadAccess();
    if (!hasSubSelection())
        return PvResult::SubSelectionSetEmpty;
    range = m_subSelection;
    return PvResult::Ok;
}

void PvDbTable::clearSubSelection()
{
    checkWriteAccessForSubSelection();
    m_subSelection = {};
}

bool PvDbTable::hasSubSelection() const
{
    checkReadAccess();
    return !m_subSelection.isEmpty();
}
