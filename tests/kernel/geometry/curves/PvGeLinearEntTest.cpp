#include "kernel/geometry/curves/PvGeLine2d.h"
#include "kernel/geometry/curves/PvGeLine3d.h"
#include "kernel/geometry/curves/PvGeLineSeg2d.h"
#include "kernel/geometry/curves/PvGeLineSeg3d.h"
#include "kernel/geometry/curves/PvGePointOnCurve.h"
#include "kernel/geometry/curves/PvGeRay2d.h"
#include "kernel/geometry/curves/PvGeRay3d.h"
#include "tests/kernel/geometry/curves/CurveTesting.h"

using namespace curveTesting;

TEST(PvGeLinearEnt, EndsDecideMembershipAndClosestPoints)
{
    const P3 end(10, 0, 0);
    const PvGeLineSeg3d segment(kO, end);
    const PvGeRay3d ray(kO, end);
    const PvGeLine3d line(kO, end);
    const struct {
        const PvGeLinearEnt3d& entity;
        double nearestBefore, nearestAfter;
    } cases[] = {{segment, 0, 10}, {ray, 0, 11}, {line, -5, 11}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.entity.closestPointTo({-5, 3, 0}), P3(c.nearestBefore, 0, 0));
        EXPECT_EQ(c.entity.closestPointTo({11, 0, 3}), P3(c.nearestAfter, 0, 0));
        EXPECT_EQ(c.entity.isOn({-5, 0, 0}), c.nearestBefore == -5);
        EXPECT_EQ(c.entity.isOn({11, 0, 0}), c.nearestAfter == 11);
        EXPECT_TRUE(c.entity.isOn({5, 1e-11, 0}));
        EXPECT_TRUE(c.entity.isOn({10 + 5e-11, 0, 0}));
        EXPECT_FALSE(c.entity.isOn({5, 1e-9, 0}));
    }
}

TEST(PvGeLinearEnt, IntersectsInThePlane)
{
    const PvGeLineSeg2d post(P2(5, -1), P2(5, 1));
    EXPECT_EQ(PvGeLine2d(P2(), V2(1, 0)).intersectWith(post), P2(5, 0));
    EXPECT_EQ(PvGeLineSeg2d(P2(), P2(5, 1)).intersectWith(post), P2(5, 1));
    EXPECT_FALSE(PvGeLineSeg2d(P2(), P2(4, 0)).intersectWith(post));
    EXPECT_FALSE(PvGeRay2d(P2(), V2(-1, 0)).intersectWith(post));
    EXPECT_FALSE(PvGeLine2d(P2(), V2(0, 3)).intersectWith(post));
}

TEST(PvGeLinearEnt, IntersectsInSpace)
{
    const PvGeLine3d diagonal(kO, V3(1, 1, 1));
    EXPECT_EQ(diagonal.intersectWith(PvGeLine3d(P3(2, 2, 7), kZ)), P3(2, 2, 2));
    EXPECT_FALSE(diagonal.intersectWith(PvGeLine3d(P3(2, 3, 7), kZ)));
    EXPECT_FALSE(diagonal.intersectWith(PvGeLineSeg3d(P3(2, 2, 7), kZ)));
    EXPECT_FALSE(diagonal.intersectWith(diagonal));
    EXPECT_EQ(diagonal.intersectWith(PvGePlane({0, 0, 4}, kZ)), P3(4, 4, 4));
}

TEST(PvGeLinearEnt, FindsTheClosestPointsOfSkewAndParallelLines)
{
    const PvGeLine3d line(P3(1, 0, 0), kX * 2), skew(P3(5, 3, 1), kY * 3), parallel(P3(9, 2, 0), kX);
    EXPECT_EQ(line.getClosestPointTo(skew).first.point(), P3(5, 0, 0));
    EXPECT_EQ(line.getClosestPointTo(skew).second.point(), P3(5, 0, 1));
    EXPECT_EQ(line.getClosestPointTo(parallel).second.point(), P3(1, 2, 0));
}

TEST(PvGeLinearEnt, ParallelIsNotEnoughToBeCollinearOrToOverlap)
{
    const PvGeLineSeg2d flat(P2(), P2(2, 0));
    EXPECT_TRUE(flat.isColinearTo(PvGeLine2d(P2(7, 0), V2(-1, 0))));
    EXPECT_FALSE(flat.isColinearTo(PvGeLine2d(P2(7, 1), V2(-1, 0))));
    EXPECT_PV_ERROR(flat.isParallelTo(PvGeLine2d()), PvResult::InvalidInput);

    const PvGeLineSeg3d segment(kO, kX * 4);
    EXPECT_TRUE(segment.overlap(PvGeLineSeg3d(P3(4, 0, 0), kX)));
    EXPECT_TRUE(segment.overlap(PvGeLineSeg3d(P3(1, 0, 0), kX)));
    EXPECT_FALSE(segment.overlap(PvGeLineSeg3d(P3(5, 0, 0), kX)));
}

TEST(PvGeLinearEnt, ASegmentInThePlaneKnowsItsSides)
{
    PvGeLineSeg2d segment(P2(), P2(2, 0));
    EXPECT_TRUE(segment.getBisector().isEqualTo(PvGeLine2d(P2(1, 0), V2(0, 1))));
    EXPECT_EQ(segment.getPerpLine({1, 0}).vector(), V2(0, -2));
    EXPECT_EQ(segment.length(1, 0.5), 1);
    segment.reverseParam();
    EXPECT_TRUE(segment.isEqualTo(PvGeLineSeg2d(P2(2, 0), P2())));
}

TEST(PvGeLinearEnt, ASegmentWithItsOwnIntervalKeepsItsPoints)
{
    PvGeLineSeg3d segment(kO, kX * 2);
    segment.setInterval({1, 3});
    EXPECT_EQ(segment.length(3, 1), -4);
    EXPECT_EQ(segment.distanceTo({7, 0, 0}), 1);
    segment.reverseParam();
    EXPECT_EQ(segment.startPoint(), P3(6, 0, 0));
    EXPECT_EQ(segment.endPoint(), P3(2, 0, 0));
    EXPECT_EQ(pvgeCopy(segment)->evalPoint(0), P3(6, 0, 0));
}
