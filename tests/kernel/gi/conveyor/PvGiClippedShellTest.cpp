#include "kernel/gi/conveyor/PvGiClippedShell.h"

#include "kernel/gi/conveyor/PvGiConveyorGeometry.h"
#include "tests/support/ExpectError.h"

#include <gmock/gmock.h>

namespace {

using Points = std::vector<PvGePoint3d>;
using Faces = std::vector<std::int32_t>;
using testing::ElementsAre;

/// A copy of each shell, with the rows of its attributes that it has.
struct ShellRecorder : PvGiEmptyGeometry {
    struct Shell {
        Points vertices;
        Faces faceList;
        bool hasEdgeData = false, hasFaceData = false, hasVertexData = false;
        std::vector<PvGiVisibility> edgeVisibility;
        std::vector<PvGiMarker> edgeMarkers;
        std::vector<PvDbStub*> edgeLayers;
        std::vector<std::uint16_t> edgeColors;
        std::vector<PvGiMarker> faceMarkers;
        std::vector<PvGeVector3d> vertexNormals;
        std::vector<PvCmEntityColor> vertexColors;
        const PvGiEdgeAttributes* edgeData = nullptr;
    };

    void shellProc(const PvGiShell& shell) override
    {
        Shell& copy = shells.emplace_back();
        copy.vertices.assign(shell.vertices.begin(), shell.vertices.end());
        copy.faceList.assign(shell.faceList.begin(), shell.faceList.end());
        copy.edgeData = shell.edgeData;
        if ((copy.hasEdgeData = shell.edgeData)) {
            copy.edgeVisibility.assign(shell.edgeData->visibility.begin(), shell.edgeData->visibility.end());
            copy.edgeMarkers.assign(shell.edgeData->selectionMarkers.begin(), shell.edgeData->selectionMarkers.end());
            copy.edgeLayers.assign(shell.edgeData->layers.begin(), shell.edgeData->layers.end());
            copy.edgeColors.assign(shell.edgeData->colors.begin(), shell.edgeData->colors.end());
        }
        if ((copy.hasFaceData = shell.faceData))
            copy.faceMarkers.assign(shell.faceData->selectionMarkers.begin(), shell.faceData->selectionMarkers.end());
        if ((copy.hasVertexData = shell.vertexData)) {
            copy.vertexNormals.assign(shell.vertexData->normals.begin(), shell.vertexData->normals.end());
            copy.vertexColors.assign(shell.vertexData->trueColors.begin(), shell.vertexData->trueColors.end());
        }
    }

    std::vector<Shell> shells;
};

/// The corners of each face of a face list without holes, as points.
std::vector<Points> facesOf(const ShellRecorder::Shell& shell)
{
    std::vector<Points> faces;
    for (std::size_t i = 0; i < shell.faceList.size(); i += shell.faceList[i] + 1) {
        Points& face = faces.emplace_back();
        for (std::int32_t corner = 1; corner <= shell.faceList[i]; ++corner)
            face.push_back(shell.vertices[shell.faceList[i + corner]]);
    }
    return faces;
}

struct ZRangeShells : testing::Test {
    bool clip(const PvGiShell& shell, std::optional<double> bottom, std::optional<double> top)
    {
        output.shells.clear();
        return clipper.clip(shell, bottom, top, output);
    }

