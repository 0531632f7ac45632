#include "kernel/geometry/splines/PvGeSweptNets.h"
#include "kernel/geometry/curves/PvGeEllipArc3d.h"
#include "kernel/geometry/curves/PvGeLineSeg3d.h"
#include "kernel/geometry/splines/PvGeNurbCurve3d.h"
#include "kernel/geometry/splines/PvGeNurbSurface.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const PvGeTolerance kNear(1e-9);

PvGeNurbDefinition segment(const PvGePoint3d& from, const PvGePoint3d& to)
{
    return PvGeNurbCurve3d(PvGeLineSeg3d(from, to)).getDefinitionData();
}

/// The quarter of the unit circle about the origin in the XY plane, from +X to +Y.
PvGeNurbDefinition quarterCircle()
{
    return PvGeNurbCurve3d(PvGeEllipArc3d({}, PvGeVector3d::kXAxis, PvGeVector3d::kYAxis, 1, 1, 0, kPvHalfPi))
        .getDefinitionData();
}

TEST(SweptNets, TheSumOfTwoSegmentsIsTheirParallelogram)
{
    const PvGeNurbSurface square(pvgeSumNet(segment({0, 0, 0}, {1, 0, 0}), segment({0, 0, 0}, {0, 1, 0}), {}));
    EXPECT_TRUE(square.evalPoint({0, 0}).isEqualTo({0, 0, 0}));
    EXPECT_TRUE(square.evalPoint({1, 1}).isEqualTo({1, 1, 0}));
    EXPECT_TRUE(square.evalPoint({0.25, 0.5}).isEqualTo({0.25, 0.5, 0}));

    // A rational curve and a line: each point is the arc's point moved by the line's, the base point taken off.
    const PvGePoint3d base(0, 0, 5);
    const PvGeNurbDefinition arc = quarterCircle();
    const PvGeNurbSurface band(pvgeSumNet(arc, segment({0, 0, 5}, {0, 0, 7}), base));
    for (const double param : {0.1, 0.7, 1.3})
        EXPECT_TRUE(band.evalPoint({param, 0.5}).isEqualTo(arc.evaluate(param) + PvGeVector3d(0, 0, 1), kNear));
}

TEST(SweptNets, AnExtrusionMovesTheCurveBetweenItsOffsetsInEitherDirection)
{
    const PvGeVector3d from(0, 0, -1), to(0, 0, 2);
    const PvGeNurbDefinition arc = quarterCircle();
    for (const bool alongU : {true, false}) {
        SCOPED_TRACE(alongU);
        const PvGeNurbSurface wall(pvgeExtrusionNet(arc, from, to, 10, 20, alongU));
        for (const double along : {0.2, 1.0}) {
            const PvGePoint2d param = alongU ? PvGePoint2d(15, along) : PvGePoint2d(along, 15);
            EXPECT_TRUE(wall.evalPoint(param).isEqualTo(arc.evaluate(along) + PvGeVector3d(0, 0, 0.5), kNear));
        }
        EXPECT_EQ(wall.getEnvelope().u.lowerBound(), alongU ? 10 : 0);
    }
}

TEST(SweptNets, ARevolutionTurnsEachProfilePointOnItsCircleAndIsExactBetweenTheKnots)
{
    struct Case {
        double start, end;
        int rows; ///< 2 per arc of at most a quarter turn, and 1
    };
    const Case cases[] = {{0, kPvHalfPi, 3}, {-kPvPi, kPvPi, 9}, {kPvPi, 2.5 * kPvPi, 7}, {0, 0.1, 3}};
    // A slanted profile about the Z axis through (1, 1, 0): each point keeps its height and distance from the axis.
    const PvGePoint3d axisPoint(1, 1, 0);
    const PvGeNurbDefinition profile = segment({2, 1, 0}, {4, 1, 3});
    for (const Case& sweep : cases) {
        SCOPED_TRACE(sweep.end);
        const auto net = pvgeRevolutionNet(profile, axisPoint, {0, 0, 2}, sweep.start, sweep.end);
        ASSERT_TRUE(net);
        EXPECT_EQ(net->v.count, sweep.rows);
        const PvGeNurbSurface surface(*net);
        for (const double u : {0.0, 0.4, 1.0})
            for (const double share : {0.0, 0.3, 0.5, 1.0}) {
                const PvGePoint3d point = surface.evalPoint({u, sweep.start + share * (sweep.end - sweep.start)});
                const double radius = 1 + 2 * u;
                EXPECT_NEAR(point.z, 3 * u, 1e-9);
                EXPECT_NEAR((point - axisPoint).convert2d().length(), radius, 1e-9);
            }
        // At the knots the parameter is the angle.
        const PvGePoint3d atStart = surface.evalPoint({1, sweep.start});
        EXPECT_TRUE(atStart.isEqualTo(axisPoint + PvGeVector3d(std::cos(sweep.start), std::sin(sweep.start), 0) * 3 +
                                          PvGeVector3d(0, 0, 3),
                                      kNear));
    }
}

