/// The database object that holds nothing but a list of ids.
#pragma once

#include "kernel/db/PvDbObject.h"

class PvDbIdBuffer : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbIdBuffer, PvDbObject);

    /// Valid until the list changes.
    std::span<const PvDbObjectId> ids() const { return checked(m_ids); }
    void addId(PvDbObjectId id);
    /// Removes the first occurrence, if there is one.
    void removeId(PvDbObjectId id);
    void removeAll();

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

private:
    PvDbObjectIdArray m_ids;
};

/// A count and that many soft pointers. A file gets no erased ids, and gives no null ones.
void pvDbDwgWriteIds(PvDbDwgFiler& filer, std::span<const PvDbObjectId> ids);
PvDbObjectIdArray pvDbDwgReadIds(PvDbDwgFiler& filer);
