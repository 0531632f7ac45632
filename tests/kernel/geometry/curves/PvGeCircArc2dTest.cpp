#include "kernel/geometry/curves/PvGeCircArc2d.h"
#include "kernel/geometry/PvGeBoundBlock2d.h"
#include "kernel/geometry/PvGeMatrix2d.h"
#include "kernel/geometry/curves/PvGeLine2d.h"
#include "kernel/geometry/curves/PvGeLineSeg2d.h"
#include "tests/kernel/geometry/curves/CurveTesting.h"

using namespace curveTesting;

TEST(PvGeCircArc2d, EveryFormGivesTheIntendedPoints)
{
    const double r = std::sqrt(0.5);
    const struct {
        PvGeCircArc2d arc;
        P2 start, middle, end;
        double sweep;
    } cases[] = {
        {{P2(), 1, 0, kPvHalfPi, {1, 0}, true}, {1, 0}, {r, -r}, {0, -1}, -kPvHalfPi},
        {{P2(), 1, kPvHalfPi, 0, {0, 2}, false}, {-1, 0}, {r, -r}, {0, 1}, 3 * kPvHalfPi},
        {{P2(), P2(2, 0), 1.0}, {0, 0}, {1, -1}, {2, 0}, kPvPi},
        {{P2(), P2(4, 0), -2.0, true}, {0, 0}, {2, 2}, {4, 0}, -kPvPi},
        {{P2(1, 0), P2(0, 1), P2(0, -1)}, {1, 0}, {-r, r}, {0, -1}, 3 * kPvHalfPi},
        {{P2(1, 0), P2(0, -1), P2(0, 1)}, {1, 0}, {-r, -r}, {0, 1}, -3 * kPvHalfPi},
    };
    for (auto c : cases) {
        const double half = std::abs(c.sweep) / 2;
        EXPECT_NEAR(c.arc.sweep(), c.sweep, kNear);
        EXPECT_EQ(c.arc.startPoint(), c.start);
        EXPECT_EQ(c.arc.evalPoint(half), c.middle);
        EXPECT_NEAR(c.arc.paramOf(c.middle), half, kNear);
        EXPECT_TRUE(c.arc.isOn(c.start) && c.arc.isOn(c.middle) && c.arc.isOn(c.end));
        EXPECT_FALSE(c.arc.isOn(c.arc.evalPoint(-0.01)));

        const auto mirror = PvGeMatrix2d::mirroring({3, 1}, {1, 2}) * PvGeMatrix2d::scaling(2);
        EXPECT_EQ(PvGeCircArc2d(c.arc).transformBy(mirror).evalPoint(half), mirror * c.middle);
        const PvGeCircArc2d rest = PvGeCircArc2d(c.arc).setToComplement();
        EXPECT_EQ(rest.endPoint(), c.end);
        EXPECT_FALSE(rest.isOn(c.middle));
        c.arc.reverseParam();
        EXPECT_EQ(c.arc.startPoint(), c.end);
        EXPECT_EQ(c.arc.evalPoint(half), c.middle);
    }
}

TEST(PvGeCircArc2d, RefusesPointsThatMakeNoArc)
{
    EXPECT_FALSE(PvGeCircArc2d::throughPoints({0, 0}, {1, 1}, {2, 2}));
    EXPECT_PV_ERROR(PvGeCircArc2d(P2(), P2(), P2(1, 0)), PvResult::InvalidInput);
    EXPECT_PV_ERROR(PvGeCircArc2d(P2(), P2(1, 0), 0.0), PvResult::InvalidInput);
    EXPECT_PV_ERROR(PvGeCircArc2d(P2(), P2(), 1.0), PvResult::InvalidInput);
}

/// The bulge form between points closer together than the default tolerance, at the origin and a million units out
/// where the tolerance is less than a unit of the last place, makes the arc that the same points a unit apart make,
/// shrunk; it is cut as finely for its own size. Only points apart by rounding alone, or no bulge, make none.
TEST(PvGeCircArc2d, ABulgeMakesAnArcBetweenPointsHoweverClose)
{
    const PvGeCircArc2d unit(P2(), P2(1, 0), -0.5);
    const struct {
        P2 origin;
        double apart;
    } kCases[] = {{P2(), 1e-12}, {P2(1e6, -1e6), 1e-8}, {P2(), 1e-200}, {P2(), 2e-300}, {P2(-1e-300, 0), 2e-300}};
    for (const auto& [origin, apart] : kCases) {
        SCOPED_TRACE(testing::Message() << apart << " apart at " << origin.x);
        const std::optional<PvGeCircArc2d> tiny =
            PvGeCircArc2d::fromBulge(origin, origin + PvGeVector2d(apart, 0), -0.5);
        ASSERT_TRUE(tiny);
        // The points carry the arc in the digits that their distance from the origin leaves.
        const double near = 1e-9 * apart + 4 * (std::nextafter(origin.x, INFINITY) - origin.x);
        EXPECT_NEAR(tiny->radius(), unit.radius() * apart, near);
        EXPECT_NEAR(tiny->sweep(), unit.sweep(), near / apart);
        EXPECT_NEAR(tiny->center().x - origin.x, unit.center().x * apart, near);
        EXPECT_NEAR(tiny->center().y - origin.y, unit.center().y * apart, near);
        PvArray<P2> unitSamples, tinySamples;
        unit.getSamplePoints(unit.getInterval(), 1e-3, unitSamples);
        tiny->getSamplePoints(tiny->getInterval(), 1e-3 * apart, tinySamples);
        EXPECT_EQ(tinySamples.size(), unitSamples.size());
    }
    EXPECT_FALSE(PvGeCircArc2d::fromBulge({1e6, 0}, {std::nextafter(1e6, 2e6), 0}, 1));
    EXPECT_FALSE(PvGeCircArc2d::fromBulge({0, 0}, {1e-12, 0}, 0));
    EXPECT_PV_ERROR(PvGeCircArc2d(P2(), P2(1e-12, 0), 1.0), PvResult::InvalidInput);
}

