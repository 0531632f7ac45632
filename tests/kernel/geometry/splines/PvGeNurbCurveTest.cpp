#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/curves/PvGeEllipArc3d.h"
#include "kernel/geometry/curves/PvGeLine2d.h"
#include "kernel/geometry/curves/PvGeLineSeg3d.h"
#include "kernel/geometry/splines/PvGeNurbCurve2d.h"
#include "kernel/geometry/splines/PvGeNurbCurve3d.h"
#include "kernel/runtime/PvError.h"

#include <gtest/gtest.h>

namespace {

const PvGeTolerance kNear(1e-8);
const PvArray<PvGePoint3d> kZigzag = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {4, 1, 0}, {5, -2, 0}};

PvGeNurbCurve3d circle(double radius)
{
    return PvGeNurbCurve3d(PvGeEllipArc3d({}, PvGeVector3d::kXAxis, PvGeVector3d::kYAxis, radius, radius));
}

/// (t, t², t³) for t from 0 to 1.
PvGeNurbCurve3d twistedCubic()
{
    return PvGeNurbCurve3d({3, {0, 0, 0, 0, 1, 1, 1, 1}, {{0, 0, 0}, {1. / 3, 0, 0}, {2. / 3, 1. / 3, 0}, {1, 1, 1}}});
}

void expectTwistedCubic(const PvGeCurve3d& curve)
{
    for (const double share : {0., .2, .5, .9, 1.}) {
        const double t = std::lerp(curve.getInterval().lowerBound(), curve.getInterval().upperBound(), share);
        PvGeVector3d d[4];
        EXPECT_TRUE(curve.evalPoint(t, d).isEqualTo({t, t * t, t * t * t}, kNear)) << t;
        EXPECT_TRUE(d[0].isEqualTo({1, 2 * t, 3 * t * t}, kNear) && d[1].isEqualTo({0, 2, 6 * t}, kNear) &&
                    d[2].isEqualTo({0, 0, 6}, kNear) && d[3].isZeroLength())
            << t;
    }
}

TEST(NurbCurve, ACircleHasItsRadiusCurvatureAndLength)
{
    const PvGeNurbCurve3d curve = circle(5);
    EXPECT_EQ(curve.numControlPoints(), 9);
    for (double t = -7; t < 14; t += 0.37) {
        PvGeVector3d d[2];
        EXPECT_NEAR(curve.evalPoint(t, d).asVector().length(), 5, 1e-12);
        EXPECT_NEAR(d[0].crossProduct(d[1]).z / std::pow(d[0].length(), 3), 1 / 5., 1e-12);
    }
    EXPECT_NEAR(curve.length(), 10 * kPvPi, 1e-3);
    EXPECT_TRUE(curve.evalPoint(curve.paramOf({6, 8, 0})).isEqualTo({3, 4, 0}, PvGeTolerance(1e-6)));
}

TEST(NurbCurve, RefiningSplittingAndJoiningKeepTheShape)
{
    PvGeNurbCurve3d curve = twistedCubic();
    expectTwistedCubic(curve);
    for (const double knot : {.3, .3, .7})
        curve.insertKnot(knot);
    curve.addKnot(.7);
    EXPECT_EQ(curve.numControlPoints(), 7);
    expectTwistedCubic(curve);

    const auto pieces = curve.getSplitCurves(.3);
    EXPECT_EQ(pieces.first->getInterval(), PvGeInterval(0, .3));
    expectTwistedCubic(*pieces.first);
    expectTwistedCubic(*pieces.second);
    auto& front = static_cast<PvGeNurbCurve3d&>(*pieces.first);
    front.joinWith(static_cast<PvGeNurbCurve3d&>(*pieces.second));
    EXPECT_EQ(front.endParam(), 1);
    expectTwistedCubic(front);

    curve.elevateDegree(2);
    curve.hardTrimByParams(.8, .1);
    curve.reverseParam();
    EXPECT_EQ(curve.degree(), 5);
    EXPECT_TRUE(curve.evalPoint(.2).isEqualTo({.2, .04, .008}, kNear));
    EXPECT_THROW(curve.getSplitCurves(.9), PvError);
}

