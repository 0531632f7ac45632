#include "kernel/layout/PvDbLayout.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/dependencies/PvFileDependencyManager.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/reactors/PvDbObjectReactor.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/layout/PvDbLayoutManager.h"
#include "kernel/layout/PvDbLayoutPaperPE.h"
#include "kernel/layout/PvDbLayoutRepair.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/layout/plot/PvDbPlotSettings.h"
#include "kernel/layout/plot/PvDbPlotSettingsValidator.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/support/EnvironmentVariable.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <set>

namespace {

class Drawing : public testing::Test
{
protected:
    Drawing() { database->initialize(); }

    PvDbLayoutPtr layout(PvStringView name, PvDbOpenMode mode = PvDbOpenMode::Read)
    {
        return pvDbFindLayoutNamed(*database, name).safeOpenObject<PvDbLayout>(mode);
    }

    std::vector<std::string> tabs()
    {
        std::vector<std::string> names;
        for (const PvDbObjectId id : pvDbLayoutsInTabOrder(*database)) {
            const auto found = id.safeOpenObject<PvDbLayout>();
            names.push_back(found->getLayoutName().toUtf8() + ":" + std::to_string(found->getTabOrder()));
        }
        return names;
    }

    RunningKernel kernel;
    RecordingHost host;
    PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
};

/// Writes down what it hears, one line for each notification.
class Listener : public PvDbLayoutManagerReactor
{
public:
    void onLayoutCreated(PvStringView name, PvDbObjectId) override { heard("created " + text(name)); }
    void onLayoutRemoved(PvStringView name, PvDbObjectId) override { heard("removed " + text(name)); }
    void onLayoutRemoveAborted(PvStringView name, PvDbObjectId) override { heard("remove aborted " + text(name)); }
    void onLayoutRenamed(PvStringView from, PvStringView to, PvDbObjectId) override
    {
        heard("renamed " + text(from) + " " + text(to));
    }
    void onLayoutDeactivating(PvStringView name, PvDbObjectId) override { heard("deactivating " + text(name)); }
    void onLayoutActivated(PvStringView name, PvDbObjectId) override { heard("activated " + text(name)); }

    std::vector<std::string> lines;

private:
    static std::string text(PvStringView name) { return PvString(name).toUtf8(); }
    void heard(std::string line) { lines.push_back(std::move(line)); }
};

} // namespace

TEST(LayoutNames, RefuseTheCharactersThatFilesCannotHold)
{
    const std::pair<PvStringView, bool> kCases[] = {
        {u"", true},      {u"Layout1", true}, {u"Plan - level 2", true}, {u"A<B", false}, {u"A/B", false},
        {u"A\\B", false}, {u"A\"B", false},   {u"A:B", false},           {u"A;B", false}, {u"A?B", false},
        {u"A*B", false},  {u"A|B", false},    {u"A,B", false},           {u"A=B", false}, {u"A`B", false},
    };
    for (const auto& [name, isValid] : kCases)
        EXPECT_EQ(pvIsValidLayoutName(name), isValid) << PvString(name).toUtf8();
    EXPECT_EQ(errorOf([] { pvIsValidLayoutName(PvString(65535, u'a')); }), PvResult::InvalidInput);
}

TEST_F(Drawing, LayoutsAreMadeCurrentInTurn)
{
    const auto listener = pvCreate<Listener>();
    host.service<PvDbLayoutManager>().addReactor(listener);
    const PvDbObjectId firstSheetBlock = database->getPaperSpaceId();

    pvDbSetCurrentLayout(*database, u"Layout1");
    EXPECT_FALSE(database->header().getTILEMODE());
    EXPECT_EQ(database->getPaperSpaceId(), firstSheetBlock);
    EXPECT_EQ(pvDbFindActiveLayout(*database), u"Layout1");

    pvDbSetCurrentLayout(*database, u"Layout2");
    EXPECT_FALSE(database->header().getTILEMODE());
    EXPECT_EQ(database->getPaperSpaceId(), layout(u"Layout2")->getBlockTableRecordId());
    EXPECT_TRUE(layout(u"Layout2")->isActivePaperLayout());
    EXPECT_FALSE(layout(u"Layout1")->isActivePaperLayout());

    pvDbSetCurrentLayout(*database, u"Model");
    EXPECT_TRUE(database->header().getTILEMODE());
    EXPECT_EQ(pvDbFindActiveLayout(*database, false), u"Layout2");
    EXPECT_EQ(pvDbActiveViewportId(*database), layout(u"Model")->activeViewportId());

    // Making the current layout current again does nothing.
    pvDbSetCurrentLayout(*database, u"Model");
    EXPECT_EQ(listener->lines,
              (std::vector<std::string>{"deactivating Model", "activated Layout1", "deactivating Layout1",
                                        "activated Layout2", "deactivating Layout2", "activated Model"}));
    EXPECT_EQ(errorOf([&] { pvDbSetCurrentLayout(*database, u"Layout9"); }), PvResult::SettingActiveLayoutFailed);
}

