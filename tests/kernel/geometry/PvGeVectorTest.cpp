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

/// Points apart by twice a tolerance of a hundred-thousandth of their size are distinct, and by half of it equal,
/// whatever that size: the squares of distances below 1e-160 are none, and every two points compared in squares were
/// equal. A deviation tells a curve from its chord as well.
TEST(PvGeVector, ToleranceTestsHoldAtEverySize)
{
    for (const double size : {1.0, 1e-100, 1e-160, 1e-200, 1e-280, 1e-300, 1e150, 1e200}) {
        SCOPED_TRACE(size);
        const double tolerance = 1e-5 * size;
        const PvGePoint3d point(size, -size, size / 2);
        const V off = V(0.6, 0.8, 0) * tolerance;
        EXPECT_FALSE(point.isEqualTo(point + off * 2, PvGeTolerance(tolerance)));
        EXPECT_TRUE(point.isEqualTo(point + off / 2, PvGeTolerance(tolerance)));
        const PvGePoint2d flat = point.convert2d();
        EXPECT_FALSE(flat.isEqualTo(flat + off.convert2d() * 2, PvGeTolerance(tolerance)));
        EXPECT_TRUE(flat.isEqualTo(flat + off.convert2d() / 2, PvGeTolerance(tolerance)));
        EXPECT_TRUE((off * 2).isLongerThan(tolerance));
        EXPECT_FALSE((off / 2).isLongerThan(tolerance));
        EXPECT_TRUE((off / 2).isNoLongerThan(tolerance));
    }
    EXPECT_TRUE(PvGePoint3d(1e-300, 0, 0).isEqualTo({1e-300, 0, 0}, PvGeGlobals::zeroTolerance));
    EXPECT_FALSE(PvGePoint3d(1e-300, 0, 0).isEqualTo({2e-300, 0, 0}, PvGeGlobals::zeroTolerance));
    EXPECT_FALSE(V(NAN, 0, 0).isLongerThan(1) || V(NAN, 0, 0).isNoLongerThan(1));
}

/// A vector of any length that keeps its digits has a direction: that of an arc 1e-300 across was taken for none.
TEST(PvGeVector, AVectorOfAnyNormalLengthHasADirection)
{
    for (const double length : {1e-300, 1e-307}) {
        V v(0, length, 0);
        EXPECT_DOUBLE_EQ(v.normalizeGetLength(), length);
        EXPECT_EQ(v, V::kYAxis);
    }
    V none(0, std::numeric_limits<double>::denorm_min(), 0);
    EXPECT_EQ(none.normalizeGetLength(), 0);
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
