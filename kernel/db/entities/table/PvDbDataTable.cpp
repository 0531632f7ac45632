#include "kernel/db/entities/table/PvDbDataTable.h"

#include "kernel/db/PvDbConversion.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/runtime/PvError.h"

PV_DEFINE_CLASS(PvDbDataTable, .name = u"AcDbDataTable", .dxfName = u"DATATABLE", .appName = kCoreAppName,
                .version = DwgVersion::R2000, .maintenanceVersion = 20, .proxyFlags = 0,
                .customFlags = PvRxClassFlag::kThreadedLoading);

// Cells and columns

void PvDbDataCell::setInt32(std::int32_t value)
{
    PvVariant variant;
    variant.setInt32(value);
    m_value = variant;
    m_type = PvDataCellType::Int32;
}

void PvDbDataCell::setDouble(double value)
{
    PvVariant variant;
    variant.setDouble(value);
    m_value = variant;
    m_type = PvDataCellType::Double;
}

void PvDbDataCell::setString(PvStringView text)
{
    PvVariant variant;
    variant.setString(PvString(text));
    m_value = variant;
    m_type = PvDataCellType::String;
}

void PvDbDataCell::setBool(bool value)
{
    PvVariant variant;
    variant.setBool(value);
    m_value = variant;
    m_type = PvDataCellType::Bool;
}

void PvDbDataCell::setPoint(const PvGePoint3d& point)
{
    m_value.setPoint3d(point);
    m_type = PvDataCellType::Point;
}

void PvDbDataCell::setVector(const PvGeVector3d& vector)
{
    m_value.setPoint3d(PvGePoint3d(vector.x, vector.y, vector.z));
    m_type = PvDataCellType::Vector;
}

void PvDbDataCell::setObjectId(PvDbObjectId id, PvDataCellType kind)
{
    m_value.setObjectId(id);
    m_type = kind;
}

void PvDbDataColumn::setCellAt(std::size_t index, const PvDbDataCell& cell)
{
    if (index < m_cells.size())
        m_cells[index] = cell;
}

void PvDbDataColumn::insertCell(std::size_t index, const PvDbDataCell& cell)
{
    if (index < m_cells.size())
        m_cells.insertAt(index, cell);
}

void PvDbDataColumn::removeCell(std::size_t index)
{
    if (index < m_cells.size())
        m_cells.removeAt(index);
}

void PvDbDataColumn::reserveCells(std::size_t count)
{
    if (m_cells.size() < count)
        m_cells.resize(count);
}

// The table

std::size_t PvDbDataTable::rowCount() const
{
    return checked(m_columns).empty() ? 0 : m_columns.front().cellCount();
}

void PvDbDataTable::setTableName(PvStringView name)
{
    checkWriteAccess();
    m_tableName = name;
}

const PvDbDataColumn* PvDbDataTable::columnAt(std::size_t index) const
{
    checkReadAccess();
    return index < m_columns.size() ? &m_columns[index] : nullptr;
}

PvDbDataColumn& PvDbDataTable::existingColumn(std::size_t index)
{
    if (index >= m_columns.size())
        pvThrowError(PvResult::InvalidInput);
    return m_columns[index];
}

PvString PvDbDataTable::columnName(std::size_t index) const
{
    return const_cast<PvDbDataTable*>(this)->existingColumn(index).columnName();
}

PvDataCellType PvDbDataTable::columnType(std::size_t index) const
{
    return const_cast<PvDbDataTable*>(this)->existingColumn(index).columnType();
}

void PvDbDataTable::appendColumn(PvDataCellType type, PvStringView name)
{
    checkWriteAccess();
    PvDbDataColumn column;
    column.setColumnType(type);
    column.setColumnName(name);
    column.reserveCells(rowCount());
    m_columns.push_back(std::move(column));
}

void PvDbDataTable::insertColumn(std::size_t index, PvDataCellType type, PvStringView name)
{
    checkWriteAccess();
    if (index >= m_columns.size())
        pvThrowError(PvResult::InvalidInput);
    PvDbDataColumn column;
    column.setColumnType(type);
    column.setColumnName(name);
    column.reserveCells(rowCount());
    m_columns.insertAt(index, std::move(column));
}

void PvDbDataTable::removeColumn(std::size_t index)
{
    checkWriteAccess();
    existingColumn(index);
    m_columns.removeAt(index);
}

/// A row operation needs columns, an existing row and one cell per column.
void PvDbDataTable::checkRowOfEachColumn(std::size_t index, std::size_t cells) const
{
    if (m_columns.empty() || index >= rowCount() || cells != m_columns.size())
        pvThrowError(PvResult::InvalidInput);
}

