#include "kernel/db/blocks/PvDbMInsertBlock.h"

#include "kernel/db/PvDbError.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"

PV_DEFINE_CLASS(PvDbMInsertBlock, .name = u"AcDbMInsertBlock", .dxfName = u"INSERT", .appName = kCoreAppName,
                .dwgType = 8, .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

void PvDbMInsertBlock::setColumns(std::uint16_t columns)
{
    checkWriteAccess();
    m_columns = columns;
}

void PvDbMInsertBlock::setRows(std::uint16_t rows)
{
    checkWriteAccess();
    m_rows = rows;
}

void PvDbMInsertBlock::setColumnSpacing(double spacing)
{
    checkWriteAccess();
    m_columnSpacing = spacing;
}

void PvDbMInsertBlock::setRowSpacing(double spacing)
{
    checkWriteAccess();
    m_rowSpacing = spacing;
}

PvDbBlockReference::Grid PvDbMInsertBlock::grid() const
{
    // Cells without a spacing lie on top of each other, and one shows as much as all.
    const auto distinct = [](std::size_t count, double spacing) { return spacing == 0 || count == 0 ? 1 : count; };
    return {.columns = distinct(m_columns, m_columnSpacing),
            .rows = distinct(m_rows, m_rowSpacing),
            .columnStep = m_columnSpacing / scaleFactors().sx,
            .rowStep = m_rowSpacing / scaleFactors().sy};
}

/// The cells keep their places in the block's own coordinates.
PvResult PvDbMInsertBlock::doTransformBy(const PvGeMatrix3d& matrix)
{
    const PvGeScale3d before = scaleFactors();
    const PvResult result = PvDbBlockReference::doTransformBy(matrix);
    m_columnSpacing *= scaleFactors().sx / before.sx;
    m_rowSpacing *= scaleFactors().sy / before.sy;
    return result;
}

void PvDbMInsertBlock::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbBlockReference::readDwgFields(filer);
    m_columns = filer.readUInt16();
    m_rows = filer.readUInt16();
    m_columnSpacing = filer.readDouble();
    m_rowSpacing = filer.readDouble();
}

void PvDbMInsertBlock::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbBlockReference::writeDwgFields(filer);
    filer.writeUInt16(m_columns);
    filer.writeUInt16(m_rows);
    filer.writeDouble(m_columnSpacing);
    filer.writeDouble(m_rowSpacing);
}

bool PvDbMInsertBlock::isMultipleInsert(PvDbDxfFiler& filer)
{
    if (filer.hasSubclass(u"AcDbMInsertBlock"))
        return true;
    // Newer exporters also give plain references counts of 1, and multiple ones the plain marker.
    const auto counts = [&filer](int code) {
        const std::uint64_t start = filer.tell();
        const bool found = filer.findGroup(code) && (filer.version() <= DwgVersion::R12 || filer.readInt16() > 1);
        filer.seek(start);
        return found;
    };
    return counts(70) || counts(71);
}

void PvDbMInsertBlock::readDxfGroup(PvDbDxfFiler& filer, int code)
{
    switch (code) {
    case 44: m_columnSpacing = filer.readDouble(); break;
    case 45: m_rowSpacing = filer.readDouble(); break;
    case 70: m_columns = static_cast<std::uint16_t>(std::clamp<std::int64_t>(filer.readInt64(), 0, UINT16_MAX)); break;
    case 71: m_rows = static_cast<std::uint16_t>(std::clamp<std::int64_t>(filer.readInt64(), 0, UINT16_MAX)); break;
    default: PvDbBlockReference::readDxfGroup(filer, code); break;
    }
}

void PvDbMInsertBlock::writeDxfGroups(PvDbDxfFiler& filer) const
{
    PvDbBlockReference::writeDxfGroups(filer);
    filer.writeUInt16(70, m_columns);
    filer.writeUInt16(71, m_rows);
    filer.writeDouble(44, m_columnSpacing);
    filer.writeDouble(45, m_rowSpacing);
}