/// A transaction or an undo step that is taken back takes back the layouts it made current: the current one, the active
/// sheet and the names of the sheets' blocks, which change places as the active sheet changes.
TEST_F(Drawing, TakingChangesBackPutsBackTheCurrentLayout)
{
    const auto state = [&] {
        std::vector<std::string> names{pvDbFindActiveLayout(*database).toUtf8(),
                                       pvDbFindActiveLayout(*database, false).toUtf8()};
        for (const PvDbObjectId id : pvDbLayoutsInTabOrder(*database)) {
            const auto block = id.safeOpenObject<PvDbLayout>()->getBlockTableRecordId();
            names.push_back(block.safeOpenObject<PvDbBlockTableRecord>()->getName().toUtf8());
        }
        return names;
    };
    const std::vector<std::vector<std::string>> switches = {
        {"Layout1"}, {"Layout2"}, {"New"}, {"Layout2", "New"}, {"Layout1", "Layout2", "Model", "New", "Layout1"}};
    for (const bool undone : {false, true}) {
        for (const std::vector<std::string>& names : switches) {
            database = pvCreate<PvDbDatabase>(&host);
            database->initialize();
            const std::vector<std::string> before = state();
            undone ? database->beginUndoStep() : database->beginTransaction();
            for (const std::string& name : names) {
                if (name == "New")
                    pvDbSetCurrentLayout(*database, pvDbCreateLayout(*database, u"New"));
                else
                    pvDbSetCurrentLayout(*database, PvString::fromUtf8(name));
            }
            undone ? database->undo() : database->abortTransaction();
            EXPECT_EQ(state(), before) << names.back() << (undone ? " undone" : " aborted");
        }
    }
}

TEST_F(Drawing, TileModeSwitchesBetweenModelSpaceAndTheActiveSheet)
{
    pvDbSetCurrentLayout(*database, u"Layout2");
    pvDbSetTileMode(*database, true);
    EXPECT_EQ(pvDbFindActiveLayout(*database), u"Model");
    pvDbSetTileMode(*database, true);
    EXPECT_TRUE(database->header().getTILEMODE());
    pvDbSetTileMode(*database, false);
    EXPECT_EQ(pvDbFindActiveLayout(*database), u"Layout2");
}

TEST_F(Drawing, ASheetShownForTheFirstTimeGetsPaperAndAnOverallViewport)
{
    pvDbSetCurrentLayout(*database, u"Layout1");
    const auto sheet = layout(u"Layout1");
    const auto overall = sheet->overallVportId().safeOpenObject<PvDbViewport>();
    EXPECT_EQ(sheet->getCanonicalMediaName(), u"Letter_(8.50_x_11.00_Inches)");
    EXPECT_EQ(database->header().getPLIMMIN(), PvGePoint2d(-0.25, -0.25));
    EXPECT_EQ(database->header().getPLIMMAX(), PvGePoint2d(10.75, 8.25));
    // The sheet and a rim of 5.8 percent, centred on it.
    EXPECT_DOUBLE_EQ(overall->width(), 1.058 * 11);
    EXPECT_DOUBLE_EQ(overall->height(), 1.058 * 8.5);
    EXPECT_EQ(overall->centerPoint(), PvGePoint3d(5.25, 4, 0));
    EXPECT_EQ(sheet->getViewportArray().size(), 1u);
    EXPECT_EQ(overall->layer(), u"0");

    // Only once.
    pvDbSetCurrentLayout(*database, u"Model");
    pvDbSetCurrentLayout(*database, u"Layout1");
    EXPECT_EQ(layout(u"Layout1")->getViewportArray().size(), 1u);
}

