/// The context in which the GDI view plays a recorded drawable: the traits come from the recording, everything else
/// from the vectorizer.
#pragma once

#include "kernel/gi/conveyor/PvGiConveyorContext.h"

#include <functional>

/// The recording's trait records set traits that were effective when they were recorded, so they are taken as they
/// stand: nothing is resolved again, and the layer's visibility was decided then too. Each change is announced to
/// `onTraits`, which takes them up as the view does its own.
class ExGDIPlaybackContext final : public PvGiConveyorContext
{
public:
    using TraitsTaker = std::function<void(const PvGiSubEntityTraitsData& traits, bool highlighted)>;

    ExGDIPlaybackContext(PvGiConveyorContext& vectorizer, TraitsTaker onTraits)
        : m_vectorizer(vectorizer), m_onTraits(std::move(onTraits))
    {}

    /// Before each recording: what its first records change.
    void start(const PvGiSubEntityTraitsData& traits)
    {
        m_traits.resetTraitsData(traits);
        m_isHighlighted = false;
    }
    bool isHighlighted() const { return m_isHighlighted; }
    void setHighlighted(bool on)
    {
        m_isHighlighted = on;
        onTraitsModified();
    }

    PvGiContext& context() const override { return m_vectorizer.context(); }
    bool regenAbort() const override { return m_vectorizer.regenAbort(); }
    PvGiDrawContextFlags drawContextFlags() const override { return m_vectorizer.drawContextFlags(); }
    const PvGiViewport& viewport() const override { return m_vectorizer.viewport(); }
    const PvGsView* gsView() const override { return m_vectorizer.gsView(); }
    PvGiRenderMode renderMode() const override { return m_vectorizer.renderMode(); }

    PvGiSubEntityTraits& subEntityTraits() override { return m_traits; }
    const PvGiSubEntityTraitsData& effectiveTraits() override { return m_traits.traitsData(); }
    bool effectivelyVisible() override { return true; }
    void onTraitsModified() override { m_onTraits(m_traits.traitsData(), m_isHighlighted); }
    void onTextProcessing(const PvGePoint3d&, const PvGeVector3d&, const PvGeVector3d&) override {}

    const PvGiDrawable* currentDrawable() const override { return m_vectorizer.currentDrawable(); }
    const PvGiPathNode* currentPath() override { return m_vectorizer.currentPath(); }

    const PvGiDeviation& worldDeviation() const override { return m_vectorizer.worldDeviation(); }
    const PvGiDeviation& modelDeviation() const override { return m_vectorizer.modelDeviation(); }
    const PvGiDeviation& eyeDeviation() const override { return m_vectorizer.eyeDeviation(); }

private:
    PvGiConveyorContext& m_vectorizer;
    TraitsTaker m_onTraits;
    PvGiSubEntityTraits m_traits;
    bool m_isHighlighted = false;
};
