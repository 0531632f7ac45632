#include "kernel/db/entities/table/PvDbTable.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/cloning/PvDbCloneObjects.h"
#include "kernel/db/cloning/PvDbIdMapping.h"
#include "kernel/db/entities/PvDbObjectIterator.h"
#include "kernel/db/entities/curves/PvDbCircle.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/table/PvDbTableBlockRepair.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/objects/tablestyles/PvDbTableStyle.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/entities/TestEntities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

/// Cells of `rows` by `columns`, each holding its address as text.
PvDbLegacyTable cellsOf(std::uint32_t rows, std::uint32_t columns, PvDbObjectId style = {})
{
    PvDbLegacyTable legacy;
    legacy.tableStyleId = style;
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

class TableRegeneration : public testing::Test, public TestDatabase
{
protected:
    TableRegeneration() { database->initialize(); }

    /// A new table of the model space, closed once.
    PvDbObjectId addTable(PvDbLegacyTable cells, const PvGeScale3d& scale = PvGeScale3d())
    {
        auto table = pvCreate<PvDbTable>();
        table->applyDatabaseDefaults(database.get());
        table->setScaleFactors(scale);
        table->setLegacy(std::move(cells));
        const auto model = database->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
        return model->appendEntity(table);
    }

    struct BlockContents {
        std::vector<PvDbObjectId> ids;
        std::vector<std::string> texts;
        std::vector<double> textHeights;
        std::size_t lines = 0;
    };

    static BlockContents contentsOf(PvDbObjectId blockId)
    {
        BlockContents contents;
        const auto block = blockId.safeOpenObject<PvDbBlockTableRecord>();
        for (PvDbObjectIterator it = block->newIterator(); !it.done(); it.step()) {
            contents.ids.push_back(it.objectId());
            const PvDbEntityPtr entity = it.entity();
            if (const auto* text = pvCast<PvDbMText>(entity.get())) {
                contents.texts.push_back(text->contents().toUtf8());
                contents.textHeights.push_back(text->textHeight());
            }
            contents.lines += entity->isKindOf<PvDbLine>() ? 1 : 0;
        }
        return contents;
    }

    /// A block of the block table, with one circle.
    PvDbObjectId addBlock(PvStringView name)
    {
        const auto block = pvCreate<PvDbBlockTableRecord>();
        block->setName(name);
        const PvDbObjectId id =
            database->getBlockTableId().safeOpenObject<PvDbBlockTable>(PvDbOpenMode::Write)->add(block.get());
        block->appendEntity(pvCreate<PvDbCircle>());
        return id;
    }

    /// The tables as the end of a load checks them, after the file gave them.
    void repairAsALoadEnds(std::initializer_list<PvDbObjectId> tables)
    {
        for (const PvDbObjectId id : tables)
            pvDbListTableForBlockCheck(*database, id);
        host.warnings.clear();
        pvDbRepairTableBlocks(*database);
    }
};

/// What an audit prints: value, validation and repair of each finding.
class TextsAudit : public PvDbAuditInfo
{
public:
    void printError(PvStringView, PvStringView value, PvStringView validation, PvStringView repair) override
    {
        lines.push_back(PvString(value).toUtf8() + " | " + PvString(validation).toUtf8() + " | " +
                        PvString(repair).toUtf8());
    }
    std::vector<std::string> lines;
};

} // namespace

// A new table takes the drawing's current table style, made as "Standard" in a drawing without any, builds its
// block on its first close and follows its style from then on.
TEST_F(TableRegeneration, ANewTableBuildsItsBlockWithTheDrawingsTableStyle)
{
    ASSERT_FALSE(database->header().getCTABLESTYLE());
    const PvDbObjectId standard = addTable(cellsOf(1, 1)).safeOpenObject<PvDbTable>()->tableStyle();
    EXPECT_EQ(database->header().getCTABLESTYLE(), standard);
    EXPECT_EQ(standard.safeOpenObject<PvDbTableStyle>()->name(), u"Standard");

    const PvDbObjectId style = pvCreate<PvDbTableStyle>()->addToDatabase(*database, u"Rooms");
    database->header().setCTABLESTYLE(style);
    const PvDbObjectId id = addTable(cellsOf(2, 3));
    const auto table = id.safeOpenObject<PvDbTable>();
    EXPECT_EQ(table->tableStyle(), style);
    EXPECT_EQ(table->content().tableStyleId(), style);
    EXPECT_TRUE(style.safeOpenObject<PvDbTableStyle>()->hasPersistentReactor(id));

    const auto block = table->blockTableRecord().safeOpenObject<PvDbBlockTableRecord>();
    EXPECT_TRUE(block->getName().toUtf8().starts_with("*T"));
    const BlockContents contents = contentsOf(block->objectId());
    EXPECT_EQ(contents.texts, (std::vector<std::string>{"0,0", "0,1", "0,2", "1,0", "1,1", "1,2"}));
    EXPECT_EQ(contents.lines, 2u * 3 * 2 + 2 + 3);
    EXPECT_FALSE(table->isModifiedGraphics());
}

