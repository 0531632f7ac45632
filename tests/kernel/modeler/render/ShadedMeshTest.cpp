#include "kernel/geometry/PvGeAngles.h"
#include "kernel/geometry/curves/PvGeLineSeg3d.h"
#include "kernel/geometry/surfaces/PvGePlane.h"
#include "kernel/gi/vectorizer/PvGiBaseVectorizer.h"
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/acis/AcisGeometry.h"
#include "kernel/modeler/acis/AcisTopology.h"
#include "kernel/modeler/render/PvBrepRenderer.h"
#include "kernel/modeler/render/wrModelTransformScope.h"
#include "kernel/modeler/render/wrRenderBrep.h"
#include "kernel/modeler/render/wrRenderCache.h"
#include "tests/kernel/geometry/polygons/SampleRings.h"
#include "tests/kernel/gi/RecordingGeometry.h"
#include "tests/kernel/gi/TestDrawables.h"
#include "tests/kernel/modeler/TestSolids.h"
#include "tests/kernel/modeler/render/EdgeCorners.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace {

constexpr std::uint64_t kMaterialHandle = 42 + (1ull << 32);
/// Stands for the material's id, which the test drawing cannot open.
PvDbStub* const kMaterial = reinterpret_cast<PvDbStub*>(std::uintptr_t(0x1000));

struct GeneratedSolid {
    const char* name;
    std::function<void(ACIS::File&)> build;
    /// Of the solid itself, from its dimensions.
    double area;
    double volume;
    /// Relative: flat faces are cut exactly, curved ones to the default 15 degrees.
    double tolerance;
};

constexpr double kPi = kPvPi;
/// The sampled circles of the edges and the facets of 15 degrees lose a little of a curved solid: a surface curved
/// one way loses about (15 degrees)^2 / 24, one curved both ways twice that.
constexpr double kCurved = 0.01;
constexpr double kDoublyCurved = 0.02;
constexpr double kFlat = 1e-9;

const GeneratedSolid kSolids[] = {
    {"box 2x3x4", [](ACIS::File& m) { m.makeBox(2, 3, 4); }, 2 * (6 + 8 + 12), 24, kFlat},
    // Its slope is 3 wide and sqrt(2^2 + 4^2) long; its two ends are triangles of 2 by 4.
    {"wedge 2x3x4", [](ACIS::File& m) { m.makeWedge(2, 3, 4); }, 6 + 12 + 3 * std::sqrt(20.0) + 8, 12, kFlat},
    {"cylinder r1 h2", [](ACIS::File& m) { m.makeFrustum(2, 1, 1, 1); }, 2 * kPi * 2 + 2 * kPi, 2 * kPi, kCurved},
    // The side of a cone is pi r times its slant height.
    {"cone r1 h2", [](ACIS::File& m) { m.makeFrustum(2, 1, 1, 0); }, kPi* std::sqrt(5.0) + kPi, 2 * kPi / 3, kCurved},
    // Wide and short, so that the parameter plane stretches its cells across the axis.
    {"cylinder r73 h5", [](ACIS::File& m) { m.makeFrustum(5, 73, 73, 73); }, 2 * kPi * 73 * 5 + 2 * kPi * 73 * 73,
     kPi * 73 * 73 * 5, kCurved},
    {"sphere r2", [](ACIS::File& m) { m.makeSphere(2); }, 16 * kPi, 32 * kPi / 3, kDoublyCurved},
    // Pappus: the tube's circle swept round the axis.
    {"torus 3,1", [](ACIS::File& m) { m.makeTorus(3, 1); }, 4 * kPi* kPi * 3, 2 * kPi* kPi * 3, kDoublyCurved},
    // Its circle runs along a line of the grid, through both poles.
    {"hemisphere r2 with its poles on its rim", [](ACIS::File& m) { m.loadSatText(TestSolids::sidewaysHemisphere(2)); },
     3 * kPi * 4, 2 * kPi / 3 * 8, kDoublyCurved},
    // A millionth of the size: the turn of a surface's parameters about its normal is told as well.
    {"sphere r2e-6", [](ACIS::File& m) { m.makeSphere(2e-6); }, 16 * kPi * 1e-12, 32 * kPi / 3 * 1e-18, kDoublyCurved},
    {"torus 3e-6,1e-6", [](ACIS::File& m) { m.makeTorus(3e-6, 1e-6); }, 4 * kPi* kPi * 3e-12, 2 * kPi* kPi * 3e-18,
     kDoublyCurved},
    // A billionth: a pole is found within a share of the surface's size, however small.
    {"sphere r1e-9", [](ACIS::File& m) { m.makeSphere(1e-9); }, 4 * kPi * 1e-18, 4 * kPi / 3 * 1e-27, kDoublyCurved},
    {"torus 3e-9,1e-9", [](ACIS::File& m) { m.makeTorus(3e-9, 1e-9); }, 4 * kPi* kPi * 3e-18, 2 * kPi* kPi * 3e-27,
     kDoublyCurved},
};

/// The meshes of a model's faces, as a shaded draw without a drawer leaves them in a cache.
wrRenderCache meshesOf(const ACIS::File& model, const wrMeshSettings& settings = {})
{
    wrRenderCache cache;
    wrRenderBrep(settings, &cache).draw(model, nullptr);
    return cache;
}

struct MeshMeasure {
    double area = 0;
    /// Of the cone from the origin over each triangle: the solid's volume when every triangle faces outward.
    double volume = 0;
    /// Triangles with two corners at one point, or all three in a line.
    std::size_t withoutArea = 0;
};

MeshMeasure measure(const wrRenderCache& cache)
{
    MeshMeasure sum;
    for (const wrRenderCacheElement& element : cache.elements()) {
        for (std::size_t t = 0; t < element.triangleCount(); ++t) {
            const PvGePoint3d& a = element.vertices[std::size_t(element.triangles[3 * t])];
            const PvGePoint3d& b = element.vertices[std::size_t(element.triangles[3 * t + 1])];
            const PvGePoint3d& c = element.vertices[std::size_t(element.triangles[3 * t + 2])];
            const PvGeVector3d across = (b - a).crossProduct(c - a);
            sum.area += across.length() / 2;
            sum.volume += a.asVector().dotProduct(across) / 6;
            sum.withoutArea += across.isZeroLength(PvGeTolerance(0, 0));
        }
    }
    return sum;
}

