#include "kernel/layout/rendering/PvDbAbstractPlotData.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/visualstyles/PvDbVisualStyle.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/layout/rendering/PvAbstractViewPE.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

TEST(PlotData, AViewportsScaleReadsAndWritesAsThePageSetupsScale)
{
    RunningKernel kernel;
    const auto viewport = pvCreate<PvDbViewport>();
    viewport->setHeight(10);
    viewport->setViewHeight(10);
    const PvDbAbstractPlotData& plotData = PvDbAbstractPlotData::of(*viewport);
    EXPECT_TRUE(plotData.useStandardScale(*viewport));
    EXPECT_EQ(plotData.stdScaleType(*viewport), PvStdScaleType::OneToOne);

    struct Case {
        int plotScale;
        PvDbViewportScale viewportScale;
        int readBack;
    };
    const Case cases[] = {
        {1, PvDbViewportScale::Inch1_128, 1}, {33, PvDbViewportScale::OneTo1, 16}, {5, PvDbViewportScale::Inch3_32, 5},
        {20, PvDbViewportScale::OneTo8, 20},  {12, PvDbViewportScale::Inch1, 12},
    };
    for (const Case& c : cases) {
        plotData.setStdScaleType(*viewport, static_cast<PvStdScaleType>(c.plotScale));
        EXPECT_EQ(viewport->standardScale(), c.viewportScale) << c.plotScale;
        EXPECT_EQ(static_cast<int>(plotData.stdScaleType(*viewport)), c.readBack) << c.plotScale;
    }

    plotData.setCustomScale(*viewport, 4);
    EXPECT_DOUBLE_EQ(viewport->viewHeight(), 2.5);
    EXPECT_EQ(errorOf([&] { plotData.setCustomScale(*viewport, 0); }), PvResult::InvalidInput);
    EXPECT_TRUE(plotData.modelType(*viewport));
    plotData.setModelType(*viewport, false);
    EXPECT_TRUE(plotData.modelType(*viewport));
    viewport->setRenderMode(PvGiRenderMode::FlatShaded);
    EXPECT_FALSE(plotData.shadePlotIsWireframe(*viewport));
}

class PlotOfDrawing : public testing::Test
{
protected:
    PlotOfDrawing() { database->initialize(); }

    PvSmartPtr<PvDbLayout> sheet() const
    {
        pvDbSetCurrentLayout(*database, u"Layout1");
        return pvDbFindLayoutNamed(*database, u"Layout1").safeOpenObject<PvDbLayout>(PvDbOpenMode::Write);
    }

    RunningKernel kernel;
    RecordingHost host;
    PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
};

TEST_F(PlotOfDrawing, ALayoutTakesAViewportsShadingButKeepsItsOwnScaleAndStyleTable)
{
    const auto layout = sheet();
    const PvDbAbstractPlotData& page = PvDbAbstractPlotData::of(*layout);
    const auto viewport = pvCreate<PvDbViewport>();
    viewport->setHeight(10);
    viewport->setViewHeight(5);
    viewport->setPlotStyleSheet(u"monochrome.ctb");
    viewport->setShadePlot(static_cast<std::int16_t>(PvShadePlot::Hidden));
    viewport->setHiddenLinesRemoved(true);
    const PvString sheetBefore = page.plotStyleSheet(*layout);

    page.copyPlotData(*layout, *viewport);
    EXPECT_EQ(page.shadePlot(*layout), PvShadePlot::Hidden);
    EXPECT_TRUE(page.plotHidden(*layout));
    EXPECT_EQ(page.plotStyleSheet(*layout), sheetBefore);
    EXPECT_TRUE(page.shadePlotIsWireframe(*layout));

    // And a viewport takes all of a layout's.
    const auto other = pvCreate<PvDbViewport>();
    other->setHeight(10);
    other->setViewHeight(10);
    PvDbAbstractPlotData::of(*other).copyPlotData(*other, *viewport);
    EXPECT_EQ(other->plotStyleSheet(), PvString(u"monochrome.ctb"));
    EXPECT_DOUBLE_EQ(other->viewHeight(), 5);
    EXPECT_TRUE(other->isHiddenLinesRemoved());
    EXPECT_EQ(errorOf([&] { PvDbAbstractPlotData::of(*pvCreate<PvDbLine>()); }), PvResult::NotThatKindOfClass);
}

