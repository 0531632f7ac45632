/// The table of the applications that may attach extended data to objects, and its records.
#pragma once

#include "kernel/db/tables/PvDbSymbolTable.h"

class PvDbRegAppTableRecord : public PvDbSymbolTableRecord
{
    PV_DECLARE_CLASS(PvDbRegAppTableRecord, PvDbSymbolTableRecord);

    /// An application is the same in every drawing, so its record never depends on an external reference.
    void setXrefBlockId(PvDbObjectId) override {}

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;

protected:
    bool makeDependentName(CloneNaming, const PvString&, int, const PvString&) override { return false; }
    PvResult doErase(bool erasing) override;

private:
    std::uint8_t m_appIdByte = 0;
};

class PvDbRegAppTable : public PvDbSymbolTable
{
    PV_DECLARE_CLASS(PvDbRegAppTable, PvDbSymbolTable);

    const PvRxClass* recordClass() const override { return PvDbRegAppTableRecord::classDescriptor(); }

    /// Sees to it that "ACAD" exists and comes first; silently without an audit. Open for read is enough.
    void checkAcadRecord(PvDbAuditInfo* info = nullptr);

protected:
    void doAudit(PvDbAuditInfo& info) override;
};

/// The record of that application, which is registered if it is new.
PvDbObjectId pvDbNewRegApp(PvDbDatabase& database, const PvString& name);

/// Replaces the object's extended data of an application by a chain without a 1001, registering the application.
void pvDbSetAppXData(PvDbObject& object, const PvString& appName, PvSmartPtr<PvResBuf> items);
/// Does nothing when the object has no data of that application.
void pvDbRemoveAppXData(PvDbObject& object, const PvString& appName);
/// Appends a chain to the object's extended data of "ACAD".
void pvDbAppendXDataToApp(PvDbObject& object, PvSmartPtr<PvResBuf> items);
/// Files older than its class mark an object of a newer class, in its extended data of "ACAD", as saved by an older
/// version of it. The first adds that mark; the second takes it out again, and does nothing where there is none.
void pvDbStampSavedByOlderVersion(PvDbObject& object);
void pvDbRemoveSavedByOlderVersionStamp(PvDbObject& object);