/// A vectorizer of no drawing for views of one regeneration type.
struct RegenVectorizer : PvGiBaseVectorizer {
    explicit RegenVectorizer(PvGiRegenType type) : type(type) {}
    PvGiRegenType regenType() const override { return type; }
    PvGiRegenType type;
};

std::vector<RecordedPrimitive> recordDraw(PvBrepRenderer& renderer, std::uint32_t flags, TestContext& context,
                                          bool* result = nullptr,
                                          PvGiRegenType regenType = PvGiRegenType::StandardDisplay)
{
    RegenVectorizer vectorizer(regenType);
    RecordingGeometry recording(&vectorizer);
    vectorizer.setGiContext(&context);
    vectorizer.output().setDestGeometry(recording);
    vectorizer.beginViewVectorization();
    const TestDrawable drawable([&](PvGiWorldDraw& draw) {
        const bool drawn = renderer.draw(draw, flags);
        if (result)
            *result = drawn;
    });
    vectorizer.draw(drawable);
    return recording.primitives;
}

std::vector<RecordedPrimitive> ofKind(std::vector<RecordedPrimitive> primitives, RecordedPrimitive::Kind kind)
{
    std::erase_if(primitives, [&](const RecordedPrimitive& primitive) { return primitive.kind != kind; });
    return primitives;
}

} // namespace

/// Each face of each solid meshes; the triangles cover the solid's area and, all facing outward, enclose its volume.
/// None is without area: of a cell beside a sphere's or a cone's pole, two corners are the pole.
TEST(ShadedMesh, GeneratedSolidsCoverTheirAreaFacingOutward)
{
    for (const GeneratedSolid& solid : kSolids) {
        SCOPED_TRACE(solid.name);
        ACIS::File model;
        solid.build(model);
        const wrRenderCache cache = meshesOf(model);
        EXPECT_EQ(cache.elements().size(), model.faces().size());
        const MeshMeasure mesh = measure(cache);
        EXPECT_NEAR(mesh.area, solid.area, solid.tolerance * solid.area);
        EXPECT_NEAR(mesh.volume, solid.volume, 2 * solid.tolerance * solid.volume);
        EXPECT_EQ(mesh.withoutArea, 0u);
    }
}

/// A curved face with its side along an edge: its side alone, open at both ends, as a tube.
std::string tube(double radius, double height)
{
    std::string sat = TestSolids::cylinder(radius, height);
    // The side is the shell's first face; the tube's shell holds it alone.
    const std::size_t side = sat.find("face $-1 $4 ");
    EXPECT_NE(side, std::string::npos);
    return sat.replace(side, 12, "face $-1 $-1 ");
}

using Point = std::array<double, 3>;

Point key(const PvGePoint3d& point)
{
    return {point.x, point.y, point.z};
}

/// Whether a chain of the sides runs from `from` to `to` along the line between them, nearer to `to` at each corner.
bool joins(const std::multimap<Point, Point>& sides, const PvGePoint3d& from, const PvGePoint3d& to)
{
    const PvGeVector3d along = to - from;
    // Corners on the line lie where the surface's parameters put them, to the digits of their coordinates.
    const double offLine = 1e-9 * along.length() + 1e-14 * from.asVector().length();
    PvGePoint3d at = from;
    double reached = 0;
    while (!at.isEqualTo(to, PvGeTolerance(0, 0))) {
        std::optional<std::pair<PvGePoint3d, double>> next;
        const auto [first, last] = sides.equal_range(key(at));
        for (auto side = first; side != last; ++side) {
            const PvGePoint3d end(side->second[0], side->second[1], side->second[2]);
            const double share = (end - from).dotProduct(along) / along.lengthSqrd();
            if (share > reached && share <= 1 &&
                (end - from).crossProduct(along).length() <= offLine * along.length() &&
                (!next || share > next->second))
                next = {end, share};
        }
        if (!next)
            return false;
        std::tie(at, reached) = *next;
    }
    return true;
}

/// Each face on either side of an edge joins each two neighbouring points of it, as they are, with sides of its mesh
/// that draw: the faces meet without a crack and the edge shows whole. A curved face is cut along the cells of a grid,
/// whose lines split the edge's pieces at points on them.
TEST(ShadedMesh, FacesMeetOnTheSameSidesAlongTheirEdges)
{
    std::vector<std::pair<std::string, std::unique_ptr<ACIS::File>>> models;
    for (const GeneratedSolid& solid : kSolids) {
        auto model = std::make_unique<ACIS::File>();
        solid.build(*model);
        models.emplace_back(solid.name, std::move(model));
    }
    const std::pair<const char*, std::string> kWritten[] = {
        {"cylinder r4 h10", TestSolids::cylinder(4, 10)},
        {"cylinder r4e-6 h1e-5", TestSolids::cylinder(4e-6, 1e-5)},
        {"cylinder r4e6 h1e7", TestSolids::cylinder(4e6, 1e7)},
        {"tube r4 h10", tube(4, 10)},
        {"tube r4e-6 h1e-5", tube(4e-6, 1e-5)},
        {"cylinder split at half its height", TestSolids::splitCylinder(4, 10)},
        {"cone with its apex a loop", TestSolids::cone()},
        {"box with a spline face", TestSolids::boxWithSplineFace()},
    };
    for (const auto& [name, sat] : kWritten)
        models.emplace_back(name, TestSolids::read(sat));

    for (const auto& [name, model] : models) {
        SCOPED_TRACE(name);
        const wrRenderCache cache = meshesOf(*model);
        // The sides of each face's mesh that draw, from each of their ends.
        std::map<PvGiMarker, std::multimap<Point, Point>> drawnSides;
        for (const wrRenderCacheElement& element : cache.elements()) {
            auto& sides = drawnSides[element.selectionMarker];
            for (std::size_t side = 0; side < element.edgeVisibility.size(); ++side) {
                if (element.edgeVisibility[side] != PvGiVisibility::Visible)
                    continue;
                const std::size_t t = side / 3, c = side % 3;
                const Point a = key(element.vertices[std::size_t(element.triangles[3 * t + c])]);
                const Point b = key(element.vertices[std::size_t(element.triangles[3 * t + (c + 1) % 3])]);
                sides.emplace(a, b);
                sides.emplace(b, a);
            }
        }
        const ShadingEdges shading(*model);
        const wrEdgeSampler& edges = shading.edges();
        for (const ACIS::Face* face : model->faces()) {
            const auto& sides = drawnSides[wrFaceMarker(face->faceNumber())];
            std::size_t missing = 0, count = 0;
            for (const ACIS::Loop* loop : face->loops()) {
                for (const ACIS::Coedge* coedge : loop->coedges()) {
                    const std::vector<std::int32_t>& samples = *edges.samplesOf(*coedge->edge());
                    for (std::size_t i = 1; i < samples.size(); ++i) {
                        ++count;
                        missing += !joins(sides, edges.points()[std::size_t(samples[i - 1])],
                                          edges.points()[std::size_t(samples[i])]);
                    }
                }
            }
            EXPECT_EQ(missing, 0u) << "of the " << count << " pieces of the edges of face " << face->faceNumber();
        }
    }
}

