#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/PvDbObjectIterator.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/table/PvDbTable.h"
#include "kernel/db/entities/table/PvDbTableBlock.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/io/dwg/PvDwgCrc16.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "tests/kernel/db/RealTwins.h"
#include "tests/support/RealDrawings.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <ranges>

namespace {

struct PlacedText {
    std::string contents;
    PvGePoint3d location;
    double height = 0.0;
};

struct TableBlockPicture {
    std::vector<PlacedText> texts;
    std::vector<std::pair<PvGePoint3d, PvGePoint3d>> lines;
};

TableBlockPicture pictureOf(const PvDbEntityPtrArray& entities)
{
    TableBlockPicture picture;
    for (const PvDbEntityPtr& entity : entities) {
        if (const auto* text = pvCast<PvDbMText>(entity.get()))
            picture.texts.push_back({text->contents().toUtf8(), text->location(), text->textHeight()});
        else if (const auto* line = pvCast<PvDbLine>(entity.get()))
            picture.lines.emplace_back(line->startPoint(), line->endPoint());
    }
    return picture;
}

/// The "*T" blocks that the drawing's tables show, as they were stored.
std::vector<TableBlockPicture> storedTableBlocks(PvDbDatabase& database)
{
    std::vector<TableBlockPicture> found;
    const auto table = database.getBlockTableId().safeOpenObject<PvDbBlockTable>();
    for (PvDbSymbolTableIterator it(*table); !it.done(); it.step()) {
        const auto block = it.getRecordId().safeOpenObject<PvDbBlockTableRecord>();
        if (!block->getName().toUtf8().starts_with("*T"))
            continue;
        PvDbEntityPtrArray entities;
        for (PvDbObjectIterator entity = block->newIterator(true, true); !entity.done(); entity.step())
            entities.push_back(entity.objectId().safeOpenObject<PvDbEntity>());
        found.push_back(pictureOf(entities));
    }
    return found;
}

/// A text of `stored` that `built` has with the same contents within half its height.
bool hasText(const TableBlockPicture& built, const PlacedText& stored)
{
    return std::ranges::any_of(built.texts, [&](const PlacedText& text) {
        return text.contents == stored.contents && text.location.distanceTo(stored.location) <= stored.height / 2;
    });
}

std::size_t textsPlacedAlike(const TableBlockPicture& built, const TableBlockPicture& stored)
{
    return static_cast<std::size_t>(
        std::ranges::count_if(stored.texts, [&](const PlacedText& text) { return hasText(built, text); }));
}

/// On one of the lines, within the tolerance.
bool onSomeLine(const std::vector<std::pair<PvGePoint3d, PvGePoint3d>>& lines, const PvGePoint3d& point,
                double tolerance)
{
    return std::ranges::any_of(lines, [&](const auto& line) {
        const PvGeVector3d along = line.second - line.first;
        const double length = along.length();
        if (length <= tolerance)
            return point.distanceTo(line.first) <= tolerance;
        const double t = std::clamp((point - line.first).dotProduct(along) / (length * length), 0.0, 1.0);
        return point.distanceTo(line.first + along * t) <= tolerance;
    });
}

/// Whether a cell holds a value other than a text. Files before 2007 keep no mark on a value that was never set,
/// and keep a date in universal time rather than by the clock of the one who wrote it; a table of such values
/// shows otherwise than its stored block there.
bool holdsValuesBeyondTexts(const PvDbTableContent& table)
{
    for (std::int32_t r = 0; r < table.rowCount(); ++r) {
        for (std::int32_t c = 0; c < table.columnCount(); ++c) {
            const PvValue::DataType type = table.value(r, c).dataType();
            if (type != PvValue::DataType::Unknown && type != PvValue::DataType::String)
                return true;
        }
    }
    return false;
}

/// The table of each table entity: a copy, which building its block may grow.
std::vector<PvDbTableContentPtr> tablesOf(PvDbDatabase& database)
{
    std::vector<PvDbTableContentPtr> found;
    const std::uint64_t last = database.nextHandle().value();
    for (std::uint64_t handle = 1; handle < last; ++handle) {
        if (const auto table = database.getObjectId(PvDbHandle(handle)).openObject<PvDbTable>()) {
            auto content = pvCreate<PvDbTableContent>();
            content->copyFrom(table->content());
            found.push_back(std::move(content));
        }
    }
    return found;
}

/// The built block must show the texts of the stored block that it places best where that has them, and a grid whose
/// segments lie on the stored lines, and the other way round.
void expectLikeAStoredBlock(const TableBlockPicture& built, const std::vector<TableBlockPicture>& stored)
{
    const auto match = std::ranges::max_element(
        stored, {}, [&](const TableBlockPicture& block) { return textsPlacedAlike(built, block); });
    ASSERT_NE(match, stored.end());
    for (const PlacedText& text : match->texts)
        EXPECT_TRUE(hasText(built, text))
            << "'" << text.contents << "' at " << text.location.x << ", " << text.location.y;
    // Fonts measure the glyphs of a line apart, and a row grows with its tallest text.
    const double tolerance =
        std::min_element(match->texts.begin(), match->texts.end(),
                         [](const PlacedText& a, const PlacedText& b) { return a.height < b.height; })
            ->height /
        4;
    for (const auto& [start, end] : built.lines) {
        const PvGePoint3d middle = start + (end - start) * 0.5;
        EXPECT_TRUE(onSomeLine(match->lines, middle, tolerance)) << middle.x << ", " << middle.y;
    }
    for (const auto& [start, end] : match->lines) {
        const PvGePoint3d middle = start + (end - start) * 0.5;
        EXPECT_TRUE(onSomeLine(built.lines, middle, tolerance)) << middle.x << ", " << middle.y;
    }
}

void expectLikeItsStoredBlock(PvDbTableContent& content, PvDbDatabase& database,
                              const std::vector<TableBlockPicture>& stored)
{
    const auto properties = pvCreate<PvDbLine>();
    properties->applyDatabaseDefaults(&database);
    expectLikeAStoredBlock(
        pictureOf(PvDbTableBlockBuilder(content, *properties, &database, database.getLayerDefpointsId(), {}).build()),
        stored);
}

PvDbDatabasePtr load(const std::filesystem::path& path, RecordingHost& host)
{
    const auto database = pvCreate<PvDbDatabase>(&host);
    pvDbReadFile(*database, pvSystemServices().createFile(PvString::fromUtf8(path.string())));
    return database;
}

/// A DXF file's text without a block: its record in the block records, and the block with its entities.
std::string withoutBlock(const std::string& text, std::string_view name)
{
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(std::string_view(text).substr(start, end - start));
        start = end + 1;
    }
    const auto trimmed = [](std::string_view line) {
        const std::size_t first = line.find_first_not_of(" \r");
        return first == std::string_view::npos ? std::string_view()
                                               : line.substr(first, line.find_last_not_of(" \r") - first + 1);
    };
    // Each record runs from a group 0 to the next.
    std::vector<std::pair<std::size_t, std::size_t>> records;
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
        if (trimmed(lines[i]) == "0") {
            if (!records.empty())
                records.back().second = i;
            records.emplace_back(i, lines.size());
        }
    }
    const auto isNamed = [&](std::pair<std::size_t, std::size_t> record) {
        for (std::size_t i = record.first + 2; i + 1 < record.second; i += 2) {
            if (trimmed(lines[i]) == "2")
                return trimmed(lines[i + 1]) == name;
        }
        return false;
    };
    std::string kept;
    bool inBlock = false;
    for (const auto& record : records) {
        const std::string_view type = trimmed(lines[record.first + 1]);
        const bool starts = (type == "BLOCK_RECORD" || type == "BLOCK") && isNamed(record);
        inBlock = inBlock || (type == "BLOCK" && starts);
        const bool drops = starts || inBlock;
        if (type == "ENDBLK")
            inBlock = false;
        for (std::size_t i = record.first; i < record.second && !drops; ++i)
            kept.append(lines[i]).append("\n");
    }
    return kept;
}

