#include "kernel/db/entities/table/PvDbFormattedTableData.h"

#include "kernel/db/entities/table/PvDbTableContent.h"
#include "kernel/db/objects/tablestyles/PvDbTableStyle.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

constexpr std::int32_t kTop = static_cast<std::int32_t>(PvGridLineKind::Top);
constexpr std::int32_t kBottom = static_cast<std::int32_t>(PvGridLineKind::Bottom);
constexpr std::int32_t kMarginTop = 1;

PvDbTableContentPtr tableOf(std::int32_t rows, std::int32_t columns)
{
    auto table = pvCreate<PvDbTableContent>();
    table->setSize(rows, columns);
    return table;
}

} // namespace

// Without a table style every property comes from the built-in defaults, at every level.
TEST(FormattedTableData, AFreshTableGivesTheDefaults)
{
    const auto table = tableOf(2, 2);
    for (const auto& [row, column] : {std::pair{1, 1}, std::pair{-1, 0}, std::pair{1, -1}, std::pair{-1, -1}}) {
        SCOPED_TRACE(row * 10 + column);
        EXPECT_EQ(table->rotation(row, column), 0.0);
        EXPECT_EQ(table->alignment(row, column), 1);
        EXPECT_EQ(table->textHeight(row, column), 0.18);
        EXPECT_EQ(table->contentColor(row, column), PvCmColor(PvCmColor::Method::ByBlock));
        EXPECT_TRUE(table->backgroundColor(row, column).isNone());
        EXPECT_EQ(table->margin(row, column, kMarginTop), 0.06);
        EXPECT_EQ(table->gridLineStyle(row, column, kTop), PvGridFormat::kSingleLine);
        EXPECT_EQ(table->gridLineWeight(row, column, kTop), static_cast<std::int32_t>(PvLineWeight::ByBlock));
        EXPECT_EQ(table->gridVisibility(row, column, kTop), 0);
        EXPECT_EQ(table->gridDoubleLineSpacing(row, column, kTop), 0.045);
    }
    EXPECT_EQ(errorOf([&] { table->alignment(5, 0); }), PvResult::InvalidInput);
}

TEST(FormattedTableData, CellsFollowTheirRowAndNotTheirColumn)
{
    const auto table = tableOf(2, 2);
    table->setAlignment(0, -1, 5);
    table->setAlignment(-1, 1, 9);
    EXPECT_EQ(table->alignment(0, 1), 5);
    EXPECT_EQ(table->alignment(1, 1), 1);
    // The value that the row gives already clears the cell's own.
    table->setAlignment(0, 0, 7);
    EXPECT_EQ(table->alignment(0, 0), 7);
    table->setAlignment(0, 0, 5);
    table->setAlignment(0, -1, 2);
    EXPECT_EQ(table->alignment(0, 0), 2);
    // The table's value is stored without its override bit, so it does not show until the bit is set.
    table->setAlignment(-1, -1, 8);
    EXPECT_EQ(table->alignment(1, 0), 1);
    table->setFormatOverrides(-1, -1, -1, static_cast<std::uint32_t>(PvCellProperty::Alignment));
    EXPECT_EQ(table->alignment(1, 0), 8);
}

TEST(FormattedTableData, ContentsStartFromTheirOwnFormat)
{
    const auto table = tableOf(1, 1);
    table->setText(0, 0, 0, u"one");
    table->setText(0, 0, 1, u"two");
    table->setRotation(0, 0, 1.5);
    EXPECT_EQ(table->rotation(0, 0, 0), 1.5);
    EXPECT_EQ(table->rotation(0, 0, 1), 0.0);
    table->setTextHeight(0, 0, 1, 0.5);
    EXPECT_EQ(table->textHeight(0, 0, 1), 0.5);
    EXPECT_EQ(table->textHeight(0, 0, 2), table->textHeight(0, 0));
    EXPECT_EQ(errorOf([&] { table->setTextHeight(0, 0, 0.0); }), PvResult::InvalidInput);
    table->setCellState(0, 0, 0x10);
    EXPECT_EQ(errorOf([&] { table->setRotation(0, 0, 1.0); }), PvResult::IsWriteProtected);
}

