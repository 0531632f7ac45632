/// Extended data: the values that applications attach to a database object.
#pragma once

#include "kernel/db/PvDbObjectId.h"
#include "kernel/db/values/PvDbDataItems.h"
#include "kernel/runtime/PvString.h"

class PvDbAuditInfo;
class PvDbDatabase;
class PvDbDwgFiler;
class PvDbDxfFiler;
class PvDbFiler;
class PvDbObject;
struct PvGeMatrix3d;

/// One list of items for each application. The object that holds it passes its own id as `owner`: that gives the
/// database, and names the object in warnings. It is null for an object that is not in a database.
/// Layers (1003) go in and out by name; without a database, as handles in hexadecimal.
class PvDbXData
{
public:
    /// The bytes that one application's items must stay below: `set` drops a list that reaches it.
    static constexpr std::size_t kSizeLimit = 16384;

    bool empty() const { return m_entries.empty(); }
    void clear() { m_entries.clear(); }

    /// The items of one application, or of all if the name is empty, each list led by a 1001 with the application's
    /// name. Null if there are none.
    PvSmartPtr<PvResBuf> get(PvStringView appName, PvDbObjectId owner) const;
    /// Replaces the lists of the applications that the chain names; an empty list removes its application.
    /// One that the database has not registered throws InvalidRegApp.
    void set(const PvSmartPtr<PvResBuf>& chain, PvDbObjectId owner);
    /// Transforms the positions, displacements, directions, distances and scale factors.
    void transformBy(const PvGeMatrix3d& matrix);

    /// In the form that the filer's type calls for. Empty data, too, must be written and read.
    void dwgIn(PvDbDwgFiler& filer, PvDbObjectId owner);
    void dwgOut(PvDbDwgFiler& filer) const;
    /// Reports, for `owner`, each list whose application is not the registered one of its name, values of 1e100 or
    /// more, handles of objects that the drawing lacks, unknown group codes and unpaired braces. Fixing registers
    /// the application, sets such a value or handle to 0, and removes a list that cannot be read to its end.
    void audit(PvDbAuditInfo& info, const PvDbObject& owner);
    /// Passes over the object's remaining fields, then adds the lists that follow them.
    void dxfIn(PvDbDxfFiler& filer, PvDbObjectId owner);
    void dxfOut(PvDbDxfFiler& filer, PvDbObjectId owner) const;

private:
    /// A DWG file gives the application's id, a DXF file its name, possibly before its record has been read.
    struct Entry {
        PvDbObjectId appId;
        PvString appName;
        PvDbDataItems items{PvDbDataItems::Kind::XData};

        PvString name() const;
        PvDbObjectId id(const PvDbDatabase* database) const;
        bool isOfSameApplication(const Entry& other) const;
    };

    static bool auditApplication(Entry& entry, PvDbAuditInfo& info, const PvDbObject& owner, PvDbDatabase& database);
    void setEntry(Entry entry);
    void addEntryFromFile(Entry entry, const PvDbFiler& filer);
    void readFromFile(PvDbDwgFiler& filer);
    void writeToFile(PvDbDwgFiler& filer) const;
    void readFromMemory(PvDbDwgFiler& filer);
    void writeToMemory(PvDbDwgFiler& filer) const;

    PvArray<Entry> m_entries;
};