TEST(NurbCurve, UnclampedAndRingDefinitionsFollowTheUniformBasis)
{
    const PvArray<PvGePoint3d> square = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    const PvGeNurbCurve3d open(2, {0, 1, 2, 3, 4, 5, 6}, square);
    EXPECT_EQ(open.getInterval(), PvGeInterval(2, 4));
    EXPECT_EQ(open.controlPointAt(0), PvGePoint3d(1, 0, 0));
    EXPECT_EQ(open.evalPoint(9), PvGePoint3d(1, 2, 0));

    const PvGeNurbCurve3d ring(2, {0, 1, 2, 3, 4}, square, {}, true);
    EXPECT_EQ(ring.isPeriodic(), 4);
    EXPECT_EQ(ring.evalPoint(0), PvGePoint3d(1, 2, 0));
    EXPECT_EQ(ring.evalPoint(4e6 + 1), PvGePoint3d(0, 1, 0));
}

TEST(NurbCurve, RefusesDefinitionsThatMakeNoCurve)
{
    const PvGeNurbDefinition cases[] = {
        {3, {0, 0, 0, 0, 1, 1, 1, 1}, kZigzag},
        {7, {0, 1, 2, 3, 4}, kZigzag},
        {-2, {0, 1, 2, 3}, kZigzag},
        {1, {0, 0, 2, 1, 3, 4, 4}, kZigzag},
        {1, {0, 0, 1, NAN, 3, 4, 4}, kZigzag},
        {1, {0, 0, 1, 2, 3, 4, 4}, kZigzag, {1, 1}},
    };
    for (const PvGeNurbDefinition& definition : cases)
        EXPECT_THROW(PvGeNurbCurve3d{definition}, PvError) << &definition - cases;
}

/// The weights' sum of a quadratic Bezier curve is a(1 - t)^2 + 2bt(1 - t) + ct^2; with a and c above zero and b
/// below, its least value is (ac - b^2) / (a + c - 2b), so that it has a pole exactly where b^2 >= ac. Each basis
/// function of a uniform cubic curve peaks at 2/3: one weight w among ones leaves the sum at least 1 - (1 - w) 2/3,
/// which falls below zero where w < -1/2.
TEST(NurbCurve, APoleIsWhereTheWeightsSumToZero)
{
    const PvGeKnotVector bezier({0, 0, 0, 1, 1, 1});
    const PvArray<PvGePoint3d> three = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}};
    const auto uniformCubic = [](int count, int index, double weight) {
        PvGeNurbDefinition curve{.degree = 3};
        for (int i = 0; i < count + 4; ++i)
            curve.knots.append(i);
        for (int i = 0; i < count; ++i) {
            curve.controlPoints.push_back({static_cast<double>(i), static_cast<double>(i % 2), 0});
            curve.weights.push_back(i == index ? weight : 1);
        }
        return curve;
    };
    const struct {
        const char* name;
        PvGeNurbDefinition curve;
        bool hasPole;
    } kCases[] = {
        {"polynomial", {2, bezier, three}, false},
        {"weights of one sign", {2, bezier, three, {2, 1e-9, 1e6}}, false},
        {"weights all below zero", {2, bezier, three, {-1, -3, -1}}, false},
        {"a middle weight of zero", {2, bezier, three, {1, 0, 1}}, false},
        {"b^2 just below ac", {2, bezier, three, {1, -0.99, 1}}, false},
        {"b^2 = ac: the sum touches zero", {2, bezier, three, {1, -1, 1}}, true},
        {"b^2 just above ac", {2, bezier, three, {1, -1.01, 1}}, true},
        {"a first weight of zero", {2, bezier, three, {0, 1, 1}}, true},
        {"weights of opposite signs at the ends", {2, bezier, three, {1, 1, -1}}, true},
        {"one weight above -1/2 among a thousand", uniformCubic(1000, 500, -0.45), false},
        {"one weight below -1/2 among a thousand", uniformCubic(1000, 500, -0.55), true},
    };
    for (const auto& [name, curve, hasPole] : kCases)
        EXPECT_EQ(curve.hasPole(), hasPole) << name;
}

