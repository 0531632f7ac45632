#include "kernel/gs/model/PvGsMaterialCache.h"

#include "kernel/gs/model/PvGsBaseModel.h"
#include "kernel/gs/model/PvGsMaterialNode.h"

#include <algorithm>

PvGsMaterialNode* PvGsMaterialCache::useMaterial(PvGsBaseVectorizer& vectorizer, PvDbStub* materialId, bool onlyLookUp)
{
    const PvMutexAuxLock lock(m_lock);
    materialId = m_model.redirectedId(materialId);
    PvGsMaterialNode* node = m_lastUsed && m_lastUsed->materialId() == materialId ? m_lastUsed : find(materialId);
    const bool isNew = !node;
    if (isNew) {
        if (!m_model.openDrawable(materialId))
            return nullptr;
        node = &m_model.addMaterialNode(materialId);
    } else if (onlyLookUp) {
        m_lastUsed = node;
        return node;
    }
    node->updateTraits(vectorizer);
    if (isNew)
        m_nodes.push_back(node);
    m_lastUsed = node;
    return node;
}

PvGsMaterialNode* PvGsMaterialCache::find(PvDbStub* materialId) const
{
    const PvMutexAuxLock lock(m_lock);
    materialId = m_model.redirectedId(materialId);
    const auto found = std::find_if(m_nodes.rbegin(), m_nodes.rend(), [materialId](const PvGsMaterialNode* node) {
        return node->materialId() == materialId;
    });
    return found == m_nodes.rend() ? nullptr : *found;
}

bool PvGsMaterialCache::removeNode(PvGsMaterialNode& node)
{
    const auto found = std::find(m_nodes.begin(), m_nodes.end(), &node);
    if (found == m_nodes.end())
        return false;
    m_nodes.erase(found);
    if (m_lastUsed == &node)
        m_lastUsed = nullptr;
    return true;
}

bool PvGsMaterialCache::removeMaterial(PvDbStub* materialId)
{
    PvGsMaterialNode* node = find(materialId);
    return node && removeNode(*node);
}

void PvGsMaterialCache::invalidateAll()
{
    for (PvGsMaterialNode* node : m_nodes)
        node->invalidateTraits();
}

void PvGsMaterialCache::clear()
{
    m_nodes.clear();
    m_lastUsed = nullptr;
}
