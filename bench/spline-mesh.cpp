/// How fast spline faces are shaded: the mesher places every edge sample and grid node on the surface by inversion,
/// so the cost of one inversion on a large control net shows here first.

#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/render/wrRenderBrep.h"
#include "kernel/modeler/render/wrRenderCache.h"
#include "tests/kernel/modeler/TestSolids.h"

#include <benchmark/benchmark.h>

namespace {

double bump(double s, double t)
{
    return 16 * s * (1 - s) * t * (1 - t);
}

/// Meshes the model afresh on each round.
void shade(benchmark::State& state, const std::string& sat)
{
    ACIS::File model;
    model.loadSatText(sat);
    for (auto _ : state) {
        wrRenderCache cache;
        benchmark::DoNotOptimize(wrRenderBrep({}, &cache).draw(model, nullptr));
    }
}

/// A cubic sheet of count x count control points.
void splineSheet(benchmark::State& state)
{
    shade(state, TestSolids::splineSheet(3, static_cast<int>(state.range(0)), 10, bump));
}

/// A cylinder whose side is a closed rational spline surface.
void splineSolid(benchmark::State& state)
{
    shade(state, TestSolids::splineTube(4, 10));
}

} // namespace

BENCHMARK(splineSheet)->Arg(80)->Unit(benchmark::kMillisecond);
BENCHMARK(splineSolid)->Unit(benchmark::kMillisecond);
