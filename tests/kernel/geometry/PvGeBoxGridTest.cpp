#include "kernel/geometry/PvGeBoxGrid.h"

#include <gtest/gtest.h>

namespace {

TEST(PvGeBoxGrid, AsksOnlyTheBoxesNearAPoint)
{
    // A box round 100 by 100 unit boxes, then those, on a grid of 101 by 101 cells: the middle of each small box is in
    // a cell that at most four of them reach, with the big box besides, where a look at every box before it would ask
    // 5,000 on average.
    constexpr int kSide = 100;
    std::vector<PvGeExtents2d> boxes{{{-1, -1}, {2 * kSide + 1, 2 * kSide + 1}}};
    for (int x = 0; x < kSide; ++x) {
        for (int y = 0; y < kSide; ++y)
            boxes.push_back({PvGePoint2d(2 * x, 2 * y), PvGePoint2d(2 * x + 1, 2 * y + 1)});
    }
    const PvGeBoxGrid grid(boxes);
    std::size_t work = 0;
    for (std::size_t i = 1; i < boxes.size(); ++i) {
        const PvGePoint2d corner = boxes[i].minPoint() + PvGeVector2d(0.5, 0.5);
        const auto holder = grid.nearestBefore(
            corner, i, work, SIZE_MAX, [&](std::size_t candidate) { return boxes[candidate].contains(corner); });
        EXPECT_EQ(holder, 0u) << i;
    }
    EXPECT_LE(work, 5 * boxes.size());

    // Asked for no more work than it has done, it answers nothing.
    EXPECT_FALSE(grid.nearestBefore({1.5, 1.5}, boxes.size(), work, work, [](std::size_t) { return true; }));
}

} // namespace
