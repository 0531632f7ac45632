#include "kernel/db/entities/sections/PvDbSectionSettings.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/sections/PvDbSection.h"
#include "kernel/db/entities/sections/PvDbSectionManager.h"
#include "kernel/db/io/dwg/PvDwgStream.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/visualstyles/PvDbVisualStyle.h"
#include "tests/kernel/db/ObjectFields.h"
#include "tests/kernel/db/entities/TestEntities.h"
#include "tests/kernel/gi/RecordingGeometry.h"
#include "tests/support/ExpectError.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Settings = PvDbSectionSettings;

bool has(const std::vector<std::string>& groups, const std::string& group)
{
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

class PvDbSectionSettingsTest : public testing::Test, public TestDrawing
{
protected:
    PvSmartPtr<Settings> add()
    {
        const auto settings = pvCreate<Settings>();
        database->addPvDbObject(settings.get());
        return settings;
    }

    static std::vector<std::int32_t> kindsOf(const Settings& settings, std::int32_t type)
    {
        std::vector<std::int32_t> kinds;
        for (const auto& [kind, record] : settings.typeSettings(type)->geometry)
            kinds.push_back(kind);
        return kinds;
    }
};

const char* const kOneTypeBlock = "100|AcDbSectionSettings|90|1|91|1|1|sectiontypesettings|90|4|91|3|92|3|330|1|330|2|"
                                  "93|1|2|SectionGeometrySettings|90|4|91|8|72|1|2||3|SectionGeometrySettingsEnd|"
                                  "3|SectionTypeSettingsEnd";

} // namespace

TEST_F(PvDbSectionSettingsTest, ANewObjectHoldsTheBuiltInTypes)
{
    const auto settings = add();
    EXPECT_EQ(settings->currentSectionType(), Settings::k2dSection);
    EXPECT_EQ(kindsOf(*settings, Settings::k2dSection), (std::vector<std::int32_t>{2, 4, 8, 16}));
    EXPECT_EQ(kindsOf(*settings, Settings::kLiveSection), (std::vector<std::int32_t>{1, 2, 4, 8, 16}));
    EXPECT_EQ(kindsOf(*settings, Settings::k3dSection), (std::vector<std::int32_t>{1, 2, 4, 8, 16}));
    EXPECT_FALSE(settings->typeSettings(7));
    EXPECT_EQ(settings->typeSettings(Settings::k2dSection)->generationFlags, 17);

    EXPECT_EQ(settings->geometryFaceTransparency(Settings::kLiveSection, Settings::kForeground), 50);
    EXPECT_EQ(settings->geometryEdgeTransparency(Settings::kLiveSection, Settings::kForeground), 50);
    EXPECT_EQ(settings->geometryFaceTransparency(Settings::k3dSection, Settings::kForeground), 0);
    EXPECT_EQ(settings->geometryLinetype(Settings::k2dSection, Settings::kTangencyLines), u"DASHED");
    EXPECT_EQ(settings->geometryColor(Settings::kLiveSection, Settings::kForeground).colorIndex(), 1);
    EXPECT_EQ(settings->geometryLineWeight(Settings::kLiveSection, Settings::kIntersectionBoundary), -3);
    EXPECT_EQ(settings->geometryLayer(Settings::kLiveSection, Settings::kIntersectionBoundary), u"");
    const auto& fill = settings->typeSettings(Settings::k3dSection)->geometry.at(Settings::kIntersectionFill);
    EXPECT_EQ(fill.flags,
              Settings::SectionGeometrySettings::kVisible | Settings::SectionGeometrySettings::kHatchVisible);
    EXPECT_EQ(fill.hatchPatternName, u"SOLID");
    EXPECT_EQ(fill.hatchPatternType, 1);
    const auto& background = settings->typeSettings(Settings::k2dSection)->geometry.at(Settings::kBackground);
    EXPECT_EQ(background.flags, 0x5);
}

