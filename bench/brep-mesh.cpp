/// How fast solids are shaded, by their number of faces: meshing must grow linearly, and a draw from the render cache
/// must cost a small part of meshing.

#include "kernel/gi/PvGiContext.h"
#include "kernel/gi/conveyor/PvGiConveyorGeometry.h"
#include "kernel/gi/vectorizer/PvGiBaseVectorizer.h"
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/render/PvBrepRenderer.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

/// A cylinder has three faces: its side and its two ends.
constexpr int kFacesPerCylinder = 3;

/// Cylinders enough for `faces` faces, each with a renderer that caches its meshes.
struct Cylinders {
    explicit Cylinders(int faces)
    {
        for (int i = 0; i < faces / kFacesPerCylinder; ++i) {
            auto& model = *models.emplace_back(std::make_unique<ACIS::File>());
            model.makeFrustum(2 + i % 7, 1 + i % 5, 1 + i % 5, 1 + i % 5);
            auto& renderer = *renderers.emplace_back(std::make_unique<PvBrepRenderer>());
            renderer.setBrep(&model);
            renderer.startCaching();
        }
    }
    std::vector<std::unique_ptr<ACIS::File>> models;
    std::vector<std::unique_ptr<PvBrepRenderer>> renderers;
};

class ShadedDrawable : public PvGiDrawable
{
public:
    explicit ShadedDrawable(PvBrepRenderer& renderer) : m_renderer(renderer) {}

protected:
    bool doWorldDraw(PvGiWorldDraw& draw) const override { return m_renderer.draw(draw, PvBrepRenderer::kShaded); }

private:
    PvBrepRenderer& m_renderer;
};

/// Draws every cylinder shaded into nowhere, each in a view of its own as a drawing's solids are; `fresh` empties
/// the caches first, so that each is meshed.
void drawAll(Cylinders& cylinders, bool fresh)
{
    PvGiContext context;
    for (const auto& renderer : cylinders.renderers) {
        if (fresh) {
            renderer->stopCaching(true);
            renderer->startCaching();
        }
        PvGiBaseVectorizer vectorizer;
        vectorizer.setGiContext(&context);
        vectorizer.output().setDestGeometry(PvGiEmptyGeometry::instance());
        vectorizer.beginViewVectorization();
        vectorizer.draw(ShadedDrawable(*renderer));
    }
}

void meshing(benchmark::State& state)
{
    Cylinders cylinders(static_cast<int>(state.range(0)));
    for (auto _ : state)
        drawAll(cylinders, true);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void drawingFromCache(benchmark::State& state)
{
    Cylinders cylinders(static_cast<int>(state.range(0)));
    drawAll(cylinders, true);
    for (auto _ : state)
        drawAll(cylinders, false);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(meshing)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(drawingFromCache)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