// A change through the table rebuilds its block on close, in the same block and with the ids of the entities in
// their places; a table opened and closed without a change keeps its block as it is.
TEST_F(TableRegeneration, AChangedTableRebuildsItsBlockInPlaceAndAnUnchangedOneDoesNot)
{
    const PvDbObjectId id = addTable(cellsOf(2, 2));
    const PvDbObjectId blockId = id.safeOpenObject<PvDbTable>()->blockTableRecord();
    const BlockContents before = contentsOf(blockId);
    {
        const auto table = id.safeOpenObject<PvDbTable>(PvDbOpenMode::Write);
        const PvDbObjectId first = before.ids.front();
        first.safeOpenObject<PvDbEntity>(PvDbOpenMode::Write)->setColorIndex(1);
    }
    EXPECT_EQ(contentsOf(blockId).ids, before.ids);
    EXPECT_EQ(before.ids.front().safeOpenObject<PvDbEntity>()->colorIndex(), 1) << "rebuilt without a change";
    {
        const auto table = id.safeOpenObject<PvDbTable>(PvDbOpenMode::Write);
        PvDbLegacyTable cells = cellsOf(2, 2, table->tableStyle());
        cells.cells[1][1].value.setString(u"Kitchen");
        table->setLegacy(std::move(cells));
    }
    {
        const auto table = id.safeOpenObject<PvDbTable>();
        EXPECT_EQ(table->blockTableRecord(), blockId);
        EXPECT_EQ(table->textString(1, 1), u"Kitchen");
    }
    const BlockContents after = contentsOf(blockId);
    EXPECT_EQ(after.ids, before.ids);
    EXPECT_EQ(after.texts.back(), "Kitchen");
    EXPECT_NE(before.ids.front().safeOpenObject<PvDbEntity>()->colorIndex(), 1);

    // Fewer cells, fewer entities: the rest of the block is erased.
    {
        const auto table = id.safeOpenObject<PvDbTable>(PvDbOpenMode::Write);
        table->setLegacy(cellsOf(1, 2, table->tableStyle()));
    }
    EXPECT_LT(contentsOf(blockId).ids.size(), before.ids.size());
}

// A table inserted at a scale shows its cells at their own sizes, on each axis whatever the others: a file gives a
// table scaled across its plane 1 along its normal. A mirroring factor keeps its mirror, which the reference shows.
TEST_F(TableRegeneration, AScaledTableKeepsItsCellsAtTheirSizes)
{
    struct Drawn {
        double textHeight = 0, textDirectionX = 0, gridWidth = 0;
    };
    const auto drawnAt = [&](const PvGeScale3d& scale) {
        const PvDbObjectId blockId = addTable(cellsOf(1, 1), scale).safeOpenObject<PvDbTable>()->blockTableRecord();
        Drawn drawn;
        const auto block = blockId.safeOpenObject<PvDbBlockTableRecord>();
        for (PvDbObjectIterator it = block->newIterator(); !it.done(); it.step()) {
            const PvDbEntityPtr entity = it.entity();
            if (const auto* text = pvCast<PvDbMText>(entity.get())) {
                drawn.textHeight = text->textHeight();
                drawn.textDirectionX = text->direction().x;
            } else if (const auto* line = pvCast<PvDbLine>(entity.get())) {
                drawn.gridWidth = std::max(drawn.gridWidth, std::abs(line->endPoint().x - line->startPoint().x));
            }
        }
        return drawn;
    };
    const Drawn plain = drawnAt(PvGeScale3d());
    ASSERT_GT(plain.textHeight, 0.0);
    ASSERT_GT(plain.gridWidth, 0.0);
    const PvGeScale3d kScales[] = {{2, 2, 2}, {2, 2, 1}, {0.5, 0.5, 1}, {3, 3, 0.5}, {-2, 2, 1}, {-1, 1, 1}};
    for (const PvGeScale3d& scale : kScales) {
        SCOPED_TRACE(testing::Message() << scale.sx << ", " << scale.sy << ", " << scale.sz);
        const Drawn scaled = drawnAt(scale);
        EXPECT_NEAR(scaled.textHeight * std::abs(scale.sy), plain.textHeight, 1e-9);
        EXPECT_NEAR(scaled.gridWidth * std::abs(scale.sx), plain.gridWidth, 1e-9);
        EXPECT_NEAR(scaled.textDirectionX, plain.textDirectionX, 1e-9);
    }
}

// An erased table no longer follows its style; one whose style does not open, or that lies in no drawing, is not
// rebuilt, and the drawing hears why when it is closed.
TEST_F(TableRegeneration, ErasedTablesAndTablesWithoutAStyleAreLeft)
{
    const PvDbObjectId id = addTable(cellsOf(1, 1));
    const PvDbObjectId style = id.safeOpenObject<PvDbTable>()->tableStyle();
    id.safeOpenObject<PvDbTable>(PvDbOpenMode::Write)->erase();
    EXPECT_FALSE(style.safeOpenObject<PvDbTableStyle>()->hasPersistentReactor(id));

    const auto loose = pvCreate<PvDbTable>();
    loose->setLegacy(cellsOf(1, 1, style));
    EXPECT_EQ(loose->regenerateTableBlock(true), PvResult::InvalidInput);

    const PvDbObjectId other = addTable(cellsOf(1, 1));
    const PvDbObjectId blockId = other.safeOpenObject<PvDbTable>()->blockTableRecord();
    const BlockContents before = contentsOf(blockId);
    {
        const auto table = other.safeOpenObject<PvDbTable>(PvDbOpenMode::Write);
        PvDbLegacyTable cells = cellsOf(1, 1, add<PvDbLine>());
        cells.cells[0][0].value.setString(u"changed");
        table->setLegacy(std::move(cells));
        host.warnings.clear();
    }
    EXPECT_EQ(contentsOf(blockId).texts, before.texts);
    EXPECT_EQ(host.warnings.size(), 1u);
}

// A table outside a drawing builds a block of its own when it is first drawn, and draws its grid from it.
TEST_F(TableRegeneration, ATableOutsideTheDrawingDrawsABlockOfItsOwn)
{
    const PvDbObjectId style = pvCreate<PvDbTableStyle>()->addToDatabase(*database, u"Loose");
    const auto loose = pvCreate<PvDbTable>();
    loose->applyDatabaseDefaults(database.get());
    loose->setLegacy(cellsOf(1, 2, style));
    const std::vector<RecordedPrimitive> drawn = recordDrawing(database.get(), *loose);
    const auto lines = std::ranges::count(drawn, RecordedPrimitive::Kind::Polyline, &RecordedPrimitive::kind);
    EXPECT_EQ(lines, 2 * 2 + 1 + 2);
    EXPECT_EQ(recordDrawing(database.get(), *loose).size(), drawn.size());
}

// What the table's own operations change shows in its block once it is closed.
TEST_F(TableRegeneration, ChangesThroughTheTableShowInItsBlock)
{
    const PvDbObjectId id = addTable(cellsOf(2, 2));
    {
        const auto table = id.safeOpenObject<PvDbTable>(PvDbOpenMode::Write);
        table->setText(0, 0, u"Hall");
        table->insertRows(2, 1.0, 1);
        table->mergeCells(2, 2, 0, 1);
    }
    const auto table = id.safeOpenObject<PvDbTable>();
    EXPECT_EQ(table->numRows(), 3u);
    EXPECT_EQ(table->mergedRange(2, 1), (PvDbTable::CellRange{2, 0, 2, 1}));
    const BlockContents contents = contentsOf(table->blockTableRecord());
    EXPECT_EQ(contents.texts.front(), "Hall");
    // The merged row has no line between its two cells.
    EXPECT_EQ(contents.lines, 3u * 2 * 2 + 2 + 3 - 1);
}

