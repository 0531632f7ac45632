#include "kernel/geometry/PvGeAngles.h"
#include "kernel/gi/PvGiViewport.h"
#include "kernel/gi/simplifier/PvGiLineOfSight.h"
#include "tests/kernel/geometry/polygons/SampleRings.h"
#include "tests/kernel/gi/SimplifiedGeometry.h"
#include "tests/kernel/gi/TestDrawables.h"
#include "tests/support/ExpectError.h"

#include <cmath>
#include <numeric>

namespace {

using Points = std::vector<PvGePoint3d>;
using FaceList = std::vector<std::int32_t>;
using enum PvGiRenderMode;
using enum PvGiVisibility;
constexpr PvGiFillType kFilled = PvGiFillType::Always;

const Points kSquareWithHole{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {1, 1, 0}, {3, 1, 0}, {1, 3, 0}};
/// A triangle, the square with its hole, and the hole as a face.
const FaceList kThreeFaces{3, 0, 1, 2, 4, 0, 1, 2, 3, -3, 4, 5, 6, 3, 4, 5, 6};

std::vector<int> colorsOf(const std::vector<SimplifiedGeometry::Piece>& pieces)
{
    std::vector<int> colors;
    for (const auto& piece : pieces)
        colors.push_back(piece.traits.color.colorIndex());
    return colors;
}

TEST(PvGiGeometrySimplifier, TheRenderModeAndTheTraitsDecideBetweenFacesAndEdges)
{
    using enum PvGiDrawFlag;
    const struct {
        PvGiRenderMode mode;
        PvGiDrawFlags flags;
        std::string filled, unfilled;
    } cases[] = {
        {BoundingBox, SolidFill, "e", "e"},
        {Optimized2d, {}, "f", "e"},
        {Optimized2d, SolidFill, "f", "e"},
        {Wireframe, {}, "e", "e"},
        {Wireframe, SolidFill, "f", "f"},
        {HiddenLine, {}, "fe", "e"},
        {HiddenLine, SolidFill, "", ""},
        {FlatShaded, {}, "f", "e"},
        {GouraudShaded, SolidFill, "f", "f"},
        {FlatShadedWithWireframe, {}, "fe", "e"},
        {Optimized2d, TrueTypeFill, "f", "e"},
        {Wireframe, TrueTypeFill, "fe", "e"},
        {Wireframe, SecondaryColorFill, "fe", "e"},
    };
    for (const auto& test : cases) {
        for (const PvGiFillType fill : {kFilled, PvGiFillType::Never}) {
            SimplifiedGeometry device(test.mode, fill);
            device.draw.setDrawFlags(test.flags);
            device.draw.shell({kSquareWithHole, kThreeFaces});
            const std::string drawn =
                std::string(!device.triangles.empty(), 'f') + std::string(!device.lines.empty(), 'e');
            EXPECT_EQ(drawn, fill == kFilled ? test.filled : test.unfilled) << "case " << &test - cases;
        }
    }
}

TEST(PvGiGeometrySimplifier, TrianglesCoverJustTheirPolygonAndTurnAsItDoes)
{
    const std::pair<std::vector<PvGePoint2d>, double> cases[] = {
        {{{0, 0}, {2, 0}, {2, 2}, {0, 2}}, 4},
        {{{0, 0}, {4, 0}, {1, 1}, {0, 4}}, 4},                 // A dart.
        {{{0, 0}, {2, 0}, {0, 2}, {0, 2}}, 2},                 // A triangle with four corners.
        {{{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}}, 4}, // A corner in line, and a repeated one.
        {{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 3},
        {{{0, 0}, {3, 0}, {3, 3}, {1, 1}, {3, 3}, {0, 3}}, 9},                 // A slit.
        {{{0, 0}, {3, 0}, {3, 3}, {1, 3}, {1, 1}, {2, 1}, {2, 2}, {0, 2}}, 7}, // Always turns left, but twice round.
    };
    const PvGeMatrix3d placements[] = {
        {}, PvGeMatrix3d::scaling(1e-7), PvGeMatrix3d::translation({1e5, 0, 0}) * PvGeMatrix3d::rotation(2, {1, 2, 3})};
    for (const auto& [ring, area] : cases) {
        for (const PvGeMatrix3d& placement : placements) {
            Points points;
            for (const PvGePoint2d& corner : ring)
                points.push_back(placement * PvGePoint3d(corner));
            const double unit = placement.scale() * placement.scale();
            for (std::size_t start = 0; start < points.size(); ++start) {
                std::rotate(points.begin(), points.begin() + 1, points.end());
                SimplifiedGeometry device(Optimized2d, kFilled);
                device.draw.polygon(points);
                double signedArea = 0;
                for (const auto& triangle : device.triangles)
                    signedArea += triangle.areaVector().dotProduct(placement.getCsZAxis()) / placement.scale();
                EXPECT_NEAR(device.filledArea() / unit, area, 1e-6);
                EXPECT_NEAR(signedArea / unit, area, 1e-6);
            }
        }
    }
}

TEST(PvGiGeometrySimplifier, AFaceThatCrossesItselfGainsAVertexWithAttributes)
{
    const Points bowTie{{0, 0, 1}, {2, 2, 1}, {2, 0, 1}, {0, 2, 1}};
    const std::vector normals(4, PvGeVector3d::kZAxis);
    const PvGiFaceAttributes face{.normals = normals};
    const PvGiVertexAttributes vertices{.normals = normals};
    SimplifiedGeometry device(FlatShadedWithWireframe, kFilled);
    device.draw.shell({bowTie, FaceList{4, 0, 1, 2, 3}, nullptr, &face, &vertices});
    EXPECT_DOUBLE_EQ(device.filledArea(), 2);
    const Points& first = device.triangles.at(0).points;
    EXPECT_EQ(std::count(first.begin(), first.end(), PvGePoint3d(1, 1, 1)), 1);
    EXPECT_EQ(device.triangles[0].vertexNormals, std::vector(3, PvGeVector3d::kZAxis));
    EXPECT_EQ(device.lines.at(0).points[1], bowTie[1]);
}

/// A face of a star too tangled to cut is reported as a part not drawn, and the face of the square beside it is
/// drawn.
TEST(PvGiGeometrySimplifier, AFaceThatCrossesItselfTooOftenIsReportedAndTheRestDrawn)
{
    Points points{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    FaceList faces{4, 0, 1, 2, 3, static_cast<std::int32_t>(kTooTangledStarCorners)};
    for (const PvGePoint2d& corner : starRing(kTooTangledStarCorners)) {
        faces.push_back(static_cast<std::int32_t>(points.size()));
        points.push_back({corner.x, corner.y, 0});
    }
    SimplifiedGeometry device(Optimized2d, kFilled);
    device.draw.shell({points, faces});
    EXPECT_DOUBLE_EQ(device.filledArea(), 1);
    ASSERT_EQ(device.draw.partsNotDrawn.size(), 1u);
    EXPECT_TRUE(device.draw.partsNotDrawn[0].contains(u"crosses itself too often"))
        << device.draw.partsNotDrawn[0].toUtf8();
}

/// A bow tie's halves turn opposite ways, and its area in sum is none: its corners tell its plane, however it is
/// placed, whichever corner it starts from.
TEST(PvGiGeometrySimplifier, ABowTieGivenNoNormalFillsBothItsHalves)
{
    const Points bowTies[] = {
        {{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}},
        {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}},
    };
    const PvGeMatrix3d placements[] = {
        {}, PvGeMatrix3d::scaling(1e-7), PvGeMatrix3d::translation({1e5, 0, 0}) * PvGeMatrix3d::rotation(2, {1, 2, 3})};
    for (const Points& bowTie : bowTies) {
        for (const PvGeMatrix3d& placement : placements) {
            Points points;
            for (const PvGePoint3d& corner : bowTie)
                points.push_back(placement * corner);
            // Each half is a triangle two units across and one high.
            const double area = 2 * placement.scale() * placement.scale();
            for (std::size_t start = 0; start < points.size(); ++start) {
                std::rotate(points.begin(), points.begin() + 1, points.end());
                SimplifiedGeometry device(Optimized2d, kFilled);
                device.draw.polygon(points);
                EXPECT_NEAR(device.filledArea(), area, area * 1e-9) << "bow tie " << &bowTie - bowTies << ", placement "
                                                                    << &placement - placements << ", start " << start;
            }
        }
    }
}

TEST(PvGiGeometrySimplifier, AttributesCountFacesWithoutHolesAndEdgesWithThem)
{
    const std::uint16_t faceColors[] = {1, 2, 3};
    const PvGiVisibility shown[] = {Invisible, Visible, Visible};
    const PvGiFaceAttributes faces{.colors = faceColors, .visibility = shown};
    std::vector<std::uint16_t> edgeColors(13);
    std::iota(edgeColors.begin(), edgeColors.end(), 10);
    const PvGiEdgeAttributes edges{.colors = edgeColors};

    SimplifiedGeometry device(HiddenLine, kFilled);
    device.draw.shell({kSquareWithHole, kThreeFaces, &edges, &faces});
    EXPECT_DOUBLE_EQ(device.filledArea(), 16);
    EXPECT_EQ(colorsOf(device.triangles), (std::vector{2, 2, 2, 2, 2, 2, 2, 3}));
    EXPECT_EQ(colorsOf(device.lines), (std::vector{13, 14, 15, 16, 17, 18, 19, 20, 21, 22}));

    struct Splitter : SimplifiedGeometry {
        std::vector<std::pair<int, int>> colorAndFirstCorner;

        void shellProc(const PvGiShell& shell) override
        {
            setVertexData(shell.vertices);
            splitShellFaces(shell, 4);
        }
        void outputFace(Indices, Indices cornerNumbers, const PvGeVector3d*) override
        {
            colorAndFirstCorner.emplace_back(draw.takenTraits.color.colorIndex(), cornerNumbers.front());
        }
    } splitter;
    splitter.draw.shell({kSquareWithHole, kThreeFaces, nullptr, &faces});
    std::vector expected(9, std::pair(2, -1));
    expected.front() = {1, 0};
    expected.back() = {3, 10};
    EXPECT_EQ(splitter.colorAndFirstCorner, expected);
}

TEST(PvGiGeometrySimplifier, RefusesIndicesThatLeadNowhere)
{
    SimplifiedGeometry device(HiddenLine, kFilled);
    for (const FaceList& faces : {FaceList{3, 0, 1, 7}, {3, 0, 1, -1}, {3, 0, 1, 2, 4, 0}, {INT32_MIN, 0}})
        EXPECT_PV_ERROR(device.draw.shell({kSquareWithHole, faces}), PvResult::InvalidIndex);
    EXPECT_TRUE(device.triangles.empty());

    const std::uint16_t tooFew[] = {1};
    const PvGiFaceAttributes faces{.colors = tooFew};
    EXPECT_PV_ERROR(device.draw.shell({kSquareWithHole, kThreeFaces, nullptr, &faces}), PvResult::InvalidIndex);
    EXPECT_PV_ERROR(device.meshProc({3, 3, kSquareWithHole}), PvResult::InvalidIndex);
}

TEST(PvGiGeometrySimplifier, ExtrusionsAreBandsAndClosedPrisms)
{
    const Points triangle{{0, 0, 0}, {3, 0, 0}, {0, 4, 0}};
    const PvGeVector3d up(0, 0, 2);
    SimplifiedGeometry band(FlatShaded, kFilled), prism(FlatShaded, kFilled);
    band.polylineProc(triangle, nullptr, &up);
    EXPECT_DOUBLE_EQ(band.filledArea(), (3 + 5) * 2);

    prism.polygonProc(triangle, nullptr, &up);
    double volume = 0;
    for (const auto& face : prism.triangles)
        volume += face.areaVector().dotProduct(face.points[0] - PvGePoint3d(9, 8, 7)) / 3;
    EXPECT_NEAR(volume, 6 * 2, 1e-9);
}

/// Notes the meshes and shells that reach it before it takes them apart.
struct MeshAndShellNotes : SimplifiedGeometry {
    using SimplifiedGeometry::outputPolygon;
    using SimplifiedGeometry::SimplifiedGeometry;
    std::vector<std::pair<std::int32_t, std::int32_t>> meshes;
    std::vector<std::pair<std::size_t, FaceList>> shells;

    void meshProc(const PvGiMesh& mesh) override
    {
        meshes.emplace_back(mesh.rows, mesh.columns);
        SimplifiedGeometry::meshProc(mesh);
    }
    void shellProc(const PvGiShell& shell) override
    {
        shells.emplace_back(shell.vertices.size(), FaceList(shell.faceList.begin(), shell.faceList.end()));
        SimplifiedGeometry::shellProc(shell);
    }
};

TEST(PvGiGeometrySimplifier, EachPrimitiveEndsInTheOutputsOfWhatItBecomes)
{
    const Points triangle{{0, 0, 0}, {3, 0, 0}, {0, 4, 0}};
    const PvGeVector3d none, up(0, 0, 2);

    MeshAndShellNotes device(FlatShaded, kFilled);
    device.xlineProc(triangle[0], PvGeVector3d::kYAxis);
    device.rayProc(triangle[0], PvGeVector3d::kXAxis);
    device.draw.xline(triangle[0], triangle[1]);
    device.draw.ray(triangle[0], triangle[1]);
    EXPECT_TRUE(device.lines.empty() && device.triangles.empty());

    device.outputPolygon(std::span(triangle).first(2), nullptr);
    EXPECT_TRUE(device.shells.empty());
    ASSERT_EQ(device.lines.size(), 1u);
    device.polylineProc(triangle, nullptr, &none, 7);
    EXPECT_EQ(device.lines.at(1).points, triangle) << "a zero extrusion is none";
    EXPECT_TRUE(device.meshes.empty());

    device.polylineProc(std::span(triangle).first(2), nullptr, &up);
    EXPECT_EQ(device.meshes, (std::vector{std::pair(2, 2)}));

    // The moved face, the face reversed, then the sides from each corner to the next.
    device.polygonProc(triangle, nullptr, &up);
    const FaceList prism{3, 0, 1, 2, 3, 5, 4, 3, 4, 1, 0, 3, 4, 4, 2, 1, 4, 5, 4, 0, 2, 5, 3};
    EXPECT_EQ(device.shells.back(), std::pair(std::size_t{6}, prism));
    EXPECT_EQ(prism.size(), 7u * 3 + 2);
}

// A wireframe view draws a face in the layer of its shell, whatever layer the face names.
TEST(PvGiGeometrySimplifier, FacesTakeTheirLayersExceptInAWireframe)
{
    const TestDrawable layer;
    PvDbStub* const layers[] = {layer.id()};
    const PvGiFaceAttributes face{.layers = layers};
    const Points square{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (const auto& [mode, expected] : {std::pair{Optimized2d, layer.id()}, {Wireframe, nullptr}}) {
        SimplifiedGeometry device(mode, kFilled);
        device.draw.setDrawFlags(PvGiDrawFlag::SolidFill);
        device.draw.shell({square, FaceList{4, 0, 1, 2, 3}, nullptr, &face});
        ASSERT_FALSE(device.triangles.empty());
        EXPECT_EQ(device.triangles[0].traits.layer, expected) << static_cast<int>(mode);
    }
}

TEST(PvGiGeometrySimplifier, ASecondaryColourFillsAndTheMainOneOutlines)
{
    SimplifiedGeometry device(Optimized2d, kFilled);
    device.draw.setColor(1);
    device.draw.setSecondaryTrueColor(PvCmEntityColor::fromIndex(2));
    device.draw.setDrawFlags(PvGiDrawFlag::SecondaryColorFill);
    device.draw.polygon(std::span(kSquareWithHole).first(4));
    EXPECT_EQ(colorsOf(device.triangles), (std::vector{2, 2}));
    EXPECT_EQ(colorsOf(device.lines).back(), 1);
    EXPECT_EQ(device.lines.back().points.size(), 5u);
}

TEST(PvGiGeometrySimplifier, EveryWayOfDrawingAMeshDrawsItsEdges)
{
    Points grid;
    for (const double row : {0, 1, 2})
        grid.insert(grid.end(), {{0, row, 0}, {1, row, 0}, {2, row, 0}});
    const auto draw = [&](const PvGiEdgeAttributes* edges, const PvGiFaceAttributes* faces) {
        SimplifiedGeometry device;
        device.draw.mesh({3, 3, grid, edges, faces});
        std::size_t edgeCount = 0;
        for (const auto& line : device.lines)
            edgeCount += line.points.size() - 1;
        return std::pair(edgeCount, colorsOf(device.lines));
    };

    const std::uint16_t colors[] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
    const PvGiEdgeAttributes numbered{.colors = colors};
    EXPECT_EQ(draw(&numbered, nullptr).second, (std::vector{10, 16, 11, 18, 12, 17, 13, 19, 20, 21, 14, 15}));

    const PvGiMarker markers[] = {1, 2, 3, 4};
    const PvGiVisibility shown[] = {Visible, Invisible, Invisible, Visible};
    const PvGiFaceAttributes marked{.selectionMarkers = markers}, partlyHidden{.visibility = shown};
    EXPECT_EQ(draw(nullptr, nullptr).first, 12u);
    EXPECT_EQ(draw(nullptr, &marked).first, 12u);
    EXPECT_EQ(draw(nullptr, &partlyHidden).first, 8u);
}

TEST(PvGiGeometrySimplifier, ATubeIsShadedSmoothlyAcrossItsSeam)
{
    Points rowByRing, ringByRow;
    const auto at = [](int step, double z) {
        return PvGePoint3d(PvGePoint2d() + PvGeVector2d::fromAngle(step * kPvPi / 3), z);
    };
    for (int i = 0; i < 14; ++i) {
        rowByRing.push_back(at(i % 7, i / 7));
        ringByRow.push_back(at(i / 2, 1 - i % 2));
    }
    SimplifiedGeometry device(GouraudShaded, kFilled);
    device.draw.mesh({2, 7, rowByRing});
    device.draw.mesh({7, 2, ringByRow});
    ASSERT_EQ(device.triangles.size(), 24u);
    for (const auto& triangle : device.triangles) {
        for (int corner = 0; corner < 3; ++corner)
            EXPECT_EQ(triangle.vertexNormals.at(corner), PvGeVector3d(triangle.points[corner].convert2d().asVector()));
    }
}

/// Of a triangle facing up, its first edge, and of a second triangle its first edge, laid on that one within `gap`
/// and turned to the apex: a hidden-line view draws them where one of the two faces turns away, or where they lie too
/// far apart to be one edge. A face of no area has no edge to draw, and leaves the first edge without a neighbour.
TEST(PvGiGeometrySimplifier, ASilhouetteEdgeShowsOnlyWhereTheShellTurnsAway)
{
    struct Context : TestContext {
        bool displaySilhouettes() const override { return true; }
    } context;
    const PvGiVisibility visibility[] = {Silhouette, Invisible, Invisible, Silhouette, Invisible, Invisible};
    const PvGiEdgeAttributes edges{.visibility = visibility};
    const struct {
        PvGePoint3d secondApex;
        double gap;
        std::size_t lines;
    } cases[] = {
        {{0, -1, 1}, 1e-5, 0},
        {{0, 1, 1}, 1e-5, 2},
        {{0, -1, 1}, 1e-3, 2},
        {{0.5, 0, 1e-5}, 1e-5, 1},
    };
    for (const auto& [apex, gap, lines] : cases) {
        const Points vertices{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, gap}, {0, 0, gap}, apex};
        SimplifiedGeometry device(HiddenLine);
        device.draw.setGiContext(&context);
        device.draw.shell({vertices, FaceList{3, 0, 1, 2, 3, 3, 4, 5}, &edges});
        EXPECT_EQ(device.lines.size(), lines) << apex.x << ", " << apex.y << ", " << gap;
    }
}

/// In a perspective view a facet turns from the eye as the line of sight to it finds, which runs aslant far from the
/// middle of the view: of two facets folded along an edge off to the side, each facing the way the view looks, the
/// eye sees one from behind, and the edge is an outline.
TEST(PvGiGeometrySimplifier, ASilhouetteEdgeShowsWhereTheLineOfSightToItFindsTheShellTurningAway)
{
    struct Context : TestContext {
        bool displaySilhouettes() const override { return true; }
    } context;
    // The camera stands at the origin and looks along z, as the vectorizer's own viewport does.
    struct Perspective : PvGiViewport {
        bool isPerspective() const override { return true; }
    } perspective;
    const PvGiVisibility visibility[] = {Silhouette, Invisible, Invisible, Silhouette, Invisible, Invisible};
    const PvGiEdgeAttributes edges{.visibility = visibility};
    // Along y at x = z = 10; the normals (-1, 0, -0.5) and (1, 0, -0.5) both have some of -z, towards the camera, and
    // the second turns from the line of sight (1, 0, 1) to the edge.
    const Points vertices{{10, 0, 10}, {10, 1, 10}, {10.5, 0.5, 9}, {9.5, 0.5, 9}};
    for (const bool isPerspective : {false, true}) {
        SimplifiedGeometry device(HiddenLine);
        device.draw.setGiContext(&context);
        if (isPerspective)
            device.draw.shownThrough = &perspective;
        device.draw.shell({vertices, FaceList{3, 0, 1, 2, 3, 1, 0, 3}, &edges});
        EXPECT_EQ(device.lines.size(), isPerspective ? 2u : 0u) << (isPerspective ? "in perspective" : "parallel");
    }
}

/// How far a facet comes nearer to the viewer than its edge is measured where the viewer sees them side by side, as the
/// depth buffer compares them: beside an edge that runs away from the eye, its point nearest the corner in space lies
/// at another depth than the one beside it on the screen. An outline on a narrow facet seen nearly edge-on, moved
/// nearer by only the first, lay behind the facets beyond it.
TEST(PvGiLineOfSight, AFacetComesNearerThanItsEdgeByWhatTheViewerSeesBesideIt)
{
    // The view looks along z from the origin.
    const std::optional<PvGiLineOfSight> line = PvGiLineOfSight::of(PvGiViewport());
    ASSERT_TRUE(line);
    const std::int32_t corners[] = {0, 1, 2};
    const struct {
        const char* name;
        Points vertices;
        double depth;
    } cases[] = {
        {"edge across the line of sight", {{0, 0, 0}, {0, 1, 0}, {0.1, 0.5, -0.3}}, 0.3},
        {"edge running away from the eye", {{0, 0, 0}, {0, 1, 1}, {0.1, 0.5, 0}}, 0.5},
        {"facet behind its edge", {{0, 0, 0}, {0, 1, 1}, {0.1, 0.5, 1}}, 0.0},
    };
    for (const auto& [name, vertices, depth] : cases)
        EXPECT_NEAR(line->depthAcross({corners}, 0, 1, vertices, HUGE_VAL), depth, 1e-12) << name;
}

/// The diagonal of a square cut into two triangles. As a side between the facets of a solid's curved face, a
/// wireframe draws it with the four sides; a hidden-line view, whether or not the drawing asks for silhouettes, only
/// where it outlines the square, and so, as in a shaded view, only the sides show. As an edge of visibility 2, which
/// proxy graphics and other shells carry, it is drawn as a visible one except in a hidden-line view of a drawing that
/// asks for silhouettes.
TEST(PvGiGeometrySimplifier, AnEdgeBetweenFacetsShowsInAWireframeAndInAHiddenLineViewWhereItOutlines)
{
    struct Context : TestContext {
        bool displaySilhouettes() const override { return true; }
    } silhouettes;
    const Points square{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const struct {
        PvGiVisibility diagonal;
        PvGiRenderMode mode;
        bool asksForSilhouettes;
        std::size_t lines;
    } cases[] = {
        {FacetSide, Wireframe, false, 6},
        {FacetSide, Wireframe, true, 6},
        {FacetSide, HiddenLine, false, 4},
        {FacetSide, HiddenLine, true, 4},
        {FacetSide, FlatShadedWithWireframe, false, 4},
        {FacetSide, GouraudShadedWithWireframe, true, 4},
        {Silhouette, Wireframe, true, 6},
        {Silhouette, HiddenLine, false, 6},
        {Silhouette, HiddenLine, true, 4},
        {Silhouette, FlatShadedWithWireframe, false, 6},
        {Silhouette, GouraudShadedWithWireframe, true, 6},
    };
    for (const auto& [diagonal, mode, asksForSilhouettes, lines] : cases) {
        const PvGiVisibility visibility[] = {Visible, Visible, diagonal, diagonal, Visible, Visible};
        const PvGiEdgeAttributes edges{.visibility = visibility};
        SimplifiedGeometry device(mode);
        if (asksForSilhouettes)
            device.draw.setGiContext(&silhouettes);
        device.draw.shell({square, FaceList{3, 0, 1, 2, 3, 0, 2, 3}, &edges});
        EXPECT_EQ(device.lines.size(), lines) << int(diagonal) << " " << int(mode) << " " << asksForSilhouettes;
    }
}

} // namespace
