#include "kernel/db/entities/table/PvDbTableBlock.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/PvDbObjectIterator.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/meshes/PvDbSolid.h"
#include "kernel/db/entities/text/PvDbAttribute.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/objects/tablestyles/PvDbTableStyle.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTable.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

/// A table of `rows` by `columns` cells of the style's sizes, each holding its address as text.
class TableBlockTest : public testing::Test, public TestDatabase
{
protected:
    TableBlockTest() { database->initialize(); }

    PvDbTableContentPtr tableOf(std::int32_t rows, std::int32_t columns)
    {
        auto table = pvCreate<PvDbTableContent>();
        table->setTableStyleId(add<PvDbTableStyle>());
        table->setSize(rows, columns);
        for (std::int32_t r = 0; r < rows; ++r) {
            table->setRowHeight(r, 1.0);
            for (std::int32_t c = 0; c < columns; ++c)
                table->setText(r, c, PvString::fromUtf8(std::to_string(r) + "," + std::to_string(c)));
        }
        for (std::int32_t c = 0; c < columns; ++c)
            table->setColumnWidth(c, 10.0);
        return table;
    }

    PvDbEntityPtrArray build(PvDbTableContent& table, const PvDbTableAxes& axes = {})
    {
        return PvDbTableBlockBuilder(table, *properties, database.get(), database->getLayerDefpointsId(true), axes)
            .build();
    }

    template <class T>
    static std::vector<T*> only(const PvDbEntityPtrArray& entities)
    {
        std::vector<T*> out;
        for (const PvDbEntityPtr& entity : entities) {
            if (entity->isKindOf<T>())
                out.push_back(static_cast<T*>(entity.get()));
        }
        return out;
    }

    PvDbEntityPtr properties = pvCreate<PvDbLine>();
};

} // namespace

TEST_F(TableBlockTest, CellsGiveTheirTextsInOrderAndTheGridFollows)
{
    auto table = tableOf(2, 3);
    const PvDbEntityPtrArray entities = build(*table);
    const auto texts = only<PvDbMText>(entities);
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(texts[4]->contents(), u"1,1");
    // Each text sits at its cell's attachment, inside the margins, in the order of the cells.
    const double margin = table->margin(1, 1, 2);
    const double top = table->margin(1, 1, 1);
    const PvGePoint3d corner(10, -table->rowHeight(0), 0);
    const PvGePoint3d expected =
        corner +
        pvDbTableTextPositionInCell(0, table->alignment(1, 1), 10, table->rowHeight(1), margin, top, false).asVector();
    EXPECT_NEAR(texts[4]->location().x, expected.x, 1e-9);
    EXPECT_NEAR(texts[4]->location().y, expected.y, 1e-9);
    // The lines come after every cell, one a segment of the grid.
    EXPECT_EQ(only<PvDbLine>(entities).size(), 2u * 3 * 2 + 2 + 3);
    EXPECT_TRUE(entities.back()->isKindOf<PvDbLine>());
    EXPECT_TRUE(only<PvDbSolid>(entities).empty());
}

TEST_F(TableBlockTest, ARowTooLowForItsWrappedTextGrows)
{
    auto table = tableOf(2, 1);
    table->setColumnWidth(0, 3.0);
    table->setText(0, 0, u"one two three four five six seven eight");
    table->setTextHeight(0, 0, 0.5);
    build(*table);
    EXPECT_GT(table->rowHeight(0), 1.0 + 1e-6);
    EXPECT_DOUBLE_EQ(table->rowHeight(1), 1.0);
    // Built again, the grown table is left as it is.
    const double grown = table->rowHeight(0);
    build(*table);
    EXPECT_DOUBLE_EQ(table->rowHeight(0), grown);
}

