/// The base of everything that a drawing database holds.
#pragma once

#include "kernel/db/PvDbConversion.h"
#include "kernel/db/PvDbObjectId.h"
#include "kernel/db/reactors/PvDbObjectNotifications.h"
#include "kernel/gi/PvGiDrawable.h"
#include "kernel/runtime/PvObjectPool.h"

#include <memory>
#include <new>

class PvDbDictionary;
class PvDbDwgFiler;
class PvDbDxfFiler;
class PvDbIdMapping;
class PvDbObjectReactor;
class PvDbXData;
class PvDbXrecord;
class PvEntityContainer;
struct PvGeMatrix3d;
class PvResBuf;
struct PvDbIdMapPair;
enum class PvDbObjectUndoCode : std::int16_t;

/// What becomes of a cloned record whose name its new owner already has. Files store these numbers.
enum class PvDbMergeStyle : std::int16_t { NotApplicable, Ignore, Replace, XrefMangleName, MangleName, UnmangleName };

/// An object is born open for write. Once a database has it, it is opened through its id, and closes when the last
/// pointer to it goes; only then do its reactors hear what has changed. Every query starts with `checkReadAccess()`
/// and every change with `checkWriteAccess()`, which also records undo.
///
/// Where an operation comes as `x` and `doX`, callers use the first and classes override the second. An override of
/// a filing, audit or conversion function calls its parent's first.
class PvDbObject : public PvDbObjectNotifications<PvGiDrawable>
{
    PV_DECLARE_CLASS(PvDbObject, PvGiDrawable);

public:
    enum class State : std::uint32_t {
        Proxy = 0x1,
        Cloned = 0x2, ///< Until its references have been translated.
        HasDataStoreData = 0x20,
        SavesWithClassVersion = 0x40,
        // The rest last until the object closes.
        GraphicsModified = 0x80,
        XDataModified = 0x100,
        New = 0x200,
        OpenForNotify = 0x400,
        Notifying = 0x800,
        Open = 0x1000,
        Undoing = 0x2000,
        WriteEnabled = 0x4000,
        KnownAsErased = 0x8000, ///< What the reactors last heard.
        HeldByTransaction = 0x10000,
        Modified = 0x20000,
        ErasureIsAppendChange = 0x40000, ///< The change of the erased state undoes or redoes the object's addition.
    };

    /// The transaction depths at which the object was last recorded whole and last enlisted.
    struct Levels {
        std::int32_t undo = 0;
        std::int32_t transaction = 0;
    };

    /// What is saved in an object's place: a new object, a resident one, or neither.
    struct Replacement {
        PvDbObjectPtr object;
        PvDbObjectId id;
        bool exchangeXData = true;
    };

    ~PvDbObject() override;
    PvDbObject(const PvDbObject&) = delete;
    PvDbObject& operator=(const PvDbObject&) = delete;

    /// Objects come from the object pool, whose blocks of each size the next drawing takes over from the last.
    static void* operator new(std::size_t bytes) { return PvObjectPool::allocate(bytes); }
    static void operator delete(void* memory, std::size_t bytes) noexcept { PvObjectPool::deallocate(memory, bytes); }
    /// A class aligned beyond what the pool gives takes its objects from the system allocator.
    static void* operator new(std::size_t bytes, std::align_val_t alignment)
    {
        return ::operator new(bytes, alignment);
    }
    static void operator delete(void* memory, std::size_t /*bytes*/, std::align_val_t alignment) noexcept
    {
        ::operator delete(memory, alignment);
    }

    // Identity

    PvDbObjectId objectId() const { return checked(m_stub); }
    PvDbHandle handle() const { return objectId().getHandle(); }
    PvDbDatabase* database() const { return checked(m_database); }
    /// Lets an object that is not resident use a database's tables.
    void setDatabase(PvDbDatabase* database) { m_database = m_stub ? m_database : database; }
    /// Whether the object is database-resident.
    bool isDBRO() const { return checked(m_stub); }
    bool isPersistent() const override { return m_stub; }
    PvDbStub* id() const override { return m_stub; }
    PvDbObjectId ownerId() const { return isDBRO() ? m_stub->owner() : nullptr; }
    virtual void setOwnerId(PvDbObjectId owner);

