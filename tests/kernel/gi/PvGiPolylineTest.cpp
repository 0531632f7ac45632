#include "kernel/geometry/curves/PvGeCircArc3d.h"
#include "tests/kernel/gi/TestDrawables.h"

#include <gtest/gtest.h>

TEST(PvGiPolyline, ClassifiesSegments)
{
    using enum PvGiPolyline::SegmentType;
    TestPolyline polyline;
    EXPECT_EQ(polyline.segmentCount(), 0u);
    polyline.vertices = {{{0, 0}}, {{1, 0}, 1}, {{1, 0}, 1}, {{1, 1}, 1}};
    std::size_t i = 0;
    for (const auto expected : {Line, Coincident, Arc, Point, Empty})
        EXPECT_EQ(polyline.segmentType(i++), expected);
    polyline.closed = true;
    EXPECT_EQ(polyline.segmentType(3), Arc);
}

TEST(PvGiPolyline, ArcsRunFromVertexToVertexInThePolylinesPlane)
{
    for (const double bulge : {1.0, -1.0}) {
        TestPolyline polyline;
        polyline.vertices = {{{0, 0}, bulge}, {{2, 0}}};
        polyline.planeNormal = {0, 0, -1};
        polyline.planeElevation = 3;
        const PvGeCircArc3d arc = polyline.arc3dAt(0);
        EXPECT_EQ(arc.startPoint(), PvGePoint3d(0, 0, -3));
        EXPECT_EQ(arc.evalPoint(kPvHalfPi), PvGePoint3d(-1, -bulge, -3));
        EXPECT_EQ(arc.endPoint(), polyline.point3dAt(1));
    }
}
