#include "kernel/db/objects/rendering/PvDbRenderSettings.h"
#include "kernel/db/filers/PvDbAsciiDxfFiler.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/proxies/PvDbProxyObject.h"
#include "kernel/gi/materials/PvGiMaterialTexture.h"
#include "kernel/gi/traits/PvGiRenderEnvironmentTraits.h"
#include "kernel/gi/traits/PvGiRenderSettingsTraits.h"
#include "tests/kernel/db/ObjectFields.h"
#include "tests/kernel/db/OlderFormatSaves.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/filers/DxfText.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

class RenderFiling : public testing::Test, public TestDatabase
{
protected:
    /// An object of the class read from DXF text: the groups after its subclass marker.
    template <class T>
    PvSmartPtr<T> readDxf(const std::string& groups)
    {
        const PvDbObjectId id = add<T>();
        const auto object = id.safeOpenObject<T>(PvDbOpenMode::Write);
        const std::string name = PvString(T::classDescriptor()->name()).toUtf8();
        const std::string dxfName = PvString(T::classDescriptor()->dxfName()).toUtf8();
        PvDbAsciiDxfFiler filer(dxfText("0|" + dxfName + "|5|" + id.getHandle().toString().toUtf8() + "|100|" + name +
                                        "|" + groups + "0|EOF"));
        filer.setDatabase(database.get());
        filer.nextItem();
        object->dxfIn(filer);
        return object;
    }
};

TEST_F(RenderFiling, GroupsOutOfTheirOrderKeepWhatCameBeforeThemAndAreReported)
{
    const auto untouched = readDxf<PvDbRenderEnvironment>("290|1|90|1|");
    EXPECT_FALSE(untouched->environment().fogEnabled) << "every field keeps its default";
    EXPECT_EQ(untouched->environment().fogDensityFar, 100.0);
    ASSERT_EQ(host.warnings.size(), 1u);

    const auto halfway = readDxf<PvDbRenderEnvironment>("90|1|290|1|290|1|280|10|280|20|40|5|");
    EXPECT_TRUE(halfway->environment().fogBackgroundEnabled);
    EXPECT_EQ(halfway->environment().fogColor, PvCmEntityColor(128, 128, 128)) << "the colour needs all three bytes";
    EXPECT_EQ(host.warnings.size(), 2u);
}

TEST_F(RenderFiling, ARenderEntryKeepsATimeOutOfRangeAndReportsIt)
{
    const auto entry = readDxf<PvDbRenderEntry>(
        "90|2|1|a.png|1|Draft|1|Top|90|700|90|400|70|2015|70|13|70|1|70|0|70|"
        "0|70|0|70|0|70|2015|70|3|70|14|70|9|70|26|70|53|70|589|40|1.5|90|0|90|0|90|0|90|0|90|0|");
    EXPECT_EQ(entry->entry().startTime, PvTimeStamp()) << "month 13";
    EXPECT_EQ(entry->entry().endTime.getDate(), (PvTimeStamp::Date{3, 14, 2015}));
    EXPECT_EQ(entry->entry().endTime.millisecond(), 589);
    EXPECT_EQ(entry->entry().renderTime, 1.5f);
    EXPECT_EQ(host.warnings.size(), 1u);
}

TEST_F(RenderFiling, ANewEntrysEmptyTimesAreFiledAsTheFirstOf1990)
{
    const PvDbObjectId id = add<PvDbRenderEntry>();
    const auto entry = id.safeOpenObject<PvDbRenderEntry>();
    const std::vector<std::string> groups = dxfGroupsOf(*entry);
    const auto start = std::find(groups.begin(), groups.end(), "90=400") + 1;
    ASSERT_LT(start + 7, groups.end());
    EXPECT_EQ(std::vector(start, start + 7),
              (std::vector<std::string>{"70=1990", "70=1", "70=1", "70=0", "70=0", "70=0", "70=0"}));
}

TEST_F(RenderFiling, SettingsThatDifferOnlyInTheirClassVersionAreEqual)
{
    const auto first =
        add<PvDbMentalRayRenderSettings>().safeOpenObject<PvDbMentalRayRenderSettings>(PvDbOpenMode::Write);
    const auto second =
        add<PvDbMentalRayRenderSettings>().safeOpenObject<PvDbMentalRayRenderSettings>(PvDbOpenMode::Write);
    PvDbMentalRayRenderSettings::Fields rayTracing;
    rayTracing.classVersion = 7;
    second->setRayTracing(rayTracing);
    EXPECT_TRUE(first->equals(*second));
    rayTracing.tileSize = 64;
    second->setRayTracing(rayTracing);
    EXPECT_FALSE(first->equals(*second));
}

TEST_F(RenderFiling, TheEnvironmentImageIsPassedOnlyWhenItIsOn)
{
    const auto environment = add<PvDbRenderEnvironment>().safeOpenObject<PvDbRenderEnvironment>(PvDbOpenMode::Write);
    PvDbRenderEnvironment::Fields fields{.fogEnabled = true, .environmentImageFileName = u"sky.jpg"};
    environment->setEnvironment(fields);
    PvGiRenderEnvironmentTraits off;
    environment->setAttributes(&off);
    EXPECT_TRUE(off.data().fogEnabled);
    EXPECT_EQ(off.environment(), nullptr);

    fields.environmentImageEnabled = true;
    environment->setEnvironment(fields);
    PvGiRenderEnvironmentTraits on;
    environment->setAttributes(&on);
    const auto* image = dynamic_cast<PvGiImageFileTexture*>(on.environment());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->sourceFileName(), u"sky.jpg");
}

