#include "kernel/layout/viewports/PvDbViewport.h"
#include "kernel/db/annotation/PvDbCannoscale.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "kernel/db/io/dwg/PvDwgStream.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/objects/scales/PvDbScale.h"
#include "kernel/db/objects/visualstyles/PvDbVisualStyle.h"
#include "kernel/db/proxies/PvProxyClass.h"
#include "kernel/db/services/PvDbPaging.h"
#include "kernel/db/tables/layers/PvDbLayerTable.h"
#include "kernel/db/tables/layers/PvDbLayerTableRecord.h"
#include "kernel/db/tables/views/PvToneOperatorRecord.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/gs/RecordingDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using Scale = PvDbViewportScale;

/// A sheet's viewport 10 high, whose view shows 10 units of the model: 1:1.
PvDbViewportPtr viewportTenHigh()
{
    const auto viewport = pvCreate<PvDbViewport>();
    viewport->setWidth(20);
    viewport->setHeight(10);
    viewport->setViewHeight(10);
    return viewport;
}

TEST(PvDbViewport, AStandardScaleIsFoundByItsRatioAndTheFirstTypeOfThatRatioWins)
{
    // The ratio of each type is paper over model; the types from 29 on repeat ratios of earlier ones.
    const struct {
        Scale set;
        double viewHeight; // 10 / ratio
        Scale found;
    } kCases[] = {
        {Scale::OneTo1, 10, Scale::OneTo1},
        {Scale::OneTo100, 1000, Scale::OneTo100},
        {Scale::HundredToOne, 0.1, Scale::HundredToOne},
        {Scale::Inch1_128, 15360, Scale::Inch1_128},
        {Scale::Inch1, 120, Scale::Inch1},
        {Scale::Inch3_4, 160, Scale::OneTo16},
        {Scale::Inch3_2, 80, Scale::OneTo8},
        {Scale::Inch3, 40, Scale::OneTo4},
        {Scale::Inch6, 20, Scale::OneTo2},
        {Scale::Inch12, 10, Scale::OneTo1},
    };
    for (const auto& c : kCases) {
        const PvDbViewportPtr viewport = viewportTenHigh();
        viewport->setStandardScale(c.set);
        EXPECT_DOUBLE_EQ(viewport->viewHeight(), c.viewHeight) << static_cast<int>(c.set);
        EXPECT_EQ(viewport->standardScale(), c.found) << static_cast<int>(c.set);
    }

    const PvDbViewportPtr viewport = viewportTenHigh();
    EXPECT_EQ(errorOf([&] { viewport->setStandardScale(Scale::Custom); }), PvResult::InvalidInput);
    EXPECT_EQ(errorOf([&] { viewport->setStandardScale(static_cast<Scale>(35)); }), PvResult::InvalidInput);
    viewport->setCustomScale(3);
    EXPECT_EQ(viewport->standardScale(), Scale::Custom);
}

TEST(PvDbViewport, AViewOfNoHeightHasTheLargestScaleThatIsFinite)
{
    const PvDbViewportPtr viewport = viewportTenHigh();
    viewport->editViewInfo().viewHeight = 0;
    EXPECT_EQ(viewport->customScale(), 1e300);
    EXPECT_EQ(viewport->standardScale(), Scale::Custom);
    // 10 / -1e-310 overflows: the sign stays.
    viewport->editViewInfo().viewHeight = -1e-310;
    EXPECT_EQ(viewport->customScale(), -1e300);
}

