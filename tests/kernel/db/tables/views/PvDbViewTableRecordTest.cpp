#include "kernel/db/tables/views/PvDbViewTable.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/annotation/PvDbAnnotationScale.h"
#include "kernel/db/annotation/PvDbCannoscale.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbSun.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/objects/rendering/PvDbRenderSettings.h"
#include "kernel/db/tables/views/PvDbUCSTable.h"
#include "kernel/db/tables/views/PvDbViewportTable.h"
#include "kernel/db/tables/views/PvDbViewportTableRecord.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/gi/traits/PvGiViewportTraits.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/entities/TestEntities.h"

#include <gtest/gtest.h>

namespace {

using Groups = std::vector<std::string>;

bool has(const Groups& groups, const std::string& group)
{
    return std::ranges::find(groups, group) != groups.end();
}

/// The group codes alone, in their order, without the second and third coordinates of points.
std::vector<int> codesOf(const Groups& groups)
{
    constexpr int kFirstCoordinate = 20;
    constexpr int kLastCoordinate = 39;
    std::vector<int> codes;
    for (const std::string& group : groups) {
        const int code = std::stoi(group.substr(0, group.find('=')));
        if (code < kFirstCoordinate || code > kLastCoordinate)
            codes.push_back(code);
    }
    return codes;
}

/// The keys of a round-trip record, in their order.
Groups keysOf(const PvDbXrecord& record)
{
    Groups keys;
    for (const std::string& group : groupsIn(record.resBufChain())) {
        if (group.starts_with("102="))
            keys.push_back(group.substr(4));
    }
    return keys;
}

class ViewRecord : public testing::Test, public TestDatabase
{
protected:
    ViewRecord() { database->initialize(); }

    PvDbViewTableRecordPtr addView(const PvString& name)
    {
        const auto view = pvCreate<PvDbViewTableRecord>();
        view->setName(name);
        database->getViewTableId().safeOpenObject<PvDbViewTable>(PvDbOpenMode::Write)->add(view.get());
        return view;
    }

    /// R12 is written in the form of R12 files, any other version in the form of later ones.
    static Groups written(const PvDbViewTableRecord& view, DwgVersion version)
    {
        PvBagFiler filer(view.database());
        filer.setVersion(version);
        if (version == DwgVersion::R12)
            view.writeDxfFieldsR12(filer);
        else
            view.writeDxfFields(filer);
        return groupsIn(filer.head());
    }

    static std::string handleOf(PvDbObjectId id) { return id.getHandle().toString().toUtf8(); }

    /// The groups of the record's own subclass, up to its name: a DXF reader would stand there.
    static std::string markers(const std::string& name)
    {
        return "100|AcDbSymbolTableRecord|100|AcDbViewTableRecord|2|" + name + "|";
    }

