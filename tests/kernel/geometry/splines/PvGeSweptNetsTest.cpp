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
