#include "kernel/geometry/curves/PvGeEllipArc3d.h"
#include "kernel/geometry/curves/PvGeLineSeg3d.h"
#include "kernel/geometry/splines/PvGeBlendSurfaces.h"
#include "kernel/geometry/splines/PvGeNurbCurve3d.h"
#include "kernel/geometry/splines/PvGeSurfaceProjection.h"
#include "kernel/runtime/PvError.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>
#include <vector>

namespace {

const PvGeTolerance kNear(1e-6);

/// About the Z axis, from the unit circle at z = 0 to a circle of `topRadius` at z = 1.
PvGeNurbSurface revolved(double topRadius)
{
    const PvGeNurbDefinition ring = PvGeNurbCurve3d(PvGeEllipArc3d()).getDefinitionData();
    PvGeNurbNet net{{2, ring.numControlPoints(), ring.knots}, {1, 2, {0, 0, 1, 1}}};
    for (int i = 0; i < net.u.count; ++i) {
        net.controlPoints.push_back(ring.controlPoints[i]);
        net.controlPoints.push_back(ring.controlPoints[i] * topRadius + PvGeVector3d::kZAxis);
        net.weights.insert(net.weights.end(), 2, ring.weights[i]);
    }
    return PvGeNurbSurface(net);
}

/// About the Z axis, the tube of radius `minor` round the circle of radius `major` at z = 0; u runs round the axis.
PvGeNurbSurface torus(double major, double minor)
{
    const PvGeNurbDefinition ring = PvGeNurbCurve3d(PvGeEllipArc3d()).getDefinitionData();
    PvGeNurbNet net{{2, ring.numControlPoints(), ring.knots}, {2, ring.numControlPoints(), ring.knots}};
    for (int i = 0; i < net.u.count; ++i) {
        for (int j = 0; j < net.v.count; ++j) {
            const PvGePoint3d& round = ring.controlPoints[i];
            const PvGePoint3d& tube = ring.controlPoints[j];
            const double radius = major + minor * tube.x;
            net.controlPoints.emplace_back(round.x * radius, round.y * radius, minor * tube.y);
            net.weights.push_back(ring.weights[i] * ring.weights[j]);
        }
    }
    return PvGeNurbSurface(net);
}

TEST(NurbSurface, AConeKnowsItsSeamPoleAndIsoCurves)
{
    using enum PvGeNurbSurface::Property;
    const PvGeNurbSurface cone = revolved(0);
    EXPECT_TRUE(cone.isClosedInU() && cone.propsInU().has(Rational) && cone.propsInU().has(NoPoles));
    EXPECT_TRUE(!cone.isClosedInV() && !cone.propsInV().has(Rational) && cone.propsInV().has(PoleAtMax));
    EXPECT_EQ(cone.evalPoint({kPvHalfPi + 1000 * kPvTwoPi, .5}), PvGePoint3d(0, .5, .5));
    EXPECT_NEAR(cone.getIsoCurveAlongU(.5).length(), kPvPi, 1e-4);
    EXPECT_EQ(cone.getIsoCurveAlongV(kPvPi).evalPoint(.25), PvGePoint3d(-.75, 0, .25));

    PvGeNurbNet shortNet = cone.getDefinition();
    shortNet.controlPoints.pop_back();
    EXPECT_THROW(PvGeNurbSurface{shortNet}, PvError);
}

TEST(NurbSurface, ACylinderHasItsCurvatureAndItsFeetOfPerpendiculars)
{
    const PvGeNurbSurface cylinder = revolved(1);
    const PvGeSurfaceSample sample = cylinder.evaluate({1, .3}, 2);
    EXPECT_EQ(sample.normal, PvGeVector3d(sample.point.x, sample.point.y, 0));
    EXPECT_NEAR(sample.derivatives[2].dotProduct(sample.normal) / sample.derivatives[0].lengthSqrd(), -1, 1e-12);

    const PvGePoint3d point(-1.2, 1.6, .4);
    const PvGePoint3d foot(-.6, .8, .4);
    EXPECT_TRUE(cylinder.project(point).isEqualTo(foot, kNear));
    EXPECT_TRUE(cylinder.project(point, PvGeTolerance(.1)).isEqualTo(foot, kNear));
    for (const double guess : {1.1, 2., 3.4})
        EXPECT_TRUE(cylinder.evalPoint(pvgeRefineProjection(cylinder, point, {guess, .9})).isEqualTo(foot, kNear));
}

/// Points on closed rational surfaces whose foot the library's own search, from where it starts, misses: it stops
/// at a boundary of the range between, and the control point nearest the point may be the one on the seam's far side.
TEST(NurbSurface, APointOnTheSurfaceHasItsOwnParameters)
{
    const struct {
        const char* name;
        PvGeNurbSurface surface;
        PvGePoint2d param;
    } cases[] = {
        {"cylinder, halfway up", revolved(1), {kPvPi / 5, .525}},
        {"cone, near the top", revolved(3), {kPvPi / 5, .875}},
        {"torus, inside the tube's round", torus(3, 1), {kPvPi / 20, .9 * kPvPi}},
        {"cone, a step from the seam", revolved(0), {kPvPi / 20, .5}},
        {"cone, a step short of the seam", revolved(3), {1.95 * kPvPi, .45}},
        {"torus, a step short of the tube's seam", torus(3, 1), {kPvPi / 10, 1.85 * kPvPi}},
    };
    for (const auto& [name, surface, param] : cases) {
        SCOPED_TRACE(name);
        const PvGePoint3d point = surface.evalPoint(param);
        EXPECT_TRUE(surface.evalPoint(surface.paramOf(point)).isEqualTo(point, kNear));
        EXPECT_TRUE(surface.closestPointTo(point).isEqualTo(point, kNear));
    }
}

/// A surface far smaller than a unit places its points as one of unit size does: the library searches it enlarged,
/// and the tolerance of its searches is in proportion to it. A point off the surface finds its foot there too.
TEST(NurbSurface, ASurfaceFarSmallerThanAUnitPlacesItsPointsAsAUnitOneDoes)
{
    const auto scaled = [](const PvGeNurbSurface& surface, double scale) {
        PvGeNurbNet net = surface.getDefinition();
        // A few of its sizes from the origin, where its coordinates keep the digits of its size.
        for (PvGePoint3d& point : net.controlPoints)
            point = PvGePoint3d::kOrigin + (PvGeVector3d(3, -2, 1) + point.asVector()) * scale;
        return PvGeNurbSurface(net);
    };
    const struct {
        const char* name;
        PvGeNurbSurface surface;
    } unitCases[] = {{"cylinder", revolved(1)}, {"cone", revolved(3)}, {"torus", torus(3, 1)}};
    for (const auto& [name, unit] : unitCases) {
        for (const double scale : {1e-3, 1e-6, 1e-9}) {
            SCOPED_TRACE(testing::Message() << name << " scaled " << scale);
            const PvGeNurbSurface surface = scaled(unit, scale);
            const PvGeNurbNet& net = surface.getDefinition();
            for (int k = 0; k < 12; ++k) {
                const PvGePoint2d param(net.u.startParam() + (net.u.endParam() - net.u.startParam()) * (k + 0.5) / 12,
                                        net.v.startParam() + (net.v.endParam() - net.v.startParam()) * (k % 5) / 4);
                const PvGePoint3d point = surface.evalPoint(param);
                EXPECT_LT(surface.evalPoint(surface.paramOf(point)).distanceTo(point), 1e-9 * scale) << "at " << k;
                EXPECT_LT(surface.closestPointTo(point).distanceTo(point), 1e-9 * scale) << "at " << k;
            }
        }
    }
}

/// No search can place a point that is not finite: it gets no corner of the surface for an answer.
TEST(NurbSurface, APointThatIsNotFiniteHasNoParameters)
{
    const PvGeNurbSurface cylinder = revolved(1);
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        const PvGePoint3d point(bad, 0, .5);
        EXPECT_FALSE(cylinder.paramOf(point).isFinite());
        EXPECT_FALSE(cylinder.closestParamTo(point).isFinite());
    }
}

