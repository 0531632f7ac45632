/// How the time to smooth a subdivision mesh grows with the faces it makes: 20,000 and 40,000 quads at level 3 give
/// 1.28 and 2.56 million quads, and the second should cost no more than 2.3 times the first.

#include "kernel/db/entities/meshes/PvDbSubDMesh.h"
#include "kernel/runtime/PvRxObject.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kLevel = 3;

/// A wavy sheet of `columns` × `rows` quads, with its edges as a mesh derives them.
PvDbSubDMeshData sheet(int columns, int rows)
{
    std::vector<PvGePoint3d> vertices;
    for (int y = 0; y <= rows; ++y)
        for (int x = 0; x <= columns; ++x)
            vertices.emplace_back(x, y, ((x * 7 + y * 3) % 5) * 0.1);
    std::vector<std::int32_t> faces;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            const int corner = y * (columns + 1) + x;
            faces.insert(faces.end(), {4, corner, corner + 1, corner + columns + 2, corner + columns + 1});
        }
    const auto mesh = pvCreate<PvDbSubDMesh>();
    mesh->setMesh(vertices, faces);
    return {.vertices = mesh->vertices(),
            .faceList = mesh->faceList(),
            .edges = {.vertices = mesh->edges(), .creases = mesh->edgeCreases(), .ids = {}}};
}

void smoothToLevelThree(benchmark::State& state)
{
    const PvDbSubDMeshData mesh = sheet(100, static_cast<int>(state.range(0)) / 100);
    std::size_t quads = 0;
    for (auto _ : state) {
        PvDbSubDFaceData faces;
        const PvDbSubDMeshData smooth = pvDbSubDSmooth(mesh, kLevel, faces);
        quads = smooth.faceList.size() / 5;
        benchmark::DoNotOptimize(smooth.vertices.data());
    }
    state.counters["quads"] = static_cast<double>(quads);
    state.SetComplexityN(static_cast<std::int64_t>(quads));
}

} // namespace

BENCHMARK(smoothToLevelThree)->Arg(20'000)->Arg(40'000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