TEST_F(TableBlockTest, BackgroundsAndInvisibleEdgesAndRotatedTables)
{
    auto table = tableOf(1, 1);
    table->setBackgroundColor(0, 0, PvCmColor::fromIndex(3));
    table->setGridVisibility(0, 0, PvDbGridEdge::kTop, 1);
    // Columns along +Y: the table is turned a quarter about its position.
    const PvDbTableAxes turned{PvGeVector3d::kYAxis, PvGeVector3d::kXAxis};
    const PvDbEntityPtrArray entities = build(*table, turned);
    const auto solids = only<PvDbSolid>(entities);
    ASSERT_EQ(solids.size(), 1u);
    EXPECT_EQ(solids[0]->getPointAt(3), PvGePoint3d(1, 10, 0));
    const auto lines = only<PvDbLine>(entities);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0]->layerId(), database->getLayerDefpointsId());
    EXPECT_EQ(lines[0]->colorIndex(), 8);
    EXPECT_NE(lines[1]->layerId(), database->getLayerDefpointsId());
    const auto texts = only<PvDbMText>(entities);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NEAR(texts[0]->direction().y, 1.0, 1e-12);
}

TEST_F(TableBlockTest, FillingABlockAgainKeepsItsIdsAndErasesWhatIsLeftOver)
{
    auto block = pvCreate<PvDbBlockTableRecord>();
    block->setName(u"*T");
    database->getBlockTableId().safeOpenObject<PvDbBlockTable>(PvDbOpenMode::Write)->add(block.get());
    auto ids = [&] {
        std::vector<PvDbObjectId> out;
        for (PvDbObjectIterator it = block->newIterator(true, true); !it.done(); it.step())
            out.push_back(it.objectId());
        return out;
    };
    auto table = tableOf(2, 2);
    pvDbTableFillBlock(*block, build(*table), PvGeMatrix3d());
    const std::vector<PvDbObjectId> first = ids();
    pvDbTableFillBlock(*block, build(*table), PvGeMatrix3d());
    EXPECT_EQ(ids(), first);
    table->deleteRows(1, 1);
    pvDbTableFillBlock(*block, build(*table), PvGeMatrix3d());
    const std::vector<PvDbObjectId> fewer = ids();
    ASSERT_LT(fewer.size(), first.size());
    EXPECT_TRUE(std::equal(fewer.begin(), fewer.end(), first.begin()));
    // A table inserted at twice its size shows cells of their own sizes.
    pvDbTableFillBlock(*block, build(*table), PvGeMatrix3d::scaling(0.5));
    auto line = block->newIterator(true, true);
    while (!line.done() && !line.objectId().safeOpenObject<PvDbEntity>()->isKindOf<PvDbLine>())
        line.step();
    ASSERT_FALSE(line.done());
    const auto top = line.objectId().safeOpenObject<PvDbLine>();
    EXPECT_NEAR(top->endPoint().x - top->startPoint().x, 5.0, 1e-9);
}

