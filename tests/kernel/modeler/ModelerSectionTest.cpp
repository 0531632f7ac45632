#include "kernel/db/entities/hatch/PvDbHatch.h"
#include "kernel/db/entities/meshes/PvDbPolyFaceMesh.h"
#include "kernel/db/entities/meshes/PvDbSubDMesh.h"
#include "kernel/db/entities/polylines/PvDb3dPolyline.h"
#include "kernel/db/entities/sections/PvDbSection.h"
#include "kernel/db/entities/solids/PvDbModelerEntity.h"
#include "kernel/layout/rendering/PvGsIndirectEntityAccessorForDbDatabase.h"
#include "kernel/modeler/ModelerModule.h"
#include "kernel/modeler/PvMeshSection.h"
#include "kernel/modeler/PvModelerGeometryImpl.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"
#include "kernel/runtime/streams/PvFlatMemStream.h"
#include "tests/kernel/modeler/TestSolids.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;

/// A plane section through `through` whose plane holds the x direction turned by `turn` about the z axis, and the
/// direction that leans from the z axis by `tilt` towards the plane's normal.
PvSmartPtr<PvDbSection> planeSection(const PvGePoint3d& through, double turn, double tilt)
{
    const PvGeVector3d along(std::cos(turn), std::sin(turn), 0.0);
    const PvGeVector3d across(-std::sin(turn), std::cos(turn), 0.0);
    const PvGeVector3d vertical = PvGeVector3d(0, 0, 1) * std::cos(tilt) + across * std::sin(tilt);
    auto section = pvCreate<PvDbSection>();
    section->setVertices({through, through + along * 10.0}, 2);
    section->setVerticalDirection(vertical);
    return section;
}

/// What the hatch fills: the area inside an odd number of its loops.
double filledArea(const PvDbHatch& hatch)
{
    std::vector<std::vector<PvGePoint2d>> rings;
    for (std::size_t i = 0; i < hatch.numLoops(); ++i) {
        std::span<const PvGePoint2d> vertices;
        std::span<const double> bulges;
        hatch.getLoopAt(i, vertices, bulges);
        rings.emplace_back(vertices.begin(), vertices.end());
    }
    const auto inside = [](const std::vector<PvGePoint2d>& ring, const PvGePoint2d& point) {
        bool in = false;
        for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
            if ((ring[i].y > point.y) != (ring[j].y > point.y) &&
                point.x < (ring[j].x - ring[i].x) * (point.y - ring[i].y) / (ring[j].y - ring[i].y) + ring[i].x)
                in = !in;
        }
        return in;
    };
    double area = 0.0;
    for (const std::vector<PvGePoint2d>& ring : rings) {
        double twice = 0.0;
        for (std::size_t i = 0; i < ring.size(); ++i)
            twice += ring[i].x * ring[(i + 1) % ring.size()].y - ring[(i + 1) % ring.size()].x * ring[i].y;
        const auto holders = std::ranges::count_if(rings, [&](const std::vector<PvGePoint2d>& other) {
            return &other != &ring && inside(other, ring.front());
        });
        area += (holders % 2 == 0 ? 0.5 : -0.5) * std::abs(twice);
    }
    return area;
}

double outlineLength(const PvDbEntityPtrArray& outlines)
{
    double length = 0.0;
    for (const PvDbEntityPtr& outline : outlines) {
        const auto* polyline = pvCast<PvDb3dPolyline>(outline.get());
        EXPECT_TRUE(polyline && polyline->isClosed());
        if (!polyline)
            continue;
        length += *polyline->getDistAtParam(*polyline->getEndParam());
    }
    return length;
}

struct ModelerSectionTest : testing::Test {
    PvSmartPtr<PvRxModule> modeler =
        pvDynamicLinker().loadOrCreateModule(ModelerModule::kName, pvModuleEntry<ModelerModule>);

    static PvSmartPtr<PvDb3dSolid> solidOf(const std::function<void(PvModelerGeometry&)>& create)
    {
        const auto geometry = pvCreate<PvModelerGeometryImpl>();
        create(*geometry);
        auto solid = pvCreate<PvDb3dSolid>();
        solid->setModelerGeometry(geometry);
        return solid;
    }
};

