#include "kernel/layout/rendering/PvGsLayoutHelper.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbCircle.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/materials/PvDbMaterial.h"
#include "kernel/db/tables/layers/PvDbLayerTable.h"
#include "kernel/db/tables/views/PvDbViewportTable.h"
#include "kernel/db/tables/views/PvDbViewportTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/geometry/PvGeExtents2d.h"
#include "kernel/geometry/polygons/PvGeRing.h"
#include "kernel/gi/traits/PvGiContextualColors.h"
#include "kernel/gs/model/PvGsBaseModel.h"
#include "kernel/gs/model/PvGsContainerNode.h"
#include "kernel/gs/model/PvGsMaterialNode.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"
#include "kernel/layout/rendering/PvLineweightPixels.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "kernel/runtime/PvScopeExit.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/gs/RecordingDevice.h"
#include "tests/support/ExpectError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

class LayoutViews : public testing::Test
{
protected:
    /// The first paper layout, with its viewports erased.
    PvDbObjectId sheetWithoutViewports(bool isMetric)
    {
        drawing->initialize(isMetric);
        const PvDbObjectId layoutId = pvDbFindLayoutNamed(*drawing, u"Layout1");
        const auto layout = layoutId.safeOpenObject<PvDbLayout>();
        for (PvDbObjectId id = layout->overallVportId(); !id.isNull(); id = layout->overallVportId())
            id.safeOpenObject<PvDbViewport>(PvDbOpenMode::Write)->erase();
        return layoutId;
    }

    PvSmartPtr<PvDbViewport> overallViewport(PvDbObjectId layoutId) const
    {
        return layoutId.safeOpenObject<PvDbLayout>()->overallVportId().safeOpenObject<PvDbViewport>();
    }

    /// A viewport of 10 by 10 on the layout's sheet.
    PvDbObjectId addSheetViewport(PvDbObjectId layoutId, bool isOn = true)
    {
        const auto sheet =
            layoutId.safeOpenObject<PvDbLayout>()->getBlockTableRecordId().safeOpenObject<PvDbBlockTableRecord>(
                PvDbOpenMode::Write);
        const PvSmartPtr<PvDbViewport> viewport = pvCreate<PvDbViewport>();
        viewport->applyDatabaseDefaults(drawing.get());
        viewport->setWidth(10);
        viewport->setHeight(10);
        viewport->setViewHeight(10);
        const PvDbObjectId id = sheet->appendEntity(viewport);
        if (!isOn)
            viewport->setOff();
        return id;
    }

    PvDbObjectId activeRecordId() const
    {
        return drawing->getViewportTableId().safeOpenObject<PvDbViewportTable>()->getActiveViewportId();
    }

    RunningKernel kernel;
    RecordingHost host;
    PvDbDatabasePtr drawing = pvCreate<PvDbDatabase>(&host);
    PvGiContextForDbDatabase context{drawing.get()};
    PvSmartPtr<RecordingDevice> device = pvCreate<RecordingDevice>();
};

TEST_F(LayoutViews, ASheetThatLostItsOverallViewportGetsOneSizedForItsUnits)
{
    struct Case {
        bool isMetric;
        double width;
        double height;
    };
    for (const Case& c : {Case{true, 205.6, 156.0}, Case{false, 8.4, 6.4}}) {
        SCOPED_TRACE(c.isMetric ? "metric" : "imperial");
        // A device's views hold ids of the drawing they show, so each drawing gets a device of its own.
        device = pvCreate<RecordingDevice>();
        drawing = pvCreate<PvDbDatabase>(&host);
        context.setDatabase(drawing.get());
        const PvDbObjectId layoutId = sheetWithoutViewports(c.isMetric);
        const PvSmartPtr<PvGsLayoutHelper> helper = pvSetupPaperLayoutViews(*device, layoutId, context);

        const PvSmartPtr<PvDbViewport> overall = overallViewport(layoutId);
        EXPECT_EQ(overall->ownerId(), layoutId.safeOpenObject<PvDbLayout>()->getBlockTableRecordId());
        EXPECT_DOUBLE_EQ(overall->width(), c.width);
        EXPECT_DOUBLE_EQ(overall->height(), c.height);
        EXPECT_DOUBLE_EQ(overall->viewHeight(), c.height);
        EXPECT_EQ(PvGsLayoutHelper::viewportIdOf(*pvCast<PvGsPaperLayoutHelper>(helper)->overallView()),
                  overall->objectId());
    }
}

TEST_F(LayoutViews, ANewOverallViewportShowsAllThatLiesOnTheSheet)
{
    const PvDbObjectId layoutId = sheetWithoutViewports(true);
    {
        const auto sheet =
            layoutId.safeOpenObject<PvDbLayout>()->getBlockTableRecordId().safeOpenObject<PvDbBlockTableRecord>(
                PvDbOpenMode::Write);
        const PvSmartPtr<PvDbLine> line = pvCreate<PvDbLine>(PvGePoint3d(0, 0, 0), PvGePoint3d(1000, 500, 0));
        line->applyDatabaseDefaults(drawing.get());
        sheet->appendEntity(line);
    }
    pvSetupPaperLayoutViews(*device, layoutId, context);

    const PvSmartPtr<PvDbViewport> overall = overallViewport(layoutId);
    EXPECT_EQ(overall->viewCenter(), PvGePoint2d(500, 250));
    // The line is wider than the viewport's proportions: its width decides, with a margin.
    EXPECT_DOUBLE_EQ(overall->viewHeight(), 1000 / (205.6 / 156.0) * 1.02);
}

TEST_F(LayoutViews, ASheetWithItsOverallViewportKeepsIt)
{
    const PvDbObjectId layoutId = sheetWithoutViewports(true);
    pvSetupPaperLayoutViews(*device, layoutId, context);
    const PvDbObjectId first = layoutId.safeOpenObject<PvDbLayout>()->overallVportId();
    pvSetupPaperLayoutViews(*device, layoutId, context);
    EXPECT_EQ(layoutId.safeOpenObject<PvDbLayout>()->overallVportId(), first);
}

/// Viewports that are off keep a view, hidden, so that turning them on needs no new set-up.
TEST_F(LayoutViews, AViewportThatIsOffHasAHiddenView)
{
    drawing->initialize(true);
    const PvDbObjectId layoutId = pvDbFindLayoutNamed(*drawing, u"Layout1");
    PvDbObjectIdArray viewports;
    for (const bool isOn : {true, false, true})
        viewports.push_back(addSheetViewport(layoutId, isOn));
    const PvSmartPtr<PvGsLayoutHelper> helper = pvSetupPaperLayoutViews(*device, layoutId, context);

    std::map<PvDbObjectId, bool> visible;
    for (const PvSmartPtr<PvGsView>& view : device->views())
        visible[PvGsLayoutHelper::viewportIdOf(*view)] = view->isVisible();
    ASSERT_EQ(visible.count(viewports[1]), 1u);
    EXPECT_FALSE(visible[viewports[1]]);
    EXPECT_TRUE(visible[viewports[0]]);
    EXPECT_TRUE(visible[viewports[2]]);
}

