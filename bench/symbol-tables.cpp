/// How the time to fill a symbol table, and to look names up in it, grows with the number of its records.

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/tables/layers/PvDbLayerTable.h"

#include <benchmark/benchmark.h>

namespace {

PvString nameOf(std::int64_t i)
{
    return pvFormat(u"Layer %d", static_cast<int>(i));
}

PvDbLayerTablePtr fill(PvDbDatabase& database, std::int64_t count)
{
    const auto table = pvCreate<PvDbLayerTable>();
    database.addPvDbObject(table.get());
    for (std::int64_t i = 0; i < count; ++i) {
        const auto layer = pvCreate<PvDbLayerTableRecord>();
        layer->setName(nameOf(i));
        table->add(layer.get());
    }
    return table;
}

void addRecords(benchmark::State& state)
{
    for (auto _ : state) {
        const auto database = pvCreate<PvDbDatabase>();
        fill(*database, state.range(0));
    }
    state.SetComplexityN(state.range(0));
}

/// As a file is read: every record listed first, the names taken at the first lookup.
void loadAndLookUp(benchmark::State& state)
{
    const auto database = pvCreate<PvDbDatabase>();
    const PvDbLayerTablePtr table = fill(*database, state.range(0));
    const PvDbObjectIdArray ids(table->items().begin(), table->items().end());
    for (auto _ : state) {
        const auto loaded = pvCreate<PvDbLayerTable>();
        database->addPvDbObject(loaded.get());
        for (const PvDbObjectId id : ids)
            loaded->appendLoaded(id);
        for (std::int64_t i = 0; i < state.range(0); ++i)
            benchmark::DoNotOptimize(loaded->getAt(nameOf(i)));
    }
    state.SetComplexityN(state.range(0));
}

void renameRecords(benchmark::State& state)
{
    const auto database = pvCreate<PvDbDatabase>();
    const PvDbLayerTablePtr table = fill(*database, state.range(0));
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (const PvDbObjectId id : table->items())
            id.safeOpenObject<PvDbLayerTableRecord>(PvDbOpenMode::Write)
                ->setName(pvFormat(u"%ls %d", pvDbGetSymbolName(id), round));
    }
    state.SetComplexityN(state.range(0));
}

BENCHMARK(addRecords)->RangeMultiplier(10)->Range(1'000, 100'000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(loadAndLookUp)->RangeMultiplier(10)->Range(1'000, 100'000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(renameRecords)->RangeMultiplier(10)->Range(1'000, 100'000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace
