#include "kernel/geometry/PvGeBoxGrid.h"

#include <algorithm>
#include <cmath>
#include <numeric>

PvGeBoxGrid::PvGeBoxGrid(std::span<const PvGeExtents2d> boxes)
{
    for (const PvGeExtents2d& box : boxes)
        m_whole.addExt(box);
    const auto side = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(boxes.size()))));
    m_side = std::clamp<std::size_t>(side, 1, kMostSide);
    const PvGeVector2d size = m_whole.diagonal();
    m_cellWidth = size.x > 0.0 ? size.x / static_cast<double>(m_side) : 1.0;
    m_cellHeight = size.y > 0.0 ? size.y / static_cast<double>(m_side) : 1.0;

    // Each cell's boxes, in order, one cell after another.
    const auto forEachCell = [this](const Span& span, auto&& visit) {
        for (std::size_t y = span[2]; y <= span[3]; ++y) {
            for (std::size_t x = span[0]; x <= span[1]; ++x)
                visit(y * m_side + x);
        }
    };
    std::vector<Span> spans;
    spans.reserve(boxes.size());
    std::vector<bool> isWide(boxes.size(), false);
    m_starts.assign(m_side * m_side + 1, 0);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const Span span = spanOf(boxes[i]);
        spans.push_back(span);
        if ((span[1] - span[0] + 1) * (span[3] - span[2] + 1) > kMostCellsOfABox) {
            m_wide.push_back(i);
            isWide[i] = true;
            continue;
        }
        forEachCell(span, [&](std::size_t cell) { ++m_starts[cell + 1]; });
    }
    std::partial_sum(m_starts.begin(), m_starts.end(), m_starts.begin());
    m_members.resize(m_starts.back());
    std::vector<std::size_t> filled(m_starts.begin(), m_starts.end() - 1);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (!isWide[i])
            forEachCell(spans[i], [&](std::size_t cell) { m_members[filled[cell]++] = i; });
    }
}

std::span<const std::size_t>::iterator PvGeBoxGrid::lowerBound(std::span<const std::size_t> members, std::size_t value)
{
    return std::lower_bound(members.begin(), members.end(), value);
}

std::size_t PvGeBoxGrid::cellOf(double offset, double cellSize) const
{
    return std::min(static_cast<std::size_t>(std::max(0.0, std::floor(offset / cellSize))), m_side - 1);
}

PvGeBoxGrid::Span PvGeBoxGrid::spanOf(const PvGeExtents2d& box) const
{
    return {column(box.minPoint().x), column(box.maxPoint().x), row(box.minPoint().y), row(box.maxPoint().y)};
}