/// A sheet without paper gets the default paper and is plotted to its extents; its limits are the paper's corners.
TEST_F(LayoutViews, ASheetWithoutPaperGetsTheDefaultPaperAndItsLimits)
{
    drawing->initialize(true);
    const PvDbObjectId layoutId = pvDbFindLayoutNamed(*drawing, u"Layout1");
    layoutId.safeOpenObject<PvDbLayout>(PvDbOpenMode::Write)->editPageSetup().paperSize = {0, 297};
    pvSetupPaperLayoutViews(*device, layoutId, context);

    const auto layout = layoutId.safeOpenObject<PvDbLayout>();
    EXPECT_EQ(layout->getPlotPaperSize(), (PvPaperSize{210, 297}));
    EXPECT_EQ(layout->plotType(), PvPlotType::Extents);
    EXPECT_TRUE(layout->pageSetup().isScaledToFit());
    // A4 upright, turned on its side: 297 wide, with the top margin of 20 on the left and the left one of 7.5 below.
    EXPECT_EQ(drawing->header().getPLIMMIN(), PvGePoint2d(-20, -7.5));
    EXPECT_EQ(drawing->header().getPLIMMAX(), PvGePoint2d(277, 202.5));
}

// The helper is the device that the caller draws with; the views are those of the device that it wraps, and each
// follows the viewport that it shows.

TEST_F(LayoutViews, TheHelperWrapsTheDeviceAndItsViews)
{
    drawing->initialize(true);
    const PvSmartPtr<PvGsLayoutHelper> helper = pvSetupModelLayoutViews(*device, context);
    ASSERT_EQ(helper->numViews(), 1u);
    EXPECT_EQ(helper->viewAt(0), device->viewAt(0));
    EXPECT_EQ(&helper->underlyingDevice(), device.get());
    helper->onSize({{0, 0}, {30, 20}});
    EXPECT_EQ(device->deviceRect(), PvGsDCRect({{0, 0}, {30, 20}}));
}

TEST_F(LayoutViews, AViewFollowsItsTiledViewportUntilItIsErased)
{
    drawing->initialize(true);
    const PvSmartPtr<PvGsLayoutHelper> helper = pvSetupModelLayoutViews(*device, context);
    const PvSmartPtr<PvGsView> view = helper->activeView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(activeRecordId().safeOpenObject<PvDbViewportTableRecord>()->gsView(), view.get());

    activeRecordId().safeOpenObject<PvDbViewportTableRecord>(PvDbOpenMode::Write)->setLensLength(85);
    EXPECT_DOUBLE_EQ(view->lensLength(), 85);

    helper->eraseView(*view);
    EXPECT_EQ(helper->activeView(), nullptr);
    EXPECT_EQ(activeRecordId().safeOpenObject<PvDbViewportTableRecord>()->gsView(), nullptr);
    activeRecordId().safeOpenObject<PvDbViewportTableRecord>(PvDbOpenMode::Write)->setLensLength(35);
    EXPECT_DOUBLE_EQ(view->lensLength(), 85) << "a view that the helper no longer holds";
}

TEST_F(LayoutViews, SwitchingOffAViewportHidesItsView)
{
    drawing->initialize(true);
    const PvDbObjectId layoutId = pvDbFindLayoutNamed(*drawing, u"Layout1");
    const PvDbObjectId viewportId = addSheetViewport(layoutId);
    const PvSmartPtr<PvGsLayoutHelper> helper = pvSetupPaperLayoutViews(*device, layoutId, context);
    PvGsView* view = viewportId.safeOpenObject<PvDbViewport>()->gsView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(PvGsLayoutHelper::viewportIdOf(*view), viewportId);

    viewportId.safeOpenObject<PvDbViewport>(PvDbOpenMode::Write)->setOff();
    EXPECT_FALSE(view->isVisible());
    viewportId.safeOpenObject<PvDbViewport>(PvDbOpenMode::Write)->setOn();
    EXPECT_TRUE(view->isVisible());
}

/// The view of an erased viewport leaves the device, and comes back to its place with the viewport.
TEST_F(LayoutViews, AnErasedViewportsViewWaitsOffTheDeviceUntilTheViewportIsUnerased)
{
    const PvDbObjectId layoutId = sheetWithoutViewports(true);
    PvDbObjectIdArray viewports;
    for (int count = 0; count < 4; ++count)
        viewports.push_back(addSheetViewport(layoutId)); // the first is the sheet's own
    const PvSmartPtr<PvGsLayoutHelper> helper = pvSetupPaperLayoutViews(*device, layoutId, context);
    const std::size_t viewCount = helper->numViews();
    const PvSmartPtr<PvGsView> view = viewports[2].safeOpenObject<PvDbViewport>()->gsView();
    ASSERT_NE(view, nullptr);
    const auto place = [&] {
        const auto& views = helper->views();
        return std::find(views.begin(), views.end(), view) - views.begin();
    };
    const std::ptrdiff_t index = place();

    // Undo keeps what it takes to unerase it.
    TestDatabase::beginUndoStep(*drawing);
    viewports[2].safeOpenObject(PvDbOpenMode::Write)->erase();
    EXPECT_EQ(helper->numViews(), viewCount - 1);
    EXPECT_EQ(place(), std::ptrdiff_t(helper->numViews())) << "not among the views";

    viewports[2].safeOpenObject(PvDbOpenMode::Write, true)->erase(false);
    EXPECT_EQ(helper->numViews(), viewCount);
    EXPECT_EQ(place(), index);
    viewports[2].safeOpenObject<PvDbViewport>(PvDbOpenMode::Write)->setLensLength(85);
    EXPECT_DOUBLE_EQ(view->lensLength(), 85) << "it follows its viewport again";
}

/// A viewport that is added to the sheet once its views are set up gets a view, drawn before what lies on the paper.
TEST_F(LayoutViews, AViewportAddedLaterGetsAViewUnderTheTopView)
{
    const PvDbObjectId layoutId = sheetWithoutViewports(true);
    addSheetViewport(layoutId);
    addSheetViewport(layoutId);
    ASSERT_TRUE(layoutId.safeOpenObject<PvDbLayout>()->drawViewportsFirst());
    const auto helper = pvCast<PvGsPaperLayoutHelper>(pvSetupPaperLayoutViews(*device, layoutId, context));
    ASSERT_NE(helper->topView(), nullptr);
    const std::size_t viewCount = helper->numViews();

    const auto other =
        pvCast<PvGsPaperLayoutHelper>(pvSetupPaperLayoutViews(*pvCreate<RecordingDevice>(), layoutId, context));

    const PvDbObjectId added = addSheetViewport(layoutId);
    for (const PvSmartPtr<PvGsPaperLayoutHelper>& sheet : {helper, other}) {
        EXPECT_EQ(sheet->numViews(), viewCount + 1);
        PvGsView* view = sheet->viewAt(viewCount - 1);
        EXPECT_EQ(PvGsLayoutHelper::viewportIdOf(*view), added) << "each helper has a view of its own";
        EXPECT_EQ(sheet->viewAt(viewCount), sheet->topView()) << "the top view stays last";
    }
}