TEST_F(PlotOfDrawing, AVisualStyleToShadeWithPlotsWireframeWhenItDrawsInWireframe)
{
    struct Case {
        const char* name;
        std::int32_t type;
        std::optional<std::int32_t> faceLighting, edges;
        bool isWireframe;
    };
    const Case cases[] = {
        {"2D wireframe", 4, {}, {}, true},
        {"wireframe", 5, {}, {}, true},
        {"flat", 0, {}, {}, false},
        {"no faces, edges as isolines", 0, 0, 1, true},
        {"no faces, edges of faces", 0, 0, 2, false},
    };
    const auto layout = sheet();
    const auto viewport = pvCreate<PvDbViewport>();
    const auto dictionary =
        database->getVisualStyleDictionaryId(true).safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
    for (const Case& c : cases) {
        PvGiVisualStyle style;
        style.setType(c.type);
        if (c.faceLighting)
            style.faceStyle().setLightingModel(*c.faceLighting);
        if (c.edges)
            style.edgeStyle().setEdgeModel(*c.edges);
        const PvDbObjectId styleId =
            dictionary->setAt(PvString::fromUtf8(c.name), pvCreate<PvDbVisualStyle>(style).get());
        layout->setShadePlot(PvShadePlot::VisualStyle, styleId);
        viewport->setShadePlot(static_cast<std::int16_t>(PvShadePlot::VisualStyle), styleId);
        EXPECT_EQ(PvDbAbstractPlotData::of(*layout).shadePlotIsWireframe(*layout), c.isWireframe) << c.name;
        EXPECT_EQ(PvDbAbstractPlotData::of(*viewport).shadePlotIsWireframe(*viewport), c.isWireframe) << c.name;
    }
    layout->setShadePlot(PvShadePlot::VisualStyle, dictionary->objectId());
    EXPECT_EQ(errorOf([&] { layout->shadePlotIsWireframe(); }), PvResult::NotThatKindOfClass);
}

TEST_F(PlotOfDrawing, APlotDrawsTheSheetTheWayItsLayoutPlotsAndTheScreenAsDisplayed)
{
    const auto layout = sheet();
    const auto overall = layout->overallVportId().safeOpenObject<PvDbViewport>(PvDbOpenMode::Write);
    overall->setRenderMode(PvGiRenderMode::FlatShaded);
    ASSERT_EQ(layout->setShadePlot(PvShadePlot::Hidden), PvResult::Ok);
    // Removing hidden lines is the plot's to do where anything can hide anything.
    layout->setPlotHidden(true);
    PvGiContextForDbDatabase context(database.get());
    const auto view = pvCreate<PvGsView>();
    view->setUserGiContext(&context);
    const PvAbstractViewPE& protocol = PvAbstractViewPE::of(*view);

    protocol.setView(*view, *overall);
    EXPECT_EQ(view->mode(), PvGiRenderMode::FlatShaded);
    context.setPlotGeneration(true);
    protocol.setView(*view, *overall);
    EXPECT_EQ(view->mode(), PvGiRenderMode::HiddenLine);
    ASSERT_EQ(layout->setShadePlot(PvShadePlot::AsDisplayed), PvResult::Ok);
    protocol.setView(*view, *overall);
    EXPECT_EQ(view->mode(), PvGiRenderMode::FlatShaded);

    // Shaded as a visual style, the plot draws in the render mode of the style's type; a view plots wireframe flat.
    const auto styles = database->getVisualStyleDictionaryId(true).safeOpenObject<PvDbDictionary>();
    const std::pair<const char16_t*, PvGiRenderMode> kStyles[] = {
        {u"Flat", PvGiRenderMode::FlatShaded},
        {u"FlatWithEdges", PvGiRenderMode::FlatShadedWithWireframe},
        {u"Gouraud", PvGiRenderMode::GouraudShaded},
        {u"2dWireframe", PvGiRenderMode::Optimized2d},
        {u"Wireframe", PvGiRenderMode::Optimized2d},
        {u"Hidden", PvGiRenderMode::HiddenLine},
        {u"Conceptual", PvGiRenderMode::GouraudShadedWithWireframe},
        {u"GouraudWithEdges", PvGiRenderMode::GouraudShadedWithWireframe},
    };
    for (const auto& [name, mode] : kStyles) {
        const PvDbObjectId style = styles->getAt(name);
        ASSERT_TRUE(style) << PvString(name).toUtf8();
        layout->setShadePlot(PvShadePlot::VisualStyle, style);
        protocol.setView(*view, *overall);
        EXPECT_EQ(view->mode(), mode) << PvString(name).toUtf8();
    }
    layout->setShadePlot(PvShadePlot::VisualStyle, layout->objectId());
    protocol.setView(*view, *overall);
    EXPECT_EQ(view->mode(), PvGiRenderMode::Optimized2d);
    view->setUserGiContext(nullptr);
}

TEST_F(PlotOfDrawing, AViewportScaledToFitZoomsToWhatItShows)
{
    database->getModelSpaceId()
        .safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)
        ->appendEntity(pvCreate<PvDbLine>(PvGePoint3d{0, 0, 0}, PvGePoint3d{100, 50, 0}));
    const auto layout = sheet();
    const auto viewport = pvCreate<PvDbViewport>();
    viewport->setWidth(40);
    viewport->setHeight(20);
    layout->getBlockTableRecordId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)->appendEntity(viewport);
    PvDbAbstractPlotData::of(*viewport).setStdScaleType(*viewport, PvStdScaleType::ScaledToFit);
    EXPECT_NEAR(viewport->viewHeight(), 50 * kPvZoomExtentsMargin, 1e-9);
    EXPECT_NEAR(PvAbstractViewPE::of(*viewport).target(*viewport).x, 50, 1e-9);
}

} // namespace