/// A solid's shells, as a shaded view draws them, draw each side on an edge once, however many faces meet there: from
/// each face, a line between two faces drew twice, darker where it is translucent and doubled where it is dashed. A
/// hidden-line view, which moves each side nearer by its own face, still draws it from each. Whichever face draws it,
/// every piece of every edge draws; so it does from the cache.
TEST(ShadedMesh, ShellsDrawEachSideOnAnEdgeOnce)
{
    const std::pair<const char*, std::string> kModels[] = {
        {"box", TestSolids::box({1, 2, 3}, 2, 3, 4)},
        {"cylinder r4 h10", TestSolids::cylinder(4, 10)},
        {"cylinder r4e-6 h1e-5 turned", TestSolids::cylinder(4e-6, 1e-5, PvGeMatrix3d::rotation(1, {1, 1, 0}))},
        {"cylinder r4e6 h1e7 far off", TestSolids::cylinder(4e6, 1e7, PvGeMatrix3d::translation({1e9, 0, 0}))},
        {"cylinder split at half its height", TestSolids::splitCylinder(4, 10)},
        {"cone with its apex a loop", TestSolids::cone()},
        {"box with a spline face", TestSolids::boxWithSplineFace()},
        {"hemisphere", TestSolids::hemisphere(5)},
    };
    for (const auto& [name, sat] : kModels) {
        SCOPED_TRACE(name);
        const std::unique_ptr<ACIS::File> model = TestSolids::read(sat);
        TestContext context;
        PvBrepRenderer renderer;
        renderer.startCaching();
        renderer.setBrep(model.get());
        for (const auto& [draw, regen] :
             {std::pair("meshed", PvGiRegenType::Render), std::pair("from the cache", PvGiRegenType::Render),
              std::pair("with hidden lines removed", PvGiRegenType::HideOrShade)}) {
            SCOPED_TRACE(draw);
            std::map<std::pair<Point, Point>, int> drawn;
            std::multimap<Point, Point> sides;
            for (const RecordedPrimitive& shell :
                 ofKind(recordDraw(renderer, PvBrepRenderer::kShaded, context, nullptr, regen),
                        RecordedPrimitive::Kind::Shell)) {
                for (std::size_t corner = 0; corner < shell.edgeVisibility.size(); ++corner) {
                    if (shell.edgeVisibility[corner] != PvGiVisibility::Visible)
                        continue;
                    const std::size_t t = corner / 3, c = corner % 3;
                    const Point a = key(shell.points[std::size_t(shell.faceList[4 * t + 1 + c])]);
                    const Point b = key(shell.points[std::size_t(shell.faceList[4 * t + 1 + (c + 1) % 3])]);
                    ++drawn[std::minmax(a, b)];
                    sides.emplace(a, b);
                    sides.emplace(b, a);
                }
            }
            const auto twice = std::ranges::count_if(drawn, [](const auto& side) { return side.second > 1; });
            if (regen == PvGiRegenType::Render) {
                EXPECT_EQ(twice, 0) << "of the " << drawn.size() << " sides on edges";
            } else {
                EXPECT_GT(twice, 0) << "of the " << drawn.size() << " sides on edges";
            }
            const ShadingEdges shading(*model);
            const wrEdgeSampler& edges = shading.edges();
            // The shells come placed where the model's own transform puts them.
            const PvGeMatrix3d placement = wrModelTransformScope::placementOf(*model);
            std::size_t missing = 0, count = 0;
            for (const ACIS::Edge* edge : model->edges()) {
                const std::vector<std::int32_t>& samples = *edges.samplesOf(*edge);
                for (std::size_t i = 1; i < samples.size(); ++i, ++count)
                    missing += !joins(sides, placement * edges.points()[std::size_t(samples[i - 1])],
                                      placement * edges.points()[std::size_t(samples[i])]);
            }
            EXPECT_EQ(missing, 0u) << "of the " << count << " pieces of the edges";
        }
    }
}

/// Where two faces meet along an edge, every corner that one face's mesh has on the edge is a corner of the other's
/// too, at the very same point: no corner of one lies part way along a side of the other, where the two would part
/// by the rounding of their coordinates and show the background through the crack. The solids are cut along their
/// edges by grids of both faces, curved ones of many sizes.
TEST(ShadedMesh, FacesOfAnEdgeShareEveryCornerOnIt)
{
    const auto frustum = [](double height, double base, double top) {
        auto model = std::make_unique<ACIS::File>();
        model->makeFrustum(height, base, base, top);
        return model;
    };
    std::vector<std::pair<std::string, std::unique_ptr<ACIS::File>>> models;
    models.emplace_back("cylinder r1 h2", frustum(2, 1, 1));
    models.emplace_back("cylinder r73 h5", frustum(5, 73, 73));
    models.emplace_back("cone r1 h2", frustum(2, 1, 0));
    models.emplace_back("frustum r3 r1 h2", frustum(2, 3, 1));
    const std::pair<const char*, std::string> kWritten[] = {
        {"cylinder r4 h10", TestSolids::cylinder(4, 10)},
        {"cylinder r4e-6 h1e-5", TestSolids::cylinder(4e-6, 1e-5)},
        {"cylinder r4e6 h1e7", TestSolids::cylinder(4e6, 1e7)},
        {"cylinder r4 h10 turned", TestSolids::cylinder(4, 10, PvGeMatrix3d::rotation(0.7, {1, 2, 3}))},
        {"cylinder r4 h10 turned far off",
         TestSolids::cylinder(4, 10,
                              PvGeMatrix3d::translation({3e5, -1e5, 2e5}) * PvGeMatrix3d::rotation(2.1, {-3, 1, 0.5}))},
        {"cylinder split at half its height", TestSolids::splitCylinder(4, 10)},
        {"spline tube r4 h10", TestSolids::splineTube(4, 10)},
        {"cone with its apex a loop", TestSolids::cone()},
        {"hemisphere r3", TestSolids::hemisphere(3)},
        {"sphere r3 cut at 1.7", TestSolids::sphereCap(3, 1.7)},
        {"sphere r3 cut at -2.2", TestSolids::sphereCap(3, -2.2)},
        {"sphere r3e-5 cut at 1e-5", TestSolids::sphereCap(3e-5, 1e-5)},
        {"sphere r3e5 cut at -1e5", TestSolids::sphereCap(3e5, -1e5)},
    };
    for (const auto& [name, sat] : kWritten)
        models.emplace_back(name, TestSolids::read(sat));

    for (const auto& [name, model] : models) {
        SCOPED_TRACE(name);
        const EdgeCorners corners = edgeCornersOf(*model, meshesOf(*model));
        EXPECT_GT(corners.count, 0u);
        EXPECT_EQ(corners.unshared, 0u) << "of the " << corners.count << " corners on edges between two faces";
    }
}

