#include "kernel/db/entities/table/PvDbLinkedTableData.h"

#include "kernel/db/entities/table/PvDbTableContent.h"
#include "kernel/db/entities/text/PvDbAttribute.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "kernel/db/values/PvResBuf.h"
#include "tests/kernel/db/entities/TestEntities.h"

#include <gtest/gtest.h>

namespace {

PvDbTableContentPtr tableOf(std::int32_t rows, std::int32_t columns, std::vector<PvMergedRange> ranges = {})
{
    auto table = pvCreate<PvDbTableContent>();
    table->setSize(rows, columns);
    for (const PvMergedRange& range : ranges)
        table->addMergedRange(range);
    return table;
}

/// In the order of their corners: the operations move changed ranges to the end of the list.
std::vector<PvMergedRange> rangesOf(const PvDbLinkedTableData& table)
{
    std::vector<PvMergedRange> ranges(table.mergedRanges().begin(), table.mergedRanges().end());
    std::ranges::sort(ranges, {}, [](const PvMergedRange& r) {
        return std::tuple(r.topRow, r.leftColumn, r.bottomRow, r.rightColumn);
    });
    return ranges;
}

/// Each cell's text is its address, so that moved cells show where they came from.
void labelCells(PvDbLinkedTableData& table)
{
    for (std::int32_t r = 0; r < table.rowCount(); ++r) {
        for (std::int32_t c = 0; c < table.columnCount(); ++c)
            table.setText(r, c, PvString::fromUtf8(std::to_string(r) + "," + std::to_string(c)));
    }
}

} // namespace

TEST(LinkedTableData, ANewTableHasOneCellAndClearEmptiesIt)
{
    auto table = pvCreate<PvDbLinkedTableData>();
    EXPECT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->columnCount(), 1);
    table->clear();
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_EQ(table->columnCount(), 0);
    EXPECT_EQ(table->columnName(0), u"");
    // Without rows, appended columns are records only.
    EXPECT_EQ(table->appendColumns(2), 0);
    EXPECT_EQ(table->columnCount(), 0);
    EXPECT_EQ(table->columns().size(), 2u);
}

