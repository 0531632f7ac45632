#include "kernel/db/objects/geodata/PvDbGeoData.h"
#include "kernel/db/filers/PvDbAsciiDxfFiler.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "tests/kernel/db/ObjectFields.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/filers/DxfText.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

class GeoDataFiling : public testing::Test, public TestDatabase
{
protected:
    PvSmartPtr<PvDbGeoData> created() { return add<PvDbGeoData>().safeOpenObject<PvDbGeoData>(PvDbOpenMode::Write); }

    /// The groups that the object writes for a file of the version.
    static std::vector<std::string> dxfGroupsFor(const PvDbGeoData& geoData, DwgVersion version)
    {
        PvBagFiler filer(geoData.database());
        filer.setVersion(version);
        geoData.writeDxfFields(filer);
        return groupsIn(filer.head());
    }

    /// Written for the version and read back into a new object.
    PvSmartPtr<PvDbGeoData> dxfRoundTrip(const PvDbGeoData& geoData, DwgVersion version)
    {
        PvBagFiler filer(database.get());
        filer.setVersion(version);
        geoData.writeDxfFields(filer);
        const auto copy = created();
        copy->readDxfFields(filer);
        return copy;
    }

    PvSmartPtr<PvDbGeoData> readDxf(const std::string& groups)
    {
        const auto geoData = created();
        PvDbAsciiDxfFiler filer(
            dxfText("0|GEODATA|5|" + geoData->handle().toString().toUtf8() + "|100|AcDbGeoData|" + groups + "0|EOF"));
        filer.setDatabase(database.get());
        filer.nextItem();
        geoData->dxfIn(filer);
        return geoData;
    }
};

TEST_F(GeoDataFiling, ANewObjectWrittenFor2007KeepsItsGeographicPointInItsBlockToo)
{
    const std::vector<std::string> groups = dxfGroupsFor(*created(), DwgVersion::R2007);
    const auto subclass = std::find(groups.begin(), groups.end(), "100=AcDbGeoData");
    ASSERT_LT(subclass + 8, groups.end());
    EXPECT_EQ(std::vector(subclass + 1, subclass + 8),
              (std::vector<std::string>{"90=1", "70=1", "330=0", "40=-122.394", "41=37.795", "42=1.0", "91=6"}));
    const auto block = std::find(groups.begin(), groups.end(), "3=CIVIL3D_DATA_BEGIN");
    ASSERT_LT(block + 8, groups.end());
    EXPECT_EQ(std::vector(block + 2, block + 8),
              (std::vector<std::string>{"14=37.795", "24=-122.394", "34=0.0", "15=37.795", "25=-122.394", "35=0.0"}));
    EXPECT_EQ(created()->placement().geoRssText, u"<georss:point>37.7950 -122.3940</georss:point>");
}

TEST_F(GeoDataFiling, ALongDefinitionIsCutInPiecesFrom2013AndReadBackWhole)
{
    const struct {
        std::size_t length;
        DwgVersion version;
        std::vector<std::string> codes;
    } cases[] = {
        {600, DwgVersion::R2013, {"303", "303", "301"}},
        {500, DwgVersion::R2013, {"303", "301"}},
        {600, DwgVersion::R2010, {"301"}},
        {600, DwgVersion::R2007, {"301", "303"}}, // the empty 303 of the first layout
    };
    for (const auto& c : cases) {
        const auto geoData = created();
        PvDbGeoData::Fields placement = geoData->placement();
        for (std::size_t i = 0; i < c.length; ++i)
            placement.definitionText += char16_t(u'a' + i % 26);
        geoData->setPlacement(placement);
        std::vector<std::string> codes;
        for (const std::string& group : dxfGroupsFor(*geoData, c.version))
            if (group.starts_with("301=") || group.starts_with("303="))
                codes.push_back(group.substr(0, 3));
        EXPECT_EQ(codes, c.codes) << c.length;
        EXPECT_EQ(dxfRoundTrip(*geoData, c.version)->placement().definitionText, placement.definitionText);
    }
}

