#include "kernel/db/entities/table/PvDbTable.h"
#include "kernel/db/entities/table/PvDbTableContent.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "tests/kernel/db/RealTwins.h"
#include "tests/support/RealDrawings.h"

#include <gtest/gtest.h>

#include <set>

namespace {

/// The contents of the drawing's tables, by handle: those that the file keeps with the table or beside it, which
/// the load erases once the table has taken it.
std::vector<PvDbTableContentPtr> tableContentsOf(PvDbDatabase& database)
{
    std::vector<PvDbTableContentPtr> found;
    const std::uint64_t last = database.nextHandle().value();
    for (std::uint64_t handle = 1; handle < last; ++handle) {
        const PvDbObjectId id = database.getObjectId(PvDbHandle(handle));
        EXPECT_FALSE(id.openObject<PvDbTableContent>()) << "a content left beside its table";
        if (const auto table = id.openObject<PvDbTable>()) {
            auto content = pvCreate<PvDbTableContent>();
            content->copyFrom(table->content());
            found.push_back(std::move(content));
        }
    }
    return found;
}

/// What both forms of a drawing must agree on: the grid, the merged ranges and the cell texts.
std::vector<std::string> describe(const PvDbTableContent& table)
{
    std::vector<std::string> lines{std::to_string(table.rowCount()) + " x " + std::to_string(table.columnCount())};
    for (const PvMergedRange& range : table.mergedRanges()) {
        lines.push_back("merged " + std::to_string(range.topRow) + "," + std::to_string(range.leftColumn) + "-" +
                        std::to_string(range.bottomRow) + "," + std::to_string(range.rightColumn));
    }
    for (std::int32_t r = 0; r < table.rowCount(); ++r) {
        for (std::int32_t c = 0; c < table.columnCount(); ++c)
            lines.push_back(table.text(r, c).toUtf8());
    }
    return lines;
}

/// The table's own fields as a DWG filer writes them, without the owner and the other fields of every object.
std::vector<std::uint8_t> dwgFieldsOf(const PvDbTableContent& table)
{
    PvDbDwgCopyFiler filer(nullptr, PvDbFiler::kFileFiler);
    table.writeDwgEmbedded(filer, true);
    return {filer.bytes().begin(), filer.bytes().end()};
}

} // namespace

// The drawings' table contents: ts1 has one table of 3 x 5 cells, the example one of 20 x 9, the showcase two of 7 x 3
// and 4 x 5.
TEST(RealTableData, TwinsHoldTheSameTableContents)
{
    REQUIRE_REAL_DRAWINGS();
    const RunningKernel kernel;
    const std::set<std::pair<int, int>> storedGrids{{3, 5}, {20, 9}, {7, 3}, {4, 5}};
    int compared = 0;
    forEachRealTwinPair([&](RealTwinPair& pair) {
        const auto fromDwg = tableContentsOf(*pair.fromDwg);
        for (const PvDbTableContentPtr& table : fromDwg) {
            EXPECT_TRUE(storedGrids.contains({table->rowCount(), table->columnCount()}));
            // What was read is written and read back whole, in either form.
            PvBagFiler out(pair.fromDwg.get());
            table->writeDxfFields(out);
            PvBagFiler in(pair.fromDwg.get(), out.head());
            const auto fromDxf = pvCreate<PvDbTableContent>();
            fromDxf->readDxfFields(in);
            EXPECT_EQ(describe(*fromDxf), describe(*table));
            PvDbDwgCopyFiler filer(pair.fromDwg.get(), PvDbFiler::kFileFiler);
            table->writeDwgFields(filer);
            filer.seek(0);
            const auto copy = pvCreate<PvDbTableContent>();
            copy->readDwgFields(filer);
            EXPECT_EQ(filer.remainingBits(), 0u);
            EXPECT_EQ(dwgFieldsOf(*copy), dwgFieldsOf(*table));
        }
        // DXF files of R14 and older have no place for table contents.
        if (pair.version < "AC1015")
            return;
        const auto fromDxf = tableContentsOf(*pair.fromDxf);
        ASSERT_EQ(fromDwg.size(), fromDxf.size());
        for (std::size_t i = 0; i < fromDwg.size(); ++i) {
            EXPECT_EQ(describe(*fromDwg[i]), describe(*fromDxf[i]));
            ++compared;
        }
    });
    EXPECT_GE(compared, 12);
}