    /// Reports as the audit prints them, each as "value | validation | repair".
    struct PrintedAudit : PvDbAuditInfo {
        void printError(PvStringView, PvStringView value, PvStringView validation, PvStringView repair) override
        {
            lines.push_back(PvString(value).toUtf8() + " | " + PvString(validation).toUtf8() + " | " +
                            PvString(repair).toUtf8());
        }
        Groups lines;
    };
};

// Other programs fail on a view of paper space whose lens is not 50: DXF gets 50 with a warning, the record keeps its
// own value, and an audit repairs it.
TEST_F(ViewRecord, APaperSpaceViewIsWrittenWithTheStandardLensAndRepairedByAudit)
{
    const auto view = addView(u"Sheet");
    view->setIsPaperspaceView(true);
    view->setLensLength(35);
    for (const DwgVersion version : {DwgVersion::R2000, DwgVersion::R12}) {
        SCOPED_TRACE(static_cast<int>(version));
        host.warnings.clear();
        EXPECT_TRUE(has(written(*view, version), "42=50.0"));
        ASSERT_EQ(host.warnings.size(), 1u);
        EXPECT_NE(host.warnings[0].find("has lens length value other than 50.0 (35). Acad crashes on such dxf files. "
                                        "It will be saved as 50.0."),
                  std::string::npos)
            << host.warnings[0];
        EXPECT_DOUBLE_EQ(view->lensLength(), 35);
    }

    PrintedAudit report;
    view->audit(report);
    EXPECT_EQ(report.numErrors(), 1);
    EXPECT_EQ(report.numFixes(), 0);
    EXPECT_DOUBLE_EQ(view->lensLength(), 35) << "only an audit that fixes repairs";
    EXPECT_EQ(report.lines, Groups{"Lens length 35 | Not 50 | Set to 50"});

    PvDbAuditInfo fixing;
    fixing.setFixErrors(true);
    view->audit(fixing);
    EXPECT_EQ(fixing.numErrors(), 1);
    EXPECT_EQ(fixing.numFixes(), 1);
    EXPECT_DOUBLE_EQ(view->lensLength(), 50);

    const auto modelView = addView(u"Plan");
    modelView->setLensLength(35);
    host.warnings.clear();
    EXPECT_TRUE(has(written(*modelView, DwgVersion::R2000), "42=35.0"));
    EXPECT_TRUE(host.warnings.empty());
}

// DXF turns bit 0x10 of the view mode over, both ways: the default mode 0x10 is written as 0.
TEST_F(ViewRecord, DxfGivesTheViewModeWithItsFrontClipAtEyeBitTurned)
{
    const auto view = addView(u"Plan");
    EXPECT_TRUE(view->isFrontClipAtEye());
    EXPECT_TRUE(has(written(*view, DwgVersion::R2000), "71=0"));

    const struct {
        int filed;
        bool atEye;
        bool perspective;
    } cases[] = {{0, true, false}, {16, false, false}, {1, true, true}};
    for (const auto& mode : cases) {
        SCOPED_TRACE(mode.filed);
        readDxf(*view, markers("Plan") + "71|" + std::to_string(mode.filed));
        EXPECT_EQ(view->isFrontClipAtEye(), mode.atEye);
        EXPECT_EQ(view->isPerspectiveEnabled(), mode.perspective);
        EXPECT_TRUE(has(written(*view, DwgVersion::R2000), "71=" + std::to_string(mode.filed)));
    }
}

// After the symbol-table part: R9 files have the field and its size only; the target, lens and mode come with R10,
// the render mode and the UCS flag after R14, the background, live section and visual style after R2004, the sun
// after R2007.
TEST_F(ViewRecord, DxfCarriesWhatEachVersionKnows)
{
    const auto view = addView(u"Plan");
    const PvDbObjectId sun = add<PvDbSun>();
    readDxf(*view, markers("Plan") + "332|" + handleOf(add()) + "|334|" + handleOf(add()) + "|348|" + handleOf(add()) +
                       "|361|" + handleOf(sun));
    ASSERT_EQ(view->sunId(), sun);
    const struct {
        DwgVersion version;
        bool hasTarget;
        bool hasRenderMode;
        bool hasLinks;
        bool hasSun;
    } cases[] = {
        {DwgVersion::R9, false, false, false, false},  {DwgVersion::R10, true, false, false, false},
        {DwgVersion::R14, true, false, false, false},  {DwgVersion::R2000, true, true, false, false},
        {DwgVersion::R2004, true, true, false, false}, {DwgVersion::R2007, true, true, true, false},
        {DwgVersion::R2010, true, true, true, true},
    };
    for (const auto& filed : cases) {
        SCOPED_TRACE(static_cast<int>(filed.version));
        const std::vector<int> codes = codesOf(written(*view, filed.version));
        const auto hasCode = [&](int code) { return std::ranges::find(codes, code) != codes.end(); };
        EXPECT_EQ(hasCode(12), filed.hasTarget);
        EXPECT_EQ(hasCode(42), filed.hasTarget);
        EXPECT_EQ(hasCode(71), filed.hasTarget);
        EXPECT_EQ(hasCode(281), filed.hasRenderMode);
        EXPECT_EQ(hasCode(72), filed.hasRenderMode);
        for (const int link : {73, 332, 334, 348})
            EXPECT_EQ(hasCode(link), filed.hasLinks) << link;
        EXPECT_EQ(hasCode(361), filed.hasSun);
    }
    const std::vector<int> oldest = codesOf(written(*view, DwgVersion::R9));
    const std::vector<int> afterName(std::ranges::find(oldest, 70) + 1, oldest.end());
    EXPECT_EQ(afterName, (std::vector<int>{40, 10, 41, 11}));
}

// Saved for R2004 and older, what the version cannot hold waits in the round-trip record, with the sun owned by it;
// loading takes it back and leaves no record and no empty dictionary behind.
TEST_F(ViewRecord, AnOlderDwgKeepsTheLaterSettingsInTheRoundTripRecord)
{
    const auto view = addView(u"Plan");
    const PvDbObjectId background = add();
    const PvDbObjectId section = add();
    readDxf(*view, markers("Plan") + "73|1|332|" + handleOf(background) + "|334|" + handleOf(section));
    const PvDbObjectId sun = view->setSun(pvCreate<PvDbSun>().get());

    view->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R2004});
    const auto record = view->findXrecord(u"ACAD_XREC_ROUNDTRIP");
    ASSERT_TRUE(record);
    EXPECT_EQ(keysOf(*record), (Groups{"CAMERAPLOTTABLE", "LIVESECTIONID", "BACKGROUND", "SUNID"}));
    EXPECT_EQ(sun.safeOpenObject()->ownerId(), record->objectId());

    composeAgain(*view, DwgVersion::R2004);
    EXPECT_TRUE(view->isCameraPlottable());
    EXPECT_EQ(view->liveSectionId(), section);
    EXPECT_EQ(view->viewInfo().backgroundId, background);
    EXPECT_EQ(view->sunId(), sun);
    EXPECT_EQ(sun.safeOpenObject()->ownerId(), view->objectId());
    EXPECT_FALSE(view->extensionDictionary());
}