TEST_F(PvDbSectionSettingsTest, AQueryMakesTheRecordsItAsksFor)
{
    const auto settings = add();
    EXPECT_EQ(settings->geometryLayer(Settings::k2dSection, Settings::kIntersectionBoundary), u"0");
    EXPECT_EQ(kindsOf(*settings, Settings::k2dSection), (std::vector<std::int32_t>{1, 2, 4, 8, 16}));
    EXPECT_EQ(settings->geometryLinetype(7, Settings::kIntersectionFill), u"Continuous");
    ASSERT_TRUE(settings->typeSettings(7));
    EXPECT_EQ(settings->typeSettings(7)->sectionType, 7);
    EXPECT_EQ(kindsOf(*settings, 7), (std::vector<std::int32_t>{2}));
    EXPECT_EQ(settings->geometryPlotStyleName(7, Settings::kIntersectionFill), u"ByColor");
    EXPECT_EQ(settings->geometryLinetypeScale(7, Settings::kIntersectionFill), 1.0);
}

TEST_F(PvDbSectionSettingsTest, DxfReadsTypeBlocksInAnyCaseAndKeepsTheSourcesGiven)
{
    const auto settings = add();
    readDxf(*settings, kOneTypeBlock);
    EXPECT_EQ(settings->currentSectionType(), 1);
    const Settings::SectionTypeSettings* type = settings->typeSettings(Settings::k3dSection);
    ASSERT_TRUE(type);
    EXPECT_EQ(type->generationFlags, 3);
    EXPECT_EQ(type->sources.size(), 2u);                                                 // 92 said 3
    EXPECT_EQ(kindsOf(*settings, Settings::k3dSection), (std::vector<std::int32_t>{8})); // the file's replaces all
    EXPECT_EQ(type->geometry.at(8).hatchPatternName, u"SOLID");                          // empty with pattern type 1
    EXPECT_TRUE(settings->typeSettings(Settings::kLiveSection));                         // the others stay
}

TEST_F(PvDbSectionSettingsTest, TheSolidRuleNeedsThePatternTypeFirst)
{
    const auto settings = add();
    readDxf(*settings, "100|AcDbSectionSettings|90|2|91|1|1|SectionTypeSettings|90|9|93|2|"
                       "2|SectionGeometrySettings|91|1|2||72|1|3|SectionGeometrySettingsEnd|"
                       "2|SectionGeometrySettings|91|2|72|1|3|SectionGeometrySettingsEnd|3|SectionTypeSettingsEnd");
    EXPECT_EQ(settings->typeSettings(9)->geometry.at(1).hatchPatternName, u"");
    EXPECT_EQ(settings->typeSettings(9)->geometry.at(2).hatchPatternName, u"");
}

TEST_F(PvDbSectionSettingsTest, ABlockWithoutItsOpeningGroupIsABadSequence)
{
    const auto settings = add();
    EXPECT_PV_ERROR(readDxf(*settings, "100|AcDbSectionSettings|90|2|91|2|5|1F"), PvResult::BadDxfSequence);
    EXPECT_PV_ERROR(readDxf(*settings, "100|AcDbSectionSettings|91|1|1|SectionTypeSettings|90|9|93|1|5|1F"),
                    PvResult::BadDxfSequence);
    EXPECT_NO_THROW(readDxf(*settings, "100|AcDbSectionSettings|91|1|1|SomethingElse|90|9"));
    // A geometry count beyond the blocks ends at the type block's end marker.
    readDxf(*settings, "100|AcDbSectionSettings|91|1|1|SectionTypeSettings|90|6|93|2147483647|"
                       "2|SectionGeometrySettings|91|4|3|SectionGeometrySettingsEnd|3|SectionTypeSettingsEnd");
    EXPECT_EQ(kindsOf(*settings, 6), (std::vector<std::int32_t>{4}));
    EXPECT_FALSE(settings->typeSettings(9));
}