    /// Exchanges ids, and so handles, owners and all references to them, with another object of the database.
    void swapIdWith(PvDbObjectId otherId, bool swapXData = false, bool swapExtensionDictionary = false);
    /// Puts an object that is not resident in this one's place, with its reactors. This one leaves the database.
    void transferIdentityTo(PvDbObject& successor, bool exchangeXData = true, bool keepExtensionDictionary = true);

    // Open state

    PvDbOpenMode openMode() const;
    bool isWriteEnabled() const { return hasState(State::WriteEnabled); }
    bool isNewObject() const { return hasState(State::New); }
    bool isModified() const { return hasState(State::Modified) || isModifiedGraphics(); }
    bool isModifiedGraphics() const { return hasState(State::GraphicsModified); }
    bool isUndoing() const { return hasState(State::Undoing); }
    bool isCloned() const { return hasState(State::Cloned); }
    bool hasState(State state) const { return m_state.has(state); }
    void setState(State state, bool on = true) { m_state.set(state, on); }
    void setGraphicsModified(bool modified = true) { setState(State::GraphicsModified, modified); }
    /// For loaders: the object is neither new nor changed, so closing it notifies nobody.
    void markUnmodified();

    void checkReadAccess() const
    {
        if (!hasState(State::Open)) [[unlikely]]
            pvThrowError(PvResult::NotOpenedForRead);
    }
    void checkNotifyAccess() const;
    /// With `autoUndo` the whole object is recorded for undo; without `recordModified` access is only tested. An
    /// object that is open for write and in no database has nothing to record, which the test inline tells.
    void checkWriteAccess(bool autoUndo = true, bool recordModified = true)
    {
        if (!isWriteEnabled() || m_stub)
            recordWriteAccess(autoUndo, recordModified);
    }

    PvResult upgradeToWrite();
    /// Ends a write session early: the notifications go out now.
    void downgradeToRead();
    /// Ends a write session where nothing may throw: what the object's close raises becomes its drawing's warning.
    void downgradeToReadOrWarn() noexcept;

    bool isErased() const { return isDBRO() && objectId().isErased(); }
    bool isEraseStatusToggled() const { return isErased() != hasState(State::KnownAsErased); }
    /// When undo could not bring it back, an erased object leaves its database for good.
    PvResult erase(bool erasing = true);

    // Undo

    /// Calls nest. Closing the object ends the suppression.
    void disableUndoRecording(bool disable);
    bool isUndoRecordingDisabled() const { return m_undoSuppressions != 0; }
    /// After `checkWriteAccess(false)`: where the change's own undo record goes, or null when none is wanted.
    PvDbDwgFiler* undoFiler();
    /// The same, having begun a record that `applyPartialUndo` will get back with this class and code.
    template <class Code>
    PvDbDwgFiler* beginPartialUndo(const PvRxClass* recorder, Code code)
    {
        return beginUndoRecord(recorder, static_cast<std::int16_t>(code));
    }
    /// A class replays its own records, starting with `filer.readInt16()` for the code, and passes on the others.
    virtual void applyPartialUndo(PvDbDwgFiler& filer, const PvRxClass* recorder);
    Levels& levels() { return m_levels; }

    // Reactors. As a persistent reactor of another object, this one hears its PvDbObjectNotifications.

