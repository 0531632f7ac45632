/// A square grid of cells laid over a box, and the items that each cell holds: the index by which a search looks only
/// at what lies near a point.
#pragma once

#include "kernel/geometry/PvGeExtents2d.h"

#include <cstddef>
#include <span>
#include <vector>

/// Which column, row and cell a point lies in. Points beyond the box belong to the cells along its border.
class PvGeGridCells
{
public:
    /// `side` cells along each axis; across a box of no width or height, cells are 1 wide.
    PvGeGridCells(const PvGeExtents2d& box, std::size_t side);

    std::size_t side() const { return m_side; }
    std::size_t count() const { return m_side * m_side; }
    const PvGeExtents2d& box() const { return m_box; }
    double cellWidth() const { return m_cellWidth; }
    double cellHeight() const { return m_cellHeight; }

    std::size_t column(double x) const { return indexOf(x - m_box.minPoint().x, m_cellWidth); }
    std::size_t row(double y) const { return indexOf(y - m_box.minPoint().y, m_cellHeight); }
    std::size_t cellAt(std::size_t column, std::size_t row) const { return row * m_side + column; }
    std::size_t cellOf(const PvGePoint2d& point) const { return cellAt(column(point.x), row(point.y)); }

private:
    std::size_t indexOf(double offset, double cellSize) const;

    PvGeExtents2d m_box;
    std::size_t m_side;
    double m_cellWidth;
    double m_cellHeight;
};

/// For each cell, the numbers of the items in it, in ascending order, held one cell after another.
class PvGeCellMembers
{
public:
    /// `cellsOf(item, add)` calls `add(cell)` for each cell that the item is in, the same each time it is asked.
    template <class CellsOf>
    PvGeCellMembers(std::size_t cells, std::size_t items, CellsOf&& cellsOf) : m_starts(cells + 1, 0)
    {
        for (std::size_t item = 0; item < items; ++item)
            cellsOf(item, [this](std::size_t cell) { ++m_starts[cell + 1]; });
        for (std::size_t cell = 0; cell < cells; ++cell)
            m_starts[cell + 1] += m_starts[cell];
        m_members.resize(m_starts.back());
        std::vector<std::size_t> filled(m_starts.begin(), m_starts.end() - 1);
        for (std::size_t item = 0; item < items; ++item)
            cellsOf(item, [&](std::size_t cell) { m_members[filled[cell]++] = item; });
    }

    std::span<const std::size_t> in(std::size_t cell) const
    {
        return {m_members.data() + m_starts[cell], m_starts[cell + 1] - m_starts[cell]};
    }

private:
    std::vector<std::size_t> m_starts;
    std::vector<std::size_t> m_members;
};
