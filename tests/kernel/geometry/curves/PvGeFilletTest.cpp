#include "kernel/geometry/curves/derived/PvGeFillet.h"
#include "kernel/geometry/curves/PvGeEllipArc2d.h"
#include "kernel/geometry/curves/PvGeLine2d.h"
#include "kernel/geometry/curves/PvGeLine3d.h"
#include "kernel/geometry/curves/PvGeLineSeg2d.h"
#include "tests/kernel/geometry/curves/CurveTesting.h"

using namespace curveTesting;

TEST(PvGeFillet, RoundsTheCornerThatTheHintsPointAt)
{
    const PvGeLine2d xAxis(P2(), V2(2, 0)), yAxis(P2(), V2(0, 1));
    const auto fillet = pvgeFillet(xAxis, yAxis, 1, 1, 1).value();
    EXPECT_EQ(fillet.arc.center(), P2(1, 1));
    EXPECT_NEAR(fillet.arc.sweep(), 3 * kPvHalfPi, kNear);
    EXPECT_NEAR(fillet.param1, 0.5, kNear);
    EXPECT_NEAR(fillet.param2, 1, kNear);
    EXPECT_EQ(pvgeFillet(xAxis, yAxis, 1, -1, 1).value().arc.center(), P2(-1, 1));
    EXPECT_EQ(pvgeFillet(PvGeLine3d(kO, kZ), PvGeLine3d(kO, kY), 2, 1, -1).value().arc.center(), P3(0, -2, 2));
}

TEST(PvGeFillet, EndsOnBothCurves)
{
    const PvGeCircArc2d circle(P2(), 6), other({8, 0}, 6);
    const PvGeLine2d chord(P2(0, 2), V2(1, 0));
    const struct {
        const PvGeCurve2d& second;
        double radius, hint1, hint2;
        P2 center;
    } cases[] = {
        {other, 1, 1, 2, {4, 3}},
        {other, -1, -1, -2, {4, -3}},
        {chord, 1, 1, -9, {-4, 3}},
        {chord, -1, 1, 9, {std::sqrt(40), 3}},
        {chord, 2, 1, 9, {std::sqrt(48), 4}},
    };
    for (const auto& c : cases) {
        const auto fillet = pvgeFillet(circle, c.second, c.radius, c.hint1, c.hint2).value();
        EXPECT_EQ(fillet.arc.center(), c.center);
        EXPECT_EQ(fillet.arc.startPoint(), circle.evalPoint(fillet.param1));
        EXPECT_EQ(fillet.arc.endPoint(), c.second.evalPoint(fillet.param2));
    }
    EXPECT_NEAR(pvgeFillet(chord, circle, 1, -9, 1).value().param1, -4, kNear);
}

TEST(PvGeFillet, WorksInATiltedPlane)
{
    const PvGeCircArc3d circle(kO, kX, kY, 6), other({0, 8, 0}, kX, kY, 6);
    EXPECT_EQ(pvgeFillet(circle, other, 1, 1, 2).value().arc.center(), P3(0, 4, 3));
    const auto fillet = pvgeFillet(circle, PvGeLine3d(P3(0, 0, 4), kY), 1, 0, 9).value();
    EXPECT_EQ(fillet.arc.startPoint(), P3(0, 4.8, 3.6));
    EXPECT_EQ(fillet.arc.endPoint(), P3(0, 4, 4));
}

TEST(PvGeFillet, GivesNothingWhereNoneFits)
{
    const PvGeLine2d xAxis(P2(), V2(1, 0));
    EXPECT_FALSE(pvgeFillet(xAxis, PvGeLine2d(P2(0, 2), V2(1, 0)), 1, 0, 0));
    EXPECT_FALSE(pvgeFillet(xAxis, PvGeLineSeg2d(P2(), P2(0, 0.5)), 1, 1, 1));
    EXPECT_FALSE(pvgeFillet(xAxis, PvGeEllipArc2d(), 1, 0, 0));
    EXPECT_FALSE(pvgeFillet(PvGeCircArc3d(), PvGeLine3d(kO, V3(1, 0, 1)), 0.1, 0, 0));
}
