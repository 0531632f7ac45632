#include "kernel/db/entities/table/PvDbTable.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/table/PvDbDataTable.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbRoundTrip.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/objects/tablestyles/PvDbTableStyle.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/runtime/text/PvCodePage.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/entities/TestEntities.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using RowType = PvDbTableRowType;

/// Cells of `rows` by `columns`, each holding its address as text.
PvDbLegacyTable cellsOf(std::uint32_t rows, std::uint32_t columns)
{
    PvDbLegacyTable legacy;
    legacy.numRows = rows;
    legacy.numColumns = columns;
    legacy.resizeGrid();
    for (std::uint32_t r = 0; r < rows; ++r) {
        legacy.rowHeights[r] = 1.0;
        for (std::uint32_t c = 0; c < columns; ++c)
            legacy.cells[r][c].value.setString(PvString::fromUtf8(std::to_string(r) + "," + std::to_string(c)));
    }
    for (std::uint32_t c = 0; c < columns; ++c)
        legacy.columnWidths[c] = 10.0;
    return legacy;
}

std::vector<int> groupsOf(const PvDbXrecord& record)
{
    std::vector<int> groups;
    for (const PvResBuf& item : PvResBufChain(record.resBufChain()))
        groups.push_back(item.restype());
    return groups;
}

class TableRoundTrip : public testing::Test, public TestDatabase
{
protected:
    TableRoundTrip() { database->initialize(); }

    /// A new table in the model space, closed once: a title, a header and data rows.
    PvDbTablePtr addTable(std::uint32_t rows = 3, std::uint32_t columns = 3)
    {
        auto table = pvCreate<PvDbTable>();
        table->applyDatabaseDefaults(database.get());
        table->setLegacy(cellsOf(rows, columns));
        const auto model = database->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
        const PvDbObjectId id = model->appendEntity(table);
        table.reset();
        return id.safeOpenObject<PvDbTable>(PvDbOpenMode::Write);
    }

    /// The table as it is read back from a file of that version: the entity's own form, completed by the round-trip
    /// record that it shares with the table while the record keeps a copy of the content.
    PvDbTablePtr readBack(const PvDbTable& table, DwgVersion version)
    {
        const auto copy = pvCreate<PvDbTable>();
        database->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)->appendEntity(copy);
        copyThroughDwg(table, *copy, version);
        composeAgain(*copy, version);
        return copy;
    }

    PvSmartPtr<PvDbTableStyle> style(const PvDbTable& table) const
    {
        return table.tableStyle().safeOpenObject<PvDbTableStyle>();
    }

    static const PvTableVariant* cellOverride(const PvDbTable& table, std::uint32_t row, std::uint32_t column,
                                              std::int32_t code)
    {
        return pvDbFindTableOverride(table.legacy().cells[row][column].overrides, code);
    }
};

} // namespace