TEST(PvDbViewport, SettersCheckWriteAccessBeforeTheirArgumentsAndKeepWhatTheyRefuse)
{
    TestDatabase drawing;
    const PvDbObjectId id = drawing.database->addPvDbObject(viewportTenHigh().get());
    const auto viewport = id.safeOpenObject<PvDbViewport>();

    EXPECT_EQ(errorOf([&] { viewport->setWidth(0); }), PvResult::NotOpenedForWrite);
    EXPECT_EQ(errorOf([&] { viewport->setCustomScale(0); }), PvResult::NotOpenedForWrite);
    // A spacing below 1e-13 is ignored before anything is checked.
    EXPECT_EQ(errorOf([&] { viewport->setSnapIncrement({0, 1}); }), PvResult::Ok);
    EXPECT_EQ(errorOf([&] { viewport->setSnapIncrement({1e-14, 5}); }), PvResult::Ok);

    viewport->upgradeToWrite();
    for (const double size : {0.0, PvViInfo::kMinSize, -5.0}) {
        EXPECT_EQ(errorOf([&] { viewport->setWidth(size); }), PvResult::InvalidInput) << size;
        EXPECT_EQ(errorOf([&] { viewport->setViewHeight(size); }), PvResult::InvalidInput) << size;
        EXPECT_EQ(errorOf([&] { viewport->setCustomScale(size); }), PvResult::InvalidInput) << size;
    }
    EXPECT_EQ(viewport->width(), 20);
    EXPECT_EQ(viewport->viewHeight(), 10);
    // The side of a sheet a trillionth across, and the view of a model as small, are sizes.
    viewport->setWidth(1e-12);
    viewport->setViewHeight(1e-12);
    EXPECT_EQ(viewport->width(), 1e-12);
    EXPECT_EQ(viewport->viewHeight(), 1e-12);

    viewport->setSnapIncrement({1e-13, 1e-13});
    EXPECT_EQ(viewport->snapIncrement(), PvGeVector2d(1e-13, 1e-13));
    viewport->setRenderMode(static_cast<PvGiRenderMode>(7));
    EXPECT_EQ(viewport->renderMode(), PvGiRenderMode::Optimized2d);
}

TEST(PvDbViewport, TheExposureComesFromItsRecordAndOtherwiseHasTheDefaults)
{
    TestDatabase drawing;
    const PvDbObjectId id = drawing.database->addPvDbObject(viewportTenHigh().get());
    const auto viewport = id.safeOpenObject<PvDbViewport>(PvDbOpenMode::Write);
    EXPECT_EQ(viewport->toneOperatorParameters(), PvGiToneOperatorParameters());

    PvResBufChain items;
    items.append(40, 8.5)
        .append(41, 120.0)
        .append(42, 20.0)
        .append(43, 4.0)
        .append(70, 0)
        .append(71, 1)
        .append(72, 1)
        .append(73, 1)
        .append(74, 1)
        .append(62, 5)
        .append(420, 0x102030)
        .append(291, 1)
        .append(1, u"skipped");
    viewport->createXrecord(u"ADSK_XREC_TONE_OPERATOR_INFO")->setFromResBufChain(items.head());

    PvGiToneOperatorParameters expected;
    expected.setOption1(false);
    expected.setOption2(true);
    expected.setOption3(true);
    expected.setOption4(true);
    expected.setScale1(120);
    expected.setScale2(20);
    expected.setScale3(4);
    expected.setMode(1);
    expected.setToneColor({0x10, 0x20, 0x30});
    EXPECT_EQ(viewport->toneOperatorParameters(), expected);

    double exposure = 0;
    PvGiToneOperatorParameters read;
    EXPECT_TRUE(pvDbReadToneOperatorInfo(*viewport, read, &exposure));
    EXPECT_EQ(exposure, 8.5);
    PvGiToneOperatorParameters untouched;
    EXPECT_FALSE(pvDbReadToneOperatorInfo(*drawing.add().safeOpenObject(), untouched));
    EXPECT_EQ(untouched, PvGiToneOperatorParameters());
}

