#include "kernel/db/entities/table/PvDbTable.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/table/PvDbTableBlock.h"
#include "kernel/db/objects/tablestyles/PvDbTableStyle.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

using RowType = PvDbTableRowType;

/// A table outside the drawing, of its own style, with rows of the cell styles given.
class TableInterface : public testing::Test, public TestDatabase
{
protected:
    TableInterface() { database->initialize(); }

    PvDbTablePtr tableOf(std::uint32_t rows, std::uint32_t columns, std::vector<PvStringView> rowStyles = {})
    {
        PvDbLegacyTable legacy;
        legacy.tableStyleId = pvCreate<PvDbTableStyle>()->addToDatabase(
            *database, PvString::fromUtf8("Rooms " + std::to_string(++m_styles)));
        legacy.numRows = rows;
        legacy.numColumns = columns;
        legacy.resizeGrid();
        std::ranges::fill(legacy.rowHeights, 1.0);
        std::ranges::fill(legacy.columnWidths, 2.0);
        auto table = pvCreate<PvDbTable>();
        table->applyDatabaseDefaults(database.get());
        table->setLegacy(std::move(legacy));
        for (std::size_t row = 0; row < rowStyles.size(); ++row)
            table->editableContent().setCellStyle(static_cast<std::int32_t>(row), -1, rowStyles[row]);
        return table;
    }

    static std::vector<std::string> rowStylesOf(const PvDbTable& table)
    {
        std::vector<std::string> styles;
        for (std::int32_t row = 0; row < table.content().rowCount(); ++row)
            styles.push_back(table.content().cellStyle(row, -1).toUtf8());
        return styles;
    }

private:
    int m_styles = 0;
};

} // namespace

// A new total scales the columns or rows in proportion, or shares itself out when they add up to nothing; totals,
// sizes and counts of 0 or less are refused, also by a table without columns or rows.
TEST_F(TableInterface, WidthsAndHeightsTakeNewTotals)
{
    const PvDbTablePtr table = tableOf(3, 2);
    table->setColumnWidth(0u, 1.0);
    table->setColumnWidth(1u, 3.0);
    table->setWidth(8.0);
    EXPECT_DOUBLE_EQ(table->columnWidth(0), 2.0);
    EXPECT_DOUBLE_EQ(table->columnWidth(1), 6.0);
    table->editableContent().setColumnWidth(0, 0.0);
    table->editableContent().setColumnWidth(1, 0.0);
    table->setWidth(8.0);
    EXPECT_DOUBLE_EQ(table->columnWidth(0), 4.0);
    EXPECT_DOUBLE_EQ(table->width(), 8.0);
    table->setHeight(6.0);
    EXPECT_DOUBLE_EQ(table->rowHeight(2), 2.0);

    EXPECT_EQ(errorOf([&] { table->setRowHeight(0.0); }), PvResult::InvalidInput);
    EXPECT_EQ(errorOf([&] { table->setColumnWidth(1u, -1.0); }), PvResult::InvalidInput);
    EXPECT_EQ(errorOf([&] { table->setRowCount(0); }), PvResult::InvalidInput);
    EXPECT_EQ(errorOf([&] { table->setWidth(0.0); }), PvResult::InvalidInput);
    EXPECT_DOUBLE_EQ(table->rowHeight(0), 2.0);

    const PvDbTablePtr empty = tableOf(0, 0);
    EXPECT_EQ(empty->columnCount(), 0u);
    EXPECT_EQ(errorOf([&] { empty->setWidth(8.0); }), PvResult::InvalidInput);
    EXPECT_EQ(errorOf([&] { empty->setHeight(8.0); }), PvResult::InvalidInput);

    table->setRowCount(5);
    table->setColumnCount(4);
    EXPECT_EQ(table->rowCount(), 5u);
    EXPECT_EQ(table->columnCount(), 4u);
}

