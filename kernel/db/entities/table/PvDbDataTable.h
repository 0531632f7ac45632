/// A rectangular grid of typed values in named columns, kept and filed as "DATATABLE". Tables saved for older
/// versions keep per-cell values in one.
#pragma once

#include "kernel/db/PvDbObject.h"
#include "kernel/db/fields/PvFieldVariant.h"
#include "kernel/geometry/PvGeVector3d.h"
#include "kernel/runtime/PvArray.h"

/// The kinds of value of a data cell, which also say how a column files its cells.
enum class PvDataCellType : std::int32_t {
    None = 0,
    Int32 = 1,
    Double = 2,
    String = 3,
    Point = 4,
    ObjectId = 5,
    HardOwnerId = 6,
    SoftOwnerId = 7,
    HardPointerId = 8,
    SoftPointerId = 9,
    Bool = 10,
    Vector = 11,
};

/// One value. A getter of a kind that the variant does not hold throws PvError_InvalidVariantType.
class PvDbDataCell
{
public:
    PvDataCellType cellType() const { return m_type; }
    /// Forgets the kind and keeps the value.
    void clearType() { m_type = PvDataCellType::None; }

    void setInt32(std::int32_t value);
    void setDouble(double value);
    void setString(PvStringView text);
    void setBool(bool value);
    void setPoint(const PvGePoint3d& point);
    void setVector(const PvGeVector3d& vector);
    /// Of the kinds ObjectId to SoftPointerId.
    void setObjectId(PvDbObjectId id, PvDataCellType kind = PvDataCellType::ObjectId);

    std::int32_t int32() const { return m_value.base().getAsInt32(); }
    double getDouble() const { return m_value.base().getDouble(); }
    const PvString& string() const { return m_value.base().getString(); }
    bool getBool() const { return m_value.base().getBool(); }
    const PvGePoint3d& point() const { return m_value.getPoint3d(); }
    PvGeVector3d vector() const { return m_value.getPoint3d().asVector(); }
    PvDbObjectId objectId() const { return m_value.getObjectId(); }

private:
    PvFieldVariant m_value;
    PvDataCellType m_type = PvDataCellType::None;
};

/// A named column of cells of one kind. Bad indexes are ignored.
class PvDbDataColumn
{
public:
    PvDataCellType columnType() const { return m_type; }
    void setColumnType(PvDataCellType type) { m_type = type; }
    const PvString& columnName() const { return m_name; }
    void setColumnName(PvStringView name) { m_name = name; }
    std::size_t cellCount() const { return m_cells.size(); }
    /// Null for an index past the end.
    const PvDbDataCell* cellAt(std::size_t index) const { return index < m_cells.size() ? &m_cells[index] : nullptr; }
    void setCellAt(std::size_t index, const PvDbDataCell& cell);
    void appendCell(const PvDbDataCell& cell) { m_cells.push_back(cell); }
    void insertCell(std::size_t index, const PvDbDataCell& cell);
    void removeCell(std::size_t index);
    /// Grows the column to `count` empty cells if it has fewer.
    void reserveCells(std::size_t count);

private:
    PvArray<PvDbDataCell> m_cells;
    PvDataCellType m_type = PvDataCellType::None;
    PvString m_name;
};

/// Every column holds the same number of cells, which is the row count. Index errors are InvalidInput.
class PvDbDataTable : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbDataTable, PvDbObject);

    std::size_t columnCount() const { return checked(m_columns).size(); }
    std::size_t rowCount() const;
    const PvString& tableName() const { return checked(m_tableName); }
    void setTableName(PvStringView name);
    /// Null for an index past the end.
    const PvDbDataColumn* columnAt(std::size_t index) const;
    PvString columnName(std::size_t index) const;
    PvDataCellType columnType(std::size_t index) const;
    /// With as many empty cells as the table has rows.
    void appendColumn(PvDataCellType type, PvStringView name);
    void insertColumn(std::size_t index, PvDataCellType type, PvStringView name);
    void removeColumn(std::size_t index);
    /// The cells of a row, one per column.
    PvArray<PvDbDataCell> row(std::size_t index) const;
    void setRow(std::size_t index, std::span<const PvDbDataCell> cells);
    void appendRow(std::span<const PvDbDataCell> cells);
    void insertRow(std::size_t index, std::span<const PvDbDataCell> cells);
    void removeRow(std::size_t index);
    const PvDbDataCell& cell(std::size_t row, std::size_t column) const;
    void setCell(std::size_t row, std::size_t column, const PvDbDataCell& cell);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    void doDecomposeForSave(const PvDbConversion& to) override;

private:
    PvDbDataColumn& existingColumn(std::size_t index);
    void checkRowOfEachColumn(std::size_t index, std::size_t cells) const;

    PvArray<PvDbDataColumn> m_columns;
    /// Filed unchanged.
    std::int16_t m_flags70 = 2;
    /// The counts as last filed.
    std::int32_t m_columnCount = 0;
    std::int32_t m_rowCount = 0;
    PvString m_tableName;
};

using PvDbDataTablePtr = PvSmartPtr<PvDbDataTable>;