// A save writes the entity's own form from the content: an override only where a cell differs from what its row
// type and the table style give it, which a program of that version takes back.
TEST_F(TableRoundTrip, ASaveCarriesTheContentsEditsInTheEntitysOwnForm)
{
    const PvDbTablePtr table = addTable();
    const std::int32_t styleAlignment = style(*table)->alignment(RowType::kData);
    const std::int32_t otherAlignment = styleAlignment == 9 ? 1 : 9;
    const PvCmColor red = PvCmColor::fromRGB(200, 0, 0);
    table->setAlignment(2, 1, styleAlignment);
    table->setAlignment(2, 2, otherAlignment);
    table->setContentColor(2, 0, red);
    table->setHorizontalCellMargin(0.3);
    table->setVerticalCellMargin(0.2);
    table->setText(1, 1, u"Edited");
    table->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R2004});

    EXPECT_FALSE(cellOverride(*table, 2, 1, 130));
    ASSERT_TRUE(cellOverride(*table, 2, 2, 130));
    EXPECT_EQ(pvDbOverrideInt16(cellOverride(*table, 2, 2, 130)), otherAlignment);
    EXPECT_EQ(table->legacy().cells[2][2].overrideFlags & 0x1, 0x1);
    EXPECT_EQ(pvDbOverrideColor(cellOverride(*table, 2, 0, 133)), red);
    EXPECT_DOUBLE_EQ(pvDbOverrideDouble(pvDbFindTableOverride(table->legacy().tableOverrides, 4)), 0.3);
    EXPECT_DOUBLE_EQ(pvDbOverrideDouble(pvDbFindTableOverride(table->legacy().tableOverrides, 5)), 0.2);
    EXPECT_EQ(table->legacy().tableOverrideFlags & 0x18, 0x18);

    for (const DwgVersion version : {DwgVersion::R2000, DwgVersion::R2007}) {
        SCOPED_TRACE(static_cast<int>(version));
        const PvDbTablePtr copy = readBack(*table, version);
        EXPECT_EQ(copy->alignment(2, 1), styleAlignment);
        EXPECT_EQ(copy->alignment(2, 2), otherAlignment);
        EXPECT_EQ(copy->contentColor(2, 0), red);
        EXPECT_EQ(copy->textString(1, 1), u"Edited");
        // The horizontal margin stands on the left and the right, the vertical one on the top and the bottom.
        const PvDbTableContent& cells = copy->content();
        EXPECT_DOUBLE_EQ(cells.margin(-1, -1, 2), 0.3);
        EXPECT_DOUBLE_EQ(cells.margin(-1, -1, 8), 0.3);
        EXPECT_DOUBLE_EQ(cells.margin(-1, -1, 1), 0.2);
        EXPECT_DOUBLE_EQ(cells.margin(-1, -1, 4), 0.2);
    }
}

TEST_F(TableRoundTrip, ATableWithoutItsTitleRowKeepsHeaderAndDataRows)
{
    const PvDbTablePtr table = addTable();
    table->suppressTitleRow(true);
    table->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R2007});
    EXPECT_TRUE(pvDbOverrideBool(pvDbFindTableOverride(table->legacy().tableOverrides, 1)));
    const PvDbTablePtr copy = readBack(*table, DwgVersion::R2007);
    EXPECT_EQ(copy->content().cellStyle(0, -1), RowType::kHeaderStyle);
    EXPECT_EQ(copy->content().cellStyle(1, -1), RowType::kDataStyle);
    EXPECT_EQ(copy->content().cellStyle(2, -1), RowType::kDataStyle);
}

// An edge that two cells share keeps its override with the first; the other knows it as its neighbour's.
TEST_F(TableRoundTrip, AnEdgeSetOnOneCellIsSharedWithItsNeighbour)
{
    const PvDbTablePtr table = addTable();
    const PvCmColor red = PvCmColor::fromRGB(200, 0, 0);
    table->setLegacyEdgeColor(2, 0, PvDbCellEdge::kRight, red);
    const PvDbLegacyTableCell& neighbour = table->legacy().cells[2][1];
    EXPECT_TRUE(neighbour.edgeFlags & PvDbCellEdge::kLeft);
    EXPECT_TRUE(neighbour.virtualEdgeFlags & PvDbCellEdge::kLeft);
    EXPECT_EQ(table->legacyEdgeColor(2, 0, PvDbCellEdge::kRight), red);
    EXPECT_EQ(table->legacyEdgeColor(2, 1, PvDbCellEdge::kLeft), red);

    // Set back to the table's colour from the neighbour's side, the override goes from the cell that held it.
    const PvDbTableEdgeLine line = table->legacyEdgeLine(2, 1, PvDbCellEdge::kLeft);
    table->setLegacyEdgeColor(2, 1, PvDbCellEdge::kLeft, table->legacyGridColor(line.kind, line.rowType));
    EXPECT_FALSE(cellOverride(*table, 2, 0, 137));

    EXPECT_EQ(errorOf([&] { table->setLegacyEdgeColor(3, 0, PvDbCellEdge::kTop, red); }), PvResult::InvalidInput);
    EXPECT_EQ(errorOf([&] { table->mergeLegacyCells(0, 3, 0, 0); }), PvResult::InvalidInput);
    EXPECT_EQ(errorOf([&] { table->setLegacyHorizontalCellMargin(-1); }), PvResult::InvalidInput);
    EXPECT_EQ(errorOf([&] { table->setLegacyFlowDirection(2); }), PvResult::InvalidInput);
}

