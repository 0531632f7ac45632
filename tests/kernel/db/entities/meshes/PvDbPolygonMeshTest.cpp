#include "kernel/db/entities/meshes/PvDbPolygonMesh.h"
#include "tests/kernel/db/entities/TestEntities.h"
#include "tests/kernel/gi/RecordingGeometry.h"

#include <gtest/gtest.h>

namespace {

class PvDbPolygonMeshTest : public testing::Test, public TestDrawing
{
protected:
    /// A mesh of 2 by 2 control vertices, closed in M and in N and smoothed through fit vertices: a row of the points
    /// of `row` at each of the `heights`.
    PvSmartPtr<PvDbPolygonMesh> smoothedMesh(const std::vector<double>& heights, const std::vector<PvGePoint2d>& row)
    {
        const auto mesh = pvCreate<PvDbPolygonMesh>();
        modelSpace()->appendEntity(mesh);
        mesh->setSize(2, 2);
        mesh->setSurfaceDensity(static_cast<std::int16_t>(heights.size()), static_cast<std::int16_t>(row.size()));
        mesh->setPolylineFlags(mesh->polylineFlags().set(PvDbPolylineFlag::SplineFit));
        mesh->setSmoothing(PvDbSmoothing::Cubic);
        mesh->setMClosed(true);
        mesh->setNClosed(true);
        for (const PvGePoint3d& corner :
             {PvGePoint3d(0, 0, 0), PvGePoint3d(1, 0, 0), PvGePoint3d(0, 1, 1), PvGePoint3d(1, 1, 1)})
            mesh->appendVertexAt(corner)->setVertexType(PvDbVertexType::SplineControl);
        for (const double height : heights) {
            for (const PvGePoint2d& point : row)
                mesh->appendVertexAt({point.x, point.y, height})->setVertexType(PvDbVertexType::SplineFit);
        }
        return mesh;
    }

    /// The rows and columns of the mesh that it draws.
    std::pair<std::int32_t, std::size_t> drawnGrid(const PvDbPolygonMesh& mesh)
    {
        const std::vector<RecordedPrimitive> drawn = recordDrawing(database.get(), mesh);
        EXPECT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn.front().kind, RecordedPrimitive::Kind::Mesh);
        return {drawn.front().rows, drawn.front().points.size() / static_cast<std::size_t>(drawn.front().rows)};
    }
};

} // namespace

// A closed side of a smoothed surface is closed by a row or column of the first fit vertices again, unless the last
// fit vertices lie on the first already; the side of distinct fit vertices used to stay open.
TEST_F(PvDbPolygonMeshTest, ASmoothedSurfaceClosesWhereItsFitVerticesDoNot)
{
    const std::vector<PvGePoint2d> ring{{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    const std::vector<PvGePoint2d> closedRing{{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 0}};
    EXPECT_EQ(drawnGrid(*smoothedMesh({0, 1, 2}, ring)), std::make_pair(4, std::size_t{5}));
    EXPECT_EQ(drawnGrid(*smoothedMesh({0, 1, 2}, closedRing)), std::make_pair(4, std::size_t{5}));
    EXPECT_EQ(drawnGrid(*smoothedMesh({0, 1, 0}, ring)), std::make_pair(3, std::size_t{5}));
}
