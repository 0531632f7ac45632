#include "kernel/gi/conveyor/PvGiInkProbe.h"

PvGiInkProbe::PvGiInkProbe()
{
    modelToView().setDestGeometry(m_ink);
    setVectorizerFlags({PvGiVectorizerFlag::DrawLayerOff, PvGiVectorizerFlag::DrawLayerFrozen});
    // What a drawable sizes by the view, as a point figure or an annotative text does, counts too.
    setVectorizerFlags(PvGiVectorizerFlag::WorldOnly, false);
}

bool PvGiInkProbe::drawsAnything(const PvGiDrawable& drawable)
{
    m_ink.found = false;
    for (const PvGiRegenType regen : {PvGiRegenType::Extents, PvGiRegenType::StandardDisplay}) {
        m_regenType = regen;
        draw(drawable);
        if (m_ink.found)
            return true;
    }
    return false;
}