TEST_F(LayoutViews, AChangeToTheDrawingRedrawsTheDevice)
{
    drawing->initialize(true);
    const PvSmartPtr<PvGsLayoutHelper> helper = pvSetupModelLayoutViews(*device, context);
    device->setValid(true);
    const PvSmartPtr<PvDbLine> line = pvCreate<PvDbLine>(PvGePoint3d(0, 0, 0), PvGePoint3d(1, 1, 0));
    line->applyDatabaseDefaults(drawing.get());
    drawing->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)->appendEntity(line);
    EXPECT_TRUE(device->isWhollyInvalid());
}

TEST_F(LayoutViews, TheModelThatTheViewsDrawThroughHearsOfChangedAndErasedMaterials)
{
    drawing->initialize(true);
    device->hasMetafiles = true;
    const PvDbObjectId brickId = drawing->getMaterialDictionaryId(true)
                                     .safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write)
                                     ->setAt(u"Brick", pvCreate<PvDbMaterial>().get());
    // An id of a referenced drawing that stands for the brick, as those of a bound reference do.
    TestDatabase referenced;
    const PvDbObjectId standIn = referenced.add();
    standIn.stub()->redirectTo(brickId.stub());
    context.setUseGsModel(true);
    const PvSmartPtr<PvGsLayoutHelper> helper = pvSetupModelLayoutViews(*device, context);
    helper->onSize({{0, 0}, {30, 20}});
    auto* const model = dynamic_cast<PvGsBaseModel*>(helper->gsModel());
    ASSERT_NE(model, nullptr);
    RecordingView& view = device->recordingView();

    // Where the view looks, since what lies outside it is not played.
    auto modelSpace = drawing->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
    for (const PvDbObjectId material : {brickId, standIn}) {
        const auto line = pvCreate<PvDbLine>(view.target(), view.target() + PvGeVector3d(1, 1, 0));
        line->applyDatabaseDefaults(drawing.get());
        line->setMaterial(material);
        modelSpace->appendEntity(line);
    }
    modelSpace.reset();
    const auto redraw = [&] {
        view.playedMaterials.clear();
        helper->update();
        return view.playedMaterials;
    };
    const std::vector<PvDbStub*> inBrick{brickId.stub(), brickId.stub()};
    EXPECT_EQ(redraw(), inBrick);
    EXPECT_EQ(model->materialCache().nodeCount(), 1u) << "the stand-in finds the brick's node";
    const std::size_t recorded = model->recordingCount();

    brickId.safeOpenObject<PvDbMaterial>(PvDbOpenMode::Write)->setReflectivity(0.5);
    EXPECT_EQ(redraw(), inBrick);
    EXPECT_EQ(model->materialCache().find(brickId.stub())->traits().reflectivity, 0.5);
    EXPECT_EQ(model->recordingCount(), recorded) << "the lines play the changed material without being drawn again";

    brickId.safeOpenObject(PvDbOpenMode::Write)->erase();
    EXPECT_EQ(model->materialCache().nodeCount(), 0u);
    EXPECT_EQ(redraw(), (std::vector<PvDbStub*>{nullptr, nullptr}));
    EXPECT_EQ(model->recordingCount(), recorded + 2) << "what played the erased material is drawn again";
}

TEST_F(LayoutViews, AHelperOutlivesItsDrawing)
{
    drawing->initialize(true);
    const PvSmartPtr<PvGsLayoutHelper> helper = pvSetupModelLayoutViews(*device, context);
    const PvDbObjectId layoutId = pvDbFindLayoutNamed(*drawing, u"Layout1");
    addSheetViewport(layoutId);
    addSheetViewport(layoutId);
    PvSmartPtr<PvGsLayoutHelper> sheet = pvSetupPaperLayoutViews(*pvCreate<RecordingDevice>(), layoutId, context);
    ASSERT_NE(pvCast<PvGsPaperLayoutHelper>(sheet)->topView(), nullptr);
    context.setDatabase(nullptr);
    drawing.reset();
    EXPECT_EQ(helper->numViews(), 1u);
    EXPECT_TRUE(helper->layoutId().isNull());
    sheet->onSize({{0, 0}, {30, 20}});
    sheet->update();
    sheet.reset();
}

TEST_F(LayoutViews, TheHelpersOfADrawingShareOneCacheWhileAnyOfThemLives)
{
    drawing->initialize(true);
    context.setUseGsModel(true);
    PvSmartPtr<PvGsLayoutHelper> model = pvSetupModelLayoutViews(*device, context);
    const PvSmartPtr<PvGsPaperLayoutHelper> sheet = pvCast<PvGsPaperLayoutHelper>(
        pvSetupLayoutViews(pvDbFindLayoutNamed(*drawing, u"Layout1"), *pvCreate<RecordingDevice>(), context));
    ASSERT_NE(model->gsModel(), nullptr);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->gsModel(), model->gsModel());
    EXPECT_EQ(sheet->overallView()->drawables().front().model, model->gsModel());

    const PvSmartPtr<PvGsModel> shared = model->gsModel();
    model.reset();
    EXPECT_EQ(pvSetupModelLayoutViews(*pvCreate<RecordingDevice>(), context)->gsModel(), shared.get())
        << "the sheet's helper still holds it";
}

TEST_F(LayoutViews, ACacheServesOnlyTheKindOfDrawingThatItsContextMadeItFor)
{
    drawing->initialize(true);
    context.setUseGsModel(true);
    const PvSmartPtr<PvGsLayoutHelper> screen = pvSetupModelLayoutViews(*device, context);
    context.setPlotGeneration(true);
    EXPECT_EQ(pvSetupModelLayoutViews(*pvCreate<RecordingDevice>(), context)->gsModel(), nullptr);

    PvGiContextForDbDatabase other{drawing.get()};
    other.setUseGsModel(true);
    other.setPlotGeneration(true);
    EXPECT_EQ(pvSetupModelLayoutViews(*pvCreate<RecordingDevice>(), other)->gsModel(), screen->gsModel());
    PvGiContextForDbDatabase without{drawing.get()};
    EXPECT_EQ(pvSetupModelLayoutViews(*pvCreate<RecordingDevice>(), without)->gsModel(), nullptr);
}

