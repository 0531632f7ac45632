#include "kernel/geometry/PvGeBoundBlock3d.h"
#include "kernel/geometry/PvGeError.h"
#include "kernel/geometry/curves/PvGeCircArc3d.h"
#include "kernel/geometry/curves/PvGeLine3d.h"
#include "kernel/geometry/curves/PvGePointOnCurve.h"
#include "tests/kernel/geometry/curves/CurveTesting.h"

using namespace curveTesting;

namespace {

/// A curve that has nothing but its points, so that every answer comes from the general algorithms.
class Graph final : public PvGeCurve3d
{
public:
    explicit Graph(double (*function)(double)) : m_function(function) {}
    PvGeEntityKind type() const override { return PvGeEntityKind::kCurve3d; }
    PvGeInterval getInterval() const override { return {-1, 1}; }
    using PvGeCurve3d::evalPoint;
    P3 evalPoint(double t) const override { return {t, m_function(t), 0}; }

private:
    double (*m_function)(double);
};

const Graph kParabola([](double x) { return x * x; });
const Graph kVee([](double x) { return std::abs(x) * 0.75; });

} // namespace

TEST(PvGeCurve, SamplesStayWithinTheDeviationEvenWhereTheCurveCrossesItsChord)
{
    const Graph cubic([](double x) { return x * x * x; });
    PvArray<P3> points{kO};
    PvArray<double> params{7.0};
    cubic.getSamplePoints(-1, 1, 1e-3, points, &params);
    ASSERT_EQ(points.size(), params.size());
    EXPECT_EQ(params.front(), -1);
    EXPECT_EQ(params.back(), 1);
    for (std::size_t i = 1; i < points.size(); ++i) {
        EXPECT_LT(params[i - 1], params[i]);
        EXPECT_LE(pvMidpoint(points[i - 1], points[i]).distanceTo(cubic.evalPoint((params[i - 1] + params[i]) / 2)),
                  1e-3);
    }
}

TEST(PvGeCurve, StraightAndUndefinedCurvesAreNotSubdivided)
{
    PvArray<P3> points;
    Graph([](double) { return 2.0; }).getSamplePoints(-1, 1, 0, points);
    EXPECT_EQ(points.size(), 2u);
    Graph([](double) { return std::nan(""); }).getSamplePoints(-1, 1, 0, points);
    EXPECT_EQ(points.size(), 2u);
    EXPECT_PV_ERROR(kParabola.getSamplePoints(0, INFINITY, 0.1, points), PvResult::InvalidInput);
}

TEST(PvGeCurve, UniformSamplesLeaveOutTheRepeatedEndOfAClosedCurve)
{
    const PvGeCircArc3d circle;
    const PvGeLine3d line(kO, kX);
    const struct {
        const PvGeCurve3d& curve;
        int asked;
        std::size_t given;
    } cases[] = {{kParabola, 10, 10}, {circle, 10, 9}, {kParabola, 1, 1}, {kParabola, 0, 0}, {line, 10, 0}};
    PvArray<P3> points;
    for (const auto& c : cases) {
        c.curve.getSamplePoints(c.asked, points);
        EXPECT_EQ(points.size(), c.given);
    }
    circle.getSamplePoints(5, points);
    EXPECT_EQ(listOf(points), (Points3{{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}}));
}

TEST(PvGeCurve, WalksItsLengthBothWays)
{
    EXPECT_NEAR(kVee.length(), 2.5, kNear);
    EXPECT_NEAR(kVee.paramAtLength(-1, 1.875), 0.5, kNear);
    EXPECT_NEAR(kVee.paramAtLength(1, 1.875, false), -0.5, kNear);
    EXPECT_EQ(kVee.paramAtLength(0, 9), 1);
    EXPECT_PV_ERROR(kVee.paramAtLength(0, 9, false), PvResult::InvalidInput);
}

TEST(PvGeCurve, AnswersQuestionsOfShapeFromItsSamples)
{
    const PvGeTolerance coarse(1e-10, 1e-6);
    EXPECT_NEAR(*kParabola.area(-1, 1, coarse), 4.0 / 3, 1e-5);
    EXPECT_NEAR(*kParabola.area(0, 1, coarse), 1.0 / 6, 1e-5);
    EXPECT_NEAR(kParabola.distanceTo({0, 1, 0}, coarse), std::sqrt(0.75), 1e-5);
    EXPECT_FALSE(kVee.isLinear());
    EXPECT_TRUE(kVee.isCoplanarWith(PvGeCircArc3d()));
    EXPECT_FALSE(kVee.isCoplanarWith(PvGeCircArc3d({0, 0, 1}, kZ, 1)));
    EXPECT_EQ(kVee.orthoBoundBlock().extents(), PvGeExtents3d({-1, 0, 0}, {1, 0.75, 0}));
    EXPECT_EQ(PvGeCircArc3d({1, 2, 3}, kZ, 0).closestPointTo(kO), P3(1, 2, 3));
}

TEST(PvGeCurve, AMissingOperationNamesItselfAndTheKind)
{
    PvGeLine3d line(kO, kX);
    try {
        line.reverseParam();
        FAIL();
    } catch (const PvError& error) {
        EXPECT_EQ(error.description(), u"Not implemented yet method PvGeCurve3d::reverseParam for Ge type kLine3d");
    }
    EXPECT_PV_ERROR(line.length(), PvResult::NotImplementedYet);

    const auto throwing = std::exchange(
        PvGeGlobals::errorCallback, +[](PvResult) {});
    EXPECT_FALSE(line.setInterval({0, 1}));
    PvGeGlobals::errorCallback = throwing;
}

TEST(PvGePointOnCurve, EvaluatesAndComparesThroughItsCurve)
{
    const PvGeCircArc3d circle, twin, larger(kO, kZ, 2);
    PvGePointOnCurve3d point;
    EXPECT_PV_ERROR(point.point(), PvResult::NotInitializedYet);
    EXPECT_FALSE(point.isEqualTo(PvGePointOnCurve3d(circle)));
    EXPECT_EQ(point.point(circle, kPvHalfPi), P3(0, 1, 0));
    EXPECT_TRUE(point.isEqualTo(PvGePointOnCurve3d(twin, kPvHalfPi + 1e-11)));
    EXPECT_FALSE(point.isEqualTo(PvGePointOnCurve3d(larger, kPvHalfPi)));
}

TEST(PvGePointOnCurve, KeepsWhatItIsGivenBeforeReportingAMissingDerivative)
{
    const PvGeCircArc3d circle;
    PvGePointOnCurve3d point;
    try {
        point.deriv(1, circle, kPvHalfPi);
        FAIL();
    } catch (const PvError& error) {
        EXPECT_EQ(error.description(),
                  u"Not implemented yet method PvGePointOnCurve3d::deriv for Ge type kPointOnCurve3d");
    }
    EXPECT_EQ(point.curve(), &circle);
    EXPECT_EQ(point.parameter(), kPvHalfPi);
    EXPECT_PV_ERROR(point.curvature(1.0), PvResult::NotImplementedYet);
    EXPECT_EQ(point.parameter(), 1.0);
    EXPECT_PV_ERROR(PvGePointOnCurve2d().isSingular(), PvResult::NotImplementedYet);

    const auto throwing = std::exchange(
        PvGeGlobals::errorCallback, +[](PvResult) {});
    EXPECT_EQ(point.deriv(2), V3());
    EXPECT_EQ(point.curvature(), 0);
    PvGeGlobals::errorCallback = throwing;
}