// Ranges widen when the insertion follows their first row or column, move when they start at it or later, and
// otherwise keep their place; deletion shrinks them to what is left, and drops those that lose every column.
TEST(LinkedTableData, MergedRangesFollowInsertedAndDeletedColumns)
{
    struct Case {
        const char* name;
        PvMergedRange range;
        bool insert;
        std::int32_t index, count;
        std::vector<PvMergedRange> expected;
    };
    const Case cases[] = {
        {"insert after the first column widens", {0, 0, 1, 1}, true, 1, 1, {{0, 0, 1, 2}}},
        {"insert deeper inside keeps", {0, 0, 0, 3}, true, 2, 1, {{0, 0, 0, 3}}},
        {"insert before moves", {0, 2, 0, 3}, true, 1, 2, {{0, 4, 0, 5}}},
        {"delete inside shrinks", {0, 1, 0, 4}, false, 2, 2, {{0, 1, 0, 2}}},
        {"delete of every column drops", {0, 2, 0, 3}, false, 2, 2, {}},
        {"delete of the first columns starts at the index", {0, 3, 0, 8}, false, 2, 2, {{0, 2, 0, 6}}},
        {"delete before moves", {0, 5, 0, 6}, false, 1, 2, {{0, 3, 0, 4}}},
        {"delete after keeps", {0, 0, 0, 1}, false, 4, 3, {{0, 0, 0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto table = tableOf(3, 10, {c.range});
        if (c.insert)
            EXPECT_EQ(table->insertColumns(c.index, c.count), c.index);
        else
            table->deleteColumns(c.index, c.count);
        EXPECT_EQ(table->columnCount(), 10 + (c.insert ? c.count : -c.count));
        EXPECT_EQ(rangesOf(*table), c.expected);
    }
}

/// A table of many ranges answers for every cell which range holds it as a look through the ranges in their order
/// does: ranges that reach out of the grid, overlap or hold nothing among them, and after rows and columns are
/// inserted, deleted and appended, the grid resized and the table read back.
TEST(LinkedTableData, EveryCellKnowsItsMergedRangeAmongMany)
{
    std::vector<PvMergedRange> ranges;
    for (std::int32_t row = 0; row < 40; row += 2)
        ranges.push_back({row, 1, row + 1, 6});
    ranges.push_back({3, 0, 5, 2});   // overlaps two, and comes after them
    ranges.push_back({38, 7, 45, 9}); // reaches past the last row
    ranges.push_back({-3, 8, 1, 9});  // starts before the first
    ranges.push_back({10, 9, 8, 9});  // holds nothing
    ranges.push_back({20, 8, 21, 9});
    const PvDbTableContentPtr table = tableOf(40, 10, ranges);
    const auto expectLikeALook = [&](const char* after) {
        SCOPED_TRACE(after);
        const PvArray<PvMergedRange>& now = table->mergedRanges();
        for (std::int32_t row = -2; row < table->rowCount() + 8; ++row) {
            for (std::int32_t column = -2; column < table->columnCount() + 2; ++column) {
                const auto found =
                    std::ranges::find_if(now, [&](const PvMergedRange& r) { return r.contains(row, column); });
                const PvMergedRange expected = found == now.end() ? PvMergedRange{} : *found;
                ASSERT_EQ(table->mergedRangeAt(row, column), expected) << row << ", " << column;
            }
        }
    };
    expectLikeALook("adding");
    table->insertRows(5, 3);
    expectLikeALook("inserting rows");
    table->deleteColumns(2, 2);
    expectLikeALook("deleting columns");
    table->appendRows(6);
    expectLikeALook("appending rows");
    table->removeMergedRange({0, 1, 1, 6});
    expectLikeALook("removing a range");
    PvDbDwgCopyFiler filer;
    table->writeDwgFields(filer);
    filer.seek(0);
    table->readDwgFields(filer);
    expectLikeALook("reading back");
    table->setSize(20, 5);
    expectLikeALook("shrinking");
}

TEST(LinkedTableData, RowsFollowTheSameRulesAsColumns)
{
    const auto table = tableOf(10, 3, {{3, 0, 8, 0}, {0, 1, 1, 2}});
    labelCells(*table);
    table->deleteRows(2, 2);
    EXPECT_EQ(rangesOf(*table), (std::vector<PvMergedRange>{{0, 1, 1, 2}, {2, 0, 6, 0}}));
    EXPECT_EQ(table->text(2, 0), u"4,0");
    EXPECT_EQ(table->insertRows(0, 2), 0);
    EXPECT_EQ(rangesOf(*table), (std::vector<PvMergedRange>{{2, 1, 3, 2}, {4, 0, 8, 0}}));
    // Inserting at the end appends and leaves every range.
    EXPECT_EQ(table->insertRows(table->rowCount(), 1), 10);
    EXPECT_EQ(table->rowCount(), 11);
    EXPECT_EQ(rangesOf(*table), (std::vector<PvMergedRange>{{2, 1, 3, 2}, {4, 0, 8, 0}}));
}

TEST(LinkedTableData, RowAndColumnOperationsRefuseBadCounts)
{
    const auto table = tableOf(2, 4);
    EXPECT_EQ(errorOf([&] { table->insertColumns(0, 0); }), PvResult::InvalidInput);
    EXPECT_EQ(errorOf([&] { table->appendRows(0); }), PvResult::InvalidInput);
    EXPECT_EQ(errorOf([&] { table->deleteColumns(0, 4); }), PvResult::InvalidInput);
    EXPECT_EQ(errorOf([&] { table->deleteRows(2, 1); }), PvResult::InvalidInput);
    EXPECT_EQ(table->insertColumns(-1, 2), 4);
    table->deleteColumns(1, 99);
    EXPECT_EQ(table->columnCount(), 1);
    // Shrinking drops every range; growing keeps them.
    table->addMergedRange({0, 0, 1, 0});
    table->setSize(5, 5);
    EXPECT_EQ(table->mergedRanges().size(), 1u);
    table->setSize(1, 1);
    EXPECT_TRUE(table->mergedRanges().empty());
}

TEST(LinkedTableData, CellStateKeepsTheLinkBitAndCustomDataIsKeyedExactly)
{
    const auto table = tableOf(2, 4);
    table->cellAt(0, 0)->state = PvCellState::kLinked;
    table->setCellState(0, 0, 0);
    EXPECT_EQ(table->cellState(0, 0), PvCellState::kLinked);
    EXPECT_EQ(errorOf([&] { table->setCellState(5, 0, 1); }), PvResult::InvalidInput);

    const PvValue value(2.5);
    table->setCustomDataValue(-1, 2, u"Width", &value);
    EXPECT_EQ(table->customDataValue(-1, 2, u"Width").getDouble(), 2.5);
    EXPECT_EQ(errorOf([&] { table->customDataValue(-1, 2, u"WIDTH"); }), PvResult::KeyNotFound);
    EXPECT_EQ(errorOf([&] { table->customDataValue(-1, -1, u"Width"); }), PvResult::InvalidInput);
    table->setCustomDataValue(-1, 2, u"Width", nullptr);
    EXPECT_EQ(errorOf([&] { table->customDataValue(-1, 2, u"Width"); }), PvResult::KeyNotFound);
    EXPECT_EQ(errorOf([&] { table->setCustomData(-1, -1, 1); }), PvResult::InvalidInput);
}

TEST(LinkedTableData, CopyRangeCopiesCellsAndDropsRangesThatWouldOverlap)
{
    const auto source = tableOf(3, 3, {{0, 0, 0, 1}, {1, 1, 2, 2}});
    labelCells(*source);
    source->rowAt(1)->height = 4.0;
    const auto target = tableOf(4, 4, {{2, 2, 3, 3}});
    target->copyRange(*source, PvDbLinkedTableData::kCopyRowHeights, {0, 0, 2, 2}, 1, 1);
    EXPECT_EQ(target->text(1, 1), u"0,0");
    EXPECT_EQ(target->text(3, 3), u"2,2");
    EXPECT_EQ(target->rowAt(2)->height, 4.0);
    // (1,1)-(1,2) is new; (2,2)-(3,3) would land on the range the target has.
    EXPECT_EQ(rangesOf(*target), (std::vector<PvMergedRange>{{1, 1, 1, 2}, {2, 2, 3, 3}}));
    // A block larger than the target copies nothing.
    const auto small = tableOf(2, 2);
    small->copyFrom(*source, 0);
    EXPECT_EQ(small->text(0, 0), u"");
}

TEST(LinkedTableData, ContentsAreMadeWhereTheSettersNeedThem)
{
    const auto table = tableOf(2, 2);
    EXPECT_EQ(table->contentType(0, 0), PvCellContentType::Value);
    EXPECT_EQ(table->contentType(0, 0, 1), PvCellContentType::Unset);
    EXPECT_EQ(table->dataType(0, 0).dataType, PvContentFormat::kUnknownData);
    table->setDataType(0, 0, {2, 0});
    EXPECT_EQ(table->contentCount(0, 0), 1);
    EXPECT_EQ(table->cellAt(0, 0)->contents[0].format.hasData, 1);

    table->setValue(0, 1, 3, PvValue(1.5));
    EXPECT_EQ(table->contentCount(0, 1), 1);
    table->createContent(0, 1, -1);
    EXPECT_EQ(errorOf([&] { table->setValue(0, 1, 3, PvValue(1.0)); }), PvResult::InvalidInput);
    table->setText(0, 1, 5, u"third");
    EXPECT_EQ(table->contentCount(0, 1), 3);
    EXPECT_EQ(table->text(0, 1, 2), u"third");

    EXPECT_EQ(errorOf([&] { table->setFieldId(1, 0, PvDbObjectId()); }), PvResult::InvalidInput);
    table->cellAt(1, 1)->state = 0x2;
    EXPECT_EQ(errorOf([&] { table->setText(1, 1, u"locked"); }), PvResult::IsWriteProtected);
    table->setDataFormat(1, 1, u"%lu2");
    EXPECT_EQ(table->dataFormat(1, 1), u"%lu2");
    EXPECT_EQ(errorOf([&] { table->deleteContent(7, 0, 0); }), PvResult::IsWriteProtected);
}

TEST(LinkedTableData, ALinkedBlockIsFoundFromAnyOfItsCells)
{
    const auto table = tableOf(4, 4);
    PvLinkedCell& anchor = *table->cellAt(1, 1);
    anchor.linkFlags = PvLinkedCell::kLinkAnchor;
    anchor.linkedRowCount = 2;
    anchor.linkedColumnCount = 2;
    for (std::int32_t r = 1; r <= 2; ++r) {
        for (std::int32_t c = 1; c <= 2; ++c)
            table->cellAt(r, c)->state |= PvCellState::kLinked | 0x3;
    }
    EXPECT_EQ(table->linkedRange(2, 1), (PvMergedRange{1, 1, 2, 2}));
    EXPECT_TRUE(table->linkedRange(0, 0).isEmpty());
    table->removeDataLink(2, 2);
    EXPECT_FALSE(table->isLinked(1, 1));
    // The link takes content lock 0x1 with it, not 0x2.
    EXPECT_EQ(table->cellState(2, 2), 0x2);
    EXPECT_EQ(errorOf([&] { table->removeDataLink(2, 2); }), PvResult::InvalidInput);
    EXPECT_EQ(errorOf([&] { table->setDataLink(0, 0, PvDbObjectId()); }), PvResult::InvalidInput);
}

// Filing

namespace {

PvDbTableContentPtr sampleContent()
{
    const auto table = tableOf(2, 3, {{0, 0, 0, 2}});
    labelCells(*table);
    table->setColumnName(1, u"Qty");
    table->setColumnWidth(2, 7.5);
    table->setRowHeight(1, 0.8);
    table->setToolTip(1, 2, u"tip");
    const PvValue value(u"mapped");
    table->setCustomDataValue(1, 0, u"Key", &value);
    PvLinkedCell& cell = *table->cellAt(1, 1);
    cell.linkFlags = PvLinkedCell::kLinkAnchor;
    cell.linkedRowCount = 1;
    cell.auxFlag = 1;
    cell.auxWidth = 2.0;
    cell.geometryFlag = 1;
    cell.geometry.number3 = 9.0;
    cell.contents[0].attributes.push_back({u"attribute", PvDbObjectId(), 1});
    cell.contents.emplace_back().hasContentFormat = 0;
    table->setAlignment(1, 2, 5);
    return table;
}

/// What the filing must keep, as text.
std::vector<std::string> describe(const PvDbLinkedTableData& table)
{
    std::vector<std::string> lines;
    for (std::int32_t c = 0; c < table.columnCount(); ++c)
        lines.push_back("column " + table.columnName(c).toUtf8() + " " + std::to_string(table.columns()[c].width));
    for (std::int32_t r = 0; r < table.rowCount(); ++r) {
        const PvLinkedRow& row = table.rows()[r];
        lines.push_back("row " + std::to_string(row.height));
        for (const PvLinkedCell& cell : row.cells) {
            std::string line = std::to_string(cell.linkFlags) + " " + std::to_string(cell.auxFlag) + " " +
                               std::to_string(cell.auxWidth) + " " + cell.toolTip.toUtf8() + " " +
                               std::to_string(cell.customDataMap.size()) + " " + std::to_string(cell.format.alignment);
            for (const PvLinkedCellContent& content : cell.contents) {
                line += " [" + std::to_string(static_cast<int>(content.contentType)) + " " +
                        PvString(content.value.getString() ? *content.value.getString() : PvString()).toUtf8() + " " +
                        std::to_string(content.attributes.size()) + " " + std::to_string(content.hasContentFormat) +
                        "]";
            }
            lines.push_back(line);
        }
    }
    for (const PvMergedRange& range : table.mergedRanges())
        lines.push_back("range " + std::to_string(range.topRow) + std::to_string(range.rightColumn));
    return lines;
}

} // namespace

TEST(LinkedTableData, DwgKeepsEveryRecord)
{
    TestDatabase drawing;
    const auto table = sampleContent();
    PvDbDwgCopyFiler filer(drawing.database.get(), PvDbFiler::kFileFiler);
    table->writeDwgFields(filer);
    filer.seek(0);
    const auto copy = pvCreate<PvDbTableContent>();
    copy->readDwgFields(filer);
    EXPECT_EQ(describe(*copy), describe(*table));
    EXPECT_EQ(copy->cellAt(1, 1)->geometry.number3, 9.0);
    EXPECT_EQ(copy->alignment(1, 2), 5);
}

TEST(LinkedTableData, DxfKeepsEveryRecordAndWritesAnAnchorAsOne)
{
    TestDatabase drawing;
    const auto table = sampleContent();
    PvBagFiler out(drawing.database.get());
    table->writeDxfFields(out);
    const std::vector<std::string> groups = groupsIn(out.head());
    EXPECT_NE(std::ranges::find(groups, "92=1"), groups.end());
    PvBagFiler in(drawing.database.get(), out.head());
    const auto copy = pvCreate<PvDbTableContent>();
    copy->readDxfFields(in);
    EXPECT_EQ(describe(*copy), describe(*table));
    EXPECT_EQ(copy->cellAt(1, 1)->linkFlags, PvLinkedCell::kLinkAnchor);
}

// A count that the rest of the record cannot hold is refused before anything is sized by it.
TEST(LinkedTableData, DamagedDwgCountsAreRefusedBeforeTheySizeAnything)
{
    constexpr std::int32_t kClaimed = 2'000'000'000;
    const std::vector<std::vector<std::int32_t>> records = {
        {kClaimed},       // columns
        {0, kClaimed},    // rows
        {0, 1, kClaimed}, // cells of a row
        {0, 0, kClaimed}, // field ids
    };
    for (const auto& record : records) {
        PvDbDwgCopyFiler filer;
        for (const std::int32_t value : record)
            filer.writeInt32(value);
        filer.seek(0);
        const auto table = pvCreate<PvDbLinkedTableData>();
        EXPECT_EQ(errorOf([&] { table->readDwgData(filer, false); }), PvResult::ObjectImproperlyRead);
    }
}

TEST(LinkedTableData, DamagedDxfCountsSizeNoMoreThanTheRecordHolds)
{
    TestDatabase drawing;
    PvResBufChain groups;
    groups.append(100, PvString(u"AcDbLinkedTableData"))
        .append(90, std::int32_t{2'000'000'000})
        .append(91, std::int32_t{2'000'000'000})
        .append(301, PvString(u"ROW"))
        .append(1, PvString(u"LINKEDTABLEDATAROW_BEGIN"))
        .append(90, std::int32_t{2'000'000'000});
    PvBagFiler filer(drawing.database.get(), groups.head());
    const auto table = pvCreate<PvDbLinkedTableData>();
    table->readDxfFields(filer);
    // A count is cut to the number of groups that the record has.
    constexpr std::size_t kGroups = 7;
    EXPECT_LE(table->columns().size(), kGroups);
    EXPECT_LE(table->rows().size(), kGroups);
}

// Whatever the point where a record ends, reading it stops with an error or with what it had, in either form.
TEST(LinkedTableData, ARecordCutAnywhereIsReadOrRefused)
{
    TestDatabase drawing;
    const auto table = sampleContent();
    PvBagFiler out(drawing.database.get());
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
        PvBagFiler in(drawing.database.get(), out.head());
        const auto copy = pvCreate<PvDbTableContent>();
        const PvResult result = errorOf([&] { copy->readDxfFields(in); });
        EXPECT_TRUE(result == PvResult::Ok || result == PvResult::InvalidIndex) << cut;
        last->setNext(rest);
    }

    PvDbDwgCopyFiler whole(drawing.database.get(), PvDbFiler::kFileFiler);
    table->writeDwgFields(whole);
    const std::size_t size = whole.bytes().size();
    for (std::size_t cut = 0; cut < size; cut += 7) {
        PvDbDwgCopyFiler filer(drawing.database.get(), PvDbFiler::kFileFiler);
        table->writeDwgFields(filer);
        filer.seek(cut);
        filer.truncate();
        filer.seek(0);
        const auto copy = pvCreate<PvDbTableContent>();
        const PvResult result = errorOf([&] { copy->readDwgFields(filer); });
        EXPECT_NE(result, PvResult::Ok) << cut;
    }
}

// A block content lists the texts of its block's attribute definitions that are not constant, numbered from 1.
TEST(LinkedTableData, ABlockContentListsItsVariableAttributes)
{
    TestDrawing drawing;
    auto block = drawing.addBlock(u"Mark");
    std::vector<PvDbObjectId> definitions;
    for (const bool constant : {true, false, false}) {
        const auto definition = pvCreate<PvDbAttributeDefinition>();
        definition->setTag(PvString::fromUtf8("T" + std::to_string(definitions.size())));
        definition->setTextString(u"default");
        definition->setFlag(PvDbAttribute::Flag::Constant, constant);
        definitions.push_back(block->appendEntity(definition));
    }
    const PvDbObjectId blockId = block->objectId();
    block.reset();

    const auto table = pvCreate<PvDbTableContent>();
    EXPECT_EQ(errorOf([&] { table->setBlockTableRecordId(0, 0, blockId); }), PvResult::InvalidInput);
    table->createContent(0, 0, -1);
    table->setBlockTableRecordId(0, 0, blockId);
    const PvArray<PvContentAttribute>& attributes = table->cellAt(0, 0)->contents[0].attributes;
    ASSERT_EQ(attributes.size(), 2u);
    EXPECT_EQ(attributes[0].attributeDefinitionId, definitions[1]);
    EXPECT_EQ(attributes[1].index, 2);
    EXPECT_EQ(table->blockTableRecordId(0, 0), blockId);

    table->setBlockAttributeValue(0, 0, definitions[2], u"B-12");
    EXPECT_EQ(table->blockAttributeValue(0, 0, definitions[2]), u"B-12");
    // The constant definition is not listed: its default text answers.
    EXPECT_EQ(table->blockAttributeValue(0, 0, definitions[0]), u"default");
    table->setBlockAttributeValue(0, 0, definitions[0], u"set");
    EXPECT_EQ(table->cellAt(0, 0)->contents[0].attributes.back().index, 3);
    EXPECT_EQ(errorOf([&] { table->setBlockAttributeValue(0, 0, PvDbObjectId(), u"x"); }), PvResult::InvalidInput);
}

// A cell shows a value by its content's data format, else by the value's own, else as files show values that have
// none: numbers and coordinates with six decimals, dates in their short form. A value never set shows nothing.
TEST(LinkedTableData, CellsShowTheirValuesAsTheFilesDo)
{
    PvValue half(0.5);
    PvValue dollars(100.0);
    dollars.setFormat(u"%lu2%pr2%ps[$,]");
    PvValue date;
    date.setDate(1614859200); // 2021-03-04 12:00 universal time, the same date in nearly every time zone.
    PvValue point;
    point.fromResBuf(PvResBuf::create(PvResBuf::kPoint3d, PvGePoint3d(1, 2, 0.5)).get());
    PvValue count;
    count.setInt(5);
    PvValue title(u"cell format");
    // Flags 3, no value, of an integer: as a file keeps a cell that was given a kind and nothing else.
    PvDbDwgCopyFiler filer;
    filer.setVersion(DwgVersion::R2013);
    for (const std::int32_t word : {3, 1, 0})
        filer.writeInt32(word);
    filer.writeString(u"");
    filer.writeString(u"");
    filer.seek(0);
    PvValue unset;
    unset.readDwgFields(filer);
    const struct {
        PvValue value;
        PvStringView dataFormat;
        const char* shown;
    } cases[] = {
        {half, u"", "0.500000"},   {half, u"%lu2%pr2", "0.50"},
        {dollars, u"", "$100.00"}, {dollars, u"%lu2%pr1", "100.0"},
        {date, u"", "3/4/2021"},   {point, u"", "1.000000, 2.000000, 0.500000"},
        {count, u"", "5"},         {title, u"%tc1", "CELL FORMAT"},
        {unset, u"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pvDbTableCellText(c.value, c.dataFormat).toUtf8(), c.shown);
        const auto table = tableOf(1, 1);
        table->setValue(0, 0, c.value);
        table->setDataFormat(0, 0, c.dataFormat);
        EXPECT_EQ(table->text(0, 0).toUtf8(), c.shown);
    }
}
