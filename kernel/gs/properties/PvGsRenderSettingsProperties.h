/// The render environment and render settings of a view's viewport, as their drawables report them.
#pragma once

#include "kernel/gi/traits/PvGiRenderEnvironmentTraits.h"
#include "kernel/gi/traits/PvGiRenderSettingsTraits.h"
#include "kernel/gs/properties/PvGsProperties.h"

#include <optional>

/// Draws nothing.
class PvGsRenderEnvironmentProperties final : public PvGsPropertiesOf<PvGiRenderEnvironmentTraitsData>
{
    PV_DECLARE_CLASS(PvGsRenderEnvironmentProperties, PvGsProperties);

    PvGsPropertiesKind propertiesType() const override { return PvGsPropertiesKind::RenderEnvironment; }
    void display(PvGsBaseVectorizer&, PvGsPropertiesDirectRenderOutput*, PvGsPropertiesKinds) override {}

    /// The environment texture is shared with the traits that reported it.
    const std::optional<PvGiRenderEnvironmentTraitsData>& environment() const { return m_cache; }

protected:
    bool isUnderlyingDrawableModified() const override;
    void buildCache(const PvGiDrawable& drawable) override;
};

/// Draws the diagnostic background when the settings ask for one.
class PvGsRenderSettingsProperties final : public PvGsPropertiesOf<PvGiMentalRayRenderSettingsTraitsData>
{
    PV_DECLARE_CLASS(PvGsRenderSettingsProperties, PvGsProperties);

    /// The cells of the diagnostic background in each direction.
    static constexpr int kCheckerCells = 8;

    PvGsPropertiesKind propertiesType() const override { return PvGsPropertiesKind::RenderSettings; }
    /// A checkerboard over the view, before the geometry.
    void display(PvGsBaseVectorizer& vectorizer, PvGsPropertiesDirectRenderOutput* directOutput,
                 PvGsPropertiesKinds mask) override;

    const std::optional<PvGiMentalRayRenderSettingsTraitsData>& settings() const { return m_cache; }

protected:
    /// The last four of the renderer's settings take no part.
    bool isUnderlyingDrawableModified() const override;
    void buildCache(const PvGiDrawable& drawable) override;
};