TEST(SweptNets, ARevolutionWithoutSweepOrAxisIsRefused)
{
    const PvGeNurbDefinition profile = segment({1, 0, 0}, {1, 0, 1});
    EXPECT_FALSE(pvgeRevolutionNet(profile, {}, PvGeVector3d::kZAxis, 1, 1));
    EXPECT_FALSE(pvgeRevolutionNet(profile, {}, PvGeVector3d::kZAxis, 1, 0.5));
    EXPECT_FALSE(pvgeRevolutionNet(profile, {}, PvGeVector3d::kZAxis, 0, 7));
    EXPECT_FALSE(pvgeRevolutionNet(profile, {}, {}, 0, 1));
}

} // namespace

namespace {

/// A unit circle square to the z axis about the spine's point, as every section of a pipe along a spine in the
/// x-z plane that starts along z would be placed, from -pi to pi.
PvGeNurbDefinition circleAt(const PvGePoint3d& centre, const PvGeVector3d& normal)
{
    const PvGeVector3d reference = normal.perpVector().normal();
    return PvGeNurbCurve3d(
               PvGeEllipArc3d(centre, reference, normal.crossProduct(reference).normal(), 1, 1, -kPvPi, kPvPi))
        .getDefinitionData();
}

PvGePipeSection sectionsAlong(const PvGeNurbDefinition& spine)
{
    return [spine](double t) -> std::optional<PvGeNurbDefinition> {
        const PvGeVector3d tangent = spine.firstDerivativeAt(t);
        if (tangent.isZeroLength())
            return std::nullopt;
        return circleAt(spine.evaluate(t), tangent.normal());
    };
}

} // namespace

TEST(SweptNets, APipeHasASectionAtEachEndOfEachBezierSegmentOfItsSpine)
{
    // A straight cubic spine of one segment: its two inner rows are the circle at the inner control points.
    PvGeNurbDefinition cubic;
    cubic.degree = 3;
    cubic.knots = {0, 0, 0, 0, 3, 3, 3, 3};
    cubic.controlPoints = {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {0, 0, 3}};
    const std::optional<PvGeNurbNet> straight = pvgePipeNet(cubic, sectionsAlong(cubic));
    ASSERT_TRUE(straight);
    const PvGeNurbDefinition circle = circleAt({}, PvGeVector3d::kZAxis);
    ASSERT_EQ(straight->v.count, 4);
    for (int row = 0; row < 4; ++row)
        for (int s = 0; s < straight->u.count; ++s) {
            const int at = straight->controlPointIndex(s, row);
            EXPECT_TRUE(
                straight->controlPoints[at].isEqualTo(circle.controlPoints[s] + PvGeVector3d(0, 0, row), kNear));
            EXPECT_NEAR(straight->weights[at], circle.weights[s], 1e-12);
        }

    // An interior knot of multiplicity 1 at degree 3 is repeated to 3: two segments, seven rows.
    PvGeNurbDefinition twoSpans = cubic;
    twoSpans.insertKnot(1.5);
    ASSERT_EQ(twoSpans.numControlPoints(), 5);
    const std::optional<PvGeNurbNet> refined = pvgePipeNet(twoSpans, sectionsAlong(twoSpans));
    ASSERT_TRUE(refined);
    EXPECT_EQ(refined->v.count, 7);

    // A polyline spine: its rows are its sections.
    const PvGeNurbDefinition line = segment({0, 0, 0}, {0, 0, 2});
    const std::optional<PvGeNurbNet> linear = pvgePipeNet(line, sectionsAlong(line));
    ASSERT_TRUE(linear);
    EXPECT_EQ(linear->v.count, 2);
}

TEST(SweptNets, APipeAlongAQuadraticTurnWeighsItsMiddleRowByTheHalfTurnsCosine)
{
    // A quadratic spine that turns a quarter: its middle row carries the blended weights times cos 45 degrees.
    PvGeNurbDefinition turn;
    turn.degree = 2;
    turn.knots = {0, 0, 0, 1, 1, 1};
    turn.controlPoints = {{0, 0, 0}, {0, 0, 5}, {5, 0, 5}};
    const std::optional<PvGeNurbNet> net = pvgePipeNet(turn, sectionsAlong(turn));
    ASSERT_TRUE(net);
    const PvGeNurbDefinition first = circleAt({0, 0, 0}, PvGeVector3d::kZAxis);
    for (int s = 0; s < net->u.count; ++s)
        EXPECT_NEAR(net->weights[net->controlPointIndex(s, 1)], first.weights[s] * std::cos(kPvPi / 4), 1e-12);

    // Two inner control points of the spine in one place leave no mitre plane.
    PvGeNurbDefinition stuck;
    stuck.degree = 3;
    stuck.knots = {0, 0, 0, 0, 1, 1, 1, 1};
    stuck.controlPoints = {{0, 0, 0}, {0, 0, 1}, {0, 0, 1}, {1, 0, 2}};
    EXPECT_FALSE(pvgePipeNet(stuck, sectionsAlong(stuck)));
    // Nor does a section that cannot be made.
    EXPECT_FALSE(pvgePipeNet(turn, [](double) { return std::optional<PvGeNurbDefinition>(); }));
}