TEST(TableTextChecksum, SumsTheSignedBytesByTheirPlaces)
{
    struct Case {
        const char16_t* text;
        double checksum;
    };
    for (const Case& c : {Case{u"abc", 590}, Case{u"\u00E9", -23}, Case{u"", 0}}) {
        SCOPED_TRACE(PvString(c.text).toUtf8());
        EXPECT_EQ(pvDbTableTextChecksum(c.text, PvCodePageIndex::Ansi1252), c.checksum);
    }
    EXPECT_TRUE(pvDbTableChecksumsMatch(590, 590 + 1e-11));
    EXPECT_FALSE(pvDbTableChecksumsMatch(590, 590.001));
}

// Before 2007 a file keeps no cell values beyond their texts: the save keeps them beside the table, and a load of
// a file that only an older program wrote takes them back where the text is still the same.
TEST_F(TableRoundTrip, CellValuesComeBackThroughAFileBefore2007)
{
    const PvDbTablePtr table = addTable();
    table->editableContent().setValue(2, 1, PvValue(2.5));
    table->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R2004});
    const auto record = table->findXrecord(kRoundTripRecordKey, PvDbOpenMode::Write);
    ASSERT_TRUE(record);
    EXPECT_EQ(groupsOf(*record), (std::vector<int>{102, 360, 70, 90, 10, 90, 90, 361, 102, 90, 91, 102, 360}));
    const PvResBufPtr chain = record->resBufChain();
    const PvResBuf* last = chain.get();
    while (last->next())
        last = last->next().get();
    auto cellData = last->getObjectId(database.get()).safeOpenObject<PvDbDataTable>(PvDbOpenMode::Write);
    ASSERT_EQ(cellData->columnCount(), 4u);
    ASSERT_EQ(cellData->rowCount(), 9u);
    // The high flags of a cell, which the file before 2007 cannot hold.
    PvDbDataCell flags = cellData->cell(8, 1);
    flags.setInt32(flags.int32() | 0x40000);
    cellData->setCell(8, 1, flags);
    cellData.reset();

    // As a program before 2007 wrote it: texts for values, an edited cell, and the table not listed for this
    // program's recompose.
    PvDbLegacyTable older = table->legacy();
    for (auto& row : older.cells) {
        for (PvDbLegacyTableCell& cell : row)
            cell.value.setString(cell.text());
    }
    older.cells[2][2].value.setString(u"Edited");
    table->setLegacy(older);
    database->getNamedObjectsDictionaryId()
        .safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write)
        ->remove(kRecomposeDataKey);
    // Without the entity section, the cells' data is all that the record gives.
    PvResBufChain pre2007;
    bool inPre2007 = false;
    for (const PvResBuf& item : PvResBufChain(record->resBufChain())) {
        inPre2007 = item.restype() == 102 ? item.getString() != u"ACAD_ROUNDTRIP_2008_TABLE_ENTITY" : inPre2007;
        if (inPre2007)
            pre2007.append(item.restype() == 102 || item.restype() == 2
                               ? PvResBuf::create(item.restype(), item.getString())
                           : item.restype() == 360 ? PvResBuf::create(360, item.getObjectId(database.get()))
                                                   : PvResBuf::create(item.restype(), item.getInt32()));
    }
    record->setFromResBufChain(pre2007.head());

    composeAgain(*table, DwgVersion::R2004);
    EXPECT_EQ(table->legacy().cells[2][1].value.dataType(), PvValue::DataType::Double);
    EXPECT_EQ(table->legacy().cells[2][2].text(), u"Edited");
    EXPECT_EQ(table->legacy().cells[2][2].overrideFlags & 0x40000, 0x40000);
    // Having given all it holds, the record goes.
    EXPECT_FALSE(table->findXrecord(kRoundTripRecordKey));
}

