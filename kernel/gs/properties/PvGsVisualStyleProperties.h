/// Which visual style a view's viewport uses, as its drawable reports it.
#pragma once

#include "kernel/gs/properties/PvGsProperties.h"

#include <optional>

class PvGiVisualStyle;

class PvGsVisualStyleProperties final : public PvGsPropertiesOf<const PvGiVisualStyle*>
{
    PV_DECLARE_CLASS(PvGsVisualStyleProperties, PvGsProperties);

    PvGsPropertiesKind propertiesType() const override { return PvGsPropertiesKind::VisualStyle; }
    /// Hands the style to the view being drawn.
    void display(PvGsBaseVectorizer& vectorizer, PvGsPropertiesDirectRenderOutput* directOutput,
                 PvGsPropertiesKinds mask) override;

    /// The drawable's own style, valid while the drawable exists; null when it reported none or is stale.
    const PvGiVisualStyle* visualStyle() const { return m_cache.value_or(nullptr); }
    /// Makes the properties refer to a style of no drawable, which must outlive them.
    void setVisualStyle(const PvGiVisualStyle* style);

protected:
    bool isUnderlyingDrawableModified() const override;
    void buildCache(const PvGiDrawable& drawable) override;
};
