/// The node of a block that references share: the references' nodes that draw it, and the block's graphics recorded
/// once for each combination of the references' traits and scale that every reference with it plays.
#pragma once

#include "kernel/geometry/PvGeVector3d.h"
#include "kernel/gi/traits/PvGiSubEntityTraitsData.h"
#include "kernel/gs/model/PvGsBlockReferenceNodeImpl.h"
#include "kernel/gs/model/PvGsNode.h"
#include "kernel/runtime/threads/PvMutexAux.h"

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <unordered_set>

class PvGsBaseModel;
class PvGsBlockReferenceNode;

/// What the block's graphics depend on beyond the block: the root of the update, the traits that its ByBlock and
/// layer-0 entities take from the reference, and how much the reference scales each axis. Scales and the linetype
/// scale within a ten-billionth of the larger are equal.
struct PvGsSharedDefinitionKey {
    /// The container whose update draws the reference, when it keeps its drawable by id.
    PvDbStub* rootDrawable = nullptr;
    PvDbStub* layer = nullptr;
    PvDbStub* lineType = nullptr;
    std::uint32_t color = 0;
    int lineWeight = 0;
    double lineTypeScale = 1.0;
    /// Those of the traits while a plot is generated, else the defaults, which plot styles do not tell apart.
    int plotStyleNameType = 2;
    PvDbStub* plotStyleId = nullptr;
    PvDbStub* material = nullptr;
    std::uint32_t transparency = 0;
    PvGeVector3d scale{1.0, 1.0, 1.0};

    /// The first difference decides: the ids, colour, lineweight, material and transparency, then the doubles,
    /// then the plot style.
    bool operator<(const PvGsSharedDefinitionKey& other) const;
};

/// It draws nothing itself.
class PvGsBlockNode final : public PvGsNodeWithoutGraphics
{
public:
    PvGsBlockNode(PvGsBaseModel& model, PvDbStub* blockId);
    PvGsBlockNode(const PvGsBlockNode&) = delete;
    PvGsBlockNode& operator=(const PvGsBlockNode&) = delete;
    ~PvGsBlockNode() override;

    PvGsNodeKind nodeType() const override { return PvGsNodeKind::Block; }
    PvGsModel& model() const override;
    PvDbStub* blockId() const { return m_blockId; }

    static PvGsSharedDefinitionKey makeDefinitionKey(PvDbStub* rootDrawableId, const PvGiSubEntityTraitsData& traits,
                                                     const PvGeVector3d& scale, bool isPlotGeneration);
    /// That of the key; a new one, which holds for no view yet, the first time. Threads that regenerate references
    /// of the block at once find one definition for each key. A copy, taken under the map's lock: another thread may
    /// take the definition out of the map meanwhile.
    std::shared_ptr<PvGsSharedRefDefinition> findOrCreateDefinition(const PvGsSharedDefinitionKey& key);
    /// The definition is marked removed and leaves the map; references that hold it drop it at their next update.
    void removeDefinition(const PvGsSharedRefDefinition& definition);
    /// Every definition is removed.
    void releaseDefinitions();
    /// Every definition empties its nodes first, then is removed.
    void detachAndReleaseDefinitions();
    /// The definitions that no reference plays any more empty their nodes and are removed.
    void eraseDeadDefinitions();
    /// Every definition drops what it recorded for the view that depends on the facts, and becomes invalid for it.
    void invalidateDefinitionsForView(PvGsView& view, std::int32_t localId, PvGiViewDependencies mask);
    /// Those of the root that asked for kept extents of what they drew before there were any become invalid for the
    /// view.
    void invalidateRegenDefinitions(std::int32_t localId, PvDbStub* rootDrawableId);
    /// Those of the root whose graphics for the view depend on the facts drop them.
    void invalidateDefinitions(PvGsView& view, PvGiViewDependencies mask, PvDbStub* rootDrawableId);
    std::size_t definitionCount() const { return m_definitions.size(); }
    /// The drawing that holds the block went: its definitions and what its references drew of it go, which record
    /// again, and the node serves no reference a definition again until it is made anew.
    void unload();
    bool isUnloaded() const { return m_isUnloaded; }

    /// While sharing is disabled no reference shares the block, and those that did drop their definitions. Each
    /// call counts only when it changes whether sharing is disabled; disabling releases every definition.
    void setSharingDisabled(bool on);
    bool isSharingDisabled() const { return m_sharingDisabled.load(std::memory_order_acquire) != 0; }

    /// For a change of the block: its definitions go, every reference drops what it drew of the block and records
    /// again, and one disabling of sharing is taken back.
    void invalidateAll() override;
    /// The same, but that the references record again in that view.
    void invalidate(PvGsView& view, PvGiViewDependencies changed) override;
    /// The whole block is invalidated for the view when a layer that a definition takes from its references has no
    /// usable traits, or a definition that is no longer valid for the view is used by more than one reference. Other
    /// definitions that are no longer valid go, and the rest pass the change on to their entities.
    void invalidateForLayerChange(PvGsView& view) override;
    /// The references forget the block node, and the definitions go: before the model's nodes go.
    void destroyChildNodes();

    /// The nodes of the references that draw the block, which keep a pointer back.
    void addReference(PvGsBlockReferenceNode& node)
    {
        const PvMutexAuxLock lock(m_referencesLock);
        m_references.insert(&node);
    }
    void removeReference(PvGsBlockReferenceNode& node)
    {
        const PvMutexAuxLock lock(m_referencesLock);
        m_references.erase(&node);
    }
    const std::set<PvGsBlockReferenceNode*>& references() const { return m_references; }

    /// A drawable that the block's graphics drew, directly or inside blocks that it holds: a change of it is a change
    /// of the block. What the block holds is learnt as it is recorded, and kept when the definitions go.
    void addMember(PvDbStub* drawableId)
    {
        const PvMutexAuxLock lock(m_learntLock);
        m_members.insert(drawableId);
    }
    bool holds(PvDbStub* drawableId) const
    {
        const PvMutexAuxLock lock(m_learntLock);
        return m_members.contains(drawableId);
    }
    /// The node keys of the drawables with plain nodes whose recordings draw the block: a change of the block makes
    /// them record again. Taking them forgets them, until they record the block again.
    void addUser(const void* nodeKey)
    {
        const PvMutexAuxLock lock(m_learntLock);
        m_users.insert(nodeKey);
    }
    std::unordered_set<const void*> takeUsers()
    {
        const PvMutexAuxLock lock(m_learntLock);
        return std::exchange(m_users, {});
    }

private:
    /// Without a view, for every view.
    void invalidateReferences(PvGsView* view);

    PvGsBaseModel& m_model;
    PvDbStub* const m_blockId;
    std::set<PvGsBlockReferenceNode*> m_references;
    std::map<PvGsSharedDefinitionKey, std::shared_ptr<PvGsSharedRefDefinition>> m_definitions;
    PvMutexAux m_referencesLock;
    PvMutexAux m_definitionsLock;
    /// What recordings on several threads teach it at once: its members and users.
    mutable PvMutexAux m_learntLock;
    /// Threads that regenerate references of the block at once read it, and may disable sharing.
    std::atomic<int> m_sharingDisabled{0};
    std::unordered_set<PvDbStub*> m_members;
    std::unordered_set<const void*> m_users;
    bool m_isUnloaded = false;
};