TEST(FormattedTableData, MarginsGridLinesAndBackground)
{
    const auto table = tableOf(2, 2);
    table->setMargin(0, -1, kMarginTop, 0.3);
    table->setMargin(-1, -1, kMarginTop, 0.2);
    // The table's record comes before the row's.
    EXPECT_EQ(table->margin(0, 0, kMarginTop), 0.2);
    // A cell's top line is the bottom line of the cell above when only that one is set.
    table->setGridLineWeight(0, 1, kBottom, 50);
    EXPECT_EQ(table->gridLineWeight(1, 1, kTop), 50);
    EXPECT_EQ(table->gridLineWeight(1, 0, kTop), static_cast<std::int32_t>(PvLineWeight::ByBlock));

    table->setBackgroundColor(1, 1, PvCmColor::fromIndex(2));
    EXPECT_EQ(table->backgroundColor(1, 1), PvCmColor::fromIndex(2));
    EXPECT_EQ(table->formatAt(1, 1)->backgroundFilled, 1);
    table->setBackgroundColor(1, 1, PvCmColor(PvCmColor::Method::None));
    EXPECT_EQ(table->formatAt(1, 1)->backgroundFilled, 0);
    EXPECT_EQ(table->formatOverrides(1, 1, -1) & static_cast<std::uint32_t>(PvCellProperty::BackgroundColor), 0u);
}

TEST(FormattedTableData, TheTableStyleAnswersWhatNoFormatSets)
{
    TestDatabase drawing;
    const auto style = pvCreate<PvDbTableStyle>();
    const PvDbObjectId styleId = drawing.root()->setAt(u"Style", style);
    constexpr int kDataRows = static_cast<int>(PvTableRowType::Data);
    style->setTextHeight(0.25, kDataRows);
    style->setAlignment(4, kDataRows);
    const auto table = tableOf(2, 2);
    table->setTableStyleId(styleId);
    table->setCellStyle(1, -1, u"_DATA");
    EXPECT_EQ(table->cellStyle(1, 1), u"_DATA");
    EXPECT_EQ(table->textHeight(1, 1), 0.25);
    EXPECT_EQ(table->alignment(1, 1), 4);
    // A row set to what its cell style gives keeps no override.
    table->setAlignment(1, -1, 4);
    EXPECT_EQ(table->formatOverrides(1, -1, -1) & static_cast<std::uint32_t>(PvCellProperty::Alignment), 0u);
    // A name that the style lacks gives a row the data style.
    table->setCellStyle(0, -1, u"Missing");
    EXPECT_EQ(table->cellStyle(0, 1), u"_DATA");
}

TEST(FormattedTableData, InsertedRowsInheritFormatsAndSingleRowRanges)
{
    const auto table = tableOf(2, 3);
    table->rowAt(0)->height = 2.0;
    table->setAlignment(0, -1, 6);
    table->setText(0, 1, u"source");
    table->setDataFormat(0, 1, u"%lu2");
    table->merge({0, 0, 0, 1});
    EXPECT_EQ(table->insertRowsAndInherit(2, 0, 3), 2);
    EXPECT_EQ(table->rowCount(), 5);
    for (std::int32_t row = 2; row < 5; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(table->rowAt(row)->height, 2.0);
        EXPECT_EQ(table->alignment(row, 2), 6);
        EXPECT_EQ(table->contentCount(row, 1), 1);
        EXPECT_EQ(table->text(row, 1), u"");
        EXPECT_EQ(table->dataFormat(row, 1), u"%lu2");
        EXPECT_EQ(table->mergedRange(row, 1), (PvMergedRange{row, 0, row, 1}));
    }
}