// Inserted columns and rows take the size given, negative too; a size of nothing is refused.
TEST_F(TableInterface, InsertedColumnsAndRowsTakeTheirSize)
{
    const PvDbTablePtr table = tableOf(2, 2);
    table->insertColumns(1, -2.0, 2);
    EXPECT_EQ(table->columnCount(), 4u);
    EXPECT_DOUBLE_EQ(table->columnWidth(1), -2.0);
    EXPECT_DOUBLE_EQ(table->columnWidth(2), -2.0);
    EXPECT_DOUBLE_EQ(table->columnWidth(3), 2.0);
    EXPECT_EQ(errorOf([&] { table->insertColumns(1, 0.0, 1); }), PvResult::InvalidInput);
    table->insertRows(0, 0.5, 1);
    EXPECT_DOUBLE_EQ(table->rowHeight(0), 0.5);
    table->deleteRows(0, 1);
    table->deleteColumns(1, 2);
    EXPECT_EQ(table->rowCount(), 2u);
    EXPECT_EQ(table->columnCount(), 2u);
}

// Title and header rows are known by their cell styles, and suppressing them renames the styles of the first rows.
TEST_F(TableInterface, TitleAndHeaderRowsComeAndGoByTheirStyles)
{
    const PvDbTablePtr table =
        tableOf(4, 1, {RowType::kTitleStyle, RowType::kHeaderStyle, RowType::kDataStyle, RowType::kDataStyle});
    EXPECT_FALSE(table->isTitleSuppressed());
    EXPECT_FALSE(table->isHeaderSuppressed());
    EXPECT_EQ(table->rowType(1), RowType::kHeader);
    table->suppressTitleRow(true);
    EXPECT_EQ(rowStylesOf(*table), (std::vector<std::string>{"_HEADER", "_DATA", "_DATA", "_DATA"}));
    table->suppressTitleRow(false);
    EXPECT_EQ(rowStylesOf(*table), (std::vector<std::string>{"_TITLE", "_HEADER", "_DATA", "_DATA"}));
    table->suppressHeaderRow(true);
    EXPECT_TRUE(table->isHeaderSuppressed());
    EXPECT_EQ(rowStylesOf(*table), (std::vector<std::string>{"_TITLE", "_DATA", "_DATA", "_DATA"}));

    const PvDbTablePtr single = tableOf(1, 1, {RowType::kTitleStyle});
    EXPECT_FALSE(single->isHeaderSuppressed());
    single->suppressHeaderRow(false);
    EXPECT_EQ(rowStylesOf(*single), std::vector<std::string>{"_TITLE"});
}

// A property by row type reads the first row of the type, or a default without one, and is set in the title and
// header rows that exist and in every data row.
TEST_F(TableInterface, PropertiesByRowTypeFindTheirRows)
{
    const PvDbTablePtr table =
        tableOf(4, 2, {RowType::kTitleStyle, RowType::kDataStyle, RowType::kHeaderStyle, RowType::kDataStyle});
    // Only the first two rows are looked at for the header.
    EXPECT_EQ(table->rowIndexForRowType(RowType::kHeader), -1);
    table->setTextHeight(0.7, RowType::kHeader);
    EXPECT_DOUBLE_EQ(table->textHeight(RowType::kHeader), 0.0);
    table->setTextHeight(0.4, RowType::kData);
    EXPECT_DOUBLE_EQ(table->content().textHeight(1, -1), 0.4);
    EXPECT_DOUBLE_EQ(table->content().textHeight(3, -1), 0.4);
    EXPECT_NE(table->content().textHeight(2, -1), 0.4);
    EXPECT_DOUBLE_EQ(table->textHeight(RowType::kData), 0.4);

    table->setAlignment(5, RowType::kTitle);
    EXPECT_EQ(table->alignment(RowType::kTitle), 5);
    const PvDbTablePtr plain = tableOf(2, 1, {RowType::kDataStyle, RowType::kDataStyle});
    EXPECT_EQ(plain->alignment(RowType::kTitle), 1);
    EXPECT_TRUE(plain->isBackgroundColorNone(RowType::kTitle));
    // Without a row of the type, the style answers for the grid.
    const auto style = plain->tableStyle().safeOpenObject<PvDbTableStyle>();
    EXPECT_EQ(plain->edgeLineWeight(1, RowType::kTitle), style->gridLineweight(1, RowType::kTitle));

    table->setBackgroundColorNone(1, 1, true);
    EXPECT_TRUE(table->isBackgroundColorNone(1, 1));
    table->setBackgroundColorNone(1, 1, false);
    EXPECT_EQ(table->backgroundColor(1, 1), PvCmColor::fromIndex(0));
}

