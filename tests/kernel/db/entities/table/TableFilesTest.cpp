#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/PvDbObjectIterator.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/table/PvDbTable.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/db/objects/tablestyles/PvDbTableStyle.h"
#include "kernel/runtime/streams/PvMemoryStream.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/entities/TestEntities.h"
#include "tests/kernel/db/filers/DxfText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <set>

namespace {

/// The groups of a text cell as files before 2007 write it, with the text "RrCc".
std::string textCell(int row, int column)
{
    return "171|1|172|0|173|0|174|0|175|1|176|1|177|0|178|0|145|0|1|R" + std::to_string(row) + "C" +
           std::to_string(column) + "|";
}

/// A table of `rows` by `columns` as a file writes it without its block: row heights 0.5, column widths 2.5, and the
/// cells that `cell` gives, text cells unless it says otherwise. `style` is the handle that it names for its table
/// style ("" for none); the file's only style, "Standard", has the handle 87 and aligns data rows at their top
/// centre.
std::string tableDrawing(std::string_view version, std::string_view style, int rows = 3, int columns = 2,
                         const std::function<std::string(int, int)>& cell = textCell)
{
    std::string file = "0|SECTION|2|HEADER|9|$ACADVER|1|" + std::string(version) + "|0|ENDSEC|";
    file += "0|SECTION|2|ENTITIES|0|ACAD_TABLE|5|101|100|AcDbEntity|8|0|100|AcDbBlockReference|10|0|20|0|30|0|";
    file += "100|AcDbTable|";
    if (!style.empty())
        file += "342|" + std::string(style) + "|";
    file +=
        "11|1|21|0|31|0|90|22|91|" + std::to_string(rows) + "|92|" + std::to_string(columns) + "|93|0|94|0|95|0|96|0|";
    for (int row = 0; row < rows; ++row)
        file += "141|0.5|";
    for (int column = 0; column < columns; ++column)
        file += "142|2.5|";
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column)
            file += cell(row, column);
    }
    file += "0|ENDSEC|0|SECTION|2|OBJECTS|0|DICTIONARY|5|C|330|0|100|AcDbDictionary|3|ACAD_TABLESTYLE|350|86|";
    file += "0|DICTIONARY|5|86|330|C|100|AcDbDictionary|3|Standard|350|87|";
    file += "0|TABLESTYLE|5|87|330|86|100|AcDbTableStyle|3|Standard|70|0|71|0|40|0.06|41|0.06|280|0|281|0|";
    // Data, title and header rows: text style, height and alignment.
    for (const char* row : {"7|Standard|140|0.18|170|2|", "7|Standard|140|0.25|170|5|", "7|Standard|140|0.18|170|5|"})
        file += row;
    return dxfText(file + "0|ENDSEC|0|EOF");
}

