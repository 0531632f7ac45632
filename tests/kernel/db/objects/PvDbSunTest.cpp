#include "kernel/db/objects/PvDbSun.h"
#include "kernel/db/filers/PvDbAsciiDxfFiler.h"
#include "kernel/db/tables/views/PvDbViewportTable.h"
#include "kernel/db/tables/views/PvDbViewportTableRecord.h"
#include "kernel/db/values/PvResBuf.h"
#include "tests/kernel/db/RealTwins.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/filers/DxfText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

namespace {

/// Everything that a sun files.
auto filed(const PvDbSun& sun)
{
    const PvGiShadowSettings& shadows = sun.shadowParameters();
    return std::tuple(sun.isOn(), sun.intensity(), sun.sunColor().color(), shadows.shadowsOn, shadows.type,
                      shadows.mapSize, shadows.softness, sun.dateTime().julianDay(), sun.dateTime().msecPastMidnight(),
                      sun.isDaylightSaving());
}

PvSmartPtr<PvDbSun> modelSunOf(const PvDbDatabase& drawing)
{
    const auto table = drawing.getViewportTableId().openObject<PvDbViewportTable>();
    const auto active = table ? table->getActiveViewportId().openObject<PvDbViewportTableRecord>() : nullptr;
    return active ? active->sunId().openObject<PvDbSun>() : nullptr;
}

/// DXF files before the 2007 format leave suns out, while DWG files of the 2000 and 2004 formats keep them.
TEST(Sun, TwinsReadTheSameSunFromDwgAndDxf)
{
    const RunningKernel kernel;
    int compared = 0;
    forEachRealTwinPair([&](RealTwinPair& pair) {
        for (const RecordingHost* host : {&pair.dwgHost, &pair.dxfHost})
            for (const std::string& warning : host->warnings)
                EXPECT_EQ(warning.find("AcDbSun"), std::string::npos) << pair.dwgPath << ": " << warning;
        const auto fromDwg = modelSunOf(*pair.fromDwg);
        const auto fromDxf = modelSunOf(*pair.fromDxf);
        if (fromDwg && pair.version < "AC1021") {
            const std::vector<std::string> acadData = groupsIn(fromDwg->xData(u"ACAD"));
            EXPECT_EQ(std::count(acadData.begin(), acadData.end(), "1000=AcDbSavedByObjectVersion"), 0)
                << pair.dwgPath << ": the load takes out the mark of the older version";
        }
        if (pair.version < "AC1021") {
            EXPECT_EQ(fromDxf, nullptr) << pair.dwgPath;
            return;
        }
        ASSERT_EQ(fromDwg == nullptr, fromDxf == nullptr) << pair.dwgPath;
        if (!fromDwg)
            return;
        EXPECT_EQ(filed(*fromDwg), filed(*fromDxf)) << pair.dwgPath;
        ++compared;
    });
    EXPECT_GT(compared, 0);
}

class SunFiling : public testing::Test, public TestDatabase
{
protected:
    PvSmartPtr<PvDbSun> readDxf(const std::string& fields)
    {
        const PvDbObjectId id = add<PvDbSun>();
        const auto sun = id.safeOpenObject<PvDbSun>(PvDbOpenMode::Write);
        PvDbAsciiDxfFiler filer(
            dxfText("0|SUN|5|" + id.getHandle().toString().toUtf8() + "|100|AcDbSun|" + fields + "|0|EOF"));
        filer.setDatabase(database.get());
        filer.nextItem();
        sun->dxfIn(filer);
        return sun;
    }
};

TEST_F(SunFiling, AFileSetsOnlyAShadowMapSizeThatIsAPowerOfTwoFrom64To4096)
{
    struct Case {
        const char* size;
        std::uint16_t kept;
    };
    for (const Case& c : {Case{"100", 256}, Case{"512", 512}, Case{"32", 256}, Case{"4096", 4096}, Case{"8192", 256}}) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(readDxf(std::string("90|1|71|") + c.size)->shadowParameters().mapSize, c.kept);
    }
}

TEST_F(SunFiling, DxfGroupsGoToTheirFields)
{
    const auto sun = readDxf("90|1|290|1|63|7|421|16711680|40|0.5|291|0|91|2460000|92|3600000|292|1|70|1|71|1024|"
                             "280|3");
    PvCmColor red = PvCmColor::fromRGB(255, 0, 0);
    EXPECT_EQ(filed(*sun),
              std::tuple(true, 0.5, red.color(), false, PvGiShadowSettings::Type::ShadowMaps, std::uint16_t(1024),
                         std::uint8_t(3), std::uint32_t(2460000), std::uint32_t(3600000), true));
}

/// The 2000 and 2004 formats keep suns in DWG files only, marked by the version that saved them; older ones do not
/// know suns at all.
TEST_F(SunFiling, OlderFormatsKeepTheSunOnlyInDwgMarkedAsSavedByAnOlderVersion)
{
    database->initialize();
    // Only what a file brings is composed after loading.
    database->file().isLoading = true;
    struct Case {
        PvDbFileType format;
        DwgVersion version;
        bool isErased;
        bool isStamped;
    };
    for (const Case& c : {Case{PvDbFileType::Dwg, DwgVersion::R2007, false, false},
                          Case{PvDbFileType::Dwg, DwgVersion::R2004, false, true},
                          Case{PvDbFileType::Dxf, DwgVersion::R2004, true, false},
                          Case{PvDbFileType::Dwg, DwgVersion::R12, true, false}}) {
        SCOPED_TRACE(static_cast<int>(c.version));
        const auto sun = pvCreate<PvDbSun>();
        const PvDbObjectId id = root()->setAt(u"Sun", sun);
        sun->decomposeForSave({c.format, c.version});
        EXPECT_EQ(id.isErased(), c.isErased);
        const std::vector<std::string> stamp{"1001=ACAD", "1000=AcDbSavedByObjectVersion", "1070=0"};
        EXPECT_EQ(groupsIn(sun->xData(u"ACAD")), c.isStamped ? stamp : std::vector<std::string>());
        if (!c.isStamped)
            continue;
        sun->composeForLoad({c.format, c.version});
        const std::vector<std::string> loaded = groupsIn(sun->xData(u"ACAD"));
        EXPECT_EQ(std::count(loaded.begin(), loaded.end(), "1000=AcDbSavedByObjectVersion"), 0)
            << "loading takes it out";
    }
}

} // namespace