/// Copies share what the inversions need until one of them is set anew: each then places points on its own net.
TEST(NurbSurface, ACopySetAnewPlacesPointsOnItsOwnNet)
{
    const PvGeNurbSurface original = revolved(1);
    PvGeNurbSurface moved = original;
    PvGeNurbNet raised = original.getDefinition();
    for (PvGePoint3d& point : raised.controlPoints)
        point.z += .25;
    moved.set(raised);
    PvGeNurbSurface assigned;
    assigned = moved;

    const PvGePoint2d param(kPvPi / 5, .5);
    const PvGePoint3d point = original.evalPoint(param);
    EXPECT_TRUE(original.paramOf(point).isEqualTo(param, kNear));
    for (const PvGeNurbSurface* raisedOne : {&moved, &assigned}) {
        EXPECT_TRUE(raisedOne->paramOf(point).isEqualTo({param.x, .25}, kNear));
        EXPECT_TRUE(raisedOne->closestParamTo(point).isEqualTo({param.x, .25}, kNear));
    }
}

/// The searches read the surface and change nothing in it, so threads may share one.
TEST(NurbSurface, ThreadsThatShareASurfaceFindWhatOneFindsAlone)
{
    const PvGeNurbSurface surface = torus(3, 1);
    std::vector<PvGePoint3d> points;
    for (int i = 0; i < 24; ++i)
        points.push_back(surface.evalPoint({i * kPvPi / 12, i * kPvPi / 7}) + PvGeVector3d(0, 0, i % 3 * .1));
    const auto invertAll = [&surface, &points] {
        std::vector<PvGePoint2d> params;
        for (const PvGePoint3d& point : points)
            params.push_back(surface.closestParamTo(point));
        return params;
    };
    const std::vector<PvGePoint2d> alone = invertAll();

    constexpr int kThreads = 4;
    std::vector<std::vector<PvGePoint2d>> found(kThreads);
    std::vector<std::thread> threads;
    for (auto& params : found)
        threads.emplace_back([&params, &invertAll] { params = invertAll(); });
    for (std::thread& thread : threads)
        thread.join();
    for (const auto& params : found)
        EXPECT_EQ(params, alone);
}

