#include "kernel/gs/drawing/PvDbBaseProtocols.h"

#include "kernel/db/annotation/PvDbAnnotationScale.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/text/PvDbTextIterator.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/PvDbSymbolTableIterator.h"
#include "kernel/db/tables/layers/PvDbLayerTableRecord.h"
#include "kernel/db/tables/linetypes/PvDbLinetypeTableRecord.h"
#include "kernel/db/tables/views/PvDbViewTable.h"
#include "kernel/db/tables/views/PvDbViewportTable.h"
#include "kernel/db/values/PvDbUnitsFormatter.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/gi/PvGiTextStyle.h"
#include "kernel/gi/fonts/shx/PvShxFont.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/layout/plot/PvPsPlotStyleServices.h"
#include "kernel/layout/rendering/PvDbLayoutPlotView.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"
#include "kernel/layout/rendering/PvGsLayoutHelper.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/gi/fonts/ShxFontFiles.h"
#include "tests/kernel/gs/RecordingDevice.h"
#include "tests/kernel/layout/plot/A4Sheet.h"
#include "tests/support/ExpectError.h"
#include "tests/support/RealDrawings.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace {

class BaseProtocols : public testing::Test
{
protected:
    BaseProtocols() { database->initialize(); }

    PvSmartPtr<PvDbLayerTableRecord> layer(PvStringView name, PvDbOpenMode mode = PvDbOpenMode::Read)
    {
        return database->getLayerTableId().safeOpenObject<PvDbSymbolTable>()->getAt<PvDbLayerTableRecord>(name, mode);
    }

    PvDbObjectId addLine(PvDbObjectId blockId, const PvGePoint3d& start, const PvGePoint3d& end)
    {
        return blockId.safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)
            ->appendEntity(pvCreate<PvDbLine>(start, end));
    }

    RunningKernel kernel;
    RecordingHost host;
    PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
    const PvDbBaseDatabasePE& drawing = *PvDbBaseDatabasePE::of(*database);
    PvGiContextForDbDatabase context{database.get()};
    PvSmartPtr<RecordingDevice> device = pvCreate<RecordingDevice>();
};

TEST_F(BaseProtocols, AnObjectOfAnotherClassIsRefused)
{
    const auto layer0 = layer(u"0");
    const auto model = pvDbFindLayoutNamed(*database, u"Model").safeOpenObject<PvDbLayout>();
    EXPECT_PV_ERROR(drawing.codePage(*layer0), PvResult::NotThatKindOfClass);
    EXPECT_PV_ERROR(PvDbBaseLayerPE::of(*layer0)->name(model.get()), PvResult::NotThatKindOfClass);
    EXPECT_PV_ERROR(PvDbBaseLayoutPE::of(*model)->name(*database), PvResult::NotThatKindOfClass);
    EXPECT_PV_ERROR(drawing.reserved(), PvResult::NotImplementedYet);
    PvGiTextStyle style;
    EXPECT_PV_ERROR(drawing.textStyle(layer0->objectId().stub(), style), PvResult::NotThatKindOfClass);
    EXPECT_FALSE(drawing.textStyle(nullptr, style));
    EXPECT_TRUE(drawing.textStyle(database->getTextStyleStandardId().stub(), style));
    EXPECT_PV_ERROR(drawing.abortTransaction(*database), PvResult::NoActiveTransactions);
    // Each protocol answers only for its own class.
    EXPECT_EQ(PvDbBaseLayoutPE::of(*layer0), nullptr);
    EXPECT_EQ(PvDbBaseDatabasePE::of(*model), nullptr);
}

