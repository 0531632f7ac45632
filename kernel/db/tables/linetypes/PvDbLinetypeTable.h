/// The table of linetypes.
#pragma once

#include "kernel/db/tables/PvDbReservingTable.h"
#include "kernel/db/tables/linetypes/PvDbLinetypeTableRecord.h"

/// "ByBlock" and "ByLayer" are reserved records, with indexes of their own. "Continuous" is the first item.
class PvDbLinetypeTable : public PvDbReservingTable
{
    PV_DECLARE_CLASS(PvDbLinetypeTable, PvDbSymbolTable);

    static constexpr int kByBlockIndex = 32766;
    static constexpr int kByLayerIndex = 32767;

    PvDbLinetypeTable();

    PvDbObjectId byBlockId() const { return reservedIds()[kByBlock]; }
    PvDbObjectId byLayerId() const { return reservedIds()[kByLayer]; }

    PvDbObjectId add(PvDbSymbolTableRecord* record) override;
    PvDbObjectId idAt(int index) const override;
    PvString nameAt(int index) const override;
    /// The null id counts as "ByLayer".
    int indexOf(PvDbObjectId id) const override;
    int indexOf(PvStringView name) const override;

    const PvRxClass* recordClass() const override { return PvDbLinetypeTableRecord::classDescriptor(); }

protected:
    bool savesToDxf(const PvDbSymbolTableRecord& record, const PvDbDxfFiler& filer) const override;
    void doAudit(PvDbAuditInfo& info) override;

private:
    static constexpr std::size_t kByBlock = 0;
    static constexpr std::size_t kByLayer = 1;

    void auditReservedRecords(PvDbAuditInfo& info);
};

using PvDbLinetypeTablePtr = PvSmartPtr<PvDbLinetypeTable>;
