#include "kernel/geometry/curves/PvGeCircArc3d.h"
#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/curves/PvGeEllipArc3d.h"
#include "kernel/geometry/curves/PvGeLine3d.h"
#include "kernel/geometry/curves/PvGeLineSeg3d.h"
#include "tests/kernel/geometry/curves/CurveTesting.h"

#include <limits>

using namespace curveTesting;

TEST(PvGeCircArc3d, PassesThroughThreePoints)
{
    const P3 a(1, 0, 0), b(0, 1, 0), c(0, 0, 1);
    const PvGeCircArc3d arc(a, b, c);
    EXPECT_EQ(arc.center(), P3(1, 1, 1) / 3);
    EXPECT_EQ(arc.normal(), V3(1, 1, 1).normal());
    EXPECT_EQ(arc.startPoint(), a);
    EXPECT_EQ(arc.endPoint(), c);
    EXPECT_NEAR(arc.paramOf(b), kPvTwoPi / 3, kNear);
    EXPECT_NEAR(arc.length(), std::sqrt(2.0 / 3) * kPvTwoPi * 2 / 3, kNear);
    EXPECT_FALSE(PvGeCircArc3d::throughPoints(a, b, pvMidpoint(a, b)));
    EXPECT_PV_ERROR(PvGeCircArc3d(a, a, b), PvResult::InvalidInput);
}

TEST(PvGeCircArc3d, AnglesWrapIntoTheArc)
{
    PvGeCircArc3d arc;
    EXPECT_NEAR(arc.setAngles(0, -kPvHalfPi).sweep(), 3 * kPvHalfPi, kNear);
    EXPECT_NEAR(arc.setAngles(0, -5 * kPvHalfPi).sweep(), 3 * kPvHalfPi, kNear);
    EXPECT_EQ(arc.setAngles(1, 1).sweep(), 0);
    arc.setAngles(3 * kPvHalfPi, kPvHalfPi);
    EXPECT_NEAR(arc.paramOf({1, 0, 5}), kPvTwoPi, kNear);
    EXPECT_NEAR(arc.paramOf({-1, 0, 0}), kPvPi, kNear);
    EXPECT_TRUE(arc.isOn({1, 0, 0}));
    EXPECT_FALSE(arc.isOn({-1, 0, 0}));
    EXPECT_EQ(arc.getGeomExtents(), PvGeExtents3d({0, -1, 0}, {1, 1, 0}));
}

TEST(PvGeCircArc3d, TransformsAndReversesPointForPoint)
{
    const PvGeCircArc3d arc({1, 2, 3}, kZ, kY, 2, 1, 3);
    for (const PvGeMatrix3d& matrix : {PvGeMatrix3d::rotation(1, {1, 2, 3}) * PvGeMatrix3d::scaling(3),
                                       PvGeMatrix3d::mirroring(PvGePlane(kO, V3(1, 1, 2)))}) {
        PvGeCircArc3d image = arc;
        image.transformBy(matrix);
        EXPECT_EQ(image.startPoint(), matrix * arc.startPoint());
        EXPECT_EQ(image.endPoint(), matrix * arc.endPoint());
    }
    PvGeCircArc3d reversed = arc;
    reversed.reverseParam();
    EXPECT_EQ(reversed.evalPoint(reversed.startAng() + 0.5), arc.evalPoint(2.5));
}

TEST(PvGeCircArc3d, DerivativesCycle)
{
    std::vector<V3> derivatives(5);
    PvGeCircArc3d(kO, kZ, 2).evalPoint(0, derivatives);
    EXPECT_EQ(derivatives, (std::vector{kY * 2, kX * -2, kY * -2, kX * 2, kY * 2}));
}

