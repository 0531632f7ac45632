#include "kernel/geometry/PvGeAngles.h"
#include "kernel/gi/simplifier/PvGiPlineShape.h"
#include "tests/kernel/gi/SimplifiedGeometry.h"
#include "tests/kernel/gi/TestDrawables.h"

#include <gtest/gtest.h>

namespace {

using Points = std::vector<PvGePoint3d>;
using enum PvGiRenderMode;

struct ConstantWidthPolyline : TestPolyline {
    double constantWidth() const override { return 1; }
};

/// Both kinds are 1 wide, but each has its own rule for mitres.
template <class Check>
void forBothKindsOfWidth(const std::vector<PvGePoint2d>& points, Check check)
{
    ConstantWidthPolyline constant;
    TestPolyline perSegment;
    for (const PvGePoint2d& point : points) {
        constant.vertices.push_back({point});
        perSegment.vertices.push_back({point, 0, {1, 1}});
    }
    check(constant);
    check(perSegment);
}

TEST(PvGiPlineShape, AClosedWideRectangleIsMitredAtEveryCorner)
{
    forBothKindsOfWidth({{0, 0}, {10, 0}, {10, 6}, {0, 6}}, [](TestPolyline& polyline) {
        polyline.closed = true;
        SimplifiedGeometry device;
        device.draw.pline(polyline);
        ASSERT_EQ(device.lines.size(), 4u);
        EXPECT_EQ(device.lines[0].points,
                  Points({{-0.5, -0.5, 0}, {0.5, 0.5, 0}, {9.5, 0.5, 0}, {10.5, -0.5, 0}, {-0.5, -0.5, 0}}));
        EXPECT_EQ(device.lines[3].points[3], device.lines[0].points[0]);

        device.draw.pline(polyline, 2, 1);
        EXPECT_EQ(device.lines.at(4).points, device.lines[2].points) << "a range fits the rest";
    });
}

TEST(PvGiPlineShape, HairpinsAndNearlyStraightJointsStaySquare)
{
    for (const auto& [interiorAngle, isMitred] : {std::pair{0.17, false}, {0.6, true}, {3.1, true}, {3.135, false}}) {
        const PvGePoint2d end = PvGePoint2d(10, 0) + PvGeVector2d::fromAngle(kPvPi - interiorAngle) * 10;
        const double overshoot = isMitred ? 0.5 / std::tan(interiorAngle / 2) : 0;
        forBothKindsOfWidth({{0, 0}, {10, 0}, end}, [&](TestPolyline& polyline) {
            SimplifiedGeometry device;
            device.draw.pline(polyline);
            EXPECT_EQ(device.lines.at(0).points[3], PvGePoint3d(10 + overshoot, -0.5, 0)) << overshoot;
        });
    }
}

TEST(PvGiPlineShape, WideLinesAreCutAlongTheRadiusOfTheArcBetweenThem)
{
    TestPolyline polyline;
    polyline.vertices = {{{-10, 0}, 0, {1, 1}}, {{0, 0}, 0.1, {1, 1}}, {{10, 0}, 0, {1, 1}}, {{20, 0}}};
    polyline.planeElevation = 5;
    SimplifiedGeometry device;
    device.draw.pline(polyline);
    const double slant = 0.5 * std::tan(2 * std::atan(0.1));
    EXPECT_EQ(device.lines.front().points[2], PvGePoint3d(slant, 0.5, 5));
    EXPECT_EQ(device.lines.back().points[1], PvGePoint3d(10 - slant, 0.5, 5));
}

TEST(PvGiPlineShape, AWideArcCoversItsPartOfTheRing)
{
    const struct {
        PvGiPolyline::Widths widths;
        PvGeScale3d scale;
        double area;
    } halfRingsOfRadiusOne[] = {
        {{1, 1}, {1, 1, 1}, kPvPi},
        {{0, 1}, {1, 1, 1}, kPvPi / 2},
        {{3, 3}, {1, 1, 1}, 2 * kPvPi}, // The inner rim stops at the centre.
        {{1, 1}, {-3, 2, 1}, 6 * kPvPi},
    };
    for (const auto& [widths, scale, area] : halfRingsOfRadiusOne) {
        TestPolyline polyline;
        polyline.vertices = {{{0, 0}, 1, widths}, {{2, 0}}};
        SimplifiedGeometry device(Optimized2d, PvGiFillType::Always);
        device.setUniformDeviation(1e-4);
        device.draw.pushModelTransform(PvGeMatrix3d::scaling(scale));
        device.draw.pline(polyline);
        EXPECT_NEAR(device.filledArea(), area, area * 1e-3);
    }
}

/// Where two wide segments meet edge to edge, the edge across their joint lies inside the polyline's outline.
TEST(PvGiPlineShape, WideSegmentsMeetEdgeToEdgeWhereTheyAreMitredOrCutAlongARadiusOfTheSameWidth)
{
    using Vertex = TestPolyline::Vertex;
    constexpr PvGiPolyline::Widths kOne{1, 1};
    const struct {
        const char* name;
        std::vector<Vertex> vertices;
        bool isClosed;
        std::vector<std::pair<bool, bool>> meetsPreviousAndNext;
    } cases[] = {
        {"a closed rectangle, mitred at every corner",
         {{{0, 0}, 0, kOne}, {{10, 0}, 0, kOne}, {{10, 6}, 0, kOne}, {{0, 6}, 0, kOne}},
         true,
         {{true, true}, {true, true}, {true, true}, {true, true}}},
        {"an open corner, square at its ends",
         {{{0, 0}, 0, kOne}, {{10, 0}, 0, kOne}, {{10, 6}}},
         false,
         {{false, true}, {true, false}}},
        {"a hairpin, too sharp to mitre",
         {{{0, 0}, 0, kOne}, {{10, 0}, 0, kOne}, {{0, 1}}},
         false,
         {{false, false}, {false, false}}},
        {"a wide line beside a thin one",
         {{{0, 0}, 0, kOne}, {{10, 0}}, {{10, 6}}},
         false,
         {{false, false}, {false, false}}},
        {"lines cut along the radius of the arc between them",
         {{{-10, 0}, 0, kOne}, {{0, 0}, 0.1, kOne}, {{10, 0}, 0, kOne}, {{20, 0}}},
         false,
         {{false, true}, {true, true}, {true, false}}},
        {"a ring of two arcs", {{{0, 0}, 1, kOne}, {{4, 0}, 1, kOne}}, true, {{true, true}, {true, true}}},
        {"two arcs of other widths where they meet",
         {{{0, 0}, 1, {1, 1}}, {{4, 0}, 1, {2, 2}}, {{8, 0}}},
         false,
         {{false, false}, {false, false}}},
    };
    for (const auto& [name, vertices, isClosed, meetsPreviousAndNext] : cases) {
        SCOPED_TRACE(name);
        TestPolyline polyline;
        polyline.vertices = vertices;
        polyline.closed = isClosed;
        const PvGiPlineShape shape(polyline, nullptr);
        ASSERT_EQ(shape.rangeEnd(0, 0), meetsPreviousAndNext.size());
        for (std::size_t segment = 0; segment < meetsPreviousAndNext.size(); ++segment) {
            EXPECT_EQ(shape.meetsPrevious(segment), meetsPreviousAndNext[segment].first) << segment;
            EXPECT_EQ(shape.meetsNext(segment), meetsPreviousAndNext[segment].second) << segment;
        }
    }
}

TEST(PvGiGeometrySimplifier, OnlyTheWidePartsOfAPolylineAreFilled)
{
    TestPolyline polyline;
    polyline.vertices = {{{0, 0}}, {{1, 0}}, {{1, 0}}, {{2, 0}, 0, {2, 0}}, {{5, 0}}, {{6, 0}}};
    SimplifiedGeometry device(Optimized2d, PvGiFillType::Always);
    device.draw.pline(polyline);
    ASSERT_EQ(device.lines.size(), 2u);
    EXPECT_EQ(device.lines[0].points, Points({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}));
    EXPECT_EQ(device.lines[1].traits.fillType, PvGiFillType::Never);
    EXPECT_DOUBLE_EQ(device.filledArea(), 3);
    EXPECT_EQ(device.draw.takenTraits.fillType, PvGiFillType::Always);
}

TEST(PvGiGeometrySimplifier, AThickPolylineRisesAlongItsNormal)
{
    TestPolyline polyline;
    polyline.vertices = {{{0, 0}, 0, {1, 1}}, {{2, 0}}};
    polyline.planeNormal = -PvGeVector3d::kZAxis;
    polyline.depth = 3;
    SimplifiedGeometry device(FlatShaded, PvGiFillType::Always);
    device.draw.pline(polyline);
    EXPECT_DOUBLE_EQ(device.filledArea(), 2 * (2 * 1 + 2 * 3 + 1 * 3));

    polyline.vertices = {{{4, 0}}};
    SimplifiedGeometry point;
    point.draw.pline(polyline);
    EXPECT_EQ(point.lines.at(0).points, Points({{-4, 0, 0}, {-4, 0, -3}}));
}

TEST(PvGiGeometrySimplifier, EachSegmentOfAPolylineCanCarryItsOwnMarker)
{
    TestPolyline polyline;
    polyline.vertices = {{{0, 0}}, {{1, 0}}, {{1, 0}}, {{1, 1}}, {{0, 1}}};
    const auto markersOf = [](const std::vector<SimplifiedGeometry::Piece>& pieces) {
        std::vector<PvGiMarker> markers;
        for (const auto& piece : pieces)
            markers.push_back(piece.marker);
        return markers;
    };

    SimplifiedGeometry thin;
    thin.draw.setDrawContextFlags(PvGiDrawContextFlag::PlineMarkers);
    thin.draw.pline(polyline);
    EXPECT_EQ(markersOf(thin.lines), (std::vector<PvGiMarker>{1, 3, 4}));

    polyline.depth = 1;
    SimplifiedGeometry band(GouraudShaded, PvGiFillType::Always);
    band.draw.setDrawContextFlags(PvGiDrawContextFlag::PlineMarkers);
    band.draw.pline(polyline);
    EXPECT_EQ(markersOf(band.triangles), (std::vector<PvGiMarker>{1, 1, 3, 3, 4, 4}));
}

TEST(PvGiGeometrySimplifier, ArcsThatAreKeptRunTheSameWayAsThoseThatAreNot)
{
    TestPolyline polyline;
    polyline.vertices = {{{0, 0}}, {{1, 0}, -1}, {{3, 0}}};
    for (const double scaleY : {-1.0, 2.0}) {
        SimplifiedGeometry device;
        device.draw.setDrawContextFlags(PvGiDrawContextFlag::KeepPlineArcs);
        device.draw.pushModelTransform(PvGeMatrix3d::scaling(PvGeScale3d(1, scaleY, 1)));
        device.draw.pline(polyline);
        ASSERT_EQ(device.lines.size(), 2u);
        const Points& arc = device.lines[1].points;
        EXPECT_EQ(arc.front(), PvGePoint3d(1, 0, 0));
        EXPECT_GT(arc[arc.size() / 2].y / scaleY, 0.9);
    }
}

} // namespace
