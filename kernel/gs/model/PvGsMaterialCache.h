/// The material nodes of a model, found by material.
#pragma once

#include "kernel/runtime/threads/PvMutexAux.h"

#include <vector>

class PvDbStub;
class PvGsBaseModel;
class PvGsBaseVectorizer;
class PvGsMaterialNode;

/// The model owns the nodes; the cache only finds them. The last node used answers runs of geometry in one material
/// without a search.
class PvGsMaterialCache
{
public:
    explicit PvGsMaterialCache(PvGsBaseModel& model) : m_model(model) {}

    /// The node of the material, made when there is none, and its traits brought up to date unless `onlyLookUp`.
    /// Null, with the last node used kept, for a material that does not open.
    PvGsMaterialNode* useMaterial(PvGsBaseVectorizer& vectorizer, PvDbStub* materialId, bool onlyLookUp = false);
    /// An id that stands for a material of another drawing finds that material's node, as useMaterial does.
    PvGsMaterialNode* find(PvDbStub* materialId) const;
    PvGsMaterialNode* lastUsed() const { return m_lastUsed; }
    std::size_t nodeCount() const { return m_nodes.size(); }

    /// Whether it was in the cache.
    bool removeNode(PvGsMaterialNode& node);
    bool removeMaterial(PvDbStub* materialId);
    /// Every node takes its traits again when next used.
    void invalidateAll();
    void clear();

private:
    PvGsBaseModel& m_model;
    std::vector<PvGsMaterialNode*> m_nodes; ///< Oldest first.
    PvGsMaterialNode* m_lastUsed = nullptr;
    /// Drawables that record on several threads use materials at once.
    mutable PvMutexAux m_lock;
};
