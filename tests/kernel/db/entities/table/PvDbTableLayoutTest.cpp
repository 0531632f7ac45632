#include "kernel/db/entities/table/PvDbTableLayout.h"

#include "kernel/db/objects/tablestyles/PvDbTableStyle.h"
#include "kernel/runtime/PvError.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

PvDbTableContentPtr tableOf(std::vector<double> heights, std::vector<double> widths,
                            std::vector<PvMergedRange> ranges = {})
{
    auto table = pvCreate<PvDbTableContent>();
    table->setSize(static_cast<std::int32_t>(heights.size()), static_cast<std::int32_t>(widths.size()));
    for (std::size_t r = 0; r < heights.size(); ++r)
        table->setRowHeight(static_cast<std::int32_t>(r), heights[r]);
    for (std::size_t c = 0; c < widths.size(); ++c)
        table->setColumnWidth(static_cast<std::int32_t>(c), widths[c]);
    for (const PvMergedRange& range : ranges)
        table->addMergedRange(range);
    return table;
}

std::vector<double> heightsOf(const PvDbTableContent& table)
{
    std::vector<double> heights;
    for (std::int32_t r = 0; r < table.rowCount(); ++r)
        heights.push_back(table.rowHeight(r));
    return heights;
}

std::vector<double> widthsOf(const PvDbTableContent& table)
{
    std::vector<double> widths;
    for (std::int32_t c = 0; c < table.columnCount(); ++c)
        widths.push_back(table.columnWidth(c));
    return widths;
}

void need(PvDbTableLayoutGrid& grid, std::int32_t row, std::int32_t column, double height, double width)
{
    auto& record = grid[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
    record.height = height;
    record.width = width;
}

void expectNear(const PvGePoint3d& actual, const PvGePoint3d& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
    EXPECT_NEAR(actual.z, expected.z, 1e-9);
}

} // namespace

TEST(TableLayout, MergeSpansNameTheAnchorAndItsCoveredCells)
{
    auto table = tableOf({1, 1, 1, 1}, {1, 1, 1, 1}, {{1, 1, 2, 2}});
    EXPECT_EQ(pvDbTableMergedRowSpan(*table, 1, 1), 2u);
    EXPECT_EQ(pvDbTableMergedColumnSpan(*table, 1, 1), 2u);
    EXPECT_EQ(pvDbTableMergedRowSpan(*table, 2, 2), 0u);
    EXPECT_EQ(pvDbTableMergedColumnSpan(*table, 0, 0), 1u);
    std::vector<std::pair<int, int>> covered;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (pvDbTableIsCoveredByMerge(*table, r, c))
                covered.emplace_back(r, c);
        }
    }
    EXPECT_EQ(covered, (std::vector<std::pair<int, int>>{{1, 2}, {2, 1}, {2, 2}}));
}