TEST_F(TableBlockTest, ABrokenTableRepeatsItsTitleAndHeaderInEachFragment)
{
    auto table = tableOf(6, 1);
    table->setCellStyle(0, -1, u"_TITLE");
    table->setCellStyle(1, -1, u"_HEADER");
    PvDbTableBreakSettings breaking;
    breaking.options = PvDbTableBreakSettings::kEnabled | PvDbTableBreakSettings::kRepeatTopRows;
    breaking.heights = {4.0};
    breaking.spacing = 1.0;
    PvDbTableBlockBuilder builder(*table, *properties, database.get(), database->getLayerDefpointsId(true), {});
    builder.setBreaking(breaking);
    const PvDbEntityPtrArray entities = builder.build();
    ASSERT_EQ(builder.fragments().size(), 2u);
    EXPECT_EQ(builder.fragments()[1].position, PvGePoint3d(11, 0, 0));
    std::vector<std::pair<std::string, PvGePoint3d>> texts;
    for (const PvDbMText* text : only<PvDbMText>(entities))
        texts.emplace_back(text->contents().toUtf8(), text->location());
    // Rows 0 to 4, then copies of the title and header, then row 5, which follows them in the second fragment.
    ASSERT_EQ(texts.size(), 8u);
    EXPECT_EQ(texts[5].first, "0,0");
    EXPECT_EQ(texts[6].first, "1,0");
    EXPECT_EQ(texts[7].first, "5,0");
    EXPECT_GT(texts[7].second.x, 11.0);
    EXPECT_LT(texts[7].second.y, -2.0);
    EXPECT_GT(texts[7].second.y, -3.0);
    // The copies are entities of their own, placed where the fragment starts.
    EXPECT_NEAR(texts[5].second.x - texts[0].second.x, 11.0, 1e-9);
    EXPECT_NEAR(texts[5].second.y, texts[0].second.y, 1e-9);
    // Each fragment ends with a bottom border: the first at row 4's foot.
    const auto lines = only<PvDbLine>(entities);
    EXPECT_TRUE(std::ranges::any_of(lines, [](const PvDbLine* line) {
        return line->startPoint() == PvGePoint3d(0, -5, 0) && line->endPoint() == PvGePoint3d(10, -5, 0);
    }));
}

// Beyond the table a column needs a line of the table's text height with the top margin on both sides, not the
// left one; a row, the line's height with the left margin.
TEST_F(TableBlockTest, MinimumSizesComeFromTheContentsAndTheTableMargins)
{
    auto table = tableOf(2, 2);
    table->setMargin(-1, -1, 1, 0.1);
    table->setMargin(-1, -1, 2, 0.3);
    table->setTextHeight(-1, -1, 2.0);
    const PvDbTableBlockBuilder builder(*table, *properties, database.get(), database->getLayerDefpointsId(true), {});
    EXPECT_NEAR(builder.minimumColumnWidth(2), 2.0 + 0.2, 1e-12);
    EXPECT_NEAR(builder.minimumColumnWidth(-1), 2.0 + 0.2, 1e-12);
    EXPECT_NEAR(builder.minimumRowHeight(2), 2.0 * 4 / 3 + 0.6, 1e-12);
    // An empty cell needs a line of its text height between its margins.
    table->setText(0, 1, u"");
    table->setText(1, 1, u"");
    table->setTextHeight(0, 1, 3.0);
    const double left = table->margin(0, 1, 2);
    EXPECT_NEAR(builder.minimumColumnWidth(1), std::max(3.0 + 2 * left, table->textHeight(1, -1) + 0.2), 1e-12);
    // A row is no lower than its own text height's line.
    EXPECT_GE(builder.minimumRowHeight(0), table->textHeight(0, -1) * 4 / 3 + 0.6 - 1e-12);
}

