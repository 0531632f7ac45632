/// The marker before a block's entities, in which files describe the block: BLOCK.
#pragma once

#include "kernel/db/entities/PvDbEntity.h"

/// Reading a DXF file, it finds the block record that it names, adds one if there is none, and fills it in. From then
/// on that record is its owner.
class PvDbBlockBegin : public PvDbEntity
{
    PV_DECLARE_CLASS(PvDbBlockBegin, PvDbEntity);

    PvDbEntityRole role() const override { return PvDbEntityRole::Marker; }
    /// As it was read. In a DWG file only this name has the number of an anonymous block.
    const PvString& name() const { return checked(m_name); }

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
    void writeDxfFieldsR12(PvDbDxfFiler& filer) const override;

private:
    PvSmartPtr<PvDbBlockTableRecord> findOrAddBlock(PvDbDatabase& database, DwgVersion version) const;
    void writeDxfGroups(PvDbDxfFiler& filer) const;

    PvString m_name;
};
