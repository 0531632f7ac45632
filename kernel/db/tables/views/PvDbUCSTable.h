/// The table of a drawing's named user coordinate systems, and its records.
#pragma once

#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/views/PvUCSInfo.h"

class PvDbUCSTableRecord : public PvDbSymbolTableRecord
{
    PV_DECLARE_CLASS(PvDbUCSTableRecord, PvDbSymbolTableRecord);

    const PvUcsAxes& axes() const { return checked(m_ucs).axes; }
    PvGePoint3d origin() const { return axes().origin; }
    PvGeVector3d xAxis() const { return axes().xAxis; }
    PvGeVector3d yAxis() const { return axes().yAxis; }
    void setAxes(const PvUcsAxes& axes);
    /// The origin of one side when this is the base UCS: its own, unless another is kept for that side.
    PvGePoint3d ucsBaseOrigin(PvDbOrthographicView type) const;

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
    void writeDxfFieldsR12(PvDbDxfFiler& filer) const override;

private:
    struct OrthoOrigin {
        PvDbOrthographicView type;
        PvGePoint3d origin;
    };

    void writeDxfAxes(PvDbDxfFiler& filer) const;

    PvUCSInfo m_ucs;
    PvArray<OrthoOrigin> m_orthoOrigins;
};

class PvDbUCSTable : public PvDbSymbolTable
{
    PV_DECLARE_CLASS(PvDbUCSTable, PvDbSymbolTable);

    const PvRxClass* recordClass() const override { return PvDbUCSTableRecord::classDescriptor(); }
};
