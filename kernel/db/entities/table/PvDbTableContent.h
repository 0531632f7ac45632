/// The whole data of one table: its grid, formats and merged ranges, the table style it follows, and the row
/// heights and column widths. A table entity holds one; the same object can stand alone as "TABLECONTENT".
#pragma once

#include "kernel/db/entities/table/PvDbFormattedTableData.h"

class PvDbTableContent : public PvDbFormattedTableData
{
    PV_DECLARE_CLASS(PvDbTableContent, PvDbFormattedTableData);

    PvDbObjectId tableStyleId() const
    {
        checkReadAccess();
        return tableStyle();
    }
    /// The id is not checked.
    void setTableStyleId(PvDbObjectId id);
    PvString cellStyle(std::int32_t row, std::int32_t column) const { return cellStyleName(row, column); }
    /// 0.0 for a row or column that does not exist.
    double rowHeight(std::int32_t row) const;
    double columnWidth(std::int32_t column) const;
    /// InvalidIndex for a row or column that does not exist. Any value is stored; nothing is laid out again.
    void setRowHeight(std::int32_t row, double height);
    void setColumnWidth(std::int32_t column, double width);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
    /// The form inside a table entity's record: with `withData`, the name, the grid, the formats and the ranges;
    /// the table style in either case.
    void readDwgEmbedded(PvDbDwgFiler& filer, bool withData);
    void writeDwgEmbedded(PvDbDwgFiler& filer, bool withData) const;
};

using PvDbTableContentPtr = PvSmartPtr<PvDbTableContent>;
