/// The table of layers.
#pragma once

#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/layers/PvDbLayerTableRecord.h"

class PvDbLayerTable : public PvDbSymbolTable
{
    PV_DECLARE_CLASS(PvDbLayerTable, PvDbSymbolTable);

    const PvRxClass* recordClass() const override { return PvDbLayerTableRecord::classDescriptor(); }

    /// Brings `isInUse` of every layer up to date. It visits every object of the drawing.
    void generateUsageData() const;

protected:
    void doAudit(PvDbAuditInfo& info) override;
};

using PvDbLayerTablePtr = PvSmartPtr<PvDbLayerTable>;