// A table made in memory gets its title, header and data rows when it is first closed; a title row with text in
// its first cell alone becomes one cell.
TEST_F(TableRegeneration, ANewTableGetsTitleHeaderAndDataRows)
{
    auto titled = pvCreate<PvDbTable>();
    titled->applyDatabaseDefaults(database.get());
    titled->setLegacy(cellsOf(1, 3));
    titled->deleteContents(0, 1);
    titled->deleteContents(0, 2);
    const PvDbObjectId titledId =
        database->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)->appendEntity(titled);
    titled = nullptr;
    {
        const auto table = titledId.safeOpenObject<PvDbTable>();
        EXPECT_EQ(table->content().cellStyle(0, -1), u"_TITLE");
        EXPECT_EQ(table->mergedRange(0, 2), (PvDbTable::CellRange{0, 0, 0, 2}));
    }

    const auto table = addTable(cellsOf(3, 2)).safeOpenObject<PvDbTable>();
    EXPECT_EQ(table->rowType(0), PvDbTableRowType::kTitle);
    EXPECT_EQ(table->rowType(1), PvDbTableRowType::kHeader);
    EXPECT_EQ(table->rowType(2), PvDbTableRowType::kData);
    EXPECT_FALSE(table->isMergedCell(0, 1));
}

// A table cloned into another drawing keeps the block cloned with it, with the same cells, and follows the cloned
// style there.
TEST_F(TableRegeneration, ACloneKeepsTheBlockClonedWithIt)
{
    const PvDbObjectId id = addTable(cellsOf(2, 3));
    const BlockContents original = contentsOf(id.safeOpenObject<PvDbTable>()->blockTableRecord());

    const PvDbDatabasePtr destination = pvCreate<PvDbDatabase>(database->appServices());
    destination->initialize();
    PvDbIdMapping mapping;
    const PvDbObjectId ids[] = {id};
    pvDbWriteBlockCloneObjects(*database, ids, destination->getModelSpaceId(), mapping, PvDbMergeStyle::Ignore);

    const auto clone = mapping.valueOf(id).safeOpenObject<PvDbTable>();
    const PvDbObjectId block = clone->blockTableRecord();
    EXPECT_EQ(block.database(), destination.get());
    EXPECT_EQ(block, mapping.valueOf(id.safeOpenObject<PvDbTable>()->blockTableRecord()));
    EXPECT_EQ(contentsOf(block).texts, original.texts);
    EXPECT_EQ(clone->tableStyle().database(), destination.get());
}

// Saved for a version without table contents, the table keeps a copy of its content beside it, which the next
// load takes back with what the entity's own form cannot hold; a version with contents keeps none.
TEST_F(TableRegeneration, AnOlderVersionKeepsTheContentBesideTheTable)
{
    // As a drawing read from a file, whose objects compose themselves once it is read.
    database->file().isLoading = true;
    const auto current = addTable(cellsOf(2, 2)).safeOpenObject<PvDbTable>(PvDbOpenMode::Write);
    current->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R2010});
    EXPECT_FALSE(current->findXrecord(u"ACAD_XREC_ROUNDTRIP"));

    const auto table = addTable(cellsOf(2, 2)).safeOpenObject<PvDbTable>(PvDbOpenMode::Write);
    table->setTextHeight(1, 1, 0.42);
    table->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R2007});
    const auto record = table->findXrecord(u"ACAD_XREC_ROUNDTRIP");
    ASSERT_TRUE(record);
    std::vector<int> groups;
    for (const PvResBuf& item : PvResBufChain(record->resBufChain()))
        groups.push_back(item.restype());
    EXPECT_EQ(groups, (std::vector<int>{102, 360, 70, 90, 10, 90, 90, 361}));

    // The save carries the edit in the entity's own form too.
    const PvDbLegacyTableCell& cell = table->legacy().cells[1][1];
    ASSERT_TRUE(pvDbFindTableOverride(cell.overrides, 135));
    EXPECT_DOUBLE_EQ(pvDbOverrideDouble(pvDbFindTableOverride(cell.overrides, 135)), 0.42);
    EXPECT_TRUE(cell.overrideFlags & 0x20);

    // As an older file is read: the entity's own form, which the copy beside it completes. The copy and the record
    // go, since this save listed the table for them.
    PvDbLegacyTable legacy = table->legacy();
    pvDbRemoveTableOverride(legacy.cells[1][1].overrides, 135);
    table->setLegacy(legacy);
    EXPECT_NE(table->textHeight(1, 1), 0.42);
    const PvDbObjectId copyId = PvResBufChain(record->resBufChain()).head()->next()->getObjectId(database.get());
    table->composeForLoad({PvDbFileType::Dwg, DwgVersion::R2007});
    EXPECT_DOUBLE_EQ(table->textHeight(1, 1), 0.42);
    EXPECT_EQ(table->rowCount(), 2u);
    EXPECT_TRUE(copyId.isErased());
    EXPECT_FALSE(table->findXrecord(u"ACAD_XREC_ROUNDTRIP"));
}