PvSmartPtr<PvStreamBuf> memoryFile(std::string_view bytes)
{
    const auto file = pvCreate<PvMemoryStream>();
    file->putBytes({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    file->rewind();
    return file;
}

struct PlacedText {
    std::string contents;
    PvGePoint3d location;
    std::int32_t attachment = 0;
    bool operator==(const PlacedText& other) const
    {
        return contents == other.contents && location.isEqualTo(other.location) && attachment == other.attachment;
    }
    friend void PrintTo(const PlacedText& text, std::ostream* out)
    {
        *out << text.contents << " at (" << text.location.x << ", " << text.location.y << ") attached "
             << text.attachment;
    }
};

/// What a drawing of one table shows of it once read: the texts of its block, where they stand and how they are
/// aligned, and what the load said.
struct ReadTable {
    std::vector<PlacedText> texts;
    std::size_t blockEntities = 0;
    std::vector<std::string> warnings;
    std::string styleName;
};

ReadTable readTable(const std::string& file)
{
    EmptyTestDatabase drawing;
    pvDbReadFile(*drawing.database, memoryFile(file));
    ReadTable read;
    const auto model = drawing.database->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>();
    const auto table = model->newIterator().objectId().safeOpenObject<PvDbTable>();
    if (const auto style = table->tableStyle().openObject<PvDbTableStyle>())
        read.styleName = style->name().toUtf8();
    const auto block = table->blockTableRecord().safeOpenObject<PvDbBlockTableRecord>();
    for (PvDbObjectIterator it = block->newIterator(); !it.done(); it.step()) {
        ++read.blockEntities;
        const PvDbEntityPtr entity = it.entity();
        if (const auto* text = pvCast<PvDbMText>(entity.get()))
            read.texts.push_back(
                {text->contents().toUtf8(), text->location(), static_cast<std::int32_t>(text->attachment())});
    }
    // Drawn as it was read, the table says nothing more.
    recordDrawing(drawing.database.get(), *table);
    read.warnings = drawing.host.warnings;
    return read;
}

std::size_t countWarnings(const std::vector<std::string>& warnings, std::string_view part)
{
    return static_cast<std::size_t>(
        std::ranges::count_if(warnings, [part](const std::string& w) { return w.find(part) != std::string::npos; }));
}

} // namespace

// A table whose style does not open takes the drawing's default one, and its cells are laid out as that style lays
// them out: as those of a table that names the style, or none.
TEST(TableFiles, ATableWhoseStyleIsLostIsLaidOutByTheDefaultStyle)
{
    const ReadTable named = readTable(tableDrawing("AC1015", "87"));
    ASSERT_EQ(named.texts.size(), 6u);
    // Row 0 is the title, row 1 the header, and the data row below them is aligned at its top centre.
    EXPECT_EQ(named.texts[4].attachment, 2);
    for (const char* style : {"", "ABCDE"}) {
        SCOPED_TRACE(style);
        const ReadTable read = readTable(tableDrawing("AC1015", style));
        EXPECT_EQ(read.styleName, "Standard");
        EXPECT_EQ(read.texts, named.texts);
        EXPECT_EQ(countWarnings(read.warnings, "TableStyle ((ABCDE)) - Invalid - Set to Default"), *style ? 1u : 0u);
    }
}

// Files from 2007 on give a cell's value in a record of its own; a cell that an exporter wrote in the older way, with
// its text alone, keeps that text in every version.
TEST(TableFiles, CellTextsWrittenInTheOlderWayAreReadInEveryVersion)
{
    const ReadTable older = readTable(tableDrawing("AC1015", "87"));
    ASSERT_EQ(older.texts.size(), 6u);
    EXPECT_EQ(older.texts.front().contents, "R0C0");
    for (const char* version : {"AC1018", "AC1021", "AC1024", "AC1027"}) {
        SCOPED_TRACE(version);
        EXPECT_EQ(readTable(tableDrawing(version, "87")).texts, older.texts);
    }
}

// A table of no cells gets a block of its own that holds nothing, as the load says it does, and is drawn blank
// without a further word.
TEST(TableFiles, ATableWithoutCellsGetsAnEmptyBlock)
{
    for (const auto& [rows, columns] : {std::pair{0, 0}, {3, 0}, {0, 2}}) {
        SCOPED_TRACE(testing::Message() << rows << " by " << columns);
        const ReadTable read = readTable(tableDrawing("AC1015", "87", rows, columns));
        EXPECT_EQ(read.blockEntities, 0u);
        EXPECT_EQ(read.warnings, std::vector<std::string>{"AcDbTable(101): BlockTableRecord (0) is missing - Created"});
    }
}

// Tables that name "*T" blocks that the file lacks are each told of by the name that it gives, however the load
// numbers the blocks that it makes for them, and each is drawn from a block of its own. The block made for one was
// found by another table's name, which then went untold, and the first was told of the other's block.
TEST(TableFiles, TablesWhoseBlocksAreMissingAreEachToldOfByTheNameTheyGive)
{
    std::string file = tableDrawing("AC1015", "87");
    const std::size_t start = file.find("ACAD_TABLE\n");
    const std::size_t end = file.find("0\nENDSEC\n", start);
    const std::string table = file.substr(start, end - start);
    const std::string head = "ACAD_TABLE\n5\n101\n100\nAcDbEntity\n8\n0\n100\nAcDbBlockReference\n";
    ASSERT_TRUE(table.starts_with(head));
    const std::pair<std::string, std::string> named[] = {
        {"101", "*T0"}, {"102", "*T1"}, {"103", "*T9"}, {"104", "*T9"}};
    std::string tables;
    for (const auto& [handle, block] : named) {
        tables += tables.empty() ? "" : "0\n";
        tables += "ACAD_TABLE\n5\n" + handle + "\n100\nAcDbEntity\n8\n0\n100\nAcDbBlockReference\n2\n" + block + "\n" +
                  table.substr(head.size());
    }
    file.replace(start, end - start, tables);
    EmptyTestDatabase drawing;
    pvDbReadFile(*drawing.database, memoryFile(file));

    std::vector<std::string> expected;
    for (const auto& [handle, block] : named)
        expected.push_back("AcDbTable(" + handle + "): BlockTableRecord " + block + " is missing - Created");
    std::vector<std::string> told;
    std::ranges::copy_if(drawing.host.warnings, std::back_inserter(told),
                         [](const std::string& w) { return w.starts_with("AcDbTable"); });
    EXPECT_THAT(told, testing::UnorderedElementsAreArray(expected));
    std::set<PvDbObjectId> blocks;
    const auto model = drawing.database->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>();
    for (PvDbObjectIterator it = model->newIterator(); !it.done(); it.step()) {
        const auto read = it.objectId().safeOpenObject<PvDbTable>();
        blocks.insert(read->blockTableRecord());
        const auto block = read->blockTableRecord().safeOpenObject<PvDbBlockTableRecord>();
        std::size_t entities = 0;
        for (PvDbObjectIterator each = block->newIterator(); !each.done(); each.step())
            ++entities;
        EXPECT_GT(entities, 0u) << "the cells are drawn";
    }
    EXPECT_EQ(blocks.size(), std::size(named));
}

namespace {

/// A line of a table's block as it shows: its middle, colour index, lineweight and whether it is hidden.
struct ShownLine {
    PvGePoint2d middle;
    int color = 0;
    int lineweight = 0;
    bool hidden = false;
    bool operator==(const ShownLine&) const = default;
    friend void PrintTo(const ShownLine& line, std::ostream* out)
    {
        *out << "(" << line.middle.x << ", " << line.middle.y << ") colour " << line.color << " weight "
             << line.lineweight << (line.hidden ? " hidden" : "");
    }
};

} // namespace

// An edge that a cell inside the table sets of its own shows on the line that it shares with its neighbour, as the
// table's outer edges do: its colour, lineweight and visibility; the other lines keep those of the table style.
TEST(TableFiles, CellEdgesInsideTheTableShowOnTheLinesTheyShare)
{
    // Cell (1,1) gives its top, bottom and left edges a colour each and the first two a lineweight; cell (2,0) hides
    // its top edge. Flags: the edges, then the override bits of their colours, lineweights and visibilities.
    const auto edges = [](int row, int column) -> std::string {
        if (row == 1 && column == 1)
            return textCell(row, column) + "172|13|177|" + std::to_string(0x40 | 0x100 | 0x200 | 0x400 | 0x1000) +
                   "|69|1|66|5|68|3|279|100|276|200|";
        if (row == 2 && column == 0)
            return textCell(row, column) + "172|1|177|" + std::to_string(0x4000) + "|289|1|";
        return textCell(row, column);
    };
    EmptyTestDatabase drawing;
    pvDbReadFile(*drawing.database, memoryFile(tableDrawing("AC1015", "87", 3, 2, edges)));
    const auto model = drawing.database->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>();
    const auto table = model->newIterator().objectId().safeOpenObject<PvDbTable>();
    const auto block = table->blockTableRecord().safeOpenObject<PvDbBlockTableRecord>();
    std::vector<ShownLine> special;
    std::size_t plain = 0;
    for (PvDbObjectIterator it = block->newIterator(); !it.done(); it.step()) {
        const PvDbEntityPtr entity = it.entity();
        const auto* line = pvCast<PvDbLine>(entity.get());
        if (!line)
            continue;
        const ShownLine shown{PvGePoint2d((line->startPoint().x + line->endPoint().x) / 2,
                                          (line->startPoint().y + line->endPoint().y) / 2),
                              line->colorIndex(), static_cast<int>(line->lineWeight()),
                              line->layerId() == drawing.database->getLayerDefpointsId()};
        if (shown.color == 0 && shown.lineweight == static_cast<int>(PvLineWeight::ByBlock) && !shown.hidden)
            ++plain;
        else
            special.push_back(shown);
    }
    // Rows 0.5 high and columns 2.5 wide from the table's position, the rows going down.
    const std::vector<ShownLine> expected = {
        {PvGePoint2d(3.75, -0.5), 1, 100, false},
        {PvGePoint2d(2.5, -0.75), 3, static_cast<int>(PvLineWeight::ByBlock), false},
        {PvGePoint2d(1.25, -1.0), 8, 0, true},
        {PvGePoint2d(3.75, -1.0), 5, 200, false},
    };
    EXPECT_EQ(special, expected);
    // Three rows of two tops and two lefts, three right borders and two bottoms.
    EXPECT_EQ(plain + special.size(), 3u * 4 + 3 + 2);
}

// A cell that shows a block that the file lacks, of a handle that it does not hold, is blank; the table's other cells
// show as ever.
TEST(TableFiles, ACellOfABlockThatIsMissingIsBlank)
{
    const ReadTable sound = readTable(tableDrawing("AC1015", "87"));
    const ReadTable read = readTable(tableDrawing("AC1015", "87", 3, 2, [](int row, int column) {
        if (row == 1 && column == 1)
            return std::string("171|2|172|0|173|0|174|1|175|1|176|1|177|0|178|0|145|0|340|FFFF|144|1|179|0|");
        return textCell(row, column);
    }));
    std::vector<PlacedText> others = sound.texts;
    std::erase_if(others, [](const PlacedText& text) { return text.contents == "R1C1"; });
    EXPECT_EQ(read.texts, others);
    EXPECT_EQ(read.blockEntities, sound.blockEntities - 1);
    EXPECT_EQ(countWarnings(read.warnings, "AcDbTable(101)"), 1u);
}

// A table whose direction leaves its plane lies along the direction's trace in the plane, along X where it has none;
// a cell whose alignment is none of the nine is aligned top left. Either way the table shows all its cells.
TEST(TableFiles, ADirectionOutOfThePlaneOrAnAlignmentOutOfRangeStillShowsTheTable)
{
    const ReadTable sound = readTable(tableDrawing("AC1015", "87"));
    const std::string alongX = dxfText("11|1|21|0|31|0");
    for (const char* direction : {"11|0|21|0|31|1", "11|2|21|0|31|2"}) {
        SCOPED_TRACE(direction);
        std::string file = tableDrawing("AC1015", "87");
        file.replace(file.find(alongX), alongX.size(), dxfText(direction));
        EXPECT_EQ(readTable(file).texts, sound.texts);
    }
    for (const int alignment : {0, 42, -3}) {
        SCOPED_TRACE(alignment);
        const ReadTable read = readTable(tableDrawing("AC1015", "87", 3, 2, [alignment](int row, int column) {
            return textCell(row, column) +
                   (row == 2 && column == 1 ? "177|1|170|" + std::to_string(alignment) + "|" : "");
        }));
        ASSERT_EQ(read.texts.size(), sound.texts.size());
        EXPECT_EQ(read.texts.back().attachment, 1);
        // Top left: the cell's left margin in from its left side, and its top margin down from its top.
        EXPECT_TRUE(read.texts.back().location.isEqualTo(PvGePoint3d(2.5 + 0.06, -1.0 - 0.06, 0)))
            << read.texts.back().location.x << ", " << read.texts.back().location.y;
    }
}

// A cell whose field the file lost, or gave as an object of another kind, is blank; the table's other cells show as
// ever.
TEST(TableFiles, ACellWhoseFieldIsLostIsBlank)
{
    const ReadTable sound = readTable(tableDrawing("AC1015", "87"));
    std::vector<PlacedText> others = sound.texts;
    std::erase_if(others, [](const PlacedText& text) { return text.contents == "R1C1"; });
    // No object, and the table style.
    for (const char* field : {"FFFF", "87"}) {
        SCOPED_TRACE(field);
        const ReadTable read = readTable(tableDrawing("AC1015", "87", 3, 2, [field](int row, int column) {
            std::string cell = textCell(row, column);
            if (row == 1 && column == 1)
                cell.insert(cell.find("|1|R1C1"), std::string("|344|") + field);
            return cell;
        }));
        EXPECT_EQ(read.texts, others);
        EXPECT_EQ(countWarnings(read.warnings, "AcDbTable(101)"), 1u);
    }
}

// Of two merged ranges that overlap, as a damaged file may give them, the first holds and the second is dropped: the
// cells that only the second would have merged show as cells of their own.
TEST(TableFiles, OfOverlappingMergedRangesTheFirstHolds)
{
    const ReadTable read = readTable(tableDrawing("AC1015", "87", 3, 3, [](int row, int column) {
        std::string cell = textCell(row, column);
        const bool anchor = (row == 0 && column == 0) || (row == 1 && column == 1);
        if (anchor)
            cell += "175|2|176|2|";
        else if ((row == 0 && column == 1) || (row == 1 && column == 0) || (row == 1 && column == 2) ||
                 (row == 2 && column >= 1))
            cell += "173|1|";
        return cell;
    }));
    std::vector<std::string> texts;
    for (const PlacedText& text : read.texts)
        texts.push_back(text.contents);
    EXPECT_EQ(texts, (std::vector<std::string>{"R0C0", "R0C2", "R1C2", "R2C0", "R2C1", "R2C2"}));
}
