#include "kernel/db/entities/table/PvDbTableGeometry.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"

PV_DEFINE_CLASS(PvDbTableGeometry, .name = u"AcDbTableGeometry", .dxfName = u"TABLEGEOMETRY", .appName = kCoreAppName,
                .version = DwgVersion::R2007, .maintenanceVersion = 1, .proxyFlags = 0x480,
                .customFlags = PvRxClassFlag::kThreadedLoading);

namespace {

constexpr PvStringView kSubclass = u"AcDbTableGeometry";
/// Its flags, sizes, object and count of contents.
constexpr int kMinCellBits = 2 * PvMinBits::Int + 2 * PvMinBits::Double + PvMinBits::Id;
constexpr int kMinContentBits = 2 * PvMinBits::Point3d + 4 * PvMinBits::Double + PvMinBits::Int;
/// The group that ends a content's block.
constexpr int kContentEnd = 95;

void readDxfContent(PvDbDxfFiler& filer, PvLinkedCellGeometry& content)
{
    while (!filer.atEndOfSubclass()) {
        switch (filer.nextItem()) {
        case 10: content.vector1 = filer.readVector3d(); break;
        case 11: content.vector2 = filer.readVector3d(); break;
        case 43: content.number1 = filer.readDouble(); break;
        case 44: content.number2 = filer.readDouble(); break;
        case 45: content.number3 = filer.readDouble(); break;
        case 46: content.number4 = filer.readDouble(); break;
        case kContentEnd:
            if (filer.readInt32() == 0)
                return;
            break;
        default: break;
        }
    }
}

/// The cell's groups end with the count of its contents, whose blocks follow.
void readDxfCell(PvDbDxfFiler& filer, PvTableCellGeometry& cell)
{
    while (!filer.atEndOfSubclass()) {
        switch (filer.nextItem()) {
        case 40: cell.width = filer.readDouble(); break;
        case 41: cell.height = filer.readDouble(); break;
        case 93: cell.flags = filer.readInt32(); break;
        case 330: cell.objectId = filer.readObjectId(); break;
        case 94:
            cell.contents.resize(filer.readCount());
            for (PvLinkedCellGeometry& content : cell.contents)
                readDxfContent(filer, content);
            return;
        default: break;
        }
    }
}

} // namespace

void PvDbTableGeometry::setCells(std::int32_t rows, std::int32_t columns, PvArray<PvArray<PvTableCellGeometry>> cells)
{
    checkWriteAccess();
    const auto isOtherWidth = [columns](const auto& row) { return std::ssize(row) != columns; };
    if (rows < 0 || columns < 0 || std::ssize(cells) != rows || std::ranges::any_of(cells, isOtherWidth))
        throw PvError(PvResult::InvalidInput);
    m_rows = rows;
    m_columns = columns;
    m_cells = std::move(cells);
}

void PvDbTableGeometry::readDwgFields(PvDbDwgFiler& filer)
{
    checkWriteAccess();
    PvDbObject::readDwgFields(filer);
    m_rows = static_cast<std::int32_t>(filer.readCount(kMinCellBits));
    m_columns = static_cast<std::int32_t>(filer.checkCount(filer.readInt32(), PvMinBits::Bool));
    filer.readInt32();
    m_cells.clear();
    // Each row is held against the data that is left before it is made.
    for (std::int32_t row = 0; row < m_rows; ++row) {
        PvArray<PvTableCellGeometry>& cells = m_cells.emplace_back(filer.checkCount(m_columns, kMinCellBits));
        for (PvTableCellGeometry& cell : cells) {
            cell.flags = filer.readInt32();
            cell.width = filer.readDouble();
            cell.height = filer.readDouble();
            cell.objectId = filer.readSoftPointerId();
            cell.contents.resize(filer.readCount(kMinContentBits));
            for (PvLinkedCellGeometry& content : cell.contents)
                content.readDwg(filer);
        }
    }
}

void PvDbTableGeometry::writeDwgFields(PvDbDwgFiler& filer) const
{
    checkReadAccess();
    PvDbObject::writeDwgFields(filer);
    filer.writeInt32(m_rows);
    filer.writeInt32(m_columns);
    filer.writeInt32(m_rows * m_columns);
    for (const PvArray<PvTableCellGeometry>& row : m_cells) {
        for (const PvTableCellGeometry& cell : row) {
            filer.writeInt32(cell.flags);
            filer.writeDouble(cell.width);
            filer.writeDouble(cell.height);
            filer.writeSoftPointerId(cell.objectId);
            filer.writeInt32(static_cast<std::int32_t>(cell.contents.size()));
            for (const PvLinkedCellGeometry& content : cell.contents)
                content.writeDwg(filer);
        }
    }
}

void PvDbTableGeometry::readDxfFields(PvDbDxfFiler& filer)
{
    checkWriteAccess();
    PvDbObject::readDxfFields(filer);
    if (!filer.enterSubclass(kSubclass))
        return;
    std::int32_t rows = 0;
    std::int32_t columns = 0;
    PvArray<PvTableCellGeometry> cells;
    for (const int code : filer.groups()) {
        switch (code) {
        case 90: rows = static_cast<std::int32_t>(filer.readCount()); break;
        case 91: columns = static_cast<std::int32_t>(filer.readCount()); break;
        case 92:
            // The cells come as they are read, so that counts beyond the record make nothing.
            while (cells.size() < std::uint64_t(rows) * std::uint64_t(columns) && !filer.atEndOfSubclass())
                readDxfCell(filer, cells.emplace_back());
            break;
        default: break;
        }
    }
    // The grid is the counts last given, which may come again after the cells or with none, and holds whole rows of
    // the cells read.
    if (cells.size() < std::uint64_t(rows) * std::uint64_t(columns)) {
        if (const PvDbDatabase* drawing = filer.database())
            drawing->warning(PvResult::ObjectImproperlyRead, objectId());
        rows = columns == 0 ? 0 : static_cast<std::int32_t>(cells.size() / static_cast<std::size_t>(columns));
    }
    m_rows = rows;
    m_columns = columns;
    m_cells.clear();
    for (std::int32_t row = 0; row < rows; ++row) {
        const auto first = cells.begin() + static_cast<std::ptrdiff_t>(row) * columns;
        m_cells.emplace_back(std::make_move_iterator(first), std::make_move_iterator(first + columns));
    }
}

void PvDbTableGeometry::writeDxfFields(PvDbDxfFiler& filer) const
{
    checkReadAccess();
    PvDbObject::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    filer.writeInt32(90, m_rows);
    filer.writeInt32(91, m_columns);
    filer.writeInt32(92, m_rows * m_columns);
    for (const PvArray<PvTableCellGeometry>& row : m_cells) {
        for (const PvTableCellGeometry& cell : row) {
            filer.writeInt32(93, cell.flags);
            filer.writeDouble(40, cell.width);
            filer.writeDouble(41, cell.height);
            filer.writeObjectId(330, cell.objectId);
            filer.writeInt32(94, static_cast<std::int32_t>(cell.contents.size()));
            for (const PvLinkedCellGeometry& content : cell.contents) {
                filer.writeVector3d(10, content.vector1);
                filer.writeVector3d(11, content.vector2);
                filer.writeDouble(43, content.number1);
                filer.writeDouble(44, content.number2);
                filer.writeDouble(45, content.number3);
                filer.writeDouble(46, content.number4);
                filer.writeInt32(kContentEnd, 0);
            }
        }
    }
}