    void addReactor(PvDbObjectReactor* reactor) const;
    void removeReactor(PvDbObjectReactor* reactor) const;
    std::span<const PvSmartPtr<PvDbObjectReactor>> reactors() const;
    virtual void addPersistentReactor(PvDbObjectId id);
    virtual void removePersistentReactor(PvDbObjectId id);
    bool hasPersistentReactor(PvDbObjectId id) const;
    /// Valid until the list changes.
    std::span<const PvDbObjectId> getPersistentReactors() const;
    /// An object that this one owns is closing after a change. This one is open for write.
    virtual void ownedObjectModified(const PvDbObject&) {}
    void fireSubObjModified(const PvDbObject& subObject);

    // Extended data

    /// The items of one application, or of all, each list led by a 1001 with the application's name.
    virtual PvSmartPtr<PvResBuf> xData(PvStringView appName = {}) const;
    /// Replaces the items of the applications that the chain names.
    virtual void setXData(const PvSmartPtr<PvResBuf>& chain);
    void xDataTransformBy(const PvGeMatrix3d& matrix);
    bool hasXData() const { return findXData(); }
    /// The storage itself, null when it is empty; and for changing it without a write check.
    const PvDbXData* findXData() const;
    PvDbXData& xDataStorage();
    /// The flag of the "AcadAnnotative" record (or, without one, "AcadAnnotativeDecomposition") that makes the
    /// object annotative.
    bool isAnnotativeByXData() const;
    /// The optional flag of the "AcadAnnotative" record that shows the object at every annotation scale.
    bool isAnnoAllVisibleByXData() const;

    // Extension dictionary

    /// Null when there is none or it is erased.
    PvDbObjectId extensionDictionary() const;
    PvDbObjectId createExtensionDictionary();
    /// Erases an empty dictionary. False when one with entries remains.
    bool releaseExtensionDictionary();
    /// The xrecord of that name in the extension dictionary, or null.
    PvSmartPtr<PvDbXrecord> findXrecord(PvStringView name, PvDbOpenMode mode = PvDbOpenMode::Read) const;
    /// The same, open for write, and created if it is missing. Only one that existed takes the merge style.
    PvSmartPtr<PvDbXrecord> createXrecord(PvStringView name, PvDbMergeStyle style = PvDbMergeStyle::Ignore);

    // Fields: objects whose evaluated value supplies a property, such as "TEXT", of this one

    bool hasFields() const;
    PvDbObjectId getFieldDictionary() const;
    PvSmartPtr<PvDbDictionary> getFieldDictionary(PvDbOpenMode mode) const;
    PvDbObjectId getField(PvStringView property) const;
    PvDbObjectPtr getField(PvStringView property, PvDbOpenMode mode) const;
    virtual PvDbObjectId setField(PvStringView property, PvDbObject* field);
    /// These detach a field without erasing it.
    virtual PvResult removeField(PvDbObjectId fieldId);
    virtual PvDbObjectId removeField(PvStringView property);

    // Filing. The first four file a whole object: its fields, then its extended data. Bad data throws.

    void dwgIn(PvDbDwgFiler& filer);
    void dwgOut(PvDbDwgFiler& filer) const;
    /// Starts behind the record's group 0, which `dxfOut` writes.
    virtual void dxfIn(PvDbDxfFiler& filer);
    virtual void dxfOut(PvDbDxfFiler& filer) const;
    /// For DWG files, which put the extended data before the fields.
    void dwgInXData(PvDbDwgFiler& filer);

    virtual void readDwgFields(PvDbDwgFiler& filer);
    virtual void writeDwgFields(PvDbDwgFiler& filer) const;
    virtual void readDxfFields(PvDbDxfFiler& filer);
    virtual void writeDxfFields(PvDbDxfFiler& filer) const;
    /// R12 groups have no subclass markers, which `readDxfFields` can do without. Override where they differ.
    virtual void readDxfFieldsR12(PvDbDxfFiler& filer) { readDxfFields(filer); }
    virtual void writeDxfFieldsR12(PvDbDxfFiler&) const {}
    /// The version whose layout the object's fields follow in a filer of the given version.
    DwgVersion objectSaveVersion(DwgVersion filerVersion) const;
    virtual const PvRxClass* saveAsClass(const PvRxClass* rxClass) const { return rxClass; }

