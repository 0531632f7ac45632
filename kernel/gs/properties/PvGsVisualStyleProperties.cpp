#include "kernel/gs/properties/PvGsVisualStyleProperties.h"

#include "kernel/gi/traits/PvGiVisualStyle.h"
#include "kernel/gi/traits/PvGiVisualStyleTraits.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"

PV_DEFINE_CLASS(PvGsVisualStyleProperties);

void PvGsVisualStyleProperties::setVisualStyle(const PvGiVisualStyle* style)
{
    setUnderlyingDrawable(nullptr, nullptr);
    m_cache = style;
}

bool PvGsVisualStyleProperties::isUnderlyingDrawableModified() const
{
    if (!m_cache || !hasUnderlyingDrawable())
        return true;
    PvGiVisualStyleTraits fresh;
    if (!reportAgain(fresh))
        return true;
    const PvGiVisualStyle* cached = *m_cache;
    if (!fresh.visualStyleData || !cached)
        return fresh.visualStyleData != cached;
    return !(*fresh.visualStyleData == *cached);
}

void PvGsVisualStyleProperties::buildCache(const PvGiDrawable& drawable)
{
    PvGiVisualStyleTraits traits;
    drawable.setAttributes(&traits);
    m_cache = traits.visualStyleData;
}

void PvGsVisualStyleProperties::display(PvGsBaseVectorizer& vectorizer, PvGsPropertiesDirectRenderOutput*,
                                        PvGsPropertiesKinds mask)
{
    if (mask.has(PvGsPropertiesKind::VisualStyle) && m_cache)
        vectorizer.setViewVisualStyle(*m_cache);
}