// Keys that the record does not know stay; a value under a known key with the wrong group code is not taken.
TEST_F(ViewRecord, ARoundTripRecordKeepsWhatTheViewDoesNotRead)
{
    const auto view = addView(u"Plan");
    const PvDbObjectId background = add();
    const PvDbObjectId style = add();
    PvResBufChain chain;
    chain.append(102, PvString(u"SHADEPLOT")).append(70, 2);
    chain.append(102, PvString(u"BACKGROUND")).append(340, background);
    chain.append(102, PvString(u"VISUALSTYLE")).append(340, style);
    chain.append(102, PvString(u"CAMERAPLOTTABLE")).append(70, 1);
    view->createXrecord(u"ACAD_XREC_ROUNDTRIP")->setFromResBufChain(chain.head());

    composeAgain(*view, DwgVersion::R2004);
    EXPECT_TRUE(view->isCameraPlottable());
    EXPECT_EQ(view->visualStyle(), style);
    EXPECT_FALSE(view->viewInfo().backgroundId) << "a background comes as 330";
    const auto record = view->findXrecord(u"ACAD_XREC_ROUNDTRIP");
    ASSERT_TRUE(record);
    const Groups left = groupsIn(record->resBufChain());
    ASSERT_GE(left.size(), 2u);
    EXPECT_EQ(Groups(left.begin(), left.begin() + 2), (Groups{"102=SHADEPLOT", "70=2"}));
}

// A named view has a UCS only once it is given one; without it the UCS cannot be read, and names no record.
TEST_F(ViewRecord, AViewWithoutItsOwnUcsHasNone)
{
    const auto view = addView(u"Plan");
    EXPECT_FALSE(view->isUcsAssociatedToView());
    EXPECT_EQ(errorOf([&] { view->getUcs(); }), PvResult::BadUcs);

    const auto record = pvCreate<PvDbUCSTableRecord>();
    record->setName(u"Turned");
    const PvDbObjectId named =
        database->getUCSTableId().safeOpenObject<PvDbUCSTable>(PvDbOpenMode::Write)->add(record.get());
    view->setUcs(PvUcsAxes{{1, 2, 3}, PvGeVector3d::kYAxis, PvGeVector3d::kZAxis});
    EXPECT_TRUE(view->isUcsAssociatedToView());
    EXPECT_EQ(view->getUcs().origin, PvGePoint3d(1, 2, 3));
    EXPECT_TRUE(has(written(*view, DwgVersion::R2000), "72=1"));
    view->setUcs(named);
    EXPECT_EQ(view->ucsName(), named);

    view->disassociateUcsFromView();
    EXPECT_EQ(errorOf([&] { view->getUcs(); }), PvResult::BadUcs);
    EXPECT_FALSE(view->ucsName());
    const Groups groups = written(*view, DwgVersion::R2000);
    EXPECT_TRUE(has(groups, "72=0"));
    EXPECT_FALSE(std::ranges::any_of(groups, [](const std::string& group) { return group.starts_with("110="); }));
}