TEST(NurbCurve, FitCurvesPassThroughTheirPointsAndMeetTheirEndConditions)
{
    using enum FitKnotParameterization;
    for (const FitKnotParameterization parameterization : {kFitChord, kFitSqrtChord, kFitUniform}) {
        PvGeNurbCurve3d curve(PvGeFitData{
            .points = kZigzag, .startTangent = PvGeVector3d(0, 2, 0), .parameterization = parameterization});
        ASSERT_EQ(curve.numControlPoints(), 7);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(curve.evalPoint(curve.knotAt(i + 3)), kZigzag[i]);
        PvGeVector3d atEnd[2];
        curve.evalPoint(curve.endParam(), atEnd);
        EXPECT_EQ(curve.firstDerivativeAt(0), PvGeVector3d(0, 2, 0));
        EXPECT_TRUE(atEnd[1].isZeroLength());

        const PvGePoint3d early = curve.evalPoint(curve.endParam() * .1);
        curve.reverseParam();
        curve.transformBy(PvGeMatrix3d::scaling(4));
        const PvGeNurbCurve3d rebuilt(curve.getFitData());
        EXPECT_TRUE(rebuilt.evalPoint(rebuilt.endParam() * .9).isEqualTo(early * 4, kNear));
    }
    EXPECT_EQ(PvGeNurbCurve3d(PvGeFitData{{{0, 0, 0}, {0, 0, 0}, {4, 0, 0}}}).evalPoint(1), PvGePoint3d(1, 0, 0));
}

// Each point of a curve seen in perspective is its point divided by its own depth: a polynomial curve becomes
// rational, and one already rational keeps its weights multiplied by those depths.
TEST(NurbCurve, ACurveSeenInPerspectiveGoesThroughThePointsItsPointsAreSeenAt)
{
    PvGeMatrix3d perspective;
    perspective(3, 0) = 0.1;
    perspective(3, 2) = -0.25;
    for (const PvGeNurbCurve3d& original : {twistedCubic(), circle(2)}) {
        PvGeNurbCurve3d seen = original;
        seen.transformBy(PvGeMatrix3d::translation({0, 0, -1}));
        seen.transformBy(perspective);
        for (const double share : {0.1, 0.3, 0.5, 0.7, 0.9}) {
            const double t = std::lerp(original.startParam(), original.endParam(), share);
            const PvGePoint3d expected = perspective * (original.evalPoint(t) + PvGeVector3d(0, 0, -1));
            EXPECT_TRUE(seen.evalPoint(t).isEqualTo(expected, kNear)) << share;
        }
    }
}

TEST(NurbCurve, AFitToleranceSmoothsTheCurveWithinIt)
{
    const PvGeNurbCurve3d curve(PvGeFitData{.points = kZigzag, .tolerance = PvGeTolerance(.1)});
    for (int i = 1; i < 4; ++i)
        EXPECT_NEAR(curve.evalPoint(curve.knotAt(i + 3)).distanceTo(kZigzag[i]), .1, 1e-9);
}

TEST(NurbCurve, ClosedCurvesAreSmoothAcrossTheSeam)
{
    for (const int count : {2, 3, 5}) {
        PvGeNurbCurve3d curve(PvGeFitData{{kZigzag.begin(), kZigzag.begin() + count}});
        curve.convertToPeriodic();
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(curve.evalPoint(curve.knotAt(i + 3)), kZigzag[i]);
        PvGeVector3d before[2], after[2];
        EXPECT_EQ(curve.evalPoint(curve.endParam(), before), curve.evalPoint(0, after));
        EXPECT_TRUE(before[0].isEqualTo(after[0], kNear) && before[1].isEqualTo(after[1], kNear)) << count;
    }
    PvGeNurbCurve3d bridged = twistedCubic();
    bridged.makeClosed();
    EXPECT_TRUE(bridged.isClosed() && bridged.isPeriodic());
    EXPECT_TRUE(bridged.firstDerivativeAt(bridged.endParam()).isCodirectionalTo({1, 0, 0}, kNear));
    EXPECT_EQ(bridged.evalPoint(.5), PvGePoint3d(.5, .25, .125));
}