// Versions that cannot keep a table, and a save without round-trip data for the 2000 format, take a reference of
// the table's block in its place, with the table's id.
TEST_F(TableRoundTrip, OlderVersionsTakeAReferenceOfTheBlock)
{
    struct Case {
        PvDbFileType format;
        DwgVersion version;
        bool savesRoundTrip;
        bool staysTable;
    };
    for (const Case& c :
         {Case{PvDbFileType::Dwg, DwgVersion::R12, true, false}, Case{PvDbFileType::Dxf, DwgVersion::R14, true, false},
          Case{PvDbFileType::Dwg, DwgVersion::R2000, false, false},
          Case{PvDbFileType::Dwg, DwgVersion::R14, true, true},
          Case{PvDbFileType::Dxf, DwgVersion::R2000, true, true}}) {
        SCOPED_TRACE(static_cast<int>(c.version));
        host.setSAVEROUNDTRIP(c.savesRoundTrip);
        PvDbTablePtr table = addTable();
        table->setPosition({5, 6, 0});
        const PvDbObjectId id = table->objectId();
        const PvDbObjectId block = table->blockTableRecord();
        table->decomposeForSave({c.format, c.version});
        // A DXF file of the 2000 format keeps the entity's own form without a record.
        if (c.staysTable && c.format == PvDbFileType::Dxf) {
            EXPECT_FALSE(table->findXrecord(kRoundTripRecordKey));
        }
        table.reset();
        const auto saved = id.safeOpenObject<PvDbBlockReference>();
        EXPECT_EQ(saved->isKindOf<PvDbTable>(), c.staysTable);
        EXPECT_EQ(saved->blockTableRecord(), block);
        EXPECT_EQ(saved->position(), PvGePoint3d(5, 6, 0));
    }
}

