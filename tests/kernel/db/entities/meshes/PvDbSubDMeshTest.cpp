#include "kernel/db/entities/meshes/PvDbSubDMesh.h"
#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/io/dwg/PvDwgStream.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/db/proxies/PvDbProxyGraphics.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "tests/kernel/db/entities/TestEntities.h"
#include "tests/kernel/gi/RecordingGeometry.h"
#include "tests/support/ExpectError.h"
#include "tests/support/RealDrawings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

const std::vector<PvGePoint3d> kSquare = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

/// The unit cube with its faces turned outwards.
PvDbSubDMeshData unitCube()
{
    PvDbSubDMeshData cube;
    for (int i = 0; i < 8; ++i)
        cube.vertices.emplace_back(i & 1, (i >> 1) & 1, (i >> 2) & 1);
    cube.faceList = {4, 0, 2, 3, 1, 4, 4, 5, 7, 6, 4, 0, 1, 5, 4, 4, 2, 6, 7, 3, 4, 0, 4, 6, 2, 4, 1, 3, 7, 5};
    return cube;
}

/// The edges as a mesh derives them, all smooth.
void deriveEdges(PvDbSubDMeshData& mesh)
{
    const auto entity = pvCreate<PvDbSubDMesh>();
    entity->setMesh(mesh.vertices, mesh.faceList);
    mesh.edges.vertices = entity->edges();
    mesh.edges.creases = entity->edgeCreases();
}

void expectNear(const PvGePoint3d& actual, const PvGePoint3d& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-12);
    EXPECT_NEAR(actual.y, expected.y, 1e-12);
    EXPECT_NEAR(actual.z, expected.z, 1e-12);
}

class PvDbSubDMeshTest : public testing::Test, public TestDrawing
{
protected:
    PvSmartPtr<PvDbSubDMesh> add()
    {
        const auto mesh = pvCreate<PvDbSubDMesh>();
        modelSpace()->appendEntity(mesh);
        return mesh;
    }
};

} // namespace

