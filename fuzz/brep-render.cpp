// Solid models drawn. The input is a model's SAT text or SAB bytes; a model that reads is drawn in every mode: shaded
// twice (the second time from its render cache), with isolines of counts taken from its first bytes and of the
// drawing's own count, by loops and by edges, and its outlines from the cache. Seeds: the models of the real DXF
// drawings, SAT and SAB.
#include "fuzz/FuzzModel.h"
#include "kernel/gi/PvGiContext.h"
#include "kernel/gi/conveyor/PvGiConveyorGeometry.h"
#include "kernel/gi/vectorizer/PvGiBaseVectorizer.h"
#include "kernel/modeler/acis/AcisError.h"
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/render/PvBrepRenderer.h"
#include "kernel/runtime/PvError.h"

#include <array>
#include <new>

namespace {

/// Isoline counts up to this many each way, so that an input's time goes to the faces and not to the lines.
constexpr int kMaxFuzzIsolines = 16;

/// Draws the model in one mode, as the modeler service does: a failure is an answer, not a fault.
class ModelDrawable : public PvGiDrawable
{
public:
    ModelDrawable(PvBrepRenderer& renderer, std::uint32_t flags, const std::array<int, 2>& counts)
        : m_renderer(renderer), m_flags(flags), m_counts(counts)
    {}

protected:
    bool doWorldDraw(PvGiWorldDraw& draw) const override
    {
        try {
            m_renderer.draw(draw, m_flags, &m_counts);
        } catch (const PvError&) {
        } catch (const std::bad_alloc&) {
        }
        return true;
    }

private:
    PvBrepRenderer& m_renderer;
    std::uint32_t m_flags;
    std::array<int, 2> m_counts;
};

/// Draws the model's outlines for the viewport of the vectorizer that draws it.
class OutlineDrawable : public PvGiDrawable
{
public:
    OutlineDrawable(PvBrepRenderer& renderer, PvGiViewportDraw& viewport) : m_renderer(renderer), m_viewport(viewport)
    {}

protected:
    bool doWorldDraw(PvGiWorldDraw&) const override
    {
        try {
            m_renderer.drawSilhouettes(m_viewport);
        } catch (const PvError&) {
        } catch (const std::bad_alloc&) {
        }
        return true;
    }

private:
    PvBrepRenderer& m_renderer;
    PvGiViewportDraw& m_viewport;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ACIS::File model;
    if (size < 2 || !fuzz::readsInto(model, {data, size}) || model.recordCount() == 0)
        return 0;
    PvBrepRenderer renderer;
    renderer.setBrep(&model);
    renderer.startCaching();
    const std::array<int, 2> counts{data[0] % (kMaxFuzzIsolines + 1), data[1] % (kMaxFuzzIsolines + 1)};

    PvGiContext context;
    PvGiBaseVectorizer vectorizer;
    vectorizer.setGiContext(&context);
    vectorizer.output().setDestGeometry(PvGiEmptyGeometry::instance());
    vectorizer.beginViewVectorization();
    for (const std::uint32_t flags : {PvBrepRenderer::kShaded, PvBrepRenderer::kShaded, PvBrepRenderer::kIsolineCounts,
                                      PvBrepRenderer::kIsolines, PvBrepRenderer::kLoopEdges, PvBrepRenderer::kEdges})
        vectorizer.draw(ModelDrawable(renderer, flags, counts));
    vectorizer.draw(OutlineDrawable(renderer, vectorizer));
    return 0;
}
