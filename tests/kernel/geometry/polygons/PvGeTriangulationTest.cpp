#include "kernel/geometry/polygons/PvGeTriangulation.h"

#include "tests/kernel/geometry/GeometryTesting.h"
#include "tests/kernel/geometry/polygons/SampleRings.h"

#include <gtest/gtest.h>

#include <random>

namespace {

struct Measures {
    double area = 0, perimeter = 0;
};

Measures measure(const PvGeTriangulation& mesh)
{
    Measures sums;
    for (const PvGeTriangle& triangle : mesh.triangles) {
        const PvGeRing corners{mesh.points[triangle.corners[0]], mesh.points[triangle.corners[1]],
                               mesh.points[triangle.corners[2]]};
        EXPECT_GE(pvgeSignedArea(corners), -1e-9);
        sums.area += pvgeSignedArea(corners);
        for (int i = 0; i < 3; ++i)
            sums.perimeter += triangle.onBoundary[i] ? corners[i].distanceTo(corners[(i + 1) % 3]) : 0;
    }
    return sums;
}

TEST(PvGeTriangulation, CoversTheEvenOddAreaAndMarksItsOutline)
{
    const std::pair<PvArray<PvGeRing>, Measures> cases[] = {
        {{squareRing(0, 2)}, {4, 8}},
        {{{{0, 0}, {0, 1}, {3, 1}, {3, 0}}}, {3, 8}},
        {{notchedRing()}, {7, 16}},
        {{squareRing(2, 8), squareRing(0, 10), squareRing(4, 5)}, {65, 68}},
        {{{{1e9, 0}, {1e9 + 3, 3}, {1e9 + 3, 0}, {1e9, 6}}}, {7.5, 9 + 3 * std::sqrt(2) + 3 * std::sqrt(5)}},
        {{bowTieRing()}, {2, 4 + 4 * std::sqrt(2)}},
        {{{{0, 0}, {2, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}}}, {4, 8}},
        {{{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}, {1, 0}, {1, 1}, {0, 1}}}, {0, 0}},
        {{squareRing(1e9, 1e9 + 4), squareRing(1e9 + 1, 1e9 + 2)}, {15, 20}},
        {{squareRing(0, NAN), squareRing(0, 1e200), {}, squareRing(0, 1)}, {1, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        const Measures found = measure(pvgeTriangulateRings(c.first));
        EXPECT_NEAR(found.area, c.second.area, 1e-9);
        EXPECT_NEAR(found.perimeter, c.second.perimeter, 1e-9);
    }
}

TEST(PvGeTriangulation, ACrossingIsAppendedWithItsNearestCorner)
{
    const PvGeTriangulation mesh = pvgeTriangulatePolygon(PvGeRing{{0, 0}, {10, 10}, {10, 0}, {6, 9}, {0, 9}, {-1, 5}});
    ASSERT_EQ(mesh.points.size(), 7u);
    EXPECT_EQ(mesh.points[6], PvGePoint2d(90, 90) / 13);
    EXPECT_EQ(mesh.sources, (PvArray<std::int32_t>{0, 1, 2, 3, 4, 5, 3}));
}

TEST(PvGeTriangulation, TangledRingsKeepTheAreaThatSamplingFinds)
{
    // Corners on a coarse grid give many coincident points and overlapping edges.
    std::mt19937 random(1);
    for (int round = 0; round < 30; ++round) {
        PvGeRing ring;
        for (int i = 0; i < 14; ++i)
            ring.push_back({double(random() % 5), double(random() % 5)});
        double sampled = 0;
        for (double x = 0.0313; x < 4; x += 0.0625) {
            for (double y = 0.0217; y < 4; y += 0.0625)
                sampled += pvgePointInPolygon({x, y}, ring) == PvGeContainment::Inside ? 0.0625 * 0.0625 : 0;
        }
        EXPECT_NEAR(measure(pvgeTriangulatePolygon(ring)).area, sampled, 0.4) << round;
    }
}

} // namespace