TEST_F(LayoutViews, ThroughTheCacheAChangedEntityAloneIsDrawnAgain)
{
    drawing->initialize(true);
    context.setUseGsModel(true);
    const auto addLine = [&](const PvGePoint3d& end) {
        const PvSmartPtr<PvDbLine> line = pvCreate<PvDbLine>(PvGePoint3d(0, 0, 0), end);
        line->applyDatabaseDefaults(drawing.get());
        return drawing->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)->appendEntity(line);
    };
    const PvDbObjectId changed = addLine({1, 1, 0});
    addLine({1, 2, 0});
    const PvSmartPtr<PvGsLayoutHelper> helper = pvSetupModelLayoutViews(*device, context);
    const auto* cache = dynamic_cast<const PvGsBaseModel*>(helper->gsModel());
    ASSERT_NE(cache, nullptr);
    helper->update();
    const std::size_t recorded = cache->recordingCount();
    EXPECT_EQ(recorded, 2u);

    changed.safeOpenObject<PvDbLine>(PvDbOpenMode::Write)->setEndPoint({2, 2, 0});
    EXPECT_FALSE(device->isValid());
    helper->update();
    EXPECT_EQ(cache->recordingCount(), recorded + 1);

    addLine({3, 1, 0});
    helper->update();
    EXPECT_EQ(cache->recordingCount(), recorded + 2);
}

/// The cache lists a drawing's entities in drawing order; one that comes back from being erased finds its place again.
TEST_F(LayoutViews, AnUnerasedEntityTakesItsPlaceInTheCacheAgainAndAnAppendedOneComesLast)
{
    drawing->initialize(true);
    context.setUseGsModel(true);
    const auto addLine = [&](double y) {
        const PvSmartPtr<PvDbLine> line = pvCreate<PvDbLine>(PvGePoint3d(0, y, 0), PvGePoint3d(1, y, 0));
        line->applyDatabaseDefaults(drawing.get());
        return drawing->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)->appendEntity(line);
    };
    PvDbObjectIdArray lines{addLine(0), addLine(1), addLine(2)};
    const PvSmartPtr<PvGsLayoutHelper> helper = pvSetupModelLayoutViews(*device, context);
    auto* const cache = dynamic_cast<PvGsBaseModel*>(helper->gsModel());
    ASSERT_NE(cache, nullptr);
    helper->update();
    auto* const root = dynamic_cast<PvGsContainerNode*>(
        cache->getCachedNodeOrCreate(*drawing->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>()));
    ASSERT_NE(root, nullptr);
    const auto listed = [&] {
        PvDbObjectIdArray order;
        for (std::size_t i = 0; i < root->childCount(); ++i)
            for (const PvDbObjectId id : lines)
                if (cache->findNode(*id.safeOpenObject(PvDbOpenMode::Read, true)) == &root->child(i))
                    order.push_back(id);
        return order;
    };

    // Undo keeps what it takes to unerase it.
    TestDatabase::beginUndoStep(*drawing);
    lines[1].safeOpenObject(PvDbOpenMode::Write)->erase();
    helper->update();
    lines[1].safeOpenObject(PvDbOpenMode::Write, true)->erase(false);
    EXPECT_EQ(cache->addMode(), PvGsBaseModel::kAddAtHead);
    EXPECT_TRUE(root->isOutOfDrawingOrder());
    helper->update();
    EXPECT_EQ(listed(), lines) << "the next update puts the unerased line back between the others";

    lines.push_back(addLine(3));
    EXPECT_EQ(cache->addMode(), 0);
    helper->update();
    EXPECT_EQ(listed(), lines);
}

/// A context of the views that opens nothing, as one bound to no drawing does.
class BlindContext : public PvGiContextForDbDatabase
{
public:
    using PvGiContextForDbDatabase::PvGiContextForDbDatabase;
    PvSmartPtr<PvGiDrawable> openDrawable(PvDbStub*) override { return nullptr; }
};

TEST_F(LayoutViews, TheSharedCacheOpensTheDrawablesOfItsNodesItselfWhateverTheViewsContexts)
{
    drawing->initialize(true);
    BlindContext blind{drawing.get()};
    blind.setUseGsModel(true);
    const PvSmartPtr<PvGsLayoutHelper> helper = pvSetupModelLayoutViews(*device, blind);
    // The device outlives this test's context: its views and their cache go first, and the device lets go of it.
    const PvScopeExit eraseViews([&] {
        helper->eraseAllViews();
        device->setUserGiContext(nullptr);
    });
    ASSERT_NE(helper->gsModel(), nullptr);
    const PvDbObjectId modelSpace = drawing->getModelSpaceId();
    EXPECT_EQ(helper->gsModel()->openDrawable(modelSpace.stub()), modelSpace.safeOpenObject());
}

TEST_F(LayoutViews, WhileNoViewWasMadeActiveTheFirstViewIsTheActiveOne)
{
    drawing->initialize(true);
    {
        const auto table = drawing->getViewportTableId().safeOpenObject<PvDbViewportTable>(PvDbOpenMode::Write);
        const auto record = pvCreate<PvDbViewportTableRecord>();
        record->setName(u"*Active");
        table->add(record.get());
    }
    const PvSmartPtr<PvGsLayoutHelper> helper = pvSetupModelLayoutViews(*device, context);
    ASSERT_EQ(helper->numViews(), 2u);
    PvGsView& active = *helper->activeView();
    EXPECT_EQ(PvGsLayoutHelper::viewportIdOf(active), activeRecordId());
    helper->eraseView(active);
    EXPECT_EQ(helper->activeView(), helper->viewAt(0));
    helper->eraseAllViews();
    EXPECT_EQ(helper->activeView(), nullptr);
}