/// A face's edges draw as visible sides of its shell; the sides between the facets of a flat face never do, and
/// those of a curved face may outline it.
TEST(ShadedMesh, ShellSidesOnEdgesAreVisible)
{
    ACIS::File box;
    box.makeBox(2, 3, 4);
    const wrRenderCache boxMeshes = meshesOf(box);
    for (const wrRenderCacheElement& element : boxMeshes.elements()) {
        const auto visible = std::ranges::count(element.edgeVisibility, PvGiVisibility::Visible);
        // Each rectangle is two triangles, whose four outer sides are the face's edges.
        EXPECT_EQ(visible, 4);
        EXPECT_EQ(std::ranges::count(element.edgeVisibility, PvGiVisibility::Silhouette), 0);
    }
    ACIS::File cylinder;
    cylinder.makeFrustum(2, 1, 1, 1);
    std::size_t outlines = 0;
    const wrRenderCache cylinderMeshes = meshesOf(cylinder);
    for (const wrRenderCacheElement& element : cylinderMeshes.elements())
        outlines += std::ranges::count(element.edgeVisibility, PvGiVisibility::Silhouette);
    EXPECT_GT(outlines, 0u);
}

/// A sphere and a torus have no edges: every side of their facets may be an outline, across the seams too, where the
/// triangles on either side have vertices of their own, but for the diagonal of a grid cell, which is flat on both
/// (its corners lie on two parallel circles). A triangle that meets a pole with two corners has no area and no side
/// to draw.
TEST(ShadedMesh, EverySideOfAClosedSurfaceMayOutlineIt)
{
    ACIS::File sphere, torus;
    sphere.makeSphere(2);
    torus.makeTorus(3, 1);
    for (const ACIS::File* model : {&sphere, &torus}) {
        const wrRenderCache meshes = meshesOf(*model);
        std::size_t outlines = 0;
        for (const wrRenderCacheElement& element : meshes.elements()) {
            for (std::size_t t = 0; t < element.triangleCount(); ++t) {
                const auto sides = std::span(element.edgeVisibility).subspan(3 * t, 3);
                const auto plain = std::ranges::count(sides, PvGiVisibility::Invisible);
                if (element.triangleNormals[t].isZeroLength()) {
                    EXPECT_EQ(plain, 3) << "triangle " << t;
                } else {
                    EXPECT_LE(plain, 1) << "triangle " << t;
                    outlines += std::size_t(3 - plain);
                }
            }
        }
        EXPECT_GT(outlines, 100u);
    }
}

/// Seen from above, the lines between the facets of a spline sheet whose x follows u and whose y follows v run along x
/// or y, as its grid does. A hidden-line view where the drawing asks for no outlines draws them, and none across a
/// cell; where it asks for outlines, and in a shaded view, they are kept for outlines as every side between facets that
/// turn is. A flat sheet has no lines between its facets. The sheet is placed small, large and far, turned and
/// mirrored, and seen in its own coordinates.
TEST(ShadedMesh, LinesBetweenTheFacetsOfASplineFaceRunAlongItsGrid)
{
    using Height = double (*)(double s, double t);
    const struct {
        const char* name;
        Height height;
        int count;
        double inset;
        bool flat;
    } kSheets[] = {
        {"flat", [](double, double) { return 0.0; }, 7, 0, true},
        {"bump", [](double s, double t) { return 64 * s * (1 - s) * t * (1 - t); }, 7, 0, false},
        // Every cell is twisted, so that the two triangles of each turn across its diagonal.
        {"saddle", [](double s, double t) { return 8 * (s - 0.5) * (t - 0.5); }, 7, 0, false},
        // The face is a square inside the surface's net, which the lines of the grid cut.
        {"trimmed bump",
         [](double s, double t) { return std::fabs(s - 0.5) < 0.15 && std::fabs(t - 0.5) < 0.15 ? 3.0 : 0.0; }, 11, 0.1,
         false},
    };
    const struct {
        const char* name;
        PvGeMatrix3d matrix;
    } kPlacements[] = {
        {"as drawn", PvGeMatrix3d()},
        {"a millionth its size", PvGeMatrix3d::scaling(1e-6)},
        {"ten thousand times its size, far out",
         PvGeMatrix3d::translation({3e6, -2e6, 1e6}) * PvGeMatrix3d::scaling(1e4)},
        {"turned and mirrored", PvGeMatrix3d::rotation(0.7, {1, 2, 3}) * PvGeMatrix3d::mirroring(PvGePlane::kXYPlane)},
    };
    for (const auto& sheet : kSheets) {
        for (const auto& [placement, matrix] : kPlacements) {
            SCOPED_TRACE(testing::Message() << sheet.name << " " << placement);
            ACIS::File model;
            model.loadSatText(TestSolids::splineSheet(3, sheet.count, 10, sheet.height, sheet.inset, matrix));
            const PvGeMatrix3d back = matrix.inverse();
            const struct {
                const char* name;
                PvGiRegenType regenType;
                bool outlines;
            } kViews[] = {
                {"hidden-line", PvGiRegenType::HideOrShade, false},
                {"hidden-line with outlines", PvGiRegenType::HideOrShade, true},
                {"shaded", PvGiRegenType::Render, false},
            };
            for (const auto& [view, regenType, outlines] : kViews) {
                SCOPED_TRACE(view);
                struct Drawing : TestContext {
                    bool outlines = false;
                    bool displaySilhouettes() const override { return outlines; }
                } context;
                context.outlines = outlines;
                PvBrepRenderer renderer;
                renderer.setBrep(&model);
                const auto shells = ofKind(recordDraw(renderer, PvBrepRenderer::kShaded, context, nullptr, regenType),
                                           RecordedPrimitive::Kind::Shell);
                ASSERT_EQ(shells.size(), 1u);
                const RecordedPrimitive& shell = shells.front();
                ASSERT_EQ(shell.edgeVisibility.size(), 3 * shell.faceList.size() / 4);
                const bool showsLinesBetweenFacets = regenType == PvGiRegenType::HideOrShade && !outlines;
                std::size_t drawnAlongGrid = 0, outlinesAlongGrid = 0, outlinesAcrossCells = 0;
                for (std::size_t t = 0; 4 * t < shell.faceList.size(); ++t) {
                    for (int c = 0; c < 3; ++c) {
                        const PvGeVector3d side =
                            back * shell.points[std::size_t(shell.faceList[4 * t + 1 + std::size_t(c)])] -
                            back * shell.points[std::size_t(shell.faceList[4 * t + 1 + std::size_t(c + 1) % 3])];
                        const PvGiVisibility visibility = shell.edgeVisibility[3 * t + std::size_t(c)];
                        const bool alongGrid = std::fabs(side.x) < 1e-8 || std::fabs(side.y) < 1e-8;
                        if (visibility == PvGiVisibility::Visible) {
                            EXPECT_TRUE(alongGrid) << "triangle " << t << " side " << c;
                            drawnAlongGrid += alongGrid;
                        } else if (visibility == PvGiVisibility::FacetSide) {
                            (alongGrid ? outlinesAlongGrid : outlinesAcrossCells) += 1;
                        }
                    }
                }
                if (sheet.flat) {
                    EXPECT_EQ(outlinesAlongGrid + outlinesAcrossCells, 0u);
                    continue;
                }
                EXPECT_GT(outlinesAcrossCells, 0u);
                if (showsLinesBetweenFacets) {
                    EXPECT_EQ(outlinesAlongGrid, 0u);
                    EXPECT_GT(drawnAlongGrid, 200u);
                } else {
                    EXPECT_GT(outlinesAlongGrid, 100u);
                }
            }
        }
    }
}