// Rows grow before columns; a merged cell shares its lack among its span; nothing shrinks, and a need equal to the
// room changes nothing.
TEST(TableLayout, RowsAndColumnsGrowToTheirContents)
{
    struct Case {
        const char* name;
        std::vector<PvMergedRange> ranges;
        std::int32_t row, column;
        double height, width;
        std::vector<double> heights, widths;
        bool changed;
    };
    const std::vector<Case> cases = {
        {"one cell", {}, 1, 0, 5, 0, {3, 5, 3}, {4, 4}, true},
        {"three merged rows", {{0, 0, 2, 0}}, 0, 0, 12, 0, {4, 4, 4}, {4, 4}, true},
        {"two merged columns with room", {{0, 0, 0, 1}}, 0, 0, 0, 7, {3, 3, 3}, {4, 4}, false},
        {"two merged columns short", {{0, 0, 0, 1}}, 0, 0, 0, 10, {3, 3, 3}, {5, 5}, true},
        {"exactly the room", {}, 2, 1, 3, 4, {3, 3, 3}, {4, 4}, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto table = tableOf({3, 3, 3}, {4, 4}, test.ranges);
        auto grid = pvDbTableEmptyLayoutGrid(*table);
        need(grid, test.row, test.column, test.height, test.width);
        EXPECT_EQ(pvDbTableFitRowsAndColumns(*table, grid), test.changed);
        EXPECT_EQ(heightsOf(*table), test.heights);
        EXPECT_EQ(widthsOf(*table), test.widths);
    }
}

TEST(TableLayout, CellsOfARowSeeTheHeightThatAnEarlierCellRaised)
{
    auto table = tableOf({1, 1}, {1, 1, 1}, {{0, 2, 1, 2}});
    auto grid = pvDbTableEmptyLayoutGrid(*table);
    need(grid, 0, 0, 4, 0);
    // Spans both rows, which hold 4 + 1 once the first cell raised row 0.
    need(grid, 0, 2, 5, 0);
    // Covered cells ask for nothing, whatever their records say.
    need(grid, 1, 2, 100, 100);
    EXPECT_TRUE(pvDbTableFitRowsAndColumns(*table, grid));
    EXPECT_EQ(heightsOf(*table), (std::vector<double>{4, 1}));
    EXPECT_EQ(widthsOf(*table), (std::vector<double>{1, 1, 1}));
}

TEST(TableLayout, AnEmptyTextCellNeedsALineOfItsHeight)
{
    PvDbCellContentLayout layout;
    layout.isCreated = true;
    pvDbTableEmptyTextRoom(2.5, 0.12, 0.12, 0, layout);
    EXPECT_FALSE(layout.isCreated);
    EXPECT_NEAR(layout.width, 2.62, 1e-12);
    EXPECT_NEAR(layout.height, 2.5 * 4 / 3 + 0.12, 1e-12);
    pvDbTableEmptyTextRoom(3.0, 0.2, 0.1, 1, layout);
    EXPECT_NEAR(layout.width, 4.2, 1e-12);
    EXPECT_NEAR(layout.height, 3.1, 1e-12);
}

TEST(TableLayout, QuarterTurnsOfARotation)
{
    EXPECT_EQ(pvDbTableQuarterTurns(0.0), 0);
    EXPECT_EQ(pvDbTableQuarterTurns(M_PI / 2), 1);
    EXPECT_EQ(pvDbTableQuarterTurns(M_PI), 2);
    EXPECT_EQ(pvDbTableQuarterTurns(-M_PI), 2);
    EXPECT_EQ(pvDbTableQuarterTurns(3 * M_PI / 2), 3);
    EXPECT_EQ(pvDbTableQuarterTurns(0.3), 0);
}

// A cell 10 wide and 4 high with a left margin of 1 and a top margin of 0.5: the text keeps those insets on every
// side, in the frame of its quarter turn.
TEST(TableLayout, TextSitsAtItsAttachmentInsideTheMargins)
{
    struct Case {
        int turns;
        std::int32_t attachment;
        bool up;
        PvGePoint3d expected;
    };
    const std::vector<Case> cases = {
        {0, 1, false, {1, -0.5, 0}}, {0, 3, false, {9, -0.5, 0}}, {0, 5, false, {5, -2, 0}},
        {0, 9, false, {9, -3.5, 0}}, {0, 7, true, {1, 0.5, 0}},   {0, 1, true, {1, 3.5, 0}},
        {1, 1, false, {1, -3.5, 0}}, {1, 9, false, {9, -0.5, 0}}, {2, 1, false, {9, -3.5, 0}},
        {2, 9, false, {1, -0.5, 0}}, {3, 1, false, {9, -0.5, 0}}, {3, 7, false, {1, -0.5, 0}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << test.turns << " turns, attachment " << test.attachment);
        expectNear(pvDbTableTextPositionInCell(test.turns, test.attachment, 10, 4, 1, 0.5, test.up), test.expected);
    }
    EXPECT_THROW(pvDbTableTextPositionInCell(0, 10, 10, 4, 1, 0.5, false), PvError);
}

TEST(TableLayout, BlocksSitAtTheirAlignmentWithEachSidesMargin)
{
    const PvDbCellMargins margins{0.1, 0.2, 0.3, 0.4};
    // A block from (-1, -1) to (1, 2) in a cell 10 wide and 6 high.
    const PvGeExtents3d extents({-1, -1, 0}, {1, 2, 0});
    struct Case {
        std::int32_t alignment;
        bool up;
        PvGePoint3d expected;
    };
    const std::vector<Case> cases = {
        {1, false, {1.2, -2.1, 0}}, {5, false, {5, -3.5, 0}}, {9, false, {8.6, -4.7, 0}}, {1, true, {1.2, 3.9, 0}},
        {5, true, {5, 2.5, 0}},     {9, true, {8.6, 1.3, 0}}, {0, false, {0, 0, 0}},      {10, true, {0, 0, 0}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << "alignment " << test.alignment << (test.up ? " up" : " down"));
        expectNear(pvDbTableBlockPositionInCell(test.alignment, margins, 10, 6, extents, test.up), test.expected);
    }
}

// Whichever axis is tighter decides; a block without a size on an axis fits along the other, and one without any
// size keeps its scale instead of dividing by nothing.
TEST(TableLayout, AutoScaleFitsTheTighterAxisAndKeepsOneWithoutSize)
{
    EXPECT_DOUBLE_EQ(pvDbTableAutoBlockScale({{0, 0, 0}, {4, 1, 0}}, 2, 2), 0.5);
    EXPECT_DOUBLE_EQ(pvDbTableAutoBlockScale({{0, 0, 0}, {1, 4, 0}}, 2, 2), 0.5);
    EXPECT_DOUBLE_EQ(pvDbTableAutoBlockScale({{0, 0, 0}, {4, 0, 0}}, 2, 2), 0.5);
    EXPECT_DOUBLE_EQ(pvDbTableAutoBlockScale({{0, 0, 0}, {0, 8, 0}}, 2, 2), 0.25);
    EXPECT_DOUBLE_EQ(pvDbTableAutoBlockScale({{3, 3, 0}, {3, 3, 0}}, 2, 2), 1.0);
    EXPECT_DOUBLE_EQ(pvDbTableAutoBlockScale(PvGeExtents3d(), 2, 2), 1.0);
}

namespace {

struct Segment {
    PvGePoint3d start, end;
    std::int32_t row, column, edge;
};

std::vector<Segment> segmentsOf(const PvArray<PvDbGridSegment>& segments)
{
    std::vector<Segment> out;
    for (const PvDbGridSegment& s : segments)
        out.push_back({s.start, s.end, s.row, s.column, s.edge});
    return out;
}

} // namespace

TEST(TableGrid, AnUnmergedGridHasOneSegmentAnEdgeInRowOrder)
{
    auto table = tableOf({1, 2}, {3, 4, 5});
    const auto segments = segmentsOf(pvDbTableGridSegments(*table, {}));
    // Each row: a top and a left segment a cell, then the right border; then the bottom border.
    ASSERT_EQ(segments.size(), 2u * 3 * 2 + 2 + 3);
    // Row 1, cell 1: its top from x 3 to 7 at y -1 with the properties of the inside edge above; its left down to -3.
    const Segment& top = segments[9];
    expectNear(top.start, {3, -1, 0});
    expectNear(top.end, {7, -1, 0});
    EXPECT_EQ(std::tuple(top.row, top.column, top.edge), std::tuple(0, 1, PvDbGridEdge::kInsideHorizontal));
    const Segment& left = segments[10];
    expectNear(left.start, {3, -1, 0});
    expectNear(left.end, {3, -3, 0});
    EXPECT_EQ(std::tuple(left.row, left.column, left.edge), std::tuple(1, 1, PvDbGridEdge::kInsideVertical));
    const Segment& right = segments[13];
    expectNear(right.start, {12, -1, 0});
    expectNear(right.end, {12, -3, 0});
    EXPECT_EQ(right.edge, PvDbGridEdge::kRight);
    const Segment& bottom = segments.back();
    expectNear(bottom.start, {7, -3, 0});
    expectNear(bottom.end, {12, -3, 0});
    EXPECT_EQ(std::tuple(bottom.row, bottom.column, bottom.edge), std::tuple(1, 2, PvDbGridEdge::kBottom));
    // The outer edges of the first row and column keep their own kinds.
    EXPECT_EQ(std::tuple(segments[0].row, segments[0].edge), std::tuple(0, PvDbGridEdge::kTop));
    EXPECT_EQ(std::tuple(segments[1].column, segments[1].edge), std::tuple(0, PvDbGridEdge::kLeft));
}

TEST(TableGrid, AMergedCellDrawsNothingInside)
{
    auto table = tableOf({1, 1, 1}, {1, 1, 1}, {{0, 0, 1, 1}});
    const auto segments = segmentsOf(pvDbTableGridSegments(*table, {}));
    for (const Segment& s : segments) {
        const PvGePoint3d mid = s.start + (s.end - s.start) * 0.5;
        const bool inside = mid.x > 1e-9 && mid.x < 2 - 1e-9 && mid.y < -1e-9 && mid.y > -2 + 1e-9;
        EXPECT_FALSE(inside) << mid.x << ", " << mid.y;
    }
    // The merged cell gives two top and two left segments; the grid has 4 fewer than an unmerged one.
    EXPECT_EQ(segments.size(), 3u * 3 * 2 + 3 + 3 - 4);
}

TEST(TableGrid, ADoubleEdgeGivesTwoLinesItsSpacingApart)
{
    auto table = tableOf({1, 1}, {2});
    table->setGridLineStyle(1, 0, PvDbGridEdge::kTop, 2);
    table->setGridDoubleLineSpacing(1, 0, PvDbGridEdge::kTop, 0.045);
    PvArray<PvDbGridSegment> segments;
    pvDbTableRowGridSegments(*table, {0, -1, 0}, 1, {}, segments);
    // Two top lines, then the left edge.
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_NEAR(segments[0].start.y, -1 + 0.0225, 1e-12);
    EXPECT_NEAR(segments[1].start.y, -1 - 0.0225, 1e-12);
    EXPECT_NEAR(segments[0].end.y, segments[0].start.y, 1e-12);
    // The single left edge below stops short of the double line's half spacing.
    EXPECT_NEAR(segments[2].start.y, -1 - 0.0225, 1e-12);
}

TEST(TableGrid, ADoubleRightBorderUsesItsOwnSpacing)
{
    auto table = tableOf({1}, {2});
    table->setGridLineStyle(0, 0, PvDbGridEdge::kRight, 2);
    table->setGridDoubleLineSpacing(0, 0, PvDbGridEdge::kRight, 0.1);
    table->setGridDoubleLineSpacing(0, 0, PvDbGridEdge::kTop, 0.7);
    PvArray<PvDbGridSegment> segments;
    pvDbTableRightBorderSegments(*table, {2, 0, 0}, 0, {}, segments);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_NEAR(segments[0].start.x - segments[1].start.x, 0.1, 1e-12);
}

namespace {

std::vector<std::tuple<double, double, int, int>> fragmentsOf(const PvArray<PvDbTableFragment>& fragments)
{
    std::vector<std::tuple<double, double, int, int>> out;
    for (const PvDbTableFragment& f : fragments)
        out.emplace_back(f.position.x, f.position.y, f.startRow, f.endRow);
    return out;
}

} // namespace

TEST(TableBreaking, RowsFillFragmentsUpToTheirLimit)
{
    auto table = tableOf(std::vector<double>(10, 1.0), {2, 4});
    PvDbTableBreakSettings settings;
    settings.options = PvDbTableBreakSettings::kEnabled;
    settings.heights = {4.0};
    settings.spacing = 0.5;
    // A fragment of exactly the limit does not overflow.
    EXPECT_EQ(fragmentsOf(pvDbTableBreakRows(*table, settings, {})),
              (std::vector<std::tuple<double, double, int, int>>{{0, 0, 0, 3}, {6.5, 0, 4, 7}, {13, 0, 8, 9}}));
    settings.flowDirection = PvDbTableBreakSettings::kFlowLeft;
    EXPECT_EQ(fragmentsOf(pvDbTableBreakRows(*table, settings, {})),
              (std::vector<std::tuple<double, double, int, int>>{{0, 0, 0, 3}, {-6.5, 0, 4, 7}, {-13, 0, 8, 9}}));
    // Along the rows, each fragment stands below the one before, the spacing apart.
    settings.flowDirection = PvDbTableBreakSettings::kFlowAlongRows;
    EXPECT_EQ(fragmentsOf(pvDbTableBreakRows(*table, settings, {})),
              (std::vector<std::tuple<double, double, int, int>>{{0, 0, 0, 3}, {0, -4.5, 4, 7}, {0, -9, 8, 9}}));
    settings.options = 0;
    EXPECT_TRUE(pvDbTableBreakRows(*table, settings, {}).empty());
}

TEST(TableBreaking, WithoutALimitEveryGroupIsAFragmentAndMergedRowsStayTogether)
{
    auto table = tableOf({1, 1, 1, 1}, {1, 1}, {{1, 1, 2, 1}});
    PvDbTableBreakSettings settings;
    settings.options = PvDbTableBreakSettings::kEnabled;
    settings.spacing = 0.99;
    EXPECT_EQ(pvDbTableRowGroupEnd(*table, 1), 2);
    EXPECT_EQ(fragmentsOf(pvDbTableBreakRows(*table, settings, {})),
              (std::vector<std::tuple<double, double, int, int>>{{0, 0, 0, 0}, {2.99, 0, 1, 2}, {5.98, 0, 3, 3}}));
}

TEST(TableBreaking, TitleAndHeaderRowsRepeatAndTheFirstOverflowStays)
{
    TestDatabase drawing;
    auto table = tableOf(std::vector<double>(8, 1.0), {3});
    table->setTableStyleId(drawing.add<PvDbTableStyle>());
    table->setCellStyle(0, -1, u"_TITLE");
    table->setCellStyle(1, -1, u"_HEADER");
    table->setCellStyle(7, -1, u"_HEADER");
    PvDbTableBreakSettings settings;
    settings.options = PvDbTableBreakSettings::kEnabled | PvDbTableBreakSettings::kRepeatTopRows;
    settings.heights = {4.0};
    const PvDbRepeatedRows repeated = pvDbTableRepeatedRows(*table, settings);
    EXPECT_EQ(std::tuple(repeated.top, repeated.bottom), std::tuple(2, 0));
    // Rows 2 and 3 fill the first fragment with the repeated 2; row 4 overflows it once and stays.
    EXPECT_EQ(fragmentsOf(pvDbTableBreakRows(*table, settings, {})),
              (std::vector<std::tuple<double, double, int, int>>{{0, 0, 2, 4}, {3, 0, 5, 6}, {6, 0, 7, 7}}));
    settings.options |= PvDbTableBreakSettings::kRepeatBottomRows;
    EXPECT_EQ(pvDbTableRepeatedRows(*table, settings).bottom, 1);
}

TEST(TableGeometry, CellCornersSpanTheMergeAndFollowTheFlowAndFragments)
{
    auto table = tableOf({1, 2, 3}, {2, 4}, {{1, 0, 2, 1}});
    const PvArray<PvDbTableFragment> none;
    auto corners = pvDbTableCellCorners(*table, 0, 0, none);
    expectNear(corners[0], {0, 0, 0});
    expectNear(corners[1], {2, 0, 0});
    expectNear(corners[2], {0, -1, 0});
    expectNear(corners[3], {2, -1, 0});
    corners = pvDbTableCellCorners(*table, 1, 0, none);
    expectNear(corners[0], {0, -1, 0});
    expectNear(corners[3], {6, -6, 0});
    table->setFlowDirection(1);
    corners = pvDbTableCellCorners(*table, 1, 0, none);
    expectNear(corners[0], {0, 6, 0});
    expectNear(corners[3], {6, 1, 0});
    table->setFlowDirection(0);
    const PvArray<PvDbTableFragment> fragments = {{{0, 0, 0}, 0, 0}, {{10, 0, 0}, 1, 2}};
    corners = pvDbTableCellCorners(*table, 1, 0, fragments);
    expectNear(corners[0], {10, 0, 0});
    expectNear(corners[3], {16, -5, 0});
}
