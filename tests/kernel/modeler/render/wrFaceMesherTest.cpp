#include "kernel/modeler/render/wrFaceMesher.h"

#include "kernel/geometry/splines/PvGeNurbSurface.h"
#include "kernel/modeler/render/wrFaceRegion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <set>

namespace {

/// A flat spline patch over [0, 10] x [0, 10] of the XY plane: u is x / 10 and v is y / 10. Its face is meshed on a
/// grid, as a curved one is.
PvGeNurbNet flatPatch()
{
    PvGeNurbNet net{{1, 2, {0, 0, 1, 1}}, {1, 2, {0, 0, 1, 1}}};
    for (const double x : {0.0, 10.0}) {
        for (const double y : {0.0, 10.0})
            net.controlPoints.push_back({x, y, 0});
    }
    return net;
}

/// A loop's corners in the XY plane; a hole's run clockwise, against the outer loop.
using Corners = std::vector<PvGePoint2d>;

Corners square(double x, double y, double size)
{
    return {{x, y}, {x, y + size}, {x + size, y + size}, {x + size, y}};
}

/// Twice the area of a polygon, positive counter-clockwise.
double twiceArea(const Corners& corners)
{
    double area = 0;
    for (std::size_t i = 0; i < corners.size(); ++i)
        area += corners[i].asVector().crossProduct(corners[(i + 1) % corners.size()].asVector());
    return area;
}

bool insideConvex(const Corners& corners, const PvGePoint3d& point, double tolerance)
{
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const PvGePoint2d& a = corners[i];
        const PvGePoint2d& b = corners[(i + 1) % corners.size()];
        if ((b - a).crossProduct(PvGePoint2d(point.x, point.y) - a) > -tolerance * (b - a).length())
            return false;
    }
    return true;
}

} // namespace

/// The grid cuts a curved face into regions between its lines and the face's loops, and each region is triangulated:
/// the triangles cover the face exactly, holes that lie within one cell or across lines of the grid are left open, no
/// triangle lies outside the outer loop, and every corner of the loops is a corner of the mesh, which makes no other
/// corner on the loops. A hole may touch the outer loop, or another hole, at a corner.
TEST(wrFaceMesher, GridRegionsCoverTheFaceAndLeaveItsHolesOpen)
{
    const PvGeNurbSurface patch(flatPatch());
    // Ten cells each way, or eight, whose lines lie at u and v of k / 8 to the last digit.
    constexpr double kTenCells = 1, kEightCells = 1.25;
    const struct {
        const char* name;
        std::vector<Corners> holes;
        double cell = kTenCells;
    } kCases[] = {
        {"no hole", {}},
        {"a hole within one cell", {square(3.2, 3.2, 0.4)}},
        {"a hole across two lines of the grid", {square(3.5, 5.5, 1.0)}},
        {"a hole on the corners of four cells", {square(6, 6, 2)}},
        {"two holes", {square(1.25, 1.25, 0.5), square(7.3, 2.1, 1.7)}},
        {"a hole touching the outer loop on a line of the grid", {{{0, 5}, {1, 6}, {2, 5}, {1, 4}}}},
        {"a hole touching the outer loop between lines", {{{0, 5.5}, {1.25, 6.25}, {1.5, 5.5}, {1.25, 4.75}}}},
        {"a hole touching the outer loop's corner", {{{10, 10}, {9.5, 8.5}, {8.5, 9.5}}}},
        {"two holes touching each other", {square(3.5, 3.5, 1), square(4.5, 4.5, 1)}},
        {"a hole whose sides of constant u lie on lines of the grid", {square(2.5, 3, 1.25)}, kEightCells},
        {"a hole whose sides of constant v lie on lines of the grid", {square(3, 2.5, 1.25)}, kEightCells},
    };
    for (const auto& [name, holes, cell] : kCases) {
        SCOPED_TRACE(name);
        wrMeshSettings settings;
        settings.maxEdgeLength = cell;
        std::vector<Corners> loops{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}};
        loops.insert(loops.end(), holes.begin(), holes.end());
        std::vector<PvGePoint3d> points;
        for (const Corners& loop : loops) {
            for (const PvGePoint2d& corner : loop)
                points.push_back({corner.x, corner.y, 0});
        }
        wrFaceRegion region(patch, 1, points);
        std::int32_t first = 0;
        for (const Corners& corners : loops) {
            std::vector<std::int32_t> loop(corners.size());
            std::iota(loop.begin(), loop.end(), first);
            first += std::int32_t(corners.size());
            std::vector<std::optional<PvGePoint2d>> uvs;
            for (const std::int32_t k : loop)
                uvs.push_back(PvGePoint2d(points[std::size_t(k)].x / 10, points[std::size_t(k)].y / 10));
            region.addLoop(loop, uvs);
        }
        region.close();
        const wrRenderCacheElement element = wrFaceMesher(region, settings).mesh();

        double area = 0;
        for (std::size_t t = 0; t < element.triangleCount(); ++t) {
            const PvGePoint3d& a = element.vertices[std::size_t(element.triangles[3 * t])];
            const PvGePoint3d& b = element.vertices[std::size_t(element.triangles[3 * t + 1])];
            const PvGePoint3d& c = element.vertices[std::size_t(element.triangles[3 * t + 2])];
            const double twice = (b - a).crossProduct(c - a).z;
            EXPECT_GT(twice, 0) << "triangle " << t << " faces down";
            area += twice / 2;
            for (const PvGePoint3d* corner : {&a, &b, &c}) {
                EXPECT_TRUE(corner->x >= -1e-12 && corner->x <= 10 + 1e-12 && corner->y >= -1e-12 &&
                            corner->y <= 10 + 1e-12)
                    << "triangle " << t;
                for (const Corners& hole : holes)
                    EXPECT_FALSE(insideConvex(hole, *corner, 1e-12)) << "triangle " << t << " has a corner in a hole";
            }
        }
        double expected = 100;
        for (const Corners& hole : holes)
            expected += twiceArea(hole) / 2;
        EXPECT_NEAR(area, expected, 1e-9);
        // A full cell is two triangles; the cells beside the loops are cut into more.
        EXPECT_GE(element.triangleCount(), 2 * std::size_t(std::floor(expected / (cell * cell))));
        const std::set<std::array<double, 2>> corners = [&] {
            std::set<std::array<double, 2>> all;
            for (const PvGePoint3d& vertex : element.vertices)
                all.insert({vertex.x, vertex.y});
            return all;
        }();
        for (const PvGePoint3d& point : points)
            EXPECT_TRUE(corners.contains({point.x, point.y})) << point.x << ", " << point.y;
    }
}
