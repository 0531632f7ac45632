/// A block reference that repeats its block in rows and columns: MINSERT.
#pragma once

#include "kernel/db/blocks/PvDbBlockReference.h"

/// The spacings are measured along the turned axes, and are not scaled with the block.
class PvDbMInsertBlock : public PvDbBlockReference
{
    PV_DECLARE_CLASS(PvDbMInsertBlock, PvDbBlockReference);

    std::uint16_t columns() const { return checked(m_columns); }
    std::uint16_t rows() const { return checked(m_rows); }
    double columnSpacing() const { return checked(m_columnSpacing); }
    double rowSpacing() const { return checked(m_rowSpacing); }

    void setColumns(std::uint16_t columns);
    void setRows(std::uint16_t rows);
    void setColumnSpacing(double spacing);
    void setRowSpacing(double spacing);

    /// Whether the INSERT record that the filer is about to read is of this class. Does not move.
    static bool isMultipleInsert(PvDbDxfFiler& filer);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;

protected:
    Grid grid() const override;
    PvResult doTransformBy(const PvGeMatrix3d& matrix) override;

    PvStringView dxfSubclassName() const override { return u"AcDbMInsertBlock"; }
    void readDxfGroup(PvDbDxfFiler& filer, int code) override;
    void writeDxfGroups(PvDbDxfFiler& filer) const override;

private:
    double m_columnSpacing = 0.0;
    double m_rowSpacing = 0.0;
    std::uint16_t m_columns = 1;
    std::uint16_t m_rows = 1;
};
