// The tables of real drawings published as DWG and DXF twins, and in several versions, answer alike for every cell:
// what a DWG file of 2010 or later keeps as the table's content, and what older files and every DXF file keep as its
// rows of cells, give the same texts, heights, alignments, colours, styles, merges and edges.
#include "app/convert/DrawingFile.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/table/PvDbTable.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/support/RealDrawings.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

/// Row types as tables number them.
constexpr std::int32_t kRowTypes[] = {1, 2, 4};
/// Cell edges: top, right, bottom, left.
constexpr std::uint8_t kEdges[] = {1, 2, 4, 8};

/// What the table answers of itself and of each of its cells, a line each.
std::string described(const PvDbTable& table)
{
    std::ostringstream text;
    text << table.rowCount() << " by " << table.columnCount() << ", title suppressed " << table.isTitleSuppressed()
         << ", header suppressed " << table.isHeaderSuppressed() << '\n';
    for (const std::int32_t type : kRowTypes) {
        text << "rows of type " << type << ": height " << table.textHeight(type) << ", alignment "
             << table.alignment(type) << ", no background " << table.isBackgroundColorNone(type) << '\n';
    }
    for (std::uint32_t row = 0; row < table.rowCount(); ++row) {
        for (std::uint32_t column = 0; column < table.columnCount(); ++column) {
            text << row << ", " << column << ": kind " << table.cellType(row, column) << " ["
                 << table.text(row, column).toUtf8() << "] height " << table.textHeight(row, column) << " alignment "
                 << table.alignment(row, column) << " no background " << table.isBackgroundColorNone(row, column)
                 << " colour " << table.contentColor(row, column).colorIndex() << " style "
                 << table.textStyle(row, column).getHandle().toString().toUtf8() << " turns "
                 << table.textRotation(row, column) << " covered " << table.isCoveredByMerge(row, column) << " spans "
                 << table.mergedRowSpan(row, column) << " by " << table.mergedColumnSpan(row, column);
            for (const std::uint8_t edge : kEdges) {
                text << " edge " << int(edge) << ": " << table.edgeLineWeight(row, column, edge) << '/'
                     << table.edgeColor(row, column, edge).colorIndex() << '/'
                     << table.edgeVisibility(row, column, edge);
            }
            text << '\n';
        }
    }
    return text.str();
}

/// The tables of the drawing by their handles.
std::map<std::uint64_t, std::string> tablesOf(const std::filesystem::path& file)
{
    ApplicationHost host;
    const PvDbDatabasePtr drawing = readDrawing(host, file);
    std::map<std::uint64_t, std::string> tables;
    forEachEntity(*drawing, [&](PvDbEntity& entity) {
        if (const auto* table = pvCast<PvDbTable>(&entity))
            tables.emplace(table->objectId().getHandle().value(), described(*table));
    });
    return tables;
}

} // namespace

TEST(TwinTables, TheTablesOfTwinsAndOfEachVersionAnswerAlikeForEveryCell)
{
    REQUIRE_REAL_DRAWINGS();
    const std::vector<std::vector<const char*>> kAlike = {
        {"twins/ts1-AC1015.dwg", "twins/ts1-AC1015.dxf"},
        {"twins/example-AC1015.dwg", "twins/example-AC1015.dxf"},
        {"twins/example-AC1018.dwg", "twins/example-AC1018.dxf"},
        {"twins/example-AC1021.dwg", "twins/example-AC1021.dxf"},
        {"twins/example-AC1027.dwg", "twins/example-AC1027.dxf"},
        // One drawing: the cells of 2007 and older, the content of 2010 and 2013.
        {"twins/showcase-AC1021.dwg", "twins/showcase-AC1021.dxf", "twins/showcase-AC1024.dwg",
         "twins/showcase-AC1024.dxf", "twins/showcase-AC1027.dwg", "twins/showcase-AC1027.dxf"},
    };
    for (const std::vector<const char*>& names : kAlike) {
        const std::map<std::uint64_t, std::string> first = tablesOf(realDrawingsFolder() / names.front());
        ASSERT_FALSE(first.empty()) << names.front();
        for (const char* name : names) {
            SCOPED_TRACE(testing::Message() << name << " against " << names.front());
            EXPECT_EQ(tablesOf(realDrawingsFolder() / name), first);
        }
    }
}