/// Generated solids cut at several angles: the area that the cut's hatch fills and the length of its outlines are
/// those of the solid's section, within what the meshes of curved faces take off; every outline closes.
TEST_F(ModelerSectionTest, ThePlaneCutsSolidsIntoTheirSectionsOutlinesAndTheirPartsOnEitherSide)
{
    const auto box = [](PvModelerGeometry& g) { g.createBox(2, 4, 6); };
    const auto cylinder = [](PvModelerGeometry& g) { g.createFrustum(4, 1, 1, 1); };
    const auto torus = [](PvModelerGeometry& g) { g.createTorus(3, 1); };
    const double tilted = 1 / std::cos(kPi / 6);
    struct Case {
        const char* name;
        std::function<void(PvModelerGeometry&)> create;
        double turn, tilt;
        double area, outline;
        std::size_t loops;
        /// Of the area and the outline: the mesher turns by up to 15 degrees from one facet of a curved face to the
        /// next, and its chords cut off up to 1.7 % of a circle's area.
        double tolerance;
    };
    const Case cases[] = {
        {"box across z", box, 0, kPi / 2, 8, 12, 1, 1e-9},
        {"box across x", box, kPi / 2, 0, 24, 20, 1, 1e-9},
        {"box tilted by 30 degrees", box, 0, kPi / 3, 2 * 4 * tilted, 2 * (2 + 4 * tilted), 1, 1e-9},
        {"cylinder across its axis", cylinder, 0, kPi / 2, kPi, 2 * kPi, 1, 0.02},
        {"cylinder along its axis", cylinder, kPi / 4, 0, 8, 12, 1, 0.02},
        {"cylinder tilted by 45 degrees", cylinder, 0, kPi / 4, kPi * std::sqrt(2.0), 0, 1, 0.02},
        {"torus across its axis", torus, 0, kPi / 2, 12 * kPi, 12 * kPi, 2, 0.02},
        {"torus along its axis", torus, kPi / 3, 0, 2 * kPi, 4 * kPi, 2, 0.02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PvSmartPtr<PvDb3dSolid> solid = solidOf(c.create);
        const PvSmartPtr<PvDbSection> section = planeSection(PvGePoint3d(0, 0, 0), c.turn, c.tilt);
        PvDbSectionGeometryLists lists;
        ASSERT_EQ(section->makeSectionGeometry(*solid, lists, true), PvResult::Ok);

        EXPECT_EQ(lists.boundaries.size(), c.loops);
        ASSERT_EQ(lists.fills.size(), 1u);
        const auto* hatch = pvCast<PvDbHatch>(lists.fills[0].get());
        ASSERT_TRUE(hatch && hatch->isSolidFill());
        EXPECT_NEAR(filledArea(*hatch), c.area, c.area * c.tolerance);
        if (c.outline > 0) {
            EXPECT_NEAR(outlineLength(lists.boundaries), c.outline, c.outline * c.tolerance);
        }
        EXPECT_TRUE(lists.tangencyLines.empty()) << "no faces meet tangentially, nor a face along its seam";

        // Each part lies on its side of the plane.
        const PvGeVector3d normal = section->planeNormal().normal();
        for (const auto& [parts, side] : {std::pair{&lists.foreground, 1.0}, std::pair{&lists.background, -1.0}}) {
            ASSERT_FALSE(parts->empty());
            for (const PvDbEntityPtr& part : *parts) {
                const auto* mesh = pvCast<PvDbPolyFaceMesh>(part.get());
                ASSERT_TRUE(mesh);
                EXPECT_GT(mesh->numFaces(), 0u);
                for (const PvSmartPtr<PvDbPolyFaceMeshVertex>& vertex : mesh->vertices())
                    EXPECT_GE(side * (vertex->position() - PvGePoint3d()).dotProduct(normal), -1e-9);
            }
        }
    }
}

/// Of the parts of a cut cylinder, only the edges on its end circles show: not those inside its curved side, which
/// only its silhouette may show.
TEST_F(ModelerSectionTest, ThePartsShowTheEdgesOfTheModelAlone)
{
    const PvSmartPtr<PvDb3dSolid> cylinder = solidOf([](PvModelerGeometry& g) { g.createFrustum(4, 1, 1, 1); });
    PvDbSectionGeometryLists lists;
    ASSERT_EQ(planeSection(PvGePoint3d(0, 0, 0), 0, kPi / 2)->makeSectionGeometry(*cylinder, lists, true),
              PvResult::Ok);
    std::size_t visible = 0;
    for (const PvDbEntityPtrArray* part : {&lists.foreground, &lists.background}) {
        for (const PvDbEntityPtr& entity : *part) {
            const auto* mesh = pvCast<PvDbPolyFaceMesh>(entity.get());
            ASSERT_TRUE(mesh);
            std::vector<PvGePoint3d> vertices;
            for (const PvSmartPtr<PvDbPolyFaceMeshVertex>& vertex : mesh->vertices())
                vertices.push_back(vertex->position());
            for (const PvSmartPtr<PvDbFaceRecord>& face : mesh->faces()) {
                for (std::size_t i = 0; i < 3; ++i) {
                    if (face->getVertexAt(i) < 0)
                        continue;
                    ++visible;
                    const PvGePoint3d& from = vertices[face->getVertexAt(i) - 1];
                    const PvGePoint3d& to = vertices[std::abs(face->getVertexAt((i + 1) % 3)) - 1];
                    EXPECT_NEAR(std::abs(from.z), 2, 1e-9);
                    EXPECT_NEAR(std::abs(to.z), 2, 1e-9);
                }
            }
        }
    }
    EXPECT_GT(visible, 0u);
}

/// A plane that misses the solid cuts nothing and leaves the solid whole behind it; a section without a plane, an
/// entity without a model and a section of a volume are refused.
TEST_F(ModelerSectionTest, APlaneBesideTheSolidLeavesItWholeAndWhatCannotBeCutIsRefused)
{
    const PvSmartPtr<PvDb3dSolid> box = solidOf([](PvModelerGeometry& g) { g.createBox(2, 2, 2); });
    PvDbSectionGeometryLists lists;
    ASSERT_EQ(planeSection(PvGePoint3d(0, 5, 0), 0, 0)->makeSectionGeometry(*box, lists, true), PvResult::Ok);
    EXPECT_TRUE(lists.boundaries.empty());
    EXPECT_TRUE(lists.fills.empty());
    EXPECT_TRUE(lists.foreground.empty());
    ASSERT_EQ(lists.background.size(), 1u);
    EXPECT_EQ(pvCast<PvDbPolyFaceMesh>(lists.background[0].get())->numFaces(), 12u) << "two triangles a side";

    const auto unplaned = pvCreate<PvDbSection>();
    EXPECT_EQ(unplaned->makeSectionGeometry(*box, lists, true), PvResult::InvalidInput);
    const auto empty = pvCreate<PvDb3dSolid>();
    EXPECT_EQ(planeSection(PvGePoint3d(), 0, 0)->makeSectionGeometry(*empty, lists, true), PvResult::InvalidInput);
    const PvSmartPtr<PvDbSection> upright = planeSection(PvGePoint3d(), 0, 0);
    upright->setState(PvDbSection::State::Volume);
    upright->setVerticalDirection({0, 0, 0});
    EXPECT_EQ(upright->makeSectionGeometry(*box, lists, true), PvResult::InvalidInput) << "a volume without height";
}

/// The area of a mesh's faces, each a triangle.
double meshArea(const PvDbEntityPtrArray& meshes)
{
    double area = 0.0;
    for (const PvDbEntityPtr& entity : meshes) {
        const auto* mesh = pvCast<PvDbPolyFaceMesh>(entity.get());
        EXPECT_TRUE(mesh);
        if (!mesh)
            continue;
        std::vector<PvGePoint3d> vertices;
        for (const PvSmartPtr<PvDbPolyFaceMeshVertex>& vertex : mesh->vertices())
            vertices.push_back(vertex->position());
        for (const PvSmartPtr<PvDbFaceRecord>& face : mesh->faces()) {
            const auto corner = [&](std::size_t i) { return vertices[std::abs(face->getVertexAt(i)) - 1]; };
            area += (corner(1) - corner(0)).crossProduct(corner(2) - corner(0)).length() / 2;
        }
    }
    return area;
}

double fillArea(const PvDbEntityPtrArray& fills)
{
    double area = 0.0;
    for (const PvDbEntityPtr& fill : fills) {
        const auto* hatch = pvCast<PvDbHatch>(fill.get());
        EXPECT_TRUE(hatch && hatch->isSolidFill());
        area += hatch ? filledArea(*hatch) : 0.0;
    }
    return area;
}

/// A boundary or a volume around part of a solid cuts that part away, and so does a jogged line what lies before it:
/// each face of the prism that passes through the solid shows the cut's area and outline there, and the solid's faces
/// fall inside or outside. The box of 2 by 4 by 6 round the origin, cut by the prism over the square (0, -1) to (2, 1):
/// what lies inside is the box [0, 1] × [-1, 1] across the whole height, or from -1 to 2 in the volume.
TEST_F(ModelerSectionTest, ABoundaryOrAVolumeCutsAwayWhatItHoldsAndEachOfItsFacesShowsItsCut)
{
    const auto box = [](PvModelerGeometry& g) { g.createBox(2, 4, 6); };
    const auto cylinder = [](PvModelerGeometry& g) { g.createFrustum(4, 1, 1, 1); };
    using Corners = std::vector<PvGePoint3d>;
    const Corners square{{0, -1, 0}, {2, -1, 0}, {2, 1, 0}, {0, 1, 0}};
    const Corners clockwise{square.rbegin(), square.rend()};
    const Corners halfPlane{{0, -2, 0}, {2, -2, 0}, {2, 2, 0}, {0, 2, 0}};
    const Corners jogged{{-5, -1, 0}, {0, -1, 0}, {0, 1, 0}, {5, 1, 0}};
    constexpr double kBoxSurface = 88;
    struct Case {
        const char* name;
        std::function<void(PvModelerGeometry&)> create;
        PvDbSection::State state;
        Corners corners;
        /// Of the section line.
        std::size_t lineCount;
        PvGeVector3d vertical;
        double top, bottom;
        std::size_t faces;
        double area, outline, inside, outside;
        double tolerance;
    };
    using enum PvDbSection::State;
    const Case cases[] = {
        // Sides x = 0 (2 by 3), y = -1 and y = 1 (1 by 3), the top z = 2 and the bottom z = -1 (1 by 2); the box's side
        // x = 1 (2 by 3) falls inside.
        {"volume", box, Volume, square, 2, {0, 0, 1}, 2, 1, 5, 16, 38, 6, kBoxSurface - 6, 1e-9},
        {"volume round the other way", box, Volume, clockwise, 2, {0, 0, 1}, 2, 1, 5, 16, 38, 6, kBoxSurface - 6, 1e-9},
        {"volume of a longer vertical", box, Volume, square, 2, {0, 0, 2}, 1, 0.5, 5, 16, 38, 6, kBoxSurface - 6, 1e-9},
        // Sides x = 0 (2 by 6), y = -1 and y = 1 (1 by 6); the side x = 1 and parts of the top and bottom inside.
        {"boundary", box, Boundary, square, 2, {0, 0, 1}, 5, 5, 3, 24, 44, 16, kBoxSurface - 16, 1e-9},
        // A plane section whose line jogs from y = -1 to y = 1 at x = 0: the cut runs along its three segments (1 by
        // 6, 2 by 6 and 1 by 6), and what lies before them, the side x = -1 above y = -1 and so on, falls inside.
        {"jogged plane", box, Plane, jogged, 4, {0, 0, 1}, 5, 5, 3, 24, 44, 44, kBoxSurface - 44, 1e-9},
        // The side x = 0 through the axis; half of the side and of both ends inside.
        {"boundary through a cylinder",
         cylinder,
         Boundary,
         halfPlane,
         2,
         {0, 0, 1},
         5,
         5,
         1,
         8,
         12,
         5 * kPi,
         5 * kPi,
         0.02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PvSmartPtr<PvDb3dSolid> solid = solidOf(c.create);
        const auto section = pvCreate<PvDbSection>();
        section->setState(c.state);
        section->setVertices(c.corners, c.lineCount);
        section->setVerticalDirection(c.vertical);
        section->setHeights(c.top, c.bottom);
        PvDbSectionGeometryLists lists;
        ASSERT_EQ(section->makeSectionGeometry(*solid, lists, true), PvResult::Ok);
        EXPECT_EQ(lists.boundaries.size(), c.faces);
        EXPECT_EQ(lists.fills.size(), c.faces);
        EXPECT_NEAR(fillArea(lists.fills), c.area, c.area * c.tolerance);
        EXPECT_NEAR(outlineLength(lists.boundaries), c.outline, c.outline * c.tolerance);
        EXPECT_NEAR(meshArea(lists.foreground), c.inside, c.inside * c.tolerance);
        EXPECT_NEAR(meshArea(lists.background), c.outside, c.outside * c.tolerance);
    }
}

/// The graphics system's cut of an entity drawn through a transform: the section cuts the entity where it is drawn,
/// and what it makes comes back in the entity's own coordinates; through the identity the entity itself is cut.
/// Without settings the foreground is half transparent.
TEST_F(ModelerSectionTest, TheAccessorCutsAnEntityWhereItIsDrawnAndGivesThePiecesInItsOwnCoordinates)
{
    const PvSmartPtr<PvDb3dSolid> box = solidOf([](PvModelerGeometry& g) { g.createBox(2, 2, 2); });
    // The plane z = 0.5.
    const PvSmartPtr<PvDbSection> section = planeSection(PvGePoint3d(0, 0, 0.5), 0, kPi / 2);
    PvGsIndirectEntityAccessorForDbDatabase& accessor = pvGsIndirectEntityAccessorForDbDatabase();
    for (const double lift : {0.0, 1.0}) {
        SCOPED_TRACE(lift);
        const std::optional<PvGiSectionGeometry> cut =
            accessor.sectionGeometry(*section, *box, PvGeMatrix3d::translation(PvGeVector3d(0, 0, lift)));
        ASSERT_TRUE(cut);
        ASSERT_EQ(cut->boundaries.size(), 1u);
        EXPECT_EQ(cut->fills.size(), 1u);
        EXPECT_FALSE(cut->background.empty());
        EXPECT_FALSE(cut->foreground.empty());
        EXPECT_EQ(cut->faceTransparency, 50);
        EXPECT_EQ(cut->edgeTransparency, 50);
        const auto* outline = pvCast<PvDb3dPolyline>(cut->boundaries[0].get());
        ASSERT_TRUE(outline);
        for (const PvSmartPtr<PvDb3dPolylineVertex>& vertex : outline->vertices())
            EXPECT_NEAR(vertex->position().z, 0.5 - lift, 1e-9);
    }
    EXPECT_FALSE(accessor.sectionGeometry(*box, *box, PvGeMatrix3d::kIdentity)) << "no section";
    EXPECT_FALSE(accessor.sectionGeometry(*section, *section, PvGeMatrix3d::kIdentity)) << "nothing to cut";
}

/// Where two faces of a model meet tangentially, the edge between them is a tangency line where it lies behind the
/// plane, or outside the volume; faces that meet at an angle make none. The cylinder of radius 1 and height 4 has its
/// side in two faces that meet along the circle at z = 2.
TEST_F(ModelerSectionTest, TheEdgesAlongWhichFacesMeetTangentiallyAreTangencyLinesBehindTheCut)
{
    const auto split = [](PvModelerGeometry& g) {
        const std::string sat = TestSolids::splitCylinder(1, 4);
        PvFlatMemStream text({reinterpret_cast<const std::uint8_t*>(sat.data()), sat.size()});
        ASSERT_EQ(g.in(&text, nullptr, true), PvResult::Ok);
    };
    const auto box = [](PvModelerGeometry& g) { g.createBox(2, 4, 6); };
    struct Case {
        const char* name;
        std::function<void(PvModelerGeometry&)> create;
        PvSmartPtr<PvDbSection> section;
        std::size_t lines;
        bool isClosed;
        double length;
    };
    // Seen from above, the plane across the axis keeps what lies above it behind it.
    const Case cases[] = {
        {"circle behind the plane", split, planeSection(PvGePoint3d(0, 0, 1), 0, kPi / 2), 1, true, 2 * kPi},
        {"circle before the plane", split, planeSection(PvGePoint3d(0, 0, 3), 0, kPi / 2), 0, false, 0},
        {"half the circle behind a plane along the axis", split, planeSection(PvGePoint3d(0, 0, 0), 0, 0), 1, false,
         kPi},
        {"faces at right angles", box, planeSection(PvGePoint3d(0, 0, 0), 0, kPi / 3), 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PvSmartPtr<PvDb3dSolid> solid = solidOf(c.create);
        PvDbSectionGeometryLists lists;
        ASSERT_EQ(c.section->makeSectionGeometry(*solid, lists, true), PvResult::Ok);
        ASSERT_EQ(lists.tangencyLines.size(), c.lines);
        if (c.lines == 0)
            continue;
        const auto* line = pvCast<PvDb3dPolyline>(lists.tangencyLines[0].get());
        ASSERT_TRUE(line);
        EXPECT_EQ(line->isClosed(), c.isClosed);
        EXPECT_NEAR(*line->getDistAtParam(*line->getEndParam()), c.length, c.length * 0.02);
        for (const PvSmartPtr<PvDb3dPolylineVertex>& vertex : line->vertices())
            EXPECT_NEAR(vertex->position().z, 2, 1e-9);
    }

    // A volume round the half x > 0 of the cylinder's middle leaves the other half of the circle outside.
    const auto volume = pvCreate<PvDbSection>();
    volume->setState(PvDbSection::State::Volume);
    volume->setVertices({{0, -2, 2}, {2, -2, 2}, {2, 2, 2}, {0, 2, 2}}, 2);
    volume->setVerticalDirection({0, 0, 1});
    volume->setHeights(1, 1);
    PvDbSectionGeometryLists lists;
    ASSERT_EQ(volume->makeSectionGeometry(*solidOf(split), lists, true), PvResult::Ok);
    ASSERT_EQ(lists.tangencyLines.size(), 1u);
    const auto* outside = pvCast<PvDb3dPolyline>(lists.tangencyLines[0].get());
    ASSERT_TRUE(outside);
    EXPECT_NEAR(*outside->getDistAtParam(*outside->getEndParam()), kPi, kPi * 0.02);
    for (const PvSmartPtr<PvDb3dPolylineVertex>& vertex : outside->vertices())
        EXPECT_LE(vertex->position().x, 1e-9);
}

/// The cube [-1, 1]³ as the vertices and the face list of a mesh, its faces turned outwards.
struct CubeMesh {
    std::vector<PvGePoint3d> vertices;
    std::vector<std::int32_t> faceList{4, 0, 2, 3, 1, 4, 4, 5, 7, 6, 4, 0, 1, 5, 4,
                                       4, 2, 6, 7, 3, 4, 0, 4, 6, 2, 4, 1, 3, 7, 5};

    CubeMesh()
    {
        for (int i = 0; i < 8; ++i)
            vertices.emplace_back((i & 1) * 2 - 1, ((i >> 1) & 1) * 2 - 1, ((i >> 2) & 1) * 2 - 1);
    }
};

/// Subdivision and polyface meshes are cut as they are drawn. Smoothed once, the cube's middle is the octagon through
/// its faces' points (1, 0, 0) and its edges' points (3/4, 3/4, 0), whose area is 3 and outline 2√10; a polyface
/// mesh keeps its hidden edges hidden on either side.
TEST_F(ModelerSectionTest, SubdivisionAndPolyfaceMeshesAreCutAsTheyAreDrawn)
{
    const CubeMesh cube;
    const auto subDAt = [&](std::uint8_t level) {
        auto mesh = pvCreate<PvDbSubDMesh>();
        mesh->setMesh(cube.vertices, cube.faceList);
        mesh->setSubdivisionLevel(level);
        return PvDbEntityPtr(mesh);
    };
    const auto polyFace = pvCreate<PvDbPolyFaceMesh>();
    for (const PvGePoint3d& vertex : cube.vertices)
        polyFace->appendVertexAt(vertex);
    for (std::size_t at = 0; at < cube.faceList.size(); at += 5) {
        const auto face = pvCreate<PvDbFaceRecord>();
        for (std::size_t i = 0; i < 4; ++i)
            face->setVertexAt(i, static_cast<std::int16_t>(cube.faceList[at + 1 + i] + 1));
        polyFace->appendFaceRecord(face.get());
    }
    const double tilted = 1 / std::cos(kPi / 6);
    struct Case {
        const char* name;
        PvDbEntityPtr mesh;
        double tilt;
        double area, outline;
        /// Of the faces on both sides together; 0 where it is not known.
        double surface;
    };
    const Case cases[] = {
        {"control cube across z", subDAt(0), kPi / 2, 4, 8, 24},
        {"control cube tilted by 30 degrees", subDAt(0), kPi / 3, 4 * tilted, 4 + 4 * tilted, 24},
        {"cube smoothed once", subDAt(1), kPi / 2, 3, 2 * std::sqrt(10.0), 0},
        {"polyface cube across z", polyFace, kPi / 2, 4, 8, 24},
        {"polyface cube tilted by 30 degrees", polyFace, kPi / 3, 4 * tilted, 4 + 4 * tilted, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PvDbSectionGeometryLists lists;
        ASSERT_EQ(planeSection(PvGePoint3d(0, 0, 0), 0, c.tilt)->makeSectionGeometry(*c.mesh, lists, true),
                  PvResult::Ok);
        EXPECT_EQ(lists.boundaries.size(), 1u);
        EXPECT_NEAR(fillArea(lists.fills), c.area, 1e-9);
        EXPECT_NEAR(outlineLength(lists.boundaries), c.outline, 1e-9);
        if (c.surface > 0) {
            EXPECT_NEAR(meshArea(lists.foreground) + meshArea(lists.background), c.surface, 1e-9);
        }
    }

    // Drawn through a transform, each kind of mesh is cut where it is drawn, and what the cut makes comes back in the
    // mesh's own coordinates: the plane z = 0.5 cuts the cube lifted by 1 at its own z = -0.5.
    for (const PvDbEntityPtr& mesh : {subDAt(0), PvDbEntityPtr(polyFace)}) {
        const std::optional<PvGiSectionGeometry> cut = pvGsIndirectEntityAccessorForDbDatabase().sectionGeometry(
            *planeSection(PvGePoint3d(0, 0, 0.5), 0, kPi / 2), *mesh, PvGeMatrix3d::translation(PvGeVector3d(0, 0, 1)));
        ASSERT_TRUE(cut);
        ASSERT_EQ(cut->boundaries.size(), 1u);
        for (const PvSmartPtr<PvDb3dPolylineVertex>& vertex :
             pvCast<PvDb3dPolyline>(cut->boundaries[0].get())->vertices())
            EXPECT_NEAR(vertex->position().z, -0.5, 1e-9);
    }

    // Only the cube's own edges show, cut in two where the plane crosses them: on either side the four of the face
    // there and the halves of the four that cross, each on the two faces that share it.
    PvDbSectionGeometryLists lists;
    ASSERT_EQ(planeSection(PvGePoint3d(0, 0, 0), 0, kPi / 2)->makeSectionGeometry(*polyFace, lists, true),
              PvResult::Ok);
    for (const PvDbEntityPtrArray* part : {&lists.foreground, &lists.background}) {
        std::size_t visible = 0;
        for (const PvDbEntityPtr& entity : *part) {
            for (const PvSmartPtr<PvDbFaceRecord>& face : pvCast<PvDbPolyFaceMesh>(entity.get())->faces()) {
                for (std::size_t i = 0; i < 3; ++i)
                    visible += face->getVertexAt(i) > 0 ? 1 : 0;
            }
        }
        EXPECT_EQ(visible, 16u);
    }
}

/// A square of two triangles cut through its middle: one closed loop is impossible, so an open chain, with the
/// square's edges kept on each part and the cut edges hidden.
TEST(MeshSection, AnOpenMeshLeavesAnOpenChainAndKeepsTheVisibilityOfItsEdges)
{
    const PvGePoint3d square[] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    const std::int32_t triangles[] = {0, 1, 2, 0, 2, 3};
    using enum PvGiVisibility;
    const PvGiVisibility edges[] = {Visible, Visible, Invisible, Invisible, Visible, Visible};
    const PvMeshSectionInput input{square, triangles, edges};
    const PvMeshSection cut =
        pvSectionMeshes(std::span(&input, 1), PvGePoint3d(1, 0, 0), PvGeVector3d(1, 0, 0), 1e-9, 0.0);
    ASSERT_EQ(cut.loops.size(), 1u);
    EXPECT_FALSE(cut.loops[0].isClosed);
    EXPECT_NEAR(cut.outlineLength(), 2.0, 1e-12);
    EXPECT_EQ(cut.area(PvGeVector3d(1, 0, 0)), 0.0);
    for (const PvMeshSectionPart* part : {&cut.front, &cut.back}) {
        double area = 0.0;
        std::size_t visible = 0;
        for (std::size_t i = 0; i < part->triangleCount(); ++i) {
            const PvGePoint3d* corner = &part->vertices[3 * i];
            area += (corner[1] - corner[0]).crossProduct(corner[2] - corner[0]).length() / 2;
        }
        for (const PvGiVisibility edge : part->edgeVisibility)
            visible += edge == Visible ? 1 : 0;
        EXPECT_NEAR(area, 2.0, 1e-12);
        // The three sides of the square on that side: its edge across, and the halves of the two along.
        EXPECT_EQ(visible, 3u);
    }
}

} // namespace
