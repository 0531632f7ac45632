/// The geometry of a table's cells as files keep it beside the table: a record a cell, with the geometry of
/// each of its contents. Nothing reads the numbers; they are kept for saving.
#pragma once

#include "kernel/db/PvDbObject.h"
#include "kernel/db/entities/table/PvLinkedTableRecords.h"

struct PvTableCellGeometry {
    std::int32_t flags = 0;
    double width = 0.0;
    double height = 0.0;
    PvDbObjectId objectId;
    PvArray<PvLinkedCellGeometry> contents;

    bool operator==(const PvTableCellGeometry&) const = default;
};

class PvDbTableGeometry : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbTableGeometry, PvDbObject);

    std::int32_t rowCount() const { return checked(m_rows); }
    std::int32_t columnCount() const { return checked(m_columns); }
    /// Row by row; `rowCount` rows of `columnCount` cells.
    const PvArray<PvArray<PvTableCellGeometry>>& cells() const { return checked(m_cells); }
    /// InvalidInput for a grid that is not `rows` x `columns`.
    void setCells(std::int32_t rows, std::int32_t columns, PvArray<PvArray<PvTableCellGeometry>> cells);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

private:
    std::int32_t m_rows = 0;
    std::int32_t m_columns = 0;
    PvArray<PvArray<PvTableCellGeometry>> m_cells;
};

using PvDbTableGeometryPtr = PvSmartPtr<PvDbTableGeometry>;
