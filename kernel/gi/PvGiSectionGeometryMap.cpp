#include "kernel/gi/PvGiSectionGeometryMap.h"

#include "kernel/gi/PvGiPathNode.h"

#include <algorithm>

namespace {

std::uintptr_t keyOf(const PvDbStub* id)
{
    return reinterpret_cast<std::uintptr_t>(id);
}

} // namespace

PvGiSectionGeometryMapImpl::~PvGiSectionGeometryMapImpl()
{
    clearAll();
}

void PvGiSectionGeometryMapImpl::clearAll()
{
    const PvMutexAuxLock lock(m_mutex);
    m_sections.clear();
}

std::vector<std::uintptr_t> PvGiSectionGeometryMapImpl::pathKey(const PvGiPathNode& node)
{
    if (!node.parent())
        return node.drawableId() ? std::vector{keyOf(node.drawableId())} : std::vector<std::uintptr_t>();
    std::vector<std::uintptr_t> ids;
    for (const PvGiPathNode* step = &node; step && step->drawableId(); step = step->parent())
        ids.push_back(keyOf(step->drawableId()));
    std::ranges::reverse(ids);
    return ids;
}

template <class Key>
const PvGiSectionGeometry* PvGiSectionGeometryMapImpl::lookUp(std::map<Key, std::unique_ptr<Holder>>& entries,
                                                              PvMutexAux& mutex, const Key& key,
                                                              const PvGiDrawable& section, const PvGiDrawable& drawable,
                                                              const PvGeMatrix3d& modelToWorld)
{
    Holder* holder = nullptr;
    std::optional<PvMutexAuxLock> cutting;
    {
        const PvMutexAuxLock entriesLock(mutex);
        if (const auto found = entries.find(key); found != entries.end()) {
            holder = found->second.get();
        } else {
            holder = entries.emplace(key, std::make_unique<Holder>()).first->second.get();
            // Taken before the entry can be seen, and held through the cut: a thread asking for this key waits.
            cutting.emplace(holder->mutex);
        }
    }
    if (!cutting) {
        const PvMutexAuxLock reading(holder->mutex);
        return holder->geometry.get();
    }
    if (m_generator) {
        if (std::optional<PvGiSectionGeometry> cut = m_generator->sectionGeometry(section, drawable, modelToWorld))
            holder->geometry = std::make_unique<PvGiSectionGeometry>(std::move(*cut));
    }
    return holder->geometry.get();
}

const PvGiSectionGeometry* PvGiSectionGeometryMapImpl::sectionGeometry(const PvGiDrawable& section,
                                                                       const PvGiPathNode* path,
                                                                       const PvGiDrawable& drawable,
                                                                       const PvGeMatrix3d& modelToWorld)
{
    SectionCache* cache = nullptr;
    {
        const PvMutexAuxLock lock(m_mutex);
        std::unique_ptr<SectionCache>& entry = m_sections[keyOf(section.id())];
        if (!entry)
            entry = std::make_unique<SectionCache>();
        cache = entry.get();
    }
    const std::vector<std::uintptr_t> key =
        path ? pathKey(*path) : (drawable.id() ? std::vector{keyOf(drawable.id())} : std::vector<std::uintptr_t>());
    if (key.empty())
        return nullptr;
    if (key.size() == 1)
        return lookUp(cache->singles, cache->singlesMutex, key.front(), section, drawable, modelToWorld);
    return lookUp(cache->paths, cache->pathsMutex, key, section, drawable, modelToWorld);
}
