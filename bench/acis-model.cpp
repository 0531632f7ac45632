/// How fast solid models are read, SAT and SAB, by their number of records: the time must grow linearly.

#include "kernel/modeler/acis/AcisFile.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

/// The records of one square face after the face itself: loop, plane, and four each of coedges, edges, vertices,
/// lines and points.
constexpr int kRecordsPerFace = 23;

std::string pointer(int index)
{
    return '$' + std::to_string(index) + ' ';
}

/// A body of one shell whose faces are squares side by side, in SAT at version 700: about `records` records.
std::string squaresModel(int records)
{
    const int faces = std::max(1, (records - 3) / kRecordsPerFace);
    std::string text = "700 0 1 0\n@4 test @12 ACIS 7.00 NT @4 date\n1 9.9999999999999995e-07 1e-10\n";
    text += "body $-1 -1 $-1 $1 $-1 $-1 #\nlump $-1 -1 $-1 $-1 $2 $0 #\nshell $-1 -1 $-1 $-1 $-1 $3 $-1 $1 #\n";
    for (int f = 0; f < faces; ++f) {
        const int face = 3 + f * kRecordsPerFace;
        const int loop = face + 1, plane = face + 2, coedge = face + 3, edge = face + 7, vertex = face + 11;
        const int line = face + 15, point = face + 19;
        const int next = f + 1 < faces ? face + kRecordsPerFace : -1;
        text += "face $-1 -1 $-1 " + pointer(next) + pointer(loop) + "$2 $-1 " + pointer(plane) + "forward single #\n";
        text += "loop $-1 -1 $-1 $-1 " + pointer(coedge) + pointer(face) + "#\n";
        text += "plane-surface $-1 -1 $-1 0 0 0 0 0 1 1 0 0 forward_v I I I I #\n";
        for (int i = 0; i < 4; ++i)
            text += "coedge $-1 -1 $-1 " + pointer(coedge + (i + 1) % 4) + pointer(coedge + (i + 3) % 4) + "$-1 " +
                    pointer(edge + i) + "forward " + pointer(loop) + "$-1 #\n";
        for (int i = 0; i < 4; ++i)
            text += "edge $-1 -1 $-1 " + pointer(vertex + i) + "0 " + pointer(vertex + (i + 1) % 4) + "1 " +
                    pointer(coedge + i) + pointer(line + i) + "forward @7 unknown #\n";
        for (int i = 0; i < 4; ++i)
            text += "vertex $-1 -1 $-1 " + pointer(edge + i) + pointer(point + i) + "#\n";
        const double x = f;
        const double corners[4][2] = {{x, 0}, {x + 1, 0}, {x + 1, 1}, {x, 1}};
        for (int i = 0; i < 4; ++i) {
            const auto& from = corners[i];
            const auto& to = corners[(i + 1) % 4];
            text += "straight-curve $-1 -1 $-1 " + std::to_string(from[0]) + ' ' + std::to_string(from[1]) + " 0 " +
                    std::to_string(to[0] - from[0]) + ' ' + std::to_string(to[1] - from[1]) + " 0 I I #\n";
        }
        for (const auto& corner : corners)
            text += "point $-1 -1 $-1 " + std::to_string(corner[0]) + ' ' + std::to_string(corner[1]) + " 0 #\n";
    }
    return text + "End-of-ACIS-data\n";
}

void readModel(benchmark::State& state, std::uint32_t form)
{
    const std::string sat = squaresModel(static_cast<int>(state.range(0)));
    ACIS::File source;
    source.read({reinterpret_cast<const std::uint8_t*>(sat.data()), sat.size()});
    const std::vector<std::uint8_t> data = source.write(form);
    for (auto _ : state) {
        ACIS::File file;
        file.read(data);
        benchmark::DoNotOptimize(file.edges().size());
    }
    state.SetComplexityN(static_cast<std::int64_t>(source.recordCount()));
}

void readSat(benchmark::State& state)
{
    readModel(state, ACIS::TypeVersion::kSat);
}
void readSab(benchmark::State& state)
{
    readModel(state, ACIS::TypeVersion::kSab);
}

BENCHMARK(readSat)->Arg(50'000)->Arg(100'000)->Arg(200'000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK(readSab)->Arg(50'000)->Arg(100'000)->Arg(200'000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

} // namespace