/// A number of an R13 to R2000 object map: seven bits a byte from the lowest, 0x80 on every byte but the last, which
/// in the signed form holds six bits and, in 0x40, the sign.
std::int64_t mapNumberAt(const PvBinaryData& bytes, std::size_t& at, bool isSigned)
{
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        const std::uint8_t byte = bytes[at++];
        if (byte & 0x80) {
            value |= std::uint64_t{byte & 0x7Fu} << shift;
            continue;
        }
        if (!isSigned)
            return static_cast<std::int64_t>(value | std::uint64_t{byte} << shift);
        const auto magnitude = static_cast<std::int64_t>(value | std::uint64_t{byte & 0x3Fu} << shift);
        return byte & 0x40 ? -magnitude : magnitude;
    }
}

void appendMapNumber(PvBinaryData& bytes, std::int64_t value, bool isSigned)
{
    const bool negative = value < 0;
    auto rest = static_cast<std::uint64_t>(negative ? -value : value);
    const std::uint64_t lastLimit = isSigned ? 0x40 : 0x80;
    for (; rest >= lastLimit; rest >>= 7)
        bytes.push_back(static_cast<std::uint8_t>((rest & 0x7F) | 0x80));
    bytes.push_back(static_cast<std::uint8_t>(rest | (negative ? 0x40 : 0)));
}

