/// The drawing's list of its fields, kept in the named objects dictionary under "ACAD_FIELDLIST".
#pragma once

#include "kernel/db/PvDbObject.h"

class PvDbFieldList : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbFieldList, PvDbObject);

public:
    std::span<const PvDbObjectId> fields() const { return checked(m_ids); }
    /// Once each.
    void appendField(PvDbObjectId id);
    PvResult removeField(PvDbObjectId id) override;

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    /// Files before R2000 keep the list only while the host keeps round-trip data, and DXF files before R2000 then
    /// keep it as a proxy; otherwise it leaves its dictionary. An owner that is not a dictionary throws
    /// NotThatKindOfClass.
    void doDecomposeForSave(const PvDbConversion& to) override;
    Replacement replacementForSave(const PvDbConversion& to) override;

private:
    PvDbObjectIdArray m_ids;
    bool m_flag = false; ///< Filed in DWG only, with no known meaning.
};