// Text rotations are kept in quarter turns, and any angle between them counts as none.
TEST_F(TableInterface, TextRotationsAreQuarterTurns)
{
    const PvDbTablePtr table = tableOf(1, 1);
    table->setText(0, 0, u"Bolt");
    const struct {
        double angle;
        std::int32_t turns;
    } cases[] = {{0.0, 0},
                 {std::numbers::pi / 2, 1},
                 {-std::numbers::pi, 2},
                 {std::numbers::pi, 2},
                 {3 * std::numbers::pi / 2, 3},
                 {1.0, 0}};
    for (const auto& c : cases) {
        table->setBlockRotation(0, 0, c.angle);
        EXPECT_EQ(table->textRotation(0, 0), c.turns) << c.angle;
    }
    table->setTextRotation(0, 0, 3);
    EXPECT_DOUBLE_EQ(table->blockRotation(0, 0), 3 * std::numbers::pi / 2);
    table->setTextRotation(0, 0, 7);
    EXPECT_DOUBLE_EQ(table->blockRotation(0, 0), 0.0);
}

// A cell without contents is a text cell, and takes a type only while it is empty.
TEST_F(TableInterface, CellTypesComeFromTheContents)
{
    const PvDbTablePtr table = tableOf(1, 2);
    table->deleteContents(0, 0);
    EXPECT_EQ(table->content().contentCount(0, 0), 0);
    EXPECT_EQ(table->cellType(0, 0), PvDbCellType::kText);
    table->setCellType(0, 0, PvDbCellType::kBlock);
    EXPECT_EQ(table->content().contentCount(0, 0), 1);
    EXPECT_EQ(table->cellType(0, 0), PvDbCellType::kBlock);
    table->setText(0, 1, u"Kitchen");
    table->setCellType(0, 1, PvDbCellType::kBlock);
    EXPECT_EQ(table->cellType(0, 1), PvDbCellType::kText);
    EXPECT_EQ(table->text(0, 1), u"Kitchen");
}

// A merge may take in the ranges at its corners but never cut one.
TEST_F(TableInterface, MergesTakeInRangesAtTheirCornersAndNeverCutThem)
{
    const PvDbTablePtr table = tableOf(3, 3);
    table->mergeCells(0, 0, 0, 1);
    table->mergeCells(0, 1, 0, 1);
    PvMergedRange range;
    ASSERT_TRUE(table->isMergedCell(1, 1, &range));
    EXPECT_EQ(range, (PvMergedRange{0, 0, 1, 1}));
    EXPECT_EQ(table->content().mergedRanges().size(), 1u);
    EXPECT_TRUE(table->isMergedCell(0, 0));

    const PvDbTablePtr other = tableOf(3, 3);
    other->mergeCells(1, 2, 1, 2);
    EXPECT_EQ(errorOf([&] { other->mergeCells(0, 1, 0, 1); }), PvResult::InvalidInput);
    EXPECT_EQ(errorOf([&] { other->mergeCells(0, 3, 0, 0); }), PvResult::InvalidInput);
    other->mergeCells(2, 2, 1, 1);
    EXPECT_EQ(other->content().mergedRanges().size(), 1u);
    other->unmergeCells(2, 0, 2, 0);
    EXPECT_FALSE(other->isMergedCell(1, 1));
}

namespace {

PvTableVariant overrideValue(PvVariant value)
{
    return PvTableVariant(std::move(value));
}

} // namespace

