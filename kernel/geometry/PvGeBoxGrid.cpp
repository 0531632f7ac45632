#include "kernel/geometry/PvGeBoxGrid.h"

#include <array>
#include <cmath>

namespace {

constexpr std::size_t kMostSide = 256;
constexpr std::size_t kMostCellsOfABox = 16;

PvGeExtents2d wholeOf(std::span<const PvGeExtents2d> boxes)
{
    PvGeExtents2d whole;
    for (const PvGeExtents2d& box : boxes)
        whole.addExt(box);
    return whole;
}

std::size_t sideFor(std::size_t boxes)
{
    const auto side = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(boxes))));
    return std::clamp<std::size_t>(side, 1, kMostSide);
}

/// First and last column, first and last row.
using Span = std::array<std::size_t, 4>;

Span spanOf(const PvGeGridCells& cells, const PvGeExtents2d& box)
{
    return {cells.column(box.minPoint().x), cells.column(box.maxPoint().x), cells.row(box.minPoint().y),
            cells.row(box.maxPoint().y)};
}

bool isWide(const Span& span)
{
    return (span[1] - span[0] + 1) * (span[3] - span[2] + 1) > kMostCellsOfABox;
}

} // namespace

PvGeBoxGrid::PvGeBoxGrid(std::span<const PvGeExtents2d> boxes)
    : m_cells(wholeOf(boxes), sideFor(boxes.size())),
      m_members(m_cells.count(), boxes.size(), [&](std::size_t box, auto&& add) {
          const Span span = spanOf(m_cells, boxes[box]);
          if (isWide(span))
              return;
          for (std::size_t row = span[2]; row <= span[3]; ++row) {
              for (std::size_t column = span[0]; column <= span[1]; ++column)
                  add(m_cells.cellAt(column, row));
          }
      })
{
    for (std::size_t box = 0; box < boxes.size(); ++box) {
        if (isWide(spanOf(m_cells, boxes[box])))
            m_wide.push_back(box);
    }
}