TEST_F(Drawing, TheModelAndActivePaperLayoutsFollowTheHeader)
{
    database->header().setLIMMAX({100, 50});
    database->header().setPLIMMAX({7, 5});
    EXPECT_EQ(layout(u"Model")->limitsMax(), PvGePoint2d(100, 50));
    EXPECT_EQ(layout(u"Layout1")->limitsMax(), PvGePoint2d(7, 5));
    EXPECT_NE(layout(u"Layout2")->limitsMax(), PvGePoint2d(7, 5));

    layout(u"Model", PvDbOpenMode::Write)->setLimitsMax({20, 10});
    EXPECT_EQ(database->header().getLIMMAX(), PvGePoint2d(20, 10));
    EXPECT_EQ(layout(u"Model")->limitsMax(), PvGePoint2d(20, 10));
    // The model layout keeps the default lower corner, whatever the header says.
    EXPECT_EQ(layout(u"Model")->limitsMin(), PvGePoint2d());
}

TEST_F(Drawing, LayoutsAreCreatedRenamedAndDeletedWithoutGapsInTheTabs)
{
    const auto listener = pvCreate<Listener>();
    host.service<PvDbLayoutManager>().addReactor(listener);
    pvDbCreateLayout(*database, u"Plan");
    // A name that is taken becomes the next free number.
    pvDbCreateLayout(*database, u"Plan");
    EXPECT_EQ(tabs(), (std::vector<std::string>{"Model:0", "Layout1:1", "Layout2:2", "Plan:3", "Layout4:4"}));

    pvDbRenameLayout(*database, u"Layout4", u"Section");
    EXPECT_EQ(errorOf([&] { pvDbRenameLayout(*database, u"Section", u"Plan"); }), PvResult::LayoutAlreadyExists);
    EXPECT_EQ(errorOf([&] { pvDbRenameLayout(*database, u"Model", u"Main"); }),
              PvResult::ModelSpaceLayoutCantBeRenamed);
    EXPECT_EQ(errorOf([&] { pvDbRenameLayout(*database, u"Plan", u"A/B"); }), PvResult::InvalidLayoutName);

    pvDbDeleteLayout(*database, u"Layout2");
    EXPECT_EQ(tabs(), (std::vector<std::string>{"Model:0", "Layout1:1", "Plan:2", "Section:3"}));
    EXPECT_EQ(errorOf([&] { pvDbDeleteLayout(*database, u"Layout2"); }), PvResult::InvalidKey);
    EXPECT_EQ(errorOf([&] { pvDbDeleteLayout(*database, u"Model"); }), PvResult::ModelSpaceLayoutCantBeDeleted);

    // Deleting the active sheet while model space is current hands its place to another, and TILEMODE stays.
    pvDbDeleteLayout(*database, u"Layout1");
    EXPECT_TRUE(database->header().getTILEMODE());
    EXPECT_EQ(pvDbFindActiveLayout(*database, false), u"Section");
    pvDbDeleteLayout(*database, u"Plan");
    EXPECT_EQ(errorOf([&] { pvDbDeleteLayout(*database, u"Section"); }), PvResult::LastPaperSpaceLayoutCantBeDeleted);
    EXPECT_EQ(listener->lines, (std::vector<std::string>{"created Plan", "created Plan", "renamed Layout4 Section",
                                                         "removed Layout2", "remove aborted Model", "activated Section",
                                                         "removed Layout1", "removed Plan", "remove aborted Section"}));
}