// A legacy property is the cell's override, else the table's for the row type, else the style's; an override of
// the wrong kind is passed over for the style's value, and reported once.
TEST_F(TableInterface, LegacyPropertiesFallBackFromCellToRowTypeToStyle)
{
    const PvDbTablePtr table = tableOf(3, 2);
    table->tableStyle().safeOpenObject<PvDbTableStyle>(PvDbOpenMode::Write)->setTextHeight(0.3, RowType::kAll);
    PvDbLegacyTable legacy = table->legacy();
    pvDbSetTableOverride(legacy.tableOverrides, 23, overrideValue(PvVariant(0.5)));        // data rows' height
    pvDbSetTableOverride(legacy.tableOverrides, 21, overrideValue(PvVariant(true)));       // title: wrong kind
    pvDbSetTableOverride(legacy.tableOverrides, 112 + 2, overrideValue(PvVariant(false))); // data bottom hidden
    pvDbSetTableOverride(legacy.cells[2][0].overrides, 135, overrideValue(PvVariant(0.8)));
    legacy.cells[2][1].cellType = PvDbLegacyTableCell::kBlock;
    pvDbSetTableOverride(legacy.cells[2][1].overrides, 135, overrideValue(PvVariant(0.9)));
    host.warnings.clear();
    table->setLegacy(std::move(legacy));

    EXPECT_DOUBLE_EQ(table->legacyTextHeight(RowType::kData), 0.5);
    EXPECT_EQ(table->legacyRowType(0), RowType::kTitle);
    EXPECT_EQ(table->legacyRowType(1), RowType::kHeader);
    EXPECT_DOUBLE_EQ(table->legacyCellTextHeight(2, 0), 0.8);
    EXPECT_DOUBLE_EQ(table->legacyCellTextHeight(2, 1), 0.5) << "a block cell has no text height of its own";
    EXPECT_DOUBLE_EQ(table->legacyCellTextHeight(1, 0), 0.3);
    EXPECT_EQ(table->legacyGridVisibility(4, RowType::kData), 1);
    EXPECT_EQ(table->tableOverrideCodes(), (PvArray<std::int32_t>{23, 21, 114}));

    EXPECT_DOUBLE_EQ(table->legacyTextHeight(RowType::kTitle), 0.3);
    EXPECT_DOUBLE_EQ(table->legacyCellTextHeight(0, 0), 0.3);
    EXPECT_EQ(host.warnings.size(), 1u);
}

// Suppressing the title row makes the first row the header, and the second a data row.
TEST_F(TableInterface, LegacyRowTypesFollowTheSuppressedRows)
{
    const PvDbTablePtr table = tableOf(3, 1);
    PvDbLegacyTable legacy = table->legacy();
    pvDbSetTableOverride(legacy.tableOverrides, 1, overrideValue(PvVariant(true)));
    table->setLegacy(legacy);
    EXPECT_EQ(table->legacyRowType(0), RowType::kHeader);
    EXPECT_EQ(table->legacyRowType(1), RowType::kData);
    pvDbSetTableOverride(legacy.tableOverrides, 2, overrideValue(PvVariant(true)));
    table->setLegacy(std::move(legacy));
    EXPECT_EQ(table->legacyRowType(0), RowType::kData);
}

// The content's own settings of a cell give the codes of the overrides that the entity's form has for them.
TEST_F(TableInterface, CellOverrideCodesComeFromTheContentsFormats)
{
    // Cells made through the table, not converted from the entity's form, which sets every edge.
    const PvDbTablePtr table = tableOf(0, 0);
    table->setRowCount(2);
    table->setColumnCount(2);
    table->setAlignment(1, 1, 5);
    table->setTextHeight(1, 1, 0.4);
    table->editableContent().setGridColor(1, 1, 1 | 8, PvCmColor::fromIndex(3));
    EXPECT_EQ(table->cellOverrideCodes(1, 1), (PvArray<std::int32_t>{130, 135, 136, 139}));
    EXPECT_TRUE(table->cellOverrideCodes(0, 0).empty());
}