// A block content fits its cell whichever axis is tighter, attributes included, and shows the cell's texts for
// them; a block without any size keeps its scale.
TEST_F(TableBlockTest, BlockContentsFitTheirCellsWithTheirAttributes)
{
    auto block = pvCreate<PvDbBlockTableRecord>();
    block->setName(u"Mark");
    const PvDbObjectId blockId =
        database->getBlockTableId().safeOpenObject<PvDbBlockTable>(PvDbOpenMode::Write)->add(block.get());
    block->appendEntity(pvCreate<PvDbLine>(PvGePoint3d(0, 0, 0), PvGePoint3d(4, 1, 0)));
    auto definition = pvCreate<PvDbAttributeDefinition>();
    definition->setTag(u"NO");
    definition->setTextString(u"?");
    definition->setHeight(0.5);
    definition->setPosition({0, -1, 0});
    const PvDbObjectId definitionId = block->appendEntity(definition);
    block.reset();
    auto table = tableOf(1, 1);
    table->setRowHeight(0, 10.0);
    table->setBlockTableRecordId(0, 0, blockId);
    table->setAutoScale(0, 0, true);
    table->setBlockAttributeValue(0, 0, definitionId, u"42");
    const PvDbEntityPtrArray entities = build(*table);
    const auto references = only<PvDbBlockReference>(entities);
    ASSERT_EQ(references.size(), 1u);
    // 4 wide in a column of 10 less its margins; the height, with the attribute below, has room to spare.
    const double room = 10.0 - 2 * table->margin(0, 0, 2);
    EXPECT_NEAR(references[0]->scaleFactors().sx, room / 4.0, 1e-9);
    PvDbObjectIterator attributes = references[0]->attributeIterator();
    ASSERT_FALSE(attributes.done());
    EXPECT_EQ(pvCast<PvDbAttribute>(attributes.entity())->textString(), u"42");

    auto empty = pvCreate<PvDbBlockTableRecord>();
    empty->setName(u"Nothing");
    table->setBlockTableRecordId(
        0, 0, database->getBlockTableId().safeOpenObject<PvDbBlockTable>(PvDbOpenMode::Write)->add(empty.get()));
    const PvDbEntityPtrArray without = build(*table);
    const auto unscaled = only<PvDbBlockReference>(without);
    ASSERT_EQ(unscaled.size(), 1u);
    EXPECT_EQ(unscaled[0]->scaleFactors().sx, 1.0);
    EXPECT_TRUE(std::isfinite(unscaled[0]->position().x));
}

// A cell of several contents shows them through a "*U" block of their own, stacked down one below the other by
// the first's height and the spacing, or across; its row keeps its height.
TEST_F(TableBlockTest, SeveralContentsOfACellStackInABlockOfTheirOwn)
{
    auto table = tableOf(1, 1);
    table->setText(0, 0, 1, u"second");
    table->setContentLayout(0, 0, 4);
    table->setMargin(0, 0, 32, 0.5);
    const double rowHeight = table->rowHeight(0);
    PvDbTableBlockBuilder builder(*table, *properties, database.get(), database->getLayerDefpointsId(true), {});
    builder.setAddsBlocksToDrawing(true);
    const PvDbEntityPtrArray entities = builder.build();
    EXPECT_DOUBLE_EQ(table->rowHeight(0), rowHeight);
    const auto references = only<PvDbBlockReference>(entities);
    ASSERT_EQ(references.size(), 1u);
    const auto block = references[0]->blockTableRecord().safeOpenObject<PvDbBlockTableRecord>();
    EXPECT_TRUE(block->getName().toUtf8().starts_with("*U"));
    std::vector<PvSmartPtr<PvDbMText>> texts;
    for (PvDbObjectIterator it = block->newIterator(); !it.done(); it.step())
        texts.push_back(pvCast<PvDbMText>(it.entity()));
    ASSERT_EQ(texts.size(), 2u);
    ASSERT_TRUE(texts[0] && texts[1]);
    EXPECT_EQ(texts[1]->contents(), u"second");
    EXPECT_NEAR(texts[0]->location().y - texts[1]->location().y, texts[0]->actualHeight() + 0.5, 1e-9);
    // A point picks the content whose place along the stack holds it, else the last.
    const double firstHeight = texts[0]->actualHeight();
    EXPECT_EQ(builder.contentAtPoint(0, 0, 1.0, firstHeight / 2), 0);
    EXPECT_EQ(builder.contentAtPoint(0, 0, 1.0, firstHeight + 0.6), 1);
    EXPECT_EQ(builder.contentAtPoint(0, 0, 1.0, 100.0), 1);

    table->setContentLayout(0, 0, 2);
    table->setMargin(0, 0, 16, 0.25);
    PvDbTableBlockBuilder across(*table, *properties, database.get(), database->getLayerDefpointsId(true), {});
    across.setAddsBlocksToDrawing(true);
    const auto acrossBlock =
        only<PvDbBlockReference>(across.build())[0]->blockTableRecord().safeOpenObject<PvDbBlockTableRecord>();
    std::vector<PvGePoint3d> locations;
    for (PvDbObjectIterator it = acrossBlock->newIterator(); !it.done(); it.step())
        locations.push_back(pvCast<PvDbMText>(it.entity())->location());
    ASSERT_EQ(locations.size(), 2u);
    EXPECT_GT(locations[1].x, locations[0].x + 0.25);
    EXPECT_EQ(across.contentAtPoint(0, 0, 0.01, 0.5), 0);
    EXPECT_EQ(across.contentAtPoint(0, 0, locations[1].x + 0.01, 0.5), 1);

    // Without a block table to hold the block, the cell shows its contents as a group in the table's block, apart
    // as in the group's block.
    const PvDbEntityPtrArray groupEntities = build(*table);
    const auto grouped = only<PvDbMText>(groupEntities);
    ASSERT_EQ(grouped.size(), 2u);
    EXPECT_EQ(grouped[0]->contents(), u"0,0");
    EXPECT_EQ(grouped[1]->contents(), u"second");
    EXPECT_NEAR(grouped[1]->location().x - grouped[0]->location().x, locations[1].x - locations[0].x, 1e-9);
    EXPECT_NEAR(grouped[1]->location().y - grouped[0]->location().y, locations[1].y - locations[0].y, 1e-9);
}