TEST(PvGeCircArc3d, TheDeviationDecidesTheNumberOfChords)
{
    const PvGeCircArc3d circle(kO, kZ, 10);
    const std::pair<double, std::size_t> cases[] = {{0, 32}, {NAN, 32}, {1e-9, 1000}, {0.01, 71}, {5, 8}, {20, 4}};
    PvArray<P3> points;
    for (const auto& [deviation, chords] : cases) {
        circle.getSamplePoints(0, kPvTwoPi, deviation, points);
        EXPECT_EQ(points.size(), chords + 1) << deviation;
        for (const P3& point : points)
            EXPECT_NEAR(point.distanceTo(kO), 10, kNear);
    }
}

TEST(PvGeCircArc3d, WildAnglesNeitherHangNorExhaustMemory)
{
    PvArray<P3> points;
    for (const double wild : {1e12, -1e18, 1e300}) {
        for (const PvGeCircArc3d& arc :
             {PvGeCircArc3d(kO, kZ, kX, 1, 0, wild), PvGeCircArc3d(kO, kZ, kX, 1, wild, 1)}) {
            arc.getSamplePoints(arc.getInterval(), 1e-9, points);
            EXPECT_LE(points.size(), 2001u);
            EXPECT_TRUE(std::isfinite(arc.paramOf({0, 1, 0})));
            EXPECT_TRUE(arc.getGeomExtents().isValidExtents());
        }
    }
    for (const double wild : {INFINITY, -INFINITY, NAN}) {
        const PvGeCircArc3d arc(kO, kZ, kX, 1, 0, wild);
        EXPECT_PV_ERROR(arc.getSamplePoints(arc.getInterval(), 0.1, points), PvResult::InvalidInput);
    }
}

TEST(PvGeCircArc3d, MeetsPlanesLinesAndArcs)
{
    const PvGeCircArc3d circle(kO, kZ, 5), upper(kO, kZ, kX, 5, 0, kPvPi);
    EXPECT_EQ(listOf(circle.intersectWith(PvGePlane({3, 0, 0}, kX))), (Points3{{3, 4, 0}, {3, -4, 0}}));
    EXPECT_EQ(listOf(upper.intersectWith(PvGePlane(kO, kX))), (Points3{{0, 5, 0}}));
    EXPECT_TRUE(circle.intersectWith(PvGePlane()).empty());

    EXPECT_EQ(listOf(circle.intersectWith(PvGeLine3d(kO, -kX))), (Points3{{-5, 0, 0}, {5, 0, 0}}));
    EXPECT_EQ(listOf(circle.intersectWith(PvGeLine3d(P3(3, 4, 0), V3(1, 0, 1)))), (Points3{{3, 4, 0}}));
    EXPECT_TRUE(circle.intersectWith(PvGeLine3d(kO, kZ)).empty());

    EXPECT_EQ(listOf(circle.intersectWith(PvGeCircArc3d({8, 0, 0}, kZ, 5))), (Points3{{4, 3, 0}, {4, -3, 0}}));
    EXPECT_EQ(listOf(circle.intersectWith(PvGeCircArc3d({10, 0, 0}, kZ, 5))), (Points3{{5, 0, 0}}));
    EXPECT_EQ(listOf(circle.intersectWith(PvGeCircArc3d(kO, kY, 5))), (Points3{{-5, 0, 0}, {5, 0, 0}}));
    EXPECT_TRUE(circle.intersectWith(circle).empty());
    EXPECT_TRUE(circle.intersectWith(PvGeCircArc3d({5, 0, 0}, kX, 5)).empty());
}

TEST(PvGeCircArc3d, AppearsToCrossASegmentAboveIt)
{
    const auto pairs = PvGeCircArc3d(kO, kZ, 5).projIntersectWith(PvGeLineSeg3d(P3(0, 3, 2), P3(8, 3, 6)), kZ);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].onThis, P3(4, 3, 0));
    EXPECT_EQ(pairs[0].onOther, P3(4, 3, 4));
}