TEST(PvDbViewport, PlotsInWireframeByItsRenderModeOrItsShadePlotObject)
{
    // Render settings have no class here; their objects are proxies of the file's class.
    const PvProxyClass renderSettings({.name = u"AcDbMentalRayRenderSettings", .dxfName = u"MENTALRAYRENDERSETTINGS"});
    TestDatabase drawing;
    const auto viewport = viewportTenHigh();
    EXPECT_TRUE(viewport->plotWireframe());
    viewport->setRenderMode(PvGiRenderMode::HiddenLine);
    EXPECT_TRUE(viewport->plotAsRaster());

    const auto styleOfType = [&](std::int32_t type) {
        const auto style = pvCreate<PvDbVisualStyle>();
        style->setType(type);
        return drawing.database->addPvDbObject(style.get());
    };
    // Types 4 and 5 are the wireframe styles; "Conceptual" (9) shades.
    const std::pair<std::int32_t, bool> kStyles[] = {{4, true}, {5, true}, {6, false}, {9, false}};
    for (const auto& [type, isWireframe] : kStyles) {
        viewport->setShadePlot(4, styleOfType(type));
        EXPECT_EQ(viewport->plotWireframe(), isWireframe) << type;
    }

    // Render settings plot rendered.
    viewport->setShadePlot(5, drawing.database->addPvDbObject(renderSettings.newObject().get()));
    EXPECT_FALSE(viewport->plotWireframe());

    viewport->setShadePlot(4, drawing.add());
    EXPECT_EQ(errorOf([&] { viewport->plotWireframe(); }), PvResult::NotThatKindOfClass);
}

/// A sheet with a floating viewport beside its overall one, and the drawing's scale list.
class ViewportOnASheet : public testing::Test
{
protected:
    ViewportOnASheet()
    {
        database->initialize();
        pvDbSetCurrentLayout(*database, u"Layout1");
    }

    PvDbLayoutPtr sheet() const
    {
        return pvDbFindLayoutNamed(*database, u"Layout1").safeOpenObject<PvDbLayout>(PvDbOpenMode::Write);
    }

    /// A save converts an object once: each save below has a viewport of its own.
    PvDbViewportPtr addFloatingViewport() const
    {
        const auto block = sheet()->getBlockTableRecordId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
        const auto floating = viewportTenHigh();
        block->appendEntity(floating);
        sheet()->addViewport(*floating);
        return floating;
    }

    PvDbObjectId scaleNamed(PvStringView name) const
    {
        const auto list = database->getScaleListDictionaryId(true).safeOpenObject<PvDbDictionary>();
        for (const PvDbDictionary::Entry& entry : list->entries()) {
            if (entry.id.safeOpenObject<PvDbScale>()->scaleName() == name)
                return entry.id;
        }
        return {};
    }

    /// A layer that an older version made for the annotative objects of one scale.
    PvDbObjectId layerOfScale(PvStringView name, PvStringView scale) const
    {
        const auto layer = pvCreate<PvDbLayerTableRecord>();
        layer->setName(PvString(name));
        const PvDbObjectId id =
            database->getLayerTableId().safeOpenObject<PvDbLayerTable>(PvDbOpenMode::Write)->add(layer.get());
        PvResBufChain items;
        items.append(340, scaleNamed(scale));
        layer->createXrecord(u"ASDK_XREC_ANNO_SCALE_INFO")->setFromResBufChain(items.head());
        return id;
    }

    static void showScale(PvDbViewport& viewport, PvDbObjectId scale)
    {
        PvResBufChain items;
        items.append(90, 1).append(340, scale);
        viewport.createXrecord(kViewportAnnotationScaleKey)->setFromResBufChain(items.head());
    }

    RunningKernel kernel;
    RecordingHost host;
    PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
};

/// Where the status number (68) stands among the groups that each version writes: before the centre (10) up to R13,
/// after the height (41) from the R13 betas on, and from R2000 on only when it is not 0, as it is for one that is off.
TEST_F(ViewportOnASheet, EachDxfVersionWritesTheStatusNumberInItsPlaces)
{
    const PvDbViewportPtr floating = addFloatingViewport();
    floating->setOff();
    struct Case {
        DwgVersion version;
        std::vector<int> around; ///< the codes 10, 41 and 68 in the order written
    };
    for (const Case& c : {Case{DwgVersion::R10, {}}, Case{DwgVersion::R13, {68, 10, 41, 68}},
                          Case{DwgVersion::R14, {10, 41, 68}}, Case{DwgVersion::R2000, {10, 41}}}) {
        SCOPED_TRACE(static_cast<int>(c.version));
        PvBagFiler filer(database.get());
        filer.setVersion(c.version);
        floating->writeDxfFields(filer);
        std::vector<int> around;
        for (const std::string& group : groupsIn(filer.head())) {
            const int code = std::stoi(group.substr(0, group.find('=')));
            if (code == 10 || code == 41 || code == 68)
                around.push_back(code);
            if (code == 68) {
                EXPECT_EQ(group, "68=0");
            }
        }
        EXPECT_EQ(around, c.around);
        if (c.version == DwgVersion::R10) {
            EXPECT_EQ(filer.head(), nullptr) << "not even the entity's groups";
        }
    }
}