// Cell texts wrap at their column's width less the cell's two side margins, in the cell's text height, whatever the
// width of their font's letters, the width of the columns and the way the table is turned or mirrored; the rows grow
// to hold what the texts need in the table's block, where words too long for their cell are cut.
TEST_F(TableBlockTest, CellTextsKeepWithinTheirCellsInEveryFontWidthColumnWidthAndTurn)
{
    const double kAngle = 0.5;
    const PvGeVector3d turnedX(std::cos(kAngle), std::sin(kAngle), 0);
    const struct {
        const char* name;
        PvDbTableAxes axes;
    } turns[] = {
        {"plain", {}},
        {"turned", {turnedX, turnedX.crossProduct(PvGeVector3d::kZAxis)}},
        {"mirrored", {PvGeVector3d::kXAxis, PvGeVector3d::kYAxis}},
    };
    auto block = pvCreate<PvDbBlockTableRecord>();
    block->setName(u"*T");
    database->getBlockTableId().safeOpenObject<PvDbBlockTable>(PvDbOpenMode::Write)->add(block.get());
    for (const double widthFactor : {0.5, 1.0, 2.0}) {
        PvDbObjectId styleId;
        {
            const auto styles = database->getTextStyleTableId().safeOpenObject<PvDbTextStyleTable>(PvDbOpenMode::Write);
            const auto style = pvCreate<PvDbTextStyleTableRecord>();
            style->setName(PvString::fromUtf8("Width " + std::to_string(widthFactor)));
            style->setXScale(widthFactor);
            styleId = styles->add(style.get());
        }
        for (const double columnWidth : {1.2, 4.0, 25.0}) {
            for (const auto& turn : turns) {
                SCOPED_TRACE(testing::Message()
                             << "width factor " << widthFactor << ", column " << columnWidth << ", " << turn.name);
                auto table = tableOf(2, 2);
                for (std::int32_t c = 0; c < 2; ++c)
                    table->setColumnWidth(c, columnWidth);
                table->setText(0, 0, u"alpha beta gamma delta epsilon zeta eta theta");
                table->setText(1, 1, u"Supercalifragilistic");
                for (std::int32_t r = 0; r < 2; ++r) {
                    for (std::int32_t c = 0; c < 2; ++c) {
                        table->setTextStyle(r, c, styleId);
                        table->setTextHeight(r, c, 0.25 + 0.1 * r);
                    }
                }
                pvDbTableFillBlock(*block, build(*table, turn.axes), PvGeMatrix3d());
                std::int32_t index = 0;
                for (PvDbObjectIterator it = block->newIterator(); !it.done(); it.step()) {
                    const auto text = pvCast<PvDbMText>(it.entity());
                    if (!text)
                        continue;
                    const std::int32_t r = index / 2;
                    const std::int32_t c = index % 2;
                    ++index;
                    EXPECT_NEAR(text->width(), columnWidth - 2 * table->margin(r, c, 2), 1e-9);
                    EXPECT_DOUBLE_EQ(text->textHeight(), table->textHeight(r, c));
                    EXPECT_LE(text->actualWidth(), text->width() + 1e-9) << text->contents().toUtf8();
                    EXPECT_LE(text->actualHeight() + 2 * table->margin(r, c, 1), table->rowHeight(r) + 1e-9)
                        << text->contents().toUtf8();
                    EXPECT_NEAR(text->direction().dotProduct(turn.axes.dirX), 1.0, 1e-9);
                }
                EXPECT_EQ(index, 4);
            }
        }
    }
}

