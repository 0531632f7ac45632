/// In-place editing of a block (a reference edit): entities of an origin block are cloned into a block of the host
/// drawing, edited there, and then written back, so that the sources keep their ids and take the edited content, or
/// abandoned. A long transaction is the database object that keeps such an edit; the manager carries it out.
#pragma once

#include "kernel/db/PvDbObject.h"

#include <map>
#include <memory>
#include <vector>

class PvDbIdMapping;
class PvDbLongTransaction;

enum class PvDbLongTransactionType : std::int32_t {
    InPlace = 0,           ///< origin and destination in one database
    ExternalReference = 1, ///< the origin is in the drawing of an external reference of the destination's
    OtherDatabase = 2,
};

class PvDbLongTransWorkSetIterator;

/// One edit. It files its state only for undo: files and copies see the bare object.
class PvDbLongTransaction : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbLongTransaction, PvDbObject);

public:
    /// The flags of an object of the work set.
    static constexpr std::uint8_t kPrimary = 0x01;      ///< a clone of an object that the caller listed
    static constexpr std::uint8_t kRemoved = 0x02;      ///< taken out during the edit
    static constexpr std::uint8_t kSecondary = 0x04;    ///< listed after the null separator
    static constexpr std::uint8_t kAdded = 0x08;        ///< entered during the edit, no clone
    static constexpr std::uint8_t kWasInvisible = 0x20; ///< its source was invisible before the edit

    PvDbLongTransactionType type() const { return checked(m_type); }
    PvDbObjectId originBlockId() const { return checked(m_originBlockId); }
    PvDbObjectId destinationBlockId() const { return checked(m_destinationBlockId); }
    /// The block reference through which the edit began; null when none was given.
    PvDbObjectId editedReferenceId() const { return checked(m_editedReferenceId); }
    /// The layer that the edited reference had before the edit.
    PvDbObjectId savedLayerId() const { return checked(m_savedLayerId); }
    /// Neither removed nor erased, unless `includeRemoved`.
    bool workSetContains(PvDbObjectId id, bool includeRemoved = false) const;
    const std::map<PvDbObjectId, std::uint8_t>& workSet() const { return checked(m_workSet); }
    /// Over the primary objects of the work set in id order, and with `includeSecondary` over every entry; removed ones
    /// only with `includeRemoved`.
    PvDbLongTransWorkSetIterator makeWorkSetIterator(bool includeRemoved = false, bool includeSecondary = false) const;
    /// Source to clone, as the check-out cloned.
    PvDbIdMapping* idMapping() const { return checked(m_idMapping).get(); }

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    /// Undo and redo of the edit's steps bring back or drop the id mapping, which the object's own filing leaves out.
    void applyPartialUndo(PvDbDwgFiler& filer, const PvRxClass* recorder) override;

protected:
    /// Erasing drops the id mapping.
    PvResult doErase(bool erasing) override;

private:
    friend class PvApLongTransactionManager;

    /// What undoing a record of this class does: read a mapping back, or drop it; each writes its opposite for redo.
    enum class UndoCode : std::int16_t { RestoreMapping = 0, DropMapping = 1, DropState = 2, RestoreState = 3 };

    /// Undo then brings back the id mapping as it is now.
    void recordMappingUndo();
    /// Undo then drops the id mapping, and redo brings it back.
    void recordStateUndo();
    void writeUndo(UndoCode code, const PvDbDatabase* origin, bool withMapping);

    /// Parks the reference on a new locked layer "<its layer>-RefEdit<n>" and hides the sources of the primary clones.
    /// A null id only clears the saved layer.
    void startEditedReference(PvDbObjectId referenceId);
    /// Erases the reference's edit layer and puts it back on its layer.
    void restoreEditedReference();
    /// For an external reference: when the user made a cloned layer current during the edit, the host's current layer
    /// goes back to the one of the check-out.
    void restoreCurrentLayer();
    /// Shows again the sources that were visible before the edit.
    void restoreVisibility();
    /// Erases the objects of the work set but the removed ones, and the added ones too unless `spareAdded`.
    void eraseWorkSet(bool spareAdded);

    PvDbLongTransactionType m_type = PvDbLongTransactionType::InPlace;
    PvDbObjectId m_originBlockId;
    PvDbObjectId m_destinationBlockId;
    PvDbObjectId m_editedReferenceId;
    PvDbObjectId m_savedLayerId;
    std::map<PvDbObjectId, std::uint8_t> m_workSet;
    std::shared_ptr<PvDbIdMapping> m_idMapping;
    PvDbObjectId m_savedCurrentLayerId;
};

