#include "kernel/gs/model/PvGsLayerNode.h"

#include "kernel/gi/vectorizer/PvGiLayerTraitsTaker.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/gs/model/PvGsModel.h"
#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"

bool PvGsLayerNode::refresh(const PvGiDrawable& layer, PvGsBaseVectorizer& vectorizer)
{
    PvGiLayerTraitsData taken = pvGiTakeLayerTraits(layer, vectorizer);
    PvGiLayerTraitsData before = std::exchange(m_traits, taken);
    const bool hadTraits = std::exchange(m_hasTraits, true);

    // Whether the layer is off is settled on playing.
    before.flags.set(PvGiAttribute::LayerOff, false);
    taken.flags.set(PvGiAttribute::LayerOff, false);
    return hadTraits && before != taken;
}

bool PvGsLayerNode::isShownIn(const PvGsBaseVectorizer& vectorizer) const
{
    const PvGiAttributes flags = m_traits.flags;
    if (flags.has(PvGiAttribute::LayerOff) || flags.has(PvGiAttribute::LayerFrozen))
        return false;
    if (!flags.has(PvGiAttribute::LayerPlottable) && vectorizer.context().isPlotGeneration())
        return false;
    return vectorizer.view().isLayerVisible(m_layerId);
}