/// An R13 to R2000 DWG file whose object map has lost an object: the map's runs written anew without its entry. Each
/// run holds its size high byte first, then pairs of a handle and a record's place, each from the one before (from 0
/// for the first of a run), then its CRC, high byte first; a run of nothing closes the map.
PvBinaryData withoutObject(PvBinaryData file, std::uint64_t lostHandle)
{
    constexpr std::size_t kFirstLocator = 0x19, kLocatorSize = 9;
    constexpr std::uint8_t kObjectMap = 2;
    constexpr std::size_t kRunLimit = 2032, kLongestPair = 16;
    std::size_t mapAt = kFirstLocator;
    while (file[mapAt] != kObjectMap)
        mapAt += kLocatorSize;
    const std::size_t start = file[mapAt + 1] | file[mapAt + 2] << 8 | file[mapAt + 3] << 16 | file[mapAt + 4] << 24;

    std::vector<std::pair<std::int64_t, std::int64_t>> entries;
    for (std::size_t at = start;;) {
        const std::size_t runSize = file[at] << 8 | file[at + 1];
        const std::size_t end = at + runSize;
        std::int64_t handle = 0, place = 0;
        for (at += 2; at < end;) {
            handle += mapNumberAt(file, at, false);
            place += mapNumberAt(file, at, true);
            if (static_cast<std::uint64_t>(handle) != lostHandle)
                entries.emplace_back(handle, place);
        }
        at += 2;
        if (runSize <= 2)
            break;
    }
    PvBinaryData map;
    PvBinaryData run;
    const auto closeRun = [&] {
        const std::size_t size = run.size() + 2;
        PvBinaryData whole{static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)};
        whole.insert(whole.end(), run.begin(), run.end());
        const std::uint16_t crc = pvDwgCrc16(kDwgCrc16SectionSeed, whole);
        map.insert(map.end(), whole.begin(), whole.end());
        map.push_back(static_cast<std::uint8_t>(crc >> 8));
        map.push_back(static_cast<std::uint8_t>(crc));
        run.clear();
    };
    std::pair<std::int64_t, std::int64_t> last;
    for (const auto& entry : entries) {
        if (run.size() + kLongestPair > kRunLimit) {
            closeRun();
            last = {};
        }
        appendMapNumber(run, entry.first - last.first, false);
        appendMapNumber(run, entry.second - last.second, true);
        last = entry;
    }
    closeRun();
    closeRun();
    std::ranges::copy(map, file.begin() + static_cast<std::ptrdiff_t>(start));
    return file;
}

} // namespace

// The tables of DWG files from 2010 on, which keep their contents with them, build blocks like the stored ones.
TEST(RealTableBlock, RegeneratedBlocksShowTheStoredTextsAndGrid)
{
    REQUIRE_REAL_DRAWINGS();
    const RunningKernel kernel;
    int tables = 0;
    forEachRealTwinPair([&](RealTwinPair& pair) {
        if (pair.version < "AC1024")
            return;
        PvDbDatabase& database = *pair.fromDwg;
        const std::vector<TableBlockPicture> stored = storedTableBlocks(database);
        for (const PvDbTableContentPtr& content : tablesOf(database)) {
            SCOPED_TRACE(testing::Message() << pair.dwgPath.stem().string() << " table " << content->rowCount() << " x "
                                            << content->columnCount());
            expectLikeItsStoredBlock(*content, database, stored);
            ++tables;
        }
    });
    // The example's table of AC1027, and the showcase's two of AC1024 and AC1027.
    EXPECT_GE(tables, 5);
}