TEST_F(LayoutViews, ASheetsLineweightsAreAsWideAsOnItsPaper)
{
    drawing->initialize(true);
    const PvDbObjectId layoutId = pvDbFindLayoutNamed(*drawing, u"Layout1");
    const auto sheetWith = [&](double numerator, double denominator, bool scalesLineweights) {
        const auto layout = layoutId.safeOpenObject<PvDbLayout>(PvDbOpenMode::Write);
        PvPageSetup& setup = layout->editPageSetup();
        setup.flags.set(PvPageSetup::Flag::UseStandardScale, false);
        setup.flags.set(PvPageSetup::Flag::PrintLineweights);
        setup.flags.set(PvPageSetup::Flag::ScaleLineweights, scalesLineweights);
        setup.paperUnits = PvPlotPaperUnits::Millimeters;
        setup.customScale = {numerator, denominator};
    };
    context.setPlotGeneration(true);
    const auto helper = pvCast<PvGsPaperLayoutHelper>(pvSetupPaperLayoutViews(*device, layoutId, context));
    helper->onSize({{0, 0}, {200, 100}});
    // The overall view shows the sheet at some pixels to its unit; a millimetre of paper is 1/f of those units.
    const double pixelsPerUnit = 200 / helper->overallView()->fieldWidth();

    sheetWith(1, 2, false);
    EXPECT_NEAR(helper->lineweightToDcScale(), pixelsPerUnit * 2 / 100, 1e-9);
    sheetWith(1, 2, true);
    EXPECT_NEAR(helper->lineweightToDcScale(), pixelsPerUnit / 100, 1e-9) << "on the drawing's scale";
    sheetWith(0, 1, false);
    EXPECT_NEAR(helper->lineweightToDcScale(), pixelsPerUnit / 100, 1e-9) << "a scale of nothing counts as 1";
    // Scaled to fit, the plot draws the overall view's field on the printable paper, whatever scale the layout keeps:
    // the validator takes that from the header's extents, which a file may leave stale or missing. Paper of 400 by 300
    // millimetres turned a quarter is 300 wide and 400 high under the sheet.
    const PvGsView& overall = *helper->overallView();
    const struct {
        PvPlotRotation rotation;
        PvPlotPaperUnits units;
        double fitted;
    } fits[] = {
        {PvPlotRotation::Degrees0, PvPlotPaperUnits::Millimeters,
         std::min(400 / overall.fieldWidth(), 300 / overall.fieldHeight())},
        {PvPlotRotation::Degrees0, PvPlotPaperUnits::Inches,
         std::min(400 / overall.fieldWidth(), 300 / overall.fieldHeight())},
        {PvPlotRotation::Degrees90, PvPlotPaperUnits::Millimeters,
         std::min(300 / overall.fieldWidth(), 400 / overall.fieldHeight())},
    };
    for (const auto& fit : fits) {
        {
            const auto layout = layoutId.safeOpenObject<PvDbLayout>(PvDbOpenMode::Write);
            PvPageSetup& setup = layout->editPageSetup();
            setup.flags.set(PvPageSetup::Flag::UseStandardScale);
            setup.stdScaleType = PvStdScaleType::ScaledToFit;
            setup.stdScale = 1;
            setup.paperSize = {400, 300};
            setup.margins = {};
            setup.rotation = fit.rotation;
            setup.paperUnits = fit.units;
        }
        EXPECT_NEAR(helper->lineweightToDcScale(), pixelsPerUnit / fit.fitted / 100, 1e-9)
            << static_cast<int>(fit.rotation) << " " << static_cast<int>(fit.units);
    }
    layoutId.safeOpenObject<PvDbLayout>(PvDbOpenMode::Write)->setPrintLineweights(false);
    EXPECT_EQ(helper->lineweightToDcScale(), 0.0);

    context.setPlotGeneration(false);
    drawing->header().setLWDISPLAY(false);
    helper->update();
    for (const PvSmartPtr<PvGsView>& view : helper->views())
        EXPECT_EQ(view->lineweights().scale, 0.0) << "a screen that shows no lineweights";
}

/// An application's context that gives its views colours of their own.
class ColoringContext : public PvGiContextForDbDatabase
{
public:
    explicit ColoringContext(PvDbDatabase* database) : PvGiContextForDbDatabase(database)
    {
        setGivesContextualColors(true);
    }
};

TEST_F(LayoutViews, ViewsOfAContextThatGivesColorsHaveColorsForTheKindOfViewTheyBecome)
{
    using Kind = PvGiContextualColorsImpl::Kind;
    drawing->initialize(true);
    EXPECT_EQ(
        pvSetupModelLayoutViews(*pvCreate<RecordingDevice>(), context)->activeView()->clientViewInfo().contextualColors,
        nullptr);

    // Its views hold the context, which must outlive their devices.
    ColoringContext coloring(drawing.get());
    const auto coloredDevice = pvCreate<RecordingDevice>();
    const PvSmartPtr<PvGsLayoutHelper> model = pvSetupModelLayoutViews(*coloredDevice, coloring);
    PvGsView& view = *model->activeView();
    ASSERT_NE(view.clientViewInfo().contextualColors, nullptr);
    const auto tableOf = [](const PvGsView& view) {
        return pvCast<PvGiContextualColorsImpl>(view.clientViewInfo().contextualColors);
    };
    const auto kindNow = [&] {
        model->update();
        return tableOf(view)->contextKind();
    };
    EXPECT_EQ(kindNow(), Kind::ModelSpace2d);
    view.setMode(PvGiRenderMode::GouraudShaded);
    EXPECT_EQ(kindNow(), Kind::Parallel3d);
    view.setView({0, 0, 10}, {0, 0, 0}, {0, 1, 0}, 10, 10, PvGsProjection::Perspective);
    EXPECT_EQ(kindNow(), Kind::Perspective3d);
    PvGiContextualColorsImpl perspective;
    perspective.setContextKind(Kind::Perspective3d);
    perspective.setDefaults();
    for (std::size_t i = 0; i < PvGiContextualColors::kColorCount; ++i)
        EXPECT_EQ(tableOf(view)->colorAt(i), perspective.colorAt(i)) << i;

    const auto sheet = pvCast<PvGsPaperLayoutHelper>(
        pvSetupPaperLayoutViews(*pvCreate<RecordingDevice>(), pvDbFindLayoutNamed(*drawing, u"Layout1"), coloring));
    sheet->update();
    EXPECT_EQ(tableOf(*sheet->overallView())->contextKind(), Kind::Layout);
}

TEST_F(LayoutViews, OnTheScreenTiledViewsShowLineweightsWhileTheDrawingDoes)
{
    drawing->initialize(true);
    drawing->header().setLWDISPLAY(false);
    const PvSmartPtr<PvGsLayoutHelper> helper = pvSetupModelLayoutViews(*device, context);
    PvGsView& view = *helper->activeView();
    helper->update();
    EXPECT_TRUE(view.lineweights().table.empty());

    drawing->header().setLWDISPLAY(true);
    helper->update();
    const PvLineweightPixelTable pixels = pvLineweightPixelTable(drawing->appServices()->getLWDISPSCALE());
    EXPECT_TRUE(
        std::equal(pixels.begin(), pixels.end(), view.lineweights().table.begin(), view.lineweights().table.end()));

    drawing->header().setLWDISPLAY(false);
    helper->update();
    EXPECT_TRUE(view.lineweights().table.empty());
    EXPECT_EQ(view.lineweights().scale, 0.0);
}

/// Whether each view of a sheet's viewports shows, in view order; the sheet's own paper view is left out.
std::vector<bool> viewportsShown(PvGsPaperLayoutHelper& helper)
{
    std::vector<bool> visible;
    for (const PvSmartPtr<PvGsView>& view : helper.views()) {
        if (view != helper.topView())
            visible.push_back(view->isVisible());
    }
    return visible;
}

TEST_F(LayoutViews, AsManyViewsShowAsTheLimitOnActiveViewportsAllowsCountedInViewOrder)
{
    const PvDbObjectId layoutId = sheetWithoutViewports(true);
    for (int count = 0; count < 4; ++count)
        addSheetViewport(layoutId); // the first is the sheet's own
    const auto helper = pvCast<PvGsPaperLayoutHelper>(pvSetupPaperLayoutViews(*device, layoutId, context));
    const auto shown = [&] { return viewportsShown(*helper); };
    ASSERT_EQ(shown(), std::vector<bool>(4, true));

    drawing->header().setMAXACTVP(3);
    EXPECT_EQ(shown(), std::vector<bool>({true, true, true, false}));
    PvGsLayoutHelper::viewportIdOf(*helper->viewAt(2)).safeOpenObject<PvDbViewport>(PvDbOpenMode::Write)->setOff();
    EXPECT_EQ(shown(), std::vector<bool>({true, true, false, true})) << "the viewport that is off frees a place";
    drawing->header().setMAXACTVP(64);
    EXPECT_EQ(shown(), std::vector<bool>({true, true, false, true}));
}

