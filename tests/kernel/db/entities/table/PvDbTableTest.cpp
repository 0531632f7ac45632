#include "kernel/db/entities/table/PvDbTable.h"
#include "kernel/db/entities/table/PvDbTableGeometry.h"

#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "kernel/db/io/dwg/PvDwgStream.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/db/proxies/PvDbProxyEntity.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "tests/kernel/db/RealTwins.h"
#include "tests/kernel/db/entities/TestEntities.h"
#include "tests/support/RealDrawings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>

namespace {

template <class Entity>
std::vector<PvSmartPtr<Entity>> entitiesOf(PvDbDatabase& database)
{
    std::vector<PvSmartPtr<Entity>> found;
    for (PvDbStub* stub : database.stubs().inHandleOrder()) {
        if (auto entity = PvDbObjectId(stub).openObject<Entity>())
            found.push_back(std::move(entity));
    }
    return found;
}

/// What both forms of a drawing must agree on: the grid, the merged ranges and the cell texts.
std::vector<std::string> describe(const PvDbTable& table)
{
    std::vector<std::string> lines{std::to_string(table.numRows()) + " x " + std::to_string(table.numColumns())};
    for (std::uint32_t row = 0; row < table.numRows(); ++row) {
        for (std::uint32_t column = 0; column < table.numColumns(); ++column) {
            std::string line = table.textString(row, column).toUtf8();
            if (const auto range = table.mergedRange(row, column))
                line += " in " + std::to_string(range->topRow) + "," + std::to_string(range->leftColumn) + "-" +
                        std::to_string(range->bottomRow) + "," + std::to_string(range->rightColumn);
            lines.push_back(line);
        }
    }
    return lines;
}

/// What the form that the table stores gives each cell: its alignment, text height and colours.
std::vector<std::string> storedCells(const PvDbTable& table)
{
    std::vector<std::string> lines;
    for (std::uint32_t row = 0; row < table.numRows(); ++row) {
        for (std::uint32_t column = 0; column < table.numColumns(); ++column) {
            lines.push_back(std::to_string(table.legacyCellAlignment(row, column)) + " " +
                            std::to_string(table.legacyCellTextHeight(row, column)) + " " +
                            std::to_string(table.legacyCellContentColor(row, column).colorIndex()) + " " +
                            std::to_string(table.legacyCellIsBackgroundColorNone(row, column)));
        }
    }
    return lines;
}

/// A table of 2 x 3 cells with overrides of every kind, for the block "*T1".
struct TableDrawing : testing::Test, TestDrawing {
    TableDrawing()
    {
        block = addBlock(u"*T")->objectId();
        table = pvCreate<PvDbTable>();
        table->setBlockTableRecord(block);
        modelSpace()->appendEntity(table);
        PvDbLegacyTable legacy;
        legacy.numRows = 2;
        legacy.numColumns = 3;
        legacy.resizeGrid();
        legacy.rowHeights = {1.5, 0.75};
        legacy.columnWidths = {2.0, 3.0, 4.0};
        legacy.cells[0][0].value.setString(u"Room");
        legacy.cells[0][0].mergedWidth = 2;
        legacy.cells[0][1].merged = true;
        legacy.cells[1][2].value.setString(u"Kitchen");
        PvDbLegacyTableCell& styled = legacy.cells[1][0];
        styled.overrideFlags = 0x1 | 0x2 | 0x8 | 0x20 | (1 << 6) | (1 << 14);
        styled.edgeFlags = PvDbCellEdge::kTop;
        pvDbSetTableOverride(styled.overrides, 130, PvTableVariant(PvVariant(std::int16_t{5})));
        pvDbSetTableOverride(styled.overrides, 131, PvTableVariant(PvVariant(true)));
        pvDbSetTableOverride(styled.overrides, 133, colorValue(PvCmColor::fromRGB(1, 2, 3)));
        pvDbSetTableOverride(styled.overrides, 135, PvTableVariant(PvVariant(0.4)));
        pvDbSetTableOverride(styled.overrides, 136, colorValue(PvCmColor::fromRGB(9, 8, 7)));
        pvDbSetTableOverride(styled.overrides, 144, PvTableVariant(PvVariant(false)));
        // Title row suppressed, a data row colour, a header grid colour, two lineweights and a hidden line.
        legacy.tableOverrideFlags = 0x1 | 0x80 | 0x200000;
        pvDbSetTableOverride(legacy.tableOverrides, 1, PvTableVariant(PvVariant(true)));
        pvDbSetTableOverride(legacy.tableOverrides, 8, colorValue(PvCmColor::fromRGB(40, 50, 60)));
        pvDbSetTableOverride(legacy.tableOverrides, 22, PvTableVariant(PvVariant(0.3)));
        legacy.borderColorOverrideFlags = 1 << 6;
        pvDbSetTableOverride(legacy.tableOverrides, 46, colorValue(PvCmColor::fromRGB(70, 80, 90)));
        legacy.borderLineweightOverrideFlags = (1 << 0) | (1 << 13);
        pvDbSetTableOverride(legacy.tableOverrides, 70, PvTableVariant(PvVariant(std::int16_t{35})));
        pvDbSetTableOverride(legacy.tableOverrides, 83, PvTableVariant(PvVariant(std::int16_t{50})));
        legacy.borderVisibilityOverrideFlags = 1 << 8;
        pvDbSetTableOverride(legacy.tableOverrides, 108, PvTableVariant(PvVariant(false)));
        table->setLegacy(std::move(legacy));
    }