// The tables of the files that keep the entity's own form, DXF files and DWG files before 2010, have the stored
// block's texts and grid in the cells that they build from it, with the table style's and the overrides'
// properties, or from the content that a later program kept beside it.
TEST(RealTableBlock, TablesOfTheEntitysOwnFormBuildTheirStoredBlocks)
{
    REQUIRE_REAL_DRAWINGS();
    const RunningKernel kernel;
    int tables = 0;
    forEachRealTwinPair([&](RealTwinPair& pair) {
        for (const PvDbDatabasePtr& database : {pair.fromDwg, pair.fromDxf}) {
            if (database == pair.fromDwg && pair.version >= "AC1024")
                continue;
            const std::vector<TableBlockPicture> stored = storedTableBlocks(*database);
            for (const PvDbTableContentPtr& content : tablesOf(*database)) {
                if (pair.version < "AC1021" && holdsValuesBeyondTexts(*content))
                    continue;
                SCOPED_TRACE(testing::Message() << pair.dwgPath.filename().string() << " table " << content->rowCount()
                                                << " x " << content->columnCount());
                expectLikeItsStoredBlock(*content, *database, stored);
                ++tables;
            }
        }
    });
    // The example's table in nine files (the R13 and R14 DXF files have none), the showcase's two in ten files
    // but for the values of the AC1015 ones, and ts1's in both of its files.
    EXPECT_GE(tables, 9 + 10 + 2);
}

// A file that lost a table's block shows the table as its cells have it: the load says that the block is missing and
// builds it, with the texts and the grid of the one that the file stored. A DXF file loses the block's record and the
// block with its entities; a DWG file, of each version that keeps its object map whole, the block's entry in the map.
TEST(RealTableBlock, ATableWhoseBlockTheFileLostShowsItsCells)
{
    REQUIRE_REAL_DRAWINGS();
    const RunningKernel kernel;
    struct Case {
        const char* name;
        std::function<std::string(const std::string&)> spoil;
        std::string warning;
    };
    const auto withoutMapEntry = [](std::uint64_t handle) {
        return [handle](const std::string& contents) {
            const PvBinaryData spoilt = withoutObject(PvBinaryData(contents.begin(), contents.end()), handle);
            return std::string(spoilt.begin(), spoilt.end());
        };
    };
    // The handles are those of the twins' DXF files: the table's block record, and the table.
    const Case cases[] = {
        {"twins/ts1-AC1015.dxf", [](const std::string& contents) { return withoutBlock(contents, "*T8"); },
         "AcDbTable(236): BlockTableRecord *T8 is missing - Created"},
        {"twins/ts1-AC1015.dwg", withoutMapEntry(0x237), "AcDbTable(236): BlockTableRecord (0) is missing - Created"},
        {"twins/example-AC1015.dwg", withoutMapEntry(0x4F3),
         "AcDbTable(4F2): BlockTableRecord (0) is missing - Created"},
        {"twins/example-AC1014.dwg", withoutMapEntry(0x4F3),
         "AcDbTable(4F2): BlockTableRecord (0) is missing - Created"},
        {"twins/example-AC1012.dwg", withoutMapEntry(0x4F3),
         "AcDbTable(4F2): BlockTableRecord (0) is missing - Created"},
    };
    const TemporaryFolder folder;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::filesystem::path source = realDrawingsFolder() / test.name;
        RecordingHost soundHost;
        const std::vector<TableBlockPicture> stored = storedTableBlocks(*load(source, soundHost));
        ASSERT_EQ(stored.size(), 1u);

        RecordingHost host;
        const PvDbDatabasePtr drawing = load(folder.write(source.filename(), test.spoil(fileContents(source))), host);
        EXPECT_EQ(std::ranges::count(host.warnings, test.warning), 1) << testing::PrintToString(host.warnings);
        const std::vector<TableBlockPicture> built = storedTableBlocks(*drawing);
        ASSERT_EQ(built.size(), 1u);
        expectLikeAStoredBlock(built[0], stored);
        EXPECT_EQ(built[0].texts.size(), stored[0].texts.size());
    }
}