// Damaged round-trip data costs no more than the items that are there, and leaves the table as it was read.
TEST_F(TableRoundTrip, DamagedRecordsAreReadInBoundedTime)
{
    const PvDbTablePtr table = addTable();
    const PvDbObjectId style = table->tableStyle();
    struct Case {
        const char* what;
        std::vector<std::pair<int, std::int32_t>> items;
    };
    for (const Case& c :
         {Case{"two billion ranges", {{70, 2}, {90, 2'000'000'000}, {10, 0}, {90, 0}}},
          Case{"two billion heights", {{70, 1}, {90, 1}, {90, 1}, {40, 0}, {90, 0}, {90, 0}, {90, 2'000'000'000}}},
          Case{"a content of another class", {{360, 0}}}}) {
        SCOPED_TRACE(c.what);
        PvResBufChain chain;
        chain.append(102, PvString(u"ACAD_ROUNDTRIP_2008_TABLE_ENTITY"));
        for (const auto& [code, value] : c.items) {
            if (code == 10)
                chain.append(10, PvGePoint3d());
            else if (code == 40)
                chain.append(40, 0.5);
            else if (code == 70)
                chain.append(70, static_cast<std::int16_t>(value));
            else if (code == 360)
                chain.append(360, style);
            else
                chain.append(code, value);
        }
        table->createXrecord(kRoundTripRecordKey)->setFromResBufChain(chain.head());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(errorOf([&] { composeAgain(*table, DwgVersion::R2007); }), PvResult::Ok);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        EXPECT_EQ(table->rowCount(), 3u);
        EXPECT_EQ(table->textString(2, 2), u"2,2");
    }
}

// The entity's own form gives the content what it leaves to be worked out: the scale at which a fitted block fills
// its cell, and the merge's outer lines on the cells that it covers.
TEST_F(TableRoundTrip, TheOwnFormGivesFittedScalesAndTheOuterLinesOfMerges)
{
    const auto block = pvCreate<PvDbBlockTableRecord>();
    block->setName(u"Door");
    const PvDbObjectId blockId =
        database->getBlockTableId().safeOpenObject<PvDbBlockTable>(PvDbOpenMode::Write)->add(block.get());
    const auto line = pvCreate<PvDbLine>();
    line->applyDatabaseDefaults(database.get());
    line->setStartPoint({0, 0, 0});
    line->setEndPoint({4, 2, 0});
    block->appendEntity(line);

    const PvDbTablePtr table = addTable();
    PvDbLegacyTable legacy = table->legacy();
    PvDbLegacyTableCell& fitted = legacy.cells[1][2];
    fitted.cellType = PvDbLegacyTableCell::kBlock;
    fitted.contentId = blockId;
    fitted.autoFit = true;
    legacy.cells[2][0].mergedWidth = 2;
    legacy.cells[2][1].merged = true;
    table->setLegacy(legacy);
    const PvCmColor red = PvCmColor::fromRGB(200, 0, 0);
    table->setLegacyEdgeColor(2, 0, PvDbCellEdge::kBottom | PvDbCellEdge::kTop, red);

    const PvDbTablePtr copy = readBack(*table, DwgVersion::R2007);
    const PvDbTableContent& cells = copy->content();
    // A block of 4 x 2 in a cell of 10 x 1 within margins of 0.06 on each side: the height decides.
    const double margin = cells.margin(1, 2, 1);
    EXPECT_NEAR(cells.blockScale(1, 2), (1.0 - 2 * margin) / 2, 1e-9);
    EXPECT_TRUE(cells.isAutoScale(1, 2));
    EXPECT_EQ(cells.gridColor(2, 1, 4), red);
    EXPECT_EQ(cells.gridColor(2, 1, 1), red);
}

// A broken table saved for a version that cannot break one keeps its first fragment in the entity and stands
// each further fragment beside it as a table of its own, which the next load erases, taking the whole table back.
TEST_F(TableRoundTrip, ABrokenTableSavesItsFurtherFragmentsAsTablesBesideIt)
{
    const PvDbTablePtr whole = addTable(10, 1);
    whole->setPosition({10, 0, 0});
    // As a file from 2010 on keeps it: broken into fragments of at most 4 rows, each to the right of the last.
    PvDbDwgCopyFiler filer(database.get(), PvDbFiler::kFileFiler);
    whole->writeDwgFields(filer);
    PvDbDwgCopyFiler unbroken;
    unbroken.writeInt32(0);
    unbroken.writeInt32(1);
    unbroken.writePoint3d({});
    unbroken.writeInt32(0);
    unbroken.writeInt32(9);
    filer.seek(filer.tell() - unbroken.tell());
    filer.truncate();
    filer.writeInt32(1);
    filer.writeInt32(PvDbTableBreakSettings::kEnabled);
    filer.writeInt32(PvDbTableBreakSettings::kFlowRight);
    filer.writeDouble(0.5);
    filer.writeInt32(0);
    filer.writeInt32(0);
    filer.writeInt32(1);
    filer.writePoint3d({});
    filer.writeDouble(4.0);
    filer.writeInt32(0);
    filer.writeInt32(0);
    filer.seek(0);
    const auto table = pvCreate<PvDbTable>();
    database->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)->appendEntity(table);
    table->readDwgFields(filer);
    composeAgain(*table, DwgVersion::R2013);
    ASSERT_EQ(table->rowCount(), 10u);

    table->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R2007});
    EXPECT_EQ(table->numRows(), 4u);
    const PvArray<PvDbObjectId> fragments = table->breakData().fragmentIds;
    ASSERT_EQ(fragments.size(), 2u);
    struct Fragment {
        std::uint32_t rows;
        const char16_t* firstText;
        double x;
    };
    const Fragment expected[] = {{4, u"4,0", 10 + 10.5}, {2, u"8,0", 10 + 21}};
    for (std::size_t i = 0; i < fragments.size(); ++i) {
        const auto fragment = fragments[i].safeOpenObject<PvDbTable>();
        EXPECT_EQ(fragment->rowCount(), expected[i].rows);
        EXPECT_EQ(fragment->textString(0, 0), expected[i].firstText);
        EXPECT_NEAR(fragment->position().x, expected[i].x, 1e-9);
        EXPECT_EQ(fragment->ownerId(), table->ownerId());
        EXPECT_TRUE(fragment->blockTableRecord().openObject<PvDbBlockTableRecord>());
    }
    const auto record = table->findXrecord(kRoundTripRecordKey);
    ASSERT_TRUE(record);
    EXPECT_EQ(std::ranges::count(groupsOf(*record), 330), 2);

    composeAgain(*table, DwgVersion::R2007);
    for (const PvDbObjectId id : fragments)
        EXPECT_TRUE(id.isErased());
    EXPECT_EQ(table->rowCount(), 10u);
    EXPECT_EQ(table->numRows(), 10u);
    EXPECT_EQ(table->breakData().options, PvDbTableBreakSettings::kEnabled);
    EXPECT_FALSE(table->findXrecord(kRoundTripRecordKey));
}

// A file before 2007 keeps a cell's text as bytes of the drawing's code page (here 1252), which the big font of the
// cell's text style reads in its own; from 2007 on the text is what it says.
TEST_F(TableRoundTrip, CellTextsOfAFileBefore2007AreReadInTheirFontsCodePages)
{
    const std::string bytes = "\x82\xa0";
    const PvString asRead = pvNarrowToWide(PvCodePageIndex::Ansi1252, bytes);
    const PvString inBigFont = pvNarrowToWide(PvCodePageIndex::Ansi932, bytes);
    ASSERT_NE(asRead, inBigFont);
    const auto style = pvCreate<PvDbTextStyleTableRecord>();
    style->setName(u"Japanese");
    style->setBigFontFileName(u"extfont.shx");
    const PvDbObjectId japanese =
        database->getTextStyleTableId().safeOpenObject<PvDbSymbolTable>(PvDbOpenMode::Write)->add(style.get());
    const PvDbTablePtr table = addTable();
    for (const auto& [version, expected] : {std::pair{DwgVersion::R2004, &inBigFont}, {DwgVersion::R2007, &asRead}}) {
        SCOPED_TRACE(static_cast<int>(version));
        PvDbLegacyTable legacy = table->legacy();
        PvDbLegacyTableCell& cell = legacy.cells[2][1];
        cell.value.setString(asRead);
        PvTableVariant id;
        id.setObjectId(japanese);
        pvDbSetTableOverride(cell.overrides, 134, id);
        cell.overrideFlags |= 0x10;
        table->setLegacy(legacy);
        composeAgain(*table, version);
        EXPECT_EQ(table->legacy().cells[2][1].text(), *expected);
        EXPECT_EQ(table->textString(2, 1), *expected);
        EXPECT_EQ(table->content().text(2, 1), *expected);
    }
}

// A save before 2007 keeps a cell's text as the bytes that the big font of its text style reads as the text, so that
// the next load reads the same characters; a copy within the program and a file from 2007 on keep the text as it is.
TEST_F(TableRoundTrip, CellTextsSavedBefore2007AreTheBytesThatTheirFontsRead)
{
    const std::string bytes = "\x82\xa0";
    const PvString inDrawingsCodePage = pvNarrowToWide(PvCodePageIndex::Ansi1252, bytes);
    const PvString inBigFont = pvNarrowToWide(PvCodePageIndex::Ansi932, bytes);
    const auto style = pvCreate<PvDbTextStyleTableRecord>();
    style->setName(u"Japanese");
    style->setBigFontFileName(u"extfont.shx");
    const PvDbObjectId japanese =
        database->getTextStyleTableId().safeOpenObject<PvDbSymbolTable>(PvDbOpenMode::Write)->add(style.get());
    const PvDbTablePtr table = addTable();
    PvDbLegacyTable legacy = table->legacy();
    PvDbLegacyTableCell& cell = legacy.cells[2][1];
    cell.value.setString(inBigFont);
    PvTableVariant id;
    id.setObjectId(japanese);
    pvDbSetTableOverride(cell.overrides, 134, id);
    cell.overrideFlags |= 0x10;
    table->setLegacy(legacy);

    for (const auto& [version, filed] :
         {std::pair{DwgVersion::R2004, &inDrawingsCodePage}, {DwgVersion::R2007, &inBigFont}}) {
        SCOPED_TRACE(static_cast<int>(version));
        const auto copy = pvCreate<PvDbTable>();
        database->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)->appendEntity(copy);
        copyThroughDwg(*table, *copy, version);
        EXPECT_EQ(copy->legacy().cells[2][1].text(), *filed);
        composeAgain(*copy, version);
        EXPECT_EQ(copy->legacy().cells[2][1].text(), inBigFont);
        EXPECT_EQ(copy->content().text(2, 1), inBigFont);
    }
    PvDbDwgCopyFiler filer(database.get());
    filer.setVersion(DwgVersion::R2004);
    table->writeDwgFields(filer);
    filer.seek(0);
    const auto copy = pvCreate<PvDbTable>();
    copy->readDwgFields(filer);
    EXPECT_EQ(copy->legacy().cells[2][1].text(), inBigFont);
}

namespace {

struct RecordingAudit : PvDbAuditInfo {
    std::vector<std::string> errors;
    void printError(PvStringView, PvStringView value, PvStringView validation, PvStringView repair) override
    {
        errors.push_back(PvString(value).toUtf8() + " | " + PvString(validation).toUtf8() + " | " +
                         PvString(repair).toUtf8());
    }
};

} // namespace

// A table whose style does not open is reported by the style that its own form names, and takes the drawing's
// default style when the audit fixes it.
TEST_F(TableRoundTrip, TheAuditGivesATableWithoutItsStyleTheDefaultOne)
{
    const PvDbTablePtr table = addTable();
    PvDbLegacyTable legacy = table->legacy();
    legacy.tableStyleId = {};
    table->setLegacy(legacy);
    table->editableContent().setTableStyleId({});
    for (const bool fix : {false, true}) {
        SCOPED_TRACE(fix);
        RecordingAudit info;
        info.setFixErrors(fix);
        table->audit(info);
        EXPECT_EQ(info.errors, (std::vector<std::string>{"TableStyle ((0)) | Invalid | Set to Default"}));
        EXPECT_EQ(info.numErrors(), 1);
        EXPECT_EQ(info.numFixes(), fix ? 1 : 0);
    }
    EXPECT_TRUE(table->tableStyle().openObject<PvDbTableStyle>());
    RecordingAudit again;
    table->audit(again);
    EXPECT_TRUE(again.errors.empty());
}

// A table follows the style that it is given, and both of its forms take a new grid size; the edges of a cell by
// their mask set the grid lines that they stand for and no others.
TEST_F(TableRoundTrip, StyleGridSizeAndCellEdgesSetBothForms)
{
    const PvDbTablePtr table = addTable();
    const PvDbObjectId old = table->tableStyle();
    const auto style = pvCreate<PvDbTableStyle>();
    const PvDbObjectId next = style->addToDatabase(*database, u"Other");
    table->setTableStyle(next);
    EXPECT_EQ(table->tableStyle(), next);
    EXPECT_TRUE(next.safeOpenObject<PvDbTableStyle>()->hasPersistentReactor(table->objectId()));
    EXPECT_FALSE(old.safeOpenObject<PvDbTableStyle>()->hasPersistentReactor(table->objectId()));
    EXPECT_THROW(table->setTableStyle({}), PvError);

    table->setGridSize(4, 2);
    EXPECT_EQ(table->numRows(), 4u);
    EXPECT_EQ(table->numColumns(), 2u);
    EXPECT_EQ(table->content().rowCount(), 4);
    EXPECT_EQ(table->content().columnCount(), 2);
    EXPECT_THROW(table->setGridSize(0, 2), PvError);

    table->setEdgeLineWeight(1, 1, PvDbCellEdge::kTop | PvDbCellEdge::kRight, 50);
    table->setEdgeLineWeight(1, 1, 16, 70);
    EXPECT_EQ(table->edgeLineWeight(1, 1, PvDbCellEdge::kTop), 50);
    EXPECT_EQ(table->edgeLineWeight(1, 1, PvDbCellEdge::kRight), 50);
    EXPECT_NE(table->edgeLineWeight(1, 1, PvDbCellEdge::kBottom), 50);
    EXPECT_NE(table->edgeLineWeight(1, 1, PvDbCellEdge::kLeft), 70);
    table->setEdgeVisibility(1, 0, PvDbCellEdge::kLeft, 1);
    EXPECT_EQ(table->edgeVisibility(1, 0, PvDbCellEdge::kLeft), 1);
    table->setEdgeColor(0, 1, PvDbCellEdge::kBottom, PvCmColor::fromRGB(200, 0, 0));
    EXPECT_EQ(table->edgeColor(0, 1, PvDbCellEdge::kBottom), PvCmColor::fromRGB(200, 0, 0));
}