TEST_F(BaseProtocols, ALayerIsReadAndChangedAsItWasOpened)
{
    const PvDbBaseLayerPE& layers = *PvDbBaseLayerPE::of(*layer(u"0"));
    EXPECT_EQ(layers.name(nullptr), PvString());
    EXPECT_FALSE(layers.isOff(nullptr));
    EXPECT_FALSE(layers.isFrozen(nullptr));

    const auto layer0 = layer(u"0");
    layers.setIsOff(*layer0, true);
    EXPECT_FALSE(layer0->isWriteEnabled());
    EXPECT_TRUE(layers.isOff(layer0.get()));

    const auto writable = layer(u"0", PvDbOpenMode::Write);
    layers.setIsFrozen(*writable, true);
    EXPECT_TRUE(writable->isWriteEnabled());
    EXPECT_TRUE(layers.isFrozen(writable.get()));
    EXPECT_EQ(layers.name(writable.get()), u"0");
}

TEST_F(BaseProtocols, ALinetypeIsFilledFromItsRecordAndTellsItsKind)
{
    auto dashed = pvCreate<PvDbLinetypeTableRecord>();
    dashed->setName(u"DASHED");
    dashed->setNumDashes(2);
    dashed->setDashAt(0, 0.5);
    dashed->setDashAt(1, -0.25);
    dashed->setPatternLength(0.75);
    const PvDbObjectId dashedId =
        database->getLinetypeTableId().safeOpenObject<PvDbSymbolTable>(PvDbOpenMode::Write)->add(dashed.get());
    dashed = nullptr;

    PvGiLinetype linetype;
    EXPECT_EQ(drawing.linetypeById(*database, dashedId.stub(), linetype), PvLinetypeKind::Own);
    ASSERT_EQ(linetype.dashes().size(), 2u);
    EXPECT_EQ(linetype.dashes()[1].length, -0.25);
    EXPECT_EQ(linetype.patternLength(), 0.75);

    // In model space the pattern is divided by the current annotation scale, 0.5 at 1:2.
    const auto half = pvCast<PvDbAnnotationScale>(pvDbAnnotationScales(*database).getContext(u"1:2"));
    ASSERT_TRUE(half);
    pvDbSetModelCannoscale(*database, half.get());
    drawing.linetypeById(*database, dashedId.stub(), linetype);
    EXPECT_EQ(linetype.dashes()[0].length, 1.0);
    EXPECT_EQ(linetype.patternLength(), 1.5);

    EXPECT_EQ(drawing.linetypeById(*database, database->getLinetypeByLayerId().stub(), linetype),
              PvLinetypeKind::ByLayer);
    EXPECT_EQ(linetype.patternLength(), 0.0);
    EXPECT_TRUE(linetype.dashes().empty());
    EXPECT_EQ(drawing.linetypeById(*database, database->getLinetypeByBlockId().stub(), linetype),
              PvLinetypeKind::ByBlock);
    EXPECT_EQ(drawing.linetypeById(*database, nullptr, linetype), std::nullopt);

    const auto layer0 = layer(u"0");
    EXPECT_TRUE(PvDbBaseLayerPE::of(*layer0)->linetype(*layer0, linetype));
    EXPECT_TRUE(linetype.dashes().empty());
}

