#include "kernel/db/entities/meshes/PvDbPolyFaceMesh.h"
#include "kernel/db/entities/meshes/PvDbFaceRecord.h"
#include "kernel/db/tables/layers/PvDbLayerTableRecord.h"
#include "kernel/gi/vectorizer/PvGiBaseVectorizer.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"
#include "tests/kernel/db/entities/TestEntities.h"
#include "tests/kernel/gi/RecordingGeometry.h"

#include <gtest/gtest.h>

namespace {

/// What each face and edge of the shells is given.
class ShellAttributes : public RecordingGeometry
{
public:
    using RecordingGeometry::RecordingGeometry;

    void shellProc(const PvGiShell& shell) override
    {
        RecordingGeometry::shellProc(shell);
        ASSERT_TRUE(shell.faceData && shell.edgeData);
        faceColors.assign(shell.faceData->trueColors.begin(), shell.faceData->trueColors.end());
        faceLayers.assign(shell.faceData->layers.begin(), shell.faceData->layers.end());
        edgeColors.assign(shell.edgeData->trueColors.begin(), shell.edgeData->trueColors.end());
    }

    std::vector<PvCmEntityColor> faceColors;
    std::vector<PvDbStub*> faceLayers;
    std::vector<PvCmEntityColor> edgeColors;
};

class PvDbPolyFaceMeshTest : public testing::Test, public TestDrawing
{};

TEST_F(PvDbPolyFaceMeshTest, EachFaceAndItsEdgesTakeTheColourAndLayerOfTheirRecord)
{
    const PvDbObjectId walls = addRecord(database->getLayerTableId(), u"Walls");
    const auto mesh = pvCreate<PvDbPolyFaceMesh>();
    modelSpace()->appendEntity(mesh);
    for (const PvGePoint3d& corner :
         {PvGePoint3d(0, 0, 0), PvGePoint3d(1, 0, 0), PvGePoint3d(1, 1, 0), PvGePoint3d(0, 1, 0)})
        mesh->appendVertexAt(corner);
    const struct {
        std::array<std::int16_t, 3> corners;
        int color;
        PvDbObjectId layer;
    } faces[] = {{{1, 2, 3}, 1, walls}, {{1, 3, 4}, 5, database->getLayerZeroId()}};
    for (const auto& face : faces) {
        const auto record = pvCreate<PvDbFaceRecord>();
        for (std::size_t i = 0; i < face.corners.size(); ++i)
            record->setVertexAt(i, face.corners[i]);
        mesh->appendFaceRecord(record.get());
        record->setColorIndex(face.color);
        record->setLayer(face.layer);
    }

    PvGiContextForDbDatabase context(database.get());
    PvGiBaseVectorizer vectorizer;
    ShellAttributes recording(&vectorizer);
    vectorizer.setGiContext(&context);
    vectorizer.output().setDestGeometry(recording);
    vectorizer.beginViewVectorization();
    vectorizer.draw(*mesh);

    ASSERT_EQ(recording.faceColors.size(), 2u);
    EXPECT_EQ(recording.faceColors[0].colorIndex(), 1);
    EXPECT_EQ(recording.faceColors[1].colorIndex(), 5);
    EXPECT_EQ(recording.faceLayers, std::vector<PvDbStub*>({walls.stub(), database->getLayerZeroId().stub()}));
    ASSERT_EQ(recording.edgeColors.size(), 6u);
    EXPECT_EQ(recording.edgeColors[2].colorIndex(), 1);
    EXPECT_EQ(recording.edgeColors[3].colorIndex(), 5);
}

} // namespace