/// A viewport whose layer is frozen, alone or in the sheet's own viewport, shows nothing and frees its place under the
/// limit, as if it were off, until the layer is thawed.
TEST_F(LayoutViews, AViewportOnAFrozenLayerFreesItsPlaceUnderTheLimitUntilTheLayerIsThawed)
{
    const PvDbObjectId layoutId = sheetWithoutViewports(true);
    for (int count = 0; count < 4; ++count)
        addSheetViewport(layoutId); // the first is the sheet's own
    PvDbObjectId layerId;
    {
        const auto table = drawing->getLayerTableId().safeOpenObject<PvDbLayerTable>(PvDbOpenMode::Write);
        const auto layer = pvCreate<PvDbLayerTableRecord>();
        layer->setName(u"Viewports");
        layerId = table->add(layer.get());
    }
    const auto helper = pvCast<PvGsPaperLayoutHelper>(pvSetupPaperLayoutViews(*device, layoutId, context));
    drawing->header().setMAXACTVP(3);
    const auto shown = [&] { return viewportsShown(*helper); };
    const auto viewportOf = [&](std::size_t index) {
        return PvGsLayoutHelper::viewportIdOf(*helper->viewAt(index)).safeOpenObject<PvDbViewport>(PvDbOpenMode::Write);
    };
    viewportOf(1)->setLayer(layerId);
    ASSERT_EQ(shown(), std::vector<bool>({true, true, true, false}));

    const auto setFrozen = [&](bool frozen) {
        layerId.safeOpenObject<PvDbLayerTableRecord>(PvDbOpenMode::Write)->setFrozen(frozen);
    };
    setFrozen(true);
    EXPECT_EQ(shown(), std::vector<bool>({true, false, true, true})) << "frozen";
    setFrozen(false);
    EXPECT_EQ(shown(), std::vector<bool>({true, true, true, false})) << "thawed";

    const PvDbObjectId layers[] = {layerId};
    viewportOf(0)->freezeLayersInViewport(layers);
    EXPECT_EQ(shown(), std::vector<bool>({true, false, true, true})) << "frozen in the sheet's own viewport";
    viewportOf(0)->thawAllLayersInViewport();
    EXPECT_EQ(shown(), std::vector<bool>({true, true, true, false})) << "thawed in the sheet's own viewport";

    layerId.safeOpenObject<PvDbLayerTableRecord>(PvDbOpenMode::Write)->setOff(true);
    EXPECT_EQ(shown(), std::vector<bool>({true, true, true, false})) << "off";
}

// The limit keeps the screen quick; a plot, like the printed sheet, shows every viewport that is on.
TEST_F(LayoutViews, InAPlotEveryViewportThatIsOnShowsWhateverTheLimitOnActiveViewports)
{
    const PvDbObjectId layoutId = sheetWithoutViewports(true);
    for (int count = 0; count < 5; ++count)
        addSheetViewport(layoutId); // the first is the sheet's own
    drawing->header().setMAXACTVP(3);
    for (const bool isPlot : {false, true}) {
        context.setPlotGeneration(isPlot);
        const auto helper =
            pvCast<PvGsPaperLayoutHelper>(pvSetupPaperLayoutViews(*pvCreate<RecordingDevice>(), layoutId, context));
        const auto views = helper->views();
        const auto shown = std::ranges::count_if(
            views, [&](const PvSmartPtr<PvGsView>& view) { return view != helper->topView() && view->isVisible(); });
        EXPECT_EQ(shown, isPlot ? 5 : 3) << (isPlot ? "plot" : "screen");
    }
    context.setPlotGeneration(false);
}

/// The limit on active viewports counts in the order the viewports were last active, so one added beyond it waits.
TEST_F(LayoutViews, AViewportAddedBeyondTheLimitGetsItsViewWhenTheLimitIsRaised)
{
    const PvDbObjectId layoutId = sheetWithoutViewports(true);
    for (int count = 0; count < 3; ++count)
        addSheetViewport(layoutId); // the first is the sheet's own
    drawing->header().setMAXACTVP(3);
    const auto helper = pvCast<PvGsPaperLayoutHelper>(pvSetupPaperLayoutViews(*device, layoutId, context));
    const std::size_t viewCount = helper->numViews();

    const PvDbObjectId waiting = addSheetViewport(layoutId);
    EXPECT_EQ(waiting.safeOpenObject<PvDbViewport>()->gsView(), nullptr);
    EXPECT_EQ(helper->numViews(), viewCount);

    drawing->header().setMAXACTVP(4);
    PvGsView* view = waiting.safeOpenObject<PvDbViewport>()->gsView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(helper->numViews(), viewCount + 1);
}

/// The views that hold the paper space block.
std::vector<const PvGsView*> holdersOfSheet(const PvGsPaperLayoutHelper& helper, PvDbObjectId sheetId)
{
    std::vector<const PvGsView*> holders;
    for (const PvGsView* view : {helper.overallView(), helper.topView()}) {
        if (!view)
            continue;
        for (const PvGsDrawableHolder& drawable : view->drawables())
            if (drawable.persistentId == sheetId.stub())
                holders.push_back(view);
    }
    return holders;
}

TEST_F(LayoutViews, ASheetThatDrawsItsViewportsFirstDrawsWhatLiesOnThePaperInATopView)
{
    const PvDbObjectId layoutId = sheetWithoutViewports(true);
    addSheetViewport(layoutId); // the sheet's own
    addSheetViewport(layoutId);
    const PvDbObjectId sheetId = layoutId.safeOpenObject<PvDbLayout>()->getBlockTableRecordId();
    const auto helper = pvCast<PvGsPaperLayoutHelper>(pvSetupPaperLayoutViews(*device, layoutId, context));
    const PvDbObjectId overallId = PvGsLayoutHelper::viewportIdOf(*helper->overallView());
    const auto sheetViewOfOverallViewport = [&] { return overallId.safeOpenObject<PvDbViewport>()->gsView(); };
    helper->update();

    ASSERT_NE(helper->topView(), nullptr);
    EXPECT_EQ(helper->viewAt(helper->numViews() - 1), helper->topView());
    EXPECT_EQ(&helper->sheetView(), helper->topView());
    EXPECT_EQ(sheetViewOfOverallViewport(), helper->topView());
    EXPECT_EQ(holdersOfSheet(*helper, sheetId),
              (std::vector<const PvGsView*>{helper->overallView(), helper->topView()}))
        << "between updates the overall view holds the block too";

    layoutId.safeOpenObject<PvDbLayout>(PvDbOpenMode::Write)->setDrawViewportsFirst(false);
    helper->update();
    const auto& views = helper->views();
    EXPECT_EQ(std::find(views.begin(), views.end(), helper->topView()), views.end()) << "off the device";
    EXPECT_EQ(&helper->sheetView(), helper->overallView());
    EXPECT_EQ(sheetViewOfOverallViewport(), helper->overallView());
    const std::vector<const PvGsView*> holders = holdersOfSheet(*helper, sheetId);
    EXPECT_EQ(std::count(holders.begin(), holders.end(), helper->overallView()), 1);

    layoutId.safeOpenObject<PvDbLayout>(PvDbOpenMode::Write)->setDrawViewportsFirst(true);
    helper->update();
    EXPECT_EQ(helper->viewAt(helper->numViews() - 1), helper->topView());
    EXPECT_EQ(sheetViewOfOverallViewport(), helper->topView());
    EXPECT_EQ(holdersOfSheet(*helper, sheetId),
              (std::vector<const PvGsView*>{helper->overallView(), helper->topView()}));
}