TEST(PvDbSubDSmoothing, OneSquareGivesFourQuadsAndTheHalvesOfItsEdges)
{
    PvDbSubDMeshData square{.vertices = kSquare, .faceList = {4, 0, 1, 2, 3}};
    deriveEdges(square);
    PvDbSubDFaceData faces{.markers = {1}};
    const PvDbSubDMeshData smooth = pvDbSubDSmoothOnce(square, faces);

    // Corners of an open face stay; then the centre, then the middle of each side.
    const std::vector<PvGePoint3d> expected = {{0, 0, 0},   {1, 0, 0},   {1, 1, 0},   {0, 1, 0},  {0.5, 0.5, 0},
                                               {0.5, 0, 0}, {1, 0.5, 0}, {0.5, 1, 0}, {0, 0.5, 0}};
    ASSERT_EQ(smooth.vertices.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        expectNear(smooth.vertices[i], expected[i]);
    EXPECT_EQ(smooth.faceList, (std::vector<std::int32_t>{4, 5, 1, 6, 4, 4, 6, 2, 7, 4, 4, 7, 3, 8, 4, 4, 8, 0, 5, 4}));
    EXPECT_EQ(smooth.edges.ids, (std::vector<std::int32_t>{1, 2, 2, 3, 3, 4, 4, 1}));
    EXPECT_EQ(faces.markers, (std::vector<std::int64_t>{1, 1, 1, 1}));
}

TEST(PvDbSubDSmoothing, ACubeAtLevelOneMovesItsCornersToTwoNinths)
{
    PvDbSubDMeshData cube = unitCube();
    deriveEdges(cube);
    ASSERT_EQ(cube.edges.size(), 12u);
    PvDbSubDFaceData faces;
    const PvDbSubDMeshData smooth = pvDbSubDSmooth(cube, 1, faces);

    EXPECT_EQ(smooth.vertices.size(), 26u); // 8 corners, 6 face points, 12 edge points
    EXPECT_EQ(smooth.faceList.size(), 24u * 5);
    EXPECT_EQ(std::count(smooth.faceList.begin(), smooth.faceList.end(), 4) >= 24, true);
    EXPECT_EQ(smooth.edges.size(), 24u);
    // P (n − 2) / n + S / n² with n = 3: S is the three neighbours (1,1,1) and the three face points (1,1,1).
    expectNear(smooth.vertices[0], {2.0 / 9, 2.0 / 9, 2.0 / 9});
    // (A + B + both face points) / 4 for the edge from (0,0,0) to (0,1,0) between z = 0 and x = 0.
    const PvGePoint3d edgePoint(0.125, 0.5, 0.125);
    EXPECT_TRUE(std::any_of(smooth.vertices.begin() + 14, smooth.vertices.end(),
                            [&](const PvGePoint3d& p) { return p.distanceTo(edgePoint) < 1e-12; }));
}

TEST(PvDbSubDSmoothing, CreasedEdgesStaySharpForTheirLevels)
{
    PvDbSubDMeshData cube = unitCube();
    deriveEdges(cube);
    // The four edges of the face z = 0.
    for (std::size_t e = 0; e < cube.edges.size(); ++e) {
        if (cube.vertices[static_cast<std::size_t>(cube.edges.vertices[2 * e])].z == 0 &&
            cube.vertices[static_cast<std::size_t>(cube.edges.vertices[2 * e + 1])].z == 0)
            cube.edges.creases[e] = 2;
    }
    PvDbSubDFaceData faces;
    const PvDbSubDMeshData smooth = pvDbSubDSmoothOnce(cube, faces);
    // 0.75 P + 0.125 × the two creased neighbours (1,0,0) and (0,1,0).
    expectNear(smooth.vertices[0], {0.125, 0.125, 0});
    expectNear(smooth.vertices[7], {1 - 2.0 / 9, 1 - 2.0 / 9, 1 - 2.0 / 9});
    EXPECT_EQ(std::count(smooth.edges.creases.begin(), smooth.edges.creases.end(), 1.0), 8);
}

TEST(PvDbSubDSmoothing, AVertexThatNoFaceUsesKeepsItsPlace)
{
    PvDbSubDMeshData square{.vertices = kSquare, .faceList = {4, 0, 1, 2, 3}};
    square.vertices.emplace_back(5, 5, 5);
    deriveEdges(square);
    PvDbSubDFaceData faces;
    const PvDbSubDMeshData smooth = pvDbSubDSmoothOnce(square, faces);
    expectNear(smooth.vertices[4], {5, 5, 5});
}

TEST(PvDbSubDSmoothing, AFaceThatNamesAMissingVertexIsRefused)
{
    const PvDbSubDMeshData bad{.vertices = kSquare, .faceList = {4, 0, 1, 2, 9}};
    PvDbSubDFaceData faces;
    EXPECT_PV_ERROR(pvDbSubDSmoothOnce(bad, faces), PvResult::InvalidIndex);
    const PvDbSubDMeshData cut{.vertices = kSquare, .faceList = {4, 0, 1, 2}};
    EXPECT_PV_ERROR(pvDbSubDSmoothOnce(cut, faces), PvResult::InvalidIndex);
}

TEST_F(PvDbSubDMeshTest, EdgesAreDerivedFromTheFacesSmallerIndexFirst)
{
    const auto mesh = add();
    mesh->setMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 1, 0}}, {4, 0, 1, 2, 3, 3, 3, 2, 4});
    EXPECT_EQ(mesh->edges(), (std::vector<std::int32_t>{0, 1, 1, 2, 2, 3, 0, 3, 2, 4, 3, 4}));
    EXPECT_EQ(mesh->edgeCreases(), std::vector<double>(6, 0.0));
    EXPECT_EQ(mesh->faceCount(), 2u);
}

