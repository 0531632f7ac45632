#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/PvGeMatrix2d.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/curves/PvGeCircArc2d.h"
#include "kernel/geometry/curves/PvGeConics.h"
#include "kernel/geometry/curves/PvGeEllipArc2d.h"
#include "kernel/geometry/curves/PvGeEllipArc3d.h"
#include "kernel/geometry/curves/PvGeLine3d.h"
#include "kernel/geometry/curves/PvGeLineSeg3d.h"
#include "tests/kernel/geometry/curves/CurveTesting.h"

using namespace curveTesting;

TEST(PvGeEllipArc, TheConstructorOrdersItsAnglesWhereSetWrapsThem)
{
    PvGeEllipArc3d arc(kO, kX, kY, 2, 1, 2, 1);
    EXPECT_EQ(arc.getInterval(), PvGeInterval(1, 2));
    arc.set(kO, kX, kY, 2, 1, 2, 1);
    EXPECT_EQ(arc.getInterval(), PvGeInterval(2, 1 + kPvTwoPi));
    EXPECT_EQ(PvGeEllipArc3d(kO, kX, kY, 2, 1, 1, 1 + 1e-7).sweep(), 0);
    EXPECT_PV_ERROR(arc.setAxes(kX, {}), PvResult::InvalidInput);
}

TEST(PvGeEllipArc, ParametersAreEccentricAngles)
{
    const PvGeEllipArc3d arc({1, 0, 0}, kY, kZ, 2, 1, 0.5, 2);
    const auto at = [](double t) { return P3(1, 2 * std::cos(t), std::sin(t)); };
    EXPECT_NEAR(arc.paramOf(at(1)), 1, kNear);
    EXPECT_NEAR(arc.paramOf(at(3)), 3 - kPvTwoPi, kNear);
    EXPECT_EQ(arc.paramOf(arc.center()), 0.5);
    EXPECT_TRUE(arc.isOn(at(0.5)) && arc.isOn(at(1)));
    EXPECT_FALSE(arc.isOn(at(3)));
    EXPECT_EQ(arc.tangentAt(kPvHalfPi), -kY);
    EXPECT_TRUE(arc.isInside({1, -1.9, 0}));
    EXPECT_FALSE(arc.isInside({1, 0, 1.1}));
    EXPECT_FALSE(arc.isInside({2, 0, 0.5}));
    EXPECT_NEAR(*arc.area(0, kPvPi), kPvPi, kNear);
    EXPECT_FALSE(arc.area(0, 7));
}

TEST(PvGeEllipArc, KeepsItsPointsThroughShearingAndOrthogonalizing)
{
    const PvGeEllipArc3d arc({1, 2, 3}, kX, kY, 2, 1, 0.25, 4);
    for (const V3& yImage : {V3(0, 3, 0), V3(1, 1, 1), V3(-5, 1, 0), V3(-1.2, 1.6, 0), V3(1.2, -1.6, 0)}) {
        const auto matrix = PvGeMatrix3d::coordSystem({4, 0, 0}, kX, yImage, kZ);
        PvGeEllipArc3d image = arc;
        image.transformBy(matrix).orthogonalizeAxes();
        EXPECT_TRUE(image.majorAxis().isPerpendicularTo(image.minorAxis()));
        EXPECT_GE(image.majorRadius(), image.minorRadius());
        for (const double step : {0.0, 1.0, 3.75})
            EXPECT_EQ(image.evalPoint(image.startAng() + step), matrix * arc.evalPoint(0.25 + step));
    }
    EXPECT_PV_ERROR(PvGeEllipArc3d(kO, kX, -kX, 2, 1).orthogonalizeAxes(), PvResult::DegenerateGeometry);
}

TEST(PvGeEllipArc, AClockwiseCircularArcStretchesIntoAnEllipseInThePlane)
{
    const PvGeCircArc2d circular({1, 1}, 2, 0.5, 2.5, {1, 1}, true);
    const auto stretch = PvGeMatrix2d::coordSystem({}, {3, 0}, {0, 1});
    PvGeEllipArc2d arc(circular);
    arc.transformBy(stretch);
    EXPECT_TRUE(arc.isClockWise());
    EXPECT_NEAR(arc.majorRadius(), 6, kNear);
    EXPECT_NEAR(arc.minorRadius(), 2, kNear);
    EXPECT_EQ(arc.startPoint(), stretch * circular.startPoint());
    arc.reverseParam();
    EXPECT_FALSE(arc.isClockWise());
    EXPECT_EQ(arc.startPoint(), stretch * circular.endPoint());
}