/// Remembers the objects that a record announces as references.
class ReferenceFiler : public PvDbDwgCopyFiler
{
public:
    using PvDbDwgCopyFiler::PvDbDwgCopyFiler;
    void addReference(PvDbObjectId id, PvDbReferenceType type) override { references.emplace_back(id, type); }
    std::vector<std::pair<PvDbObjectId, PvDbReferenceType>> references;
};

// Before R2007 a view has no place for its sun: the record announces it as owned, so that it is saved with the view.
TEST_F(ViewRecord, AnR2004DwgAnnouncesTheSunWithoutFilingItsId)
{
    const auto sized = [&](const PvDbViewTableRecord& view) {
        ReferenceFiler filer(database.get());
        filer.setVersion(DwgVersion::R2004);
        view.writeDwgFields(filer);
        return std::pair(filer.bytes().size(), filer.references);
    };
    const auto plain = addView(u"Plain");
    const auto lit = addView(u"Sunny"); // a name as long as the other
    const PvDbObjectId sun = lit->setSun(pvCreate<PvDbSun>().get());
    const auto [plainSize, plainReferences] = sized(*plain);
    const auto [litSize, litReferences] = sized(*lit);
    EXPECT_EQ(litSize, plainSize);
    EXPECT_EQ(std::ranges::count(litReferences, std::pair(sun, PvDbReferenceType::HardOwnership)), 1);
    EXPECT_EQ(std::ranges::count(plainReferences, std::pair(sun, PvDbReferenceType::HardOwnership)), 0);
}

TEST_F(ViewRecord, WithoutAScaleInItsRecordAViewTakesTheUnitScale)
{
    const auto view = addView(u"Plan");
    const PvDbAnnotationScalePtr scale = pvDbAnnotationScaleFromXrecord(*view, u"ASDK_XREC_ANNOTATION_SCALE_INFO");
    ASSERT_TRUE(scale);
    EXPECT_EQ(scale->name(), u"1:1");
}

// The view info of a named view: audit checks and their texts, and the visual style that a load gives a view that
// has none, from its render mode.
TEST_F(ViewRecord, AuditReportsAndRepairsTheViewInfoInTheOrderOfItsChecks)
{
    const auto view = addView(u"Plan");
    readDxf(*view, markers("Plan") + "71|63"); // DXF turns bit 0x10: the mode stored is 0x2F.
    PvViInfo& info = view->editViewInfo();
    info.viewDirection = {0.0005, 0, 0}; // the zero vector within 0.001
    info.viewHeight = PvViInfo::kMinSize;
    info.renderMode = static_cast<PvGiRenderMode>(9);
    info.twistAngle = 1e101;

    PrintedAudit report;
    report.setFixErrors(true);
    view->audit(report);
    EXPECT_EQ(report.lines, (Groups{
                                "View height 1e-300 | Not >0 | Set to 1",
                                "View direction | Invalid | Set to (0 0 1)",
                                "View mode 47 | Invalid | Set to 0xf",
                                "Render mode 9 | Not 0..6 | Set to 0",
                                "Twist angle 1e+101 | Invalid | Set to 0",
                            }));
    EXPECT_EQ(report.numErrors(), 5);
    EXPECT_EQ(report.numFixes(), 5);
    EXPECT_DOUBLE_EQ(view->height(), 1);
    EXPECT_EQ(view->viewDirection(), PvGeVector3d::kZAxis);
    EXPECT_EQ(view->renderMode(), PvGiRenderMode::Optimized2d);
    EXPECT_DOUBLE_EQ(view->viewTwist(), 0);
    EXPECT_TRUE(has(written(*view, DwgVersion::R2000), "71=31")) << "0x0F, with 0x10 turned";
}