TEST(PvGeCircArc2d, AClockwiseArcKeepsItsAnglesAndSamplesByParameter)
{
    const PvGeCircArc2d arc(P2(), 2, 1, 2, {0, 1}, true);
    EXPECT_NEAR(arc.startAng(), 1, kNear);
    EXPECT_NEAR(arc.endAng(), 2, kNear);
    EXPECT_NEAR(arc.xAxisStartAng(), 1 + 3 * kPvHalfPi, kNear);
    EXPECT_NEAR(*arc.area(0, 0), -2 * (1 - std::sin(1)), kNear);

    PvArray<P2> points;
    PvArray<double> params;
    arc.getSamplePoints(0, 0, 0, points, &params);
    ASSERT_EQ(points.size(), 7u);
    for (std::size_t i = 0; i < points.size(); ++i)
        EXPECT_EQ(points[i], arc.evalPoint(params[i]));
    EXPECT_NEAR(PvGeCircArc2d().length(), 64 * std::sin(kPvPi / 32), kNear);
}

TEST(PvGeCircArc2d, MeetsArcsAndLines)
{
    const PvGeCircArc2d circle(P2(), 5), upper(P2(), 5, 0, kPvPi);
    EXPECT_EQ(listOf(circle.intersectWith(PvGeCircArc2d({8, 0}, 5))), (Points2{{4, -3}, {4, 3}}));
    EXPECT_EQ(listOf(upper.intersectWith(PvGeCircArc2d({8, 0}, 5))), (Points2{{4, 3}}));
    EXPECT_EQ(listOf(circle.intersectWith(PvGeCircArc2d({7, 0}, 2))), (Points2{{5, 0}}));
    EXPECT_EQ(listOf(circle.intersectWith(PvGeCircArc2d({2, 0}, 7))), (Points2{{-5, 0}}));
    EXPECT_TRUE(circle.intersectWith(circle).empty());

    EXPECT_EQ(listOf(circle.intersectWith(PvGeLine2d(P2(0, 3), V2(-1, 0)))), (Points2{{4, 3}, {-4, 3}}));
    EXPECT_EQ(listOf(circle.intersectWith(PvGeLine2d(P2(9, 5), V2(1, 0)))), (Points2{{0, 5}}));
    EXPECT_EQ(listOf(circle.intersectWith(PvGeLineSeg2d(P2(0, 3), P2(-9, 3)))), (Points2{{-4, 3}}));
    EXPECT_TRUE(upper.intersectWith(PvGeLine2d(P2(0, -3), V2(1, 0))).empty());
    EXPECT_EQ(circle.tangent({3, 4})->vector(), V2(-4, 3));
    EXPECT_FALSE(circle.tangent({3, 3}));
}

TEST(PvGeCircArc2d, BoxesAreTight)
{
    const PvGeExtents2d square({-1, -1}, {1, 1});
    EXPECT_EQ(PvGeCircArc2d().boundBlock().extents(), square);
    EXPECT_EQ(PvGeCircArc2d().getGeomExtents(), square);

    const double r = std::sqrt(0.5);
    const PvGeCircArc2d minor(P2(r, r), P2(1, 0), P2(r, -r)), major(P2(r, r), P2(-1, 0), P2(r, -r));
    EXPECT_EQ(minor.getGeomExtents(), PvGeExtents2d({r, -r}, {1, r}));
    EXPECT_EQ(minor.boundBlock().extents(), minor.getGeomExtents());
    EXPECT_EQ(minor.boundBlock().base, minor.startPoint());
    EXPECT_EQ(major.getGeomExtents(), PvGeExtents2d({-1, -1}, {r, 1}));
    EXPECT_EQ(major.boundBlock().extents(), major.getGeomExtents());
}
