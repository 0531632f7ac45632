/// The cache of what a live section leaves of each drawable it cuts, which the views of an update share.
#pragma once

#include "kernel/gi/PvGiIndirectEntityAccessor.h"
#include "kernel/runtime/threads/PvMutexAux.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

/// Keyed by the section, then by the drawable's persistent id, or by the ids of the path of block references that
/// leads to it. Each key is cut once, by the accessor the map was made for, and its result (or its failure) kept
/// until `clearAll`; threads that ask for a key being cut wait for it, and the others go on.
class PvGiSectionGeometryMapImpl final : public PvGiSectionGeometryMap
{
public:
    /// Without a generator every cut fails.
    explicit PvGiSectionGeometryMapImpl(PvGiIndirectEntityAccessor* generator = nullptr) : m_generator(generator) {}
    ~PvGiSectionGeometryMapImpl() override;

    const PvGiSectionGeometry* sectionGeometry(const PvGiDrawable& section, const PvGiPathNode* path,
                                               const PvGiDrawable& drawable, const PvGeMatrix3d& modelToWorld) override;
    void clearAll() override;

    /// The ids of the path from the outermost block reference to the drawable, as the map keys it: up from the
    /// node to the first without a persistent id; just the node's own id when it has no parent.
    static std::vector<std::uintptr_t> pathKey(const PvGiPathNode& node);

private:
    struct Holder {
        PvMutexAux mutex;
        std::unique_ptr<PvGiSectionGeometry> geometry;
    };
    /// The holders of one section.
    struct SectionCache {
        std::map<std::uintptr_t, std::unique_ptr<Holder>> singles;
        std::map<std::vector<std::uintptr_t>, std::unique_ptr<Holder>> paths;
        PvMutexAux singlesMutex;
        PvMutexAux pathsMutex;
    };

    template <class Key>
    const PvGiSectionGeometry* lookUp(std::map<Key, std::unique_ptr<Holder>>& entries, PvMutexAux& mutex,
                                      const Key& key, const PvGiDrawable& section, const PvGiDrawable& drawable,
                                      const PvGeMatrix3d& modelToWorld);

    PvGiIndirectEntityAccessor* m_generator;
    std::map<std::uintptr_t, std::unique_ptr<SectionCache>> m_sections;
    PvMutexAux m_mutex;
};
