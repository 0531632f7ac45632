#include "kernel/gs/properties/PvGsProperties.h"

#include "kernel/gi/PvGiContext.h"
#include "kernel/gs/PvGsView.h"

PV_DEFINE_CLASS(PvGsProperties, .isAbstract = true);

PvSmartPtr<PvGsProperties> PvGsProperties::propertiesForType(PvGsPropertiesKind kind)
{
    return kind == propertiesType() ? PvSmartPtr<PvGsProperties>(this) : nullptr;
}

void PvGsProperties::update(const PvGiDrawable* drawable, PvGsView* view, PvGsPropertiesKinds mask)
{
    if (!mask.has(propertiesType()))
        return;
    if (hasUnderlyingDrawable() && (underlyingDrawableChanged(drawable) || isUnderlyingDrawableModified()))
        clearCache();
    if (!hasCache()) {
        setUnderlyingDrawable(drawable, view ? &view->userGiContext() : nullptr);
        if (!drawable)
            return;
        buildCache(*drawable);
    }
    updateDependents(drawable, view, mask);
}

void PvGsProperties::setUnderlyingDrawable(const PvGiDrawable* drawable, PvGiContext* context)
{
    if (!drawable) {
        m_id = nullptr;
        m_transient = m_drawable = nullptr;
        m_context = nullptr;
        m_opener = nullptr;
        return;
    }
    m_id = drawable->isPersistent() ? drawable->id() : nullptr;
    m_transient = m_id ? nullptr : drawable;
    m_drawable = drawable;
    m_context = context;
    m_drawableType = drawable->drawableType();
}

PvSmartPtr<PvGiDrawable> PvGsProperties::underlyingDrawable() const
{
    if (m_transient)
        return PvSmartPtr<PvGiDrawable>(const_cast<PvGiDrawable*>(m_transient));
    if (!m_id)
        return nullptr;
    if (m_opener)
        return m_opener(m_id);
    return m_context ? m_context->openDrawable(m_id) : nullptr;
}

PvSmartPtr<PvGiDrawable> PvGsProperties::openDrawable(PvDbStub* id, PvGsView* view) const
{
    if (m_opener)
        return m_opener(id);
    return view ? view->userGiContext().openDrawable(id) : nullptr;
}
