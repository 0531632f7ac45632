#include "kernel/gi/conveyor/PvGiOrthoClipper.h"

#include "kernel/geometry/PvGeAngles.h"
#include "kernel/geometry/polygons/PvGeRing.h"
#include "kernel/gi/PvGiClipBoundary.h"
#include "kernel/gi/conveyor/PvGiModelSection.h"
#include "kernel/gi/raster/PvGiMemoryImage.h"
#include "kernel/gi/simplifier/PvGiFaceList.h"
#include "kernel/gi/vectorizer/PvGiBaseVectorizer.h"
#include "tests/kernel/gi/RecordingGeometry.h"
#include "tests/kernel/gi/TestDrawables.h"
#include "tests/support/ExpectError.h"

#include <gmock/gmock.h>

namespace {

using Kind = RecordedPrimitive::Kind;
using Points = std::vector<PvGePoint3d>;

/// An L: a 4 by 4 square less its upper right quarter, whose area is 12.
const std::vector<PvGePoint2d> kEll{{0, 0}, {4, 0}, {4, 2}, {2, 2}, {2, 4}, {0, 4}};

double lengthOf(const Points& points)
{
    double length = 0;
    for (std::size_t i = 1; i < points.size(); ++i)
        length += points[i].distanceTo(points[i - 1]);
    return length;
}

/// Of a planar loop in space.
double areaOf(std::span<const PvGePoint3d> loop)
{
    PvGeVector3d doubled;
    for (std::size_t i = 2; i < loop.size(); ++i)
        doubled += (loop[i - 1] - loop[0]).crossProduct(loop[i] - loop[0]);
    return doubled.length() / 2;
}

class PvGiOrthoClipperTest : public testing::Test
{
protected:
    PvGiOrthoClipperTest()
    {
        vectorizer.setGiContext(&context);
        clipper.setDrawContext(&vectorizer);
        clipper.setDeviation(PvGiDeviationTable{1e-4, 1e-4, 1e-4, 1e-4, 1e-4});
        clipper.setDestGeometry(output);
        clipper.addSourceNode(entry);
    }

    PvGiConveyorGeometry& clipped(std::span<const PvGePoint2d> boundary, std::optional<double> bottom = {},
                                  std::optional<double> top = {})
    {
        output.primitives.clear();
        clipper.setBoundary(boundary, bottom, top);
        return entry.destGeometry();
    }

    std::vector<double> lengths() const
    {
        std::vector<double> all;
        for (const RecordedPrimitive& piece : output.primitives) {
            EXPECT_EQ(piece.kind, Kind::Polyline);
            all.push_back(lengthOf(piece.points));
        }
        return all;
    }

    /// Of the faces that were drawn, less their holes.
    double area() const
    {
        double area = 0;
        for (const RecordedPrimitive& piece : output.primitives) {
            if (piece.kind == Kind::Polygon)
                area += areaOf(piece.points);
            for (std::size_t i = 0; piece.kind == Kind::Shell && i < piece.faceList.size();) {
                const int count = piece.faceList[i];
                Points loop;
                for (int corner = 1; corner <= std::abs(count); ++corner)
                    loop.push_back(piece.points[piece.faceList[i + corner]]);
                area += (count < 0 ? -1 : 1) * areaOf(loop);
                i += std::abs(count) + 1;
            }
            EXPECT_TRUE(piece.kind == Kind::Polygon || piece.kind == Kind::Shell);
        }
        return area;
    }