TEST_F(Drawing, RepairAfterLoadLeavesOneModelOneSheetAndTabsWithoutGaps)
{
    // Tabs 0, 5 and 2 become 0, 2 and 1; an entry that is no layout leaves the dictionary, but the object stays.
    layout(u"Layout1", PvDbOpenMode::Write)->setTabOrder(5);
    const auto layouts = database->getLayoutDictionaryId().safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
    const PvDbObjectId stray = layouts->setAt(u"Stray", pvCreate<PvDbPlaceHolder>());
    layouts->downgradeToRead();
    pvFixLayoutsAfterLoad(*database);
    EXPECT_EQ(tabs(), (std::vector<std::string>{"Model:0", "Layout2:1", "Layout1:2"}));
    EXPECT_FALSE(pvDbFindLayoutNamed(*database, u"Stray"));
    EXPECT_FALSE(stray.isErased());

    // Two tabs of one number both stay, one after the other, in either order.
    layout(u"Layout2", PvDbOpenMode::Write)->setTabOrder(2);
    pvFixLayoutsAfterLoad(*database);
    const std::vector<std::string> tied = tabs();
    EXPECT_TRUE(tied == (std::vector<std::string>{"Model:0", "Layout1:1", "Layout2:2"}) ||
                tied == (std::vector<std::string>{"Model:0", "Layout2:1", "Layout1:2"}));

    // A layout whose block names another layout takes the block's back link over.
    const PvDbObjectId sheetBlock = layout(u"Layout1")->getBlockTableRecordId();
    sheetBlock.safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)->setLayoutId(layout(u"Model")->objectId());
    pvFixLayoutsAfterLoad(*database);
    EXPECT_EQ(pvDbGetLayoutIdOfBlock(sheetBlock), layout(u"Layout1")->objectId());

    // A drawing whose dictionary lost its layouts gets the two that every drawing has.
    database->getLayoutDictionaryId().safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write)->clear();
    for (const PvDbObjectId block : {database->getModelSpaceId(), database->getPaperSpaceId()})
        block.safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)->setLayoutId({});
    pvFixLayoutsAfterLoad(*database);
    EXPECT_EQ(tabs(), (std::vector<std::string>{"Model:0", "Layout1:1"}));
    EXPECT_EQ(pvDbGetLayoutIdOfBlock(database->getPaperSpaceId()), pvDbFindLayoutNamed(*database, u"Layout1"));
}

TEST_F(Drawing, ViewportListsKeepTheLastActiveViewportFirst)
{
    pvDbSetCurrentLayout(*database, u"Layout1");
    const auto sheet = layout(u"Layout1", PvDbOpenMode::Write);
    const auto block = sheet->getBlockTableRecordId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
    PvDbObjectIdArray details;
    for (int i = 0; i < 2; ++i) {
        const auto viewport = pvCreate<PvDbViewport>();
        details.push_back(block->appendEntity(viewport));
        sheet->addViewport(*viewport);
    }
    const PvDbObjectId overall = sheet->overallVportId();
    EXPECT_EQ(sheet->getViewportArray(), (PvDbObjectIdArray{overall, details[0], details[1]}));

    sheet->setActiveViewport(details[1]);
    EXPECT_EQ(sheet->activeViewportId(), details[1]);
    EXPECT_EQ(sheet->viewportNumber(details[1]), 3);
    const PvDbObjectId stray = database->addPvDbObject(pvCreate<PvDbViewport>().get());
    EXPECT_EQ(errorOf([&] { sheet->setActiveViewport(stray); }), PvResult::InvalidInput);

    // A new block makes the lists stale; rebuilt, they keep the last active viewport first if it is still there.
    sheet->setBlockTableRecordId(sheet->getBlockTableRecordId());
    EXPECT_EQ(sheet->overallVportId(), overall);
    EXPECT_EQ(sheet->viewportLists().byActivation().front(), details[1]);
}

/// A viewport's place among those that are on, by activation, up to MAXACTVP of them; what files keep as its stack.
TEST_F(Drawing, AViewportsStackNumberCountsTheViewportsThatAreOnUpToTheLimit)
{
    pvDbSetCurrentLayout(*database, u"Layout1");
    const auto sheet = layout(u"Layout1", PvDbOpenMode::Write);
    const auto block = sheet->getBlockTableRecordId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
    PvDbObjectIdArray stack{sheet->overallVportId()};
    for (int i = 0; i < 3; ++i) {
        const auto viewport = pvCreate<PvDbViewport>();
        stack.push_back(block->appendEntity(viewport));
        sheet->addViewport(*viewport);
        viewport->setOn();
    }
    ASSERT_EQ(
        PvDbObjectIdArray(sheet->viewportLists().byActivation().begin(), sheet->viewportLists().byActivation().end()),
        stack);
    const auto numbers = [&] {
        std::vector<int> found;
        for (const PvDbObjectId id : stack)
            found.push_back(sheet->viewportStackNumber(*id.safeOpenObject<PvDbViewport>()));
        return found;
    };
    struct Case {
        int maxActive;
        bool secondIsOn;
        std::vector<int> numbers;
    };
    for (const Case& c : {Case{3, true, {1, 2, 3, -1}}, Case{3, false, {1, 0, 2, 3}}, Case{64, true, {1, 2, 3, 4}},
                          Case{2, true, {1, 2, -1, -1}}, Case{2, false, {1, 0, 2, -1}}}) {
        SCOPED_TRACE(c.maxActive);
        database->header().setMAXACTVP(static_cast<std::int16_t>(c.maxActive));
        const auto second = stack[1].safeOpenObject<PvDbViewport>(PvDbOpenMode::Write);
        c.secondIsOn ? second->setOn() : second->setOff();
        second->downgradeToRead();
        EXPECT_EQ(numbers(), c.numbers);
    }
}