// The pieces are cut by characters of UTF-16, so a piece of the file's UTF-8 may end within a character: E2 82 AC is
// the euro sign.
TEST_F(GeoDataFiling, ADefinitionCutWithinACharacterReadsAsOne)
{
    const struct {
        const char* groups;
        const char16_t* definition;
    } cases[] = {
        {"90|3|303|<a\xe2|303|\x82|301|\xac/>|", u"<a\u20AC/>"},
        {"90|3|303|<a\xe2\x82|301|\xac/>|", u"<a\u20AC/>"},
        {"90|3|303|<a|301|\xe2\x82\xac/>|", u"<a\u20AC/>"},
        {"90|3|301|\xe2\x82\xac|", u"\u20AC"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readDxf(c.groups)->placement().definitionText, PvString(c.definition)) << c.groups;
}

TEST_F(GeoDataFiling, AMeshWhosePointsDoNotPairIsDropped)
{
    const auto geoData = readDxf("90|2|13|0|23|0|13|1|23|0|14|5|24|5|97|0|98|1|99|2|");
    EXPECT_TRUE(geoData->mesh().sourcePoints.empty());
    EXPECT_TRUE(geoData->mesh().triangles.empty());
    const auto paired = readDxf("90|2|98|7|13|0|23|0|14|5|24|5|97|0|98|1|99|2|");
    EXPECT_EQ(paired->mesh().triangles, (std::vector<PvDbGeoData::Triangle>{{0, 1, 2}}))
        << "a 98 before any 97 goes nowhere";
}

TEST_F(GeoDataFiling, DataOfNoKnownLayoutStaysAProxyOfItsGroups)
{
    EXPECT_EQ(errorOf([&] { readDxf("90|4|"); }), PvResult::MakeMeProxy);
    EXPECT_EQ(errorOf([&] { readDxf("70|1|90|2|"); }), PvResult::MakeMeProxy);
}

TEST_F(GeoDataFiling, TheFirstLayoutKeepsTheNorthOnlyAsAnUnsignedAngle)
{
    for (const PvGeVector2d& north : {PvGeVector2d(1, 0), PvGeVector2d(-1, 0)}) {
        const auto geoData = created();
        PvDbGeoData::Fields placement = geoData->placement();
        placement.northVector = north;
        geoData->setPlacement(placement);
        const PvGeVector2d read = dxfRoundTrip(*geoData, DwgVersion::R2007)->placement().northVector;
        EXPECT_NEAR(read.x, 1.0, 1e-12);
        EXPECT_NEAR(read.y, 0.0, 1e-12);
    }
}

TEST_F(GeoDataFiling, ADwgCountThatTheRecordCannotHoldIsRefused)
{
    const auto geoData = created();
    for (const std::int32_t count : {-1, 1'000'000}) {
        PvDbDwgCopyFiler filer(database.get());
        geoData->PvDbObject::writeDwgFields(filer);
        filer.writeInt32(2);
        filer.writeSoftPointerId({});
        filer.writeInt16(1);
        for (int i = 0; i < 2; ++i)
            filer.writePoint3d({});
        for (int i = 0; i < 2; ++i) {
            filer.writeDouble(1);
            filer.writeInt32(6);
        }
        filer.writeVector3d({0, 0, 1});
        filer.writeVector2d({0, 1});
        filer.writeInt32(3);
        filer.writeDouble(1);
        filer.writeBool(false);
        filer.writeDouble(0);
        filer.writeDouble(0);
        for (int i = 0; i < 5; ++i)
            filer.writeString({});
        filer.writeInt32(count);
        filer.seek(0);
        EXPECT_EQ(errorOf([&] { geoData->readDwgFields(filer); }), PvResult::ObjectImproperlyRead) << count;
    }
}

} // namespace