    PvGiZRangeShellClipper clipper;
    ShellRecorder output;
};

TEST_F(ZRangeShells, AShellWithinTheLimitsOrWithoutAnyPassesAsItCame)
{
    const Points onTheBottom{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const Faces triangle{3, 0, 1, 2};
    const PvGiShell shell{.vertices = onTheBottom, .faceList = triangle};
    for (const auto& [bottom, top] : {std::pair<std::optional<double>, std::optional<double>>{{}, {}}, {0.0, {}}}) {
        EXPECT_TRUE(clip(shell, bottom, top));
        ASSERT_EQ(output.shells.size(), 1u);
        EXPECT_EQ(output.shells[0].vertices, onTheBottom);
        EXPECT_FALSE(output.shells[0].hasEdgeData);
    }
    const Points below{{0, 0, -2}, {1, 0, -2}, {0, 1, -1}};
    EXPECT_TRUE(clip({.vertices = below, .faceList = triangle}, 0.0, 5.0));
    EXPECT_TRUE(output.shells.empty());
}

TEST_F(ZRangeShells, FacesThatShareACutEdgeShareItsCutPoint)
{
    // Two triangles over the diagonal from (0, 0, 0) to (2, 2, 2), which the top at 1 cuts halfway.
    const Points square{{0, 0, 0}, {2, 0, 0}, {2, 2, 2}, {0, 2, 0}};
    const Faces faces{3, 0, 1, 2, 3, 0, 2, 3};
    ASSERT_TRUE(clip({.vertices = square, .faceList = faces}, {}, 1.0));
    ASSERT_EQ(output.shells.size(), 1u);
    const ShellRecorder::Shell& shell = output.shells[0];
    const auto middle = std::ranges::count_if(shell.vertices, [](const PvGePoint3d& point) {
        return point.isEqualTo({1, 1, 1});
    });
    EXPECT_EQ(middle, 1);
    // Each face is the part of its triangle below the top: a quadrilateral through the shared point.
    const std::vector<Points> kept = facesOf(shell);
    ASSERT_EQ(kept.size(), 2u);
    for (const Points& face : kept) {
        EXPECT_EQ(face.size(), 4u);
        EXPECT_THAT(face, testing::Contains(PvGePoint3d(1, 1, 1)));
        for (const PvGePoint3d& corner : face)
            EXPECT_LE(corner.z, 1.0);
    }
    // Only the cuts' own crossings are made: three of the six edges cross the top.
    EXPECT_EQ(shell.vertices.size(), 3u + 3u);
}

TEST_F(ZRangeShells, AFaceThatSpansTheSlabKeepsWhatLiesBetweenThePlanes)
{
    // One corner below the bottom at 0, two above the top at 2: none inside.
    const Points steep{{0, 0, -1}, {4, 0, 3}, {0, 4, 3}};
    const Faces triangle{3, 0, 1, 2};
    ASSERT_TRUE(clip({.vertices = steep, .faceList = triangle}, 0.0, 2.0));
    ASSERT_EQ(output.shells.size(), 1u);
    const std::vector<Points> kept = facesOf(output.shells[0]);
    ASSERT_EQ(kept.size(), 1u);
    // From the first point that the walk from corner 0 makes: in and out of the slab along edge 0, then along edge 2.
    EXPECT_THAT(kept[0],
                ElementsAre(PvGePoint3d(1, 0, 0), PvGePoint3d(3, 0, 2), PvGePoint3d(0, 3, 2), PvGePoint3d(0, 1, 0)));
}

TEST_F(ZRangeShells, AFaceWhollyOutsideAddsNothingAndAShellWithHolesIsLeftToTheCaller)
{
    const Points points{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 9}, {6, 5, 9}, {5, 6, 9}};
    const Faces twoFaces{3, 0, 1, 2, 3, 3, 4, 5};
    const PvGiMarker markers[] = {10, 20};
    const PvGiFaceAttributes faceData{.selectionMarkers = markers};
    ASSERT_TRUE(clip({.vertices = points, .faceList = twoFaces, .faceData = &faceData}, {}, 1.0));
    ASSERT_EQ(output.shells.size(), 1u);
    EXPECT_EQ(output.shells[0].faceList, (Faces{3, 0, 1, 2}));
    EXPECT_THAT(output.shells[0].faceMarkers, ElementsAre(10));

    const Faces withHole{3, 0, 1, 2, -3, 3, 4, 5};
    EXPECT_FALSE(clip({.vertices = points, .faceList = withHole}, {}, 1.0));
    EXPECT_TRUE(output.shells.empty());
}

TEST_F(ZRangeShells, CutEdgesAreHiddenAndHaveNoAttributesWhileEdgesOfTheInputKeepTheirs)
{
    // A triangle whose apex the top cuts off: corners 0 and 1 stay, the edges to 2 are cut.
    const Points points{{0, 0, 0}, {2, 0, 0}, {1, 2, 2}};
    const Faces triangle{3, 0, 1, 2};
    PvDbStub* const layer = reinterpret_cast<PvDbStub*>(0x10);
    PvDbStub* const layers[] = {layer, layer, layer};
    const PvGiMarker markers[] = {1, 2, 3};
    const PvGiEdgeAttributes edgeData{.layers = layers, .selectionMarkers = markers};
    ASSERT_TRUE(clip({.vertices = points, .faceList = triangle, .edgeData = &edgeData}, {}, 1.0));
    ASSERT_EQ(output.shells.size(), 1u);
    const ShellRecorder::Shell& shell = output.shells[0];
    ASSERT_EQ(facesOf(shell).size(), 1u);
    // From corner 1: along edge 1 to its cut, along the cut, along edge 2 to corner 0, then edge 0 closes the face.
    EXPECT_THAT(facesOf(shell)[0], ElementsAre(PvGePoint3d(2, 0, 0), PvGePoint3d(1.5, 1, 1), PvGePoint3d(0.5, 1, 1),
                                               PvGePoint3d(0, 0, 0)));
    EXPECT_THAT(shell.edgeMarkers, ElementsAre(2, 0, 3, 1));
    EXPECT_THAT(shell.edgeLayers, ElementsAre(layer, nullptr, layer, layer));
    EXPECT_THAT(shell.edgeVisibility, ElementsAre(PvGiVisibility::Visible, PvGiVisibility::Invisible,
                                                  PvGiVisibility::Visible, PvGiVisibility::Visible));
    EXPECT_TRUE(shell.edgeColors.empty());

    // Without edges of its own, the cut shell has only their visibility, to hide the cut.
    ASSERT_TRUE(clip({.vertices = points, .faceList = triangle}, {}, 1.0));
    ASSERT_TRUE(output.shells[0].hasEdgeData);
    EXPECT_TRUE(output.shells[0].edgeMarkers.empty());
    EXPECT_THAT(output.shells[0].edgeVisibility, ElementsAre(PvGiVisibility::Visible, PvGiVisibility::Invisible,
                                                             PvGiVisibility::Visible, PvGiVisibility::Visible));
}

TEST_F(ZRangeShells, ANewVertexTakesWhatLiesBetweenTheCornersOfItsFace)
{
    const Points triangle{{0, 0, 0}, {2, 0, 0}, {0, 0, 2}};
    const PvGeVector3d normals[] = {PvGeVector3d::kXAxis, PvGeVector3d::kYAxis, PvGeVector3d::kZAxis};
    const PvCmEntityColor colors[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    const PvGiVertexAttributes vertexData{.normals = normals, .trueColors = colors};
    const Faces one{3, 0, 1, 2};
    ASSERT_TRUE(clip({.vertices = triangle, .faceList = one, .vertexData = &vertexData}, {}, 1.0));
    const ShellRecorder::Shell& cut = output.shells.at(0);
    ASSERT_EQ(cut.vertexNormals.size(), cut.vertices.size());
    for (std::size_t i = 0; i < cut.vertices.size(); ++i) {
        if (cut.vertices[i].isEqualTo({0, 0, 1})) { // Halfway up the edge from corner 2 to corner 0.
            EXPECT_TRUE(cut.vertexNormals[i].isEqualTo({0.5, 0, 0.5}));
            EXPECT_EQ(cut.vertexColors[i], PvCmEntityColor(128, 0, 128)); // 127.5 rounds up
        }
        if (cut.vertices[i].isEqualTo({2, 0, 0})) {
            EXPECT_EQ(cut.vertexNormals[i], PvGeVector3d::kYAxis);
            EXPECT_EQ(cut.vertexColors[i], PvCmEntityColor(0, 255, 0));
        }
    }

    // A larger face weighs the corners of the triangle of its fan that holds the point: the edges cut here are those
    // from corner 1 to 2, and from 3 to 0.
    const Points quad{{0, 0, 0}, {2, 0, 0}, {2, 0, 2}, {0, 0, 2}};
    const PvGeVector3d quadNormals[] = {PvGeVector3d::kYAxis, PvGeVector3d::kYAxis, PvGeVector3d::kXAxis,
                                        PvGeVector3d::kXAxis};
    const PvCmEntityColor quadColors[] = {{0, 0, 0}, {100, 0, 0}, {100, 0, 200}, {0, 0, 200}};
    const PvGiVertexAttributes quadData{.normals = quadNormals, .trueColors = quadColors};
    const Faces four{4, 0, 1, 2, 3};
    ASSERT_TRUE(clip({.vertices = quad, .faceList = four, .vertexData = &quadData}, {}, 1.0));
    const ShellRecorder::Shell& square = output.shells.at(0);
    int cuts = 0;
    for (std::size_t i = 0; i < square.vertices.size(); ++i) {
        if (square.vertices[i].z != 1.0)
            continue;
        ++cuts;
        const std::uint8_t red = square.vertices[i].x == 2.0 ? 100 : 0;
        EXPECT_TRUE(square.vertexNormals[i].isEqualTo({0.5, 0.5, 0})) << i;
        EXPECT_EQ(square.vertexColors[i], PvCmEntityColor(red, 0, 100)) << i;
    }
    EXPECT_EQ(cuts, 2);
}

TEST_F(ZRangeShells, AFaceListThatNamesAMissingVertexIsRefused)
{
    const Points points{{0, 0, 0}, {0, 0, 5}};
    const Faces broken{3, 0, 1, 7};
    EXPECT_PV_ERROR(clip({.vertices = points, .faceList = broken}, {}, 1.0), PvResult::InvalidIndex);
}

} // namespace