// The content built from the entity's form names its rows by their types, and takes the margins, text heights and
// edges that the overrides and the style give; an edge that the neighbour holds comes from there.
TEST_F(TableInterface, TheEntitysFormBuildsTheContentsProperties)
{
    const PvDbTablePtr table = tableOf(3, 2);
    PvDbLegacyTable legacy = table->legacy();
    pvDbSetTableOverride(legacy.tableOverrides, 1, overrideValue(PvVariant(true))); // title suppressed
    pvDbSetTableOverride(legacy.tableOverrides, 4, overrideValue(PvVariant(0.25))); // horizontal margin
    pvDbSetTableOverride(legacy.tableOverrides, 22, overrideValue(PvVariant(0.7))); // header text height
    // The right edge of (1, 0) is hidden, and (1, 1) holds it as its left edge.
    legacy.cells[1][0].edgeFlags = PvDbCellEdge::kRight;
    pvDbSetTableOverride(legacy.cells[1][0].overrides, 145, overrideValue(PvVariant(false)));
    legacy.cells[1][1].edgeFlags = legacy.cells[1][1].virtualEdgeFlags = PvDbCellEdge::kLeft;
    table->setLegacy(std::move(legacy));

    EXPECT_EQ(rowStylesOf(*table), (std::vector<std::string>{"_HEADER", "_DATA", "_DATA"}));
    EXPECT_DOUBLE_EQ(table->horizontalCellMargin(), 0.25);
    EXPECT_DOUBLE_EQ(table->content().margin(-1, -1, 8), 0.25);
    EXPECT_DOUBLE_EQ(table->textHeight(0, 1), 0.7);
    EXPECT_EQ(table->legacyEdgeVisibility(1, 1, PvDbCellEdge::kLeft), 1);
    EXPECT_EQ(table->content().gridVisibility(1, 0, static_cast<std::int32_t>(PvGridLineKind::Right)), 1);
    EXPECT_EQ(table->content().gridVisibility(1, 1, static_cast<std::int32_t>(PvGridLineKind::Left)), 1);
    EXPECT_EQ(table->content().gridVisibility(0, 0, static_cast<std::int32_t>(PvGridLineKind::Right)), 0);
}

// A pick finds the cell under the point seen along the view, measured from the table's position along its
// direction and across it as the rows flow; a grid line within the apertures of a border; and in a cell of
// several contents stacked across, the one under the point.
TEST_F(TableInterface, APickFindsTheCellTheGridLineOrTheContentUnderThePoint)
{
    const PvDbTablePtr table = tableOf(3, 2);
    table->setPosition({10, 20, 0});
    const PvGeVector3d down = -PvGeVector3d::kZAxis;
    struct Case {
        const char* what;
        PvGePoint3d point;
        PvGeVector3d view;
        double aperture;
        PvDbTableHit hit;
    };
    for (const Case& c : {
             Case{"the first cell", {10.5, 19.5, 5}, down, 0.0, {0, 0, 0, PvDbTableHit::kCell}},
             Case{"on the line between rows, the lower row", {13, 19, 5}, down, 0.0, {1, 1, 0, PvDbTableHit::kCell}},
             Case{"near a border", {11.95, 18.5, 5}, down, 0.1, {-1, -1, 0, PvDbTableHit::kGridLine}},
             Case{"below the last row", {11, 16.5, 5}, down, 0.0, {}},
             Case{"a view along the plane", {11, 19.5, 5}, PvGeVector3d::kXAxis, 0.0, {}},
         }) {
        SCOPED_TRACE(c.what);
        const PvDbTableHit hit = table->hitTestContent(c.point, c.view, c.aperture, c.aperture);
        EXPECT_EQ(hit.row, c.hit.row);
        EXPECT_EQ(hit.column, c.hit.column);
        EXPECT_EQ(hit.kind, c.hit.kind);
    }

    // Rows that flow up run upwards from the position.
    table->setFlowDirection(1);
    EXPECT_EQ(table->hitTestContent({10.5, 21.5, 0}, down, 0, 0).row, 1);

    PvDbTableContent& cells = table->editableContent();
    cells.setText(2, 0, u"a");
    cells.setText(2, 0, 1, u"b");
    cells.setContentLayout(2, 0, 2);
    table->setFlowDirection(0);
    EXPECT_EQ(table->hitTestContent({10.01, 17.5, 0}, down, 0, 0).contentIndex, 0);
    EXPECT_EQ(table->hitTestContent({11.99, 17.5, 0}, down, 0, 0).contentIndex, 1);
}

namespace {

void expectPointsNear(const std::array<PvGePoint3d, 4>& actual, const std::array<PvGePoint3d, 4>& expected)
{
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(actual[i].distanceTo(expected[i]), 0.0, 1e-9);
    }
}

} // namespace

