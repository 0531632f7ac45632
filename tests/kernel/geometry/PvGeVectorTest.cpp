#include "kernel/geometry/PvGeAngles.h"
#include "kernel/geometry/PvGeError.h"
#include "tests/kernel/geometry/GeometryTesting.h"

#include <gtest/gtest.h>

namespace {

using V = PvGeVector3d;

TEST(PvGeVector, LengthNeitherOverflowsNorUnderflows)
{
    for (const double scale : {0.0, 1e-200, 1.0, 1e200}) {
        EXPECT_DOUBLE_EQ((V(2, 3, 6) * scale).length(), 7 * scale);
        EXPECT_DOUBLE_EQ((PvGeVector2d(3, 4) * scale).length(), 5 * scale);
    }
}

TEST(PvGeVector, AVectorWithoutDirectionIsReportedAndRelatesToNothing)
{
    for (V v : {V(1e-11, 0, 0), V(NAN, 0, 0)}) {
        EXPECT_EQ(geometryErrorOf([&] { return v.normal(); }), PvResult::InvalidInput);
        EXPECT_FALSE(v.tryNormalize());
        EXPECT_FALSE(v.isParallelTo(V::kXAxis));
        EXPECT_FALSE(v.isPerpendicularTo(V::kYAxis));
    }
}

TEST(PvGeVector, WorkGoesOnWhenTheErrorCallbackReturns)
{
    static PvResult seen;
    const auto previous = std::exchange(PvGeGlobals::errorCallback, [](PvResult code) { seen = code; });
    EXPECT_EQ(V(1e-11, 0, 0).normal().x, 1e-11);
    PvGeGlobals::errorCallback = previous;
    EXPECT_EQ(seen, PvResult::InvalidInput);
}

TEST(PvGeVector, AnglesTurnCounterClockwiseAboutTheReference)
{
    EXPECT_DOUBLE_EQ(V::kXAxis.angleTo({0, -2, 0}), kPvHalfPi);
    EXPECT_DOUBLE_EQ(V::kXAxis.angleTo({0, -2, 0}, V::kZAxis), 3 * kPvHalfPi);
    EXPECT_DOUBLE_EQ(V::kXAxis.angleTo({1, 1e-9, 0}), 1e-9);
    EXPECT_DOUBLE_EQ(PvGeVector2d(0, -1).angle(), 3 * kPvHalfPi);
    EXPECT_EQ(V(1, 0, 0).rotateBy(kPvTwoPi / 3, {1, 1, 1}), V::kYAxis);
    EXPECT_EQ(PvGePoint2d(2, 1).rotateBy(kPvHalfPi, {1, 1}), PvGePoint2d(1, 2));
}

} // namespace