    // Conversion and audit. The object must be open for write.

    /// Restores what an older file version had to keep in another form. Runs once in an object's life.
    void composeForLoad(const PvDbConversion& from);
    /// The reverse. Runs once until the database's pass marks are cleared.
    void decomposeForSave(const PvDbConversion& to);
    /// Reports what is wrong, and repairs it if `info` asks for that. Open for read is enough if it does not.
    void audit(PvDbAuditInfo& info);

    // Cloning

    /// Copies the data of an object of the same class, but not its identity or owner.
    void copyFrom(const PvRxObject& source) override;
    /// These answer the clone, or null when the mapping has the object already.
    PvDbObjectPtr deepClone(PvDbIdMapping& mapping, PvDbObject* owner) const;
    PvDbObjectPtr writeBlockClone(PvDbIdMapping& mapping, PvDbObject* owner) const;
    /// Called on a clone, to enter it in its new owner.
    virtual void appendToOwner(PvDbIdMapPair& pair, PvDbObject& owner, PvDbIdMapping& mapping);
    virtual PvDbMergeStyle mergeStyle() const { return PvDbMergeStyle::Ignore; }

    // What only some classes have

    virtual PvGiDrawable* drawable() { return nullptr; }
    PvGsNode* gsNode() const override { return checked(m_gsNode); }
    void setGsNode(PvGsNode* node) override;
    virtual PvEntityContainer* entityContainer() { return nullptr; }
    /// The class that a proxy stands for, null while it has none. Other objects stand for their own.
    virtual const PvRxClass* originalClass() const { return rxClass(); }
    virtual void setOriginalClass(const PvRxClass*) {}
    PvResult propertiesQuery(void* argument) const;

protected:
    PvDbObject();

    /// Whether a DXF file takes the object where it is written now: false, with a warning, for one that a second
    /// owner wants written. Throws WasOpenForWrite for an object open for write.
    bool claimForDxfFile() const;

    /// False for an object that can have no field: the extension dictionary that holds a resident object's fields
    /// and the pending fields of one that is not resident are both kept in the extras, which such an object never had.
    bool mayHaveFields() const { return m_extras != nullptr; }

    /// `return checked(m_radius);` is a getter with its read check.
    template <class T>
    const T& checked(const T& member) const
    {
        checkReadAccess();
        return member;
    }

    /// A result other than Ok refuses the open, or the change of the erased state.
    virtual PvResult doOpen(PvDbOpenMode) { return PvResult::Ok; }
    virtual PvResult doErase(bool /*erasing*/) { return PvResult::Ok; }
    /// Ends every session, read or write, before the notifications. What it throws becomes a warning to the host.
    virtual void doClose();
    /// Every write check calls this. Entities add that their graphics have changed.
    virtual void setModified() { setState(State::Modified); }
    /// Sends the notifications that were held back.
    virtual void propagateModify();
    virtual bool canDiscardOnErase() const { return true; }
    virtual void doSwapIdWith(PvDbObjectId /*otherId*/, bool /*swapXData*/, bool /*swapExtensionDictionary*/) {}
    virtual void doHandOverTo(PvDbObject& /*successor*/) {}
    virtual void doComposeForLoad(const PvDbConversion& from);
    virtual void doDecomposeForSave(const PvDbConversion& to);
    /// What saving to an older format writes in the object's place, if anything.
    virtual Replacement replacementForSave(const PvDbConversion&) { return {}; }
    virtual void doAudit(PvDbAuditInfo& info);
    virtual PvDbObjectPtr doDeepClone(PvDbIdMapping& mapping, PvDbObject* owner) const;
    virtual PvDbObjectPtr doWblockClone(PvDbIdMapping& mapping, PvDbObject* owner) const;
    virtual PvResult doPropertiesQuery(void* /*argument*/) const { return PvResult::NotImplementedYet; }

