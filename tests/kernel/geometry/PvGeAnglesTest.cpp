#include "kernel/geometry/PvGeAngles.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    double from, to;
};

TEST(PvGeAngles, EllipseParametersAndAnglesConvertWithinTheirTurn)
{
    const double atanHalf = 0.4636476090008061;
    for (const Case c :
         {Case{kPvPi / 4, atanHalf}, {-kPvPi / 4, -atanHalf}, {7, 6.694104094404925}, {1.5 * kPvPi, 1.5 * kPvPi}}) {
        EXPECT_NEAR(pvEllipseParamToAngle(c.from, 0.5), c.to, 1e-12);
        EXPECT_NEAR(pvEllipseAngleToParam(c.to, 0.5), c.from, 1e-12);
    }
    EXPECT_EQ(pvEllipseParamToAngle(5e-11, 0.5), 0);
    EXPECT_EQ(pvEllipseAngleToParam(kPvTwoPi - 5e-11, 0.5), kPvTwoPi);
}

TEST(PvGeAngles, HalfATurnFromTheReferenceGoesToItsFarSide)
{
    EXPECT_DOUBLE_EQ(pvNearestEquivalentAngle(0, kPvPi), kPvTwoPi);
    EXPECT_DOUBLE_EQ(pvNearestEquivalentAngle(0, -kPvPi), -kPvTwoPi);
    EXPECT_EQ(pvNearestEquivalentAngle(0, kPvPi - 1e-9), 0);
}

TEST(PvGeAngles, NormalisingKeepsBothEndsOfTheTurn)
{
    for (const Case c : {Case{-1, kPvTwoPi - 1},
                         {1 - kPvTwoPi, 1},
                         {1 + 4 * kPvPi, 1 + kPvTwoPi},
                         {1 + 3 * kPvPi, 1 + kPvPi},
                         {1 - 5e-8, 1 - 5e-8}})
        EXPECT_NEAR(pvNormalizeAngleToTurn(1, 1e-7, c.from), c.to, 1e-12) << c.from;
    for (const double angle : {-1e-20, 1e300, -1e300, kPvTwoPi}) {
        EXPECT_GE(pvNormalizeAngle(angle), 0);
        EXPECT_LT(pvNormalizeAngle(angle), kPvTwoPi);
    }
}

TEST(PvGeAngles, HalvesRoundUp)
{
    for (const Case c : {Case{2.5, 3}, {2.4999, 2}, {-0.5, 0}, {-2.5, -2}, {0.49999999999999994, 0}})
        EXPECT_EQ(pvRoundHalfUp(c.from), c.to);
}

} // namespace
