#include "devices/win32/PvGuardBox.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

/// A perspective view whose eye lies 10 in front of its target, with the guard box from -10 to 10 each way in the
/// target's plane: the eye projects (x, y, z) onto (x, y) / (1 - z / 10) there. The cut ends expected are the points of
/// each segment that project onto the box's sides, or that lie at the near plane, worked out by hand.
TEST(PvViewGuard, CutsAPerspectiveViewsSegmentsAtItsNearPlaneAndWhereTheyProjectOntoTheBox)
{
    const PvViewGuard guard{.box = {-10, -10, 10, 10}, .focalLength = 10};
    const double nearPlane = 10 * (1 - PvViewGuard::kNearestDepthScale);
    const struct {
        const char* name;
        PvGePoint3d from, to;
        std::optional<std::pair<PvGePoint3d, PvGePoint3d>> kept;
    } kCases[] = {
        {"across in the target's plane",
         {-1e12, 1, 0},
         {1e12, 1, 0},
         std::pair{PvGePoint3d(-10, 1, 0), PvGePoint3d(10, 1, 0)}},
        {"across halfway to the eye, where the box is half as wide",
         {-1e12, 1, 5},
         {1e12, 1, 5},
         std::pair{PvGePoint3d(-5, 1, 5), PvGePoint3d(5, 1, 5)}},
        {"away from the eye and out at the side, at 80t / (1 + 3t) = 10",
         {0, 0, 0},
         {80, 0, -30},
         std::pair{PvGePoint3d(0, 0, 0), PvGePoint3d(16, 0, -6)}},
        {"from behind the eye along its axis",
         {0, 0, 20},
         {0, 0, -10},
         std::pair{PvGePoint3d(0, 0, nearPlane), PvGePoint3d(0, 0, -10)}},
        {"behind the eye", {0, 0, 20}, {1, 0, 15}, std::nullopt},
        {"beside the view", {20, -1e12, 0}, {20, 1e12, 0}, std::nullopt},
    };
    for (const auto& [name, from, to, kept] : kCases) {
        SCOPED_TRACE(name);
        PvGePoint3d cutFrom = from;
        PvGePoint3d cutTo = to;
        ASSERT_EQ(guard.clip(cutFrom, cutTo), kept.has_value());
        if (!kept)
            continue;
        for (const auto& [cut, expected] : {std::pair(cutFrom, kept->first), std::pair(cutTo, kept->second)}) {
            EXPECT_NEAR(cut.x, expected.x, 1e-9);
            EXPECT_NEAR(cut.y, expected.y, 1e-9);
            EXPECT_NEAR(cut.z, expected.z, 1e-9);
        }
    }
}

/// A parallel view's guard is its box, which leaves depth alone.
TEST(PvViewGuard, OfAParallelViewCutsAsItsBoxDoes)
{
    const PvViewGuard guard{.box = {-10, -10, 10, 10}};
    PvGePoint3d from(-1e300, 2, 7);
    PvGePoint3d to(0, 2, 7);
    ASSERT_TRUE(guard.clip(from, to));
    EXPECT_EQ(from, PvGePoint3d(-10, 2, 7));
    EXPECT_EQ(to, PvGePoint3d(0, 2, 7));
    EXPECT_TRUE(guard.contains({10, -10, 1e300}));
    EXPECT_FALSE(guard.contains({10.5, 0, 0}));
}

/// A polyline's runs within the box go on through every vertex within it, so that they join there, and end where the
/// polyline leaves; a closed one that starts within the box is one run through its first point. The cut ends are where
/// the segments cross the box's sides, worked out by hand.
TEST(PvGuardBox, HandsOnTheRunsOfAPolylineWithinItJoinedAtEachVertexWithin)
{
    using Run = std::vector<PvGePoint3d>;
    const struct {
        const char* name;
        Run polyline;
        std::vector<Run> runs;
    } cases[] = {
        {"within", {{2, 2, 0}, {5, 5, 0}, {8, 2, 0}}, {{{2, 2, 0}, {5, 5, 0}, {8, 2, 0}}}},
        {"out and back",
         {{2, 2, 0}, {5, 5, 0}, {5, 1e9, 0}, {8, 1e9, 0}, {8, 5, 0}, {9, 2, 0}},
         {{{2, 2, 0}, {5, 5, 0}, {5, 10, 0}}, {{8, 10, 0}, {8, 5, 0}, {9, 2, 0}}}},
        {"through", {{-5, 5, 0}, {15, 5, 0}, {15, 8, 0}}, {{{0, 5, 0}, {10, 5, 0}}}},
        {"closed, out and back",
         {{5, 5, 0}, {5, 50, 0}, {8, 50, 0}, {8, 5, 0}, {5, 5, 0}},
         {{{8, 10, 0}, {8, 5, 0}, {5, 5, 0}, {5, 10, 0}}}},
        {"closed, within",
         {{2, 2, 0}, {8, 2, 0}, {8, 8, 0}, {2, 2, 0}},
         {{{2, 2, 0}, {8, 2, 0}, {8, 8, 0}, {2, 2, 0}}}},
        {"closed, from outside",
         {{5, 50, 0}, {5, 5, 0}, {8, 5, 0}, {8, 50, 0}, {5, 50, 0}},
         {{{5, 10, 0}, {5, 5, 0}, {8, 5, 0}, {8, 10, 0}}}},
        {"outside", {{20, 20, 0}, {30, 20, 0}}, {}},
    };
    const PvGuardBox box{0, 0, 10, 10};
    for (const auto& [name, polyline, runs] : cases) {
        SCOPED_TRACE(name);
        PvArray<PvGePoint3d> scratch;
        std::vector<Run> handed;
        box.forEachRunWithin(polyline, scratch,
                             [&](std::span<const PvGePoint3d> run) { handed.emplace_back(run.begin(), run.end()); });
        EXPECT_EQ(handed, runs);
    }
}

