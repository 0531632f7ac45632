/// A list of vertices or attributes with its sequence end, and what every entity that owns one has to do for it.
#pragma once

#include "kernel/db/entities/PvDbSequenceEnd.h"
#include "kernel/db/entities/PvEntityContainer.h"

/// In a DXF file the entities follow their owner as records of their own, which the loader hands to `appendEntity`
/// and `setSeqEnd`; it finds the list by `entityContainer()->asSequence()`.
class PvEntitySeqEndContainer final : public PvEntityContainer
{
public:
    /// Attributes keep their own properties, and need a sequence end only when there are any.
    enum class Kind { Vertices, Attributes };

    PvEntitySeqEndContainer(PvDbEntity& owner, Acceptor accepts, Kind kind)
        : PvEntityContainer(owner, accepts), m_kind(kind)
    {}

    PvEntitySeqEndContainer* asSequence() override { return this; }

    PvDbObjectId seqEndId() const { return m_seqEndId; }
    PvSmartPtr<PvDbSequenceEnd> openSeqEnd(PvDbOpenMode mode = PvDbOpenMode::Read) const;
    bool needsSeqEnd() const { return m_kind == Kind::Vertices || hasEntities(); }
    /// Does nothing when there is one, none is needed or the owner is not resident.
    void createSeqEnd();
    /// Creates the sequence end after a change, unless a file, undo or cloning is about to supply it.
    void ownerClosing();
    /// The owner must be resident.
    void setSeqEnd(PvDbSequenceEnd& end);
    /// Drops the entities and the sequence end, without erasing them.
    void reset();

    /// The walk ends with the sequence end.
    PvDbObjectId nextEntityId(PvDbObjectId after) const override;
    void changeEach(const std::function<void(PvDbEntity&)>& change) override;
    /// The list, then the id of the sequence end.
    void dwgInEntities(PvDbDwgFiler& filer) override;
    void dwgOutEntities(PvDbDwgFiler& filer) const override;
    void dxfOutEntities(PvDbDxfFiler& filer) const override;
    void composeForLoad(const PvDbConversion& from) override;
    void decomposeForSave(const PvDbConversion& to) override;
    void audit(PvDbAuditInfo& info) override;

private:
    PvDbObjectId m_seqEndId;
    Kind m_kind;
};

/// `class PvDb3dPolyline : public PvDbSequenceOwner<PvDbCurve>`; the parent in PV_DECLARE_CLASS stays PvDbCurve.
/// All that is left to the class is to call `dwgInEntities` and `dwgOutEntities` at the place that its record has.
template <class Base>
class PvDbSequenceOwner : public Base
{
public:
    PvEntityContainer* entityContainer() override { return &m_entities; }
    const PvEntitySeqEndContainer& ownedEntities() const { return this->checked(m_entities); }

    void ownedObjectModified(const PvDbObject& object) override { m_entities.subObjModified(object); }

    void copyFrom(const PvRxObject& source) override
    {
        Base::copyFrom(source);
        // The base has refused an object of another class.
        m_entities.copyEntitiesFrom(static_cast<const PvDbSequenceOwner&>(source).m_entities);
    }

    void dxfOut(PvDbDxfFiler& filer) const override
    {
        Base::dxfOut(filer);
        m_entities.dxfOutEntities(filer);
    }

protected:
    using SequenceKind = PvEntitySeqEndContainer::Kind;

    explicit PvDbSequenceOwner(PvEntityContainer::Acceptor accepts, SequenceKind kind = SequenceKind::Vertices)
        : m_entities(*this, accepts, kind)
    {}

    void makeOwnedEntitiesResident() override { m_entities.makeEntitiesResident(); }
    void writeOwnedEntityIds(PvDbDwgFiler& filer) const override { m_entities.writeEntitiesForUndo(filer); }
    void readOwnedEntityIds(PvDbDwgFiler& filer) override { m_entities.readEntitiesForUndo(filer); }

    void doClose() override
    {
        Base::doClose();
        m_entities.ownerClosing();
    }

    void doComposeForLoad(const PvDbConversion& from) override
    {
        Base::doComposeForLoad(from);
        m_entities.composeForLoad(from);
    }

    void doDecomposeForSave(const PvDbConversion& to) override
    {
        Base::doDecomposeForSave(to);
        m_entities.decomposeForSave(to);
    }

    void doAudit(PvDbAuditInfo& info) override
    {
        Base::doAudit(info);
        m_entities.audit(info);
    }

    PvEntitySeqEndContainer m_entities;
};