TEST_F(PvDbSubDMeshTest, DwgAndDxfKeepTheMeshItsCreasesAndOverrides)
{
    const auto mesh = add();
    mesh->setMesh(kSquare, {4, 0, 1, 2, 3});
    mesh->setSubdivisionLevel(2);
    mesh->setEdgeCrease(1, 3.5);
    PvDbSubDPropertyOverride red{.type = PvDbSubDPropertyOverride::Type::Color};
    red.color.setRGB(255, 0, 0);
    mesh->setSubentityOverrides(
        {{.marker = 1,
          .properties = {red,
                         {.type = PvDbSubDPropertyOverride::Type::Transparency, .transparency = 0x0200007f},
                         {.type = PvDbSubDPropertyOverride::Type::Mapper}}}});

    for (const DwgVersion version : {DwgVersion::R2010, DwgVersion::R2013}) {
        const auto copy = add();
        copyThroughDwg(*mesh, *copy, version);
        EXPECT_EQ(copy->vertices(), mesh->vertices());
        EXPECT_EQ(copy->faceList(), mesh->faceList());
        EXPECT_EQ(copy->edges(), mesh->edges());
        EXPECT_EQ(copy->edgeCreases(), mesh->edgeCreases());
        EXPECT_EQ(copy->subdivisionLevel(), 2);
        EXPECT_EQ(copy->subentityOverrides(), mesh->subentityOverrides());
    }
    const auto fromDxf = add();
    readDxf(*fromDxf, "100|AcDbEntity|8|0|100|AcDbSubDMesh|71|2|72|0|91|258|92|4|10|0|20|0|30|0|10|1|20|0|30|0|"
                      "10|1|20|1|30|0|10|0|20|1|30|0|93|5|90|4|90|0|90|1|90|2|90|3|94|0|95|0|"
                      "90|1|91|1|92|1|90|2|90|33554559");
    EXPECT_EQ(fromDxf->subdivisionLevel(), 2); // the low 8 bits of 258
    EXPECT_EQ(fromDxf->edges(), mesh->edges());
    ASSERT_EQ(fromDxf->subentityOverrides().size(), 1u);
    EXPECT_EQ(fromDxf->subentityOverrides()[0].properties[0].transparency, 0x0200007fu);
}

TEST_F(PvDbSubDMeshTest, ADxfOverrideWithoutItsPropertyCountIsABadSequence)
{
    const auto mesh = add();
    EXPECT_PV_ERROR(readDxf(*mesh, "100|AcDbEntity|8|0|100|AcDbSubDMesh|92|1|10|0|20|0|30|0|90|1|91|1|90|0"),
                    PvResult::BadDxfSequence);
    EXPECT_PV_ERROR(readDxf(*mesh, "100|AcDbEntity|8|0|91|0"), PvResult::BadDxfSequence);
}

/// Counts beyond what the record holds, and faces that name what is not there, are refused as the mesh is read.
TEST_F(PvDbSubDMeshTest, DamagedCountsAndIndicesAreRefusedWhenTheMeshIsRead)
{
    struct Case {
        const char* name;
        std::int32_t vertexCount;
        std::vector<std::int32_t> faceList;
        std::int32_t edgeCount;
        PvResult expected;
    } const cases[] = {
        {"vertex count 2^31 - 1", 0x7fffffff, {}, 0, PvResult::ObjectImproperlyRead},
        {"negative vertex count", -1, {}, 0, PvResult::ObjectImproperlyRead},
        {"edge count 2^30", 4, {4, 0, 1, 2, 3}, 0x40000000, PvResult::ObjectImproperlyRead},
        {"face past the face list", 4, {5, 0, 1, 2, 3}, 0, PvResult::DegenerateGeometry},
        {"face of 2^30 vertices", 4, {0x40000000, 0, 1, 2, 3}, 0, PvResult::DegenerateGeometry},
        {"face of -1 vertices", 4, {-1, 0, 1, 2, 3}, 0, PvResult::DegenerateGeometry},
        {"index outside the vertices", 4, {4, 0, 1, 2, 7}, 0, PvResult::DegenerateGeometry},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto mesh = add();
        PvBinaryData bytes;
        PvDwgStream filer;
        filer.setDatabase(database.get());
        filer.setVersion(DwgVersion::R2013);
        filer.attachForWriting(bytes);
        mesh->PvDbEntity::writeDwgFields(filer);
        filer.writeInt16(2);
        filer.writeBool(false);
        filer.writeInt32(0);
        filer.writeInt32(c.vertexCount);
        for (int i = 0; i < std::clamp(c.vertexCount, 0, 4); ++i)
            filer.writePoint3d(kSquare[static_cast<std::size_t>(i)]);
        filer.writeInt32(static_cast<std::int32_t>(c.faceList.size()));
        for (const std::int32_t item : c.faceList)
            filer.writeInt32(item);
        filer.writeInt32(c.edgeCount);
        for (int i = 0; i < 4; ++i)
            filer.writeInt32(0);
        filer.seek(0);
        EXPECT_PV_ERROR(mesh->readDwgFields(filer), c.expected);
    }
}