TEST_F(BaseProtocols, ALayoutHasTheNamedViewsSavedForItWithTheirCorners)
{
    const PvDbObjectId sheetId = pvDbFindLayoutNamed(*database, u"Layout1");
    const auto table = database->getViewTableId().safeOpenObject<PvDbSymbolTable>(PvDbOpenMode::Write);
    const auto addView = [&](PvStringView name, PvGePoint2d center, double width, double height) {
        const auto view = pvCreate<PvDbViewTableRecord>();
        view->setName(PvString(name));
        view->setCenterPoint(center);
        view->setWidth(width);
        view->setHeight(height);
        table->add(view.get());
        return view;
    };
    addView(u"Front", {10, 20}, 6, 4);
    addView(u"Side", {0, 0}, 2, 2);
    const auto sheetView = addView(u"Sheet", {5, 5}, 4, 2);
    sheetView->setIsPaperspaceView(true);
    // A view keeps the layout that it was saved for ahead of its switches.
    pvDbViewInfoXrecord(*sheetView, true)
        ->setFromResBufChain(PvResBufChain().append(330, sheetId).append(290, false).append(293, false).head());

    struct Case {
        PvDbObjectId layoutId;
        std::vector<std::string> names;
        std::vector<PvGePoint3d> corners;
    };
    const Case cases[] = {
        {pvDbFindLayoutNamed(*database, u"Model"),
         {"Front", "Side"},
         {{13, 22, 0}, {7, 18, 0}, {1, 1, 0}, {-1, -1, 0}}},
        {sheetId, {"Sheet"}, {{7, 6, 0}, {3, 4, 0}}},
    };
    for (const Case& c : cases) {
        PvArray<PvString> names;
        PvArray<PvGePoint3d> corners;
        drawing.namedViews(*database, c.layoutId.stub(), names, corners);
        std::vector<std::string> found;
        for (const PvString& name : names)
            found.push_back(name.toUtf8());
        EXPECT_EQ(found, c.names);
        EXPECT_EQ(std::vector<PvGePoint3d>(corners.begin(), corners.end()), c.corners) << c.names.front();
    }
}

TEST_F(BaseProtocols, ATextIsReadInItsStylesCodePageOrElseInTheDrawings)
{
    database->header().stored().DWGCODEPAGE = PvCodePageIndex::Ansi1251;
    const auto font = pvCreate<PvShxFont>();
    ASSERT_EQ(font->initialize(regularShapeFont({{65, "A", {0x10}}})), PvResult::Ok);
    struct Case {
        PvCodePageIndex styleCodePage;
        const char16_t* text;
        char32_t code;
    };
    // Cyrillic capital A is 0xC0 in Windows 1251, Greek capital alpha 0xC1 in 1253.
    const Case cases[] = {{PvCodePageIndex::Undefined, u"\u0410", 0xC0}, {PvCodePageIndex::Ansi1253, u"\u0391", 0xC1}};
    for (const Case& c : cases) {
        PvGiTextStyle style;
        style.setLoadedFont(font);
        style.setCodePage(c.styleCodePage);
        const auto characters = drawing.createTextIterator(*database, c.text, -1, false, style);
        EXPECT_EQ(characters->nextChar(), c.code) << static_cast<int>(c.styleCodePage);
        EXPECT_EQ(characters->nextChar(), 0u);
    }
}

TEST_F(BaseProtocols, TheLayoutSettingsOfAnA4SheetCoverItInPoints)
{
    setA4LayoutPlot(pvDbCurrentLayoutId(*database).safeOpenObject<PvDbLayout>(PvDbOpenMode::Write)->editPageSetup());
    const auto helper = pvSetupActiveLayoutViews(*device, context);

    // 297 by 210 millimetres are 841.9 by 595.3 points.
    const PvGsDCRect sheet{{0, 0}, {841, 595}};
    EXPECT_EQ(drawing.applyLayoutSettings(*helper, *database), sheet);
    EXPECT_EQ(device->deviceRect(), sheet);
    EXPECT_NEAR(helper->activeView()->target().x, 148.5, 1e-9);
    EXPECT_PV_ERROR(drawing.applyLayoutSettings(*device, *database), PvResult::NotThatKindOfClass);
}

