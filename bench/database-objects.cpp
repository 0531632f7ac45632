// What every object costs, and that dictionaries and reactor lists grow no worse than n log n.
#include "tests/kernel/db/TestDatabase.h"

#include <benchmark/benchmark.h>

namespace {

void addObjects(benchmark::State& state)
{
    for (auto _ : state) {
        TestDatabase drawing;
        for (std::int64_t i = 0; i < state.range(); ++i)
            drawing.add();
    }
    state.counters["bytesPerObject"] = sizeof(PvDbObject) + sizeof(PvDbStub);
    state.SetComplexityN(state.range());
}

void openObject(benchmark::State& state)
{
    TestDatabase drawing;
    const PvDbObjectId id = drawing.add();
    for (auto _ : state)
        benchmark::DoNotOptimize(id.openObject());
}

void addDictionaryEntries(benchmark::State& state)
{
    for (auto _ : state) {
        TestDatabase drawing;
        const PvDbDictionaryPtr dictionary = drawing.root();
        for (std::int64_t i = state.range(); i > 0; --i)
            dictionary->setAt(pvFormat(u"entry %d", i), pvCreate<PvDbPlaceHolder>());
    }
    state.SetComplexityN(state.range());
}

void addPersistentReactors(benchmark::State& state)
{
    for (auto _ : state) {
        TestDatabase drawing;
        const PvDbObjectPtr object = drawing.root();
        for (std::int64_t i = 0; i < state.range(); ++i)
            object->addPersistentReactor(drawing.add());
    }
    state.SetComplexityN(state.range());
}

} // namespace

BENCHMARK(openObject);
BENCHMARK(addObjects)->RangeMultiplier(10)->Range(10'000, 1'000'000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(addDictionaryEntries)
    ->RangeMultiplier(10)
    ->Range(1'000, 100'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(addPersistentReactors)
    ->RangeMultiplier(10)
    ->Range(1'000, 100'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