namespace {

/// Draws the graphics that the file recorded with an entity, in the entity's place.
class RecordedGraphics : public PvGiDrawable
{
public:
    explicit RecordedGraphics(const PvDbEntity& entity) : m_entity(entity) {}

protected:
    bool doWorldDraw(PvGiWorldDraw& draw) const override
    {
        PvDbProxyGraphics(m_entity.graphicsBuffer(), m_entity.database()).play(draw);
        return true;
    }

private:
    const PvDbEntity& m_entity;
};

/// Points along every polyline and shell edge that was drawn, at most `step` apart.
std::vector<PvGePoint3d> strokePoints(const std::vector<RecordedPrimitive>& primitives, double step)
{
    std::vector<PvGePoint3d> points;
    const auto addSegment = [&](const PvGePoint3d& a, const PvGePoint3d& b) {
        const int pieces = std::max(1, static_cast<int>(std::ceil(a.distanceTo(b) / step)));
        for (int i = 0; i <= pieces; ++i)
            points.push_back(a + (b - a) * (static_cast<double>(i) / pieces));
    };
    for (const RecordedPrimitive& primitive : primitives) {
        if (primitive.kind == RecordedPrimitive::Kind::Polyline) {
            for (std::size_t i = 0; i + 1 < primitive.points.size(); ++i)
                addSegment(primitive.points[i], primitive.points[i + 1]);
        } else if (primitive.kind == RecordedPrimitive::Kind::Shell) {
            for (std::size_t at = 0; at < primitive.faceList.size();) {
                const auto count = static_cast<std::size_t>(std::abs(primitive.faceList[at++]));
                for (std::size_t k = 0; k < count; ++k)
                    addSegment(primitive.points[static_cast<std::size_t>(primitive.faceList[at + k])],
                               primitive.points[static_cast<std::size_t>(primitive.faceList[at + (k + 1) % count])]);
                at += count;
            }
        }
    }
    return points;
}

/// The share of the points of `a` that lie within `tolerance` of a point of `b`.
double shareNear(const std::vector<PvGePoint3d>& a, const std::vector<PvGePoint3d>& b, double tolerance)
{
    if (a.empty())
        return 0;
    std::size_t near = 0;
    for (const PvGePoint3d& p : a) {
        if (std::any_of(b.begin(), b.end(), [&](const PvGePoint3d& q) { return p.distanceTo(q) <= tolerance; }))
            ++near;
    }
    return static_cast<double>(near) / static_cast<double>(a.size());
}

} // namespace

