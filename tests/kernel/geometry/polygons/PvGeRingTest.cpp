#include "kernel/geometry/PvGeAngles.h"
#include "kernel/geometry/polygons/PvGePlaneFit.h"
#include "kernel/geometry/polygons/PvGeRingNesting.h"
#include "tests/kernel/geometry/GeometryTesting.h"
#include "tests/kernel/geometry/polygons/SampleRings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(PvGeRing, LocatesPointsLevelWithCorners)
{
    using enum PvGeContainment;
    const std::pair<PvGePoint2d, PvGeContainment> cases[] = {
        {{0.5, 1}, Inside},  {{2.5, 1}, Inside},     {{1.5, 2}, Outside},      {{-1, 3}, Outside},
        {{1.5, 3}, Outside}, {{1.5, 1}, OnBoundary}, {{-1e-11, 2}, OnBoundary}};
    for (const auto& [point, expected] : cases)
        EXPECT_EQ(pvgePointInPolygon(point, notchedRing()), expected) << point.x << ' ' << point.y;
}

TEST(PvGeRing, SplitsASegmentIntoItsInsidePieces)
{
    const PvArray<PvGeEdge2d> pieces = pvgeSplitSegmentByContour({{4, 2}, {0.5, 2}}, notchedRing());
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ((PvGeRing{pieces[0].start, pieces[0].end, pieces[1].start, pieces[1].end}),
              (PvGeRing{{3, 2}, {2, 2}, {1, 2}, {0.5, 2}}));
    EXPECT_EQ(pvgeSplitSegmentByContour({{-1, 1}, {4, 1}}, notchedRing()).size(), 1u);
}

TEST(PvGeRing, ACrossingBecomesATouch)
{
    EXPECT_FALSE(pvgeIsSelfIntersecting(notchedRing()));
    EXPECT_TRUE(pvgeIsSelfIntersecting(bowTieRing()));
    const PvGeRing split = pvgeSplitAtSelfIntersections(bowTieRing());
    EXPECT_EQ(split, (PvGeRing{{0, 0}, {1, 1}, {2, 2}, {2, 0}, {1, 1}, {0, 2}}));
    EXPECT_FALSE(pvgeIsSelfIntersecting(split));
}

