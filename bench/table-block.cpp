/// What rebuilding a table's block costs: a generated table of ROWS x 20 cells, each with a short text, has its
/// block built from its data, against building the same MTexts and lines directly. The build should grow as the
/// number of cells does, and cost no more than three direct builds. Measure with the release preset:
///
///     bench-table-block [ROWS]
///
/// ROWS is 2,000 unless given; a table of a tenth of the rows is measured too. Each is measured five times, and the
/// fastest run counts.

#include "app/host/ApplicationHost.h"
#include "bench/BenchSupport.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/table/PvDbTableBlock.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/objects/tablestyles/PvDbTableStyle.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

constexpr std::string_view kUsage = "usage: bench-table-block [ROWS]\n";
constexpr int kDefaultRows = 2'000;
constexpr int kColumns = 20;
constexpr double kRowHeight = 1.0;
constexpr double kColumnWidth = 4.0;
/// The build may cost this many direct builds of the same entities.
constexpr double kMostDirectBuildsPerBuild = 3.0;
/// A build of ten times the cells may cost this much more than ten times that of the smaller one.
constexpr double kMostGrowthBeyondLinear = 1.5;
constexpr int kRuns = 5;

PvString cellText(int row, int column)
{
    return PvString::fromUtf8("R" + std::to_string(row) + " C" + std::to_string(column));
}

PvDbTableContentPtr tableOf(PvDbDatabase& drawing, int rows)
{
    auto table = pvCreate<PvDbTableContent>();
    table->setTableStyleId(drawing.addPvDbObject(pvCreate<PvDbTableStyle>().get()));
    table->setSize(rows, kColumns);
    for (int r = 0; r < rows; ++r) {
        table->setRowHeight(r, kRowHeight);
        for (int c = 0; c < kColumns; ++c)
            table->setText(r, c, cellText(r, c));
    }
    for (int c = 0; c < kColumns; ++c)
        table->setColumnWidth(c, kColumnWidth);
    return table;
}

/// The texts and lines of the same grid, made one by one with what the table gives them.
PvDbEntityPtrArray buildDirectly(PvDbDatabase& drawing, const PvDbTableContent& table, const PvDbEntity& properties)
{
    PvDbEntityPtrArray entities;
    const int rows = table.rowCount();
    const double margin = table.margin(0, 0, 2);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            auto text = pvCreate<PvDbMText>();
            text->applyDatabaseDefaults(&drawing);
            text->copyPropertiesFrom(properties);
            text->setTextHeight(table.textHeight(r, c));
            text->setAttachment(PvDbMText::Attachment::TopLeft);
            text->setWidth(kColumnWidth - 2 * margin);
            text->setContents(cellText(r, c));
            text->setLocation({c * kColumnWidth + margin, -r * kRowHeight - margin, 0.0});
            // The table measures each text too.
            static_cast<void>(text->actualHeight());
            entities.push_back(text);
        }
    }
    const auto line = [&](const PvGePoint3d& start, const PvGePoint3d& end) {
        auto made = pvCreate<PvDbLine>(start, end);
        made->copyPropertiesFrom(properties);
        entities.push_back(made);
    };
    for (int r = 0; r <= rows; ++r) {
        for (int c = 0; c < kColumns; ++c)
            line({c * kColumnWidth, -r * kRowHeight, 0.0}, {(c + 1) * kColumnWidth, -r * kRowHeight, 0.0});
    }
    for (int c = 0; c <= kColumns; ++c) {
        for (int r = 0; r < rows; ++r)
            line({c * kColumnWidth, -r * kRowHeight, 0.0}, {c * kColumnWidth, -(r + 1) * kRowHeight, 0.0});
    }
    return entities;
}

struct Costs {
    std::size_t cells = 0;
    double build = 0;
    double direct = 0;
};

Costs measureOnce(PvDbHostAppServices& host, int rows)
{
    const PvDbDatabasePtr drawing = pvCreate<PvDbDatabase>(&host);
    drawing->initialize();
    const PvDbTableContentPtr table = tableOf(*drawing, rows);
    const PvDbObjectId defpoints = drawing->getLayerDefpointsId(true);
    const auto properties = pvCreate<PvDbLine>();
    properties->applyDatabaseDefaults(drawing.get());
    Costs costs{.cells = static_cast<std::size_t>(rows) * kColumns};
    std::size_t built = 0;
    costs.build = bench::timed([&] {
        auto block = pvCreate<PvDbBlockTableRecord>();
        const PvDbEntityPtrArray entities =
            PvDbTableBlockBuilder(*table, *properties, drawing.get(), defpoints, {}).build();
        pvDbTableFillBlock(*block, entities, PvGeMatrix3d());
        built = entities.size();
    });
    std::size_t direct = 0;
    costs.direct = bench::timed([&] {
        auto block = pvCreate<PvDbBlockTableRecord>();
        const PvDbEntityPtrArray entities = buildDirectly(*drawing, *table, *properties);
        pvDbTableFillBlock(*block, entities, PvGeMatrix3d());
        direct = entities.size();
    });
    if (built != direct)
        throw std::runtime_error("the table built " + std::to_string(built) + " entities, the direct build " +
                                 std::to_string(direct));
    return costs;
}

Costs measure(PvDbHostAppServices& host, int rows)
{
    return bench::fastestOf(
        kRuns, [&] { return measureOnce(host, rows); }, &Costs::build, &Costs::direct);
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<int> argument = bench::countArgument(argc, argv, kDefaultRows);
    if (!argument || *argument < 10) {
        std::cerr << kUsage;
        return 2;
    }
    const int rows = *argument;
    return bench::reportingFailures([&] {
        ApplicationHost host;
        const Costs small = measure(host, rows / 10);
        const Costs large = measure(host, rows);
        const double growth = (large.build / large.cells) / (small.build / small.cells);
        const double directBuilds = large.build / large.direct;
        std::printf("%zu cells: build %.3f s, direct %.3f s; %zu: build %.3f s, direct %.3f s\n", small.cells,
                    small.build, small.direct, large.cells, large.build, large.direct);
        std::printf("build per cell grows %.2f times from the smaller to the larger; it costs %.2f direct builds\n",
                    growth, directBuilds);
        return growth <= kMostGrowthBeyondLinear && directBuilds <= kMostDirectBuildsPerBuild ? 0 : 1;
    });
}
