#include "kernel/db/tables/views/PvDbUCSTable.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/tables/views/PvDbVXTable.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/entities/TestEntities.h"

#include <gtest/gtest.h>

namespace {

using Groups = std::vector<std::string>;
using View = PvDbOrthographicView;

bool hasCode(const Groups& groups, int code)
{
    const std::string prefix = std::to_string(code) + "=";
    return std::ranges::any_of(groups, [&](const std::string& group) { return group.starts_with(prefix); });
}

class UcsRecord : public testing::Test, public TestDatabase
{
protected:
    UcsRecord() { database->initialize(); }

    PvSmartPtr<PvDbUCSTableRecord> addUcs(const PvString& name)
    {
        const auto ucs = pvCreate<PvDbUCSTableRecord>();
        ucs->setName(name);
        database->getUCSTableId().safeOpenObject<PvDbUCSTable>(PvDbOpenMode::Write)->add(ucs.get());
        return ucs;
    }

    static Groups written(const PvDbUCSTableRecord& ucs, DwgVersion version)
    {
        PvBagFiler filer(ucs.database());
        filer.setVersion(version);
        ucs.writeDxfFields(filer);
        return groupsIn(filer.head());
    }

    static constexpr const char* kMarkers = "100|AcDbSymbolTableRecord|100|AcDbUCSTableRecord|2|Turned|";
};

// Each 71 opens an entry of its kind, and the 13 after it gives the entry its origin.
TEST_F(UcsRecord, EachOrthographicKindKeepsTheOriginThatFollowsIt)
{
    const auto ucs = addUcs(u"Turned");
    readDxf(*ucs, std::string(kMarkers) + "10|7|20|8|30|9|71|1|13|1|23|2|33|3|71|2|13|4|23|5|33|6");
    EXPECT_EQ(ucs->ucsBaseOrigin(View::Top), PvGePoint3d(1, 2, 3));
    EXPECT_EQ(ucs->ucsBaseOrigin(View::Bottom), PvGePoint3d(4, 5, 6));
    EXPECT_EQ(ucs->ucsBaseOrigin(View::Back), PvGePoint3d(7, 8, 9)) << "a kind without an entry has the UCS's origin";

    EXPECT_EQ(errorOf([&] { readDxf(*ucs, std::string(kMarkers) + "13|1|23|2|33|3|71|1"); }), PvResult::InvalidIndex)
        << "an origin before any kind";
}

// R14 files (and their beta) omit a zero orthographic type and elevation; other versions always write them. The base
// UCS goes out only with an orthographic type.
TEST_F(UcsRecord, DxfWritesTheOrthographicFieldsAsTheVersionWants)
{
    const auto ucs = addUcs(u"Turned");
    const PvDbObjectId base = addUcs(u"Base")->objectId();
    readDxf(*ucs, std::string(kMarkers) + "79|0|146|0|346|" + base.getHandle().toString().toUtf8());
    const struct {
        DwgVersion version;
        bool hasZeroes;
    } cases[] = {
        {DwgVersion::R13, true}, {DwgVersion::R14Beta, false}, {DwgVersion::R14, false}, {DwgVersion::R2000, true}};
    for (const auto& filed : cases) {
        SCOPED_TRACE(static_cast<int>(filed.version));
        const Groups groups = written(*ucs, filed.version);
        EXPECT_EQ(hasCode(groups, 79), filed.hasZeroes);
        EXPECT_EQ(hasCode(groups, 146), filed.hasZeroes);
        EXPECT_FALSE(hasCode(groups, 346)) << "orthographic type 0";
    }
    readDxf(*ucs, std::string(kMarkers) + "79|1|346|" + base.getHandle().toString().toUtf8());
    EXPECT_TRUE(hasCode(written(*ucs, DwgVersion::R14), 79));
    EXPECT_TRUE(hasCode(written(*ucs, DwgVersion::R2000), 346));
}

TEST_F(UcsRecord, AnR12DxfGivesTheCoordinatesOneByOne)
{
    const auto ucs = addUcs(u"Turned");
    readDxf(*ucs, "2|Turned|70|0|10|1.0|20|2.0|30|3.0|11|0|21|0|31|1|12|1|22|0|32|0", DwgVersion::R12);
    EXPECT_EQ(ucs->origin(), PvGePoint3d(1, 2, 3));
    EXPECT_EQ(ucs->xAxis(), PvGeVector3d(0, 0, 1));
    EXPECT_EQ(ucs->yAxis(), PvGeVector3d(1, 0, 0));
}

// Files up to R14 hold the axes alone: the orthographic origins and the elevation come with R2000.
TEST_F(UcsRecord, AnR14DwgHoldsOnlyTheAxes)
{
    const auto ucs = addUcs(u"Turned");
    readDxf(*ucs, std::string(kMarkers) + "146|5|71|1|13|1|23|2|33|3");
    for (const auto& [version, keeps] : {std::pair{DwgVersion::R14, false}, std::pair{DwgVersion::R2000, true}}) {
        SCOPED_TRACE(static_cast<int>(version));
        const auto copy = addUcs(PvString::fromUtf8("Copy" + std::to_string(static_cast<int>(version))));
        copyThroughDwg(*ucs, *copy, version);
        EXPECT_EQ(copy->ucsBaseOrigin(View::Top), keeps ? PvGePoint3d(1, 2, 3) : PvGePoint3d::kOrigin);
        const Groups groups = written(*copy, DwgVersion::R2000);
        EXPECT_NE(std::ranges::find(groups, keeps ? "146=5.0" : "146=0.0"), groups.end());
    }
}

// A VX record passes its on/off state to its viewport after a DWG load, not after a DXF one, and reads no R12 DXF.
TEST_F(UcsRecord, AVxRecordSwitchesItsViewportAfterADwgLoad)
{
    // A viewport is on only where its sheet lists it.
    const PvDbObjectId viewport = database->getPaperSpaceId()
                                      .safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)
                                      ->appendEntity(pvCreate<PvDbViewport>());
    const auto isOn = [&] { return viewport.safeOpenObject<PvDbViewport>()->isOn(); };
    const auto record = pvCreate<PvDbVXTableRecord>();
    database->addPvDbObject(record.get());
    record->setViewportId(viewport);

    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        record->setIsOn(on);
        composeAgain(*record, DwgVersion::R2000);
        EXPECT_EQ(isOn(), on);
    }
    record->setIsOn(true);
    record->objectId().stub()->set(PvDbStub::Flag::Composed, false);
    record->composeForLoad({PvDbFileType::Dxf, DwgVersion::R2000});
    EXPECT_FALSE(isOn()) << "DXF files say it themselves";
    EXPECT_TRUE(host.warnings.empty());

    EXPECT_EQ(errorOf([&] { readDxf(*record, "2|1|70|1", DwgVersion::R12); }), PvResult::NotApplicable);
}

} // namespace
