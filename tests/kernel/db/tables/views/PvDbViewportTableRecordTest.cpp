#include "kernel/db/tables/views/PvDbViewportTableRecord.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/tables/views/PvDbViewportTable.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/entities/TestEntities.h"

#include <gtest/gtest.h>

namespace {

constexpr double kTolerance = 1e-9;
/// The margin that a zoom to the extents leaves around them.
constexpr double kMargin = 1.02;

/// A drawing whose model space holds one line from (100, 100) to (140, 130): 40 wide, 30 high, about (120, 115).
class TiledViewport : public testing::Test
{
protected:
    TiledViewport()
    {
        database->initialize();
        const auto modelSpace = database->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
        modelSpace->appendEntity(pvCreate<PvDbLine>(PvGePoint3d{100, 100, 0}, PvGePoint3d{140, 130, 0}));
    }

    PvSmartPtr<PvDbViewportTable> viewports() const
    {
        return database->getViewportTableId().safeOpenObject<PvDbViewportTable>(PvDbOpenMode::Write);
    }

    /// Shows the whole line, as a zoom to the extents does.
    static void expectShowsTheLine(const PvDbViewportTableRecord& record)
    {
        EXPECT_NEAR(record.centerPoint().x, 120, kTolerance);
        EXPECT_NEAR(record.centerPoint().y, 115, kTolerance);
        EXPECT_NEAR(record.width(), 40 * kMargin, kTolerance);
        EXPECT_NEAR(record.height(), 30 * kMargin, kTolerance);
    }