/// An application's context whose sheets have a top view that follows the overall view.
class MirroringContext : public PvGiContextForDbDatabase
{
public:
    explicit MirroringContext(PvDbDatabase* database) : PvGiContextForDbDatabase(database)
    {
        setTopViewMirrorsOverall(true);
    }
};

TEST_F(LayoutViews, ATopViewThatMirrorsTheOverallViewLooksWhereItLooks)
{
    const PvDbObjectId layoutId = sheetWithoutViewports(true);
    addSheetViewport(layoutId); // the sheet's own
    addSheetViewport(layoutId);
    layoutId.safeOpenObject<PvDbLayout>(PvDbOpenMode::Write)->setDrawViewportsFirst(false);
    MirroringContext mirroring(drawing.get());
    const auto mirroredDevice = pvCreate<RecordingDevice>();
    const auto helper = pvCast<PvGsPaperLayoutHelper>(pvSetupPaperLayoutViews(*mirroredDevice, layoutId, mirroring));
    helper->overallView()->dolly(PvGeVector3d(3, 4, 0));
    helper->update();

    ASSERT_NE(helper->topView(), nullptr);
    EXPECT_EQ(helper->viewAt(helper->numViews() - 1), helper->topView());
    EXPECT_EQ(helper->topView()->target(), helper->overallView()->target());
    EXPECT_EQ(&helper->sheetView(), helper->overallView()) << "the viewports are not drawn first";
}

TEST_F(LayoutViews, APointOfTheDevicePicksTheViewportThatHoldsItOrElseTheSheet)
{
    const PvDbObjectId layoutId = sheetWithoutViewports(true);
    addSheetViewport(layoutId); // the sheet's own
    const PvDbObjectId picked = addSheetViewport(layoutId);
    const auto helper = pvCast<PvGsPaperLayoutHelper>(pvSetupPaperLayoutViews(*device, layoutId, context));
    helper->onSize({{0, 0}, {200, 200}});
    helper->update();
    PvGsView& view = *picked.safeOpenObject<PvDbViewport>()->gsView();
    const PvGsDCRect place = view.viewportDeviceCorners().rounded().normalized();
    const PvGePoint2d inside((place.min.x + place.max.x) / 2.0, (place.min.y + place.max.y) / 2.0);
    ASSERT_TRUE(view.pointInViewport(inside));

    EXPECT_TRUE(helper->setActiveViewport(inside));
    EXPECT_EQ(helper->activeView(), &view);
    EXPECT_TRUE(helper->setActiveViewport(PvGePoint2d(-50, -50)));
    EXPECT_EQ(helper->activeView(), helper->overallView()) << "nothing there but the sheet";

    const PvSmartPtr<PvGsLayoutHelper> model = pvSetupModelLayoutViews(*pvCreate<RecordingDevice>(), context);
    EXPECT_FALSE(model->setActiveViewport(PvGePoint2d(-50, -50)));
}

TEST_F(LayoutViews, ViewsCanTellTheirViewportsAgainThatTheyShowThem)
{
    drawing->initialize(true);
    const PvSmartPtr<PvGsLayoutHelper> helper = pvSetupModelLayoutViews(*device, context);
    activeRecordId().safeOpenObject<PvDbViewportTableRecord>()->setGsView(nullptr);
    helper->linkViewsToViewports();
    EXPECT_EQ(activeRecordId().safeOpenObject<PvDbViewportTableRecord>()->gsView(), helper->activeView());

    // A second helper's view shows the record until that helper goes, when the first one's does again.
    PvSmartPtr<PvGsLayoutHelper> second = pvSetupModelLayoutViews(*pvCreate<RecordingDevice>(), context);
    EXPECT_EQ(activeRecordId().safeOpenObject<PvDbViewportTableRecord>()->gsView(), second->activeView());
    second.reset();
    EXPECT_EQ(activeRecordId().safeOpenObject<PvDbViewportTableRecord>()->gsView(), helper->activeView());
}

} // namespace

namespace {

TEST_F(LayoutViews, ModelSpaceHasAViewForEachActiveRecordInAnyLetterCaseAndAPlotOneOverTheWholeDevice)
{
    drawing->initialize(true);
    drawing->header().setLWDISPLAY(true);
    {
        const auto table = drawing->getViewportTableId().safeOpenObject<PvDbViewportTable>(PvDbOpenMode::Write);
        for (const PvStringView name : {u"*ACTIVE", u"*active", u"Other"}) {
            const auto record = pvCreate<PvDbViewportTableRecord>();
            record->setName(PvString(name));
            record->setLowerLeftCorner({0.5, 0.0});
            table->add(record.get());
        }
    }
    struct Case {
        bool isPlot;
        std::size_t views;
    };
    for (const Case c : {Case{false, 3}, Case{true, 1}}) {
        context.setPlotGeneration(c.isPlot);
        const auto plotted = pvCreate<RecordingDevice>();
        const PvSmartPtr<PvGsLayoutHelper> helper = pvSetupModelLayoutViews(*plotted, context);
        ASSERT_EQ(helper->numViews(), c.views) << c.isPlot;
        if (!c.isPlot)
            continue;
        const PvGsView& view = *helper->viewAt(0);
        EXPECT_EQ(view.viewport().min, PvGePoint2d(0, 0));
        EXPECT_EQ(view.viewport().max, PvGePoint2d(1, 1));
        EXPECT_TRUE(view.lineweights().table.empty()) << "a plot shows no lineweights by the display scale";
        EXPECT_EQ(view.lineweights().scale, 0.0);
    }

    context.setPlotGeneration(false);
    for (PvDbObjectId active = activeRecordId(); !active.isNull(); active = activeRecordId())
        active.safeOpenObject<PvDbViewportTableRecord>(PvDbOpenMode::Write)->erase();
    EXPECT_EQ(pvSetupModelLayoutViews(*pvCreate<RecordingDevice>(), context)->numViews(), 0u);
}

TEST_F(LayoutViews, ASheetWithoutAPaperSpaceBlockLeavesAHelperAsItIsAndRefusesAPlainDevice)
{
    drawing->initialize(true);
    drawing->header().setTILEMODE(false);
    drawing->getPaperSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)->erase();
    ASSERT_TRUE(drawing->getPaperSpaceId().isErased());

