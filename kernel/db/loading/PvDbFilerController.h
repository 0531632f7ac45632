/// The base of what runs one operation on a whole database: a loader, an audit, a purge.
#pragma once

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/runtime/PvMessage.h"
#include "kernel/runtime/streams/PvStreamBuf.h"

#include <array>
#include <deque>
#include <vector>

class PvDbClassList;
class PvDbHostAppProgressMeter;

/// A load is `openR`, `setDatabase`, `loadDatabase`. Whoever creates a controller owns it, and destroys it before the
/// database, or hands it to a feature of the database if objects are still to be read on demand.
class PvDbFilerController
{
public:
    PvDbFilerController() = default;
    PvDbFilerController(const PvDbFilerController&) = delete;
    PvDbFilerController& operator=(const PvDbFilerController&) = delete;
    /// Stops the progress meter, takes the pass's marks off the stubs, and leaves the database.
    virtual ~PvDbFilerController();

    // What a loader overrides

    virtual void openR(PvSmartPtr<PvStreamBuf> stream) { m_stream = std::move(stream); }
    /// Becomes the database's controller. A loader goes on to read what comes before the objects.
    virtual void setDatabase(PvDbDatabase& database);
    /// Reads every object.
    virtual void loadDatabase() {}
    virtual bool supportsPartialLoad() const { return true; }
    virtual void setPassword(const PvString& /*password*/) {}
    /// The bytes of the drawing's macro project, which files from 2004 on keep apart from its object; as many as the
    /// object says. A controller whose file keeps none inline gives nothing.
    virtual PvBinaryData readVbaProject(std::size_t /*size*/) { return {}; }

    // The operation

    PvDbDatabase* database() const { return m_database; }
    PvStreamBuf* stream() const { return m_stream.get(); }
    PvDbClassList& classList() const;

    DwgVersion version() const { return m_version.version; }
    PvDbFileVersion fileVersion() const { return m_version; }
    void setFileVersion(PvDbFileVersion version) { m_version = version; }
    /// Null unless this is an audit or a recovery.
    PvDbAuditInfo* auditInfo() const { return m_auditInfo; }
    void setAuditInfo(PvDbAuditInfo* info) { m_auditInfo = info; }
    /// In a recovery, one error of the file, and what was done about it; nothing otherwise.
    void reportFileDamage(PvStringView value, PvMessage repair, bool isFixed = false) const;
    /// The same, with what the value was held against and the repair in words of the report's own.
    void reportFileDamage(PvStringView value, PvStringView validation, PvStringView repair, bool isFixed) const;
    /// The id for a handle that an object refers to and that no object of the database has: null, unless a recovery
    /// keeps it for the object that the file lost.
    virtual PvDbObjectId idOfUnknownHandle(PvDbHandle /*handle*/) { return {}; }
    /// Whether objects stay in the file until they are opened.
    bool isPartialLoad() const { return m_isPartialLoad; }
    void setPartialLoad(bool partial) { m_isPartialLoad = partial; }

    /// Gives a filer this controller, and its database, version and audit, as they are now.
    void attach(PvDbFiler& filer);

    /// For a pass that leaves the database's own controller in place.
    void beginPass(PvDbDatabase& database, PvStringView progressMessage);
    /// The pass that writes to the stream, in the database's version. It ends with `endProgress`.
    void beginSave(PvDbDatabase& database);

    // Progress

    /// Starts the host's meter, for one step for each id of the database.
    void startProgress(PvStringView message);
    /// These two do nothing unless the meter runs.
    void meterProgress();
    void endProgress();

    // The walk from owners to what they own

    /// Marks the target of a hard pointer as HardReferenced. Queues an owned object once, marking it as Visited.
    void addReference(PvDbObjectId id, PvDbReferenceType type);
    /// The oldest id of the queue, or null when it is empty.
    PvDbObjectId takePendingId();
    /// Loads queued objects, front first, until one of them has made itself the owner of this id, or none is left.
    /// An object that such a load reads and that waits for an owner of its own is added to the wait rather than
    /// loading in its turn from within its read, so that a chain of objects each owned by the next is read one after
    /// another, whatever its length. The database's roots have no owner and wait for none.
    void loadPendingOwners(PvDbObjectId id);

    /// The objects that nothing owns: the symbol tables and the named objects dictionary.
    static constexpr std::array kRootObjects = {PvDbWellKnown::BlockTable,
                                                PvDbWellKnown::LayerTable,
                                                PvDbWellKnown::TextStyleTable,
                                                PvDbWellKnown::LinetypeTable,
                                                PvDbWellKnown::ViewTable,
                                                PvDbWellKnown::UcsTable,
                                                PvDbWellKnown::ViewportTable,
                                                PvDbWellKnown::RegAppTable,
                                                PvDbWellKnown::DimStyleTable,
                                                PvDbWellKnown::VxTable,
                                                PvDbWellKnown::NamedObjectsDictionary};

private:
    void clearPassMarks();
    bool isRoot(PvDbObjectId id) const;
    /// Forgets the waiting objects that have an owner now, and answers whether any is left.
    bool hasObjectWaitingForOwner();

    PvDbDatabase* m_database = nullptr;
    PvSmartPtr<PvStreamBuf> m_stream;
    PvDbAuditInfo* m_auditInfo = nullptr;
    PvDbHostAppProgressMeter* m_meter = nullptr;
    std::deque<PvDbObjectId> m_pendingIds;
    /// The objects for which `loadPendingOwners` is loading queued objects; empty when it is not.
    std::vector<PvDbObjectId> m_waitingForOwner;
    PvDbFileVersion m_version;
    bool m_isPartialLoad = false;
};