TEST(PvGeCircArc3d, FindsThePointClosestToAPlane)
{
    const PvGeCircArc3d upper(kO, kZ, kX, 5, 0, kPvPi);
    const std::pair<PvGePlane, P3> cases[] = {
        {{{0, 0, 9}, kZ}, {5, 0, 0}}, {{{0, 9, 0}, kY}, {0, 5, 0}},  {{{3, 0, 0}, kX}, {3, 4, 0}},
        {{{0, 3, 0}, kY}, {4, 3, 0}}, {{{0, -1, 0}, kY}, {5, 0, 0}}, {{{-9, -9, 0}, V3(1, 1, 0)}, {-5, 0, 0}},
    };
    for (const auto& [plane, expected] : cases) {
        EXPECT_EQ(upper.closestPointToPlane(plane).onThis, expected);
        EXPECT_EQ(upper.closestPointToPlane(plane).onOther, expected.orthoProject(plane));
    }
}

/// The closed form against the ellipse's own search for its extreme points, which the circle's box was once taken from:
/// the same box to the rounding of the coordinates, and exactly the centre plus and less the radius in the plane of an
/// axis-aligned circle, so that no drawing's extents move.
TEST(PvGeCircArc3d, AWholeCircleReachesTheSineOfEachAxisToItsNormalTimesItsRadius)
{
    struct Case {
        P3 center;
        V3 normal;
        double radius;
    };
    const Case cases[] = {
        {{1, 2, 3}, kZ, 2},
        {{-7, 0.5, 0}, -kZ, 0.25},
        {{1e15, -1e15, 4}, kZ, 3},
        {{0, 0, 0}, kX, 1e-12},
        {{5, 5, 5}, -kY, 1e9},
        {{1, 2, 3}, V3(1, 2, 3), 2},
        {{100, -3, 0.5}, V3(-1, 1, 0), 7},
        {{0, 0, 0}, V3(1e-9, 0, 1), 10},
        {{2e14, 3, -4e10}, V3(0.3, -0.4, 0.5), 123.456},
    };
    for (const auto& [center, normal, radius] : cases) {
        const V3 unit = normal.normal();
        const PvGeCircArc3d circle(center, unit, radius);
        const PvGeExtents3d box = circle.getGeomExtents();
        EXPECT_EQ(box, PvGeCircArc3d::circleExtents(center, unit, radius));
        const PvGeExtents3d searched = PvGeEllipArc3d(circle).getGeomExtents();
        const bool isAlongAnAxis = (unit.x != 0) + (unit.y != 0) + (unit.z != 0) == 1;
        const double rounding = 8 * std::numeric_limits<double>::epsilon() * (center.asVector().length() + radius);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(box.minPoint()[axis], searched.minPoint()[axis], rounding) << axis << " of " << radius;
            EXPECT_NEAR(box.maxPoint()[axis], searched.maxPoint()[axis], rounding) << axis << " of " << radius;
            if (isAlongAnAxis) {
                const double reach = unit[axis] == 0 ? radius : 0;
                EXPECT_EQ(box.minPoint()[axis], center[axis] - reach) << axis << " of " << radius;
                EXPECT_EQ(box.maxPoint()[axis], center[axis] + reach) << axis << " of " << radius;
            }
        }
    }
}

TEST(PvGeCircArc3d, AWholeCircleFromAnyStartHasTheBoxOfItsSamples)
{
    const PvGeCircArc3d circle(P3(3, -2, 1), V3(2, -1, 4).normal(), V3(1, 2, 0).normal(), 5, 1.25, 1.25 + kPvTwoPi);
    PvArray<P3> samples;
    circle.getSamplePoints(circle.getInterval(), 1e-7, samples);
    PvGeExtents3d sampled;
    sampled.addPoints(samples);
    const PvGeExtents3d box = circle.getGeomExtents();
    EXPECT_TRUE(box.contains(sampled));
    // An extreme lies within half a step of a sample, and the rim falls away from it by the cosine of that.
    const double halfStep = kPvPi / static_cast<double>(samples.size() - 1);
    const double sag = circle.radius() * (1 - std::cos(halfStep)) + kNear;
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(box.minPoint()[axis], sampled.minPoint()[axis], sag) << axis;
        EXPECT_NEAR(box.maxPoint()[axis], sampled.maxPoint()[axis], sag) << axis;
    }
}
