/// The root of a view's property objects: the viewport's own traits, and one object for each drawable it names.
#pragma once

#include "kernel/gi/traits/PvGiViewportTraits.h"
#include "kernel/gs/properties/PvGsProperties.h"

#include <optional>

class PvGsBackgroundProperties;
class PvGsVisualStyleProperties;
class PvGsRenderEnvironmentProperties;
class PvGsRenderSettingsProperties;

class PvGsViewportProperties final : public PvGsProperties
{
    PV_DECLARE_CLASS(PvGsViewportProperties, PvGsProperties);

    PvGsViewportProperties();
    ~PvGsViewportProperties() override;

    PvGsPropertiesKind propertiesType() const override { return PvGsPropertiesKind::Viewport; }
    /// Whether the viewport shows a background object of its own.
    bool hasBackground() const { return m_background != nullptr; }
    /// The one colour that the viewport's background shows in the view, if it is one.
    std::optional<PvCmEntityColor> shownSolidBackground(const PvGsBaseVectorizer& vectorizer) const;
    PvSmartPtr<PvGsProperties> propertiesForType(PvGsPropertiesKind kind) override;
    /// The visual style first, then the background (unless plotting, or an image background says it does not plot),
    /// the render environment and the render settings.
    void display(PvGsBaseVectorizer& vectorizer, PvGsPropertiesDirectRenderOutput* directOutput,
                 PvGsPropertiesKinds mask) override;

    /// What the viewport reported; nothing while it is stale.
    const std::optional<PvGiViewportTraitsData>& viewportData() const { return m_cache; }
    /// Forgets the viewport's traits and lets go of the objects that they named.
    void clearCache() override;

protected:
    bool isUnderlyingDrawableModified() const override;
    bool hasCache() const override { return m_cache.has_value(); }
    void buildCache(const PvGiDrawable& drawable) override;
    /// Each object named in the cache is made or refreshed; one whose id is null or does not open is let go.
    void updateDependents(const PvGiDrawable* drawable, PvGsView* view, PvGsPropertiesKinds mask) override;

private:
    template <class Properties>
    void updateDependent(PvSmartPtr<Properties>& dependent, PvDbStub* id, PvGsView* view, PvGsPropertiesKinds mask);
    bool suppressesBackground(const PvGsBaseVectorizer& vectorizer) const;

    std::optional<PvGiViewportTraitsData> m_cache;
    PvSmartPtr<PvGsBackgroundProperties> m_background;
    PvSmartPtr<PvGsVisualStyleProperties> m_visualStyle;
    PvSmartPtr<PvGsRenderEnvironmentProperties> m_renderEnvironment;
    PvSmartPtr<PvGsRenderSettingsProperties> m_renderSettings;
};
