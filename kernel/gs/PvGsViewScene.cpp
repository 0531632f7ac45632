// The view's copies of its viewport's scene.

#include "kernel/gi/traits/PvGiVisualStyle.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/gs/properties/PvGsViewportProperties.h"
#include "kernel/gs/properties/PvGsVisualStyleProperties.h"
#include "kernel/runtime/PvError.h"

bool PvGsView::updateViewportProperties(PvGsPropertiesKinds mask)
{
    if (!m_viewportProperties)
        m_viewportProperties = pvCreate<PvGsViewportProperties>();
    const PvSmartPtr<PvGiDrawable> viewport =
        m_clientInfo.viewportObjectId ? userGiContext().openDrawable(m_clientInfo.viewportObjectId) : nullptr;
    if (viewport)
        m_viewportProperties->update(viewport.get(), this, mask);
    return true;
}

PvGsViewportProperties* PvGsView::viewportProperties() const
{
    return m_viewportProperties.get();
}

PvSmartPtr<PvGsProperties> PvGsView::viewportPropertiesOf(PvGsPropertiesKind kind) const
{
    return m_viewportProperties ? m_viewportProperties->propertiesForType(kind) : nullptr;
}

namespace {

void takeDrawable(PvGsView& view, PvGsProperties* properties, PvDbStub* id, PvGsPropertiesKind kind)
{
    if (!properties)
        return;
    if (const PvSmartPtr<PvGiDrawable> drawable = id ? view.userGiContext().openDrawable(id) : nullptr)
        properties->update(drawable.get(), &view, kind);
}

PvGsVisualStyleProperties* visualStylePropertiesOf(const PvGsView& view)
{
    const PvSmartPtr<PvGsProperties> properties = view.viewportPropertiesOf(PvGsPropertiesKind::VisualStyle);
    if (!properties)
        return nullptr;
    auto* visualStyle = pvCast<PvGsVisualStyleProperties>(properties.get());
    if (!visualStyle)
        throw PvError(PvResult::NotThatKindOfClass);
    return visualStyle;
}

} // namespace

void PvGsView::setBackground(PvDbStub* backgroundId)
{
    takeDrawable(*this, viewportPropertiesOf(PvGsPropertiesKind::Background).get(), backgroundId,
                 PvGsPropertiesKind::Background);
}

void PvGsView::setVisualStyle(PvDbStub* visualStyleId)
{
    takeDrawable(*this, viewportPropertiesOf(PvGsPropertiesKind::VisualStyle).get(), visualStyleId,
                 PvGsPropertiesKind::VisualStyle);
}

PvDbStub* PvGsView::background() const
{
    const PvSmartPtr<PvGsProperties> properties = viewportPropertiesOf(PvGsPropertiesKind::Background);
    return properties ? properties->underlyingDrawableId() : nullptr;
}

PvDbStub* PvGsView::visualStyleId() const
{
    const PvSmartPtr<PvGsProperties> properties = viewportPropertiesOf(PvGsPropertiesKind::VisualStyle);
    return properties ? properties->underlyingDrawableId() : nullptr;
}

void PvGsView::setVisualStyle(const PvGiVisualStyle& style)
{
    if (PvGsVisualStyleProperties* properties = visualStylePropertiesOf(*this))
        properties->setVisualStyle(&style);
}

bool PvGsView::visualStyle(PvGiVisualStyle& style) const
{
    const PvGsVisualStyleProperties* properties = visualStylePropertiesOf(*this);
    if (!properties)
        return false;
    if (const PvGiVisualStyle* own = properties->visualStyle())
        style = *own;
    return true;
}