/// Walks the work set of a long transaction, which it keeps open.
class PvDbLongTransWorkSetIterator
{
public:
    PvDbLongTransWorkSetIterator(const PvDbLongTransaction& transaction, bool includeRemoved, bool includeSecondary);

    /// Back to the first entry that the flags let through.
    void restart(bool includeRemoved, bool includeSecondary);
    bool done() const { return m_position == m_workSet->end(); }
    void advance();
    /// Null when done.
    PvDbObjectId objectId() const { return done() ? PvDbObjectId() : m_position->first; }
    bool isErased() const { return objectId().isErased(); }
    bool isRemoved() const { return !done() && (m_position->second & PvDbLongTransaction::kRemoved) != 0; }
    bool isPrimary() const { return !done() && (m_position->second & PvDbLongTransaction::kPrimary) != 0; }

private:
    using Entries = std::map<PvDbObjectId, std::uint8_t>;

    bool isLetThrough() const;
    void skipToLetThrough();

    PvSmartPtr<const PvDbLongTransaction> m_transaction;
    const Entries* m_workSet;
    Entries::const_iterator m_position;
    bool m_includeRemoved = false;
    bool m_includeSecondary = false;
};

/// Hears of the edits; `vetoed` set while a check-out starts stops it.
class PvApLongTransactionReactor : public PvRxObject
{
    PV_DECLARE_CLASS(PvApLongTransactionReactor, PvRxObject);

public:
    bool vetoed = false;

    virtual void refEditStarting(PvDbLongTransaction&, const PvDbObjectIdArray& /*ids*/) {}
    virtual void refEditStarted(PvDbLongTransaction&) {}
    virtual void refEditFinishing(PvDbLongTransaction&) {}
    virtual void refEditFinished(PvDbLongTransaction&) {}
    virtual void refEditAbandoned(PvDbLongTransaction&) {}
};

/// The service that checks entities out into a block and back. It holds no reference to its reactors.
class PvApLongTransactionManager : public PvRxObject
{
    PV_DECLARE_CLASS(PvApLongTransactionManager, PvRxObject);

public:
    PvApLongTransactionManager();

    /// Clones the entities, all of one block, into the destination block; those after a null id are secondary.
    /// InvalidInput for no ids or no destination, WrongDatabase for a destination in an external reference's drawing,
    /// InvalidOwnerObject for entities of several blocks, EntityExcludedFromLongTransaction (with the ids in
    /// `errors`) for entities of an excluded class, Vetoed when a reactor says no. On any error the destination is
    /// as it was. During the edit the destination block's own draw order is parked under "ACAD_REFEDIT" and, when
    /// `editedReferenceId` names the block reference of the edit, that reference sits on a locked "-RefEdit" layer
    /// and the sources are hidden.
    PvResult startRefEdit(PvDbObjectId& transactionId, const PvDbObjectIdArray& ids, PvDbObjectId destinationBlockId,
                          PvDbIdMapping& errors, PvDbObjectId editedReferenceId = {});
    /// Writes the edited clones back over their sources, which keep their ids; sources whose clones were erased are
    /// erased. The clones go unless `keepObjects`.
    PvResult finishRefEdit(PvDbObjectId transactionId, bool keepObjects = false);
    /// Shows the sources again and erases the clones unless `keepObjects`.
    PvResult abandonRefEdit(PvDbObjectId transactionId, bool keepObjects = false);
    PvDbObjectId refEditOf(const PvDbDatabase& database) const;

    void attachReactor(PvApLongTransactionReactor* reactor);
    void detachReactor(PvApLongTransactionReactor* reactor);
    /// NullObjectPointer for null, WrongObjectType for the classes of all objects and all entities.
    PvResult excludeClass(const PvRxClass* rxClass);
    bool isExcludedClass(const PvRxClass* rxClass) const;

private:
    class CheckInSwap;

    template <class Call>
    void notify(const Call& call) const
    {
        for (PvApLongTransactionReactor* reactor : std::vector(m_reactors))
            call(*reactor);
    }
    void end(PvDbLongTransaction& transaction);
    /// The drawing of an external reference that the edit wrote back to, or left, is bound into its host again.
    static void updateExternalReference(const PvDbLongTransaction& transaction);
    /// Drops the edit's draw order of the destination block and gives it back its own.
    static void restoreDestinationDrawOrder(const PvDbLongTransaction& transaction);

    std::vector<PvApLongTransactionReactor*> m_reactors;
    std::vector<const PvRxClass*> m_excludedClasses;
};

/// The service of the database module; null while it is not running.
PvSmartPtr<PvApLongTransactionManager> pvLongTransactionManager();
/// For the database module's start and end.
void pvDbStartLongTransactions();
void pvDbStopLongTransactions();
