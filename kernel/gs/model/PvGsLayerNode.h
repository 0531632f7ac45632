/// What the node cache knows of a layer: whether what lies on it is shown, without drawing it again.
#pragma once

#include "kernel/gi/traits/PvGiLayerTraits.h"
#include "kernel/gs/model/PvGsNode.h"

class PvGiDrawable;

class PvGsLayerNode final : public PvGsNodeWithoutGraphics
{
public:
    PvGsLayerNode(PvGsModel& model, PvDbStub* layerId) : m_model(model), m_layerId(layerId) {}

    PvGsNodeKind nodeType() const override { return PvGsNodeKind::Layer; }
    PvGsModel& model() const override { return m_model; }
    PvDbStub* layerId() const { return m_layerId; }
    const PvGiLayerTraitsData& traits() const { return m_traits; }
    /// False until the layer's traits are first taken.
    bool hasTraits() const { return m_hasTraits; }

    /// Takes the layer's traits anew. Tells whether anything but whether it is off changed, which the recorded
    /// graphics of the layer's entities depend on.
    bool refresh(const PvGiDrawable& layer, PvGsBaseVectorizer& vectorizer);
    /// Off, frozen, frozen in the view, or not plotted in a plot.
    bool isShownIn(const PvGsBaseVectorizer& vectorizer) const;

    /// What depends on its traits learns of their change through the model.
    void invalidateAll() override {}

private:
    PvGsModel& m_model;
    PvDbStub* const m_layerId;
    PvGiLayerTraitsData m_traits;
    bool m_hasTraits = false;
};