    static PvTableVariant colorValue(const PvCmColor& color)
    {
        PvTableVariant value;
        value.setColor(color);
        return value;
    }

    /// Every override as text, in code order.
    static std::map<std::int32_t, std::string> overridesOf(const PvDbTableOverrides& overrides)
    {
        std::map<std::int32_t, std::string> texts;
        for (const PvDbTableOverride& entry : overrides) {
            std::string text;
            switch (entry.value.varType()) {
            case PvTableVariant::kColor:
                text = PvString(entry.value.getCmColor().colorNameForDisplay()).toUtf8();
                break;
            case PvTableVariant::kObjectId: text = "id"; break;
            default: {
                const PvVariant& value = entry.value.base();
                text = value.type() == PvVariant::Type::Bool     ? std::to_string(value.getBool())
                       : value.type() == PvVariant::Type::Double ? std::to_string(value.getDouble())
                                                                 : std::to_string(value.getAsInt32());
            }
            }
            texts[entry.code] = text;
        }
        return texts;
    }

    void expectSameTable(const PvDbTable& copy) const
    {
        EXPECT_EQ(describe(copy), describe(*table));
        EXPECT_EQ(overridesOf(copy.legacy().tableOverrides), overridesOf(table->legacy().tableOverrides));
        EXPECT_EQ(overridesOf(copy.legacy().cells[1][0].overrides), overridesOf(table->legacy().cells[1][0].overrides));
        EXPECT_EQ(copy.legacy().columnWidths, table->legacy().columnWidths);
        EXPECT_EQ(copy.legacy().rowHeights, table->legacy().rowHeights);
        EXPECT_EQ(copy.legacy().borderLineweightOverrideFlags, table->legacy().borderLineweightOverrideFlags);
    }

    PvDbObjectId block;
    PvDbTablePtr table;
};

} // namespace

TEST_F(TableDrawing, EveryOverrideComesBackThroughDxfAndDwgOfEachVersion)
{
    for (const DwgVersion version : {DwgVersion::R2000, DwgVersion::R2004, DwgVersion::R2007}) {
        SCOPED_TRACE(static_cast<int>(version));
        const auto fromDwg = pvCreate<PvDbTable>();
        modelSpace()->appendEntity(fromDwg);
        copyThroughDwg(*table, *fromDwg, version);
        expectSameTable(*fromDwg);
        // DXF files keep true colours from 2004 on.
        if (version < DwgVersion::R2004)
            continue;
        PvBagFiler out(database.get());
        out.setVersion(version);
        table->writeDxfFields(out);
        const auto fromDxf = pvCreate<PvDbTable>();
        modelSpace()->appendEntity(fromDxf);
        PvBagFiler in(database.get(), out.head());
        in.setVersion(version);
        fromDxf->readDxfFields(in);
        expectSameTable(*fromDxf);
        EXPECT_EQ(fromDxf->blockTableRecord(), block);
    }
}