// A cell's corners lie over its merged span, in the world of the table's position and direction, pulled inwards
// by the margins when asked; its content is anchored as its alignment says. A cell beyond the grid is refused.
TEST_F(TableInterface, CellCornersAndAnchorsLieInTheWorld)
{
    const PvDbTablePtr table = tableOf(3, 2);
    table->setVerticalCellMargin(0.1);
    table->setHorizontalCellMargin(0.2);
    expectPointsNear(table->cellCornerPoints(0, 0, true), {{{0, 0, 0}, {2, 0, 0}, {0, -1, 0}, {2, -1, 0}}});
    // The margin of kind 1 insets along the columns, that of kind 2 across the rows.
    expectPointsNear(table->cellCornerPoints(0, 0, false),
                     {{{0.1, -0.2, 0}, {1.9, -0.2, 0}, {0.1, -0.8, 0}, {1.9, -0.8, 0}}});
    table->mergeCells(1, 2, 0, 1);
    expectPointsNear(table->cellCornerPoints(1, 0, true), {{{0, -1, 0}, {4, -1, 0}, {0, -3, 0}, {4, -3, 0}}});

    // Turned a quarter about its position at (10, 20): the columns run up the Y axis, the rows towards +X.
    table->setPosition({10, 20, 0});
    table->setDirection(PvGeVector3d::kYAxis);
    expectPointsNear(table->cellCornerPoints(0, 1, true), {{{10, 22, 0}, {10, 24, 0}, {11, 22, 0}, {11, 24, 0}}});
    table->setAlignment(0, 1, 5); // middle centre
    EXPECT_NEAR(table->cellAnchorPoint(0, 1).distanceTo({10.5, 23, 0}), 0.0, 1e-9);
    table->setAlignment(0, 1, 1); // top left, inside the margins
    EXPECT_NEAR(table->cellAnchorPoint(0, 1).distanceTo({10.2, 22.1, 0}), 0.0, 1e-9);

    for (const auto& [row, column] : {std::pair{3, 0}, std::pair{0, 2}, std::pair{-1, 0}}) {
        try {
            table->cellCornerPoints(row, column, true);
            ADD_FAILURE() << row << ", " << column;
        } catch (const PvError& error) {
            EXPECT_EQ(error.code(), PvResult::InvalidInput);
        }
        EXPECT_THROW(table->cellAnchorPoint(row, column), PvError);
    }
}

// A pick of one cell gives the top-left cell of its merge and the table's path; a miss is an empty selection
// unless the caller accepts it. A window spans the two cells, or runs from the first cell to the table's sides
// on which the second point lies outside it, widened by the merges at the sub-selection's corners.
TEST_F(TableInterface, PicksGiveACellOrARangeOfCells)
{
    const PvDbTablePtr table = tableOf(3, 2); // rows 1 high down from y 0, columns 2 wide
    const PvGeVector3d down = -PvGeVector3d::kZAxis;
    table->mergeCells(1, 2, 1, 1);
    PvArray<PvDbFullSubentPath> selection;
    PvDbCellIndex cell;
    EXPECT_EQ(table->pickCellAtPoint({3, -2.5, 4}, down, false, cell, &selection), PvResult::Ok);
    EXPECT_EQ(cell, (PvDbCellIndex{1, 1}));
    EXPECT_EQ(selection.size(), 1u);
    EXPECT_EQ(table->pickCellAtPoint({5, -2.5, 0}, down, false, cell, &selection), PvResult::SubSelectionSetEmpty);
    EXPECT_EQ(selection.size(), 1u);
    EXPECT_EQ(table->pickCellAtPoint({5, -2.5, 0}, down, true, cell), PvResult::Ok);
    EXPECT_EQ(cell, (PvDbCellIndex{0, 0}));

    struct Case {
        const char* what;
        PvGePoint3d second;
        PvMergedRange range;
    };
    const PvGePoint3d first{1, -1.5, 0}; // cell (1, 0)
    for (const Case& c : {
             Case{"a second cell", {1, -0.5, 0}, {0, 0, 1, 0}},
             Case{"beyond the far corner", {9, -9, 0}, {1, 0, 2, 1}},
             Case{"before the origin on both axes", {-1, 1, 0}, {0, 0, 1, 0}},
             Case{"beyond the last column, by row 0", {9, -0.5, 0}, {0, 0, 1, 1}},
             Case{"below the last row, by column 1", {3, -9, 0}, {1, 0, 2, 1}},
         }) {
        SCOPED_TRACE(c.what);
        PvMergedRange range;
        EXPECT_EQ(table->pickCellsInWindow(first, c.second, down, range), PvResult::Ok);
        EXPECT_EQ(range, c.range);
    }
    PvMergedRange range;
    EXPECT_EQ(table->pickCellsInWindow({-1, 1, 0}, {1, -1, 0}, down, range), PvResult::OutOfRange);
    EXPECT_EQ(table->pickCellsInWindow(first, {1, -1, 0}, PvGeVector3d::kXAxis, range), PvResult::OutOfRange);

    // A sub-selection that ends in the merge takes a window to the merge's last row and column.
    ASSERT_EQ(table->setSubSelection(0, 1, 0, 1), PvResult::Ok);
    EXPECT_EQ(table->pickCellsInWindow({1, -0.5, 0}, {1, -1.5, 0}, down, range), PvResult::Ok);
    EXPECT_EQ(range, (PvMergedRange{0, 0, 2, 1}));
    selection.clear();
    EXPECT_TRUE(table->addSubSelectionPath(selection));
    EXPECT_EQ(selection.size(), 1u);
}

