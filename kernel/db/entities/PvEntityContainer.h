/// The ordered entities that a block record, a polyline or a block reference owns.
#pragma once

#include "kernel/db/entities/PvDbObjectIterator.h"

class PvEntitySeqEndContainer;

/// A member of its owner, which checks access. It holds ids, or the entities themselves until the owner is resident.
/// The chain of an old file becomes the list at its first use.
class PvEntityContainer
{
public:
    using Acceptor = bool (*)(const PvDbEntity&);

    PvEntityContainer(PvDbObject& owner, Acceptor accepts) : m_owner(owner), m_accepts(accepts) {}
    virtual ~PvEntityContainer() = default;
    PvEntityContainer(const PvEntityContainer&) = delete;
    PvEntityContainer& operator=(const PvEntityContainer&) = delete;

    bool accepts(const PvDbEntity& entity) const { return m_accepts(entity); }
    /// Null for a block's list.
    virtual PvEntitySeqEndContainer* asSequence() { return nullptr; }

    /// Erased and null ids too. Valid until the list changes.
    std::span<const PvDbObjectId> ids() const;
    std::span<const PvDbEntityPtr> heldEntities() const { return m_held; }
    /// Grows with every change of the list.
    std::uint64_t revision() const { return m_revision; }
    PvDbObjectIterator newIterator(bool atBeginning = true, bool skipErased = true) const
    {
        return PvDbObjectIterator(*this, atBeginning, skipErased);
    }
    template <class T = PvDbEntity>
    PvDbEntityRange<T> entities(PvDbOpenMode mode = PvDbOpenMode::Read) const
    {
        return PvDbEntityRange<T>(newIterator(true, false), mode);
    }
    /// Whether any is not erased.
    bool hasEntities() const { return !newIterator().done(); }
    PvDbObjectId firstEntityId() const { return PvEntityContainer::nextEntityId({}); }
    /// The first for a null id. A walk by successive calls takes linear time.
    virtual PvDbObjectId nextEntityId(PvDbObjectId after) const;

    /// Makes the entity resident if the owner is, and answers its id.
    PvDbObjectId appendEntity(PvDbEntity* entity);
    /// For a resident owner: makes entities that the list accepts and that are new to the database resident, in their
    /// order, each as `appendEntity` does, and grows the list once for all of them.
    void appendNewEntities(std::span<const PvDbEntityPtr> entities);
    /// Leaves the entity as it is. Throws InvalidIndex for one that is not listed.
    void removeEntity(PvDbObjectId id);
    void clear();
    void makeEntitiesResident();
    /// Replaces the list by clones.
    void copyEntitiesFrom(const PvEntityContainer& source);
    /// Calls `change` with every entity, erased or not, open for write.
    virtual void changeEach(const std::function<void(PvDbEntity&)>& change);
    /// Tells the owner's reactors that one of its entities has changed.
    void subObjModified(const PvDbObject& subObject);

    /// In a file: from R2004 a count and the ids, before that the first and the last id.
    virtual void dwgInEntities(PvDbDwgFiler& filer);
    virtual void dwgOutEntities(PvDbDwgFiler& filer) const;
    virtual void dxfOutEntities(PvDbDxfFiler& filer) const;
    void readEntitiesForUndo(PvDbDwgFiler& filer);
    void writeEntitiesForUndo(PvDbDwgFiler& filer) const;

    virtual void composeForLoad(const PvDbConversion& from);
    virtual void decomposeForSave(const PvDbConversion& to);
    virtual void audit(PvDbAuditInfo& info);

protected:
    PvDbObject& owner() const { return m_owner; }
    PvDbObjectId takeOwnership(PvDbEntity& entity) const;

private:
    void composeLinkedEntities(PvDbAuditInfo* info) const;
    bool appendChainFromEnd(PvDbObjectId last) const;
    PvDbObjectIdArray liveIds() const;
    void dwgOutLinkedEntities(PvDbDwgFiler& filer) const;

    PvDbObject& m_owner;
    Acceptor m_accepts;
    mutable PvDbObjectIdArray m_ids;
    PvDbEntityPtrArray m_held;
    mutable PvDbObjectId m_firstLinkedId;
    mutable PvDbObjectId m_lastLinkedId;
    std::uint64_t m_revision = 0;
    /// Where nextEntityId last stood.
    mutable std::size_t m_cursor = 0;
};
