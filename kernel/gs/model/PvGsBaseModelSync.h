/// What a graphics model keeps in step with the drawings it caches: the databases of external references whose
/// blocks it holds, which it lets go of when they are unloaded; the live section of the block being regenerated;
/// and whether it is regenerated on several threads.
#pragma once

#include "kernel/gi/PvGiIndirectEntityAccessor.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/threads/PvMutexAux.h"

#include <memory>

class PvGsBaseModel;
class PvGsContainerNode;
class PvGsNode;

/// Watches databases through one registration with the accessor, and tells the model of each that goes.
class PvGsXrefUnloadReactorImpl final : public PvGiIndirectEntityAccessor::DatabaseUnloadReactor
{
public:
    PvGsXrefUnloadReactorImpl(PvGsBaseModel& model, const PvGiIndirectEntityAccessor& accessor);
    /// Leaves every database that it still watches.
    ~PvGsXrefUnloadReactorImpl() override;
    PvGsXrefUnloadReactorImpl(const PvGsXrefUnloadReactorImpl&) = delete;
    PvGsXrefUnloadReactorImpl& operator=(const PvGsXrefUnloadReactorImpl&) = delete;

    /// Once for each database.
    void addDatabase(PvRxObject& database);
    /// The model lets go of the database's blocks first.
    void databaseUnloaded(PvRxObject& database) override;
    bool watches(const PvRxObject& database) const;
    std::size_t databaseCount() const { return m_databases.size(); }

private:
    PvGsBaseModel& m_model;
    const PvGiIndirectEntityAccessor& m_accessor;
    PvArray<PvRxObject*> m_databases;
    PvSmartPtr<PvRxObject> m_registration;
    /// Threads that regenerate the references of several drawings at once register each drawing once.
    mutable PvMutexAux m_lock;
};

class PvGsBaseModelSync
{
public:
    explicit PvGsBaseModelSync(PvGsBaseModel& model) : m_model(model) {}
    ~PvGsBaseModelSync();
    PvGsBaseModelSync(const PvGsBaseModelSync&) = delete;
    PvGsBaseModelSync& operator=(const PvGsBaseModelSync&) = delete;

    /// Nothing for null. The reactor is made for the first.
    void watchDatabase(PvRxObject* database);

    // The model's shared structures, guarded while several threads regenerate (PvMutexAuxLock). The node lists' lock
    // is taken inside either of the creation locks, never the other way round, so that two threads that make a
    // layer's or a block's node at once make one.
    /// The five lists of nodes: finding, adding and removing a node.
    PvMutexAux& nodeListsLock() const { return m_nodeListsLock; }
    /// The making of layer nodes.
    PvMutexAux& layerNodesLock() const { return m_layerNodesLock; }
    /// The making of block nodes.
    PvMutexAux& blockNodesLock() const { return m_blockNodesLock; }
    /// Null until a database was watched.
    const PvGsXrefUnloadReactorImpl* unloadReactor() const { return m_unloadReactor.get(); }

    /// The section that cuts the block, asked of the accessor once and then kept until it or the block changes;
    /// null for none.
    PvDbStub* liveSection(PvDbStub* blockId);
    /// For a modified drawable, its node (null for none) and the drawable that holds it (null when not given): a
    /// change of the kept section, or of its settings, regenerates what it cuts and forgets it. A section with a node
    /// found modified while none is kept regenerates the block that holds it: the one given, else the container
    /// that lists its node.
    void checkLiveSection(const PvGsNode* node, const PvGiDrawable& drawable, const PvGiDrawable* parent);
    /// The children that the section cut in the container's views are recorded again, and shared block graphics
    /// that it cut are dropped.
    void refreshSectionedContainer(const PvGiDrawable& block);

    /// Whether an update has taken regeneration on several threads, which only it then enters and leaves.
    bool isMtRegenerationTaken() const { return m_isMtRegenerationTaken; }
    /// Whether it was taken already.
    bool takeMtRegeneration() { return std::exchange(m_isMtRegenerationTaken, true); }
    void releaseMtRegeneration() { m_isMtRegenerationTaken = false; }
    bool isMtMode() const { return m_isMtMode; }
    int threadCount() const { return m_threadCount; }
    /// Has the accessor read the database from several threads, or no longer; nothing when that holds already.
    void setMtMode(bool on, PvRxObject* database, int threadCount);

private:
    void forgetLiveSection();
    void refreshContainer(PvGsContainerNode& container);
    void refreshBlock(PvDbStub* blockId);

    PvGsBaseModel& m_model;
    std::unique_ptr<PvGsXrefUnloadReactorImpl> m_unloadReactor;
    mutable PvMutexAux m_nodeListsLock;
    mutable PvMutexAux m_layerNodesLock;
    mutable PvMutexAux m_blockNodesLock;
    /// The making of the unload reactor.
    PvMutexAux m_reactorLock;
    /// The asking for the live section, which each thread of a regeneration does as its context is made.
    PvMutexAux m_liveSectionLock;
    bool m_isMtRegenerationTaken = false;
    bool m_isMtMode = false;
    PvDbStub* m_liveSection = nullptr;
    PvDbStub* m_liveSectionSettings = nullptr;
    PvDbStub* m_liveSectionBlock = nullptr;
    int m_threadCount = 0;
};