// The 2007 beta kept no snap angle and base point; its records leave a reader's as they are.
TEST_F(ViewportOnASheet, ADwgRecordOfThe2007BetaHasNoSnapPlacement)
{
    const PvDbViewportPtr written = addFloatingViewport();
    written->setSnapAngle(0.5);
    written->setViewHeight(7);
    const PvDbViewportPtr read = addFloatingViewport();
    read->setSnapAngle(0.25);
    for (const DwgVersion version : {DwgVersion::R2007Beta, DwgVersion::R2007}) {
        SCOPED_TRACE(static_cast<int>(version));
        PvDbDwgCopyFiler filer(database.get());
        filer.setVersion(version);
        written->writeDwgFields(filer);
        filer.seek(0);
        read->readDwgFields(filer);
        EXPECT_DOUBLE_EQ(read->viewHeight(), 7);
        EXPECT_DOUBLE_EQ(read->snapAngle(), version == DwgVersion::R2007 ? 0.5 : 0.25);
    }
}

TEST_F(ViewportOnASheet, SavedForAnOlderVersionItFreezesTheLayersOfTheScalesItDoesNotShow)
{
    const PvDbObjectId ofOneToOne = layerOfScale(u"Notes 1 to 1", u"1:1");
    const PvDbObjectId ofOneToTwo = layerOfScale(u"Notes 1 to 2", u"1:2");

    // DXF takes the layers from R2000 on, DWG from R13 on; a host that does not save for fidelity never.
    const struct {
        PvDbFileType format;
        DwgVersion version;
        std::int16_t saveFidelity;
        bool freezes;
    } kCases[] = {
        {PvDbFileType::Dwg, DwgVersion::R2004, 1, true}, {PvDbFileType::Dxf, DwgVersion::R2000, 1, true},
        {PvDbFileType::Dwg, DwgVersion::R13, 1, true},   {PvDbFileType::Dxf, DwgVersion::R14, 1, false},
        {PvDbFileType::Dwg, DwgVersion::R12, 1, false},  {PvDbFileType::Dwg, DwgVersion::R2004, 0, false},
    };
    for (const auto& c : kCases) {
        const PvDbViewportPtr floating = addFloatingViewport();
        showScale(*floating, scaleNamed(u"1:2"));
        host.setSAVEFIDELITY(c.saveFidelity);
        floating->decomposeForSave({c.format, c.version});
        EXPECT_EQ(floating->isLayerFrozenInViewport(ofOneToOne), c.freezes) << static_cast<int>(c.version);
        EXPECT_FALSE(floating->isLayerFrozenInViewport(ofOneToTwo)) << static_cast<int>(c.version);
    }

    // The overall viewport stands for the sheet, which shows every scale.
    host.setSAVEFIDELITY(1);
    const auto overall = sheet()->overallVportId().safeOpenObject<PvDbViewport>(PvDbOpenMode::Write);
    showScale(*overall, scaleNamed(u"1:2"));
    overall->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R2004});
    EXPECT_FALSE(overall->isLayerFrozenInViewport(ofOneToOne));
}

