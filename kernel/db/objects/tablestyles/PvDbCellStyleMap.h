/// The cell styles of a table style, kept apart for file versions whose table styles have no place for them.
#pragma once

#include "kernel/db/PvDbObject.h"
#include "kernel/db/objects/tablestyles/PvCellFormat.h"
#include "kernel/runtime/PvArray.h"

/// Held in a table style's extension dictionary. It only keeps and files its list.
class PvDbCellStyleMap : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbCellStyleMap, PvDbObject);

    const PvArray<PvCellFormat>& cellStyles() const { return checked(m_cellStyles); }
    void setCellStyles(PvArray<PvCellFormat> cellStyles);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

private:
    PvArray<PvCellFormat> m_cellStyles;
};

using PvDbCellStyleMapPtr = PvSmartPtr<PvDbCellStyleMap>;