/// Each mesh of the real drawings draws its wireframe where the graphics that the file recorded with it run, and
/// those run where the wireframe does: within 1 % of the mesh's size, for nine points in ten at least.
TEST(RealMeshes, DrawWhereTheirRecordedGraphicsRun)
{
    REQUIRE_REAL_DRAWINGS();
    constexpr double kTolerance = 0.01;
    constexpr double kShare = 0.9;
    int meshes = 0;
    int withGraphics = 0;
    for (const char* name : {"dwg/showcase-AC1014.dwg", "twins/showcase-AC1015.dwg", "twins/showcase-AC1021.dwg",
                             "twins/showcase-AC1024.dwg", "twins/showcase-AC1027.dwg", "twins/surface-AC1018.dwg",
                             "twins/showcase-AC1015.dxf", "twins/showcase-AC1021.dxf", "twins/showcase-AC1024.dxf",
                             "twins/showcase-AC1027.dxf", "twins/surface-AC1018.dxf",
                             "dxf/other/showcase-AC1015-binary.dxf", "dxf/other/showcase-AC1027-binary.dxf"}) {
        SCOPED_TRACE(name);
        const RunningKernel kernel;
        RecordingHost host;
        const auto database = pvCreate<PvDbDatabase>(&host);
        const std::filesystem::path path = realDrawingsFolder() / name;
        pvDbReadFile(*database, pvSystemServices().createFile(PvString::fromUtf8(path.string())));
        for (PvDbStub* stub : database->stubs().inHandleOrder()) {
            const auto mesh = PvDbObjectId(stub).openObject<PvDbSubDMesh>();
            if (!mesh)
                continue;
            ++meshes;
            if (mesh->graphicsBuffer().size() <= PvDbProxyGraphics::kEmptySize)
                continue;
            ++withGraphics;
            SCOPED_TRACE(stub->handle().toString().toUtf8());
            const double size = mesh->getGeomExtents()->diagonal().length();
            const auto own = strokePoints(recordDrawing(database.get(), *mesh), size * kTolerance / 2);
            const auto recorded =
                strokePoints(recordDrawing(database.get(), RecordedGraphics(*mesh)), size * kTolerance / 2);
            EXPECT_GE(shareNear(own, recorded, size * kTolerance), kShare);
            EXPECT_GE(shareNear(recorded, own, size * kTolerance), kShare);
        }
    }
    EXPECT_EQ(meshes, 26);
    EXPECT_EQ(withGraphics, 26);
}

namespace {

std::vector<PvGiMarker> polylineMarkers(const std::vector<RecordedPrimitive>& primitives)
{
    std::vector<PvGiMarker> markers;
    for (const RecordedPrimitive& primitive : primitives) {
        if (primitive.kind == RecordedPrimitive::Kind::Polyline)
            markers.push_back(primitive.selectionMarker);
    }
    return markers;
}

} // namespace

TEST_F(PvDbSubDMeshTest, TheWireframeShowsTheControlEdgesAtEveryLevel)
{
    const auto mesh = add();
    mesh->setMesh(kSquare, {4, 0, 1, 2, 3});
    // Level 0: each edge with marker 8 × index + 2.
    EXPECT_EQ(polylineMarkers(recordDrawing(database.get(), *mesh)), (std::vector<PvGiMarker>{2, 10, 18, 26}));
    // Level 1: the two halves of each edge, with the edge's number.
    mesh->setSubdivisionLevel(1);
    EXPECT_EQ(polylineMarkers(recordDrawing(database.get(), *mesh)), (std::vector<PvGiMarker>{1, 2, 2, 3, 3, 4, 4, 1}));
}

/// Level 5 and above are drawn as level 4, and the log says so once.
TEST_F(PvDbSubDMeshTest, LevelsAboveFourAreDrawnAtFourWithOneWarning)
{
    const auto mesh = add();
    mesh->setMesh(kSquare, {4, 0, 1, 2, 3});
    mesh->setSubdivisionLevel(4);
    const std::size_t atFour = polylineMarkers(recordDrawing(database.get(), *mesh)).size();
    EXPECT_EQ(atFour, 4u * 16); // each edge halved four times
    mesh->setSubdivisionLevel(9);
    host.warnings.clear();
    EXPECT_EQ(polylineMarkers(recordDrawing(database.get(), *mesh)).size(), atFour);
    EXPECT_EQ(polylineMarkers(recordDrawing(database.get(), *mesh)).size(), atFour);
    EXPECT_EQ(host.warnings.size(), 1u);
}

/// A face list of one face of that many corners.
std::vector<std::int32_t> oneFaceOf(std::int32_t corners)
{
    std::vector<std::int32_t> faceList{corners};
    for (std::int32_t i = 0; i < corners; ++i)
        faceList.push_back(i);
    return faceList;
}

