#include "kernel/modeler/render/wrEdgeParams.h"
#include "kernel/geometry/curves/PvGeCircArc3d.h"
#include "kernel/geometry/curves/PvGeCurve3d.h"
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/brep/PvBrTraverser.h"
#include "kernel/modeler/render/wrDomainTests.h"
#include "kernel/modeler/render/wrSurfaceFactory.h"
#include "tests/kernel/modeler/TestSolids.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

PvBrEdge firstEdgeOf(const ACIS::File& model)
{
    PvBrBrepEdgeTraverser edges;
    EXPECT_EQ(edges.setBrep(PvBrBrep(model)), PvBrResult::Ok);
    return edges.getEdge();
}

std::unique_ptr<wrSurface> firstWrapperOf(const ACIS::File& model)
{
    PvBrBrepFaceTraverser faces;
    EXPECT_EQ(faces.setBrep(PvBrBrep(model)), PvBrResult::Ok);
    return wrCreateSurface(faces.getFace());
}

} // namespace

TEST(wrEdgeParams, AnEdgeRunsFromItsStartToItsEndOnItsCurve)
{
    // The cylinder's bottom edge is a whole circle from one vertex round to the same vertex.
    const auto cylinder = TestSolids::read(TestSolids::cylinder(2, 3));
    const PvBrEdge circle = firstEdgeOf(*cylinder);
    const std::unique_ptr<PvGeCurve3d> arc = circle.getCurve();
    ASSERT_NE(arc, nullptr);
    double t0 = 0, t1 = 0;
    wrEdgeParamRange(circle, *arc, t0, t1);
    EXPECT_NEAR(t0, 0, 1e-9);
    EXPECT_NEAR(t1, 2 * kPi, 1e-9);
    double period = 0;
    EXPECT_TRUE(wrCurvePeriod(*arc, &period));
    EXPECT_EQ(period, 2 * kPi);
    PvGePoint3d start, end;
    ASSERT_TRUE(wrEdgeEndPoints(circle, &start, &end));
    EXPECT_EQ(start, PvGePoint3d(2, 0, 0));
    EXPECT_EQ(end, start);

    const auto box = TestSolids::read(TestSolids::box({0, 0, 0}, 1, 1, 1));
    const PvBrEdge side = firstEdgeOf(*box);
    const std::unique_ptr<PvGeCurve3d> line = side.getCurve();
    wrEdgeParamRange(side, *line, t0, t1);
    EXPECT_NEAR(t1 - t0, 1, 1e-9);
    EXPECT_FALSE(wrCurvePeriod(*line, &period));
    EXPECT_EQ(period, 2 * kPi);
}

/// An arc is closed when its ends are within 1e-4 of each other at unit size and above, and within that share of its
/// size below: an arc a millionth across is not closed by being small.
TEST(wrEdgeParams, AnArcIsClosedByItsGapForItsSize)
{
    const struct {
        double radius;
        double sweep;
        bool closed;
    } kArcs[] = {
        {1, 2 * kPi, true},          {1, 2 * kPi - 5e-5, true},    {1, 2 * kPi - 5e-4, false},
        {1e4, 2 * kPi - 5e-9, true}, {1e4, 2 * kPi - 5e-8, false}, {1e-6, 2 * kPi, true},
        {1e-6, kPi / 2, false},      {1e-6, 2 * kPi - 5e-5, true}, {1e-6, 2 * kPi - 5e-4, false},
    };
    for (const auto& [radius, sweep, closed] : kArcs) {
        SCOPED_TRACE(testing::Message() << "radius " << radius << ", sweep " << sweep);
        const PvGeCircArc3d arc({1, 2, 3}, PvGeVector3d::kZAxis, PvGeVector3d::kXAxis, radius, 0, sweep);
        double period = 0;
        EXPECT_EQ(wrCurvePeriod(arc, &period), closed);
        if (closed) {
            EXPECT_DOUBLE_EQ(period, sweep);
        }
    }
}

TEST(wrEdgeParams, AnArcAcrossAngleZeroEndsAfterItStartsWithinOneTurn)
{
    // A disc's segment: an arc from the angle 5.5 round through 0 to 0.5, and the chord back.
    constexpr std::string_view kSegment = R"(400 0 1 0
8 Plotvane 8 ACIS 4.0 24 Thu Jan 01 00:00:00 2026
1 9.9999999999999995e-07 1e-10
body $-1 $1 $-1 $-1 #
lump $-1 $-1 $2 $0 #
shell $-1 $-1 $-1 $3 $-1 $1 #
face $-1 $-1 $4 $2 $-1 $5 forward single #
loop $-1 $-1 $6 $3 #
plane-surface $-1 0 0 0 0 0 1 1 0 0 forward_v I I I I #
coedge $-1 $7 $7 $-1 $8 forward $4 $-1 #
coedge $-1 $6 $6 $-1 $9 forward $4 $-1 #
edge $-1 $10 $11 $6 $12 forward #
edge $-1 $11 $10 $7 $13 forward #
vertex $-1 $8 $14 #
vertex $-1 $8 $15 #
ellipse-curve $-1 0 0 0 0 0 1 1 0 0 1 I I #
straight-curve $-1 0.8775825618903728 0.479425538604203 0 -0.14112000805986724 -0.9899924966004455 0 I I #
point $-1 0.70866977429126 -0.7055403255703919 0 #
point $-1 0.8775825618903728 0.479425538604203 0 #
End-of-ACIS-data
)";
    const auto model = TestSolids::read(kSegment);
    const PvBrEdge arc = firstEdgeOf(*model);
    ASSERT_EQ(arc.curveKind(), PvGeEntityKind::kEllipArc3d);
    const std::unique_ptr<PvGeCurve3d> curve = arc.getCurve();
    ASSERT_NE(curve, nullptr);
    double t0 = 0, t1 = 0;
    wrEdgeParamRange(arc, *curve, t0, t1);
    // The end follows the start; past a whole turn both come back by one: the start below 0.
    EXPECT_NEAR(t0, 5.5 - 2 * kPi, 1e-9);
    EXPECT_NEAR(t1, 0.5, 1e-9);
}

