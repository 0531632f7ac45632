/// The time to create the database of a new drawing with its default contents, which every converted file pays for:
/// a reader starts from one.

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/host/PvDwgModule.h"
#include "kernel/runtime/PvRxSystemServices.h"

#include <benchmark/benchmark.h>

namespace {

void newDatabase(benchmark::State& state)
{
    pvDbInitialize(pvSystemServices());
    const bool isMetric = state.range(0) != 0;
    for (auto _ : state) {
        const auto database = pvCreate<PvDbDatabase>();
        database->initialize(isMetric);
        benchmark::DoNotOptimize(database->getModelSpaceId());
    }
    pvDbUninitialize();
}

} // namespace

BENCHMARK(newDatabase)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