/// Files before R2000 kept no layouts: a save for them leaves the block a record that names the block itself, and the
/// load that reads it back takes the record away and links the block to its layout again.
TEST_F(Drawing, ASaveForR14LeavesTheSheetsBlockARecordOfItselfThatTheLoadTakesBack)
{
    constexpr PvStringView kSelfReference = u"ACAD_LAYOUTSELFREF";
    const PvDbObjectId blockId = layout(u"Layout2")->getBlockTableRecordId();
    layout(u"Layout2", PvDbOpenMode::Write)->decomposeForSave({.version = DwgVersion::R14});
    {
        const auto record = blockId.safeOpenObject<PvDbBlockTableRecord>()->findXrecord(kSelfReference);
        ASSERT_TRUE(record);
        const PvResBufPtr items = record->resBufChain();
        ASSERT_TRUE(items);
        EXPECT_EQ(items->restype(), 340);
        EXPECT_EQ(items->getObjectId(database.get()), blockId);
    }

    blockId.safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)->setLayoutId({});
    const auto sheet = layout(u"Layout2", PvDbOpenMode::Write);
    sheet->id()->set(PvDbStub::Flag::Composed, false);
    sheet->composeForLoad({.version = DwgVersion::R14});
    const auto block = blockId.safeOpenObject<PvDbBlockTableRecord>();
    EXPECT_FALSE(block->findXrecord(kSelfReference));
    EXPECT_TRUE(block->extensionDictionary().isNull()) << "it held nothing else";
    EXPECT_EQ(block->getLayoutId(), sheet->objectId());
}

// The settings with which every exported layout is plotted, in the order in which the export gives them, and the scale
// that fits a drawing of any size: one a trillionth across was plotted at a scale of 1, its extents on the paper taken
// for none.
TEST_F(Drawing, EachLayoutTakesThePlotSettingsOfAnExportInTurn)
{
    for (const double size : {1.0, 1e-12, 1e12}) {
        SCOPED_TRACE(testing::Message() << "a drawing of " << size);
        database->header().setEXTMIN({0, 0, 0});
        database->header().setEXTMAX(PvGePoint3d(100, 50, 0) * size);
        const PvDbPlotSettingsValidator& validator = host.service<PvDbPlotSettingsValidator>();
        for (const PvDbObjectId id : pvDbLayoutsInTabOrder(*database)) {
            const auto found = id.safeOpenObject<PvDbLayout>();
            SCOPED_TRACE(found->getLayoutName().toUtf8());
            pvDbSetCurrentLayout(*database, found->getLayoutName());
            const auto layout = id.safeOpenObject<PvDbLayout>(PvDbOpenMode::Write);
            host.service<PvDbPlotSettingsValidator>().refreshLists();
            EXPECT_EQ(validator.setPlotType(*layout, PvPlotType::Extents), PvResult::Ok);
            EXPECT_EQ(validator.setPlotPaperUnits(*layout, PvPlotPaperUnits::Millimeters), PvResult::Ok);
            EXPECT_EQ(validator.setStdScaleType(*layout, PvStdScaleType::ScaledToFit), PvResult::Ok);
            EXPECT_EQ(validator.setPlotCentered(*layout, true), PvResult::Ok);
            EXPECT_EQ(validator.setCurrentStyleSheet(*layout, u""), PvResult::Ok);
            layout->setShowPlotStyles(false);
            EXPECT_EQ(layout->setShadePlot(PvShadePlot::AsDisplayed), PvResult::Ok);
            layout->setShadePlotResLevel(PvShadePlotResLevel::Maximum);
            layout->setPrintLineweights(true);
            layout->setPlotPlotStyles(true);
            layout->setDrawViewportsFirst(true);
            layout->setPlotHidden(false);
            EXPECT_EQ(layout->plotType(), PvPlotType::Extents);
            EXPECT_EQ(layout->plotPaperUnits(), PvPlotPaperUnits::Millimeters);
            EXPECT_TRUE(layout->plotCentered());
            EXPECT_TRUE(layout->pageSetup().isScaledToFit());
        }

        // Model space on Letter without a device: 203.2 by 266.7 mm can be printed, so 100 by 50 units fit across.
        const auto model = layout(u"Model");
        EXPECT_NEAR(model->getStdScale(), 203.2 / (100 * size), 1e-6 / size);
        EXPECT_NEAR(model->getPlotOrigin().x, 0, 1e-6);
        EXPECT_NEAR(model->getPlotOrigin().y, (266.7 - 2.032 * 50) / 2, 1e-4);
    }
}

// A layout takes a page setup's settings by copying, with its extended data or none, and the page setup's reactors
// hear of the copy.
TEST_F(Drawing, CopyingPlotSettingsTellsTheSourcesReactors)
{
    struct CopyListener : PvDbObjectReactor {
        void copied(const PvDbObject& source, const PvDbObject& copy) override { heard.emplace_back(&source, &copy); }
        std::vector<std::pair<const PvDbObject*, const PvDbObject*>> heard;
    } listener;

    const PvDbObjectId setupId = database->addPvDbObject(pvCreate<PvDbPlotSettings>().get());
    const auto setup = setupId.safeOpenObject<PvDbPlotSettings>(PvDbOpenMode::Write);
    setup->editPageSetup().deviceName = PvString(u"plotter.pc3");
    setup->addReactor(&listener);

    const auto target = layout(u"Layout1", PvDbOpenMode::Write);
    target->copyFrom(*setup);
    EXPECT_EQ(target->pageSetup().deviceName, PvString(u"plotter.pc3"));
    ASSERT_EQ(listener.heard.size(), 1u);
    EXPECT_EQ(listener.heard[0].first, setup.get());
    EXPECT_EQ(listener.heard[0].second, target.get());
    EXPECT_FALSE(target->hasXData());

    setup->setXData(PvResBufChain().append(1001, u"ACAD").append(1000, u"page").head());
    target->copyFrom(*setup);
    EXPECT_TRUE(target->hasXData());
    EXPECT_EQ(listener.heard.size(), 2u);
    setup->removeReactor(&listener);

    EXPECT_THROW(target->copyFrom(*database), PvError);
}

TEST_F(Drawing, TheValidatorRefusesWhatDoesNotFitTheSettings)
{
    const PvDbPlotSettingsValidator& validator = host.service<PvDbPlotSettingsValidator>();
    const auto model = layout(u"Model", PvDbOpenMode::Write);
    const auto sheet = layout(u"Layout1", PvDbOpenMode::Write);
    EXPECT_EQ(validator.setPlotType(*model, PvPlotType::Layout), PvResult::InvalidInput);
    EXPECT_EQ(validator.setPlotType(*sheet, PvPlotType::Limits), PvResult::InvalidInput);
    // 1:1 is found as the metric entry, not as "1 ft = 1 ft"; 1000:1 only by its number.
    validator.setStdScale(*model, 1.0);
    EXPECT_EQ(model->stdScaleType(), PvStdScaleType::OneToOne);
    EXPECT_EQ(validator.setStdScale(*model, 1000), PvResult::InvalidInput);
    EXPECT_EQ(validator.setCustomPrintScale(*model, {1, 0}), PvResult::InvalidInput);
    EXPECT_EQ(validator.setCurrentStyleSheet(*model, u"missing.ctb"), PvResult::InvalidInput);

    // A straight match beats a turned one; a paper that only fits turned turns the plot.
    validator.setClosestMediaName(*model, {297, 210}, PvPlotPaperUnits::Millimeters, false);
    EXPECT_EQ(model->getCanonicalMediaName(), u"ISO_A4_(297.00_x_210.00_MM)");
    EXPECT_EQ(model->plotRotation(), PvPlotRotation::Degrees0);
    EXPECT_EQ(validator.setPlotCfgName(*model, u"DWF6 ePlot.pc3"), PvResult::Ok);
    EXPECT_EQ(model->getCanonicalMediaName(), u"ISO_A4_(297.00_x_210.00_MM)");
    EXPECT_EQ(validator.setPlotCfgName(*model, u"none"), PvResult::Ok);
    EXPECT_EQ(model->getPlotCfgName(), u"None");
    EXPECT_EQ(validator.mediaNameList(*model).size(), 46u);
    EXPECT_EQ(validator.setPlotCfgName(*model, u"Plotter.pc3"), PvResult::InvalidInput);
}

