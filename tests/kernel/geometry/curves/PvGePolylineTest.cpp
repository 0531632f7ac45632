#include "kernel/geometry/PvGeMatrix2d.h"
#include "kernel/geometry/curves/PvGeLine3d.h"
#include "kernel/geometry/curves/PvGePolyline3d.h"
#include "kernel/geometry/curves/PvGeSegmentChain2d.h"
#include "tests/kernel/geometry/curves/CurveTesting.h"

using namespace curveTesting;

namespace {

const Points2 kSquare{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
const std::vector kFirstSideRound{1.0};

} // namespace

TEST(PvGePolyline2d, TheParameterIsTheLengthAlongBulgesAndPastRepeatedVertices)
{
    PvGePolyline2d hook(Points2{{0, 0}, {2, 0}, {2, 0}, {2, 3}}, std::vector{1.0, 1.0});
    EXPECT_EQ(hook.getInterval(), PvGeInterval(0, kPvPi + 3));
    const std::pair<double, P2> cases[] = {{0, {0, 0}}, {kPvHalfPi, {1, -1}}, {kPvPi + 1, {2, 1}}};
    for (const auto& [param, point] : cases) {
        EXPECT_EQ(hook.evalPoint(param), point);
        EXPECT_NEAR(hook.paramOf(point), param, kNear);
    }
    EXPECT_FALSE(hook.isOn({1, 1}));
    EXPECT_PV_ERROR(hook.paramOf({1, 1}), PvResult::InvalidInput);
    EXPECT_PV_ERROR(hook.evalPoint(7), PvResult::InvalidInput);
    EXPECT_PV_ERROR(PvGePolyline2d().endPoint(), PvResult::InvalidIndex);
    EXPECT_EQ(hook.transformBy(PvGeMatrix2d::mirroring({}, {1, 0})).evalPoint(kPvHalfPi), P2(1, 1));
}

TEST(PvGePolyline2d, AClosedChainLeadsBackAndGoesRoundAgain)
{
    PvGeSegmentChain2d triangle(Points2{{0, 0}, {3, 0}, {3, 4}});
    triangle.setClosed(true);
    EXPECT_EQ(triangle.getInterval(), PvGeInterval(0, 12));
    EXPECT_EQ(triangle.endParam(), 7);
    EXPECT_EQ(triangle.evalPoint(9.5), P2(1.5, 2));
    EXPECT_EQ(triangle.evalPoint(12e14 + 4), P2(3, 1));
    EXPECT_PV_ERROR(triangle.evalPoint(INFINITY), PvResult::InvalidInput);
}

TEST(PvGePolyline2d, AreasCountBulges)
{
    const PvGePolyline2d square(kSquare), rounded(kSquare, kFirstSideRound), dented(kSquare, std::vector{-1.0});
    EXPECT_NEAR(*rounded.area(0, 0), 1 + kPvPi / 8, kNear);
    EXPECT_NEAR(*dented.area(0, 0), 1 - kPvPi / 8, kNear);
    EXPECT_NEAR(*square.area(0.5, 2.5), 0.5, kNear);
    EXPECT_NEAR(*rounded.area(0, kPvPi / 4), kPvPi / 16 - 0.125, kNear);
    EXPECT_FALSE(square.area(2, 1));
}

TEST(PvGePolyline2d, SamplesEachSegmentsShareWithThePolylinesParameters)
{
    PvArray<P2> points;
    PvArray<double> params;
    PvGePolyline2d(kSquare).getSamplePoints(0.5, 1.5, 0, points, &params);
    EXPECT_EQ(listOf(points), (Points2{{0.5, 0}, {1, 0}, {1, 0}, {1, 0.5}}));

    const PvGePolyline2d rounded(kSquare, kFirstSideRound);
    rounded.getSamplePoints(1, 3, 0.01, points, &params);
    ASSERT_GT(points.size(), 6u);
    for (std::size_t i = 0; i < points.size(); ++i)
        EXPECT_EQ(points[i], rounded.evalPoint(params[i]));
}

TEST(PvGePolyline3d, EvaluatesByLengthPastRepeatedVertices)
{
    PvGePolyline3d corner(Points3{kO, {3, 0, 0}, {3, 0, 0}, {3, 4, 0}, {3, 4, 0}});
    EXPECT_EQ(corner.evalPoint(5), P3(3, 2, 0));
    EXPECT_EQ(corner.pointAtParam(5).segment, 2);
    EXPECT_EQ(corner.evalPoint(7 + 1e-11), P3(3, 4, 0));
    EXPECT_EQ(corner.paramOf({3, 2, 1}), 5);
    EXPECT_EQ(corner.firstDerivativeAt(0), kX);
    EXPECT_EQ(corner.firstDerivativeAt(3), kY);
    EXPECT_EQ(corner.firstDerivativeAt(7), kY);
    for (const double outside : {-0.1, 7.1, double(NAN)})
        EXPECT_PV_ERROR(corner.evalPoint(outside), PvResult::InvalidInput);

    corner.setFitPointAt(0, {-1, 0, 0});
    EXPECT_EQ(corner.length(), 8);
    corner.scaleBy(2);
    EXPECT_EQ(corner.length(), 16);
}

TEST(PvGePolyline3d, SamplesItsVerticesBetweenTheEnds)
{
    const PvGePolyline3d square(Points3{kO, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, kO});
    PvArray<P3> points;
    PvArray<double> params;
    square.getSamplePoints(0.5, 3, 0, points, &params);
    EXPECT_EQ(listOf(points), (Points3{{0.5, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}));
    EXPECT_EQ(listOf(params), (std::vector{0.5, 1.0, 2.0, 3.0}));
    EXPECT_EQ(square.area(0, 4), 1);
    EXPECT_EQ(square.area(0.5, 2.5), 0.5);
}

TEST(PvGePolyline3d, TellsPlanarFromTwisted)
{
    const PvGePolyline3d zigzag(Points3{kO, {1, 0, 1}, {2, 0, 0}, {3, 0, 1}});
    EXPECT_TRUE(zigzag.isPlanar().value().normal().isParallelTo(kY));
    EXPECT_FALSE(zigzag.isLinear());
    const PvGePolyline3d straight(Points3{kO, {1, 1, 1}, {2, 2, 2}});
    EXPECT_TRUE(straight.isPlanar().value().isOn({2, 2, 2}));
    EXPECT_TRUE(straight.isLinear());
    const PvGePolyline3d twisted(Points3{kO, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}});
    EXPECT_FALSE(twisted.isPlanar());
    EXPECT_FALSE(twisted.area(0, 0));
}