PvArray<PvDbDataCell> PvDbDataTable::row(std::size_t index) const
{
    checkReadAccess();
    checkRowOfEachColumn(index, m_columns.size());
    PvArray<PvDbDataCell> cells;
    for (const PvDbDataColumn& column : m_columns)
        cells.push_back(*column.cellAt(index));
    return cells;
}

void PvDbDataTable::setRow(std::size_t index, std::span<const PvDbDataCell> cells)
{
    checkWriteAccess();
    checkRowOfEachColumn(index, cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i)
        m_columns[i].setCellAt(index, cells[i]);
}

void PvDbDataTable::appendRow(std::span<const PvDbDataCell> cells)
{
    checkWriteAccess();
    if (cells.size() != m_columns.size())
        pvThrowError(PvResult::InvalidInput);
    for (std::size_t i = 0; i < cells.size(); ++i)
        m_columns[i].appendCell(cells[i]);
}

void PvDbDataTable::insertRow(std::size_t index, std::span<const PvDbDataCell> cells)
{
    checkWriteAccess();
    checkRowOfEachColumn(index, cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i)
        m_columns[i].insertCell(index, cells[i]);
}

void PvDbDataTable::removeRow(std::size_t index)
{
    checkWriteAccess();
    if (index >= rowCount())
        pvThrowError(PvResult::InvalidInput);
    for (PvDbDataColumn& column : m_columns)
        column.removeCell(index);
}

const PvDbDataCell& PvDbDataTable::cell(std::size_t row, std::size_t column) const
{
    checkReadAccess();
    const PvDbDataCell* found = column < m_columns.size() ? m_columns[column].cellAt(row) : nullptr;
    if (!found)
        pvThrowError(PvResult::InvalidInput);
    return *found;
}

void PvDbDataTable::setCell(std::size_t row, std::size_t column, const PvDbDataCell& cell)
{
    checkWriteAccess();
    if (column >= m_columns.size() || row >= m_columns[column].cellCount())
        pvThrowError(PvResult::InvalidInput);
    m_columns[column].setCellAt(row, cell);
}

// Filing

