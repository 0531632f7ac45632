/// The table of the tiled viewports of model space.
#pragma once

#include "kernel/db/tables/views/PvDbViewportTableRecord.h"

/// Names repeat: each is that of a configuration of one or more viewports.
class PvDbViewportTable : public PvDbAbstractViewTable
{
    PV_DECLARE_CLASS(PvDbViewportTable, PvDbAbstractViewTable);

    /// The name of the configuration that is shown, in any letter case.
    static constexpr PvStringView kActiveName = u"*Active";

    /// The first record of that name, or null.
    PvDbObjectId getActiveViewportId() const { return getAt(kActiveName); }
    /// Puts the record first. Throws KeyNotFound.
    void setActiveViewport(PvDbObjectId id);

    PvDbObjectId add(PvDbSymbolTableRecord* record) override;
    const PvRxClass* recordClass() const override { return PvDbViewportTableRecord::classDescriptor(); }
    bool requiresUniqueName(const PvDbSymbolTableRecord*) const override { return false; }

protected:
    void doClose() override;
    void doComposeForLoad(const PvDbConversion& from) override;
    void doDecomposeForSave(const PvDbConversion& to) override;
};

using PvDbViewportTablePtr = PvSmartPtr<PvDbViewportTable>;

/// Whether closing the table or one of its records is to make the UCS of the active viewport current.
bool pvDbChangesModelView(const PvDbObject& object);