/// A triangle cut to the box keeps what lies inside it: each cut corner is the point its shares of the corners make,
/// lies within the box, and the pieces cover the area that the triangle covers inside it. One that reaches a billion
/// times the box's size beyond it is cut as closely; one wholly inside is kept as it is, one wholly outside not at all.
TEST(PvGuardBox, CutsATriangleIntoWhatLiesWithinIt)
{
    const PvGuardBox box{-10, -10, 10, 10};
    const struct {
        const char* name;
        std::array<PvGePoint3d, 3> corners;
        std::size_t cutCorners;
        double area;
    } kCases[] = {
        {"inside", {{{-5, -5, 1}, {5, -5, 2}, {0, 5, 3}}}, 3, 50},
        {"across one side", {{{0, 0, 0}, {20, 0, 0}, {0, 20, 0}}}, 5, 100},
        {"a billion times larger, around the box", {{{-1e10, -1e10, 0}, {3e10, -1e10, 0}, {-1e10, 3e10, 0}}}, 4, 400},
        {"outside", {{{20, 20, 0}, {30, 20, 0}, {20, 30, 0}}}, 0, 0},
    };
    PvArray<PvGuardCutCorner> polygon;
    for (const auto& [name, corners, cutCorners, area] : kCases) {
        SCOPED_TRACE(name);
        box.clipTriangle(corners, polygon);
        ASSERT_EQ(polygon.size(), cutCorners);
        double twiceArea = 0;
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            const PvGuardCutCorner& cut = polygon[i];
            EXPECT_TRUE(box.contains(cut.point));
            const PvGePoint3d made = PvGePoint3d::kOrigin + corners[0].asVector() * cut.shares[0] +
                                     corners[1].asVector() * cut.shares[1] + corners[2].asVector() * cut.shares[2];
            EXPECT_NEAR(made.distanceTo(cut.point), 0, 1e-9 * (1 + corners[1].asVector().length()));
            EXPECT_NEAR(cut.shares[0] + cut.shares[1] + cut.shares[2], 1, 1e-12);
            const PvGePoint3d& next = polygon[(i + 1) % polygon.size()].point;
            twiceArea += cut.point.x * next.y - next.x * cut.point.y;
        }
        EXPECT_NEAR(twiceArea / 2, area, 1e-6);
    }
}

/// In perspective, with the eye 10 in front of the target, the sides are planes through the eye: at a depth of 5, half
/// way to the eye, the box reaches 5 each way. A triangle that reaches behind the eye keeps only what lies before the
/// near plane.
TEST(PvViewGuard, CutsATriangleInPerspectiveToWhatProjectsIntoTheBox)
{
    const PvViewGuard guard{.box = {-10, -10, 10, 10}, .focalLength = 10};
    PvArray<PvGuardCutCorner> polygon;
    const std::array<PvGePoint3d, 3> halfWay{{{0, 0, 5}, {1e9, 0, 5}, {0, 1e9, 5}}};
    guard.clipTriangle(halfWay, polygon);
    double twiceArea = 0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const PvGePoint3d& point = polygon[i].point;
        const PvGePoint3d& next = polygon[(i + 1) % polygon.size()].point;
        EXPECT_DOUBLE_EQ(point.z, 5);
        twiceArea += point.x * next.y - next.x * point.y;
    }
    EXPECT_NEAR(twiceArea / 2, 25, 1e-6);

    const std::array<PvGePoint3d, 3> throughTheEye{{{0, 0, -10}, {0, 1, 30}, {1, 0, 30}}};
    guard.clipTriangle(throughTheEye, polygon);
    ASSERT_FALSE(polygon.empty());
    for (const PvGuardCutCorner& cut : polygon)
        EXPECT_LE(cut.point.z, 10 * (1 - PvViewGuard::kNearestDepthScale) + 1e-9);
}

} // namespace