TEST_F(Drawing, ThePdfDeviceOffersItsSheetsWithoutAPrinter)
{
    const PvDbPlotSettingsValidator& validator = host.service<PvDbPlotSettingsValidator>();
    const PvArray<PvString> devices = validator.deviceList();
    EXPECT_EQ(devices.back(), u"DWG To PDF.pc3");

    // Without a paper asked for, the device takes ANSI A across; its name is recognised in any letter case.
    const auto sheet = layout(u"Model", PvDbOpenMode::Write);
    EXPECT_EQ(validator.setPlotCfgName(*sheet, u"dwg to pdf.PC3"), PvResult::Ok);
    EXPECT_EQ(sheet->getCanonicalMediaName(), u"ANSI_A_(11.00_x_8.50_Inches)");
    const PvArray<PvString> sheets = validator.mediaNameList(*sheet);
    ASSERT_EQ(sheets.size(), 48u);
    EXPECT_EQ(sheets.front(), u"ISO_expand_A0_(841.00_x_1189.00_MM)");
    EXPECT_EQ(sheets[17], u"ISO_A4_(210.00_x_297.00_MM)");
    EXPECT_EQ(sheets.back(), u"ANSI_A_(8.50_x_11.00_Inches)");
    EXPECT_EQ(validator.mediaDisplayName(*sheet, 2), u"ISO expand A1 (841.00 x 594.00 MM)");

    // The two sheets whose margins are given exactly: left, bottom, right and top, in millimetres.
    const PvPaperMargins ansiA = sheet->getPlotPaperMargins();
    EXPECT_NEAR(ansiA.left, 0.2281004 * 25.4, 1e-6);
    EXPECT_NEAR(ansiA.bottom, 0.2281009 * 25.4, 1e-6);
    EXPECT_NEAR(ansiA.right, 0.7005414 * 25.4, 1e-6);
    EXPECT_NEAR(ansiA.top, 0.7005412 * 25.4, 1e-6);
    EXPECT_EQ(validator.setCanonicalMediaName(*sheet, u"ISO A4 (210.00 x 297.00 MM)"), PvResult::Ok);
    EXPECT_EQ(sheet->getPlotPaperSize(), (PvPaperSize{210, 297}));
    EXPECT_EQ(sheet->getPlotPaperMargins(), (PvPaperMargins{5.79375, 5.793747, 17.79375, 17.79376}));
}

// A drawing's own paper, which no device offers, is shown by its size in its units (stored in millimetres).
TEST_F(Drawing, TheDrawingsOwnPaperIsShownAsThePreviousPaperSize)
{
    const PvDbPlotSettingsValidator& validator = host.service<PvDbPlotSettingsValidator>();
    const struct {
        PvPlotPaperUnits units;
        PvPaperSize millimeters;
        const char16_t* shown;
    } kCases[] = {
        {PvPlotPaperUnits::Inches, {8.5 * 25.4, 11 * 25.4}, u"Previous paper size (8.50 x 11.00 Inches)"},
        {PvPlotPaperUnits::Millimeters, {100, 297.004}, u"Previous paper size (100.00 x 297.00 Millimeters)"},
    };
    for (const auto& [units, millimeters, shown] : kCases) {
        const auto sheet = layout(u"Layout1", PvDbOpenMode::Write);
        PvPageSetup& setup = sheet->editPageSetup();
        setup.deviceName = PvString(PvPageSetup::kNoDevice);
        setup.mediaName = PvString(PvDbPlotSettingsValidator::kUserMedia);
        setup.paperUnits = units;
        setup.paperSize = millimeters;
        const PvArray<PvString> papers = validator.mediaNameList(*sheet);
        ASSERT_EQ(papers.size(), 47u);
        EXPECT_EQ(papers.back(), u"none_user_media");
        EXPECT_EQ(validator.mediaDisplayName(*sheet, 46), PvStringView(shown));
        EXPECT_EQ(validator.mediaDisplayName(*sheet, u"NONE_USER_MEDIA"), PvStringView(shown));
    }
}

TEST_F(Drawing, OnlyADeviceNamedAsAConfigurationFileIsAFileOfTheDrawing)
{
    auto& files = database->feature<PvFileDependencyManager>();
    const std::pair<PvStringView, bool> kCases[] = {
        {u"Plotter.pc3", true}, {u"Other.PC3", false}, {u"pc3", false}, {u"Printer", false}};
    for (const auto& [device, isFile] : kCases) {
        const PvDbObjectId id = database->addPvDbObject(pvCreate<PvDbPlotSettings>().get());
        id.safeOpenObject<PvDbPlotSettings>(PvDbOpenMode::Write)->editPageSetup().deviceName = PvString(device);
        PvFileDependencyInfoPtr entry;
        EXPECT_EQ(files.findEntry(PvFileDependencyFeature::kPlotConfig, device, entry, true) == PvResult::Ok, isFile)
            << PvString(device).toUtf8();
    }
}

