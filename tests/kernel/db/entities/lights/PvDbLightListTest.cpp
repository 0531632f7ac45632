#include "kernel/db/entities/lights/PvDbLightList.h"
#include "kernel/db/filers/PvDbAsciiDxfFiler.h"
#include "tests/kernel/db/ObjectFields.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/filers/DxfText.h"

#include <gtest/gtest.h>

namespace {

class LightListDxf : public testing::Test, public TestDatabase
{
protected:
    PvSmartPtr<PvDbLightList> read(const std::string& groups)
    {
        const auto list = add<PvDbLightList>().safeOpenObject<PvDbLightList>(PvDbOpenMode::Write);
        PvDbAsciiDxfFiler filer(
            dxfText("0|LIGHTLIST|5|" + list->handle().toString().toUtf8() + "|100|AcDbLightList|" + groups + "0|EOF"));
        filer.setDatabase(database.get());
        filer.nextItem();
        list->dxfIn(filer);
        return list;
    }
};

TEST_F(LightListDxf, EachLightIsAHandleAndThenItsNameAndWritesBackTheSame)
{
    const auto list = read("90|1|90|2|5|A1|1|L1|5|B2|1|L2|");
    EXPECT_EQ(list->classVersion(), 1);
    EXPECT_EQ(list->lights(),
              (std::vector<PvDbLightList::Entry>{{PvDbHandle(0xA1), u"L1"}, {PvDbHandle(0xB2), u"L2"}}));
    const std::vector<std::string> groups = dxfGroupsOf(*list);
    const auto subclass = std::find(groups.begin(), groups.end(), "100=AcDbLightList");
    EXPECT_EQ(std::vector(subclass + 1, groups.end()),
              (std::vector<std::string>{"90=1", "90=2", "5=A1", "1=L1", "5=B2", "1=L2"}));
    EXPECT_TRUE(host.warnings.empty());
}

TEST_F(LightListDxf, EntriesBeforeOrBeyondTheCountEndTheReadWithAWarning)
{
    const struct {
        const char* groups;
        std::size_t entries;
    } cases[] = {
        {"90|1|90|1|1|L1|5|A1|", 1}, // the handle after the name belongs to a second entry
        {"90|1|5|A1|", 0},           // no count
        {"90|1|90|-3|", 0},
        {"90|1|90|1000000|5|A1|1|L1|", 1}, // a count that the entries do not fill allocates nothing
    };
    for (const auto& c : cases) {
        host.warnings.clear();
        const auto list = read(c.groups);
        EXPECT_EQ(list->lights().size(), c.entries) << c.groups;
        EXPECT_EQ(host.warnings.size(), 1u) << c.groups;
    }
}

TEST(LightList, OlderFilesKeepItOnlyForTheRoundTrip)
{
    for (const auto& [version, roundTrip, kept] :
         {std::tuple{DwgVersion::R2000, false, false}, std::tuple{DwgVersion::R2000, true, true},
          std::tuple{DwgVersion::R2004, false, true}, std::tuple{DwgVersion::R12, true, false}}) {
        TestDatabase drawing;
        drawing.host.setSAVEROUNDTRIP(roundTrip);
        const PvDbObjectId id = drawing.root()->setAt(u"ADSK_LIGHTS", pvCreate<PvDbLightList>());
        id.safeOpenObject<PvDbLightList>(PvDbOpenMode::Write)
            ->decomposeForSave({.format = PvDbFileType::Dwg, .version = version});
        EXPECT_EQ(!drawing.root()->getAt(u"ADSK_LIGHTS").isNull(), kept) << int(version) << roundTrip;
    }
}

} // namespace