// Blocks that flow beside a text in a cell and ask to be fitted keep within the cell's inner height, and the text
// wraps in what they leave of the width, as the blocks that drawings store show it.
TEST_F(TableBlockTest, FlowingContentsKeepWithinTheirCell)
{
    auto mark = pvCreate<PvDbBlockTableRecord>();
    mark->setName(u"Mark");
    const PvDbObjectId markId =
        database->getBlockTableId().safeOpenObject<PvDbBlockTable>(PvDbOpenMode::Write)->add(mark.get());
    mark->appendEntity(pvCreate<PvDbLine>(PvGePoint3d(0, 0, 0), PvGePoint3d(8, 8, 0)));
    mark.reset();
    auto table = tableOf(1, 1);
    table->setRowHeight(0, 1.0);
    table->setColumnWidth(0, 8.0);
    table->setBlockTableRecordId(0, 0, markId);
    table->setAutoScale(0, 0, true);
    table->setBlockTableRecordId(0, 0, table->createContent(0, 0, 1), markId);
    table->setAutoScale(0, 0, 1, true);
    table->setText(0, 0, table->createContent(0, 0, 2), u"a text that the blocks leave little room for");
    table->setTextHeight(0, 0, 2, 0.25);
    table->setContentLayout(0, 0, 1);
    table->setAlignment(0, 0, 1);
    const double gap = 0.2;
    table->setMargin(0, 0, 32, gap);
    PvDbTableBlockBuilder builder(*table, *properties, database.get(), database->getLayerDefpointsId(true), {});
    builder.setAddsBlocksToDrawing(true);
    const PvDbEntityPtrArray built = builder.build();
    const auto references = only<PvDbBlockReference>(built);
    ASSERT_EQ(references.size(), 1u);
    const auto contents = references[0]->blockTableRecord().safeOpenObject<PvDbBlockTableRecord>();
    std::vector<PvSmartPtr<PvDbBlockReference>> blocks;
    PvSmartPtr<PvDbMText> text;
    for (PvDbObjectIterator it = contents->newIterator(); !it.done(); it.step()) {
        if (const auto reference = pvCast<PvDbBlockReference>(it.entity()))
            blocks.push_back(reference);
        else
            text = pvCast<PvDbMText>(it.entity());
    }
    ASSERT_EQ(blocks.size(), 2u);
    ASSERT_TRUE(text);
    const double innerHeight = 1.0 - 2 * table->margin(0, 0, 1);
    const double innerWidth = 8.0 - 2 * table->margin(0, 0, 2);
    for (const auto& block : blocks)
        EXPECT_NEAR(block->scaleFactors().sx * 8.0, innerHeight, 1e-9);
    const double left = innerWidth - 2 * (innerHeight + gap);
    EXPECT_LE(text->width(), left + 1e-9);
    EXPECT_LE(text->actualWidth(), left + 1e-9);
    EXPECT_NEAR(text->location().x - blocks[1]->position().x, innerHeight + gap, 1e-9);
}