/// Seen from above, the meridians of a dome run on to its rim in a hidden-line view where the drawing asks for no
/// outlines, through the row of cells that its edge cuts: no side between the facets there runs aslant to the rim.
TEST(ShadedMesh, LinesBetweenTheFacetsOfACurvedFaceRunOnToItsEdges)
{
    ACIS::File model;
    model.loadSatText(TestSolids::hemisphere(5));
    TestContext context;
    PvBrepRenderer renderer;
    renderer.setBrep(&model);
    std::size_t toRim = 0;
    for (const RecordedPrimitive& shell :
         ofKind(recordDraw(renderer, PvBrepRenderer::kShaded, context, nullptr, PvGiRegenType::HideOrShade),
                RecordedPrimitive::Kind::Shell)) {
        for (std::size_t t = 0; 4 * t < shell.faceList.size(); ++t) {
            for (int c = 0; c < 3; ++c) {
                PvGePoint3d a = shell.points[std::size_t(shell.faceList[4 * t + 1 + std::size_t(c)])];
                PvGePoint3d b = shell.points[std::size_t(shell.faceList[4 * t + 1 + std::size_t(c + 1) % 3])];
                if (std::fabs(b.z) < 1e-9)
                    std::swap(a, b);
                const bool onRim = std::fabs(a.z)<1e-9, aboveRim = b.z> 1e-9;
                if (shell.edgeVisibility[3 * t + std::size_t(c)] != PvGiVisibility::Visible || !onRim || !aboveRim)
                    continue;
                // Along a meridian, both ends lie in one plane through the axis, but for the end on the chord of the
                // rim's circle nearest the meridian, a ten-thousandth of a turn off it; the sides of the facets that
                // run aslant to the rim turn some degrees.
                const double turn = (a.x * b.y - a.y * b.x) / (std::hypot(a.x, a.y) * std::hypot(b.x, b.y));
                EXPECT_LT(std::fabs(turn), 1e-3) << "triangle " << t << " side " << c;
                ++toRim;
            }
        }
    }
    // Each of the 24 meridians, once, from one of the two triangles beside it.
    EXPECT_EQ(toRim, 24u);
}

