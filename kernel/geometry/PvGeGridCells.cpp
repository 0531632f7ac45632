#include "kernel/geometry/PvGeGridCells.h"

#include <algorithm>
#include <cmath>

PvGeGridCells::PvGeGridCells(const PvGeExtents2d& box, std::size_t side)
    : m_box(box), m_side(std::max<std::size_t>(side, 1))
{
    const PvGeVector2d size = box.diagonal();
    m_cellWidth = size.x > 0.0 ? size.x / static_cast<double>(m_side) : 1.0;
    m_cellHeight = size.y > 0.0 ? size.y / static_cast<double>(m_side) : 1.0;
}

std::size_t PvGeGridCells::indexOf(double offset, double cellSize) const
{
    return std::min(static_cast<std::size_t>(std::max(0.0, std::floor(offset / cellSize))), m_side - 1);
}
