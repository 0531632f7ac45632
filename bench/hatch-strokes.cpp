/// How the time to draw a pattern hatch grows with the number of its strokes.

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/hatch/PvDbHatch.h"
#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/gi/vectorizer/PvGiNullDraw.h"

#include <benchmark/benchmark.h>

namespace {

constexpr double kSide = 1000;

/// Counts the strokes, so that none of them can be left out unnoticed.
class StrokeCounter : public PvGiNullDraw
{
public:
    void polyline(std::span<const PvGePoint3d>, const PvGeVector3d*, PvGiMarker) override { ++strokes; }
    std::int64_t strokes = 0;
};

/// A square of `lines` horizontal lines, each cut into 500 dashes.
PvSmartPtr<PvDbHatch> dashedSquare(PvDbDatabase& database, std::int64_t lines)
{
    const auto hatch = pvCreate<PvDbHatch>();
    database.addPvDbObject(hatch.get());
    const PvGePoint2d square[] = {{0, 0}, {kSide, 0}, {kSide, kSide}, {0, kSide}};
    hatch->appendLoop(PvHatchLoopType::kPolyline, square);
    const double spacing = kSide / static_cast<double>(lines);
    const PvHatchPatternLine line{
        .angle = 0, .basePoint = {0, spacing / 2}, .offset = {0, spacing}, .dashes = {{1.0, -1.0}}};
    hatch->setPattern(PvDbHatch::HatchPatternType::kCustomDefined, u"DASHES", {&line, 1});
    return hatch;
}

void drawStrokes(benchmark::State& state)
{
    PvDbHostAppServices host;
    const auto database = pvCreate<PvDbDatabase>(&host);
    const auto hatch = dashedSquare(*database, state.range(0));
    std::int64_t strokes = 0;
    for (auto _ : state) {
        StrokeCounter draw;
        hatch->worldDraw(draw);
        strokes = draw.strokes;
    }
    state.counters["strokes"] = static_cast<double>(strokes);
    state.SetComplexityN(strokes);
}

} // namespace

// From 62,500 to 500,000 strokes.
BENCHMARK(drawStrokes)
    ->Arg(125)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