TEST(PvGeRing, AZigzagOfEdgesSideBySideIsResolvedAlongItsShortAxis)
{
    // 20,000 edges that each span the ring: a sweep across them would compare 2e8 pairs, more than a ring may. The
    // edge that closes the zigzag crosses all of the others.
    for (const bool upright : {false, true}) {
        const PvGeRing ring = zigzagRing(20'000, upright);
        EXPECT_TRUE(pvgeIsSelfIntersecting(ring)) << upright;
        const PvGeRing split = pvgeSplitAtSelfIntersections(ring);
        EXPECT_GT(split.size(), ring.size()) << upright;
        EXPECT_FALSE(pvgeIsSelfIntersecting(split)) << upright;
    }
}

TEST(PvGeRing, ARingTooTangledToResolveIsKeptAsItIsAndCountsAsCrossing)
{
    // A zigzag along the diagonal, which its closing edge crosses: every edge overlaps every other along both axes,
    // 2e7 pairs in all.
    PvGeRing ring;
    for (std::size_t i = 0; i < 6'000; ++i) {
        const double along = i % 2 == 0 ? 0 : 1000;
        ring.push_back({along + static_cast<double>(i) * 1e-3, along - static_cast<double>(i) * 1e-3});
    }
    EXPECT_EQ(pvgeSplitAtSelfIntersections(ring), ring);
}

TEST(PvGeRing, ARingThatCrossesItselfMoreOftenThanItHasCornersIsKeptAsItIs)
{
    // A star of 301 corners, each joined to the one 150 further round: every edge crosses all but its neighbours and
    // itself, 301 * 298 / 2 = 44,849 crossings, where a split would give a ring of some 90,000 corners that touches
    // itself at each of them.
    constexpr std::size_t kCorners = 301;
    constexpr std::size_t kStep = (kCorners - 1) / 2;
    PvGeRing star;
    for (std::size_t i = 0; i < kCorners; ++i) {
        const double angle = kPvTwoPi * static_cast<double>(i * kStep % kCorners) / kCorners;
        star.push_back({1000 * std::cos(angle), 1000 * std::sin(angle)});
    }
    EXPECT_TRUE(pvgeIsSelfIntersecting(star));
    EXPECT_EQ(pvgeSplitAtSelfIntersections(star), star);
}

TEST(PvGeRing, HolesFollowTheirFaceAndIslandsAreFaces)
{
    const PvGeRing touchingHole{{0, 5}, {8, 1}, {8, 9}};
    const PvGeRing loops[] = {squareRing(5, 6), touchingHole, squareRing(0, 10)};
    EXPECT_EQ(pvgeLoopsToShell(loops).faceList, (PvArray<std::int32_t>{4, 0, 1, 2, 3, 4, 7, 8, 9, 10, -3, 4, 5, 6}));
}

TEST(PvGeRing, TensOfThousandsOfIslandsLieInTheirOutline)
{
    // 160 by 160 islands of 1 in a square of 482: each lies in the square alone, and the square in none.
    constexpr int kSide = 160;
    PvArray<PvGeRing> rings{squareRing(-1, 3 * kSide + 1)};
    for (int x = 0; x < kSide; ++x) {
        for (int y = 0; y < kSide; ++y)
            rings.push_back(
                {{3.0 * x, 3.0 * y}, {3.0 * x + 1, 3.0 * y}, {3.0 * x + 1, 3.0 * y + 1}, {3.0 * x, 3.0 * y + 1}});
    }
    const PvArray<PvGeRingNesting> nesting = pvgeNestRings(rings);
    EXPECT_FALSE(nesting[0].parent);
    for (std::size_t i = 1; i < rings.size(); ++i) {
        ASSERT_EQ(nesting[i].parent, 0u) << i;
        ASSERT_EQ(nesting[i].depth, 1) << i;
    }
}

TEST(PvGePlaneFit, FindsTheNormalOfCoplanarPointsOnly)
{
    using Points = PvArray<PvGePoint3d>;
    const PvGeVector3d u(0.1, 0.7, 0.3), v(0.9, 0.2, -0.4);
    const PvGePoint3d far(1e7, 2e7, 3e7);
    const Points slanted{far, far + u * 100, far + (u + v) * 100, far + v * 100};
    EXPECT_TRUE(pvgeCalculateNormal(slanted).value().isEqualTo(u.crossProduct(v).normal(), PvGeTolerance(1e-9)));
    EXPECT_EQ(pvgeCalculateNormal(Points{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}), -PvGeVector3d::kZAxis);
    for (const Points& points :
         {Points{}, Points{{0, 0, 0}, {1, 1, 1}, {3, 3, 3}}, Points{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 1e-6}}})
        EXPECT_FALSE(pvgeCalculatePlane(points));
}

TEST(PvGePlaneFit, ThePolygonNormalIsLeftHandedAndSurvivesABowTie)
{
    using Points = PvArray<PvGePoint3d>;
    EXPECT_EQ(pvComputePolygonNormal(Points{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), -PvGeVector3d::kZAxis);
    EXPECT_EQ(pvComputePolygonNormal(Points{{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}}), -PvGeVector3d::kZAxis);
    EXPECT_EQ(pvComputePolygonNormal(Points{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}), PvGeVector3d::kZero);
    // Of any size: the cross products of a triangle 1e-160 across or less are none, and one below the least normal
    // number scales by less than its inverse.
    for (const double size : {1e-160, 1e-200, 1e-300, 1e-310, 4 * std::numeric_limits<double>::denorm_min()})
        EXPECT_EQ(pvComputePolygonNormal(Points{{0, 0, 0}, {size, 0, 0}, {0, size, 0}}), -PvGeVector3d::kZAxis) << size;
}

} // namespace
