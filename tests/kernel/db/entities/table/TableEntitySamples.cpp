#include "kernel/db/entities/table/PvDbTable.h"
#include "kernel/db/entities/table/PvDbTableGeometry.h"
#include "tests/kernel/db/ClassSamples.h"

void addTableEntitySamples(ClassSamples& samples)
{
    // What both file forms keep: the grid, its sizes, the texts and a merge.
    samples.add<PvDbTable>([](PvDbTable& table, TestDatabase&) {
        PvDbLegacyTable legacy;
        legacy.numRows = 2;
        legacy.numColumns = 2;
        legacy.resizeGrid();
        legacy.rowHeights = {1.25, 0.5};
        legacy.columnWidths = {3.0, 2.5};
        legacy.cells[0][0].value.setString(u"Parts");
        legacy.cells[0][0].mergedWidth = 2;
        legacy.cells[0][1].merged = true;
        legacy.cells[1][1].value.setString(u"Bolt");
        table.setLegacy(std::move(legacy));
    });
    samples.add<PvDbTableGeometry>([](PvDbTableGeometry& geometry, TestDatabase&) {
        PvArray<PvArray<PvTableCellGeometry>> cells(1, PvArray<PvTableCellGeometry>(2));
        cells[0][0] = {.flags = 3, .width = 2.5, .height = 0.75};
        cells[0][1].contents.push_back({.vector1 = {1, 0, 0}, .vector2 = {0, 1, 0}, .number1 = 0.5, .number4 = 4});
        geometry.setCells(1, 2, std::move(cells));
    });
}
