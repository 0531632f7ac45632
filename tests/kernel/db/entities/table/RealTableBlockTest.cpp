#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/PvDbObjectIterator.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/table/PvDbTable.h"
#include "kernel/db/entities/table/PvDbTableBlock.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "tests/kernel/db/RealTwins.h"
#include "tests/support/RealDrawings.h"

#include <gtest/gtest.h>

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

/// Builds the content's block, which must show the texts of the stored block that it places best where that has
/// them, and a grid whose segments lie on the stored lines, and the other way round.
void expectLikeItsStoredBlock(PvDbTableContent& content, PvDbDatabase& database,
                              const std::vector<TableBlockPicture>& stored)
{
    const auto properties = pvCreate<PvDbLine>();
    properties->applyDatabaseDefaults(&database);
    const TableBlockPicture built =
        pictureOf(PvDbTableBlockBuilder(content, *properties, &database, database.getLayerDefpointsId(), {}).build());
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
