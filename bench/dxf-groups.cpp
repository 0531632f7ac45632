/// How fast the groups of a text DXF file are found and their values decoded.

#include "kernel/db/filers/PvDbAsciiDxfFiler.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kLineCount = 100'000;

void writeLines(PvDbDxfFiler& filer)
{
    for (int i = 0; i < kLineCount; ++i) {
        filer.writeString(0, u"LINE");
        filer.writeHandle(5, PvDbHandle(i + 1));
        filer.writeSubclassName(u"AcDbEntity");
        filer.writeString(8, u"Walls");
        filer.writeSubclassName(u"AcDbLine");
        filer.writePoint3d(10, {i / 7.0, i / 3.0, 0});
        filer.writePoint3d(11, {i / 11.0, i / 13.0, 0});
    }
    filer.writeString(0, u"EOF");
}

void readLines(benchmark::State& state)
{
    PvDbAsciiDxfFiler filer;
    writeLines(filer);
    for (auto _ : state) {
        filer.seek(0);
        while (filer.nextItem() == 0 && filer.readString() != u"EOF") {
            if (filer.nextIs(5))
                benchmark::DoNotOptimize(filer.readHandle());
            for (const int code : filer.groups(u"AcDbEntity")) {
                if (code == 8)
                    benchmark::DoNotOptimize(filer.readString());
            }
            for (const int code : filer.groups(u"AcDbLine")) {
                if (code == 10 || code == 11)
                    benchmark::DoNotOptimize(filer.readPoint3d());
            }
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(filer.contents().size()));
}
BENCHMARK(readLines)->Unit(benchmark::kMillisecond);

} // namespace
