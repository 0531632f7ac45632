#include "kernel/geometry/curves/PvGeCircArc2d.h"
#include "kernel/geometry/curves/PvGeCircArc3d.h"
#include "kernel/geometry/curves/PvGeEllipArc3d.h"
#include "kernel/geometry/curves/PvGeLine3d.h"
#include "kernel/geometry/curves/PvGeLineSeg3d.h"
#include "kernel/geometry/curves/derived/PvGeCachingCurve3d.h"
#include "kernel/geometry/curves/derived/PvGeCompositeCurve3d.h"
#include "kernel/geometry/curves/derived/PvGeLengthScaledCurve3d.h"
#include "kernel/geometry/curves/derived/PvGeOffsetCurve3d.h"
#include "kernel/geometry/curves/derived/PvGeSurfaceCurve2dTo3d.h"
#include "tests/kernel/geometry/curves/CurveTesting.h"

using namespace curveTesting;

TEST(PvGeCompositeCurve3d, WalksItsCurvesAsOne)
{
    const PvGeCompositeCurve3d hook({std::make_shared<PvGeLineSeg3d>(P3(-4, -2, 0), P3(0, -2, 0)),
                                     std::make_shared<PvGeLineSeg3d>(P3(0, -2, 0), P3(0, -2, 0)),
                                     std::make_shared<PvGeCircArc3d>(kO, kZ, kX, 2, -kPvHalfPi, kPvHalfPi)});
    EXPECT_NEAR(hook.length(), 4 + kPvTwoPi, kNear);
    const double apex = hook.paramAtLength(0.5, 2 + kPvPi);
    EXPECT_EQ(hook.evalPoint(apex), P3(2, 0, 0));
    EXPECT_EQ(hook.globalToLocalParam(apex).index, 2);
    EXPECT_NEAR(hook.paramAtLength(apex, 2 + kPvPi, false), 0.5, kNear);
    EXPECT_EQ(hook.evalPoint(hook.paramAtLength(0, 99)), P3(0, 2, 0));

    PvArray<P3> points;
    PvArray<double> params;
    hook.getSamplePoints(0.5, apex, 0.1, points, &params);
    EXPECT_EQ(points.front(), P3(-2, -2, 0));
    for (std::size_t i = 0; i < points.size(); ++i)
        EXPECT_EQ(points[i], hook.evalPoint(params[i]));
    EXPECT_PV_ERROR(PvGeCompositeCurve3d({std::make_shared<PvGeLine3d>(kO, kX)}), PvResult::InvalidInput);
}

TEST(PvGeCachingCurve3d, MeasuresAnEllipseToTheDeviationAsked)
{
    constexpr double kPerimeter = 9.688448220547675;
    const PvGeEllipArc3d ellipse(kO, kX, kY, 2, 1);
    const PvGeCachingCurve3d cached(ellipse, 1e-6);
    EXPECT_NEAR(cached.length(), kPerimeter, 1e-4);
    EXPECT_NEAR(cached.paramAtLength(kPvHalfPi, kPerimeter / 4), kPvPi, 1e-4);
    EXPECT_NEAR(cached.paramAtLength(kPvPi, kPerimeter / 4, false), kPvHalfPi, 1e-4);
    EXPECT_EQ(cached.paramAtLength(0, 99), kPvTwoPi);
}

TEST(PvGeLengthScaledCurve3d, StretchesLengthsButNotPoints)
{
    const PvGeLineSeg3d segment(kO, kX * 4);
    const PvGeLengthScaledCurve3d scaled(segment, 1.5);
    EXPECT_EQ(scaled.length(), 6);
    EXPECT_EQ(scaled.evalPoint(scaled.paramAtLength(0, 3)), P3(2, 0, 0));
}

TEST(PvGeOffsetCurve3d, OfACircleIsAConcentricCircle)
{
    const PvGeCircArc3d circle;
    const PvGeOffsetCurve3d outer(circle, kZ, -9);
    EXPECT_EQ(outer.evalPoint(0), P3(10, 0, 0));
    EXPECT_EQ(outer.firstDerivativeAt(0), kY * 10);
    EXPECT_NEAR(outer.length(), 10 * kPvTwoPi, 0.2);

    PvArray<P3> points;
    outer.getSamplePoints(outer.getInterval(), 0.01, points);
    for (std::size_t i = 1; i < points.size(); ++i)
        EXPECT_NEAR(pvMidpoint(points[i - 1], points[i]).distanceTo(kO), 10, 0.01);
}

TEST(PvGeSurfaceCurve2dTo3d, TracesItsParametersOnTheSurface)
{
    const PvGeSurfaceCurve2dTo3d curve(PvGeCircArc2d(), PvGePlane(P3(5, 0, 0), kY * 2, kZ));
    EXPECT_EQ(curve.evalPoint(kPvPi), P3(5, -2, 0));
    EXPECT_TRUE(curve.isClosed());
}