/// Saved for a version up to R14, a viewport keeps its view, aids and the layers frozen in it in the "MVIEW" block of
/// its extended data, which its DWG record carries: read back as a load reads it, the viewport has them all again,
/// and no block is left in its data. From R2000 on, its record holds them itself.
TEST_F(ViewportOnASheet, SavedInDwgItsRecordCarriesItsViewAidsAndFrozenLayers)
{
    const auto layers = database->getLayerTableId().safeOpenObject<PvDbLayerTable>(PvDbOpenMode::Write);
    const auto frozenLayer = pvCreate<PvDbLayerTableRecord>();
    frozenLayer->setName(u"Frozen");
    const PvDbObjectId frozen[] = {layers->add(frozenLayer.get())};
    for (const DwgVersion version : {DwgVersion::R13, DwgVersion::R14, DwgVersion::R2000, DwgVersion::R2013}) {
        SCOPED_TRACE(static_cast<int>(version));
        const PvDbViewportPtr written = addFloatingViewport();
        written->setViewTarget({55, 50, 0});
        written->setViewDirection({0.1, 0.1, 1});
        written->setViewCenter({3, 4});
        written->setViewHeight(100);
        written->setTwistAngle(0.3);
        written->setSnapAngle(0.5);
        written->setGridIncrement({2, 3});
        written->freezeLayersInViewport(frozen);
        written->decomposeForSave({PvDbFileType::Dwg, version});

        PvBinaryData bytes;
        PvDwgStream stream;
        stream.setDatabase(database.get());
        stream.setVersion(version);
        stream.attachForWriting(bytes);
        written->dwgOut(stream);
        stream.seek(0);
        const PvDbViewportPtr read = addFloatingViewport();
        read->dwgIn(stream);
        // As a load reads it: yet to be composed.
        read->objectId().stub()->set(PvDbStub::Flag::Composed, false);
        read->composeForLoad({PvDbFileType::Dwg, version});

        EXPECT_EQ(read->viewTarget(), PvGePoint3d(55, 50, 0));
        EXPECT_EQ(read->viewDirection(), PvGeVector3d(0.1, 0.1, 1));
        EXPECT_EQ(read->viewCenter(), PvGePoint2d(3, 4));
        EXPECT_DOUBLE_EQ(read->viewHeight(), 100);
        EXPECT_DOUBLE_EQ(read->twistAngle(), 0.3);
        EXPECT_DOUBLE_EQ(read->snapAngle(), 0.5);
        EXPECT_EQ(read->gridIncrement(), PvGeVector2d(2, 3));
        EXPECT_TRUE(read->isLayerFrozenInViewport(frozen[0]));
        EXPECT_EQ(read->PvDbEntity::xData(u"ACAD"), nullptr) << "no block is left";
    }
}

} // namespace

namespace {

/// Keeps what it pages in memory.
class MemoryPager : public PvDbObjectPager
{
public:
    int pagingType() const override { return kPaging; }
    std::optional<std::uint64_t> write(std::vector<std::uint8_t> data) override
    {
        records.push_back(std::move(data));
        return records.size() - 1;
    }
    std::optional<std::vector<std::uint8_t>> read(std::uint64_t key) override { return records.at(key); }

    std::vector<std::vector<std::uint8_t>> records;
};

// The view that shows a viewport is no data of the drawing, and never stored with it: a paged viewport keeps it in
// memory, and has it again when it comes back.
TEST(PvDbViewport, APagedViewportComesBackShownByItsView)
{
    RunningKernel kernel;
    RecordingHost host;
    const auto pager = pvCreate<MemoryPager>();
    pvDbSetObjectPager(host, pager);
    {
        const PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
        database->initialize();
        const PvSmartPtr<PvGsView> view = pvCreate<RecordingDevice>()->createView();
        const PvDbObjectId id = database->getPaperSpaceId()
                                    .safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)
                                    ->appendEntity(viewportTenHigh());
        id.safeOpenObject<PvDbViewport>()->setGsView(view.get());

        ASSERT_EQ(PvDbPaging::pageObjects(*database), PvResult::Ok);
        ASSERT_TRUE(id.isPagedOut());
        const PvGsView* address = view.get();
        std::uint8_t pattern[sizeof(address)];
        std::memcpy(pattern, &address, sizeof(pattern));
        for (const std::vector<std::uint8_t>& bytes : pager->records)
            EXPECT_EQ(std::search(bytes.begin(), bytes.end(), std::begin(pattern), std::end(pattern)), bytes.end());

        EXPECT_EQ(id.safeOpenObject<PvDbViewport>()->gsView(), view.get());
        EXPECT_DOUBLE_EQ(id.safeOpenObject<PvDbViewport>()->height(), 10);
    }
    pvDbSetObjectPager(host, nullptr);
}

} // namespace