/// A second draw takes the meshes from the cache, as long as the settings match, and a move of the model moves
/// them.
TEST(ShadedMesh, CacheServesLaterDrawsAndMovesWithItsModel)
{
    ACIS::File box, empty;
    box.makeBox(2, 3, 4);
    TestContext context;
    PvBrepRenderer renderer;
    renderer.startCaching();
    renderer.setBrep(&box);
    const auto first = ofKind(recordDraw(renderer, PvBrepRenderer::kShaded, context), RecordedPrimitive::Kind::Shell);
    ASSERT_EQ(first.size(), 6u);

    // A model without faces shows that nothing is meshed again.
    renderer.setBrep(&empty);
    const auto again = ofKind(recordDraw(renderer, PvBrepRenderer::kShaded, context), RecordedPrimitive::Kind::Shell);
    ASSERT_EQ(again.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(again[i].points, first[i].points);

    const PvGeVector3d offset(10, 20, 30);
    renderer.transformCache(PvGeMatrix3d::translation(offset));
    const auto moved = ofKind(recordDraw(renderer, PvBrepRenderer::kShaded, context), RecordedPrimitive::Kind::Shell);
    ASSERT_EQ(moved.size(), first.size());
    EXPECT_TRUE(moved[0].points[0].isEqualTo(first[0].points[0] + offset));

    // Other settings want other meshes, which the empty model does not have.
    wrMeshSettings finer;
    finer.maxAngle = 5;
    renderer.setMeshSettings(&finer);
    EXPECT_TRUE(ofKind(recordDraw(renderer, PvBrepRenderer::kShaded, context), RecordedPrimitive::Kind::Shell).empty());
}

/// A face draws in its own true colour before its index colour, with its own material, which the drawing looks up by
/// its handle, and its own mapper; a face without them keeps the entity's. So it does from the cache, and the traits
/// are the entity's again after each face.
TEST(ShadedMesh, FacesDrawInTheirOwnColoursMaterialsAndMappers)
{
    // A blue true colour over the index 3; the material's handle in two 32-bit halves; the mapper's codes (a
    // cylinder, mirrored, with the object) and its matrix row by row, which moves by (5, 6, 7).
    constexpr std::uint32_t kBlue = 0xC20000FF;
    std::string text = TestSolids::box({0, 0, 0}, 1, 1, 1);
    text = TestSolids::withAttributes(text, TestSolids::firstRecordOf(text, "face"),
                                      {"truecolor-adesk-attrib " + std::to_string(static_cast<std::int32_t>(kBlue)),
                                       "color-adesk-attrib 3", "material-adesk-attrib 42 1",
                                       "materialmapper-adesk-attrib 3 4 2 1 0 0 5 0 1 0 6 0 0 1 7 0 0 0 1"});
    const auto model = TestSolids::read(text);
    struct Drawing : TestContext {
        PvDbStub* handleToId(std::uint64_t handle) const override
        {
            return handle == kMaterialHandle ? kMaterial : nullptr;
        }
    } context;
    context.gone.insert(kMaterial);

    PvGiMapper expectedMapper{PvGiMapper::Projection::Cylinder, PvGiMapper::Tiling::Mirror, PvGiMapper::Tiling::Mirror,
                              PvGiMapper::AutoTransform::Object, PvGeMatrix3d::translation({5, 6, 7})};
    PvBrepRenderer renderer;
    renderer.startCaching();
    renderer.setBrep(model.get());
    for (const char* pass : {"meshed", "from the cache"}) {
        SCOPED_TRACE(pass);
        const auto shells =
            ofKind(recordDraw(renderer, PvBrepRenderer::kShaded, context), RecordedPrimitive::Kind::Shell);
        ASSERT_EQ(shells.size(), 6u);
        const PvGiSubEntityTraitsData& own = shells[0].traits;
        EXPECT_EQ(own.color, PvCmEntityColor::fromRgb(0x0000FF));
        EXPECT_EQ(own.material, kMaterial);
        ASSERT_TRUE(own.mapper);
        EXPECT_EQ(*own.mapper, expectedMapper);
        const PvGiSubEntityTraitsData& plain = shells[1].traits;
        EXPECT_EQ(plain.color, PvGiSubEntityTraitsData().color);
        EXPECT_EQ(plain.material, nullptr);
        EXPECT_FALSE(plain.mapper);
    }
}

/// A vectorizer whose viewport looks along -y, at the side of a cone whose axis is z.
struct SideViewDraw : PvGiBaseVectorizer {
    struct SideView : PvGiViewport {
        PvGePoint3d cameraPosition() const override { return {0, 10, 0}; }
        PvGePoint3d cameraTarget() const override { return {0, 0, 0}; }
    } side;
    const PvGiViewport& viewport() const override { return side; }
};

/// Seen from the side, a cone's outline is the two lines of its side from the ends of its base to its apex; a box
/// has none. The outlines come from the cache, which is dropped after them while caching is off.
TEST(ShadedMesh, SilhouettesOutlineCurvedFacesAsTheViewportSeesThem)
{
    ACIS::File cone, box;
    cone.makeFrustum(2, 1, 1, 0);
    box.makeBox(2, 3, 4);
    const auto outlinesOf = [](PvBrepRenderer& renderer) {
        SideViewDraw vectorizer;
        RecordingGeometry recording(&vectorizer);
        TestContext context;
        vectorizer.setGiContext(&context);
        vectorizer.output().setDestGeometry(recording);
        vectorizer.beginViewVectorization();
        bool drawn = false;
        // The vectorizer draws world geometry only: the drawable asks for the viewport's outlines itself.
        const TestDrawable drawable([&](PvGiWorldDraw&) { drawn = renderer.drawSilhouettes(vectorizer); });
        vectorizer.draw(drawable);
        EXPECT_TRUE(drawn);
        return ofKind(recording.primitives, RecordedPrimitive::Kind::Polyline);
    };

    PvBrepRenderer renderer;
    renderer.setBrep(&cone);
    const auto lines = outlinesOf(renderer);
    EXPECT_EQ(renderer.cache(), nullptr);
    // Each side of the outline runs the slant height, sqrt(1 + 2^2), near the plane y = 0 that faces the viewer:
    // within a facet of 15 degrees of the base's unit circle, whose chord is 2 sin(7.5 degrees) long.
    const double facet = 2 * std::sin(7.5 * kPi / 180);
    double left = 0, right = 0;
    for (const RecordedPrimitive& line : lines) {
        ASSERT_EQ(line.points.size(), 2u);
        for (const PvGePoint3d& point : line.points)
            EXPECT_NEAR(point.y, 0, facet);
        (line.points[0].x < 0 ? left : right) += line.points[0].distanceTo(line.points[1]);
    }
    EXPECT_NEAR(left, std::sqrt(5.0), kCurved * std::sqrt(5.0));
    EXPECT_NEAR(right, std::sqrt(5.0), kCurved * std::sqrt(5.0));

    renderer.setBrep(&box);
    renderer.startCaching();
    EXPECT_TRUE(outlinesOf(renderer).empty());
    EXPECT_NE(renderer.cache(), nullptr);
}

/// Settings that differ in what no mesh depends on serve the same cache; the least change of an angle does not.
TEST(ShadedMesh, SettingsMatchOnWhatMeshesDependOn)
{
    const wrMeshSettings defaults;
    wrMeshSettings exact = defaults;
    exact.exactEvaluation = 1;
    exact.option = 1;
    EXPECT_TRUE(exact.matches(defaults));
    wrMeshSettings nudged = defaults;
    nudged.maxAngle = std::nextafter(defaults.maxAngle, 16.0);
    EXPECT_FALSE(nudged.matches(defaults));
}

/// A face that cannot be meshed is left out and reported; the others draw, and the cache does not pass for whole.
TEST(ShadedMesh, FaceWithoutAreaIsLeftOutAlone)
{
    ACIS::File box;
    box.makeBox(2, 3, 4);
    // A face of an unbounded plane without its loops has no area to mesh.
    const std::vector<std::uint8_t> bytes = box.write(ACIS::TypeVersion::kSat);
    std::string text(bytes.begin(), bytes.end());
    const std::size_t face = text.find("face ");
    ASSERT_NE(face, std::string::npos);
    // The face's fields: attribute, id, (history), next face, loop.
    std::size_t field = face;
    for (int skip = 0; skip < 4; ++skip)
        field = text.find(" $", field + 1);
    const std::size_t end = text.find(' ', field + 1);
    text.replace(field + 1, end - field - 1, "$-1");
    ACIS::File damaged;
    damaged.loadSatText(text);
    ASSERT_EQ(damaged.faces().size(), 6u);

    TestContext context;
    PvBrepRenderer renderer;
    renderer.startCaching();
    renderer.setBrep(&damaged);
    bool drawn = true;
    const auto shells =
        ofKind(recordDraw(renderer, PvBrepRenderer::kShaded, context, &drawn), RecordedPrimitive::Kind::Shell);
    EXPECT_EQ(shells.size(), 5u);
    EXPECT_FALSE(drawn);
    ASSERT_TRUE(renderer.cache());
    EXPECT_FALSE(renderer.cache()->serves(wrMeshSettings()));
}

/// A planar face whose loop crosses itself too often to be cut, a star's, is left out, and the draw says that it lost a
/// face, for its entity to tell the host. No cache keeps it as whole.
TEST(ShadedMesh, FaceTooTangledToCutIsLeftOutAndReported)
{
    const PvGeRing star = starRing(kTooTangledStarCorners);
    std::vector<PvGeLineSeg3d> sides;
    for (std::size_t i = 0; i < star.size(); ++i) {
        const PvGePoint2d from = star[i], to = star[(i + 1) % star.size()];
        sides.emplace_back(PvGePoint3d(from.x, from.y, 0), PvGePoint3d(to.x, to.y, 0));
    }
    std::vector<const PvGeCurve3d*> curves;
    for (const PvGeLineSeg3d& side : sides)
        curves.push_back(&side);
    ACIS::File region;
    ASSERT_TRUE(region.makeRegion(curves));

    TestContext context;
    PvBrepRenderer renderer;
    renderer.startCaching();
    renderer.setBrep(&region);
    bool drawn = true;
    const std::vector<RecordedPrimitive> primitives = recordDraw(renderer, PvBrepRenderer::kShaded, context, &drawn);
    EXPECT_FALSE(drawn);
    EXPECT_TRUE(ofKind(primitives, RecordedPrimitive::Kind::Shell).empty());
    ASSERT_TRUE(renderer.cache());
    EXPECT_FALSE(renderer.cache()->serves(wrMeshSettings()));
}

/// Surfaces of no size mesh in bounded time into nothing visible, or are left out and reported; none hangs.
TEST(ShadedMesh, SurfacesOfNoSizeEndInBoundedTime)
{
    const auto withText = [](const std::function<void(ACIS::File&)>& build, std::string_view from,
                             std::string_view to) {
        ACIS::File model;
        build(model);
        const std::vector<std::uint8_t> bytes = model.write(ACIS::TypeVersion::kSat);
        std::string text(bytes.begin(), bytes.end());
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        return text;
    };
    struct Case {
        const char* name;
        std::string sat;
    };
    const Case kCases[] = {
        {"sphere of radius 0", withText([](ACIS::File& m) { m.makeSphere(2); }, "-surface $-1 -1 $-1 0 0 0 2 ",
                                        "-surface $-1 -1 $-1 0 0 0 0 ")},
        {"torus of tube 0", withText([](ACIS::File& m) { m.makeTorus(3, 1); }, "0 0 1 3 1 ", "0 0 1 3 0 ")},
        {"torus of radii 0", withText([](ACIS::File& m) { m.makeTorus(3, 1); }, "0 0 1 3 1 ", "0 0 1 0 0 ")},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.name);
        ACIS::File model;
        model.loadSatText(test.sat);
        TestContext context;
        PvBrepRenderer renderer;
        renderer.setBrep(&model);
        bool drawn = false;
        for (const std::uint32_t flags : {PvBrepRenderer::kShaded, PvBrepRenderer::kIsolines}) {
            for (const RecordedPrimitive& primitive : recordDraw(renderer, flags, context, &drawn)) {
                for (const PvGePoint3d& point : primitive.points)
                    EXPECT_TRUE(std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z));
            }
        }
    }
}

