/// The table of dimension styles.
#pragma once

#include "kernel/db/tables/PvDbSymbolTable.h"

class PvDbDimStyleTable : public PvDbSymbolTable
{
    PV_DECLARE_CLASS(PvDbDimStyleTable, PvDbSymbolTable);

    /// A second list of styles that files may have, and those added since. It is never written.
    std::span<const PvDbObjectId> listedIds() const { return checked(m_listedIds); }

    PvDbObjectId add(PvDbSymbolTableRecord* record) override;
    const PvRxClass* recordClass() const override;

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

private:
    PvDbObjectIdArray m_listedIds;
};

using PvDbDimStyleTablePtr = PvSmartPtr<PvDbDimStyleTable>;