namespace {

/// The fewest bits that a cell of a column type takes in DWG; a type that files nothing counts one bit, so that
/// a row count that the data cannot back is refused for it too.
int minBitsOfCell(PvDataCellType type)
{
    switch (type) {
    case PvDataCellType::Int32: return PvMinBits::Int;
    case PvDataCellType::Double: return PvMinBits::Double;
    case PvDataCellType::String: return PvMinBits::String;
    case PvDataCellType::Point:
    case PvDataCellType::Vector: return PvMinBits::Point3d;
    case PvDataCellType::ObjectId:
    case PvDataCellType::HardOwnerId:
    case PvDataCellType::SoftOwnerId:
    case PvDataCellType::HardPointerId:
    case PvDataCellType::SoftPointerId: return PvMinBits::Id;
    case PvDataCellType::Bool: return PvMinBits::Bool;
    default: return PvMinBits::Bool;
    }
}

PvDbDataCell readDwgCell(PvDbDwgFiler& filer, PvDataCellType type)
{
    PvDbDataCell cell;
    switch (type) {
    case PvDataCellType::Int32: cell.setInt32(filer.readInt32()); break;
    case PvDataCellType::Double: cell.setDouble(filer.readDouble()); break;
    case PvDataCellType::String: cell.setString(filer.readString()); break;
    case PvDataCellType::Point: cell.setPoint(filer.readPoint3d()); break;
    case PvDataCellType::Vector: cell.setVector(filer.readVector3d()); break;
    case PvDataCellType::Bool: cell.setBool(filer.readBool()); break;
    // Every id kind reads back as a plain object id.
    case PvDataCellType::ObjectId:
    case PvDataCellType::HardPointerId: cell.setObjectId(filer.readHardPointerId()); break;
    case PvDataCellType::HardOwnerId: cell.setObjectId(filer.readHardOwnershipId()); break;
    case PvDataCellType::SoftOwnerId: cell.setObjectId(filer.readSoftOwnershipId()); break;
    case PvDataCellType::SoftPointerId: cell.setObjectId(filer.readSoftPointerId()); break;
    default: break;
    }
    return cell;
}

/// An empty cell, as a column appended to rows gets, files as the zero of the column's kind; a cell that holds
/// another kind fails.
PvDbDataCell zeroOf(PvDataCellType type)
{
    PvDbDataCell cell;
    switch (type) {
    case PvDataCellType::Int32: cell.setInt32(0); break;
    case PvDataCellType::Double: cell.setDouble(0.0); break;
    case PvDataCellType::String: cell.setString(u""); break;
    case PvDataCellType::Point: cell.setPoint({}); break;
    case PvDataCellType::Vector: cell.setVector({}); break;
    case PvDataCellType::Bool: cell.setBool(false); break;
    default: cell.setObjectId(PvDbObjectId(), type); break;
    }
    return cell;
}

const PvDbDataCell& filedCell(PvDataCellType type, const PvDbDataCell& cell, PvDbDataCell& zero)
{
    if (cell.cellType() != PvDataCellType::None)
        return cell;
    zero = zeroOf(type);
    return zero;
}

void writeDwgCell(PvDbDwgFiler& filer, PvDataCellType type, const PvDbDataCell& given)
{
    PvDbDataCell zero;
    const PvDbDataCell& cell = filedCell(type, given, zero);
    switch (type) {
    case PvDataCellType::Int32: filer.writeInt32(cell.int32()); break;
    case PvDataCellType::Double: filer.writeDouble(cell.getDouble()); break;
    case PvDataCellType::String: filer.writeString(cell.string()); break;
    case PvDataCellType::Point: filer.writePoint3d(cell.point()); break;
    case PvDataCellType::Vector: filer.writeVector3d(cell.vector()); break;
    case PvDataCellType::Bool: filer.writeBool(cell.getBool()); break;
    case PvDataCellType::ObjectId:
    case PvDataCellType::HardPointerId: filer.writeHardPointerId(cell.objectId()); break;
    case PvDataCellType::HardOwnerId: filer.writeHardOwnershipId(cell.objectId()); break;
    case PvDataCellType::SoftOwnerId: filer.writeSoftOwnershipId(cell.objectId()); break;
    case PvDataCellType::SoftPointerId: filer.writeSoftPointerId(cell.objectId()); break;
    default: break;
    }
}

/// The DXF group of each kind of cell, which also gives the kind of a cell read.
struct DxfCellGroup {
    PvDataCellType type;
    int code;
};
constexpr DxfCellGroup kDxfCellGroups[] = {
    {PvDataCellType::Int32, 93},        {PvDataCellType::Double, 40},         {PvDataCellType::String, 3},
    {PvDataCellType::Point, 10},        {PvDataCellType::ObjectId, 331},      {PvDataCellType::HardOwnerId, 360},
    {PvDataCellType::SoftOwnerId, 350}, {PvDataCellType::HardPointerId, 340}, {PvDataCellType::SoftPointerId, 330},
    {PvDataCellType::Bool, 71},         {PvDataCellType::Vector, 11},
};

const DxfCellGroup* dxfGroupOf(PvDataCellType type)
{
    const auto found = std::ranges::find(kDxfCellGroups, type, &DxfCellGroup::type);
    return found == std::end(kDxfCellGroups) ? nullptr : &*found;
}

const DxfCellGroup* dxfGroupOfCode(int code)
{
    const auto found = std::ranges::find(kDxfCellGroups, code, &DxfCellGroup::code);
    return found == std::end(kDxfCellGroups) ? nullptr : &*found;
}

PvDbDataCell readDxfCell(PvDbDxfFiler& filer, PvDataCellType type)
{
    PvDbDataCell cell;
    switch (type) {
    case PvDataCellType::Int32: cell.setInt32(filer.readInt32()); break;
    case PvDataCellType::Double: cell.setDouble(filer.readDouble()); break;
    case PvDataCellType::String: cell.setString(filer.readString()); break;
    case PvDataCellType::Point: cell.setPoint(filer.readPoint3d()); break;
    case PvDataCellType::Vector: cell.setVector(filer.readVector3d()); break;
    case PvDataCellType::Bool: cell.setBool(filer.readInt16() != 0); break;
    default: cell.setObjectId(filer.readObjectId(), type); break;
    }
    return cell;
}

void writeDxfCell(PvDbDxfFiler& filer, PvDataCellType type, const PvDbDataCell& given)
{
    const DxfCellGroup* group = dxfGroupOf(type);
    if (!group)
        return;
    PvDbDataCell zero;
    const PvDbDataCell& cell = filedCell(type, given, zero);
    switch (type) {
    case PvDataCellType::Int32: filer.writeInt32(group->code, cell.int32()); break;
    case PvDataCellType::Double: filer.writeDouble(group->code, cell.getDouble()); break;
    case PvDataCellType::String: filer.writeString(group->code, cell.string()); break;
    case PvDataCellType::Point: filer.writePoint3d(group->code, cell.point()); break;
    case PvDataCellType::Vector: filer.writeVector3d(group->code, cell.vector()); break;
    case PvDataCellType::Bool: filer.writeInt16(group->code, cell.getBool() ? 1 : 0); break;
    default: filer.writeObjectId(group->code, cell.objectId()); break;
    }
}

/// Files of the 2000 format and older name the subclass in capitals.
PvStringView subclassFor(DwgVersion version)
{
    return version > DwgVersion::R2000 ? PvStringView(u"AcDbDataTable") : PvStringView(u"ACDBDATATABLE");
}

} // namespace

