/// The table of blocks, model space and the paper spaces among them.
#pragma once

#include "kernel/db/tables/PvDbReservingTable.h"

/// Model space and the active paper space are reserved records; the other layouts' blocks are ordinary items.
class PvDbBlockTable : public PvDbReservingTable
{
    PV_DECLARE_CLASS(PvDbBlockTable, PvDbSymbolTable);

    PvDbBlockTable();

    PvDbObjectId modelSpaceId() const { return reservedIds()[kModelSpace]; }
    PvDbObjectId paperSpaceId() const { return reservedIds()[kPaperSpace]; }
    /// For loaders and recovery: no check is made.
    void setModelSpaceId(PvDbObjectId id) { reserve(kModelSpace, id); }
    void setPaperSpaceId(PvDbObjectId id) { reserve(kPaperSpace, id); }
    /// Exchanges the active paper space with that item. Throws InvalidDrawing if it is not one.
    void setActivePaperSpace(PvDbObjectId blockId);
    /// For loaders of a file that names no model space: that item becomes it, under its standard name. Throws
    /// InvalidDrawing if it is not an item or the table has a model space.
    void adoptAsModelSpace(PvDbObjectId blockId);

    using PvDbReservingTable::getAt;
    /// Also finds the two spaces by the names that they have in R12 files.
    PvDbObjectId getAt(PvStringView name, bool getErased = false) const override;
    /// Numbers an anonymous block: "*U" becomes "*U12".
    PvDbObjectId add(PvDbSymbolTableRecord* record) override;
    /// Numbers every anonymous block by its position; those that the last pass found no hard pointer to can go.
    void decorateAnonymousNames(bool eraseUnreferenced);

    const PvRxClass* recordClass() const override;

protected:
    void addFromDxf(PvDbSymbolTableRecord& record, PvDbDxfFiler& filer) override;
    void doDecomposeForSave(const PvDbConversion& to) override;
    void doAudit(PvDbAuditInfo& info) override;

private:
    static constexpr std::size_t kModelSpace = 0;
    static constexpr std::size_t kPaperSpace = 1;

    bool addAsSpace(PvDbSymbolTableRecord& record, std::size_t slot);
    void auditItem(PvDbAuditInfo& info, std::size_t position);
    void auditSpace(PvDbAuditInfo& info, PvDbObjectId id, PvStringView name, PvStringView nameInFile);
};

using PvDbBlockTablePtr = PvSmartPtr<PvDbBlockTable>;