// A table read from a file whose block cannot show it gets a "*T" block built from its cells as the load ends, and the
// load says what it mended; a block that it named but that is not its own keeps what it has.
TEST_F(TableRegeneration, ALoadBuildsTheBlockOfATableThatCannotShowItsOwn)
{
    struct Case {
        const char* what;
        /// Spoils the table's block as a file may; answers the block that the table then names.
        std::function<PvDbObjectId(PvDbTable&)> spoil;
        /// The end of the load's warning, or none.
        std::string warning;
    };
    const Case cases[] = {
        {"null", [](PvDbTable& table) { return table.setBlockTableRecord({}), PvDbObjectId(); },
         "BlockTableRecord (0) is missing - Created"},
        {"no block",
         [this](PvDbTable& table) {
             const PvDbObjectId layer = database->getLayerZeroId();
             table.setBlockTableRecord(layer);
             return layer;
         },
         "is missing - Created"},
        {"erased",
         [](PvDbTable& table) {
             table.blockTableRecord().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)->erase();
             return table.blockTableRecord();
         },
         "is erased - Created"},
        {"named",
         [this](PvDbTable& table) {
             table.setBlockTableRecord(addBlock(u"Door"));
             return table.blockTableRecord();
         },
         "BlockTableRecord Door - Invalid - Created"},
        {"model space",
         [this](PvDbTable& table) {
             table.setBlockTableRecord(database->getModelSpaceId());
             return table.blockTableRecord();
         },
         "BlockTableRecord *Model_Space - Invalid - Created"},
        // Refilled without a word: the load that made it for the table has said so.
        {"empty",
         [](PvDbTable& table) {
             const auto block = table.blockTableRecord().safeOpenObject<PvDbBlockTableRecord>();
             for (PvDbObjectIterator it = block->newIterator(); !it.done(); it.step())
                 it.objectId().safeOpenObject<PvDbEntity>(PvDbOpenMode::Write)->erase();
             return table.blockTableRecord();
         },
         ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const PvDbObjectId id = addTable(cellsOf(2, 3));
        const BlockContents sound = contentsOf(id.safeOpenObject<PvDbTable>()->blockTableRecord());
        // As a file is read, whose tables are not rebuilt as they close.
        database->file().isLoading = true;
        const PvDbObjectId spoilt = test.spoil(*id.safeOpenObject<PvDbTable>(PvDbOpenMode::Write));
        const std::size_t spoiltEntities =
            spoilt.openObject<PvDbBlockTableRecord>() ? contentsOf(spoilt).ids.size() : 0;

        repairAsALoadEnds({id});
        database->file().isLoading = false;
        const auto table = id.safeOpenObject<PvDbTable>();
        const auto block = table->blockTableRecord().safeOpenObject<PvDbBlockTableRecord>();
        EXPECT_TRUE(block->getName().startsWith(u"*T"));
        EXPECT_EQ(block->objectId() == spoilt, test.warning.empty());
        const BlockContents rebuilt = contentsOf(block->objectId());
        EXPECT_EQ(rebuilt.texts, sound.texts);
        EXPECT_EQ(rebuilt.lines, sound.lines);
        if (test.warning.empty()) {
            EXPECT_TRUE(host.warnings.empty());
        } else {
            ASSERT_EQ(host.warnings.size(), 1u);
            EXPECT_TRUE(host.warnings[0].starts_with(pvDbObjectName(table.get()).toUtf8() + ": ")) << host.warnings[0];
            EXPECT_TRUE(host.warnings[0].ends_with(test.warning)) << host.warnings[0];
        }
        if (block->objectId() != spoilt && spoilt.openObject<PvDbBlockTableRecord>()) {
            EXPECT_EQ(contentsOf(spoilt).ids.size(), spoiltEntities) << "a block that others draw changed";
        }
        // Drawn, the table shows its cells: a text for each, and the grid.
        const std::vector<RecordedPrimitive> drawn = recordDrawing(database.get(), *table);
        EXPECT_EQ(std::ranges::count(drawn, RecordedPrimitive::Kind::Polyline, &RecordedPrimitive::kind),
                  static_cast<std::ptrdiff_t>(sound.lines));
        std::vector<std::string> texts;
        for (const RecordedPrimitive& primitive : drawn) {
            if (primitive.kind == RecordedPrimitive::Kind::Text)
                texts.push_back(primitive.text.toUtf8());
        }
        EXPECT_EQ(texts, sound.texts);
    }
}