void PvDbDataTable::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    m_flags70 = filer.readInt16();
    m_columnCount = filer.readInt32();
    m_rowCount = filer.readInt32();
    m_tableName = filer.readString();
    constexpr int kMinBitsPerColumn = PvMinBits::Int + PvMinBits::String;
    const std::size_t columns = filer.checkCount(m_columnCount, kMinBitsPerColumn);
    m_columns.clear();
    for (std::size_t c = 0; c < columns; ++c) {
        PvDbDataColumn column;
        column.setColumnType(static_cast<PvDataCellType>(filer.readInt32()));
        column.setColumnName(filer.readString());
        const std::size_t rows = filer.checkCount(m_rowCount, minBitsOfCell(column.columnType()));
        for (std::size_t r = 0; r < rows; ++r)
            column.appendCell(readDwgCell(filer, column.columnType()));
        m_columns.push_back(std::move(column));
    }
}

void PvDbDataTable::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbObject::writeDwgFields(filer);
    auto& self = const_cast<PvDbDataTable&>(*this);
    self.m_columnCount = static_cast<std::int32_t>(columnCount());
    self.m_rowCount = static_cast<std::int32_t>(rowCount());
    filer.writeInt16(m_flags70);
    filer.writeInt32(m_columnCount);
    filer.writeInt32(m_rowCount);
    filer.writeString(m_tableName);
    for (const PvDbDataColumn& column : m_columns) {
        filer.writeInt32(static_cast<std::int32_t>(column.columnType()));
        filer.writeString(column.columnName());
        for (std::size_t r = 0; r < rowCount(); ++r)
            writeDwgCell(filer, column.columnType(), *column.cellAt(r));
    }
}

void PvDbDataTable::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    const PvStringView subclass = subclassFor(filer.version());
    if (!filer.hasSubclass(subclass))
        return;
    m_columns.clear();
    PvDbDataColumn current;
    bool typed = false;
    for (const int code : filer.groups(subclass)) {
        switch (code) {
        case 1: m_tableName = filer.readString(); break;
        case 70: m_flags70 = filer.readInt16(); break;
        case 90: m_columnCount = filer.readInt32(); break;
        case 91: m_rowCount = filer.readInt32(); break;
        case 2: current.setColumnName(filer.readString()); break;
        case 92:
            if (typed)
                m_columns.push_back(std::exchange(current, PvDbDataColumn()));
            current.setColumnType(static_cast<PvDataCellType>(filer.readInt32()));
            typed = true;
            break;
        default:
            if (const DxfCellGroup* group = dxfGroupOfCode(code))
                current.appendCell(readDxfCell(filer, group->type));
            break;
        }
    }
    m_columns.push_back(std::move(current));
}

void PvDbDataTable::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    auto& self = const_cast<PvDbDataTable&>(*this);
    self.m_columnCount = static_cast<std::int32_t>(columnCount());
    self.m_rowCount = static_cast<std::int32_t>(rowCount());
    filer.writeSubclassName(subclassFor(filer.version()));
    filer.writeInt16(70, m_flags70);
    filer.writeInt32(90, m_columnCount);
    filer.writeInt32(91, m_rowCount);
    filer.writeString(1, m_tableName);
    for (const PvDbDataColumn& column : m_columns) {
        filer.writeInt32(92, static_cast<std::int32_t>(column.columnType()));
        filer.writeString(2, column.columnName());
        for (std::size_t r = 0; r < rowCount(); ++r)
            writeDxfCell(filer, column.columnType(), *column.cellAt(r));
    }
}

/// R12 files, and DXF files of R14 and older, have no place for data tables.
void PvDbDataTable::doDecomposeForSave(const PvDbConversion& to)
{
    const bool noPlace =
        to.version <= DwgVersion::R12 || (to.version <= DwgVersion::R14 && to.format == PvDbFileType::Dxf);
    if (noPlace) {
        erase();
        return;
    }
    PvDbObject::doDecomposeForSave(to);
}
