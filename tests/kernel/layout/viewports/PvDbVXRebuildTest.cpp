#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/tables/views/PvDbVXTable.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

/// The sheet of the active paper space, and the table that says which of its viewports are on.
class VXTableRebuild : public testing::Test
{
protected:
    VXTableRebuild()
    {
        database->initialize();
        pvDbSetCurrentLayout(*database, u"Layout1");
    }

    PvDbLayoutPtr sheet() const
    {
        return pvDbFindLayoutNamed(*database, u"Layout1").safeOpenObject<PvDbLayout>(PvDbOpenMode::Write);
    }

    void addViewports(std::size_t count) const
    {
        while (sheet()->getViewportArray().size() < count) {
            const auto block =
                sheet()->getBlockTableRecordId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
            const auto viewport = pvCreate<PvDbViewport>();
            viewport->setWidth(20);
            viewport->setHeight(10);
            block->appendEntity(viewport);
            sheet()->addViewport(*viewport);
        }
    }

    PvSmartPtr<PvDbVXTable> table() const
    {
        return database->getVXTableId().safeOpenObject<PvDbVXTable>(PvDbOpenMode::Write);
    }

    /// A new table with this many records, none of which stands for a viewport yet.
    PvDbObjectIdArray giveNewTable(std::size_t records) const
    {
        database->storeId(PvDbWellKnown::VxTable, database->addPvDbObject(pvCreate<PvDbVXTable>().get()));
        PvDbObjectIdArray ids;
        while (ids.size() < records)
            ids.push_back(table()->add(pvCreate<PvDbVXTableRecord>().get()));
        return ids;
    }

    static PvSmartPtr<PvDbVXTableRecord> record(PvDbObjectId id)
    {
        return id.safeOpenObject<PvDbVXTableRecord>(PvDbOpenMode::Read, true);
    }

    RunningKernel kernel;
    RecordingHost host;
    PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
};

// The first record stands for no viewport. The others are handed to the viewports in their order, erased ones too,
// and what is left over is erased. The chain runs through them by activation, the last active first.
TEST_F(VXTableRebuild, ReusesTheRecordsAfterTheFirstAndErasesWhatIsLeftOver)
{
    addViewports(3);
    const PvDbObjectIdArray viewports = sheet()->getViewportArray();
    ASSERT_EQ(viewports.size(), 3u);
    const PvDbObjectIdArray records = giveNewTable(5);
    const PvDbObjectIdArray before(table()->items());
    // A record that the undo log keeps stays in memory, erased, as one that a file holds erased does.
    database->beginTransaction();
    records[2].safeOpenObject(PvDbOpenMode::Write)->erase();
    database->endTransaction();
    ASSERT_TRUE(records[2].isErased());

    pvDbRebuildVXTable(*database);

    EXPECT_EQ(PvDbObjectIdArray(table()->items()), before);
    EXPECT_FALSE(records[0].isErased());
    EXPECT_EQ(record(records[0])->viewportId(), PvDbObjectId());
    for (std::size_t i = 0; i < viewports.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(records[i + 1].isErased());
        EXPECT_EQ(record(records[i + 1])->viewportId(), viewports[i]);
        EXPECT_EQ(record(records[i + 1])->isOn(), viewports[i].safeOpenObject<PvDbViewport>()->isOn());
        EXPECT_EQ(viewports[i].safeOpenObject<PvDbViewport>()->vxTableRecordId(), records[i + 1]);
    }
    EXPECT_TRUE(records[4].isErased());

    const PvDbViewportLists& lists = sheet()->viewportLists();
    std::vector<PvDbObjectId> chain;
    for (PvDbObjectId id = database->feature<PvDbVXChain>().firstRecordId; id && chain.size() < 5;
         id = record(id)->nextRecordId())
        chain.push_back(record(id)->viewportId());
    EXPECT_EQ(chain, std::vector<PvDbObjectId>(lists.byActivation().begin(), lists.byActivation().end()));
}

TEST_F(VXTableRebuild, ADrawingWithoutATableGetsOneWithAFirstRecordAndOneForEachViewport)
{
    addViewports(2);
    database->storeId(PvDbWellKnown::VxTable, {});
    const PvDbObjectIdArray viewports = sheet()->getViewportArray();

    pvDbRebuildVXTable(*database);

    const PvDbObjectIdArray live(table()->items());
    ASSERT_EQ(live.size(), viewports.size() + 1);
    EXPECT_EQ(record(live[0])->viewportId(), PvDbObjectId());
    EXPECT_EQ(record(live[1])->getName(), u"1");
    for (std::size_t i = 0; i < viewports.size(); ++i)
        EXPECT_EQ(record(live[i + 1])->viewportId(), viewports[i]);
}

} // namespace
