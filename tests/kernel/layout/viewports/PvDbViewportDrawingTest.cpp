#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/objects/rendering/PvDbRenderSettings.h"
#include "kernel/gi/traits/PvGiViewportTraits.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/gs/RecordingDevice.h"

#include <gmock/gmock.h>

namespace {

using Kind = RecordedPrimitive::Kind;
using Points = std::vector<PvGePoint3d>;

PvDbViewportPtr viewportAt(const PvGePoint3d& center, double width, double height)
{
    PvDbViewportPtr viewport = pvCreate<PvDbViewport>();
    viewport->setCenterPoint(center);
    viewport->setWidth(width);
    viewport->setHeight(height);
    return viewport;
}

TEST(PvDbViewportDrawing, DrawsItsBorderOnThePaperAndMeasuresIt)
{
    const RunningKernel kernel;
    const PvDbViewportPtr viewport = viewportAt({5, 5, 3}, 4, 2);
    PvSmartPtr<RecordingDevice> device = pvCreate<RecordingDevice>();
    RecordingView& view = device->addTopView();
    view.add(*viewport);
    device->update();

    ASSERT_THAT(view.drawn.kinds(), testing::ElementsAre(Kind::Polygon));
    EXPECT_EQ(view.drawn.primitives[0].points, Points({{3, 4, 0}, {3, 6, 0}, {7, 6, 0}, {7, 4, 0}}));
    EXPECT_EQ(view.drawn.primitives[0].traits.fillType, PvGiFillType::Never);
    const std::optional<PvGeExtents3d> extents = viewport->getGeomExtents();
    ASSERT_TRUE(extents);
    EXPECT_EQ(extents->minPoint(), PvGePoint3d(3, 4, 3));
    EXPECT_EQ(extents->maxPoint(), PvGePoint3d(7, 6, 3));
}

// Viewport traits learn the scene that the viewport shows; the render settings are its own when it plots with render
// settings, else the drawing's active ones.
TEST(PvDbViewportDrawing, GivesViewportTraitsItsSceneAndTheDrawingsRenderObjects)
{
    TestDatabase test;
    PvDbDatabase& drawing = *test.database;
    drawing.initialize();
    auto sheet = drawing.getPaperSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
    const PvDbViewportPtr viewport = viewportAt({5, 5, 0}, 4, 2);
    sheet->appendEntity(viewport);
    const PvDbObjectId environment = pvDbRenderEnvironmentId(&drawing, true);
    const PvDbObjectId active = pvDbActiveRenderSettingsId(&drawing, true);
    const PvDbObjectId own = drawing.addPvDbObject(pvCreate<PvDbRenderSettings>().get());
    const PvDbObjectId style = drawing.addPvDbObject(pvCreate<PvDbRenderSettings>().get());
    PvViInfo& view = viewport->editViewInfo();
    view.visualStyleId = style;
    view.defaultLightingOn = true;
    view.defaultLightingType = 0;
    view.ambientLightColor = PvCmColor::fromRGB(1, 2, 3);
    view.brightness = 65;
    view.contrast = 40;

    PvGiViewportTraits traits;
    EXPECT_TRUE(viewport->setAttributes(&traits).has(PvGiAttribute::Entity));
    const PvGiViewportTraitsData& scene = traits.data;
    EXPECT_EQ(scene.visualStyle, style.stub());
    EXPECT_EQ(scene.background, nullptr) << "none given";
    EXPECT_TRUE(scene.defaultLightingOn);
    EXPECT_EQ(scene.defaultLightingType, PvGiViewportTraitsData::DefaultLighting::OneDistantLight);
    EXPECT_EQ(scene.ambientLightColor, PvCmColor::fromRGB(1, 2, 3).entityColor());
    EXPECT_EQ(scene.brightness, 65);
    EXPECT_EQ(scene.contrast, 40);
    EXPECT_EQ(scene.renderEnvironment, environment.stub());
    EXPECT_EQ(scene.renderSettings, active.stub());
    EXPECT_EQ(scene.toneOperatorParameters, viewport->toneOperatorParameters());

    // A type given while the lighting is off is not passed on.
    view.defaultLightingOn = false;
    view.defaultLightingType = 1;
    viewport->setShadePlot(5, own);
    PvGiViewportTraits again;
    viewport->setAttributes(&again);
    EXPECT_FALSE(again.data.defaultLightingOn);
    EXPECT_EQ(again.data.defaultLightingType, PvGiViewportTraitsData::DefaultLighting::OneDistantLight);
    EXPECT_EQ(again.data.renderSettings, own.stub());
}

TEST(PvDbViewportDrawing, ATransformMovesAndScalesTheRectangleButCannotFlattenIt)
{
    const RunningKernel kernel;
    const PvDbViewportPtr viewport = viewportAt({5, 5, 0}, 4, 2);
    EXPECT_EQ(viewport->transformBy(PvGeMatrix3d::scaling(2.0)), PvResult::Ok);
    EXPECT_EQ(viewport->centerPoint(), PvGePoint3d(10, 10, 0));
    EXPECT_EQ(viewport->width(), 8);
    EXPECT_EQ(viewport->height(), 4);

    PvGeMatrix3d ontoXAxis;
    ontoXAxis.entry[1][1] = 0;
    EXPECT_EQ(viewport->transformBy(ontoXAxis), PvResult::InvalidInput);
    EXPECT_EQ(viewport->height(), 4);
}

/// On a sheet of any size: one a trillionth across took every change of its boundary's size, less than a millionth,
/// for a move, and showed the field it had at the viewport's new size.
TEST(PvDbViewportDrawing, AViewportFollowsItsClipBoundaryAndKeepsTheModelsScale)
{
    for (const double size : {1.0, 1e-12, 1e12}) {
        SCOPED_TRACE(testing::Message() << "a sheet of " << size);
        TestDatabase test;
        const PvDbDatabasePtr& drawing = test.database;
        drawing->initialize();
        auto sheet = drawing->getPaperSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
        auto outline = pvCreate<PvDbLine>(PvGePoint3d(3, 4, 0) * size, PvGePoint3d(7, 6, 0) * size);
        const PvDbObjectId outlineId = sheet->appendEntity(outline);
        PvDbViewportPtr viewport = viewportAt(PvGePoint3d(5, 5, 0) * size, 4 * size, 2 * size);
        const PvDbObjectId viewportId = sheet->appendEntity(viewport);
        viewport->setViewHeight(20 * size);
        viewport->setViewCenter(PvGePoint2d(100, 50) * size);
        viewport->setNonRectClipEntityId(outlineId);
        viewport.reset();
        outline.reset();
        sheet.reset();

        // Twice as high, upwards: the viewport shows twice the field, its middle 10 model units higher.
        outlineId.safeOpenObject<PvDbLine>(PvDbOpenMode::Write)->setEndPoint(PvGePoint3d(7, 8, 0) * size);
        viewport = viewportId.safeOpenObject<PvDbViewport>();
        const PvGeTolerance rounding(pvRoundingTolerance(100 * size));
        EXPECT_TRUE(viewport->centerPoint().isEqualTo(PvGePoint3d(5, 6, 0) * size, rounding));
        EXPECT_DOUBLE_EQ(viewport->height(), 4 * size);
        EXPECT_DOUBLE_EQ(viewport->width(), 4 * size);
        EXPECT_DOUBLE_EQ(viewport->viewHeight(), 40 * size);
        EXPECT_TRUE(viewport->viewCenter().isEqualTo(PvGePoint2d(100, 60) * size, rounding));
        viewport.reset();

        test.beginUndoStep();
        outlineId.safeOpenObject(PvDbOpenMode::Write)->erase();
        EXPECT_TRUE(viewportId.isErased());
        outlineId.safeOpenObject(PvDbOpenMode::Write, true)->erase(false);
        EXPECT_FALSE(viewportId.isErased());
    }
}

} // namespace