TEST_F(TableDrawing, TheCurrentFormComesBackThroughDwg)
{
    composeAgain(*table, DwgVersion::R2007);
    ASSERT_EQ(table->content().rowCount(), 2);
    for (const DwgVersion version : {DwgVersion::R2010, DwgVersion::R2013}) {
        const auto copy = pvCreate<PvDbTable>();
        modelSpace()->appendEntity(copy);
        copyThroughDwg(*table, *copy, version);
        EXPECT_EQ(describe(*copy), describe(*table));
        // Without break data the whole table is one piece.
        ASSERT_EQ(copy->breakData().rowRanges.size(), 1u);
        EXPECT_EQ(copy->breakData().rowRanges[0].endRow, 1);
    }
}

TEST_F(TableDrawing, ALongTextGoesToDxfInPiecesThatJoinAgain)
{
    PvDbLegacyTable legacy = table->legacy();
    const PvString text = PvString::fromUtf8(std::string(600, 'x'));
    legacy.cells[1][1].value.setString(text);
    table->setLegacy(legacy);
    PvBagFiler out(database.get());
    out.setVersion(DwgVersion::R2004);
    table->writeDxfFields(out);
    const std::vector<std::string> groups = groupsIn(out.head());
    EXPECT_EQ(std::ranges::count_if(groups, [](const std::string& g) { return g.starts_with("3="); }), 2);
    const auto copy = pvCreate<PvDbTable>();
    modelSpace()->appendEntity(copy);
    PvBagFiler in(database.get(), out.head());
    in.setVersion(DwgVersion::R2004);
    copy->readDxfFields(in);
    EXPECT_EQ(copy->textString(1, 1), text);
}