TEST(BlendSurfaces, AFlatNetMovesAlongItsNormal)
{
    const PvGeNurbNet::Direction side{1, 2, {0, 0, 1, 1}};
    PvGeNurbSurface flat({side, side, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}}});
    ASSERT_TRUE(offsetControlNet(flat, 2));
    EXPECT_EQ(flat.evalPoint({.25, .5}), PvGePoint3d(.25, .5, 2));

    PvGeNurbSurface dot({side, side, PvArray<PvGePoint3d>(4)});
    EXPECT_FALSE(offsetControlNet(dot, 2));
}

TEST(BlendSurfaces, ABallInACornerSweepsAQuarterCylinder)
{
    for (const double end : {10., -10.}) {
        const PvGeLineSeg3d spine(PvGePoint3d(2, 2, 0), PvGePoint3d(2, 2, end));
        const auto blend = rollingBallBlendSurface(spine, PvGePlane::kYZPlane, PvGePlane::kZXPlane, 2);
        ASSERT_TRUE(blend);
        EXPECT_EQ(blend->evalPoint({0, 0}), PvGePoint3d(0, 2, 0));
        EXPECT_EQ(blend->evalPoint({0, .5}), PvGePoint3d(2 - std::sqrt(2), 2 - std::sqrt(2), 0));
        EXPECT_EQ(blend->evalPoint({1, 1}), PvGePoint3d(2, 0, end));
    }
}

} // namespace
