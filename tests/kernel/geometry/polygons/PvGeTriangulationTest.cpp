#include "kernel/geometry/polygons/PvGeTriangulation.h"

#include "kernel/geometry/polygons/PvGeHatchBoundary.h"
#include "kernel/geometry/polygons/PvGeTrapezoidSweep.h"

#include "kernel/geometry/PvGeAngles.h"
#include "kernel/geometry/PvGeExtents2d.h"

#include "tests/kernel/geometry/GeometryTesting.h"
#include "tests/kernel/geometry/polygons/SampleRings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>
#include <optional>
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

/// Rings 1e-160 across or less are cut as at the size of a unit, though the products of their coordinates, by which
/// they are cut, are none: they gave no triangles. Their points come back as they were, those below the least normal
/// number too, which no power of two brings to a unit.
TEST(PvGeTriangulation, RingsOfEverySizeAreCutAsAtTheSizeOfAUnit)
{
    const std::pair<PvArray<PvGeRing>, double> cases[] = {
        {{squareRing(0, 2)}, 4},
        {{notchedRing()}, 7},
        {{bowTieRing()}, 2},
        {{squareRing(2, 8), squareRing(0, 10), squareRing(4, 5)}, 65},
    };
    for (const double size : {1e-100, 1e-160, 1e-200, 1e-280, 1e-300, 1e-310}) {
        for (std::size_t index = 0; index < std::size(cases); ++index) {
            const auto& [rings, area] = cases[index];
            SCOPED_TRACE(testing::Message() << size << " across, case " << index);
            PvArray<PvGeRing> scaled = rings;
            for (PvGeRing& ring : scaled) {
                for (PvGePoint2d& point : ring)
                    point *= size;
            }
            PvGeTriangulation mesh = pvgeTriangulateRings(scaled);
            std::size_t place = 0;
            for (const PvGeRing& ring : scaled) {
                for (const PvGePoint2d& point : ring) {
                    EXPECT_TRUE(mesh.points[place].x == point.x && mesh.points[place].y == point.y) << place;
                    ++place;
                }
            }
            for (PvGePoint2d& point : mesh.points)
                point /= size;
            EXPECT_NEAR(measure(mesh).area, area, 1e-9);
        }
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

/// A square of `side` with a corner a unit along each of its sides.
PvGeRing squareOfUnitSides(int side)
{
    PvGeRing ring;
    const PvGeVector2d directions[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    PvGePoint2d corner(0, 0);
    for (const PvGeVector2d& along : directions) {
        for (int i = 0; i < side; ++i, corner += along)
            ring.push_back(corner);
    }
    return ring;
}

/// A square of 3 * `count` + 2 with `count` by `count` square holes of 2, 3 apart.
PvArray<PvGeRing> gridOfHoles(int count)
{
    PvArray<PvGeRing> rings{squareRing(-1, 3 * count + 1)};
    for (int x = 0; x < count; ++x) {
        for (int y = 0; y < count; ++y) {
            const double left = 3 * x, bottom = 3 * y;
            rings.push_back({{left, bottom}, {left + 2, bottom}, {left + 2, bottom + 2}, {left, bottom + 2}});
        }
    }
    return rings;
}

/// Rings that a sweep keeping its edges in a list takes quadratic time over, seconds for 20,000 edges: teeth side by
/// side along either axis, a spiral, a grid of holes and a square of many corners on each side. Cut into pieces, they
/// keep their area and their outline, both found by the rings' own sums.
TEST(PvGeTriangulation, RingsOfManyCornersKeepTheirAreaAndOutline)
{
    const PvArray<PvGeRing> cases[] = {{combRing(10'000, false)},
                                       {combRing(10'000, true)},
                                       {squareSpiralRing(560)},
                                       gridOfHoles(70),
                                       {squareOfUnitSides(5'000)}};
    for (const PvArray<PvGeRing>& rings : cases) {
        SCOPED_TRACE(&rings - cases);
        const double area = std::abs(pvgeSignedArea(rings[0])) - 4.0 * static_cast<double>(rings.size() - 1);
        const Measures found = measure(pvgeTriangulateRings(rings));
        EXPECT_NEAR(found.area, area, 1e-9 * area);
        EXPECT_NEAR(found.perimeter, perimeterOf(rings), 1e-9 * found.perimeter);
    }
}

/// The closing edge crosses each of the other 19,999: in each unit band between corners, the even-odd inside runs
/// between the tooth and the closing edge, whose distance apart changes linearly, so that the band's area is the
/// integral of the absolute value of a linear function.
TEST(PvGeTriangulation, AZigzagThatItsClosingEdgeCrossesKeepsItsArea)
{
    constexpr std::size_t kCorners = 20'000;
    const auto integralOfDistance = [](double atStart, double atEnd) {
        return atStart * atEnd >= 0 ? std::abs(atStart + atEnd) / 2
                                    : (atStart * atStart + atEnd * atEnd) / (2 * std::abs(atEnd - atStart));
    };
    double area = 0;
    for (std::size_t band = 0; band + 1 < kCorners; ++band) {
        const double closingAt = 1000.0 * static_cast<double>(band) / (kCorners - 1);
        const double closingAtEnd = 1000.0 * static_cast<double>(band + 1) / (kCorners - 1);
        const auto [toothAt, toothAtEnd] = band % 2 == 0 ? std::pair(0.0, 1000.0) : std::pair(1000.0, 0.0);
        area += integralOfDistance(toothAt - closingAt, toothAtEnd - closingAtEnd);
    }
    for (const bool upright : {false, true}) {
        const PvGeRing ring = zigzagRing(kCorners, upright);
        const PvGeTriangulation mesh = pvgeTriangulatePolygon(ring);
        EXPECT_GE(mesh.points.size(), 2 * kCorners - 3) << upright;
        EXPECT_NEAR(measure(mesh).area, area, 1e-9 * area) << upright;
    }
}

/// The even-odd area inside the rings, sampled at the centres of a grid of `count` by `count` cells over the box from
/// `low` to `high`.
double sampledArea(std::span<const PvGeRing> rings, double low, double high, int count)
{
    const double cell = (high - low) / count;
    double area = 0;
    for (int i = 0; i < count; ++i) {
        for (int j = 0; j < count; ++j) {
            const PvGePoint2d centre(low + (i + 0.5) * cell, low + (j + 0.5) * cell);
            bool isInside = false;
            for (const PvGeRing& ring : rings)
                isInside ^= pvgePointInPolygon(centre, ring) == PvGeContainment::Inside;
            area += isInside ? cell * cell : 0;
        }
    }
    return area;
}

/// Spirals of many turns and nested islands of many corners take the sweep of trapezoids; their area and outline are
/// the rings' own sums, alternating for nested rings.
TEST(PvGeTriangulation, SpiralsAndNestedRingsOfManyCornersFill)
{
    const auto circle = [](double radius) {
        PvGeRing ring;
        for (int i = 0; i < 1000; ++i)
            ring.push_back(PvGePoint2d(radius * std::cos(kPvTwoPi * i / 1000), radius * std::sin(kPvTwoPi * i / 1000)));
        return ring;
    };
    std::vector<PvGeHatchLoop> islands;
    for (int level = 0; level < 10; ++level) {
        const PvGeRing ring = circle(100.0 - 9 * level);
        PvGeHatchLoop& loop = islands.emplace_back();
        for (std::size_t i = 0; i < ring.size(); ++i)
            loop.edges.push_back({ring[i], ring[(i + 1) % ring.size()]});
    }
    // Hatched normally, the islands alternate; hatched at the outer level, only the outermost is blank.
    const PvArray<PvGeRing> cases[] = {{squareSpiralRing(10)},
                                       {squareSpiralRing(1'000)},
                                       {squareSpiralRing(10'000)},
                                       pvgeHatchRings(islands, PvHatchStyle::kNormal),
                                       pvgeHatchRings(islands, PvHatchStyle::kOuter)};
    for (const PvArray<PvGeRing>& rings : cases) {
        SCOPED_TRACE(&rings - cases);
        double area = 0;
        for (std::size_t i = 0; i < rings.size(); ++i)
            area += (i % 2 == 0 ? 1 : -1) * std::abs(pvgeSignedArea(rings[i]));
        const PvGeTriangulation mesh = pvgeTriangulateRings(rings);
        EXPECT_TRUE(mesh.isComplete);
        const Measures found = measure(mesh);
        EXPECT_NEAR(found.area, area, 1e-9 * area);
        EXPECT_NEAR(found.perimeter, perimeterOf(rings), 1e-9 * found.perimeter);
    }
}

/// Strips of 1 by 201, 100 along X and 100 along Y, 2 apart, cross 40,000 times at 10,000 squares, which the even-odd
/// rule leaves out; each edge bounds the inside all along.
TEST(PvGeTriangulation, RingsThatCrossOftenKeepTheirAreaAndOutline)
{
    constexpr int kStrips = 100;
    constexpr double kLength = 2 * kStrips + 1;
    PvArray<PvGeRing> rings;
    for (int i = 0; i < kStrips; ++i) {
        const double low = 2.0 * i;
        rings.push_back({{low, -1}, {low + 1, -1}, {low + 1, kLength - 1}, {low, kLength - 1}});
        rings.push_back({{-1, low}, {kLength - 1, low}, {kLength - 1, low + 1}, {-1, low + 1}});
    }
    const PvGeTriangulation mesh = pvgeTriangulateRings(rings);
    EXPECT_TRUE(mesh.isComplete);
    const Measures found = measure(mesh);
    EXPECT_NEAR(found.area, 2 * kStrips * kLength - 2.0 * kStrips * kStrips, 1e-9);
    EXPECT_NEAR(found.perimeter, perimeterOf(rings), 1e-9 * found.perimeter);
}

/// A star of 371 corners crosses itself 68,264 times; its area is sampled on a grid of cells of 10 by 10.
TEST(PvGeTriangulation, AStarThatCrossesItselfOftenKeepsTheAreaThatSamplingFinds)
{
    const PvArray<PvGeRing> star{starRing(371)};
    const PvGeTriangulation mesh = pvgeTriangulateRings(star);
    EXPECT_TRUE(mesh.isComplete);
    EXPECT_GE(mesh.points.size(), 371u + 371 * 368 / 2);
    const double sampled = sampledArea(star, -1000, 1000, 200);
    EXPECT_NEAR(measure(mesh).area, sampled, 0.01 * sampled);
}

/// The sweep of trapezoids over the rings, whose corners come first among the points, each its own source.
PvGeTriangulation sweptMesh(std::span<const PvGeRing> rings, std::size_t mostCrossings, bool& isSwept)
{
    PvGeTriangulation mesh;
    std::vector<std::vector<std::int32_t>> corners;
    for (const PvGeRing& ring : rings) {
        std::vector<std::int32_t>& indices = corners.emplace_back();
        for (const PvGePoint2d& corner : ring) {
            indices.push_back(static_cast<std::int32_t>(mesh.points.size()));
            mesh.points.push_back(corner);
            mesh.sources.push_back(indices.back());
        }
    }
    isSwept = pvgeSweepTrapezoids(corners, mostCrossings, mesh);
    return mesh;
}

/// Rings on a coarse grid, with coincident corners, edges along each other and corners on edges, cut by the sweep of
/// trapezoids directly.
TEST(PvGeTriangulation, TheSweepOfTrapezoidsKeepsTheAreaOfTangledRings)
{
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round) {
        PvArray<PvGeRing> rings(1 + round % 3);
        for (PvGeRing& ring : rings) {
            for (int i = 0; i < 12; ++i)
                ring.push_back({double(random() % 6), double(random() % 6)});
        }
        bool isSwept = false;
        const PvGeTriangulation mesh = sweptMesh(rings, 1000, isSwept);
        ASSERT_TRUE(isSwept);
        EXPECT_NEAR(measure(mesh).area, sampledArea(rings, 0, 5, 160), 0.3) << round;
    }
}

/// The even-odd area inside the rings, summed over the slabs between the X of every corner and every place where
/// edges cross, in each of which the edges run straight without crossing, so that the length inside at the middle of
/// a slab times its width is its area.
double areaBySlabs(std::span<const PvGeRing> rings)
{
    std::vector<std::pair<PvGePoint2d, PvGePoint2d>> edges;
    for (const PvGeRing& ring : rings) {
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const auto [left, right] =
                std::minmax(ring[i], ring[(i + 1) % ring.size()],
                            [](const PvGePoint2d& a, const PvGePoint2d& b) { return a.x < b.x; });
            if (left.x != right.x)
                edges.emplace_back(left, right);
        }
    }
    std::vector<double> places;
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const auto& [a, b] = edges[i];
        places.insert(places.end(), {a.x, b.x});
        for (std::size_t j = i + 1; j < edges.size(); ++j) {
            const auto& [c, d] = edges[j];
            const double across = (b - a).crossProduct(d - c);
            const double alongFirst = (c - a).crossProduct(d - c) / across,
                         alongSecond = (c - a).crossProduct(b - a) / across;
            if (alongFirst > 0 && alongFirst < 1 && alongSecond > 0 && alongSecond < 1)
                places.push_back(a.x + (b.x - a.x) * alongFirst);
        }
    }
    std::sort(places.begin(), places.end());
    double area = 0;
    std::vector<double> heights;
    for (std::size_t i = 0; i + 1 < places.size(); ++i) {
        const double middle = (places[i] + places[i + 1]) / 2;
        heights.clear();
        for (const auto& [a, b] : edges) {
            if (a.x < middle && middle < b.x)
                heights.push_back(a.y + (b.y - a.y) * (middle - a.x) / (b.x - a.x));
        }
        std::sort(heights.begin(), heights.end());
        for (std::size_t j = 0; j + 1 < heights.size(); j += 2)
            area += (places[i + 1] - places[i]) * (heights[j + 1] - heights[j]);
    }
    return area;
}

/// Edges upright but for rounding, a few roundings across, that other edges cross near their ends or their middles:
/// the sweep meets the crossings along such an edge in the order of their X, which may not be the edge's own, and may
/// find no place along it for one. The cases that follow ones found by shuffling corners along three lines, one of
/// them upright, and moving some of them along X by a random power of two below a unit.
TEST(PvGeTriangulation, TheSweepOfTrapezoidsKeepsTheAreaOfRingsWithEdgesUprightButForRounding)
{
    std::vector<PvArray<PvGeRing>> cases = {
        {{{5.0000000000002753, 2.9424732361107342},
          {5.0000000000001208, 8.831704271526581},
          {6.2589779361509894, 5.6187154446943079},
          {4.2075512013932768, 1.2622653604178389},
          {5.9997235999594523, 1.7999170799877282}}},
        {{{4.9999999999996021, 1.3353531205204636},
          {4.9999999999995648, 6.561910876346646},
          {2.0171226650588556, 8.5880141344588008},
          {5.1797493538877477, 6.37417545227889}}},
        {{{4.9999999999997176, 0.98252589165284798},
          {4.9999999999997158, 8.0121652635462812},
          {8.463414148731804, 2.5390242446195415},
          {4.3958575553248291, 1.3187572665974217},
          {5, 3.3627853195174251}}},
        {{{4.9999999999999991, 5.5791788408990053},
          {5.1287649309035039, 1.5386294792710513},
          {5, 0.075817274531877865},
          {5, 5.729970521401321}}},
    };
    std::mt19937 random(3);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int round = 0; round < 400; ++round) {
        PvGeRing& ring = cases.emplace_back(1)[0];
        for (int i = 4 + static_cast<int>(random() % 16); i > 0; --i) {
            const double along = unit(random);
            const PvGePoint2d lines[] = {{10 * along, 3 * along}, {10 * along, 10 - 7 * along}, {5, 10 * along}};
            PvGePoint2d corner = lines[random() % 3];
            if (random() % 2 != 0)
                corner.x += std::ldexp(unit(random) - 0.5, -static_cast<int>(random() % 50));
            ring.push_back(corner);
        }
    }
    for (const PvArray<PvGeRing>& rings : cases) {
        SCOPED_TRACE(&rings - cases.data());
        bool isSwept = false;
        const PvGeTriangulation mesh = sweptMesh(rings, 1000, isSwept);
        ASSERT_TRUE(isSwept);
        const double area = areaBySlabs(rings);
        EXPECT_NEAR(measure(mesh).area, area, 1e-6 * std::max(1.0, area));
    }
    // Corners moved to make their edges upright go back where the sweep gives up.
    bool isSwept = true;
    const PvGeTriangulation mesh = sweptMesh(cases[0], 0, isSwept);
    EXPECT_FALSE(isSwept);
    EXPECT_TRUE(std::ranges::equal(mesh.points, cases[0][0]));
}

/// Rings that would cross more often than the sweep may make points for give no triangles and are not complete.
TEST(PvGeTriangulation, RingsThatCrossTooOftenGiveNoTriangles)
{
    const PvGeRing star = starRing(101);
    PvGeTriangulation mesh;
    mesh.points.assign(star.begin(), star.end());
    mesh.sources.resize(star.size());
    std::iota(mesh.sources.begin(), mesh.sources.end(), 0);
    const std::vector<std::vector<std::int32_t>> corners{{mesh.sources.begin(), mesh.sources.end()}};
    EXPECT_FALSE(pvgeSweepTrapezoids(corners, 101 * 98 / 2 - 1, mesh));
    EXPECT_EQ(mesh.points.size(), star.size());
    EXPECT_TRUE(mesh.triangles.empty());
    EXPECT_TRUE(pvgeSweepTrapezoids(corners, 101 * 98 / 2, mesh));
    EXPECT_GE(mesh.points.size(), star.size() + 101 * 98 / 2);
}

/// `count` thin triangles, each 300 units long and 2 wide, placed and turned at random in a square 1,000 units a side:
/// their long edges cross a few hundred times per triangle.
PvArray<PvGeRing> scatteredNeedles(int count)
{
    std::mt19937 random(2);
    std::uniform_real_distribution<double> place(0, 1000), turn(0, kPvPi);
    PvArray<PvGeRing> rings;
    for (int i = 0; i < count; ++i) {
        const PvGeVector2d middle(place(random), place(random));
        const double angle = turn(random);
        const PvGeVector2d half = PvGeVector2d(std::cos(angle), std::sin(angle)) * 150;
        const PvGeVector2d side = PvGeVector2d(-std::sin(angle), std::cos(angle));
        rings.push_back({PvGePoint2d::kOrigin + middle - half, PvGePoint2d::kOrigin + middle + half + side,
                         PvGePoint2d::kOrigin + middle + half - side});
    }
    return rings;
}

double secondsToTriangulate(std::span<const PvGeRing> rings, bool& isComplete)
{
    const auto start = std::chrono::steady_clock::now();
    isComplete = pvgeTriangulateRings(rings).isComplete;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// Rings of thousands of corners that cross far more often than the limit are found too tangled to cut sooner than
/// rings of a third as many corners, which cross about a ninth as often, are cut: the sweep of trapezoids made every
/// crossing up to the limit before it gave up, so that 3,000 thin triangles that cross some 900,000 times took longer
/// than 1,000 that cross 100,000 times by as much as their crossings are more (18 s in a debug build).
TEST(PvGeTriangulation, RingsOfManyCornersThatCrossTooOftenAreToldSoInTimeOfTheirCorners)
{
    bool isComplete = false;
    const double cutting = secondsToTriangulate(scatteredNeedles(1000), isComplete);
    EXPECT_TRUE(isComplete);
    const double refusing = secondsToTriangulate(scatteredNeedles(3000), isComplete);
    EXPECT_FALSE(isComplete);
    EXPECT_LT(refusing, cutting);
}

/// Cut into cells first, rings keep the area and the outline that they have cut whole, however many corners they have,
/// whether they cross or hold islands, tiny or far out; no triangle reaches beyond its cell, and the sides of the cells
/// are no part of the outline.
TEST(PvGeTriangulation, RingsCutIntoCellsKeepTheirAreaAndOutline)
{
    constexpr int kCells = 16;
    const auto scaled = [](PvGeRing ring, double scale, double out) {
        for (PvGePoint2d& point : ring)
            point = {out + scale * point.x, out + scale * point.y};
        return ring;
    };
    const struct {
        const char* name;
        PvArray<PvGeRing> rings;
    } kCases[] = {
        {"a square", {squareRing(0, 10)}},
        {"a ring of 5,000 spikes", {spikedRing(5, 5000)}},
        {"islands", {squareRing(0, 10), squareRing(3, 7), squareRing(4, 6)}},
        {"crossing squares", {squareRing(0, 10), squareRing(5, 15)}},
        {"a star that crosses itself", {starRing(31)}},
        {"a millionth across", {scaled(spikedRing(5, 500), 1e-7, 0)}},
        {"a billion units out", {scaled(spikedRing(5, 500), 1, 1e9)}},
    };
    for (const auto& [name, rings] : kCases) {
        SCOPED_TRACE(name);
        const PvGeTriangulation whole = pvgeTriangulateRings(rings);
        const PvGeTriangulation inCells = pvgeTriangulateRingsInCells(rings, kCells);
        ASSERT_TRUE(inCells.isComplete);
        // The areas of triangles a billion units out keep some eight digits; a cell left out would be a 256th.
        const Measures expected = measure(whole), found = measure(inCells);
        EXPECT_NEAR(found.area, expected.area, 1e-7 * expected.area);
        EXPECT_NEAR(found.perimeter, expected.perimeter, 1e-7 * expected.perimeter);
        PvGeExtents2d box;
        for (const PvGeRing& ring : rings)
            box.addPoints(ring);
        const PvGeVector2d cell = (box.maxPoint() - box.minPoint()) / kCells;
        for (const PvGeTriangle& triangle : inCells.triangles) {
            PvGeExtents2d around;
            for (const std::int32_t corner : triangle.corners)
                around.addPoint(inCells.points[corner]);
            const PvGeVector2d reach = around.maxPoint() - around.minPoint();
            ASSERT_LE(reach.x, cell.x * (1 + 1e-9));
            ASSERT_LE(reach.y, cell.y * (1 + 1e-9));
        }
    }
}

} // namespace

/// A scribble of 20,000 corners, each edge across a unit square to a place on its other side at random, which crosses
/// itself some 100 million times, and where `islandAt` is given, a triangle a unit across that far from it.
PvArray<PvGeRing> scribble(std::optional<double> islandAt)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(0, 1);
    PvArray<PvGeRing> rings(1);
    for (int i = 0; i < 20000; ++i)
        rings[0].push_back({double(i % 2), unit(random)});
    if (islandAt)
        rings.push_back({{*islandAt, *islandAt}, {*islandAt + 1, *islandAt}, {*islandAt, *islandAt + 1}});
    return rings;
}

/// Rings whose corners crowd into a small part of their span, as a scribble beside an island far off, are found too
/// tangled to cut as soon as the scribble alone: the count of their crossings cut the span where the corners crowd
/// into as many strips as they have corners, which each edge of the scribble spanned, and so took 3 GB and 17 s
/// (debug) to count what the scribble alone counts in a fraction of a second.
TEST(PvGeTriangulation, RingsWhoseCornersCrowdIntoPartOfTheirSpanAreToldTooTangledAsSoon)
{
    bool isComplete = true;
    const double alone = secondsToTriangulate(scribble(std::nullopt), isComplete);
    EXPECT_FALSE(isComplete);
    for (const double islandAt : {1e3, 1e6}) {
        SCOPED_TRACE(islandAt);
        isComplete = true;
        const double withIsland = secondsToTriangulate(scribble(islandAt), isComplete);
        EXPECT_FALSE(isComplete);
        EXPECT_LT(withIsland, 4 * alone + 0.5);
    }
}
