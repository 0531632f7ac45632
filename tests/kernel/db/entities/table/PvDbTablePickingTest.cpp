#include "kernel/db/entities/table/PvDbTablePicking.h"

#include <gtest/gtest.h>

namespace {

/// Rows of heights 1, 2 and 3 and columns of widths 2 and 4, with rows 1 and 2 of column 0 merged.
PvDbTableContentPtr sampleTable()
{
    auto table = pvCreate<PvDbTableContent>();
    table->setSize(3, 2);
    for (std::int32_t r = 0; r < 3; ++r)
        table->setRowHeight(r, r + 1.0);
    table->setColumnWidth(0, 2.0);
    table->setColumnWidth(1, 4.0);
    table->addMergedRange({1, 0, 2, 0});
    return table;
}

} // namespace

TEST(TablePicking, APointFindsTheCellWhoseRowAndColumnHoldIt)
{
    auto table = sampleTable();
    struct Case {
        double u, v;
        std::optional<PvDbCellIndex> cell;
    };
    const std::vector<Case> cases = {
        {0.5, 0.5, PvDbCellIndex{0, 0}},
        // A boundary belongs to the row after it.
        {0.5, 1.0, PvDbCellIndex{1, 0}},
        {5.9, 5.9, PvDbCellIndex{2, 1}},
        {1.0, 6.0, std::nullopt},
        {-0.1, 1.0, std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << test.u << ", " << test.v);
        EXPECT_EQ(pvDbTableCellAt(*table, test.u, test.v), test.cell);
    }
}

TEST(TablePicking, BordersSpanTheMergedRange)
{
    auto table = sampleTable();
    // Cell (1, 0) runs over rows 1 and 2: from v 1 to 6.
    EXPECT_TRUE(pvDbTableIsOnCellBorder(*table, {1, 0}, 1.0, 5.95, 0.1, 0.1));
    EXPECT_FALSE(pvDbTableIsOnCellBorder(*table, {1, 0}, 1.0, 3.0, 0.1, 0.1));
    EXPECT_TRUE(pvDbTableIsOnCellBorder(*table, {1, 0}, 1.95, 3.0, 0.1, 0.1));
    // Strictly within the tolerance.
    EXPECT_FALSE(pvDbTableIsOnCellBorder(*table, {0, 1}, 3.0, 0.5, 1.0, 0.5));
}

TEST(TablePicking, SubSelectionsAreOrderedWidenedAndChecked)
{
    auto table = sampleTable();
    EXPECT_EQ(pvDbTableSubSelection(*table, 2, 0, 1, 1), (PvMergedRange{0, 1, 2, 1}));
    // A corner in a merged range takes the whole range.
    EXPECT_EQ(pvDbTableSubSelection(*table, 2, 2, 0, 1), (PvMergedRange{1, 0, 2, 1}));
    EXPECT_EQ(pvDbTableSubSelection(*table, 3, 0, 0, 0), std::nullopt);
    EXPECT_EQ(pvDbTableSubSelection(*table, 0, 0, -1, 0), std::nullopt);
}

TEST(TablePicking, AWindowToAPointOffTheTableRunsToItsEdges)
{
    auto table = sampleTable();
    const PvDbCellIndex first{1, 1};
    const PvMergedRange none;
    struct Case {
        const char* name;
        double u, v;
        PvMergedRange range;
    };
    const std::vector<Case> cases = {
        {"before both", -1, -1, {0, 0, 1, 1}},   {"beyond both", 7, 7, {1, 1, 2, 1}},
        {"left of row 2", -1, 4, {1, 0, 2, 1}},  {"below column 0", 1, 9, {1, 0, 2, 1}},
        {"above column 1", 3, -1, {0, 1, 1, 1}}, {"beyond the left and the bottom", -1, 9, {1, 0, 2, 1}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(pvDbTableWindowRange(*table, first, test.u, test.v, none), test.range);
    }
}

TEST(TablePicking, AnchorsFollowTheAlignmentInsideTheTableMargins)
{
    auto table = sampleTable();
    table->setMargin(-1, -1, 1, 0.1);
    table->setMargin(-1, -1, 2, 0.3);
    const std::array<PvGePoint3d, 4> outer = {PvGePoint3d(0, 0, 0), PvGePoint3d(2, 0, 0), PvGePoint3d(0, -1, 0),
                                              PvGePoint3d(2, -1, 0)};
    EXPECT_EQ(pvDbTableCellAnchor(*table, 5, outer), PvGePoint3d(1, -0.5, 0));
    EXPECT_EQ(pvDbTableCellAnchor(*table, 1, outer), PvGePoint3d(0.1, -0.3, 0));
    EXPECT_EQ(pvDbTableCellAnchor(*table, 9, outer), PvGePoint3d(1.9, -0.7, 0));
    EXPECT_EQ(pvDbTableCellAnchor(*table, 0, outer), PvGePoint3d::kOrigin);
    const auto inner = pvDbTableInnerCellCorners(*table, outer);
    EXPECT_EQ(inner[0], PvGePoint3d(0.1, -0.3, 0));
    EXPECT_EQ(inner[3], PvGePoint3d(1.9, -0.7, 0));
}

TEST(TablePicking, StepsWrapAtTheRowsEndsAndStopAtTheTables)
{
    auto table = sampleTable();
    using Step = PvDbCellStep;
    EXPECT_EQ(pvDbTableStepCell(*table, {1, 1}, Step::Right), (PvDbCellIndex{2, 0}));
    EXPECT_EQ(pvDbTableStepCell(*table, {1, 0}, Step::Left), (PvDbCellIndex{0, 0}));
    EXPECT_EQ(pvDbTableStepCell(*table, {0, 0}, Step::Left), std::nullopt);
    EXPECT_EQ(pvDbTableStepCell(*table, {2, 1}, Step::Right), std::nullopt);
    EXPECT_EQ(pvDbTableStepCell(*table, {2, 1}, Step::Down), std::nullopt);
    EXPECT_EQ(pvDbTableStepCell(*table, {2, 1}, Step::Up), (PvDbCellIndex{1, 1}));
}

TEST(TablePicking, EdgeMasksBecomeGridLineKinds)
{
    EXPECT_EQ(pvDbTableGridKindsOfEdges(3), PvDbGridEdge::kTop | PvDbGridEdge::kRight);
    EXPECT_EQ(pvDbTableGridKindsOfEdges(0xF),
              PvDbGridEdge::kTop | PvDbGridEdge::kRight | PvDbGridEdge::kBottom | PvDbGridEdge::kLeft);
    EXPECT_EQ(pvDbTableGridKindsOfEdges(16), 0);
}

TEST(TablePicking, ScalingMultipliesEveryStoredSizeButLeavesNoTextHeightUnset)
{
    auto table = sampleTable();
    table->setMargin(0, 1, 2, 0.25);
    table->setTextHeight(0, 0, 0.5);
    pvDbTableScaleSizes(*table, 2.0);
    EXPECT_DOUBLE_EQ(table->rowHeight(2), 6.0);
    EXPECT_DOUBLE_EQ(table->columnWidth(1), 8.0);
    EXPECT_DOUBLE_EQ(table->margin(0, 1, 2), 0.5);
    EXPECT_DOUBLE_EQ(table->textHeight(0, 0), 1.0);
}
