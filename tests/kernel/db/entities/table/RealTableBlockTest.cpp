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

std::vector<PvDbTableContentPtr> tableContentsOf(PvDbDatabase& database)
{
    std::vector<PvDbTableContentPtr> found;
    const std::uint64_t last = database.nextHandle().value();
    for (std::uint64_t handle = 1; handle < last; ++handle) {
        if (auto content = database.getObjectId(PvDbHandle(handle)).openObject<PvDbTableContent>(PvDbOpenMode::Write))
            found.push_back(std::move(content));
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

} // namespace

// Each table content of the drawings builds a block that shows the stored block's texts where it has them, and
// a grid whose segments lie on the stored lines, and the other way round.
TEST(RealTableBlock, RegeneratedBlocksShowTheStoredTextsAndGrid)
{
    REQUIRE_REAL_DRAWINGS();
    const RunningKernel kernel;
    int tables = 0;
    forEachRealTwinPair([&](RealTwinPair& pair) {
        for (const PvDbDatabasePtr& database : {pair.fromDwg, pair.fromDxf}) {
            const std::vector<TableBlockPicture> stored = storedTableBlocks(*database);
            for (const PvDbTableContentPtr& content : tableContentsOf(*database)) {
                if (pair.version < "AC1021" && holdsValuesBeyondTexts(*content))
                    continue;
                SCOPED_TRACE(testing::Message() << pair.dwgPath.stem().string() << " table " << content->rowCount()
                                                << " x " << content->columnCount());
                const auto properties = pvCreate<PvDbLine>();
                properties->applyDatabaseDefaults(database.get());
                const PvDbEntityPtrArray entities =
                    PvDbTableBlockBuilder(*content, *properties, database.get(), database->getLayerDefpointsId(), {})
                        .build();
                const TableBlockPicture built = pictureOf(entities);
                // The stored block of this table is the one whose texts it places best.
                const auto match = std::ranges::max_element(
                    stored, {}, [&](const TableBlockPicture& block) { return textsPlacedAlike(built, block); });
                ASSERT_NE(match, stored.end());
                for (const PlacedText& text : match->texts)
                    EXPECT_TRUE(hasText(built, text))
                        << "'" << text.contents << "' at " << text.location.x << ", " << text.location.y;
                // Fonts measure the glyphs of a line apart, and a row grows with its tallest text.
                const double tolerance =
                    std::ranges::min(match->texts | std::views::transform(&PlacedText::height)) / 4;
                for (const auto& [start, end] : built.lines) {
                    const PvGePoint3d middle = start + (end - start) * 0.5;
                    EXPECT_TRUE(onSomeLine(match->lines, middle, tolerance)) << middle.x << ", " << middle.y;
                }
                for (const auto& [start, end] : match->lines) {
                    const PvGePoint3d middle = start + (end - start) * 0.5;
                    EXPECT_TRUE(onSomeLine(built.lines, middle, tolerance)) << middle.x << ", " << middle.y;
                }
                ++tables;
            }
        }
    });
    // The example's table in each file that keeps its table contents apart, and the showcase's two tables.
    EXPECT_GE(tables, 24);
}