/// A surface far from the origin meshes as it does there: the same triangles, of the same area, with the same sides
/// between them that may outline it. Its poles are poles by its own size, not by its distance from the origin, which
/// would make every meridian of a sphere one; and the diagonal of a flat cell stays flat, though its corners keep
/// fewer digits of their places there.
TEST(ShadedMesh, CurvedSolidsFarFromTheOriginMeshAsAtIt)
{
    const auto torusAt = [](const PvGePoint3d& centre) {
        std::string text = TestSolids::torus(3, 1);
        const std::string atOrigin = "torus-surface $-1 0 0 0";
        std::ostringstream moved;
        moved.precision(17);
        moved << "torus-surface $-1 " << centre.x << ' ' << centre.y << ' ' << centre.z;
        return text.replace(text.find(atOrigin), atOrigin.size(), moved.str());
    };
    const struct {
        const char* name;
        std::function<std::string(const PvGePoint3d&)> at;
    } kSurfaces[] = {
        {"sphere", [](const PvGePoint3d& centre) { return TestSolids::sphere(centre, 3); }},
        {"torus", torusAt},
    };
    struct Mesh {
        double area = 0;
        std::size_t triangles = 0, outlining = 0;
    };
    const auto meshOf = [](const std::string& sat) {
        const wrRenderCache cache = meshesOf(*TestSolids::read(sat));
        Mesh mesh{.area = measure(cache).area};
        for (const wrRenderCacheElement& element : cache.elements()) {
            mesh.triangles += element.triangleCount();
            mesh.outlining += std::size_t(std::ranges::count(element.edgeVisibility, PvGiVisibility::Silhouette));
        }
        return mesh;
    };
    for (const auto& [name, at] : kSurfaces) {
        const Mesh there = meshOf(at(PvGePoint3d::kOrigin));
        for (const PvGePoint3d far : {PvGePoint3d(1e6, 0, 0), PvGePoint3d(1e8, -1e8, 0), PvGePoint3d(0, 3e9, 1e9)}) {
            SCOPED_TRACE(testing::Message() << name << " at " << far.x << ", " << far.y << ", " << far.z);
            const Mesh mesh = meshOf(at(far));
            EXPECT_EQ(mesh.triangles, there.triangles);
            EXPECT_EQ(mesh.outlining, there.outlining);
            // Each corner keeps about 16 digits of its distance from the origin, and so of its place on the surface.
            EXPECT_NEAR(mesh.area, there.area, 1e-5 * there.area);
        }
    }
}

