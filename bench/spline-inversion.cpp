/// How long a spline surface takes to find the parameters of a point, on a large control net: a mesher or a projection
/// asks it once for each node, so its cost must not grow with the net.

#include "kernel/geometry/splines/PvGeNurbSurface.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

/// Nodes of the grid of points whose parameters are asked, each way.
constexpr int kNodes = 20;

/// A cubic sheet over [0, 10]^2 with count x count control points, raised in a bump.
PvGeNurbSurface bumpSheet(int count)
{
    constexpr int kDegree = 3;
    constexpr double kWidth = 10;
    PvArray<double> knots(kDegree, 0.0);
    for (int k = 0; k <= count - kDegree; ++k)
        knots.push_back(double(k));
    knots.append(PvArray<double>(kDegree, double(count - kDegree)));
    const PvGeNurbNet::Direction direction{kDegree, count, PvGeKnotVector(knots)};
    PvGeNurbNet net{direction, direction};
    for (int i = 0; i < count; ++i) {
        for (int j = 0; j < count; ++j) {
            const double s = double(i) / (count - 1), t = double(j) / (count - 1);
            net.controlPoints.emplace_back(kWidth * s, kWidth * t, 16 * s * (1 - s) * t * (1 - t));
        }
    }
    return PvGeNurbSurface(net);
}

/// The points of the surface at a grid of parameters, lifted by `lift` in z.
std::vector<PvGePoint3d> gridPoints(const PvGeNurbSurface& surface, double lift)
{
    const PvGeSurfaceEnvelope range = surface.getEnvelope();
    std::vector<PvGePoint3d> points;
    for (int i = 0; i < kNodes; ++i)
        for (int j = 0; j < kNodes; ++j)
            points.push_back(surface.evalPoint({range.u.lowerBound() + range.u.length() * (i + .5) / kNodes,
                                                range.v.lowerBound() + range.v.length() * (j + .5) / kNodes}) +
                             PvGeVector3d(0, 0, lift));
    return points;
}

/// Asks the parameters of every point of the grid, lifted by `lift`, in each round.
template <class Invert>
void invertGrid(benchmark::State& state, double lift, Invert invert)
{
    const PvGeNurbSurface surface = bumpSheet(static_cast<int>(state.range(0)));
    const std::vector<PvGePoint3d> points = gridPoints(surface, lift);
    for (auto _ : state)
        for (const PvGePoint3d& point : points)
            benchmark::DoNotOptimize(invert(surface, point));
    state.SetItemsProcessed(state.iterations() * std::int64_t(points.size()));
}

void paramOfPointsOnTheSurface(benchmark::State& state)
{
    invertGrid(state, 0,
               [](const PvGeNurbSurface& surface, const PvGePoint3d& point) { return surface.paramOf(point); });
}

/// Each point lies off the surface, so that the local search misses and the full one runs.
void closestParamOfPointsAboveTheSurface(benchmark::State& state)
{
    invertGrid(state, 0.5,
               [](const PvGeNurbSurface& surface, const PvGePoint3d& point) { return surface.closestParamTo(point); });
}

} // namespace

BENCHMARK(paramOfPointsOnTheSurface)->Arg(8)->Arg(80)->Unit(benchmark::kMillisecond);
BENCHMARK(closestParamOfPointsAboveTheSurface)->Arg(8)->Arg(80)->Unit(benchmark::kMillisecond);