TEST_F(PvDbSectionSettingsTest, DwgAndDxfKeepEveryRecord)
{
    const auto settings = add();
    readDxf(*settings, kOneTypeBlock);
    settings->geometryLayer(12, Settings::kBackground);
    const auto copy = add();
    copyThroughDwg(*settings, *copy, DwgVersion::R2013);
    EXPECT_EQ(dxfGroupsOf(*copy), dxfGroupsOf(*settings));
    EXPECT_EQ(kindsOf(*copy, 12), (std::vector<std::int32_t>{4}));
}

TEST_F(PvDbSectionSettingsTest, TheLineWeightIsWrittenFromThe2000Format)
{
    const auto settings = add();
    for (const auto& [version, hasLineWeight] : {std::pair{DwgVersion::R14, false}, {DwgVersion::R2000, true}}) {
        PvBagFiler filer(database.get());
        filer.setVersion(version);
        settings->dxfOut(filer);
        const std::vector<std::string> groups = groupsIn(filer.head());
        EXPECT_EQ(has(groups, "370=-1"), hasLineWeight);
        EXPECT_TRUE(has(groups, "6=Continuous"));
        EXPECT_TRUE(has(groups, "43=1.0") || has(groups, "43=1"));
    }
}

/// Type and geometry counts beyond what the record holds are refused before anything is made for them.
TEST_F(PvDbSectionSettingsTest, DamagedDwgCountsAreRefused)
{
    for (const std::int32_t typeCount : {0x7fffffff, 2, -1}) {
        SCOPED_TRACE(typeCount);
        const auto settings = add();
        PvBinaryData bytes;
        PvDwgStream filer;
        filer.setDatabase(database.get());
        filer.setVersion(DwgVersion::R2013);
        filer.attachForWriting(bytes);
        settings->PvDbObject::writeDwgFields(filer);
        filer.writeInt32(2);
        filer.writeInt32(typeCount);
        filer.writeInt32(2);
        filer.writeInt32(17);
        filer.writeInt32(0);
        filer.writeSoftPointerId({});
        filer.writeString(u"");
        filer.writeInt32(0x40000000); // geometry records
        filer.seek(0);
        EXPECT_PV_ERROR(settings->readDwgFields(filer), PvResult::ObjectImproperlyRead);
    }
}

// The section manager

namespace {

class PvDbSectionManagerTest : public testing::Test, public TestDrawing
{
protected:
    PvDbObjectId addSection(bool live)
    {
        const auto section = pvCreate<PvDbSection>();
        section->setLive(live);
        return modelSpace()->appendEntity(section);
    }

    PvSmartPtr<PvDbSectionManager> manager() const
    {
        return database->getSectionManagerId().safeOpenObject<PvDbSectionManager>();
    }

    static bool isLive(PvDbObjectId id) { return id.safeOpenObject<PvDbSection>()->isLive(); }
};

} // namespace

TEST_F(PvDbSectionManagerTest, TheFirstSectionMakesTheManagerAndItsOwnSettings)
{
    EXPECT_FALSE(database->getSectionManagerId());
    const PvDbObjectId first = addSection(false);
    ASSERT_TRUE(database->getSectionManagerId());
    const PvDbObjectId second = addSection(false);
    EXPECT_FALSE(manager()->needsRebuild());
    EXPECT_EQ(std::vector<PvDbObjectId>(manager()->sectionIds().begin(), manager()->sectionIds().end()),
              (std::vector<PvDbObjectId>{first, second}));
    EXPECT_FALSE(manager()->getLiveSection());

    const auto section = first.safeOpenObject<PvDbSection>();
    const PvDbObjectId settingsId = section->settingsId();
    ASSERT_TRUE(settingsId);
    EXPECT_EQ(section->openSettings()->ownerId(), first);
    EXPECT_EQ(section->openSettings()->currentSectionType(), PvDbSectionSettings::k2dSection);
}