/// Each pass makes a quad of every corner, and then four of each quad: a mesh is smoothed no more often than keeps
/// its faces within the bound, however few passes that leaves.
TEST(PvDbSubDSmoothing, PassesStopShortOfMoreFacesThanTheBound)
{
    constexpr auto kMost = static_cast<std::int32_t>(kPvDbSubDMostSmoothedFaces);
    const struct {
        std::vector<std::int32_t> faceList;
        int level;
        int passes;
    } cases[] = {
        {{4, 0, 1, 2, 3}, 0, 0},
        {{4, 0, 1, 2, 3}, 3, 3},
        {{4, 0, 1, 2, 3}, 9, 4},
        {oneFaceOf(kMost / 64), 4, 4},
        {oneFaceOf(kMost / 64 + 1), 4, 3},
        {oneFaceOf(kMost / 4 + 1), 2, 1},
        {oneFaceOf(kMost + 1), 1, 0},
        // Damaged lists keep their passes, which refuse them.
        {{5, 0, 1}, 2, 2},
        {{0, 4, 0, 1, 2, 3}, 3, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pvDbSubDPassesFor(c.faceList, c.level), c.passes) << c.faceList.size() << " at " << c.level;
}

/// A mesh whose fourth pass would make more faces than the bound is drawn smoothed three times, and the log says so
/// once; it used to be smoothed to the end, a mesh of ninety thousand faces taking forty seconds and ten gigabytes.
TEST_F(PvDbSubDMeshTest, AMeshTooLargeForItsLevelIsSmoothedLessWithOneWarning)
{
    constexpr auto kCorners = static_cast<std::int32_t>(kPvDbSubDMostSmoothedFaces / 64 + 1);
    std::vector<PvGePoint3d> ring;
    for (std::int32_t i = 0; i < kCorners; ++i) {
        const double angle = 2 * M_PI * i / kCorners;
        ring.emplace_back(std::cos(angle), std::sin(angle), 0);
    }
    const auto mesh = add();
    mesh->setMesh(ring, oneFaceOf(kCorners));
    mesh->setSubdivisionLevel(4);
    host.warnings.clear();
    // Each edge of the control mesh in eight pieces, as three passes halve it.
    EXPECT_EQ(polylineMarkers(recordDrawing(database.get(), *mesh)).size(), 8u * kCorners);
    EXPECT_EQ(polylineMarkers(recordDrawing(database.get(), *mesh)).size(), 8u * kCorners);
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_THAT(host.warnings.front(), testing::HasSubstr("asks to be smoothed 4 times: it is drawn smoothed 3 times"));
}

TEST_F(PvDbSubDMeshTest, MarkersNameFacesEdgesAndVerticesByKindAndIndex)
{
    const auto mesh = add();
    mesh->setMesh(kSquare, {4, 0, 1, 2, 3});
    PvArray<PvDbFullSubentPath> paths;
    ASSERT_EQ(mesh->getSubentPathsAtGsMarker(PvDbSubentType::Edge, 42, {}, {}, paths), PvResult::Ok);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].subentId.index, 5); // 2 + 8 × 5
    EXPECT_EQ(mesh->getSubentPathsAtGsMarker(PvDbSubentType::Face, 42, {}, {}, paths), PvResult::WrongSubentityType);
    EXPECT_EQ(mesh->getSubentPathsAtGsMarker(PvDbSubentType::Null, 40, {}, {}, paths), PvResult::WrongSubentityType);
    PvArray<PvGiMarker> markers;
    ASSERT_EQ(mesh->getGsMarkersAtSubentPath(paths[0], markers), PvResult::Ok);
    EXPECT_EQ(markers, PvArray<PvGiMarker>{42});
}

/// Its drawing breaks into faces, not into one polyface mesh, so the mesh reports that it cannot explode.
TEST_F(PvDbSubDMeshTest, AMeshWhoseDrawingIsNoPolyfaceMeshDoesNotExplode)
{
    const auto mesh = add();
    mesh->setMesh(kSquare, {4, 0, 1, 2, 3});
    mesh->setSubdivisionLevel(1);
    PvDbEntityPtrArray pieces;
    EXPECT_EQ(mesh->explode(pieces), PvResult::CanNotExplodeEntity);
    EXPECT_TRUE(pieces.empty());
}
