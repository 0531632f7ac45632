#include "kernel/gs/model/PvGsMaterialNode.h"

#include "kernel/gs/model/PvGsDisplayContext.h"

#include "kernel/gs/model/PvGsModel.h"
#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"

void PvGsMaterialNode::updateTraits(PvGsBaseVectorizer& vectorizer)
{
    m_perViewDataRequested = false;
    if (m_hasTraits)
        return;
    const PvSmartPtr<PvGiDrawable> material = m_model.openDrawable(m_materialId);
    if (!material)
        return;
    PvGiMaterialTraits taker;
    material->setAttributes(&taker);
    m_traits = std::move(taker.data);
    m_hasTraits = true;
    perViewData(vectorizer);
}

void PvGsMaterialNode::invalidateTraits()
{
    m_hasTraits = false;
    m_perView.clear();
}

PvGsMaterialNode::PerViewData& PvGsMaterialNode::perViewData(const PvGsBaseVectorizer& vectorizer)
{
    m_perViewDataRequested = true;
    return m_perView[&vectorizer.view()];
}

const PvGsMaterialNode::PerViewData* PvGsMaterialNode::findPerViewData(const PvGsBaseVectorizer& vectorizer) const
{
    const auto found = m_perView.find(&vectorizer.view());
    return found == m_perView.end() ? nullptr : &found->second;
}

bool PvGsMaterialNode::needsRefresh(const PvGsBaseVectorizer& vectorizer) const
{
    const PerViewData* data = findPerViewData(vectorizer);
    return !data || data->needsRefresh;
}

void PvGsMaterialNode::clearRefresh(const PvGsBaseVectorizer& vectorizer)
{
    m_perView[&vectorizer.view()].needsRefresh = false;
}

PvRxObject* PvGsMaterialNode::deviceData(const PvGsBaseVectorizer& vectorizer) const
{
    const PerViewData* data = findPerViewData(vectorizer);
    return data ? data->deviceData.get() : nullptr;
}

void PvGsMaterialNode::setDeviceData(const PvGsBaseVectorizer& vectorizer, PvSmartPtr<PvRxObject> data)
{
    m_perView[&vectorizer.view()].deviceData = std::move(data);
}

void PvGsMaterialNode::display(PvGsDisplayContext& context)
{
    PvGsBaseVectorizer& vectorizer = context.vectorizer();
    // A material changed since it was recorded plays as it is now, and one that no longer opens as none.
    if (!m_hasTraits)
        updateTraits(vectorizer);
    if (!m_hasTraits)
        vectorizer.makeMaterialCurrent(nullptr);
    else if (!m_materialId || vectorizer.currentMaterialId() != m_materialId)
        vectorizer.setCachedMaterialTraits(m_materialId, m_traits, true);
}
