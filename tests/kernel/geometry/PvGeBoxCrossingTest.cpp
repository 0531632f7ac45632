#include "kernel/geometry/PvGeBoxCrossing.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr double kEndless = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

/// Segments, rays and endless lines against the box from (0, 0) to (10, 4), whose crossings follow from where the
/// line meets x = 0, x = 10, y = 0 and y = 4.
TEST(PvGeCrossBox, KeepsThePartOfALineWithinTheBoxAndNamesTheSidesThatCutIt)
{
    using enum PvGeBoxSide;
    const struct {
        const char* name;
        PvGePoint3d origin;
        PvGeVector3d along;
        double first, last;
        std::optional<PvGeBoxCrossing> expected;
    } kCases[] = {
        {"a segment across", {-10, 2, 0}, {30, 0, 0}, 0, 1, PvGeBoxCrossing{1.0 / 3, 2.0 / 3, Left, Right}},
        {"a segment within", {1, 1, 0}, {2, 2, 0}, 0, 1, PvGeBoxCrossing{0, 1, None, None}},
        {"a segment that leaves at the top", {5, 2, 5}, {0, 4, 1}, 0, 1, PvGeBoxCrossing{0, 0.5, None, Top}},
        {"a segment that ends short", {-10, 2, 0}, {5, 0, 0}, 0, 1, std::nullopt},
        {"a segment that ends on the side", {-10, 2, 0}, {10, 0, 0}, 0, 1, PvGeBoxCrossing{1, 1, Left, None}},
        {"a diagonal through the corner", {-1, -1, 0}, {2, 2, 0}, 0, 1, PvGeBoxCrossing{0.5, 1, Left, None}},
        {"a ray out of the box", {5, 2, 0}, {-1, 1, 0}, 0, kEndless, PvGeBoxCrossing{0, 2, None, Top}},
        {"a ray away from the box", {5, 6, 0}, {0, 1, 0}, 0, kEndless, std::nullopt},
        {"an endless line across", {5, 2, 0}, {0, -1, 0}, -kEndless, kEndless, PvGeBoxCrossing{-2, 2, Top, Bottom}},
        {"an endless line beside it", {11, 2, 0}, {0, 1, 0}, -kEndless, kEndless, std::nullopt},
        {"a point within", {5, 2, 0}, {0, 0, 0}, 0, 1, PvGeBoxCrossing{0, 1, None, None}},
        {"a point that is no number", {kNaN, 2, 0}, {0, 0, 0}, 0, 1, std::nullopt},
        {"a direction that is no number", {5, 2, 0}, {kNaN, 0, 0}, 0, 1, std::nullopt},
    };
    for (const auto& [name, origin, along, first, last, expected] : kCases) {
        SCOPED_TRACE(name);
        const std::optional<PvGeBoxCrossing> crossing = pvGeCrossBox(origin, along, 0, 0, 10, 4, first, last);
        ASSERT_EQ(crossing.has_value(), expected.has_value());
        if (!expected)
            continue;
        EXPECT_DOUBLE_EQ(crossing->first, expected->first);
        EXPECT_DOUBLE_EQ(crossing->last, expected->last);
        EXPECT_EQ(crossing->firstSide, expected->firstSide);
        EXPECT_EQ(crossing->lastSide, expected->lastSide);
    }
}

} // namespace