TEST_F(BaseProtocols, ZoomingToExtentsFitsTheActiveViewportsDrawingExactlyOrWithAMargin)
{
    addLine(database->getModelSpaceId(), {0, 0, 0}, {100, 50, 0});
    const auto helper = pvSetupActiveLayoutViews(*device, context);
    ASSERT_TRUE(helper->isKindOf<PvGsModelLayoutHelper>());
    const PvGsDCRect rect{{0, 0}, {200, 100}};
    for (const double margin : {1.0, 1.02}) {
        drawing.zoomToExtents(rect, *helper, *database, margin == 1.0);
        const PvGsView& view = *helper->activeView();
        EXPECT_EQ(device->deviceRect(), rect);
        EXPECT_NEAR(view.target().x, 50, 1e-6);
        EXPECT_NEAR(view.target().y, 25, 1e-6);
        EXPECT_NEAR(view.fieldWidth(), 100 * margin, 1e-6) << margin;
        EXPECT_NEAR(view.fieldHeight(), 50 * margin, 1e-6) << margin;
    }
    EXPECT_PV_ERROR(drawing.zoomToExtents(rect, *device, *database, true), PvResult::NotThatKindOfClass);
}

TEST_F(BaseProtocols, ASheetIsZoomedFromItsOverallViewportAndWithoutOneNotAtAll)
{
    const PvDbObjectId layoutId = pvDbFindLayoutNamed(*database, u"Layout1");
    pvDbSetCurrentLayout(*database, layoutId);
    addLine(layoutId.safeOpenObject<PvDbLayout>()->getBlockTableRecordId(), {10, 10, 0}, {110, 60, 0});
    const auto helper = pvCast<PvGsPaperLayoutHelper>(pvSetupActiveLayoutViews(*device, context));
    ASSERT_TRUE(helper);
    const PvGsDCRect rect{{0, 0}, {200, 100}};
    drawing.zoomToExtents(rect, *helper, *database, true);
    EXPECT_NEAR(helper->overallView()->target().x, 60, 1e-6);
    EXPECT_NEAR(helper->overallView()->fieldWidth(), 100, 1e-6);

    layoutId.safeOpenObject<PvDbLayout>()->overallVportId().safeOpenObject<PvDbViewport>(PvDbOpenMode::Write)->erase();
    EXPECT_PV_ERROR(drawing.zoomToExtents(rect, *helper, *database, true), PvResult::NullObjectId);
}

/// Finds the files of one folder only, and keeps the names it was asked for.
class FolderHost : public RecordingHost
{
public:
    explicit FolderHost(std::filesystem::path folder) : m_folder(std::move(folder)) {}

    PvString findFile(PvStringView name, const PvDbDatabase*, FindFileHint) override
    {
        const std::filesystem::path path = m_folder / PvString(name).toUtf8();
        return std::filesystem::is_regular_file(path) ? PvString::fromUtf8(path.string()) : PvString();
    }

private:
    std::filesystem::path m_folder;
};

TEST(BaseProtocolsOfAPlot, TheContextGetsThePlotStyleTableThatTheActiveLayoutPlotsWith)
{
    RunningKernel kernel;
    const TemporaryFolder folder;
    FolderHost host(folder.path());
    const auto database = pvCreate<PvDbDatabase>(&host);
    database->initialize();
    PvPsPlotStyleTable table;
    table.createPlotStyle(u"Thin");
    PvPsPlotStyleServices::savePlotStyleTable(
        *pvSystemServices().createFile(PvString::fromUtf8((folder.path() / "thin.stb").string()), PvFileAccess::Write,
                                       PvFileCreation::CreateAlways),
        table);

    struct Case {
        bool isPlot;
        bool plotsPlotStyles;
        const char16_t* styleSheet;
        bool loads;
    };
    const Case cases[] = {
        {true, true, u"thin.stb", true},     {false, true, u"thin.stb", false}, {true, false, u"thin.stb", false},
        {true, true, u"missing.stb", false}, {true, true, u"", false},
    };
    for (const Case& c : cases) {
        {
            const auto layout = pvDbCurrentLayoutId(*database).safeOpenObject<PvDbLayout>(PvDbOpenMode::Write);
            layout->editPageSetup().styleSheet = c.styleSheet;
            layout->setPlotPlotStyles(c.plotsPlotStyles);
        }
        PvGiContextForDbDatabase context(database.get());
        context.setPlotGeneration(c.isPlot);
        PvDbBaseDatabasePE::of(*database)->loadPlotStyleTable(context, *database);
        ASSERT_EQ(context.plotStyleTable().has_value(), c.loads) << PvString(c.styleSheet).toUtf8() << c.isPlot;
        if (c.loads) {
            EXPECT_NE(context.plotStyleTable()->findPlotStyle(u"Thin"), nullptr);
        }
    }
}

