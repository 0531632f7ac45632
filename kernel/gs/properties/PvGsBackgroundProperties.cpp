#include "kernel/gs/properties/PvGsBackgroundProperties.h"

#include "kernel/gi/traits/PvGiSubEntityTraits.h"
#include "kernel/gi/traits/PvGiVisualStyle.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"

PV_DEFINE_CLASS(PvGsBackgroundProperties);

bool PvGsBackgroundProperties::isUnderlyingDrawableModified() const
{
    if (!m_background || !hasUnderlyingDrawable())
        return true;
    const PvSmartPtr<PvGiDrawable> drawable = underlyingDrawable();
    return !drawable || !m_background->reportsTheSame(*drawable);
}

void PvGsBackgroundProperties::display(PvGsBaseVectorizer& vectorizer, PvGsPropertiesDirectRenderOutput* directOutput,
                                       PvGsPropertiesKinds mask)
{
    if (!mask.has(PvGsPropertiesKind::Background) || !m_background || !isShown(vectorizer))
        return;
    const PvSmartPtr<PvGiDrawable> drawable = underlyingDrawable();
    if (!drawable)
        return;
    // Whole behind the scene, whatever was drawn last before it: the view may show it again on the faces that hide
    // lines once everything is drawn.
    const PvGiTraitsScope traits(vectorizer.subEntityTraits());
    vectorizer.subEntityTraits().setTransparency(PvCmTransparency::opaque());
    m_background->display(vectorizer, *drawable, directOutput);
}

std::optional<PvCmEntityColor> PvGsBackgroundProperties::shownSolidColor(const PvGsBaseVectorizer& vectorizer) const
{
    if (!m_background || !isShown(vectorizer) || !underlyingDrawable())
        return std::nullopt;
    return m_background->solidColor();
}

/// Unless the view's visual style hides backgrounds.
bool PvGsBackgroundProperties::isShown(const PvGsBaseVectorizer& vectorizer)
{
    PvGiVisualStyle style;
    return !vectorizer.view().visualStyle(style) ||
           style.displayStyle().isDisplaySettingsFlagSet(PvGiVisualStyle::DisplaySetting::kBackgrounds);
}