TEST(PvGeEllipArc, ExtentsAreExact)
{
    const double half = std::sqrt((9 + 1) / 2.0);
    EXPECT_EQ(PvGeEllipArc3d(kO, {1, 0, 1}, {-1, 0, 1}, 3, 1).getGeomExtents(),
              PvGeExtents3d({-half, 0, -half}, {half, 0, half}));
    EXPECT_EQ(PvGeEllipArc3d(kO, kX, kY, 2, 1, kPvHalfPi, kPvTwoPi).getGeomExtents(),
              PvGeExtents3d({-2, -1, 0}, {2, 1, 0}));
    EXPECT_EQ(PvGeEllipArc3d(kO, kX, kY, 2, 0, 0, kPvHalfPi).getGeomExtents(), PvGeExtents3d(kO, {2, 0, 0}));
}

TEST(PvGeEllipArc, ProjectsToAnEllipseOrASegment)
{
    const PvGeEllipArc3d quarter(kO, kX, kY, 1, 1, 0, kPvHalfPi);
    const auto slanted = quarter.project(PvGePlane(kO, V3(0, -1, 1)), kZ);
    EXPECT_EQ(slanted->type(), PvGeEntityKind::kEllipArc3d);
    EXPECT_EQ(slanted->hasStartPoint(), P3(1, 0, 0));
    EXPECT_EQ(slanted->hasEndPoint(), P3(0, 1, 1));
    EXPECT_TRUE(slanted->isOn({0.6, 0.8, 0.8}));

    const PvGePlane wall(kO, kY);
    EXPECT_TRUE(quarter.orthoProject(wall)->isEqualTo(PvGeLineSeg3d(P3(1, 0, 0), kO)));
    EXPECT_TRUE(PvGeEllipArc3d().orthoProject(wall)->isEqualTo(PvGeLineSeg3d(P3(1, 0, 0), P3(-1, 0, 0))));
    EXPECT_PV_ERROR(quarter.project(wall, kX), PvResult::InvalidAxis);
}

TEST(PvGeEllipArc, MeetsLinesAndPlanesWhicheverAxisIsLonger)
{
    const PvGeEllipArc3d wide(kO, kX, kY, 10, 5), tall(kO, kX, kY, 5, 10);
    EXPECT_EQ(listOf(wide.intersectWith(PvGeLineSeg3d(P3(6, 0, 0), kY))), (Points3{{6, 4, 0}, {6, -4, 0}}));
    EXPECT_EQ(listOf(tall.intersectWith(PvGeLine3d(P3(0, 6, 0), kX))), (Points3{{4, 6, 0}, {-4, 6, 0}}));
    EXPECT_EQ(listOf(wide.intersectWith(PvGeLine3d(P3(0, 5, 0), P3(8, 3, 0)))), (Points3{{8, 3, 0}, {0, 5, 0}}));
    EXPECT_EQ(listOf(wide.intersectWith(PvGeLine3d(P3(0, 5, 0), kX))), (Points3{{0, 5, 0}}));
    EXPECT_EQ(listOf(wide.intersectWith(PvGeLine3d(P3(10, 0, 5), kZ))), (Points3{{10, 0, 0}}));
    EXPECT_TRUE(wide.intersectWith(PvGeLine3d(P3(0, 0, 1), kX)).empty());
    EXPECT_EQ(listOf(wide.intersectWith(PvGePlane({5, 0, 1}, V3(1, 0, 1)))), (Points3{{6, 4, 0}, {6, -4, 0}}));
    EXPECT_EQ(wide.closestPointToPlane(PvGePlane({50, 0, 0}, V3(3, 8, 0))).onThis, P3(6, 4, 0));
}

TEST(PvGeConics, SolvesQuadraticsWithoutCancellation)
{
    EXPECT_EQ(listOf(pvgeSolveQuadratic(1, -3, 2)), (std::vector{2.0, 1.0}));
    EXPECT_EQ(listOf(pvgeSolveQuadratic(0, 2, 1)), (std::vector{-0.5}));
    EXPECT_TRUE(pvgeSolveQuadratic(1, 2, 5).empty());
    EXPECT_DOUBLE_EQ(pvgeSolveQuadratic(1, -1e9, 1)[1], 1e-9);
}