// Counts that the data does not bear out are damage, found before anything is made for them.
TEST_F(TableDrawing, CountsBeyondTheDataAreRefused)
{
    struct Case {
        const char* what;
        std::string groups;
        std::uint32_t rows;
        std::uint32_t columns;
    };
    const std::string head = "100|AcDbEntity|8|0|100|AcDbBlockReference|10|0|20|0|30|0|100|AcDbTable|";
    const std::string cell = "171|1|172|0|1|a|";
    for (const Case& c : {Case{"two billion rows", head + "91|2000000000|92|2|" + cell + cell, 1, 2},
                          Case{"no rows", head + "91|0|92|3|", 0, 3},
                          Case{"fewer cells than the grid", head + "91|2|92|2|" + cell + cell + cell, 1, 2},
                          Case{"cut before the cells", head + "91|4|92|4|141|1", 0, 4}}) {
        SCOPED_TRACE(c.what);
        host.warnings.clear();
        const auto read = pvCreate<PvDbTable>();
        modelSpace()->appendEntity(read);
        const auto start = std::chrono::steady_clock::now();
        readDxf(*read, c.groups.ends_with('|') ? c.groups.substr(0, c.groups.size() - 1) : c.groups, DwgVersion::R2004);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        EXPECT_EQ(read->numRows(), c.rows);
        EXPECT_EQ(read->numColumns(), c.columns);
        EXPECT_EQ(read->legacy().cells.size(), c.rows);
        composeAgain(*read, DwgVersion::R2004);
        EXPECT_EQ(read->content().rowCount(), c.rows == 0 ? 0 : static_cast<std::int32_t>(c.rows));
    }

    // In DWG a count of rows, columns or cells beyond the bits left is a misread record.
    for (const std::int32_t rows : {2'000'000'000, 40'000}) {
        PvBinaryData bytes;
        PvDwgStream filer;
        filer.setDatabase(database.get());
        filer.setVersion(DwgVersion::R2004);
        filer.attachForWriting(bytes);
        table->PvDbBlockReference::writeDwgFields(filer);
        filer.writeInt16(0);
        filer.writeHardPointerId({});
        filer.writeVector3d(PvGeVector3d::kXAxis);
        filer.writeInt32(rows > 100'000 ? 2 : rows);
        filer.writeInt32(rows > 100'000 ? rows : 40'000);
        for (int i = 0; i < 80'000; ++i)
            filer.writeDouble(1.0);
        filer.seek(0);
        const auto read = pvCreate<PvDbTable>();
        modelSpace()->appendEntity(read);
        EXPECT_EQ(errorOf([&] { read->readDwgFields(filer); }), PvResult::ObjectImproperlyRead);
    }
}

TEST_F(TableDrawing, ATableWithoutItsBlockDrawsNothingAndSaysSoOnce)
{
    table->setBlockTableRecord({});
    host.warnings.clear();
    EXPECT_TRUE(recordDrawing(database.get(), *table).empty());
    EXPECT_TRUE(recordDrawing(database.get(), *table).empty());
    EXPECT_EQ(std::ranges::count_if(host.warnings, [](const std::string& w) { return w.starts_with("Null Block"); }),
              1);
}

// The tables of the real drawings load as tables, with the grids that their files store, and draw their blocks.
TEST(RealTables, LoadAsTablesWithTheirStoredGrids)
{
    REQUIRE_REAL_DRAWINGS();
    const RunningKernel kernel;
    const std::set<std::pair<std::uint32_t, std::uint32_t>> storedGrids{{3, 5}, {20, 9}, {7, 3}, {4, 5}};
    std::vector<std::string> files;
    for (const char* name : {"ts1-AC1015", "example-AC1015", "example-AC1018", "example-AC1021", "example-AC1027",
                             "showcase-AC1015", "showcase-AC1021", "showcase-AC1024", "showcase-AC1027"}) {
        files.push_back(std::string("twins/") + name + ".dwg");
        files.push_back(std::string("twins/") + name + ".dxf");
    }
    for (const char* name : {"twins/example-AC1012.dwg", "twins/example-AC1014.dwg", "dwg/showcase-AC1014.dwg",
                             "dxf/other/showcase-AC1015-binary.dxf", "dxf/other/showcase-AC1027-binary.dxf"})
        files.emplace_back(name);
    std::size_t tables = 0;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        RecordingHost host;
        const auto database = pvCreate<PvDbDatabase>(&host);
        pvDbReadFile(*database,
                     pvSystemServices().createFile(PvString::fromUtf8((realDrawingsFolder() / file).string())));
        for (const auto& proxy : entitiesOf<PvDbProxyEntity>(*database))
            EXPECT_NE(proxy->originalClass(), PvDbTable::classDescriptor());
        for (const std::string& warning : host.warnings)
            EXPECT_EQ(warning.find("Class AcDbTable"), std::string::npos) << warning;
        for (const PvDbTablePtr& table : entitiesOf<PvDbTable>(*database)) {
            EXPECT_TRUE(storedGrids.contains({table->numRows(), table->numColumns()}))
                << table->numRows() << " x " << table->numColumns();
            EXPECT_TRUE(table->blockTableRecord().openObject<PvDbBlockTableRecord>());
            EXPECT_EQ(table->content().rowCount(), static_cast<std::int32_t>(table->numRows()));
            ++tables;
        }
    }
    EXPECT_EQ(tables, 34u);
}

// Saved for the 2004 format and read back, every table of the real drawings keeps its grid, merges and texts.
TEST(RealTables, ComeBackThroughASaveFor2004)
{
    REQUIRE_REAL_DRAWINGS();
    const RunningKernel kernel;
    std::size_t tables = 0;
    for (const char* file : {"twins/ts1-AC1015.dwg", "twins/example-AC1018.dxf", "twins/example-AC1027.dwg",
                             "twins/showcase-AC1021.dxf", "twins/showcase-AC1027.dwg"}) {
        SCOPED_TRACE(file);
        RecordingHost host;
        const auto database = pvCreate<PvDbDatabase>(&host);
        pvDbReadFile(*database,
                     pvSystemServices().createFile(PvString::fromUtf8((realDrawingsFolder() / file).string())));
        std::vector<PvDbObjectId> ids;
        for (const PvDbTablePtr& found : entitiesOf<PvDbTable>(*database))
            ids.push_back(found->objectId());
        for (const PvDbObjectId id : ids) {
            const auto table = id.safeOpenObject<PvDbTable>(PvDbOpenMode::Write);
            const std::vector<std::string> before = describe(*table);
            table->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R2004});
            const auto copy = pvCreate<PvDbTable>();
            table->ownerId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)->appendEntity(copy);
            copyThroughDwg(*table, *copy, DwgVersion::R2004);
            composeAgain(*copy, DwgVersion::R2004);
            EXPECT_EQ(describe(*copy), before);
            ++tables;
        }
    }
    EXPECT_EQ(tables, 7u);
}

