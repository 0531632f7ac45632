/// Finds, of many boxes, those that may hold a point, without looking at the others.
#pragma once

#include "kernel/geometry/PvGeGridCells.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

/// A grid over all the boxes keeps each box in the cells that it reaches, and those that reach over many cells in a
/// list of their own. Every box that holds a point is one of its cell's or of that list. Boxes are known by their
/// place in the list given.
class PvGeBoxGrid
{
public:
    explicit PvGeBoxGrid(std::span<const PvGeExtents2d> boxes);

    /// The box nearest before `before` for which `holds` answers true, of those that may hold the point; nothing once
    /// `work`, which grows by one for each box asked, passes `mostWork`.
    template <class Holds>
    std::optional<std::size_t> nearestBefore(const PvGePoint2d& point, std::size_t before, std::size_t& work,
                                             std::size_t mostWork, Holds&& holds) const
    {
        if (!m_cells.box().contains(point, PvGeTolerance(0.0)))
            return std::nullopt;
        const std::span<const std::size_t> inCell = m_members.in(m_cells.cellOf(point));
        const std::span<const std::size_t> wide(m_wide);
        // Both lists rise: walk them down together from `before`.
        auto fromCell = std::lower_bound(inCell.begin(), inCell.end(), before);
        auto fromWide = std::lower_bound(wide.begin(), wide.end(), before);
        while ((fromCell != inCell.begin() || fromWide != wide.begin()) && ++work <= mostWork) {
            const bool takesCell =
                fromWide == wide.begin() || (fromCell != inCell.begin() && *(fromCell - 1) > *(fromWide - 1));
            const std::size_t candidate = takesCell ? *--fromCell : *--fromWide;
            if (holds(candidate))
                return candidate;
        }
        return std::nullopt;
    }

private:
    PvGeGridCells m_cells;
    PvGeCellMembers m_members;
    /// Those that reach over many cells, in order.
    std::vector<std::size_t> m_wide;
};
