/// How the time to fill a block, and to draw it, grows with the number of its entities.

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/gi/vectorizer/PvGiBaseVectorizer.h"

#include <benchmark/benchmark.h>

namespace {

PvDbBlockTableRecordPtr addBlock(PvDbDatabase& database)
{
    const auto block = pvCreate<PvDbBlockTableRecord>();
    database.addPvDbObject(block.get());
    return block;
}

/// With references to one block, whose list of references grows as well.
PvDbBlockTableRecordPtr fill(PvDbDatabase& database, std::int64_t count)
{
    const PvDbObjectId inserted = addBlock(database)->objectId();
    const PvDbBlockTableRecordPtr block = addBlock(database);
    for (std::int64_t i = 0; i < count; ++i) {
        const auto reference = pvCreate<PvDbBlockReference>();
        reference->setBlockTableRecord(inserted);
        block->appendEntity(reference);
    }
    return block;
}

void appendEntities(benchmark::State& state)
{
    for (auto _ : state) {
        const auto database = pvCreate<PvDbDatabase>();
        fill(*database, state.range(0));
    }
    state.SetComplexityN(state.range(0));
}

void drawEntities(benchmark::State& state)
{
    const auto database = pvCreate<PvDbDatabase>();
    const PvDbBlockTableRecordPtr block = fill(*database, state.range(0));
    PvGiBaseVectorizer vectorizer;
    for (auto _ : state)
        vectorizer.draw(*block);
    state.SetComplexityN(state.range(0));
}

BENCHMARK(appendEntities)->RangeMultiplier(10)->Range(10'000, 1'000'000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(drawEntities)->RangeMultiplier(10)->Range(10'000, 1'000'000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace
