/// Finds, of many boxes, those that may hold a point, without looking at the others.
#pragma once

#include "kernel/geometry/PvGeExtents2d.h"

#include <array>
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
        if (!m_whole.contains(point, PvGeTolerance(0.0)))
            return std::nullopt;
        const std::size_t cell = row(point.y) * m_side + column(point.x);
        const std::span<const std::size_t> inCell(m_members.data() + m_starts[cell],
                                                  m_starts[cell + 1] - m_starts[cell]);
        const std::span<const std::size_t> wide(m_wide);
        // Both lists rise: walk them down together from `before`.
        auto fromCell = lowerBound(inCell, before);
        auto fromWide = lowerBound(wide, before);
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
    static constexpr std::size_t kMostSide = 256;
    static constexpr std::size_t kMostCellsOfABox = 16;

    /// First and last column, first and last row.
    using Span = std::array<std::size_t, 4>;

    static std::span<const std::size_t>::iterator lowerBound(std::span<const std::size_t> members, std::size_t value);
    std::size_t column(double x) const { return cellOf(x - m_whole.minPoint().x, m_cellWidth); }
    std::size_t row(double y) const { return cellOf(y - m_whole.minPoint().y, m_cellHeight); }
    std::size_t cellOf(double offset, double cellSize) const;
    Span spanOf(const PvGeExtents2d& box) const;

    PvGeExtents2d m_whole;
    std::size_t m_side = 1;
    double m_cellWidth = 1.0;
    double m_cellHeight = 1.0;
    std::vector<std::size_t> m_starts;
    std::vector<std::size_t> m_members;
    /// Those that reach over many cells, in order.
    std::vector<std::size_t> m_wide;
};