    EXPECT_PV_ERROR(pvSetupActiveLayoutViews(*device, context), PvResult::NotThatKindOfClass);
    const auto helper = pvCast<PvGsLayoutHelper>(pvSetupModelLayoutViews(*device, context));
    EXPECT_EQ(pvSetupActiveLayoutViews(*helper, context), helper);
}

} // namespace

namespace {

TEST_F(LayoutViews, AViewportClippedByAnEntityHasItsOutlineUnlessItsOwnLayerOrTheOutlinesIsFrozen)
{
    const PvDbObjectId layoutId = sheetWithoutViewports(true);
    addSheetViewport(layoutId); // the sheet's own
    const PvDbObjectId viewportId = addSheetViewport(layoutId);
    const auto newLayer = [&](PvStringView name) {
        const auto table = drawing->getLayerTableId().safeOpenObject<PvDbLayerTable>(PvDbOpenMode::Write);
        const auto layer = pvCreate<PvDbLayerTableRecord>();
        layer->setName(PvString(name));
        return table->add(layer.get());
    };
    const PvDbObjectId viewportLayer = newLayer(u"Frames");
    const PvDbObjectId outlineLayer = newLayer(u"Outlines");
    PvDbObjectId outlineId;
    {
        const auto sheet =
            layoutId.safeOpenObject<PvDbLayout>()->getBlockTableRecordId().safeOpenObject<PvDbBlockTableRecord>(
                PvDbOpenMode::Write);
        const auto outline = pvCreate<PvDbCircle>();
        outline->setRadius(4);
        outlineId = sheet->appendEntity(outline);
        outline->setLayer(outlineLayer);
        const auto viewport = viewportId.safeOpenObject<PvDbViewport>(PvDbOpenMode::Write);
        viewport->setLayer(viewportLayer);
        viewport->setNonRectClipEntityId(outlineId);
    }
    const auto helper = pvCast<PvGsPaperLayoutHelper>(pvSetupPaperLayoutViews(*device, layoutId, context));
    helper->onSize({{0, 0}, {200, 100}});
    const auto viewOfViewport = [&]() -> PvGsView& {
        for (const PvSmartPtr<PvGsView>& view : helper->views()) {
            if (PvGsLayoutHelper::viewportIdOf(*view) == viewportId)
                return *view;
        }
        throw std::logic_error("the viewport has no view");
    };
    helper->update();
    ASSERT_TRUE(viewportId.safeOpenObject<PvDbViewport>()->isNonRectClipOn());
    EXPECT_EQ(viewOfViewport().viewportClipRegion().size(), 1u) << "the circle's outline";

    const PvDbObjectId overallId = layoutId.safeOpenObject<PvDbLayout>()->overallVportId();
    overallId.safeOpenObject<PvDbViewport>(PvDbOpenMode::Write)->freezeLayersInViewport(std::array{viewportLayer});
    helper->update();
    EXPECT_TRUE(viewOfViewport().viewportClipRegion().empty()) << "the viewport's layer is frozen on the sheet";

    overallId.safeOpenObject<PvDbViewport>(PvDbOpenMode::Write)->thawAllLayersInViewport();
    outlineLayer.safeOpenObject<PvDbLayerTableRecord>(PvDbOpenMode::Write)->setFrozen(true);
    helper->update();
    EXPECT_TRUE(viewOfViewport().viewportClipRegion().empty()) << "the outline's layer is frozen";
}

} // namespace

namespace {

/// The devices clip in fewer digits than a double: a viewport's outline that reaches far beyond it reaches the view cut
/// to a pixel around the viewport's rectangle, which leaves what it clips as it was; an outline wholly beyond it
/// leaves a ring of no area, which clips away all.
TEST_F(LayoutViews, AnOutlineFarBeyondItsViewportReachesTheViewCutToAPixelAroundIt)
{
    const PvDbObjectId layoutId = sheetWithoutViewports(true);
    addSheetViewport(layoutId); // the sheet's own
    const PvDbObjectId viewportId = addSheetViewport(layoutId);
    const auto clipBy = [&](const PvGePoint3d& centre, double radius) {
        {
            const auto sheet =
                layoutId.safeOpenObject<PvDbLayout>()->getBlockTableRecordId().safeOpenObject<PvDbBlockTableRecord>(
                    PvDbOpenMode::Write);
            const auto outline = pvCreate<PvDbCircle>();
            outline->setCenter(centre);
            outline->setRadius(radius);
            viewportId.safeOpenObject<PvDbViewport>(PvDbOpenMode::Write)
                ->setNonRectClipEntityId(sheet->appendEntity(outline));
        }
        // The viewport follows its outline as that is drawn; a file may keep another rectangle.
        const auto viewport = viewportId.safeOpenObject<PvDbViewport>(PvDbOpenMode::Write);
        viewport->setCenterPoint(PvGePoint3d::kOrigin);
        viewport->setWidth(10);
        viewport->setHeight(10);
    };
    const auto helper = pvCast<PvGsPaperLayoutHelper>(pvSetupPaperLayoutViews(*device, layoutId, context));
    helper->onSize({{0, 0}, {200, 100}});
    const auto regionOfViewport = [&] {
        helper->update();
        for (const PvSmartPtr<PvGsView>& view : helper->views()) {
            if (PvGsLayoutHelper::viewportIdOf(*view) == viewportId)
                return view->viewportClipRegion();
        }
        throw std::logic_error("the viewport has no view");
    };
    // The viewport, 10 by 10 about the origin, on the device.
    const PvGeMatrix3d& toDevice = helper->overallView()->worldToDeviceMatrix();
    PvGeExtents2d rectangle;
    for (const PvGePoint3d corner : {PvGePoint3d(-5, -5, 0), PvGePoint3d(5, 5, 0)}) {
        const PvGePoint3d onDevice = PvGePoint3d(corner).transformBy(toDevice);
        rectangle.addPoint({onDevice.x, onDevice.y});
    }
    for (const double radius : {1e6, 1e12, 1e20}) {
        SCOPED_TRACE(radius);
        clipBy(PvGePoint3d::kOrigin, radius);
        const PvArray<PvGeRing> region = regionOfViewport();
        ASSERT_EQ(region.size(), 1u);
        PvGeExtents2d reach;
        reach.addPoints(region[0]);
        EXPECT_NEAR(reach.minPoint().x, rectangle.minPoint().x - 1, 1e-6);
        EXPECT_NEAR(reach.minPoint().y, rectangle.minPoint().y - 1, 1e-6);
        EXPECT_NEAR(reach.maxPoint().x, rectangle.maxPoint().x + 1, 1e-6);
        EXPECT_NEAR(reach.maxPoint().y, rectangle.maxPoint().y + 1, 1e-6);
    }
    clipBy({1e6, 0, 0}, 1);
    const PvArray<PvGeRing> beyond = regionOfViewport();
    ASSERT_EQ(beyond.size(), 1u);
    EXPECT_EQ(pvgeSignedArea(beyond[0]), 0.0);
}

} // namespace
