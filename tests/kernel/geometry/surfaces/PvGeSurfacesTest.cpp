#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/curves/PvGeLine3d.h"
#include "kernel/geometry/curves/PvGeLineSeg3d.h"
#include "kernel/geometry/surfaces/PvGeCone.h"
#include "kernel/geometry/surfaces/PvGePlane.h"
#include "kernel/geometry/surfaces/PvGePointOnSurface.h"
#include "kernel/geometry/surfaces/PvGeSphere.h"
#include "kernel/geometry/surfaces/PvGeTorus.h"
#include "tests/kernel/geometry/GeometryTesting.h"

#include <gtest/gtest.h>

namespace {

using V = PvGeVector3d;

TEST(PvGeSurface, PointsNormalsAndParametersMatchTheClosedForms)
{
    const PvGePoint3d up(0, 0, 1);
    const double half = std::sqrt(0.5);
    const struct {
        const PvGeSurface& surface;
        PvGePoint2d param;
        PvGePoint3d point;
        V normal;
    } cases[] = {
        {PvGePlane(up, V(2, 0, 0), V(1, 1, 0)), {1, 3}, {5, 3, 1}, V::kZAxis},
        {PvGeSphere(), {kPvHalfPi, 0}, {0, 1, 0}, V::kYAxis},
        {PvGeSphere(), {0, kPvHalfPi}, {0, 0, -1}, -V::kZAxis},
        {PvGeSphere(-2, up), {0, kPvPi}, {-2, 0, 1}, V::kXAxis},
        {PvGeCylinder(2, up, V::kZAxis, V::kXAxis), {3, kPvHalfPi}, {0, 2, 4}, V::kYAxis},
        {PvGeEllipCylinder(1, 2, up, V::kZAxis, V::kXAxis), {-1, kPvPi / 4}, {2 * half, half, 0}, {1, 2, 0}},
        {PvGeCone(0.8, 0.6, up, 1, V::kZAxis, V::kXAxis), {4, 0}, {4, 0, 5}, {0.8, 0, -0.6}},
        {PvGeEllipCone(-half, half, up, 1, 2, V::kZAxis, V::kXAxis), {2, kPvHalfPi}, {0, 2, 3}, {0, 2, -1}},
        {PvGeTorus(5, 2, up, V::kZAxis), {kPvHalfPi, -kPvHalfPi}, {0, -5, 3}, V::kZAxis},
        {PvGeTorus(-1, 2, up, V::kZAxis), {0, 0}, {1, 0, 1}, V::kXAxis},
        // The inner part of an apple's tube, which lies beyond the axis from the middle of its tube.
        {PvGeTorus(0.5, 1, up, V::kZAxis), {3 * kPvPi / 4, 0}, {0.5 - half, 0, 1 + half}, {-1, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        EXPECT_EQ(c.surface.evalPoint(c.param), c.point);
        EXPECT_EQ(c.surface.evaluate(c.param).normal, c.normal.normal());
        EXPECT_EQ(c.surface.paramOf(c.point), c.param);

        const std::unique_ptr<PvGeSurface> reversed = pvgeCopy(c.surface);
        EXPECT_EQ(reversed->reverseNormal().evaluate(c.param).normal, -c.normal.normal());
        EXPECT_TRUE(reversed->isEqualTo(c.surface));
        EXPECT_FALSE(reversed->isEqualTo(PvGeSphere(2, up)));
    }
}

TEST(PvGeSphere, TheSignOfTheRadiusFollowsTheNormal)
{
    PvGeSphere sphere(-2);
    EXPECT_EQ(sphere.radius(), -2);
    sphere.reverseNormal();
    EXPECT_EQ(sphere.radius(), 2);
    EXPECT_TRUE(sphere.hasOutwardNormal());
    EXPECT_EQ(sphere.project({0, 9, 0}), sphere.northPole());
    EXPECT_EQ(geometryErrorOf([&] { return sphere.paramOf({}); }), PvResult::InvalidInput);

    EXPECT_TRUE(sphere.isClosedInV());
    sphere.setRangeInV({0, 3});
    EXPECT_FALSE(sphere.isClosedInV());
}

TEST(PvGeSphere, ALineCutsTouchesOrMissesIt)
{
    const auto hitsAt = [](double y) {
        const auto hits = PvGeSphere(5, {1, 0, 0}).intersectWith(PvGeLine3d({-9, y, 0}, V(2, 0, 0)));
        return std::vector(hits.begin(), hits.end());
    };
    EXPECT_EQ(hitsAt(3), (std::vector<PvGePoint3d>{{5, 3, 0}, {-3, 3, 0}}));
    EXPECT_EQ(hitsAt(5), (std::vector<PvGePoint3d>{{1, 5, 0}}));
    EXPECT_TRUE(hitsAt(5.001).empty());
}

TEST(PvGePlane, MeetsLinesSegmentsAndPlanes)
{
    const PvGePlane level({7, 7, 2}, V::kZAxis), slanted({1, 0, 0}, V(1, 0, 1));
    EXPECT_EQ(level.intersectWith(PvGeLine3d({}, V(1, 0, 1))), PvGePoint3d(2, 0, 2));
    EXPECT_EQ(level.intersectWith(PvGeLineSeg3d({}, PvGePoint3d(2, 0, 2))), PvGePoint3d(2, 0, 2));
    EXPECT_FALSE(level.intersectWith(PvGeLineSeg3d({}, PvGePoint3d(1, 0, 1))));

    const PvGeLine3d line = level.intersectWith(slanted).value();
    EXPECT_EQ(line.pointOnLine(), PvGePoint3d(-1, 7, 2));
    EXPECT_EQ(line.direction(), V::kYAxis);
    EXPECT_FALSE(level.intersectWith(PvGePlane::kXYPlane));
}

TEST(PvGeCone, TheApexIsWhereTheRadiusVanishes)
{
    EXPECT_EQ(PvGeCone(0.8, 0.6, {}, 3, V::kZAxis, V::kXAxis).apex(), PvGePoint3d(0, 0, -4));
    EXPECT_FALSE(PvGeCylinder(3, {}, V::kZAxis, V::kXAxis).apex());
}

TEST(PvGePlane, StaysOnItsPointsUnderAStretch)
{
    PvGePlane plane(PvGePoint3d(1, 0, 0), PvGePoint3d(0, 0, 1), PvGePoint3d(0, 1, 0));
    plane.transformBy(PvGeMatrix3d::scaling({2, 1, 1}));
    EXPECT_EQ(plane.normal(), V(1, 2, 2) / 3);
    EXPECT_DOUBLE_EQ(plane.coefficients().d, -2.0 / 3);
    EXPECT_EQ(plane.projectAlong({}, V::kXAxis), PvGePoint3d(2, 0, 0));
    EXPECT_FALSE(plane.projectAlong({}, {0, 1, -1}));
}

TEST(PvGeSurface, AMissingOperationNamesItselfAndTheKind)
{
    try {
        PvGeSphere().translateBy(V::kXAxis);
        FAIL();
    } catch (const PvError& error) {
        EXPECT_EQ(error.code(), PvResult::NotImplementedYet);
        EXPECT_STREQ(error.what(), "Not implemented yet method PvGeEntity3d::transformBy for Ge type kSphere");
    }
    EXPECT_TRUE(PvGeSphere().isKindOf(PvGeEntityKind::kEntity3d));
    EXPECT_FALSE(PvGeSphere().isKindOf(PvGeEntityKind::kCurve3d));
}

TEST(PvGePointOnSurface, NeedsASurfaceAndComparesItByValue)
{
    const PvGeSphere sphere, twin, larger(2);
    PvGePointOnSurface point;
    EXPECT_EQ(geometryErrorOf([&] { return point.point(); }), PvResult::NotInitializedYet);
    EXPECT_FALSE(point.isEqualTo(PvGePointOnSurface(sphere)));

    EXPECT_EQ(point.point(sphere, {kPvHalfPi, 0}), PvGePoint3d(0, 1, 0));
    EXPECT_EQ(point.surface(), &sphere);
    EXPECT_EQ(point.parameter(), PvGePoint2d(kPvHalfPi, 0));
    EXPECT_TRUE(point.isEqualTo(PvGePointOnSurface(twin, {kPvHalfPi, 0})));
    EXPECT_FALSE(point.isEqualTo(PvGePointOnSurface(larger, {kPvHalfPi, 0})));

    // A query that is missing still leaves the point where it was moved.
    EXPECT_EQ(geometryErrorOf([&] {
                  return point.setSurface(larger).setParameter({1, 2}).normal();
              }),
              PvResult::NotImplementedYet);
    EXPECT_EQ(point.surface(), &larger);
    EXPECT_EQ(point.point(PvGePoint2d(0, 0)), PvGePoint3d(2, 0, 0));
}

} // namespace