namespace {

/// What a solid's mesh is made of, as a size and a place must leave it.
struct MeshMakeup {
    std::size_t triangles = 0;
    /// Sides of a triangle that no triangle has the other way round: cracks, or the rim of a sheet.
    std::size_t openSides = 0;
    /// Triangles less than a thousandth as high as their longest side.
    std::size_t slivers = 0;

    bool operator==(const MeshMakeup&) const = default;
};

std::ostream& operator<<(std::ostream& out, const MeshMakeup& mesh)
{
    return out << mesh.triangles << " triangles, " << mesh.openSides << " open sides, " << mesh.slivers << " slivers";
}

MeshMakeup makeupOf(const wrRenderCache& cache)
{
    MeshMakeup mesh;
    std::map<std::pair<Point, Point>, int> sides;
    for (const wrRenderCacheElement& element : cache.elements()) {
        for (std::size_t t = 0; t < element.triangleCount(); ++t) {
            std::array<PvGePoint3d, 3> corner;
            for (std::size_t c = 0; c < 3; ++c)
                corner[c] = element.vertices[std::size_t(element.triangles[3 * t + c])];
            double longest = 0;
            for (std::size_t c = 0; c < 3; ++c) {
                ++sides[{key(corner[c]), key(corner[(c + 1) % 3])}];
                longest = std::max(longest, corner[c].distanceTo(corner[(c + 1) % 3]));
            }
            const double twiceArea = (corner[1] - corner[0]).crossProduct(corner[2] - corner[0]).length();
            ++mesh.triangles;
            mesh.slivers += twiceArea < 2e-3 * longest * longest;
        }
    }
    for (const auto& [side, count] : sides) {
        const auto back = sides.find({side.second, side.first});
        mesh.openSides += std::size_t(std::max(0, count - (back == sides.end() ? 0 : back->second)));
    }
    return mesh;
}

} // namespace

/// A solid a millionth across, or ten million, and one far from the origin, mesh as the solid of unit size does: as
/// many triangles, as watertight, and no thinner. Spline faces invert their points by their own size. A closed solid
/// has no open side, along its seams too, where the two copies of a point of a closed surface are one.
TEST(ShadedMesh, SolidsOfEverySizeAndPlaceMeshAsAtUnitSize)
{
    using Model = std::function<std::unique_ptr<ACIS::File>(double size, const PvGeVector3d& offset)>;
    // A frustum as the modeler builds it from its dimensions.
    const auto built = [](double height, double baseX, double baseY, double topX) {
        auto model = std::make_unique<ACIS::File>();
        model->makeFrustum(height, baseX, baseY, topX);
        return model;
    };
    const auto height = [](double s, double t) { return 64 * s * (1 - s) * t * (1 - t); };
    const struct {
        const char* name;
        Model sat;
        /// Whether it is placed by the offset.
        bool placed = false;
        /// Whether its mesh has no rim.
        bool closed = true;
    } kModels[] = {
        {"cylinder",
         [](double size, const PvGeVector3d& offset) {
             return TestSolids::read(TestSolids::cylinder(4 * size, 10 * size, PvGeMatrix3d::translation(offset)));
         },
         true},
        {"sphere",
         [](double size, const PvGeVector3d& offset) {
             return TestSolids::read(TestSolids::sphere(PvGePoint3d::kOrigin + offset, 3 * size));
         },
         true},
        {"spline sheet",
         [&height](double size, const PvGeVector3d& offset) {
             return TestSolids::read(TestSolids::splineSheet(
                 3, 7, 10, height, 0.1, PvGeMatrix3d::translation(offset) * PvGeMatrix3d::scaling(size)));
         },
         true, false},
        {"spline tube",
         [](double size, const PvGeVector3d&) {
             return TestSolids::read(TestSolids::splineTube(4 * size, 10 * size));
         }},
        {"cylinder split",
         [](double size, const PvGeVector3d&) {
             return TestSolids::read(TestSolids::splitCylinder(4 * size, 10 * size));
         }},
        {"hemisphere",
         [](double size, const PvGeVector3d&) { return TestSolids::read(TestSolids::hemisphere(3 * size)); }},
        {"hemisphere with its poles on its rim",
         [](double size, const PvGeVector3d&) { return TestSolids::read(TestSolids::sidewaysHemisphere(2 * size)); }},
        {"sphere cap",
         [](double size, const PvGeVector3d&) {
             return TestSolids::read(TestSolids::sphereCap(3 * size, 1.7 * size));
         }},
        {"torus", [](double size, const PvGeVector3d&) { return TestSolids::read(TestSolids::torus(3 * size, size)); }},
        {"cylinder built", [&built](double size, const PvGeVector3d&) { return built(2 * size, size, size, size); }},
        {"frustum built",
         [&built](double size, const PvGeVector3d&) { return built(2 * size, 3 * size, 3 * size, size); }},
        {"cone built", [&built](double size, const PvGeVector3d&) { return built(2 * size, size, size, 0); }},
        // Its side's u runs along the axis in lengths, its v round it in radians.
        {"elliptical frustum built",
         [&built](double size, const PvGeVector3d&) { return built(2 * size, 3 * size, 2 * size, size); }},
        {"flatter elliptical frustum built",
         [&built](double size, const PvGeVector3d&) { return built(2 * size, 3 * size, size, size); }},
    };
    const auto makeupAt = [](const Model& sat, double size, const PvGeVector3d& offset) {
        return makeupOf(meshesOf(*sat(size, offset)));
    };
    const PvGeVector3d far(1e8, -1e8, 1e8);
    for (const auto& [name, sat, placed, closed] : kModels) {
        const MeshMakeup unit = makeupAt(sat, 1, {});
        EXPECT_GT(unit.triangles, 0u) << name;
        if (closed) {
            EXPECT_EQ(unit.openSides, 0u) << name;
        }
        for (const double size : {1e-6, 1e-3, 1e3, 1e4, 1e5, 1e6, 1e7}) {
            SCOPED_TRACE(testing::Message() << name << " of size " << size);
            EXPECT_EQ(makeupAt(sat, size, {}), unit);
        }
        if (!placed)
            continue;
        // Far out, a coordinate keeps about 1e-8 of a unit: a solid a thousandth across keeps five digits of itself.
        for (const double size : {1e-3, 1.0, 1e6}) {
            SCOPED_TRACE(testing::Message() << name << " of size " << size << " far out");
            EXPECT_EQ(makeupAt(sat, size, far), unit);
        }
    }
}
