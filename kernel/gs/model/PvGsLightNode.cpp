#include "kernel/gs/model/PvGsLightNode.h"

#include "kernel/gs/model/PvGsBaseModel.h"

PvGsLightNode::PvGsLightNode(PvGsBaseModel& model, const PvGiDrawable& drawable, const PvGeMatrix3d& blockTransform)
    : PvGsEntityNode(model, drawable), m_blockTransform(blockTransform)
{
    cacheTraits();
}

void PvGsLightNode::cacheTraits()
{
    m_light.reset();
    if (const PvSmartPtr<PvGiDrawable> drawable = underlyingDrawable())
        m_light.emplace(*drawable, model().referenceDevice(), m_blockTransform);
}

const PvGiLightTraitsData* PvGsLightNode::traits() const
{
    return m_light ? &m_light->traits() : nullptr;
}

void PvGsLightNode::addTo(PvGsBaseVectorizer& vectorizer) const
{
    if (m_light)
        m_light->addTo(vectorizer);
}

void PvGsLightNode::update(PvGsThreadUpdateContext& context)
{
    if (!traits())
        cacheTraits();
    PvGsEntityNode::update(context);
}

void PvGsLightNode::invalidate(PvGsView& view, PvGiViewDependencies changed)
{
    if (traits())
        cacheTraits();
    PvGsEntityNode::invalidate(view, changed);
}

void PvGsLightNode::invalidateAll()
{
    if (traits())
        cacheTraits();
    PvGsEntityNode::invalidateAll();
}