TEST(wrEdgeParams, AnEdgeWithOneVertexRunsOverItsCurvesInterval)
{
    std::string text = TestSolids::box({0, 0, 0}, 1, 1, 1);
    // The first edge loses its end vertex.
    const std::size_t at = text.find("\nedge $-1 ");
    const std::size_t second = text.find(" $", text.find(" $", at + 9) + 1);
    text.replace(second, text.find(' ', second + 1) - second, " $-1");
    const auto model = TestSolids::read(text);
    const PvBrEdge edge = firstEdgeOf(*model);
    PvBrVertex vertex;
    ASSERT_TRUE(edge.startVertex(vertex));
    ASSERT_FALSE(edge.endVertex(vertex));
    EXPECT_FALSE(wrEdgeEndPoints(edge, nullptr, nullptr));
    const std::unique_ptr<PvGeCurve3d> curve = edge.getCurve();
    ASSERT_NE(curve, nullptr);
    double t0 = 7, t1 = 7;
    wrEdgeParamRange(edge, *curve, t0, t1);
    EXPECT_EQ(t0, curve->getInterval().lowerBound());
    EXPECT_EQ(t1, curve->getInterval().upperBound());
}

TEST(wrEdgeParams, ARangeShiftsByWholePeriodsIntoTheInterval)
{
    const double twoPi = 2 * kPi;
    struct Case {
        const char* what;
        PvGeInterval interval;
        double period, t0, t1;
        double shifted0, shifted1;
    };
    const Case cases[] = {
        {"up by two periods", {0, twoPi}, twoPi, 1 - 2 * twoPi, 2 - 2 * twoPi, 1, 2},
        {"down by one", {0, twoPi}, twoPi, 1 + twoPi, 2 + twoPi, 1, 2},
        {"already inside", {0, twoPi}, twoPi, 1, 2, 1, 2},
        {"no period", {0, twoPi}, 0, -100, -99, -100, -99},
        {"the length of an unbounded interval", {0, twoPi}, -1, -100, -99, -100, -99},
        // A million periods of 1e-6 in one step, not a million steps.
        {"a tiny period", {0, 1}, 1e-6, -1, -0.9999995, 0, 0.0000005},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        double t0 = test.t0, t1 = test.t1;
        wrShiftIntoRange(test.interval, test.period, t0, t1);
        EXPECT_NEAR(t0, test.shifted0, 1e-9);
        EXPECT_NEAR(t1, test.shifted1, 1e-9);
    }
}

TEST(wrDomainTests, SeamsAndCollapsedSidesAreFoundWhereTheSurfaceHasThem)
{
    const auto torus = TestSolids::read(TestSolids::torus(5, 1));
    const auto ring = firstWrapperOf(*torus);
    wrPeriodicity ringDomain;
    ringDomain.fill(*ring);
    const double uMin = ringDomain.uMin;
    const double vMin = ringDomain.vMin;
    // A surface closed both ways has only its u seam.
    EXPECT_TRUE(wrOnSeam(ringDomain, {uMin, 0.5}, 1e-9));
    EXPECT_FALSE(wrOnSeam(ringDomain, {0.5, vMin}, 1e-9));
    EXPECT_TRUE(wrOnVSeam(ringDomain, {0.5, vMin}, 1e-9));
    EXPECT_TRUE(wrOnSeamCorner(ring->geSurface(), {uMin, vMin}, 1e-9));
    EXPECT_FALSE(wrOnSeamCorner(ring->geSurface(), {0.5, vMin}, 1e-9));

    const auto sphere = TestSolids::read(TestSolids::sphere({0, 0, 0}, 1));
    const auto ball = firstWrapperOf(*sphere);
    wrPeriodicity ballDomain;
    ballDomain.fill(*ball);
    EXPECT_EQ(wrClassifyDomainPoint(ballDomain, {-kPi / 2, 0}, 1e-9), wrDomainPlace::Singular);
    EXPECT_EQ(wrClassifyDomainPoint(ballDomain, {-kPi / 2, ballDomain.vMin}, 1e-9), wrDomainPlace::SeamAndSingular);
    EXPECT_EQ(wrClassifyDomainPoint(ballDomain, {0, ballDomain.vMax}, 1e-9), wrDomainPlace::Seam);
    EXPECT_EQ(wrClassifyDomainPoint(ballDomain, {0, 0}, 1e-9), wrDomainPlace::Interior);
    EXPECT_TRUE(wrInsideEnvelope(ball->geSurface(), {kPi / 2 + 1e-9, 100}));
    EXPECT_FALSE(wrInsideEnvelope(ball->geSurface(), {kPi / 2 + 1e-7, 0}));

    const PvGeTolerance tolerance(1e-10, 1e-6);
    EXPECT_FALSE(wrTriangleNotDegenerate({0, 0}, {1, 1}, {2, 2}, tolerance));
    EXPECT_TRUE(wrTriangleNotDegenerate({0, 0}, {1, 0}, {0, 1}, tolerance));
}