    RunningKernel kernel;
    RecordingHost host;
    PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
};

TEST_F(TiledViewport, TheActiveUcsTurnsTheViewportsThatFollowItToItsPlanOfTheWholeDrawing)
{
    const auto follower = pvCreate<PvDbViewportTableRecord>();
    follower->setName(u"*Active");
    follower->setUcsFollowMode(true);
    follower->setCenterPoint({-500, 7});
    const PvDbObjectId followerId = viewports()->add(follower.get());
    follower->downgradeToRead();

    database->header().setTILEMODE(true);
    {
        const auto active =
            viewports()->getActiveViewportId().safeOpenObject<PvDbViewportTableRecord>(PvDbOpenMode::Write);
        ASSERT_NE(active->objectId(), followerId);
        active->setUcsPerViewport(true);
        active->editViewInfo().ucs.axes.origin = {5, 0, 0};
    }

    const auto turned = followerId.safeOpenObject<PvDbViewportTableRecord>();
    EXPECT_EQ(turned->target(), PvGePoint3d::kOrigin);
    EXPECT_EQ(turned->viewInfo().viewDirection, PvGeVector3d::kZAxis);
    expectShowsTheLine(*turned);
}

TEST_F(TiledViewport, AuditCentresAViewportWhoseCentreIsBeyondAnyDrawingOnTheWholeDrawing)
{
    const auto record = viewports()->getActiveViewportId().safeOpenObject<PvDbViewportTableRecord>(PvDbOpenMode::Write);
    record->setCenterPoint({1e101, 3});
    PvDbAuditInfo info;
    info.setFixErrors(true);
    record->audit(info);
    EXPECT_EQ(info.numErrors(), 1);
    EXPECT_TRUE(info.isViewFixed()) << "the picture may differ from the saved one";
    expectShowsTheLine(*record);
}

TEST_F(TiledViewport, DxfGivesTheWidthAsAMultipleOfTheHeightAndTheViewModeWithItsFrontClipBitTurned)
{
    const auto tile = [this] {
        const auto record = pvCreate<PvDbViewportTableRecord>();
        record->setName(u"Tile");
        viewports()->add(record.get());
        return record;
    };
    const auto written = [](const PvDbViewportTableRecord& record) {
        PvBagFiler filer(record.database());
        filer.setVersion(DwgVersion::R2000);
        record.writeDxfFields(filer);
        return groupsIn(filer.head());
    };
    const auto has = [](const std::vector<std::string>& groups, const std::string& group) {
        return std::ranges::find(groups, group) != groups.end();
    };
    const std::string kMarkers = "100|AcDbSymbolTableRecord|100|AcDbViewportTableRecord|2|Tile|";

    const auto read = tile();
    readDxf(*read, kMarkers + "40|5|41|2|71|0|281|9|10|0.5|20|0|11|0.5|21|1");
    EXPECT_DOUBLE_EQ(read->width(), 2 * 5);
    EXPECT_EQ(read->viewInfo().renderMode, PvGiRenderMode{}) << "render modes end at 6";
    EXPECT_EQ(read->lowerLeftCorner(), PvGePoint2d(0, 0)) << "corners of equal x are out of order";
    EXPECT_EQ(read->upperRightCorner(), PvGePoint2d(1, 1));
    EXPECT_TRUE(has(written(*read), "71=0"));

    const auto widthFirst = tile();
    readDxf(*widthFirst, kMarkers + "41|2|40|5");
    EXPECT_DOUBLE_EQ(widthFirst->width(), 2 * 9) << "times the height that it had";

    const auto flat = tile();
    readDxf(*flat, kMarkers + "40|0");
    EXPECT_TRUE(has(written(*flat), "41=0.0"));
}

TEST_F(TiledViewport, AuditGivesAMissingSnapIncrementTheOtherOrTheDefaultOfTheUnits)
{
    const struct {
        bool isMetric;
        PvGeVector2d snap, expected;
    } cases[] = {
        {false, {0, 0.25}, {0.25, 0.25}},
        {false, {0, 0}, {0.5, 0.5}},
        {true, {0, 0}, {10, 10}},
        {false, {0.25, -1}, {0.25, 0.25}},
    };
    const auto record = viewports()->getActiveViewportId().safeOpenObject<PvDbViewportTableRecord>(PvDbOpenMode::Write);
    for (const auto& c : cases) {
        database->header().setMEASUREMENT(c.isMetric ? 1 : 0);
        record->setSnapIncrements(c.snap);
        PvDbAuditInfo info;
        info.setFixErrors(true);
        record->audit(info);
        EXPECT_EQ(record->snapIncrements(), c.expected);
    }
}

/// The tiled viewports of one configuration share a name; the active one is the first of "*Active" in table order.
TEST_F(TiledViewport, TheActiveViewportIsTheFirstOfItsNameInAnyLetterCase)
{
    const auto table = viewports();
    const PvDbObjectId original = table->getActiveViewportId();
    const auto addNamed = [&](PvStringView name) {
        const auto record = pvCreate<PvDbViewportTableRecord>();
        record->setName(PvString(name));
        return table->add(record.get());
    };
    const PvDbObjectId shouting = addNamed(u"*ACTIVE");
    addNamed(u"*Active");
    EXPECT_EQ(table->getActiveViewportId(), original);

    table->setActiveViewport(shouting);
    EXPECT_EQ(table->getActiveViewportId(), shouting);
    EXPECT_EQ(table->recordIds().front(), shouting);
    EXPECT_EQ(errorOf([&] { table->setActiveViewport(database->getLayerZeroId()); }), PvResult::KeyNotFound);
    EXPECT_EQ(errorOf([&] { addNamed(u""); }), PvResult::EmptyRecordName);

    for (const PvDbObjectId id : table->recordIds())
        id.safeOpenObject(PvDbOpenMode::Write)->erase();
    EXPECT_FALSE(table->getActiveViewportId());
}

/// Before 2007 a record is known in the table's round-trip data by its corners, to three decimals.
TEST_F(TiledViewport, SavedForAnOlderVersionRecordsKeepTheirLaterSettingsByTheirCorners)
{
    const auto table = viewports();
    // The second has the corners of the first to three decimals.
    const struct {
        PvGePoint2d lowerLeft;
        PvGePoint2d upperRight;
        std::int16_t gridMajor;
    } kRecords[] = {{{0, 0}, {1, 1}, 10}, {{0.0001, 0}, {1, 1}, 11}, {{0, 0}, {0.5, 1}, 5}};
    for (const auto& [lowerLeft, upperRight, gridMajor] : kRecords) {
        const auto record = pvCreate<PvDbViewportTableRecord>();
        record->setName(u"*Active");
        record->setLowerLeftCorner(lowerLeft);
        record->setUpperRightCorner(upperRight);
        record->setGridMajor(gridMajor);
        table->add(record.get());
    }
    // The drawing's own record has the corners of the first, and would give them its values: it goes.
    table->recordIds()[0].safeOpenObject(PvDbOpenMode::Write)->erase();

    table->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R2004});
    const auto record = table->findXrecord(u"ACAD_XREC_ROUNDTRIP");
    ASSERT_TRUE(record);
    const std::vector<std::string> groups = groupsIn(record->resBufChain());
    std::vector<std::string> gridMajors; // each marker with the value after it
    for (std::size_t i = 0; i + 1 < groups.size(); ++i) {
        if (groups[i].ends_with("GRIDMAJOR"))
            gridMajors.push_back(groups[i] + " " + groups[i + 1]);
    }
    EXPECT_EQ(gridMajors, (std::vector<std::string>{"102=VTR_0.000_0.000_1.000_1.000_GRIDMAJOR 70=10",
                                                    "102=VTR_0.000_0.000_0.500_1.000_GRIDMAJOR 70=5"}));
}

} // namespace
