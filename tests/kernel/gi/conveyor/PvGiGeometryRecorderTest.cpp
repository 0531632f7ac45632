#include "kernel/gi/conveyor/PvGiGeometryRecorder.h"

#include "kernel/geometry/curves/PvGeEllipArc3d.h"
#include "kernel/geometry/splines/PvGeNurbCurve3d.h"
#include "kernel/gi/PvGiTextStyle.h"
#include "tests/kernel/gi/RecordingGeometry.h"
#include "tests/kernel/gi/TestDrawables.h"
#include "tests/support/ExpectError.h"

#include <gmock/gmock.h>

namespace {

using Points = std::vector<PvGePoint3d>;
constexpr PvGeVector3d kZ = PvGeVector3d::kZAxis;

/// Draws the same primitives into any geometry.
void drawEverything(PvGiConveyorGeometry& geometry)
{
    static const PvGiTextStyle style;
    const Points line{{0, 0, 0}, {1, 2, 3}};
    const PvGeVector3d thick(0, 0, 2);
    const PvGeVector3d none;
    geometry.polylineProc(line);
    geometry.polylineProc(line, &kZ, &thick, 7);
    geometry.polygonProc(line, &kZ);
    geometry.polygonProc(line, nullptr, &thick);
    geometry.xlineProc({1, 1, 1}, {0, 1, 0});
    geometry.rayProc({1, 1, 1}, {0, 0, 1});
    geometry.circleProc({1, 2, 3}, 4, kZ, &none);
    geometry.circleProc({1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, &thick);
    geometry.circularArcProc({}, 2, kZ, PvGeVector3d::kXAxis, -1.5, PvGiArcType::Sector);
    geometry.circularArcProc({1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, PvGiArcType::Chord, &thick);
    const std::array ends{PvGePoint3d(3, 0, 0), PvGePoint3d(0, 1, 0)};
    geometry.ellipArcProc(PvGeEllipArc3d({}, PvGeVector3d::kXAxis, PvGeVector3d::kYAxis, 3, 1, 0, 2), ends,
                          PvGiArcType::Simple, &thick);
    geometry.nurbsProc(PvGeNurbCurve3d(PvGeEllipArc3d({}, PvGeVector3d::kXAxis, PvGeVector3d::kYAxis, 3, 1, 0, 2)));
    geometry.textProc({{1, 2, 0}, PvGeVector3d::kXAxis, PvGeVector3d::kYAxis, u"", true, &style});
    geometry.textProc({{1, 2, 0}, PvGeVector3d::kXAxis, PvGeVector3d::kYAxis, u"Plan", false, &style, &thick});
    geometry.shapeProc({{1, 2, 0}, PvGeVector3d::kXAxis, PvGeVector3d::kYAxis, 132, &style});
    const std::array boundary{PvGePoint2d(0, 0), PvGePoint2d(8, 8)};
    geometry.rasterImageProc({{}, PvGeVector3d::kXAxis, PvGeVector3d::kYAxis, nullptr, boundary, true, 40, 60, 10});
}

/// What a test can compare of a primitive.
auto summary(const RecordedPrimitive& p)
{
    return std::tuple(p.kind, p.points, p.u, p.v, p.normal, p.extrusion, p.radius, p.sweep, p.arcType, p.baseMarker,
                      p.rows, p.faceList, p.boundary, p.samples, std::u16string(p.text), p.raw);
}

TEST(PvGiGeometryRecorder, PlaysBackWhatItRecordedAsItWasDrawn)
{
    RecordingGeometry direct;
    drawEverything(direct);

    PvGiGeometryRecorder recorder;
    drawEverything(recorder);
    const std::uint64_t end = recorder.stream().tell();
    recorder.rewind();
    RecordingGeometry played;
    PvGiGeometryReplayer(recorder.stream(), played).play(end);

    ASSERT_EQ(played.primitives.size(), direct.primitives.size());
    EXPECT_FALSE(played.primitives[6].extrusion) << "a thickness of no length is none";
    direct.primitives[6].extrusion.reset();
    for (std::size_t i = 0; i < direct.primitives.size(); ++i)
        EXPECT_TRUE(summary(played.primitives[i]) == summary(direct.primitives[i])) << "primitive " << i;
    EXPECT_EQ(recorder.stream().tell(), end);
}

/// Keeps the attributes of the shells and meshes it is given.
struct AttributeGeometry : RecordingGeometry {
    std::vector<std::uint16_t> faceColors;
    std::vector<PvGiVisibility> edgeVisibility;
    std::vector<PvGeVector3d> vertexNormals;
    PvGiOrientation orientation = PvGiOrientation::None;

    void shellProc(const PvGiShell& shell) override
    {
        RecordingGeometry::shellProc(shell);
        keep(shell.edgeData, shell.faceData, shell.vertexData);
    }

    void meshProc(const PvGiMesh& mesh) override
    {
        RecordingGeometry::meshProc(mesh);
        keep(mesh.edgeData, mesh.faceData, mesh.vertexData);
    }

    void keep(const PvGiEdgeAttributes* edges, const PvGiFaceAttributes* faces, const PvGiVertexAttributes* vertices)
    {
        if (edges)
            edgeVisibility.insert(edgeVisibility.end(), edges->visibility.begin(), edges->visibility.end());
        if (faces)
            faceColors.insert(faceColors.end(), faces->colors.begin(), faces->colors.end());
        if (vertices) {
            vertexNormals.insert(vertexNormals.end(), vertices->normals.begin(), vertices->normals.end());
            orientation = vertices->orientation;
        }
    }
};

TEST(PvGiGeometryRecorder, KeepsTheAttributesOfShellsAndMeshesAndTheirHoles)
{
    const Points corners{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {1, 1, 0}, {3, 1, 0}, {3, 3, 0}, {1, 3, 0}};
    const std::int32_t faces[] = {4, 0, 1, 2, 3, -4, 7, 6, 5, 4};
    const std::uint16_t colors[] = {5};
    const PvGiVisibility visibility[] = {PvGiVisibility::Visible, PvGiVisibility::Invisible, PvGiVisibility::Visible,
                                         PvGiVisibility::Silhouette};
    const PvGeVector3d normals[] = {kZ, kZ, kZ, kZ};
    const PvGiFaceAttributes faceData{.colors = colors};
    const PvGiEdgeAttributes edgeData{.visibility = visibility};
    const PvGiVertexAttributes vertexData{.normals = normals, .orientation = PvGiOrientation::Clockwise};

    PvGiGeometryRecorder recorder;
    recorder.shellProc({.vertices = corners, .faceList = faces, .faceData = &faceData});
    recorder.meshProc({2, 2, std::span(corners).first(4), &edgeData, nullptr, &vertexData});
    recorder.polylineProc(Points{{9, 9, 9}});
    const std::uint64_t end = recorder.stream().tell();
    recorder.rewind();

    AttributeGeometry played;
    PvGiGeometryReplayer(recorder.stream(), played).play(end);
    ASSERT_EQ(played.primitives.size(), 3u);
    EXPECT_EQ(played.primitives[0].faceList, std::vector<std::int32_t>(std::begin(faces), std::end(faces)));
    EXPECT_EQ(played.faceColors, std::vector<std::uint16_t>{5});
    EXPECT_EQ(played.edgeVisibility, std::vector(std::begin(visibility), std::end(visibility)));
    EXPECT_EQ(played.vertexNormals.size(), 4u);
    EXPECT_EQ(played.orientation, PvGiOrientation::Clockwise);
    EXPECT_EQ(played.primitives[2].points, Points{PvGePoint3d(9, 9, 9)}) << "the record after them is read whole";
}

TEST(PvGiGeometryRecorder, ReusesItsPagesAndPlaysOnlyUpToTheEndItIsGiven)
{
    PvGiGeometryRecorder recorder;
    const Points longLine(PvGiGeometryRecorder::kPageSize / sizeof(PvGePoint3d) + 10, PvGePoint3d(1, 2, 3));
    recorder.polylineProc(longLine);
    EXPECT_GT(recorder.stream().tell(), PvGiGeometryRecorder::kPageSize);

    recorder.rewind();
    recorder.circleProc({}, 1, kZ);
    const std::uint64_t end = recorder.stream().tell();
    recorder.rewind();
    RecordingGeometry played;
    PvGiGeometryReplayer(recorder.stream(), played).play(end);
    EXPECT_THAT(played.kinds(), testing::ElementsAre(RecordedPrimitive::Kind::Circle));
}

TEST(PvGiGeometryRecorder, RefusesARecordThatItDidNotWriteAndOneThatIsCutShort)
{
    PvGiGeometryRecorder recorder;
    recorder.stream().write<std::uint32_t>(6);
    recorder.rewind();
    RecordingGeometry played;
    EXPECT_PV_ERROR(PvGiGeometryReplayer(recorder.stream(), played).play(4), PvResult::InvalidInput);

    PvGiGeometryRecorder cut;
    cut.polylineProc(Points{{0, 0, 0}, {1, 1, 1}});
    const std::uint64_t end = cut.stream().tell();
    cut.stream().seek(12);
    cut.stream().truncate();
    cut.rewind();
    EXPECT_PV_ERROR(PvGiGeometryReplayer(cut.stream(), played).play(end), PvResult::UnexpectedEndOfFile);
    EXPECT_TRUE(played.primitives.empty());
}

} // namespace