    TestContext context;
    PvGiBaseVectorizer vectorizer;
    RecordingGeometry output;
    PvGiConveyorOutput entry;
    PvGiOrthoClipper clipper;
};

TEST_F(PvGiOrthoClipperTest, KeepsExactlyTheLengthOfALineThatTheBoundaryEncloses)
{
    const double diagonal = std::sqrt(8.0);
    const std::vector<PvGePoint2d> topLeftToBottomRight{{0, 4}, {4, 0}};
    const struct {
        const std::vector<PvGePoint2d>& boundary;
        std::optional<double> bottom, top;
        Points line;
        std::vector<double> lengths;
    } cases[] = {
        {kEll, {}, {}, {{-1, 1, 0}, {5, 1, 0}}, {4}},
        {kEll, {}, {}, {{-1, 3, 0}, {5, 3, 0}}, {2}},
        {kEll, {}, {}, {{3, -1, 7}, {3, 5, 7}}, {2}},
        {kEll, {}, {}, {{-1, -1, 0}, {5, 5, 0}}, {diagonal}},
        {kEll, {}, {}, {{-1, 1, 0}, {1, 1, 0}, {1, 3, 0}, {3, 3, 0}, {3, 1, 0}, {5, 1, 0}}, {4, 2}},
        {kEll, {}, {}, {{6, 6, 0}, {8, 8, 0}}, {}},
        {kEll, 0.0, 1.0, {{1, 1, -1}, {1, 1, 3}}, {1}},
        {kEll, 0.0, 1.0, {{-1, 1, -1}, {5, 1, 2}}, {std::hypot(2.0, 1.0)}},
        {{}, 0.0, {}, {{0, 0, -1}, {0, 0, 3}}, {3}},
        {topLeftToBottomRight, {}, {}, {{-1, 1, 0}, {5, 1, 0}}, {4}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(&test - cases);
        clipped(test.boundary, test.bottom, test.top).polylineProc(test.line);
        EXPECT_THAT(lengths(), testing::Pointwise(testing::DoubleNear(1e-12), test.lengths));
    }
}

TEST_F(PvGiOrthoClipperTest, APieceOfAPolylineTakesTheMarkerOfTheSegmentInWhichItStarts)
{
    // Out through the right side in segment 0, back in through it in segment 3.
    const Points hook{{1, 1, 0}, {5, 1, 0}, {5, 1.5, 0}, {5, 3.5, 0}, {1, 3.5, 0}};
    const std::vector<PvGePoint2d> square{{0, 0}, {4, 4}};
    const std::vector<PvGePoint2d> squarePolygon{{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    const struct {
        const std::vector<PvGePoint2d>& boundary;
        std::optional<double> bottom;
        PvGiMarker base;
        std::vector<PvGiMarker> markers;
    } cases[] = {
        {square, {}, 5, {5, 8}},
        {squarePolygon, {}, 5, {5, 8}},
        {square, {}, kPvGiNoMarker, {kPvGiNoMarker, kPvGiNoMarker}},
        {{}, 0.0, 5, {5}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(&test - cases);
        Points line = hook;
        if (test.bottom) // Below the bottom from the middle of segment 1 on.
            line = {{1, 1, 1}, {5, 1, 1}, {5, 1.5, -1}, {5, 3.5, -1}};
        clipped(test.boundary, test.bottom).polylineProc(line, nullptr, nullptr, test.base);
        std::vector<PvGiMarker> markers;
        for (const RecordedPrimitive& piece : output.primitives)
            markers.push_back(piece.baseMarker);
        EXPECT_EQ(markers, test.markers);
    }
}

/// A closed polyline that the boundary cuts, from a point that it keeps, is one piece through that point, so that it is
/// joined there as when drawn whole: from where it comes back in to where it first leaves. One that starts outside is
/// cut as an open one is. The cuts lie on the square's right side, worked out by hand.
TEST_F(PvGiOrthoClipperTest, AClosedPolylineIsOnePieceThroughTheFirstPointItKeeps)
{
    const std::vector<PvGePoint2d> square{{0, 0}, {4, 4}};
    const std::vector<PvGePoint2d> squarePolygon{{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    const struct {
        const char* name;
        Points polyline;
        std::vector<Points> pieces;
    } cases[] = {
        {"from within",
         {{2, 1, 0}, {6, 1, 0}, {6, 3, 0}, {2, 3, 0}, {2, 1, 0}},
         {{{4, 3, 0}, {2, 3, 0}, {2, 1, 0}, {4, 1, 0}}}},
        {"from outside",
         {{6, 1, 0}, {6, 3, 0}, {2, 3, 0}, {2, 1, 0}, {6, 1, 0}},
         {{{4, 3, 0}, {2, 3, 0}, {2, 1, 0}, {4, 1, 0}}}},
        {"within", {{1, 1, 0}, {3, 1, 0}, {3, 3, 0}, {1, 1, 0}}, {{{1, 1, 0}, {3, 1, 0}, {3, 3, 0}, {1, 1, 0}}}},
    };
    for (const std::vector<PvGePoint2d>* boundary : {&square, &squarePolygon}) {
        for (const auto& [name, polyline, pieces] : cases) {
            SCOPED_TRACE(testing::Message() << name << (boundary == &square ? " a rectangle" : " a polygon"));
            clipped(*boundary).polylineProc(polyline, nullptr, nullptr, kPvGiNoMarker);
            std::vector<Points> drawn;
            for (const RecordedPrimitive& piece : output.primitives)
                drawn.push_back(piece.points);
            EXPECT_EQ(drawn, pieces);
        }
    }
}

TEST_F(PvGiOrthoClipperTest, KeepsExactlyTheAreaThatTheBoundaryEncloses)
{
    vectorizer.setFillType(PvGiFillType::Always);
    const Points square{{-1, -1, 0}, {5, -1, 0}, {5, 5, 0}, {-1, 5, 0}};
    const Points tilted{{-1, -1, -1}, {5, -1, 5}, {5, 5, 5}, {-1, 5, -1}};
    const Points wall{{-1, 3, 0}, {5, 3, 0}, {5, 3, 2}, {-1, 3, 2}};

    clipped(kEll).polygonProc(square);
    EXPECT_NEAR(area(), 12, 1e-9);
    clipped(kEll).polygonProc(tilted);
    EXPECT_NEAR(area(), 12 * std::sqrt(2.0), 1e-9);
    clipped(kEll).polygonProc(wall);
    EXPECT_NEAR(area(), 2 * 2, 1e-9);
    clipped(kEll, 0.5, 1.0).polygonProc(wall);
    EXPECT_NEAR(area(), 2 * 0.5, 1e-9);
    // Leaning by 5e-9 of its height, a wall is still cut as one: seen from above it would be a sliver.
    const Points leaning{{-1, 3, 0}, {5, 3, 0}, {5, 3 - 1e-8, 2}, {-1, 3 - 1e-8, 2}};
    clipped(kEll).polygonProc(leaning);
    EXPECT_NEAR(area(), 2 * 2, 1e-9);

    // A square with a square hole, of which the hole's corner in the notch of the L lies outside.
    const Points framed{{-1, -1, 0}, {5, -1, 0}, {5, 5, 0}, {-1, 5, 0}, {1, 1, 0}, {3, 1, 0}, {3, 3, 0}, {1, 3, 0}};
    const std::int32_t faces[] = {4, 0, 1, 2, 3, -4, 7, 6, 5, 4};
    clipped(kEll).shellProc({.vertices = framed, .faceList = faces});
    EXPECT_NEAR(area(), 12 - 3, 1e-9);

    // A boundary with a hole of its own: an outer square and an inner one.
    const std::vector<PvGePoint2d> ring{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}, {1, 1}, {1, 3}, {3, 3}, {3, 1}, {1, 1}};
    clipped(ring).polygonProc(square);
    EXPECT_NEAR(area(), 16 - 4, 1e-9);
}

TEST_F(PvGiOrthoClipperTest, APieceOfAPolygonTurnsTheWayThePolygonTurned)
{
    vectorizer.setFillType(PvGiFillType::Always);
    const auto turn = [](std::span<const PvGePoint3d> loop) {
        double twiceArea = 0;
        for (std::size_t i = 0; i < loop.size(); ++i)
            twiceArea += loop[i].x * loop[(i + 1) % loop.size()].y - loop[i].y * loop[(i + 1) % loop.size()].x;
        return twiceArea > 0 ? 1 : -1;
    };
    const Points anticlockwise{{-1, -1, 0}, {5, -1, 0}, {5, 5, 0}, {-1, 5, 0}};
    const Points clockwise(anticlockwise.rbegin(), anticlockwise.rend());
    const PvGeVector3d down = -PvGeVector3d::kZAxis;
    for (const Points* polygon : {&anticlockwise, &clockwise}) {
        for (const PvGeVector3d* normal : {static_cast<const PvGeVector3d*>(nullptr), &down}) {
            clipped(kEll).polygonProc(*polygon, normal);
            ASSERT_EQ(output.primitives.size(), 1u);
            EXPECT_EQ(output.primitives[0].kind, Kind::Polygon);
            EXPECT_EQ(turn(output.primitives[0].points), turn(*polygon)) << (normal ? "given" : "found") << " normal";
            EXPECT_NEAR(area(), 12, 1e-9);
        }
    }
}

TEST_F(PvGiOrthoClipperTest, AShellThatOnlyTheLimitsCutStaysOneShell)
{
    vectorizer.setFillType(PvGiFillType::Always);
    const Points square{{0, 0, 0}, {2, 0, 0}, {2, 2, 2}, {0, 2, 0}};
    const std::int32_t faces[] = {3, 0, 1, 2, 3, 0, 2, 3};
    clipped({}, {}, 1.0).shellProc({.vertices = square, .faceList = faces});
    ASSERT_EQ(output.kinds(), std::vector{Kind::Shell});
    EXPECT_EQ(output.only().faceList.size(), 2u * (1 + 4));
}

/// A glyph wholly inside goes on with its font's triangles, so that it is not cut again; one that the boundary
/// crosses is cut as a shell, and one wholly outside is dropped.
TEST_F(PvGiOrthoClipperTest, AGlyphWhollyInsideKeepsItsFontsTriangles)
{
    struct GlyphSink : RecordingGeometry {
        std::size_t glyphs = 0;
        std::size_t triangles = 0;
        void glyphProc(const PvGiShell&, const PvGiGlyphTriangles& cut) override
        {
            ++glyphs;
            triangles += cut.triangles.size();
        }
    };
    const Points square{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    const std::int32_t faces[] = {4, 0, 1, 2, 3};
    const PvGiGlyphTriangles::Face cutFaces[] = {{.faceListOffset = 0, .firstTriangle = 0, .triangleCount = 2}};
    const std::array<std::int32_t, 3> cut[] = {{0, 1, 2}, {0, 2, 3}};
    const struct {
        std::vector<PvGePoint2d> boundary;
        std::size_t glyphs;
        std::size_t shells;
    } cases[] = {
        {{{-1, -1}, {3, -1}, {3, 3}, {-1, 3}}, 1, 0},
        {{{1, -1}, {3, -1}, {3, 3}, {1, 3}}, 0, 1},
        {{{5, 5}, {6, 5}, {6, 6}, {5, 6}}, 0, 0},
    };
    vectorizer.setFillType(PvGiFillType::Always);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.boundary[0].x);
        GlyphSink sink;
        clipper.setDestGeometry(sink);
        clipped(c.boundary).glyphProc({.vertices = square, .faceList = faces}, {.faces = cutFaces, .triangles = cut});
        EXPECT_EQ(sink.glyphs, c.glyphs);
        EXPECT_EQ(sink.triangles, 2 * c.glyphs);
        EXPECT_EQ(sink.primitives.size(), c.shells);
    }
    clipper.setDestGeometry(output);
}

TEST_F(PvGiOrthoClipperTest, AShellThatTheBoundaryCutsStaysOneShellOfTheVerticesThatItKeeps)
{
    // Two triangles over the diagonal of a square from (1, 1) to (3, 3), which the notch of the L cuts at (2, 2).
    const Points square{{1, 1, 0}, {3, 1, 0}, {3, 3, 0}, {1, 3, 0}, {9, 9, 0}};
    const std::int32_t faces[] = {3, 0, 1, 2, 3, 0, 2, 3};
    const PvGiMarker markers[] = {1, 2, 3, 4, 5, 6};
    const PvGiEdgeAttributes edgeData{.selectionMarkers = markers};
    clipped(kEll).shellProc({.vertices = square, .faceList = faces, .edgeData = &edgeData});
    ASSERT_EQ(output.kinds(), std::vector{Kind::Shell});
    const RecordedPrimitive& shell = output.only();
    EXPECT_NEAR(area(), 4 - 1, 1e-9);
    // The corners that lie inside, once each, and the points where the boundary crosses the square's sides; nothing
    // of the corner (3, 3) or of the vertex that no face uses. The boundary's own corner, which no edge of the shell
    // holds, is a point of each face that it lies in.
    const auto count = [&](const PvGePoint3d& point) {
        return std::ranges::count_if(shell.points, [&](const PvGePoint3d& p) { return p.isEqualTo(point); });
    };
    for (const PvGePoint3d& kept :
         {PvGePoint3d(1, 1, 0), PvGePoint3d(3, 1, 0), PvGePoint3d(1, 3, 0), PvGePoint3d(3, 2, 0), PvGePoint3d(2, 3, 0)})
        EXPECT_EQ(count(kept), 1) << kept.x << ", " << kept.y;
    EXPECT_EQ(count({2, 2, 0}), 2);
    EXPECT_EQ(count({3, 3, 0}), 0);
    EXPECT_EQ(count({9, 9, 0}), 0);
}

TEST_F(PvGiOrthoClipperTest, TheSidesOfACutShellAlongItsEdgesKeepTheirAttributesAndTheCutsAreHidden)
{
    struct Edges : PvGiEmptyGeometry {
        std::vector<PvGiMarker> markers;
        std::vector<PvGiVisibility> visibility;
        void shellProc(const PvGiShell& shell) override
        {
            markers.assign(shell.edgeData->selectionMarkers.begin(), shell.edgeData->selectionMarkers.end());
            visibility.assign(shell.edgeData->visibility.begin(), shell.edgeData->visibility.end());
        }
    } edges;
    clipper.setDestGeometry(edges);
    // A square whose right half the boundary cuts off.
    const Points square{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
    const std::int32_t faces[] = {4, 0, 1, 2, 3};
    const PvGiMarker markers[] = {1, 2, 3, 4};
    const PvGiEdgeAttributes edgeData{.selectionMarkers = markers};
    const std::vector<PvGePoint2d> leftHalf{{-1, -1}, {2, 5}};
    clipped(leftHalf).shellProc({.vertices = square, .faceList = faces, .edgeData = &edgeData});
    // Whichever corner the piece starts at, its sides are the bottom, the cut, the top and the left side.
    std::vector<PvGiMarker> sorted = edges.markers;
    std::ranges::sort(sorted);
    EXPECT_EQ(sorted, (std::vector<PvGiMarker>{0, 1, 3, 4}));
    ASSERT_EQ(edges.visibility.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(edges.visibility[i] == PvGiVisibility::Invisible, edges.markers[i] == 0) << i;
}

TEST_F(PvGiOrthoClipperTest, ThePiecesOfATessellatedTriangleHaveNoEdgesToDraw)
{
    struct Pieces : PvGiEmptyGeometry {
        std::vector<std::vector<PvGiVisibility>> edges;
        std::vector<std::size_t> corners;
        void shellProc(const PvGiShell& shell) override
        {
            edges.emplace_back();
            if (shell.edgeData)
                edges.back().assign(shell.edgeData->visibility.begin(), shell.edgeData->visibility.end());
            corners.push_back(pvGiCountCorners(shell.faceList));
        }
        void polygonProc(std::span<const PvGePoint3d>, const PvGeVector3d*, const PvGeVector3d*) override
        {
            edges.emplace_back();
            corners.push_back(0);
        }
    } pieces;
    vectorizer.setFillType(PvGiFillType::Always);
    clipper.setDestGeometry(pieces);
    // One cell of a mesh over the notch of the L.
    const Points cell{{1, 1, 0}, {3, 1, 0}, {1, 3, 0}, {3, 3, 0}};
    clipped(kEll).meshProc({.rows = 2, .columns = 2, .vertices = cell});
    ASSERT_FALSE(pieces.edges.empty());
    for (std::size_t i = 0; i < pieces.edges.size(); ++i) {
        EXPECT_GT(pieces.corners[i], 0u) << "a piece came as a polygon";
        EXPECT_EQ(pieces.edges[i].size(), pieces.corners[i]) << i;
        EXPECT_TRUE(std::ranges::all_of(pieces.edges[i], [](PvGiVisibility v) {
            return v == PvGiVisibility::Invisible;
        })) << i;
    }
}

/// Each is halfway between two corners, or a corner itself.
struct CutVertexCase {
    PvGePoint3d at;
    PvGeVector3d normal;
    PvCmEntityColor color;
};

TEST_F(PvGiOrthoClipperTest, TheVerticesOfACutShellGetTheNormalsAndColoursBetweenItsCorners)
{
    vectorizer.setFillType(PvGiFillType::Always);
    const Points corners{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
    const PvGeVector3d normals[] = {PvGeVector3d::kXAxis, PvGeVector3d::kYAxis, PvGeVector3d::kZAxis};
    const PvCmEntityColor colors[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    const PvGiVertexAttributes vertexData{.normals = normals, .trueColors = colors};
    const std::int32_t faces[] = {3, 0, 1, 2};
    const std::vector<PvGePoint2d> leftHalf{{-1, -1}, {2, 5}};
    clipped(leftHalf).shellProc({.vertices = corners, .faceList = faces, .vertexData = &vertexData});

    const CutVertexCase expected[] = {
        {{0, 0, 0}, PvGeVector3d::kXAxis, {255, 0, 0}},
        {{0, 4, 0}, PvGeVector3d::kZAxis, {0, 0, 255}},
        {{2, 0, 0}, {0.5, 0.5, 0}, {128, 128, 0}}, // 127.5 rounds up
        {{2, 2, 0}, {0, 0.5, 0.5}, {0, 128, 128}},
    };
    ASSERT_EQ(output.kinds(), std::vector{Kind::Shell});
    const RecordedPrimitive& piece = output.only();
    ASSERT_EQ(piece.vertexNormals.size(), piece.points.size());
    ASSERT_EQ(piece.vertexColors.size(), piece.points.size());
    for (const CutVertexCase& vertex : expected) {
        const auto found = std::find_if(piece.points.begin(), piece.points.end(),
                                        [&](const PvGePoint3d& point) { return point.isEqualTo(vertex.at); });
        ASSERT_NE(found, piece.points.end()) << vertex.at.x << ", " << vertex.at.y;
        const auto i = static_cast<std::size_t>(found - piece.points.begin());
        EXPECT_TRUE(piece.vertexNormals[i].isEqualTo(vertex.normal)) << vertex.at.x << ", " << vertex.at.y;
        EXPECT_EQ(piece.vertexColors[i], vertex.color) << vertex.at.x << ", " << vertex.at.y;
    }
}

TEST_F(PvGiOrthoClipperTest, CutsAnOutlineAsALineAndDrawsNoneOfTheBoundary)
{
    const Points square{{1, 1, 0}, {3, 1, 0}, {3, 3, 0}, {1, 3, 0}};
    clipped(kEll).polygonProc(square);
    double total = 0;
    for (const double length : lengths())
        total += length;
    EXPECT_NEAR(total, 2 + 1 + 1 + 2, 1e-12);
}

TEST_F(PvGiOrthoClipperTest, PassesWhatLiesInsideWholeAndCutsOnlyWhatCrosses)
{
    PvGiConveyorGeometry& input = clipped(kEll);
    input.circleProc({1, 1, 0}, 0.5, PvGeVector3d::kZAxis);
    input.circleProc({10, 10, 0}, 0.5, PvGeVector3d::kZAxis);
    const PvGiTextStyle style;
    input.textProc({{0.5, 0.5, 0}, PvGeVector3d::kXAxis * 0.5, PvGeVector3d::kYAxis * 0.5, u"A", false, &style});
    EXPECT_THAT(output.kinds(), testing::ElementsAre(Kind::Circle, Kind::Text));

    // A circle round the notch's corner: three quarters of it lie inside.
    clipped(kEll).circleProc({2, 2, 0}, 1, PvGeVector3d::kZAxis);
    double total = 0;
    for (const double length : lengths())
        total += length;
    EXPECT_NEAR(total, 1.5 * kPvPi, 1e-3);
    for (const RecordedPrimitive& piece : output.primitives) {
        for (const PvGePoint3d& point : piece.points)
            EXPECT_NE(pvgePointInPolygon(point.convert2d(), kEll, PvGeTolerance(1e-9)), PvGeContainment::Outside);
    }
}

TEST_F(PvGiOrthoClipperTest, AnImageThatTheBoundaryCutsIsDrawnWithinTheBoundaryOfWhatIsKept)
{
    // Ten by ten pixels of one unit, whose centres lie half a unit in from the image's corner at the origin.
    const auto pixels = pvCreate<PvGiMemoryImage>(PvGiMemoryImage::Format{.width = 10, .height = 10});
    const PvGiPlacedImage image{
        .origin = {0, 0, 0}, .u = PvGeVector3d::kXAxis, .v = PvGeVector3d::kYAxis, .image = pixels.get()};
    const std::vector<PvGePoint2d> leftHalf{{-5, -5}, {5, 15}};
    clipped(leftHalf).rasterImageProc(image);
    ASSERT_EQ(output.kinds(), std::vector{Kind::Image});
    PvGeExtents2d kept;
    kept.addPoints(output.only().boundary);
    // In pixels: from the left edge of the first column to x = 5, between the top and bottom edges.
    EXPECT_TRUE(kept.minPoint().isEqualTo({-0.5, -0.5})) << kept.minPoint().x << ", " << kept.minPoint().y;
    EXPECT_TRUE(kept.maxPoint().isEqualTo({4.5, 9.5})) << kept.maxPoint().x << ", " << kept.maxPoint().y;

    // Wholly inside it comes as it was, without a boundary; wholly outside, not at all.
    const std::vector<PvGePoint2d> around{{-5, -5}, {15, 15}};
    clipped(around).rasterImageProc(image);
    ASSERT_EQ(output.kinds(), std::vector{Kind::Image});
    EXPECT_TRUE(output.only().boundary.empty());
    const std::vector<PvGePoint2d> beside{{20, 0}, {30, 10}};
    clipped(beside).rasterImageProc(image);
    EXPECT_TRUE(output.primitives.empty());
}

TEST_F(PvGiOrthoClipperTest, EndlessLinesAreCutToTheBoundary)
{
    clipped(kEll).xlineProc({-7, 1, 0}, PvGeVector3d::kXAxis);
    clipped(kEll).rayProc({1, 3, 0}, PvGeVector3d::kXAxis);
    EXPECT_THAT(lengths(), testing::ElementsAre(testing::DoubleNear(1, 1e-12)));
    clipped({}, 0.0).rayProc({0, 0, 1}, PvGeVector3d::kXAxis);
    EXPECT_THAT(output.kinds(), testing::ElementsAre(Kind::Ray));
}

TEST_F(PvGiOrthoClipperTest, LeavesTheChainWithNothingToClipAndRefusesOnePoint)
{
    EXPECT_EQ(&clipped({}), &output);
    EXPECT_EQ(&clipped(kEll), &clipper);
    const PvGePoint2d lone[] = {{1, 1}};
    EXPECT_PV_ERROR(clipper.setBoundary(lone), PvResult::InvalidInput);
    EXPECT_PV_ERROR(clipper.setBoundary({}, NAN), PvResult::InvalidInput);
}

TEST(PvGiModelToViewProc, ClipsWhatADrawableDrawsInsideNestedBoundaries)
{
    PvGiBaseVectorizer vectorizer;
    RecordingGeometry output;
    vectorizer.output().setDestGeometry(output);
    vectorizer.beginViewVectorization();

    const Points line{{-1, 1, 0}, {3, 1, 0}};
    const auto drawnEnds = [&] {
        output.primitives.clear();
        vectorizer.polyline(line);
        Points ends;
        for (const RecordedPrimitive& piece : output.primitives)
            ends.insert(ends.end(), {piece.points.front(), piece.points.back()});
        return ends;
    };

    vectorizer.pushModelTransform(PvGeMatrix3d::translation({10, 0, 0}));
    vectorizer.pushClipBoundary({.points = {{0, 0}, {2, 2}}});
    EXPECT_EQ(drawnEnds(), Points({{10, 1, 0}, {12, 1, 0}}));

    vectorizer.pushModelTransform(PvGeMatrix3d::scaling(2.0));
    vectorizer.pushClipBoundary({.points = {{0.5, -5}, {5, 5}}});
    EXPECT_EQ(drawnEnds(), Points({{11, 2, 0}, {12, 2, 0}})) << "within both, and scaled";
    vectorizer.popClipBoundary();
    vectorizer.popModelTransform();

    EXPECT_EQ(drawnEnds(), Points({{10, 1, 0}, {12, 1, 0}}));
    vectorizer.popClipBoundary();
    EXPECT_EQ(drawnEnds(), Points({{9, 1, 0}, {13, 1, 0}}));
    vectorizer.endViewVectorization();
}

} // namespace

namespace {

TEST(PvGiModelSection, KeepsTheSlabAcrossItsNormalInTheCoordinatesOfItsInput)
{
    const struct {
        PvGeVector3d normal;
        Points line;
        Points kept;
    } cases[] = {
        {PvGeVector3d::kZAxis, {{1, 2, -3}, {1, 2, 7}}, {{1, 2, 0}, {1, 2, 5}}},
        {PvGeVector3d::kXAxis, {{-3, 1, 2}, {7, 1, 2}}, {{0, 1, 2}, {5, 1, 2}}},
    };
    for (const auto& test : cases) {
        PvGiModelSection section;
        RecordingGeometry output;
        PvGiConveyorOutput entry;
        section.input().addSourceNode(entry);
        section.output().setDestGeometry(output);
        EXPECT_EQ(&entry.destGeometry(), &output) << "a fresh section passes everything";

        const PvGiClipBoundary slab{
            .normal = test.normal, .frontClipZ = 5, .backClipZ = 0, .clipsFront = true, .clipsBack = true};
        section.setSection(&slab);
        EXPECT_TRUE(section.isEnabled());
        entry.destGeometry().polylineProc(test.line);
        ASSERT_EQ(output.primitives.size(), 1u);
        for (std::size_t i = 0; i < 2; ++i)
            EXPECT_TRUE(output.primitives[0].points[i].isEqualTo(test.kept[i], PvGeTolerance(1e-12)));

        section.setSection(nullptr);
        EXPECT_FALSE(section.isEnabled());
        output.primitives.clear();
        entry.destGeometry().polylineProc(test.line);
        EXPECT_EQ(output.primitives.size(), 1u) << "a disabled section still cuts";
    }
}

} // namespace
