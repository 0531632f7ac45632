#include "kernel/gi/vectorizer/PvGiLayerTraitsTaker.h"

#include "kernel/gi/vectorizer/PvGiNullDraw.h"
#include "kernel/runtime/threads/PvMutexAux.h"

namespace {

/// Answers a layer's questions as the real draw would, and holds the layer's traits as its sub-entity traits.
class PvGiLayerTraitsTaker final : public PvGiNullDraw
{
public:
    explicit PvGiLayerTraitsTaker(PvGiViewportDraw& draw) : m_draw(draw)
    {
        setGiContext(&draw.context());
        resetTraitsData(draw.subEntityTraits().traitsData());
        setSecondaryTrueColor(draw.subEntityTraits().secondaryTrueColor());
    }

    /// Whether the layer drew for the viewport.
    bool overrideTraits(const PvGiDrawable& layer, PvGiLayerTraitsData& traits)
    {
        setTrueColor(traits.color);
        setLineWeight(traits.lineweight);
        setTransparency(traits.transparency);
        setPlotStyleName(traits.plotStyleNameType, traits.plotStyleNameId);
        setLineType(traits.linetype);
        setMaterial(traits.material);

        const bool isPerViewport = !layer.worldDraw(*this);
        if (isPerViewport)
            layer.viewportDraw(*this);

        traits.color = trueColor();
        traits.lineweight = lineWeight();
        traits.transparency = transparency();
        traits.plotStyleNameType = plotStyleNameType();
        traits.plotStyleNameId = plotStyleNameId();
        traits.linetype = lineType();
        traits.material = material();
        return isPerViewport;
    }

    PvGiRegenType regenType() const override { return m_draw.regenType(); }
    bool regenAbort() const override { return m_draw.regenAbort(); }
    bool isDragging() const override { return m_draw.isDragging(); }
    int numberOfIsolines() const override { return m_draw.numberOfIsolines(); }
    double deviation(PvGiDeviationKind kind, const PvGePoint3d& near) const override
    {
        return m_draw.deviation(kind, near);
    }
    const PvGiViewport& viewport() const override { return m_draw.viewport(); }
    PvDbStub* viewportObjectId() const override { return m_draw.viewportObjectId(); }
    std::uint32_t sequenceNumber() const override { return m_draw.sequenceNumber(); }
    bool isValidId(std::int32_t number) const override { return m_draw.isValidId(number); }
    PvGeMatrix3d getModelToWorldTransform() const override { return m_draw.geometry().getModelToWorldTransform(); }
    PvGeMatrix3d getWorldToModelTransform() const override { return m_draw.geometry().getWorldToModelTransform(); }

private:
    PvGiViewportDraw& m_draw;
};

} // namespace

PvGiLayerTraitsData pvGiTakeLayerTraits(const PvGiDrawable& layer, PvGiViewportDraw& draw, bool* isPerViewport)
{
    // A layer fills in the defaults that it lacks as it is asked: one thread at a time asks.
    static PvMutexAux s_lock;
    const PvMutexAuxLock lock(s_lock);
    PvGiLayerTraits traits;
    traits.flags = layer.setAttributes(&traits);
    const bool drewForViewport = PvGiLayerTraitsTaker(draw).overrideTraits(layer, traits);
    if (isPerViewport)
        *isPerViewport = drewForViewport;
    return traits;
}
