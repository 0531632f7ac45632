#include "kernel/db/entities/table/PvDbDataLink.h"

#include "kernel/db/entities/table/PvDbDataTable.h"
#include "kernel/db/entities/table/PvDbTableContent.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "kernel/db/values/PvResBuf.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

/// The groups of a data link's DXF record with a date of year, month and day.
PvResBufChain dataLinkGroups(std::int16_t year, std::int16_t month, std::int16_t day)
{
    PvResBufChain groups;
    groups.append(100, PvString(u"AcDbDataLink"))
        .append(1, PvString(u"Parts list"))
        .append(90, std::int32_t{0})
        .append(170, year)
        .append(171, month)
        .append(172, day)
        .append(173, std::int16_t{13})
        .append(305, PvString(u"CUSTOMDATA"))
        .append(1, PvString(u"DATAMAP_BEGIN"))
        .append(90, std::int32_t{0})
        .append(309, PvString(u"DATAMAP_END"));
    return groups;
}

} // namespace

TEST(DataLink, AStampWithoutAValidDateIsKeptEmpty)
{
    TestDatabase drawing;
    struct Case {
        std::int16_t year, month, day;
        bool valid;
    };
    for (const Case c : {Case{2024, 3, 9, true}, Case{0, 0, 0, false}, Case{2024, 13, 1, false}}) {
        SCOPED_TRACE(c.year * 10000 + c.month * 100 + c.day);
        const auto link = pvCreate<PvDbDataLink>();
        PvBagFiler in(drawing.database.get(), dataLinkGroups(c.year, c.month, c.day).head());
        link->readDxfFields(in);
        EXPECT_EQ(link->text1(), u"Parts list");
        EXPECT_EQ(link->flags90() & PvDbDataLink::kHasCustomData, PvDbDataLink::kHasCustomData);
        EXPECT_EQ(link->timeStamp().julianDay() != 0, c.valid);
        if (c.valid) {
            EXPECT_EQ(link->timeStamp().hour(), 13);
        }
    }
}

TEST(DataLink, AnEmptyStampFilesAsTheFirstDayOf1990AndTheFlagBitStaysOutOfDxf)
{
    TestDatabase drawing;
    PvBagFiler in(drawing.database.get(), dataLinkGroups(0, 0, 0).head());
    const auto link = pvCreate<PvDbDataLink>();
    link->readDxfFields(in);
    PvBagFiler out(drawing.database.get());
    link->writeDxfFields(out);
    const std::vector<std::string> groups = groupsIn(out.head());
    for (const char* expected : {"90=0", "170=1990", "171=1", "172=1", "305=CUSTOMDATA"})
        EXPECT_NE(std::ranges::find(groups, expected), groups.end()) << expected;

    PvDbDwgCopyFiler filer(drawing.database.get(), PvDbFiler::kFileFiler);
    link->writeDwgFields(filer);
    filer.seek(0);
    const auto copy = pvCreate<PvDbDataLink>();
    copy->readDwgFields(filer);
    EXPECT_EQ(copy->timeStamp().year(), 1990);
    EXPECT_EQ(copy->flags90(), PvDbDataLink::kHasCustomData);
}

TEST(DataTable, ColumnsFileTheirCellsByType)
{
    TestDatabase drawing;
    const auto table = pvCreate<PvDbDataTable>();
    table->appendColumn(PvDataCellType::String, u"Name");
    table->appendColumn(PvDataCellType::HardOwnerId, u"Owner");
    PvDbDataCell name;
    name.setString(u"bolt");
    PvDbDataCell owner;
    owner.setObjectId(drawing.add(), PvDataCellType::HardOwnerId);
    const PvDbDataCell row[] = {name, owner};
    table->appendRow(row);
    EXPECT_EQ(errorOf([&] { table->appendRow(std::span(row, 1)); }), PvResult::InvalidInput);
    table->appendColumn(PvDataCellType::Double, u"Mass");
    EXPECT_EQ(table->columnAt(2)->cellCount(), 1u);
    EXPECT_EQ(errorOf([&] { table->columnType(5); }), PvResult::InvalidInput);

    PvDbDwgCopyFiler filer(drawing.database.get(), PvDbFiler::kFileFiler);
    table->writeDwgFields(filer);
    filer.seek(0);
    const auto fromDwg = pvCreate<PvDbDataTable>();
    fromDwg->readDwgFields(filer);
    EXPECT_EQ(fromDwg->cell(0, 0).string(), u"bolt");
    // DWG reads every kind of id back as a plain object id, DXF by its group.
    EXPECT_EQ(fromDwg->cell(0, 1).cellType(), PvDataCellType::ObjectId);

    PvBagFiler out(drawing.database.get());
    table->writeDxfFields(out);
    PvBagFiler in(drawing.database.get(), out.head());
    const auto fromDxf = pvCreate<PvDbDataTable>();
    fromDxf->readDxfFields(in);
    EXPECT_EQ(fromDxf->columnCount(), 3u);
    EXPECT_EQ(fromDxf->cell(0, 1).cellType(), PvDataCellType::HardOwnerId);
    EXPECT_EQ(fromDxf->cell(0, 1).objectId(), owner.objectId());
    EXPECT_EQ(fromDxf->columnName(2), u"Mass");
}

TEST(DataTable, ARowCountThatTheRecordCannotHoldIsRefused)
{
    const auto table = pvCreate<PvDbDataTable>();
    PvDbDwgCopyFiler filer;
    table->PvDbObject::writeDwgFields(filer);
    filer.writeInt16(2);
    filer.writeInt32(1);
    filer.writeInt32(2'000'000'000);
    filer.writeString(u"");
    filer.writeInt32(static_cast<std::int32_t>(PvDataCellType::Double));
    filer.writeString(u"");
    filer.seek(0);
    EXPECT_EQ(errorOf([&] { table->readDwgFields(filer); }), PvResult::ObjectImproperlyRead);
}

TEST(DataLink, CellsFindTheirLinkThroughTheAnchor)
{
    TestDatabase drawing;
    const PvDbObjectId linkId = drawing.add<PvDbDataLink>();
    const auto table = pvCreate<PvDbTableContent>();
    table->setSize(4, 4);
    EXPECT_EQ(errorOf([&] { table->setDataLink(1, 1, drawing.add()); }), PvResult::NotThatKindOfClass);
    EXPECT_EQ(errorOf([&] { table->setRangeDataLink({1, 1, 2, 2}, linkId); }), PvResult::NotImplementedYet);
    table->setDataLink(1, 1, linkId);
    table->setDataLink(3, 0, linkId);
    // Without its counts an anchor covers no cell, not even itself.
    EXPECT_FALSE(table->dataLinkId(1, 1));
    table->cellAt(1, 1)->linkedRowCount = 2;
    table->cellAt(1, 1)->linkedColumnCount = 2;
    table->cellAt(2, 2)->state |= PvCellState::kLinked;
    EXPECT_EQ(table->dataLinkId(2, 2), linkId);
    EXPECT_TRUE(table->dataLink(1, 1, PvDbOpenMode::Read));
    PvArray<PvDbObjectId> ids;
    EXPECT_EQ(table->dataLinkIds({0, 0, 3, 3}, ids), 2u);
    EXPECT_EQ(table->dataLinkIds({-1, 0, 3, 3}, ids), 0u);
    table->removeAllDataLinks();
    EXPECT_FALSE(table->isLinked(1, 1));
    EXPECT_EQ(table->cellAt(3, 0)->linkFlags, 0);
}
