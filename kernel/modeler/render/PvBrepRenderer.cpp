#include "kernel/modeler/render/PvBrepRenderer.h"

#include "kernel/gi/PvGiCommonDraw.h"
#include "kernel/modeler/PvBrepEdgeRenderer.h"
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/render/wrDrawBrep.h"
#include "kernel/modeler/render/wrRenderBrep.h"
#include "kernel/modeler/render/wrRenderCache.h"

PvBrepRenderer::PvBrepRenderer() = default;
PvBrepRenderer::~PvBrepRenderer() = default;

void PvBrepRenderer::stopCaching(bool clear)
{
    m_caching = false;
    if (clear)
        m_cache.reset();
}

void PvBrepRenderer::transformCache(const PvGeMatrix3d& matrix)
{
    if (m_cache)
        m_cache->transformBy(matrix);
}

bool PvBrepRenderer::drawShaded(PvGiCommonDraw& draw)
{
    const wrMeshSettings settings = m_settings ? *m_settings : wrMeshSettings();
    if (m_caching && !m_cache)
        m_cache = std::make_unique<wrRenderCache>();
    const bool allFaces = wrRenderBrep(settings, m_caching ? m_cache.get() : nullptr).draw(*m_model, &draw);
    PvBrepEdgeRenderer::drawWireEdges(*m_model, draw);
    return allFaces;
}

bool PvBrepRenderer::drawSilhouettes(PvGiViewportDraw& draw)
{
    if (!m_model)
        return false;
    // Meshes that another view made serve, whatever settings they were made under.
    if (!m_cache || !m_cache->isComplete()) {
        m_cache = std::make_unique<wrRenderCache>();
        wrRenderBrep(m_settings ? *m_settings : wrMeshSettings(), m_cache.get()).draw(*m_model, nullptr);
    }
    const bool drawn = !m_cache->elements().empty();
    if (drawn)
        m_cache->drawSilhouettes(draw);
    if (!m_caching)
        m_cache.reset();
    return drawn;
}

bool PvBrepRenderer::draw(PvGiCommonDraw& draw, std::uint32_t flags, const std::array<int, 2>* isolines)
{
    if (flags == 0 || !m_model)
        return true;
    if (flags & kShaded)
        return drawShaded(draw);
    if (flags & (kIsolineCounts | kIsolines)) {
        const int count = draw.numberOfIsolines();
        const bool given = (flags & kIsolineCounts) && isolines;
        const wrIsolineRequest request{given ? (*isolines)[0] : count, given ? (*isolines)[1] : count,
                                       (flags & kIsolineCounts) != 0, m_settings && m_settings->exactEvaluation};
        return wrDrawBrep(request).draw(*m_model, draw);
    }
    if (flags & kLoopEdges) {
        PvBrepEdgeRenderer::drawLoopEdges(*m_model, draw);
        return true;
    }
    if (flags & kEdges) {
        PvBrepEdgeRenderer::drawEdges(*m_model, draw);
        return true;
    }
    return false;
}