TEST(NurbCurve, SamplesKeepTheDeviationAndMissNoLocalBump)
{
    PvArray<PvGePoint3d> points;
    circle(100).getSamplePoints(5, 2, .01, points);
    for (std::size_t i = 1; i < points.size(); ++i)
        EXPECT_GT(pvMidpoint(points[i - 1], points[i]).asVector().length(), 100 - .01);
    EXPECT_THROW(circle(1).getSamplePoints(0, INFINITY, .01, points), PvError);
    circle(100).getSamplePoints(0, 2, 0, points);
    const std::size_t byDefault = points.size();
    circle(100).getSamplePoints(0, 2, NAN, points);
    EXPECT_EQ(points.size(), byDefault);

    PvGeNurbCurve3d line(PvGeLineSeg3d(PvGePoint3d(), PvGePoint3d(100, 0, 0)));
    for (const double knot : {.10, .11, .12})
        line.insertKnot(knot);
    line.setControlPointAt(2, {11, 7, 0});
    line.getSamplePoints(0, 1, .01, points);
    EXPECT_TRUE(points.contains(PvGePoint3d(11, 7, 0)));
}

TEST(NurbCurve, AClosedCurveIsSampledOnceRoundHoweverFarTheRangeReaches)
{
    const PvGeNurbCurve3d ring = circle(10);
    PvArray<PvGePoint3d> points;
    ring.getSamplePoints(ring.getInterval(), .01, points);
    const std::size_t onceRound = points.size();
    for (const auto& [from, to] : {std::pair(0., 1e12), {0., -1e18}, {1e12, 2e12}, {5., 5 + 3 * kPvTwoPi}}) {
        ring.getSamplePoints(from, to, .01, points);
        EXPECT_LE(points.size(), onceRound + 2) << from << ' ' << to;
        for (const PvGePoint3d& point : points)
            ASSERT_NEAR(point.asVector().length(), 10, 1e-6) << from << ' ' << to;
    }
}

/// A curve a trillion units out whose control points lie a few units of the last place apart, plain and weighted: its
/// points and samples stay within their box, its ends on its end points, and its tangents are those of the same curve
/// at the origin.
TEST(NurbCurve, ACurveFarOutKeepsTheDigitsOfItsOwnSize)
{
    constexpr double kFar = 1e12;
    const double unit = std::nextafter(kFar, INFINITY) - kFar;
    PvArray<PvGePoint3d> near, far;
    for (int i = 0; i < 8; ++i) {
        near.push_back({i * unit, (i % 2) * 4 * unit, 0});
        far.push_back(near.back() + PvGeVector3d(kFar, kFar, 0));
    }
    const PvGeKnotVector knots({0, 0, 0, 0, 1, 2, 3, 4, 5, 5, 5, 5});
    for (const bool isWeighted : {false, true}) {
        SCOPED_TRACE(isWeighted ? "weighted" : "plain");
        const PvArray<double> weights = isWeighted ? PvArray<double>{1, 3, .5, 2, 1, 4, .25, 1} : PvArray<double>{};
        const PvGeNurbCurve3d atOrigin(PvGeNurbDefinition{3, knots, near, weights});
        const PvGeNurbCurve3d farOut(PvGeNurbDefinition{3, knots, far, weights});
        EXPECT_EQ(farOut.evalPoint(0), far.front());
        EXPECT_EQ(farOut.evalPoint(5), far.back());
        PvArray<PvGePoint3d> samples;
        farOut.getSamplePoints(0, 5, 0, samples);
        for (const PvGePoint3d& sample : samples) {
            ASSERT_TRUE(sample.x >= kFar && sample.x <= kFar + 7 * unit) << sample.x - kFar;
            ASSERT_TRUE(sample.y >= kFar && sample.y <= kFar + 4 * unit) << sample.y - kFar;
        }
        for (const double t : {.5, 1.7, 3.2}) {
            PvGeVector3d nearTangent[1], farTangent[1];
            atOrigin.evalPoint(t, nearTangent);
            farOut.evalPoint(t, farTangent);
            EXPECT_TRUE(farTangent[0].isEqualTo(nearTangent[0], PvGeTolerance(1e-3 * unit))) << t;
        }
    }
}

TEST(NurbCurve, AParabolaInThePlaneMeetsALineAtItsRoots)
{
    const PvGePoint2d points[] = {{-2, 4}, {0, -4}, {2, 4}};
    PvGeNurbCurve2d parabola(2, {-2, -2, -2, 2, 2, 2}, points);
    parabola.translateBy({0, -1});
    const PvArray<double> roots = parabola.intersectWith(PvGeLine2d({}, PvGeVector2d::kXAxis));
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_NEAR(roots[0] * roots[1], -1, 1e-8);
    EXPECT_NEAR(roots[0] + roots[1], 0, 1e-8);
}

} // namespace
