#include "kernel/geometry/PvGeAngles.h"
#include "kernel/geometry/PvGeBoundBlock3d.h"
#include "kernel/geometry/PvGeInterval.h"
#include "kernel/geometry/PvGeMatrix3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(PvGeExtents3d, AnEmptyBoxStaysEmptyAndAddsNothing)
{
    PvGeExtents3d empty;
    empty.transformBy(PvGeMatrix3d::scaling(-1));
    empty.expandBy({1, 1, 1});
    EXPECT_FALSE(empty.isValidExtents());

    PvGeExtents3d box;
    box.addPoint({1e30, 2, 3});
    box.addExt(empty);
    EXPECT_EQ(box, PvGeExtents3d({1e30, 2, 3}, {1e30, 2, 3}));
}

TEST(PvGeExtents3d, TransformedBoxHoldsAllItsCorners)
{
    PvGeExtents3d box({0, 0, 0}, {2, 1, 0});
    box.transformBy(PvGeMatrix3d::rotation(kPvHalfPi, PvGeVector3d::kZAxis));
    EXPECT_EQ(box, PvGeExtents3d({-1, 0, 0}, {0, 2, 0}));

    PvGeMatrix3d perspective;
    perspective(3, 2) = -0.5;
    box.set({0, 0, 0}, {1, 1, 1});
    box.transformBy(perspective);
    EXPECT_EQ(box, PvGeExtents3d({0, 0, 0}, {2, 2, 2}));
}

/// The corners of an empty box lie at the limit, so a box that reaches it is no more a place than the empty one.
TEST(PvGeExtents3d, ABoxThatReachesTheCoordinateLimitOrIsNoNumberIsNoPlace)
{
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    const double justBelow = std::nextafter(kPvCoordinateLimit, 0.0);
    const struct {
        PvGeExtents3d box;
        bool isWithin;
    } kCases[] = {
        {{{-justBelow, -justBelow, -justBelow}, {justBelow, justBelow, justBelow}}, true},
        {{{0, 0, 0}, {kPvCoordinateLimit, 1, 1}}, false},
        {{{0, -kPvCoordinateLimit, 0}, {1, 1, 1}}, false},
        {{{1e100, 4.8e-283, 1e100}, {1e100, 4.8e-283, 1e100}}, false},
        {{{0, 0, 0}, {1, 1, kInfinity}}, false},
        {{{kNaN, 0, 0}, {1, 1, 1}}, false},
        {{{0, 0, 0}, {1, kNaN, 1}}, false},
        {PvGeExtents3d(), false},
    };
    for (const auto& [box, isWithin] : kCases)
        EXPECT_EQ(box.isWithinCoordinateLimit(), isWithin) << box.minPoint().x << " " << box.maxPoint().y;
}

TEST(PvGeBoundBlock3d, ATurnedBlockStaysTightUntilItIsMadeABox)
{
    for (const double thickness : {0.0, 1.0}) {
        PvGeBoundBlock3d diamond({1, 1, thickness}, {-1, -1, 0});
        diamond.transformBy(PvGeMatrix3d::rotation(kPvPi / 4, PvGeVector3d::kZAxis));
        const PvGeBoundBlock3d corner({1, 1, 0}, {2, 2, 0});
        EXPECT_FALSE(diamond.isBox());
        EXPECT_TRUE(diamond.contains({1.4, 0, 0}));
        EXPECT_FALSE(diamond.contains({1, 1, 0}));
        EXPECT_TRUE(diamond.isDisjoint(corner));
        diamond.setToBox(true);
        EXPECT_FALSE(diamond.isDisjoint(corner));
    }
}

TEST(PvGeBoundBlock3d, BecomesABoxOnlyWhenEverySideLiesAlongAnAxis)
{
    using V = PvGeVector3d;
    struct Case {
        V side1, side2, side3;
        bool becomesBox;
    };
    const Case kCases[] = {
        {{2, 0, 0}, {0, 3, 0}, {0, 0, 0}, true},
        {{0, 3, 0}, {0, 0, -1}, {2, 0, 0}, true},
        {{2, 0, 0}, {1, 1, 0}, {0, 0, 1}, false},
    };
    for (const Case& c : kCases) {
        PvGeBoundBlock3d diamond({1, 1, 1}, {-1, -1, 0});
        diamond.transformBy(PvGeMatrix3d::rotation(kPvPi / 4, PvGeVector3d::kZAxis));
        const PvGePoint3d base = diamond.basePoint();
        diamond.setToBoxIfAxisAligned(c.side1, c.side2, c.side3);
        EXPECT_EQ(diamond.isBox(), c.becomesBox) << c.side1.x << " " << c.side2.x;
        // The box is the one around the block, whatever sides were tested.
        EXPECT_EQ(diamond.basePoint() == base, !c.becomesBox);
        EXPECT_EQ(diamond.contains({1, 1, 0}), c.becomesBox);
    }
}

TEST(PvGeInterval, IntersectionRespectsOpenSides)
{
    EXPECT_EQ(PvGeInterval().setLower(-3).intersectWith(PvGeInterval().setUpper(-1)), PvGeInterval(-3, -1));
    EXPECT_EQ(PvGeInterval(1, 2).intersectWith({}), PvGeInterval(1, 2));
    EXPECT_FALSE(PvGeInterval(1, 2).intersectWith({3, 4}));
}

} // namespace