TEST_F(Drawing, StyleSheetsOfColourComeBeforeNamedOnes)
{
    const TemporaryFolder folder;
    for (const char* name : {"b.stb", "a.CTB", "c.ctb", "d.txt"})
        folder.write(name, "x");
    const EnvironmentVariable variable("PVPLOTSTYLEPATHS", folder.path().string());
    PvDbPlotSettingsValidator& validator = host.service<PvDbPlotSettingsValidator>();
    validator.refreshLists();
    std::vector<std::string> names;
    for (const PvString& name : validator.styleSheetList())
        names.push_back(name.toUtf8());
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[2], "b.stb");
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end() - 1), (std::set<std::string>{"a.CTB", "c.ctb"}));
}

namespace {

/// What the layout manager's reactors hear of copies.
class CopyListener : public PvDbLayoutManagerReactor
{
public:
    void onLayoutCopied(PvStringView name, PvDbObjectId, PvStringView newName, PvDbObjectId) override
    {
        events.push_back(PvString(name).toUtf8() + ">" + PvString(newName).toUtf8());
    }
    void onLayoutCopyAborted(PvStringView name, PvDbObjectId) override
    {
        events.push_back(PvString(name).toUtf8() + " aborted");
    }

    std::vector<std::string> events;
};

} // namespace

// A copy of a layout has a sheet of its own, with copies of what was on the original's, and joins the layouts under
// its new name, in its own drawing or in another.
TEST_F(Drawing, LayoutsAreCopiedWithTheirSheets)
{
    const auto listener = pvCreate<CopyListener>();
    host.service<PvDbLayoutManager>().addReactor(listener);
    const PvDbObjectId sourceBlock = layout(u"Layout1")->getBlockTableRecordId();
    const auto viewport = pvCreate<PvDbViewport>();
    sourceBlock.safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)->appendEntity(viewport);
    viewport->setWidth(7);

    const PvDbObjectId copyId = pvDbCloneLayout(*database, pvDbFindLayoutNamed(*database, u"Layout1"), u"Copy", 3);
    ASSERT_TRUE(copyId);
    EXPECT_EQ(tabs(), (std::vector<std::string>{"Model:0", "Layout1:1", "Layout2:2", "Copy:3"}));
    const auto copy = layout(u"Copy");
    EXPECT_EQ(copy->objectId(), copyId);
    EXPECT_NE(copy->getBlockTableRecordId(), sourceBlock);
    const auto block = copy->getBlockTableRecordId().safeOpenObject<PvDbBlockTableRecord>();
    EXPECT_EQ(pvDbGetLayoutIdOfBlock(block->objectId()), copyId);

    RecordingHost otherHost;
    const auto other = pvCreate<PvDbDatabase>(&otherHost);
    other->initialize();
    const PvDbObjectId elsewhere = pvDbCloneLayout(*other, pvDbFindLayoutNamed(*database, u"Layout2"), u"Moved", 0);
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(elsewhere.database(), other.get());
    EXPECT_EQ(pvDbFindLayoutNamed(*other, u"Moved"), elsewhere);

    EXPECT_FALSE(pvDbCloneLayout(*database, {}, u"None", 0));
    EXPECT_EQ(listener->events, (std::vector<std::string>{"Layout1>Copy", "Layout2>Moved"}));
    host.service<PvDbLayoutManager>().removeReactor(listener);
}

// A host draws the sheet itself through an extension of the layout class.
TEST_F(Drawing, TheSheetExtensionIsFoundThroughTheLayoutClass)
{
    EXPECT_EQ(PvDbLayoutPaperPE::of(*layout(u"Layout1")), nullptr);
    class Sheet : public PvDbLayoutPaperPE
    {};
    const auto sheet = pvCreate<Sheet>();
    PvDbLayout::classDescriptor()->addExtension(PvDbLayoutPaperPE::classDescriptor(), sheet);
    EXPECT_EQ(PvDbLayoutPaperPE::of(*layout(u"Layout1")), sheet.get());
    PvDbLayout::classDescriptor()->removeExtension(PvDbLayoutPaperPE::classDescriptor());
}