// A table whose block is sound is drawn from it as it is: the load builds nothing. Of tables that name one block, the
// first keeps it and the others get blocks of their own, with their own cells.
TEST_F(TableRegeneration, ALoadKeepsSoundBlocksAndGivesASharedOneToTheFirstTable)
{
    const PvDbObjectId first = addTable(cellsOf(1, 2));
    const PvDbObjectId blockId = first.safeOpenObject<PvDbTable>()->blockTableRecord();
    // A mark that a block built anew would not have.
    blockId.safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)->appendEntity(pvCreate<PvDbCircle>());
    const BlockContents stored = contentsOf(blockId);
    PvDbLegacyTable cells = cellsOf(1, 2);
    cells.cells[0][0].value.setString(u"Hall");
    const PvDbObjectId second = addTable(std::move(cells));
    database->file().isLoading = true;
    second.safeOpenObject<PvDbTable>(PvDbOpenMode::Write)->setBlockTableRecord(blockId);

    repairAsALoadEnds({second, first});
    EXPECT_EQ(first.safeOpenObject<PvDbTable>()->blockTableRecord(), blockId);
    EXPECT_EQ(contentsOf(blockId).ids, stored.ids);
    const PvDbObjectId own = second.safeOpenObject<PvDbTable>()->blockTableRecord();
    ASSERT_NE(own, blockId);
    EXPECT_EQ(contentsOf(own).texts.front(), "Hall");
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_TRUE(host.warnings[0].ends_with(" - Invalid - Created")) << host.warnings[0];

    // Sound blocks alone: nothing changes, nothing is said.
    repairAsALoadEnds({first, second});
    EXPECT_EQ(contentsOf(blockId).ids, stored.ids);
    EXPECT_EQ(second.safeOpenObject<PvDbTable>()->blockTableRecord(), own);
    EXPECT_TRUE(host.warnings.empty());
}

// A recovering load tells its audit of the repairs, and the host is not warned. A table that lost its style too takes
// the drawing's default one, as an audit gives it, to be drawn at all.
TEST_F(TableRegeneration, ARecoveryReportsTheRebuiltBlockToItsAudit)
{
    const PvDbObjectId id = addTable(cellsOf(1, 1));
    const PvDbObjectId style = id.safeOpenObject<PvDbTable>()->tableStyle();
    database->file().isLoading = true;
    {
        const auto table = id.safeOpenObject<PvDbTable>(PvDbOpenMode::Write);
        table->setBlockTableRecord({});
        PvDbLegacyTable cells = table->legacy();
        cells.tableStyleId = {};
        table->setLegacy(std::move(cells));
        table->editableContent().setTableStyleId({});
    }
    TextsAudit audit;
    database->file().recoverInfo = &audit;
    repairAsALoadEnds({id});
    database->file().recoverInfo = nullptr;
    EXPECT_EQ(audit.lines, (std::vector<std::string>{"BlockTableRecord (0) is missing | Invalid | Created",
                                                     "TableStyle ((0)) | Invalid | Set to Default"}));
    EXPECT_EQ(audit.numErrors(), 2);
    EXPECT_TRUE(host.warnings.empty());
    const auto table = id.safeOpenObject<PvDbTable>();
    EXPECT_EQ(table->tableStyle(), style);
    EXPECT_EQ(contentsOf(table->blockTableRecord()).texts.size(), 1u);
}