/// Each operation gives what the database's own function gives, on a drawing that another program wrote.
TEST(BaseProtocolsOfARealDrawing, AnswerAsTheDatabaseDoes)
{
    REQUIRE_REAL_DRAWINGS();
    RunningKernel kernel;
    RecordingHost host;
    const auto database = pvCreate<PvDbDatabase>(&host);
    const auto path = realDrawingsFolder() / "twins" / "circle-AC1021.dxf";
    pvDbReadFile(*database, pvSystemServices().createFile(PvString::fromUtf8(path.string())));
    const PvDbBaseDatabasePE& drawing = *PvDbBaseDatabasePE::of(*database);
    const PvDbHeader& header = database->header();

    EXPECT_EQ(drawing.getFilename(*database), database->getFilename());
    EXPECT_EQ(drawing.codePage(*database), static_cast<int>(header.getDWGCODEPAGE()));
    EXPECT_EQ(drawing.insUnits(*database), static_cast<int>(header.getINSUNITS()));
    EXPECT_EQ(drawing.measurement(*database), static_cast<int>(header.getMEASUREMENT()));
    EXPECT_EQ(drawing.fingerprintGuid(*database), header.getFINGERPRINTGUID());
    EXPECT_EQ(drawing.versionGuid(*database), header.getVERSIONGUID());
    EXPECT_EQ(drawing.creationTime(*database), header.getTDCREATE());
    EXPECT_EQ(drawing.updateTime(*database), header.getTDUPDATE());
    EXPECT_EQ(drawing.appServices(*database), &host);
    EXPECT_EQ(&drawing.formatter(*database), &database->feature<PvDbUnitsFormatter>());
    EXPECT_EQ(drawing.formatter(*database).formatLinear(2.5),
              database->feature<PvDbUnitsFormatter>().formatLinear(2.5));
    const auto viewports = pvCast<PvDbViewportTable>(drawing.viewportTable(*database));
    ASSERT_TRUE(viewports);
    EXPECT_EQ(viewports->objectId(), database->getViewportTableId());
    EXPECT_EQ(drawing.findLayoutIdNamed(*database, u"Model"), pvDbFindLayoutNamed(*database, u"Model").stub());
    EXPECT_EQ(drawing.findLayoutNamed(*database, u"No such layout"), nullptr);
    EXPECT_EQ(pvCast<PvDbLayout>(drawing.currentLayout(*database))->objectId(), pvDbCurrentLayoutId(*database));

    const auto model = drawing.modelLayout(*database);
    const PvDbBaseLayoutPE& layouts = *PvDbBaseLayoutPE::of(*model);
    EXPECT_TRUE(layouts.isModelLayout(*model));
    EXPECT_EQ(layouts.name(*model), u"Model");
    EXPECT_EQ(layouts.layoutIdOfBlock(*model), pvCast<PvDbLayout>(model)->objectId().stub());

    std::vector<std::string> layoutNames;
    const auto layoutWalk = drawing.newLayoutIterator(*database);
    for (; !layoutWalk->done(); layoutWalk->next()) {
        const auto object = layoutWalk->object();
        const PvDbLayout& layout = *pvCast<PvDbLayout>(object);
        layoutNames.push_back(layouts.name(layout).toUtf8());
        SCOPED_TRACE(layoutNames.back());
        EXPECT_EQ(layouts.isModelLayout(layout), layoutNames.back() == "Model");
        EXPECT_EQ(layouts.blockTableRecordId(layout), layout.getBlockTableRecordId().stub());
        EXPECT_EQ(layouts.paperName(layout), layout.getCanonicalMediaName());
        EXPECT_EQ(layouts.plotPaperSize(layout).x, layout.getPlotPaperSize().width);
        EXPECT_EQ(layouts.paperSize(layout).y, layout.getPlotPaperSize().height);
        EXPECT_EQ(layouts.leftMargin(layout), layout.getPlotPaperMargins().left);
        EXPECT_EQ(layouts.topMargin(layout), layout.getPlotPaperMargins().top);
        EXPECT_EQ(layouts.plotRotation(layout), static_cast<int>(layout.plotRotation()));
        EXPECT_EQ(layouts.plotType(layout), static_cast<std::int16_t>(layout.plotType()));
        EXPECT_EQ(layouts.useStandardScale(layout), layout.useStandardScale());
        EXPECT_EQ(layouts.stdScale(layout), layout.getStdScale());
        EXPECT_EQ(layouts.customPrintScale(layout).y, layout.getCustomPrintScale().denominator);
        EXPECT_EQ(layouts.plotOrigin(layout), layout.getPlotOrigin());
        EXPECT_EQ(layouts.psltscale(layout), layout.getPSLTSCALE());
        EXPECT_EQ(layouts.isOverallVPortErased(layout), layout.overallVportId().isErased());
    }
    EXPECT_EQ(layoutNames.size(), pvDbCountLayouts(*database));

    const std::string paper = layoutNames.front() == "Model" ? layoutNames.back() : layoutNames.front();
    drawing.setCurrentLayout(*database, PvString::fromUtf8(paper));
    EXPECT_EQ(pvDbFindActiveLayout(*database), PvString::fromUtf8(paper));

    // The context it makes draws this drawing; the views it sets up show the current layout, or the one asked for.
    const auto context = drawing.createGiContext(*database);
    ASSERT_TRUE(pvCast<PvGiContextForDbDatabase>(context));
    EXPECT_EQ(pvCast<PvGiContextForDbDatabase>(context)->drawing(), database.get());
    const auto sheetViews =
        pvCast<PvGsLayoutHelper>(drawing.setupActiveLayoutViews(*pvCreate<RecordingDevice>(), *context));
    ASSERT_TRUE(sheetViews);
    EXPECT_EQ(sheetViews->layoutId(), pvDbCurrentLayoutId(*database));
    EXPECT_TRUE(sheetViews->isKindOf<PvGsPaperLayoutHelper>());
    const PvDbObjectId modelId = pvDbFindLayoutNamed(*database, u"Model");
    const auto modelViews =
        pvCast<PvGsLayoutHelper>(drawing.setupLayoutViews(*pvCreate<RecordingDevice>(), *context, modelId.stub()));
    ASSERT_TRUE(modelViews);
    EXPECT_EQ(modelViews->layoutId(), modelId);

    std::size_t layerCount = 0;
    const auto layerWalk = drawing.newLayerIterator(*database);
    for (; !layerWalk->done(); layerWalk->next()) {
        EXPECT_FALSE(PvDbBaseLayerPE::of(*layerWalk->object())->name(layerWalk->object().get()).isEmpty());
        ++layerCount;
    }
    std::size_t recordCount = 0;
    const auto table = database->getLayerTableId().safeOpenObject<PvDbSymbolTable>();
    for (PvDbSymbolTableIterator records(*table); !records.done(); records.step())
        ++recordCount;
    EXPECT_EQ(layerCount, recordCount);
    EXPECT_GT(layerCount, 0u);
}

} // namespace

/// The drawing's DISPSILH asks wireframe views for the outlines of curved faces.
TEST_F(BaseProtocols, SilhouettesAreShownWhereTheDrawingAsks)
{
    EXPECT_FALSE(context.displaySilhouettes());
    database->header().setDISPSILH(true);
    EXPECT_TRUE(context.displaySilhouettes());
}