// The sub-selection holds its corners in order, widened to the merges at them, and refuses a cell beyond the
// grid. A step leaves a merged sub-selection by its side, wraps at the row's ends and stops at the table's.
TEST_F(TableInterface, TheSubSelectionStepsCellByCell)
{
    const PvDbTablePtr table = tableOf(3, 3);
    table->mergeCells(1, 2, 1, 2);
    PvMergedRange range;
    EXPECT_FALSE(table->hasSubSelection());
    EXPECT_EQ(table->subSelection(range), PvResult::SubSelectionSetEmpty);
    EXPECT_EQ(table->setSubSelection(0, 3, 0, 0), PvResult::InvalidInput);
    EXPECT_EQ(table->setSubSelection(-1, 0, 0, 0), PvResult::InvalidInput);
    EXPECT_FALSE(table->hasSubSelection());
    ASSERT_EQ(table->setSubSelection(2, 0, 1, 0), PvResult::Ok);
    ASSERT_EQ(table->subSelection(range), PvResult::Ok);
    EXPECT_EQ(range, (PvMergedRange{0, 0, 2, 2}));
    table->clearSubSelection();
    EXPECT_FALSE(table->hasSubSelection());

    struct Case {
        const char* what;
        PvDbCellStep step;
        PvDbCellIndex from;
        PvResult result;
        PvDbCellIndex to;
    };
    for (const Case& c : {
             Case{"right", PvDbCellStep::Right, {0, 0}, PvResult::Ok, {0, 1}},
             Case{"right from the last column", PvDbCellStep::Right, {0, 2}, PvResult::Ok, {1, 0}},
             Case{"right into a merge", PvDbCellStep::Right, {1, 0}, PvResult::Ok, {1, 1}},
             Case{"right from the last cell", PvDbCellStep::Right, {2, 2}, PvResult::InvalidInput, {2, 2}},
             Case{"left from column 0", PvDbCellStep::Left, {1, 0}, PvResult::Ok, {0, 0}},
             Case{"left from the first cell", PvDbCellStep::Left, {0, 0}, PvResult::InvalidInput, {0, 0}},
             Case{"up from row 0", PvDbCellStep::Up, {0, 1}, PvResult::InvalidInput, {0, 1}},
             Case{"down from the last row", PvDbCellStep::Down, {2, 0}, PvResult::InvalidInput, {2, 0}},
             Case{"a negative cell", PvDbCellStep::Down, {-1, 0}, PvResult::InvalidInput, {-1, 0}},
         }) {
        SCOPED_TRACE(c.what);
        PvDbCellIndex cell = c.from;
        EXPECT_EQ(table->stepSubSelection(c.step, cell), c.result);
        EXPECT_EQ(cell, c.to);
    }

    // With the merge sub-selected, a step leaves it by the side it goes to.
    ASSERT_EQ(table->setSubSelection(1, 1, 1, 1), PvResult::Ok);
    PvArray<PvDbFullSubentPath> selection;
    PvDbCellIndex cell{1, 1};
    EXPECT_EQ(table->stepSubSelection(PvDbCellStep::Right, cell, &selection), PvResult::Ok);
    EXPECT_EQ(cell, (PvDbCellIndex{2, 0}));
    EXPECT_EQ(selection.size(), 1u);
    cell = {1, 1};
    EXPECT_EQ(table->stepSubSelection(PvDbCellStep::Up, cell), PvResult::Ok);
    EXPECT_EQ(cell, (PvDbCellIndex{0, 1}));
    cell = {1, 1};
    EXPECT_EQ(table->stepSubSelection(PvDbCellStep::Down, cell), PvResult::InvalidInput);
}