TEST_F(ViewRecord, ALoadedViewWithoutAVisualStyleTakesTheOneOfItsRenderMode)
{
    const auto styles = database->getVisualStyleDictionaryId().safeOpenObject<PvDbDictionary>();
    const struct {
        DwgVersion version;
        const char16_t* style;
        PvGiRenderMode mode;
    } cases[] = {
        {DwgVersion::R2004, u"Gouraud", PvGiRenderMode::GouraudShaded},
        {DwgVersion::R2007, u"2dWireframe", PvGiRenderMode::Optimized2d},
    };
    for (const auto& loaded : cases) {
        SCOPED_TRACE(static_cast<int>(loaded.version));
        const PvDbObjectId expected = styles->getAt(loaded.style);
        ASSERT_TRUE(expected);
        const auto view = addView(u"Shaded");
        view->setRenderMode(PvGiRenderMode::GouraudShaded);
        composeAgain(*view, loaded.version);
        EXPECT_EQ(view->visualStyle(), expected);
        EXPECT_EQ(view->renderMode(), loaded.mode);
        view->erase();
    }
}

// The graphics system asks the record that a view shows for its scene through viewport traits, as it asks a viewport
// entity: a named view and a tiled viewport answer alike, with the drawing's render objects and no traits of their own.
TEST_F(ViewRecord, ARecordGivesViewportTraitsTheSceneOfItsViewAndTheDrawingsRenderObjects)
{
    const PvDbObjectId environment = pvDbRenderEnvironmentId(database.get(), true);
    const PvDbObjectId active = pvDbActiveRenderSettingsId(database.get(), true);
    const PvDbObjectId style =
        database->getVisualStyleDictionaryId().safeOpenObject<PvDbDictionary>()->getAt(u"Gouraud");
    const auto tiled = pvCreate<PvDbViewportTableRecord>();
    tiled->setName(u"*Active");
    database->getViewportTableId().safeOpenObject<PvDbViewportTable>(PvDbOpenMode::Write)->add(tiled.get());
    const PvSmartPtr<PvDbAbstractViewTableRecord> records[] = {addView(u"Lit"), tiled};
    for (const PvSmartPtr<PvDbAbstractViewTableRecord>& record : records) {
        SCOPED_TRACE(pvDbObjectName(record.get()).toUtf8());
        PvViInfo& view = record->editViewInfo();
        view.visualStyleId = style;
        view.defaultLightingOn = true;
        view.defaultLightingType = 1;
        view.ambientLightColor = PvCmColor::fromRGB(1, 2, 3);
        view.brightness = 65;
        view.contrast = 40;

        PvGiViewportTraits traits;
        EXPECT_TRUE(record->setAttributes(&traits).none());
        const PvGiViewportTraitsData& scene = traits.data;
        EXPECT_EQ(scene.visualStyle, style.stub());
        EXPECT_EQ(scene.background, nullptr) << "none given";
        EXPECT_TRUE(scene.defaultLightingOn);
        EXPECT_EQ(scene.defaultLightingType, PvGiViewportTraitsData::DefaultLighting::TwoDistantLights);
        EXPECT_EQ(scene.ambientLightColor, PvCmColor::fromRGB(1, 2, 3).entityColor());
        EXPECT_EQ(scene.brightness, 65);
        EXPECT_EQ(scene.contrast, 40);
        EXPECT_EQ(scene.renderEnvironment, environment.stub());
        EXPECT_EQ(scene.renderSettings, active.stub());

        view.defaultLightingOn = false;
        PvGiViewportTraits unlit;
        record->setAttributes(&unlit);
        EXPECT_EQ(unlit.data.defaultLightingType, PvGiViewportTraitsData::DefaultLighting::OneDistantLight)
            << "no type while the lighting is off";
    }
}

} // namespace
