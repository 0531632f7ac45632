#include "kernel/geometry/polygons/PvGePolygonClipping.h"

#include "kernel/geometry/PvGeExtents2d.h"
#include "kernel/geometry/polygons/PvGePolygonCutting.h"
#include "kernel/geometry/surfaces/PvGePlane.h"
#include "tests/kernel/geometry/GeometryTesting.h"
#include "tests/kernel/geometry/polygons/SampleRings.h"

#include <gtest/gtest.h>

namespace {

using Rings = PvArray<PvGeRing>;
using enum PvGeClipOperation;

TEST(PvGePolygonClipping, AreasAreRightAtAnyScaleAndPlace)
{
    for (const auto& [origin, unit] : {std::pair(0.0, 1.0), {1e9, 1.0}, {0.0, 1e-9}, {0.0, 1e15}}) {
        const Rings frame{squareRing(origin, origin + 10 * unit), squareRing(origin + 2 * unit, origin + 4 * unit)};
        const Rings window{squareRing(origin + unit, origin + 11 * unit)};
        EXPECT_NEAR(totalSignedArea(pvgeClipPolygons(frame, window, Intersection)) / (unit * unit), 77, 1e-9);
        EXPECT_NEAR(totalSignedArea(pvgeClipPolygons(frame, window, ExclusiveOr)) / (unit * unit), 42, 1e-9);
    }
}

TEST(PvGePolygonClipping, SurvivingCornersAreExact)
{
    const Rings result = pvgeClipPolygons(Rings{squareRing(0.1, 0.7)}, Rings{squareRing(-1e6, 1e6)}, Intersection);
    ASSERT_EQ(result.size(), 1u);
    for (const PvGePoint2d& corner : result[0])
        EXPECT_TRUE(corner.x == 0.1 || corner.x == 0.7);
}

TEST(PvGePolygonClipping, EmptyOperandsAreFineButNonFiniteOnesAreRefused)
{
    EXPECT_TRUE(pvgeClipPolygons({}, {}, ExclusiveOr).empty());
    EXPECT_EQ(totalSignedArea(pvgeClipPolygons({}, Rings{notchedRing()}, ExclusiveOr)), 7);
    EXPECT_EQ(geometryErrorOf([] { return pvgeClipPolygons(Rings{squareRing(0, NAN)}, {}, Intersection); }),
              PvResult::InvalidInput);
}

TEST(PvGePolygonCutting, AConcaveLoopFallsIntoSeparatePieces)
{
    const struct {
        double level, side;
        bool changed;
        std::size_t pieces;
        double area;
    } cases[] = {{2, 1, true, 2, 2},  {2, -1, true, 1, 5}, {1, 1, true, 2, 4},
                 {1, -1, true, 1, 3}, {0, 1, false, 1, 7}, {3, 1, true, 0, 0}};
    PvGeRing ring = notchedRing();
    for (const double orientation : {1, -1}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(&c - cases);
            Rings pieces;
            EXPECT_EQ(pvgeClipLoopByLine(ring, pieces, {0, c.level}, {0, c.side}), c.changed);
            EXPECT_EQ(pieces.size(), c.pieces);
            EXPECT_DOUBLE_EQ(totalSignedArea(pieces), orientation * c.area);
        }
        std::reverse(ring.begin(), ring.end());
    }
}

/// A loop that reaches far beyond a box is cut to the box's sides exactly, however far: where its corners lie is no
/// share of the cut, whose rounding would move it by as much as their distance's last digit.
TEST(PvGePolygonCutting, ALoopFarBeyondABoxIsCutToItsSidesExactly)
{
    const PvGeExtents2d box({-0.3, 2.1}, {7.7, 5.9});
    for (const double far : {1e3, 1e12, 1e20, 1e300}) {
        SCOPED_TRACE(far);
        const PvArray<PvGePoint2d> cut = pvgeCutLoopByBox(squareRing(-far, far), box);
        ASSERT_EQ(cut.size(), 4u);
        for (const PvGePoint2d& corner : cut) {
            EXPECT_TRUE(corner.x == box.minPoint().x || corner.x == box.maxPoint().x) << corner.x;
            EXPECT_TRUE(corner.y == box.minPoint().y || corner.y == box.maxPoint().y) << corner.y;
        }
        EXPECT_DOUBLE_EQ(std::abs(pvgeSignedArea(cut)), 8 * 3.8);
    }
}

TEST(PvGePolygonCutting, APlaneCutsASectionFromAPrism)
{
    const auto area = [](const PvGePlane& plane, std::optional<double> bottom, std::optional<double> top) {
        return std::abs(pvgeSignedArea(pvgePrismPlaneSection({{0, 0}, {2, 2}}, bottom, top, plane)));
    };
    const PvGePlane ramp({}, {-1, 0, 1}), diagonal({}, {1, -1, 0}), beside({5, 0, 0}, PvGeVector3d::kXAxis);
    EXPECT_NEAR(area(ramp, {}, {}), 4 * std::sqrt(2), 1e-9);
    EXPECT_NEAR(area(ramp, 0.5, 1), std::sqrt(2), 1e-9);
    EXPECT_NEAR(area(diagonal, 0, 3), 6 * std::sqrt(2), 1e-9);
    EXPECT_EQ(area(ramp, 3, {}), 0);
    EXPECT_EQ(area(beside, {}, {}), 0);
}

} // namespace