// A table moves, turns and mirrors by its position, direction and normal, scales every size that it stores with
// a uniform scaling, and refuses any other, changing nothing.
TEST_F(TableInterface, TransformsMoveTurnAndScaleTheTable)
{
    struct Case {
        const char* what;
        PvGeMatrix3d xform;
        PvResult result;
        PvGePoint3d position;
        PvGeVector3d direction;
        double factor;
    };
    for (const Case& c : {
             Case{"a move", PvGeMatrix3d::translation({5, 0, 1}), PvResult::Ok, {6, 2, 1}, PvGeVector3d::kXAxis, 1},
             Case{"a quarter turn",
                  PvGeMatrix3d::rotation(std::numbers::pi / 2, PvGeVector3d::kZAxis),
                  PvResult::Ok,
                  {-2, 1, 0},
                  PvGeVector3d::kYAxis,
                  1},
             Case{"a scaling by 2", PvGeMatrix3d::scaling(2.0), PvResult::Ok, {2, 4, 0}, PvGeVector3d::kXAxis, 2},
             Case{"a mirror", PvGeMatrix3d::scaling({-1, 1, 1}), PvResult::Ok, {-1, 2, 0}, -PvGeVector3d::kXAxis, 1},
             Case{"a scaling along X alone",
                  PvGeMatrix3d::scaling({2, 1, 1}),
                  PvResult::CannotTransformByNonUniformScalingMatrix,
                  {1, 2, 0},
                  PvGeVector3d::kXAxis,
                  1},
         }) {
        SCOPED_TRACE(c.what);
        const PvDbTablePtr table = tableOf(3, 2);
        table->setPosition({1, 2, 0});
        table->setVerticalCellMargin(0.1);
        table->setTextHeight(1, 1, 0.3);
        EXPECT_EQ(table->transformBy(c.xform), c.result);
        EXPECT_NEAR(table->position().distanceTo(c.position), 0.0, 1e-9);
        EXPECT_NEAR((table->direction() - c.direction).length(), 0.0, 1e-9);
        EXPECT_NEAR((table->normal() - PvGeVector3d::kZAxis).length(), 0.0, 1e-9);
        EXPECT_DOUBLE_EQ(table->rowHeight(2), 1.0 * c.factor);
        EXPECT_DOUBLE_EQ(table->columnWidth(1), 2.0 * c.factor);
        EXPECT_DOUBLE_EQ(table->verticalCellMargin(), 0.1 * c.factor);
        EXPECT_DOUBLE_EQ(table->textHeight(1, 1), 0.3 * c.factor);
    }
}

// A 2 x 2 merge anchored at (1, 1) spans two rows and two columns from its anchor and none from the cells it covers.
TEST_F(TableInterface, MergeSpansCountFromTheAnchor)
{
    const PvDbTablePtr table = tableOf(3, 3);
    table->mergeCells(1, 2, 1, 2);
    EXPECT_EQ(table->mergedRowSpan(1, 1), 2u);
    EXPECT_EQ(table->mergedColumnSpan(1, 1), 2u);
    EXPECT_EQ(table->mergedRowSpan(2, 2), 0u);
    EXPECT_EQ(table->mergedColumnSpan(2, 2), 0u);
    EXPECT_EQ(table->mergedRowSpan(0, 0), 1u);
    for (std::uint32_t r = 0; r < 3; ++r) {
        for (std::uint32_t c = 0; c < 3; ++c)
            EXPECT_EQ(table->isCoveredByMerge(r, c), r >= 1 && c >= 1 && (r != 1 || c != 1)) << r << ", " << c;
    }
}