TEST_F(RenderFiling, TheRecordOfTheExtensionDictionaryGivesTheMultiplierOfItsCode)
{
    const auto settings =
        add<PvDbMentalRayRenderSettings>().safeOpenObject<PvDbMentalRayRenderSettings>(PvDbOpenMode::Write);
    const auto multiplierOf = [&](std::int16_t code) {
        settings->createXrecord(PvDbMentalRayRenderSettings::kRecordKey)
            ->setFromResBufChain(PvResBufChain().append(70, std::int16_t(1)).append(71, code).head());
        PvGiMentalRayRenderSettingsTraits traits;
        settings->setAttributes(&traits);
        return traits.data.extendedMultiplier;
    };
    EXPECT_EQ(multiplierOf(3), 0.5);
    EXPECT_EQ(multiplierOf(7), PvGiMentalRayRenderSettingsTraitsData().extendedMultiplier) << "none for 7";
}

TEST_F(RenderFiling, TheExtendedValuesComeFromTheRenderGlobalsRecordAndTheSettingsOwnAndTheFirstIsLeftAlone)
{
    using Data = PvGiMentalRayRenderSettingsTraitsData;
    const auto settings =
        add<PvDbMentalRayRenderSettings>().safeOpenObject<PvDbMentalRayRenderSettings>(PvDbOpenMode::Write);
    const auto reported = [&] {
        PvGiMentalRayRenderSettingsTraits traits;
        traits.data.extendedValue1 = 9;
        settings->setAttributes(&traits);
        const Data& d = traits.data;
        return std::tuple(d.extendedValue1, d.extendedValue2, d.extendedValue3, d.extendedMultiplier, d.extendedValue4);
    };
    // Neither record: 0 for the render global's code 70, 2 and 0 for codes 70 and 72 of the settings' own record,
    // and the multiplier of code 4.
    EXPECT_EQ(reported(), std::tuple(9, 0, 2, 1.0, 0));

    settings->createXrecord(PvDbMentalRayRenderSettings::kRecordKey)
        ->setFromResBufChain(
            PvResBufChain().append(70, std::int16_t(1)).append(71, std::int16_t(2)).append(72, std::int16_t(5)).head());
    pvDbRenderGlobal(database.get(), PvDbOpenMode::Write, true)
        ->createXrecord(PvDbRenderGlobal::kRecordKey)
        ->setFromResBufChain(PvResBufChain().append(70, std::int16_t(7)).head());
    EXPECT_EQ(reported(), std::tuple(9, 7, 1, 0.25, 5));
}

TEST_F(RenderFiling, TheActiveObjectsAreMadeOnlyWhenAsked)
{
    EXPECT_TRUE(pvDbActiveRenderSettingsId(database.get(), false).isNull());
    EXPECT_TRUE(root()->getAt(u"ACAD_RENDER_ACTIVE_SETTINGS").isNull());
    const PvDbObjectId made = pvDbActiveRenderSettingsId(database.get(), true);
    EXPECT_TRUE(made.openObject<PvDbMentalRayRenderSettings>());
    EXPECT_EQ(pvDbActiveRenderSettingsId(database.get(), true), made);
    EXPECT_TRUE(pvDbRenderGlobalId(nullptr, true).isNull());
    EXPECT_TRUE(pvDbRenderGlobal(database.get(), PvDbOpenMode::Read, true));
}

} // namespace

// As scales are: R12 files lose render presets; R13 and R14 DXF files keep them as proxies while the host keeps
// round-trip data, DWG files as they are then, and both lose them without it.
TEST(RenderSettingsSaving, OlderFilesKeepAPresetAsItIsAsAProxyOrLoseIt)
{
    using Saved = OlderFormatSave;
    using Case = OlderFormatCase;
    using enum PvDbFileType;
    const Case cases[] = {
        {Dxf, DwgVersion::R14, true, Saved::AsProxy},   {Dwg, DwgVersion::R14, true, Saved::AsItIs},
        {Dwg, DwgVersion::R13, false, Saved::Dropped},  {Dxf, DwgVersion::R12, true, Saved::Dropped},
        {Dxf, DwgVersion::R2000, false, Saved::AsItIs},
    };
    for (const PvRxClass* preset :
         {PvDbRenderSettings::classDescriptor(), PvDbMentalRayRenderSettings::classDescriptor()}) {
        for (const Case& test : cases) {
            SCOPED_TRACE(describe(test));
            TestDatabase drawing;
            drawing.database->initialize();
            drawing.host.setSAVEROUNDTRIP(test.savesRoundTrip);
            const PvDbObjectId id = drawing.database->addPvDbObject(pvStrictCast<PvDbObject>(preset->create()).get());
            id.safeOpenObject(PvDbOpenMode::Write)->decomposeForSave(test.conversion());

            EXPECT_EQ(id.isErased(), test.saved == Saved::Dropped);
            expectProxyWhereSaved(id, test, preset);
        }
    }
}