    /// For owners of entity lists: the object has just got its id.
    virtual void makeOwnedEntitiesResident() {}
    /// For owners of entity lists: what undo needs, beside the fields, to bring a replaced object back.
    virtual void writeOwnedEntityIds(PvDbDwgFiler&) const {}
    virtual void readOwnedEntityIds(PvDbDwgFiler&) {}
    /// For annotative objects: the graphics have changed, or the extension dictionary is another.
    virtual void updateContextData() {}

    /// The pieces of the common DWG fields, in their order, for entities, which put their own data between them.
    void readDwgEraseState(PvDbDwgFiler& filer);
    void readDwgOwner(PvDbDwgFiler& filer);
    void readDwgReactorsAndDictionary(PvDbDwgFiler& filer);
    void writeDwgEraseState(PvDbDwgFiler& filer) const;
    void writeDwgOwner(PvDbDwgFiler& filer) const;
    void writeDwgReactorsAndDictionary(PvDbDwgFiler& filer) const;
    virtual int dxfHandleCode() const { return 5; }
    /// Tells the object's reactors, transient then persistent, that `copy` has just been made from it.
    void notifyCopied(const PvDbObject& copy);

private:
    /// Tells the originals of the clones that it translates.
    friend void pvDbTranslateClonedIds(PvDbIdMapping& mapping);
    friend class PvDbDatabase;
    friend class PvDbObjectId;
    friend class PvDbObjectOverrule;
    friend class PvDbPropertiesOverrule;
    friend class PvDbStub;

    /// What most objects never have.
    struct Extras;

    Extras& extras() const;
    PvDbObjectId extensionDictionaryLink() const;
    void setExtensionDictionaryLink(PvDbObjectId id);

    PvResult open(PvDbOpenMode mode);
    void setOpenMode(PvDbOpenMode mode);
    void willRelease(int references) noexcept override;
    void close();
    /// What `downgradeToRead` does, inline in each close.
    void endWriteSession();
    void sayGoodbye();
    void discard();
    void checkWriteAccessKeepingGraphics();
    /// Refuses an object that is not open for write, and records the change of one in a database.
    void recordWriteAccess(bool autoUndo, bool recordModified);
    template <class Event>
    void notifyReactors(const Event& event);
    void notifyOpenedForModify();
    void notifyUndone(bool erased);
    PvDbObjectPtr createBlank() const;

    PvDbDwgFiler* beginUndoRecord(const PvRxClass* recorder, std::int16_t code);
    PvDbDwgFiler* beginForcedUndo(PvDbObjectUndoCode code);
    void handOverStubTo(PvDbObject& successor);
    void undoIdentityTransfer(PvDbDwgFiler& filer);
    void undoTranslation(PvDbDwgFiler& filer);
    void setOwnerOfOwnedObjects(PvDbObjectId owner) const;

    PvSmartPtr<PvDbDictionary> createFieldDictionary();
    void makeFieldsResident();
    void readDxfBracket(PvDbDxfFiler& filer);
    void setXDataStorage(PvDbXData data);
    void saveReplacement(const PvDbConversion& to);

    PvFlags<State> m_state;
    std::int32_t m_undoSuppressions = 0;
    Levels m_levels;
    PvDbStub* m_stub = nullptr;
    PvDbDatabase* m_database = nullptr;
    PvGsNode* m_gsNode = nullptr;
    mutable std::unique_ptr<Extras> m_extras;
};

/// Keeps what is done to an object out of the undo log for the length of a scope.
class PvDbUndoSuppression
{
public:
    explicit PvDbUndoSuppression(PvDbObject& object) : m_object(object) { m_object.disableUndoRecording(true); }
    ~PvDbUndoSuppression() { m_object.disableUndoRecording(false); }
    PvDbUndoSuppression(const PvDbUndoSuppression&) = delete;
    PvDbUndoSuppression& operator=(const PvDbUndoSuppression&) = delete;

private:
    PvDbObject& m_object;
};