TEST_F(PvDbSectionManagerTest, AtMostOneSectionStaysLive)
{
    const PvDbObjectId first = addSection(false);
    const PvDbObjectId second = addSection(false);
    second.safeOpenObject<PvDbSection>(PvDbOpenMode::Write)->setLive(true);
    EXPECT_EQ(manager()->getLiveSection(), second);
    first.safeOpenObject<PvDbSection>(PvDbOpenMode::Write)->setLive(true);
    EXPECT_FALSE(isLive(second));
    EXPECT_TRUE(isLive(first));
    EXPECT_EQ(manager()->getLiveSection(), first);

    const PvDbObjectId third = addSection(true); // a new live section turns the others off too
    EXPECT_FALSE(isLive(first));
    EXPECT_EQ(manager()->sectionIds().size(), 3u);
    EXPECT_EQ(manager()->getLiveSection(), third);

    third.safeOpenObject<PvDbSection>(PvDbOpenMode::Write)->erase();
    EXPECT_EQ(std::vector<PvDbObjectId>(manager()->sectionIds().begin(), manager()->sectionIds().end()),
              (std::vector<PvDbObjectId>{first, second}));
    EXPECT_FALSE(manager()->getLiveSection());
}

TEST_F(PvDbSectionManagerTest, DwgWritingRebuildsFirstAndDxfDoesNot)
{
    addSection(true);
    const auto fresh = pvCreate<PvDbSectionManager>();
    database->addPvDbObject(fresh.get());
    EXPECT_TRUE(has(dxfGroupsOf(*fresh), "70=1"));
    const auto copy = pvCreate<PvDbSectionManager>();
    database->addPvDbObject(copy.get());
    copyThroughDwg(*fresh, *copy, DwgVersion::R2013);
    EXPECT_FALSE(copy->needsRebuild());
    EXPECT_EQ(copy->sectionIds().size(), 1u);

    readDxf(*copy, "100|AcDbSectionManager|70|1|90|2147483647|330|1F");
    EXPECT_TRUE(copy->needsRebuild());
    EXPECT_EQ(copy->sectionIds().size(), 1u);
}

TEST_F(PvDbSectionManagerTest, ANewSectionMakesItsOwnVisualStyleWhichItsIndicatorDrawsIn)
{
    const PvDbObjectId id = addSection(false);
    const auto section = id.safeOpenObject<PvDbSection>();
    EXPECT_EQ(section->visualStyleName(), u"AcSection" + section->handle().toString());
    const PvDbObjectId styleId = section->visualStyleId(false);
    ASSERT_TRUE(styleId);
    const auto styles = database->getVisualStyleDictionaryId().safeOpenObject<PvDbDictionary>();
    EXPECT_EQ(styles->getAt(section->visualStyleName()), styleId);
    const auto style = styleId.safeOpenObject<PvDbVisualStyle>();
    EXPECT_EQ(style->type(), 10);
    EXPECT_TRUE(style->isInternalUseOnly());
    EXPECT_DOUBLE_EQ(style->faceStyle().opacityLevel(), 0.3);
    EXPECT_TRUE(style->faceStyle().isFaceModifierFlagSet(PvGiVisualStyle::FaceModifier::kOpacity));
    EXPECT_EQ(style->edgeStyle().silhouetteWidth(), 5);
    EXPECT_EQ(section->visualStyleId(true), styleId) << "made once";

    const auto plane = pvCreate<PvDbSection>();
    plane->setVerticalDirection(PvGeVector3d::kZAxis);
    plane->setVertices({{0, 0, 0}, {10, 0, 0}}, 2);
    const PvDbObjectId planeId = modelSpace()->appendEntity(plane);
    const auto drawn = planeId.safeOpenObject<PvDbSection>();
    const std::vector<RecordedPrimitive> primitives = recordDrawing(database.get(), *drawn);
    ASSERT_EQ(primitives.size(), 2u);
    EXPECT_EQ(primitives[0].traits.visualStyle, drawn->visualStyleId(false).stub());
    EXPECT_NE(primitives[0].traits.visualStyle, nullptr);
    EXPECT_EQ(primitives[1].traits.visualStyle, nullptr) << "the line draws in the view's own style";
}
