/// The background of a view: what its drawable reported, and the object that draws it.
#pragma once

#include "kernel/gs/properties/PvGsBackground.h"

class PvGsBackgroundProperties final : public PvGsProperties
{
    PV_DECLARE_CLASS(PvGsBackgroundProperties, PvGsProperties);

    PvGsPropertiesKind propertiesType() const override { return PvGsPropertiesKind::Background; }
    /// Unless the view's visual style hides backgrounds.
    void display(PvGsBaseVectorizer& vectorizer, PvGsPropertiesDirectRenderOutput* directOutput,
                 PvGsPropertiesKinds mask) override;

    /// The one colour that the background shows in the view, if it is one.
    std::optional<PvCmEntityColor> shownSolidColor(const PvGsBaseVectorizer& vectorizer) const;

    /// Null while it is stale.
    const PvGsBackground* background() const { return m_background.get(); }

protected:
    bool isUnderlyingDrawableModified() const override;
    bool hasCache() const override { return m_background != nullptr; }
    void clearCache() override { m_background.reset(); }
    /// InvalidInput for a drawable that is no background.
    void buildCache(const PvGiDrawable& drawable) override { m_background = PvGsBackground::create(drawable); }

private:
    static bool isShown(const PvGsBaseVectorizer& vectorizer);

    PvSmartPtr<PvGsBackground> m_background;
};