TEST(RealTables, TwinsHoldTheSameTables)
{
    REQUIRE_REAL_DRAWINGS();
    const RunningKernel kernel;
    int compared = 0;
    forEachRealTwinPair([&](RealTwinPair& pair) {
        if (pair.version < "AC1015")
            return;
        const auto fromDwg = entitiesOf<PvDbTable>(*pair.fromDwg);
        const auto fromDxf = entitiesOf<PvDbTable>(*pair.fromDxf);
        ASSERT_EQ(fromDwg.size(), fromDxf.size());
        for (std::size_t i = 0; i < fromDwg.size(); ++i) {
            EXPECT_EQ(describe(*fromDwg[i]), describe(*fromDxf[i]));
            // Files from 2010 on keep no stored form in DWG: the one made from the content says of each cell what DXF
            // files say.
            EXPECT_EQ(fromDwg[i]->legacy().valueFlags, fromDxf[i]->legacy().valueFlags) << pair.version;
            EXPECT_EQ(storedCells(*fromDwg[i]), storedCells(*fromDxf[i])) << pair.version;
            ++compared;
        }
    });
    EXPECT_GE(compared, 13);
}

// A drawing saved before 2007 keeps its tables' content in the short form of values beside them, which cannot say
// that a value is unset and counts dates by the writer's clock: its cells show what the same drawing of 2007 shows,
// empty where no value is set and each date on its day.
TEST(RealTables, FilesBefore2007ShowTheCellTextsOfTheSameDrawingOf2007)
{
    REQUIRE_REAL_DRAWINGS();
    const RunningKernel kernel;
    const auto cellTexts = [](const std::string& file) {
        RecordingHost host;
        const auto database = pvCreate<PvDbDatabase>(&host);
        pvDbReadFile(*database,
                     pvSystemServices().createFile(PvString::fromUtf8((realDrawingsFolder() / file).string())));
        std::vector<std::vector<std::string>> tables;
        for (const PvDbTablePtr& table : entitiesOf<PvDbTable>(*database)) {
            const PvDbTableContent& content = table->content();
            std::vector<std::string>& texts = tables.emplace_back();
            for (std::int32_t row = 0; row < content.rowCount(); ++row) {
                for (std::int32_t column = 0; column < content.columnCount(); ++column) {
                    for (std::int32_t index = 0; index < content.contentCount(row, column); ++index)
                        texts.push_back(content.text(row, column, index).toUtf8());
                }
            }
        }
        return tables;
    };
    const auto expected = cellTexts("twins/showcase-AC1021.dxf");
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_NE(std::ranges::find(expected[1], "11/15/2024"), expected[1].end());
    for (const char* file : {"twins/showcase-AC1015.dwg", "twins/showcase-AC1015.dxf", "dwg/showcase-AC1014.dwg"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(cellTexts(file), expected);
    }
}

TEST_F(TableDrawing, ACellGeometryGridClaimingMoreCellsThanItHasKeepsTheWholeRows)
{
    const auto geometry = pvCreate<PvDbTableGeometry>();
    database->addPvDbObject(geometry.get());
    const std::string cell = "|93|1|40|2|41|3|94|0";
    readDxf(*geometry, "100|AcDbTableGeometry|90|2000000000|91|2|92|0" + cell + cell + cell);
    EXPECT_EQ(geometry->rowCount(), 1);
    ASSERT_EQ(geometry->cells().size(), 1u);
    EXPECT_EQ(geometry->cells()[0][1].width, 2.0);
    EXPECT_EQ(std::ranges::count(host.warnings, std::string("Object improperly read\n") + "AcDbTableGeometry(" +
                                                    geometry->objectId().getHandle().toString().toUtf8() + ")"),
              1);
}

// Counts given again after the cells, or without them, make a grid of whole rows of the cells read: a damaged record
// named more rows after its cells, and the grid reached past them.
TEST_F(TableDrawing, ACellGeometryGridOfCountsGivenAfterItsCellsKeepsTheWholeRowsRead)
{
    const std::string cell = "|93|1|40|2|41|3|94|0";
    const struct {
        std::string groups;
        int rows;
    } kCases[] = {
        {"|90|1|91|2|92|2" + cell + cell + "|90|40", 1},
        {"|90|1|91|2|92|2" + cell + cell + cell + cell + "|91|1", 1},
        {"|90|3|91|2", 0},
        {"|92|0|90|2|91|2" + cell, 0},
    };
    for (const auto& [groups, rows] : kCases) {
        SCOPED_TRACE(groups);
        const auto geometry = pvCreate<PvDbTableGeometry>();
        database->addPvDbObject(geometry.get());
        readDxf(*geometry, "100|AcDbTableGeometry" + groups);
        EXPECT_EQ(geometry->rowCount(), rows);
        EXPECT_EQ(std::ssize(geometry->cells()), rows);
        for (const auto& row : geometry->cells())
            EXPECT_EQ(std::ssize(row), geometry->columnCount());
    }
}

// A table record that ends anywhere is read as far as it goes or refused, in either form and in both layouts, and
// the load's conversion of what was read leaves a table that draws.
TEST_F(TableDrawing, ATableCutAnywhereIsReadOrRefusedAndConverts)
{
    const auto convertAndDraw = [&](PvDbTable& read, DwgVersion version) {
        composeAgain(read, version);
        recordDrawing(database.get(), read);
    };
    for (const DwgVersion version : {DwgVersion::R2004, DwgVersion::R2013}) {
        SCOPED_TRACE(static_cast<int>(version));
        PvBagFiler out(database.get());
        out.setVersion(version);
        table->writeDxfFields(out);
        std::size_t groups = 0;
        for (PvResBuf* item = out.head().get(); item; item = item->next().get())
            ++groups;
        for (std::size_t cut = 1; cut < groups; ++cut) {
            PvResBuf* last = out.head().get();
            for (std::size_t i = 1; i < cut; ++i)
                last = last->next().get();
            const PvResBufPtr rest = last->next();
            last->setNext(nullptr);
            PvBagFiler in(database.get(), out.head());
            in.setVersion(version);
            const auto read = pvCreate<PvDbTable>();
            modelSpace()->appendEntity(read);
            if (errorOf([&] { read->readDxfFields(in); }) == PvResult::Ok)
                convertAndDraw(*read, version);
            last->setNext(rest);
        }

        PvDbDwgCopyFiler whole(database.get(), PvDbFiler::kFileFiler);
        whole.setVersion(version);
        table->writeDwgFields(whole);
        const std::size_t size = whole.bytes().size();
        for (std::size_t cut = 0; cut < size; ++cut) {
            PvDbDwgCopyFiler filer(database.get(), PvDbFiler::kFileFiler);
            filer.setVersion(version);
            table->writeDwgFields(filer);
            filer.seek(cut);
            filer.truncate();
            filer.seek(0);
            const auto read = pvCreate<PvDbTable>();
            modelSpace()->appendEntity(read);
            const PvResult result = errorOf([&] { read->readDwgFields(filer); });
            // The last byte may hold no more than the padding after the record's last bit.
            if (cut + 1 < size) {
                EXPECT_NE(result, PvResult::Ok) << cut;
            }
        }
    }
}

/// Of a large grid whose cells a damaged file marks as covered by merges that no cell anchors, only the merges that
/// are anchored count, and the grid converts in about the time of its cells: each covered cell looked for its anchor
/// through every cell above and to the left of it.
TEST_F(TableDrawing, CellsCoveredByNoAnchoredMergeConvertAsPlainCells)
{
    PvDbLegacyTable legacy;
    legacy.numRows = 400;
    legacy.numColumns = 100;
    legacy.resizeGrid();
    legacy.rowHeights.assign(legacy.numRows, 1.0);
    legacy.columnWidths.assign(legacy.numColumns, 2.0);
    for (auto& row : legacy.cells) {
        for (PvDbLegacyTableCell& cell : row)
            cell.merged = true;
    }
    PvDbLegacyTableCell& anchor = legacy.cells[200][50];
    anchor.merged = false;
    anchor.mergedWidth = 3;
    anchor.mergedHeight = 2;
    table->setLegacy(std::move(legacy));
    const PvDbTable::CellRange anchored{200, 50, 201, 52};
    EXPECT_EQ(table->mergedRange(201, 52), anchored);
    EXPECT_EQ(table->mergedRange(200, 50), anchored);
    EXPECT_EQ(table->mergedRange(202, 52), std::nullopt);
    EXPECT_EQ(table->mergedRange(201, 53), std::nullopt);
    const PvArray<PvMergedRange>& merged = table->content().mergedRanges();
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0], (PvMergedRange{200, 50, 201, 52}));
}
