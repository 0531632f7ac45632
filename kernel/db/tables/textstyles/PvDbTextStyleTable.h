/// The table of text styles, which also lists the shape files that a drawing uses.
#pragma once

#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"

class PvDbTextStyleTable : public PvDbSymbolTable
{
    PV_DECLARE_CLASS(PvDbTextStyleTable, PvDbSymbolTable);

    PvDbObjectId add(PvDbSymbolTableRecord* record) override;
    const PvRxClass* recordClass() const override { return PvDbTextStyleTableRecord::classDescriptor(); }
    bool requiresUniqueName(const PvDbSymbolTableRecord* record) const override;
};

using PvDbTextStyleTablePtr = PvSmartPtr<PvDbTextStyleTable>;
