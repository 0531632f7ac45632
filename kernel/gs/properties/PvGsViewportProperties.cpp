#include "kernel/gs/properties/PvGsViewportProperties.h"

#include "kernel/gi/PvGiContext.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/gs/properties/PvGsBackgroundProperties.h"
#include "kernel/gs/properties/PvGsRenderSettingsProperties.h"
#include "kernel/gs/properties/PvGsVisualStyleProperties.h"
#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"

PV_DEFINE_CLASS(PvGsViewportProperties);

namespace {

/// What tells two reports of a viewport apart. The exposure takes no part.
bool reportsTheSame(const PvGiViewportTraitsData& a, const PvGiViewportTraitsData& b)
{
    return a.background == b.background && a.defaultLightingOn == b.defaultLightingOn &&
           a.defaultLightingType == b.defaultLightingType && a.ambientLightColor == b.ambientLightColor &&
           a.brightness == b.brightness && a.contrast == b.contrast && a.renderEnvironment == b.renderEnvironment &&
           a.renderSettings == b.renderSettings && a.visualStyle == b.visualStyle;
}

} // namespace

PvGsViewportProperties::PvGsViewportProperties() = default;
PvGsViewportProperties::~PvGsViewportProperties() = default;

PvSmartPtr<PvGsProperties> PvGsViewportProperties::propertiesForType(PvGsPropertiesKind kind)
{
    switch (kind) {
    case PvGsPropertiesKind::Viewport: return PvSmartPtr<PvGsProperties>(this);
    case PvGsPropertiesKind::Background: return m_background;
    case PvGsPropertiesKind::VisualStyle: return m_visualStyle;
    case PvGsPropertiesKind::RenderEnvironment: return m_renderEnvironment;
    case PvGsPropertiesKind::RenderSettings: return m_renderSettings;
    }
    return nullptr;
}

void PvGsViewportProperties::clearCache()
{
    m_cache.reset();
    m_background.reset();
    m_visualStyle.reset();
    m_renderEnvironment.reset();
    m_renderSettings.reset();
}

bool PvGsViewportProperties::isUnderlyingDrawableModified() const
{
    if (!m_cache || !hasUnderlyingDrawable())
        return true;
    PvGiViewportTraits fresh;
    if (!reportAgain(fresh))
        return true;
    return !reportsTheSame(fresh.data, *m_cache);
}

void PvGsViewportProperties::buildCache(const PvGiDrawable& drawable)
{
    PvGiViewportTraits traits;
    drawable.setAttributes(&traits);
    m_cache = traits.data;
}

template <class Properties>
void PvGsViewportProperties::updateDependent(PvSmartPtr<Properties>& dependent, PvDbStub* id, PvGsView* view,
                                             PvGsPropertiesKinds mask)
{
    const PvSmartPtr<PvGiDrawable> drawable = id ? openDrawable(id, view) : nullptr;
    if (!drawable) {
        dependent.reset();
        return;
    }
    if (!dependent)
        dependent = pvCreate<Properties>();
    dependent->update(drawable.get(), view, mask);
}

void PvGsViewportProperties::updateDependents(const PvGiDrawable* drawable, PvGsView* view, PvGsPropertiesKinds mask)
{
    if (!drawable || !m_cache || (!view && !opener()))
        return;
    if (mask.has(PvGsPropertiesKind::Background))
        updateDependent(m_background, m_cache->background, view, mask);
    if (mask.has(PvGsPropertiesKind::VisualStyle))
        updateDependent(m_visualStyle, m_cache->visualStyle, view, mask);
    if (mask.has(PvGsPropertiesKind::RenderEnvironment))
        updateDependent(m_renderEnvironment, m_cache->renderEnvironment, view, mask);
    if (mask.has(PvGsPropertiesKind::RenderSettings))
        updateDependent(m_renderSettings, m_cache->renderSettings, view, mask);
}

/// A plot shows no background, and an image background can say that it is for the screen only.
bool PvGsViewportProperties::suppressesBackground(const PvGsBaseVectorizer& vectorizer) const
{
    if (vectorizer.gsView()->userGiContext().isPlotGeneration())
        return true;
    if (m_background->underlyingDrawableType() != PvGiDrawableType::ImageBackground)
        return false;
    const PvSmartPtr<PvGiDrawable> background = m_background->underlyingDrawable();
    return background && background->setAttributes(nullptr).has(PvGiAttribute::Entity);
}

std::optional<PvCmEntityColor> PvGsViewportProperties::shownSolidBackground(const PvGsBaseVectorizer& vectorizer) const
{
    if (!m_background || suppressesBackground(vectorizer))
        return std::nullopt;
    return m_background->shownSolidColor(vectorizer);
}

void PvGsViewportProperties::display(PvGsBaseVectorizer& vectorizer, PvGsPropertiesDirectRenderOutput* directOutput,
                                     PvGsPropertiesKinds mask)
{
    if (mask.has(PvGsPropertiesKind::VisualStyle) && m_visualStyle)
        m_visualStyle->display(vectorizer, directOutput, mask);
    if (mask.has(PvGsPropertiesKind::Background) && m_background && !suppressesBackground(vectorizer))
        m_background->display(vectorizer, directOutput, mask);
    if (mask.has(PvGsPropertiesKind::RenderEnvironment) && m_renderEnvironment)
        m_renderEnvironment->display(vectorizer, directOutput, mask);
    if (mask.has(PvGsPropertiesKind::RenderSettings) && m_renderSettings)
        m_renderSettings->display(vectorizer, directOutput, mask);
}
