/// The table in which DWG files up to R2000 say which viewport entities are on, and in what order they were active.
#pragma once

#include "kernel/db/tables/PvDbSymbolTable.h"

class PvDbVXTableRecord : public PvDbSymbolTableRecord
{
    PV_DECLARE_CLASS(PvDbVXTableRecord, PvDbSymbolTableRecord);

    bool isOn() const { return checked(m_flags).has(kOn); }
    void setIsOn(bool on);
    PvDbObjectId viewportId() const { return checked(m_viewportId); }
    void setViewportId(PvDbObjectId id);
    /// The record of the viewport that was active before this one's.
    PvDbObjectId nextRecordId() const { return checked(m_nextRecordId); }
    void setNextRecordId(PvDbObjectId id);

    bool isNameless() const override { return true; }

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
    /// Throws NotApplicable.
    void readDxfFieldsR12(PvDbDxfFiler& filer) override;

protected:
    void validateName(const PvString&) const override {}
    void doSetName(const PvString& name) override { setNameInternal(name); }
    /// Switches the viewport on or off.
    void doComposeForLoad(const PvDbConversion& from) override;

private:
    static constexpr Flag kOn = Flag::Own1;

    PvDbObjectId m_viewportId;
    PvDbObjectId m_nextRecordId;
};

/// Its first record stands for no viewport.
class PvDbVXTable : public PvDbSymbolTable
{
    PV_DECLARE_CLASS(PvDbVXTable, PvDbSymbolTable);

    /// Names the second record "1". The others need no name.
    PvDbObjectId add(PvDbSymbolTableRecord* record) override;
    const PvRxClass* recordClass() const override { return PvDbVXTableRecord::classDescriptor(); }
    bool requiresUniqueName(const PvDbSymbolTableRecord*) const override { return false; }
};

/// The record of the active viewport, with which the chain of records starts. The header of a DWG file keeps it:
/// `database.feature<PvDbVXChain>().firstRecordId`.
struct PvDbVXChain {
    PvDbObjectId firstRecordId;
};

/// Brings the table, which is created if need be, in line with the viewports of the active paper space.
void pvDbRebuildVXTable(PvDbDatabase& database);
