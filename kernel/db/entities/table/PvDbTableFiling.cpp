// The part of PvDbTable that reads and writes its fields.
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/entities/table/PvDbTable.h"

#include "kernel/db/entities/text/PvDbOldText.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"

#include <array>

namespace {

/// What an override holds, and how the files keep it.
enum class Kind : std::uint8_t {
    /// Nothing is filed; its presence means true.
    Present,
    Bool,
    Int16,
    Double,
    Color,
    /// A text style.
    Id,
    /// A value format: data type, unit type and format string.
    Format,
    /// A bool filed inverted, as a number that is 0 for visible.
    Visibility,
};

/// Codes 1 to 26, by code - 1: the table's own overrides of its style.
constexpr std::array<Kind, 26> kTableKinds = {
    Kind::Bool,   Kind::Present, Kind::Int16,  Kind::Double, Kind::Double, Kind::Color, Kind::Color,
    Kind::Color,  Kind::Bool,    Kind::Bool,   Kind::Bool,   Kind::Color,  Kind::Color, Kind::Color,
    Kind::Int16,  Kind::Int16,   Kind::Int16,  Kind::Id,     Kind::Id,     Kind::Id,    Kind::Double,
    Kind::Double, Kind::Double,  Kind::Format, Kind::Format, Kind::Format,
};
/// The value formats, codes 24 to 26, came with the 2007 format.
constexpr int kFirstFormatBit = 23;

constexpr std::int32_t kFirstTableCode = 1;
constexpr std::int32_t kFirstBorderColorCode = 40;
constexpr std::int32_t kFirstBorderLineweightCode = 70;
constexpr std::int32_t kFirstBorderVisibilityCode = 100;
/// Six grid lines for each of the title, header and data rows.
constexpr int kBorderBits = 18;

constexpr std::int32_t kFirstCellCode = 130;
/// Bits 0 to 5 of a cell's flags, codes 130 to 135.
constexpr std::array<Kind, 6> kCellKinds = {Kind::Int16, Kind::Bool, Kind::Color, Kind::Color, Kind::Id, Kind::Double};
/// The edge overrides of a cell: bits 6 + edge for its colour, 10 + edge its lineweight, 14 + edge its visibility.
constexpr int kEdgeColorBit = 6;
constexpr int kEdgeLineweightBit = 10;
constexpr int kEdgeVisibilityBit = 14;
constexpr int kEdges = 4;
constexpr std::int32_t kCellFlagsBefore2007 = 0x3FFFF;

/// A legacy cell's record takes at least its type, edges, two flags, spans and rotation.
constexpr int kMinCellBits =
    PvMinBits::Int + PvMinBits::Byte + 2 * PvMinBits::Bool + 2 * PvMinBits::Int + PvMinBits::Double + PvMinBits::Id;

constexpr std::uint32_t bit(int index)
{
    return std::uint32_t{1} << index;
}

constexpr std::uint32_t edgeBits(int edge)
{
    return bit(kEdgeColorBit + edge) | bit(kEdgeLineweightBit + edge) | bit(kEdgeVisibilityBit + edge);
}

/// The cell's edge flags without the edges that carry no overrides of their own.
std::uint32_t filedEdgeFlags(const PvDbLegacyTableCell& cell)
{
    std::uint32_t flags = static_cast<std::uint32_t>(cell.overrideFlags);
    const unsigned foreign = (cell.virtualEdgeFlags | ~cell.edgeFlags) & PvDbCellEdge::kAll;
    for (int edge = 0; edge < kEdges; ++edge) {
        if (foreign & bit(edge))
            flags &= ~edgeBits(edge);
    }
    return flags;
}

PvTableVariant variantOf(PvVariant value)
{
    return PvTableVariant(std::move(value));
}

PvTableVariant readDwgValue(PvDbDwgFiler& filer, Kind kind)
{
    PvTableVariant value;
    switch (kind) {
    case Kind::Present: return variantOf(PvVariant(true));
    case Kind::Bool: return variantOf(PvVariant(filer.readBool()));
    case Kind::Int16: return variantOf(PvVariant(filer.readInt16()));
    case Kind::Double: return variantOf(PvVariant(filer.readDouble()));
    case Kind::Visibility: return variantOf(PvVariant(filer.readInt16() == 0));
    case Kind::Color: {
        PvCmColor color;
        color.dwgInAsTrueColor(filer);
        value.setColor(color);
        return value;
    }
    case Kind::Id: value.setObjectId(filer.readHardPointerId()); return value;
    case Kind::Format: {
        PvTableFormatData format;
        format.dataType = filer.readInt32();
        format.unitType = filer.readInt32();
        format.dataFormat = filer.readString();
        value.setFormatData(format);
        return value;
    }
    }
    return value;
}

void writeDwgValue(PvDbDwgFiler& filer, Kind kind, const PvTableVariant* value)
{
    switch (kind) {
    case Kind::Present: break;
    case Kind::Bool: filer.writeBool(pvDbOverrideBool(value)); break;
    case Kind::Int16: filer.writeInt16(pvDbOverrideInt16(value)); break;
    case Kind::Double: filer.writeDouble(pvDbOverrideDouble(value)); break;
    case Kind::Visibility: filer.writeInt16(pvDbOverrideBool(value, true) ? 0 : 1); break;
    case Kind::Color: pvDbOverrideColor(value).dwgOutAsTrueColor(filer); break;
    case Kind::Id: filer.writeHardPointerId(pvDbOverrideId(value)); break;
    case Kind::Format: {
        const PvTableFormatData format = pvDbOverrideFormat(value);
        filer.writeInt32(format.dataType);
        filer.writeInt32(format.unitType);
        filer.writeString(format.dataFormat);
        break;
    }
    }
}

/// One block of overrides in a DWG record: a flag word, then a value for each of its bits from the lowest.
struct DwgOverrideBlock {
    std::int32_t firstCode;
    int bits;
    Kind (*kindOf)(int bit);
};

Kind tableKind(int index)
{
    return kTableKinds[static_cast<std::size_t>(index)];
}

constexpr DwgOverrideBlock kBorderBlocks[] = {
    {kFirstBorderColorCode, kBorderBits, [](int) { return Kind::Color; }},
    {kFirstBorderLineweightCode, kBorderBits, [](int) { return Kind::Int16; }},
    {kFirstBorderVisibilityCode, kBorderBits, [](int) { return Kind::Visibility; }},
};

void readDwgOverrides(PvDbDwgFiler& filer, const DwgOverrideBlock& block, std::int32_t flags,
                      PvDbTableOverrides& overrides)
{
    for (int index = 0; index < block.bits; ++index) {
        if (static_cast<std::uint32_t>(flags) & bit(index))
            pvDbSetTableOverride(overrides, block.firstCode + index, readDwgValue(filer, block.kindOf(index)));
    }
}

void writeDwgOverrides(PvDbDwgFiler& filer, const DwgOverrideBlock& block, std::int32_t flags,
                       const PvDbTableOverrides& overrides)
{
    for (int index = 0; index < block.bits; ++index) {
        if (static_cast<std::uint32_t>(flags) & bit(index))
            writeDwgValue(filer, block.kindOf(index), pvDbFindTableOverride(overrides, block.firstCode + index));
    }
}

int tableOverrideBits(DwgVersion version)
{
    return version >= DwgVersion::R2007Beta ? static_cast<int>(kTableKinds.size()) : kFirstFormatBit;
}

/// Each of the table's flag words names the overrides of one block.
std::array<std::int32_t*, 3> borderFlags(PvDbLegacyTable& table)
{
    return {&table.borderColorOverrideFlags, &table.borderLineweightOverrideFlags,
            &table.borderVisibilityOverrideFlags};
}

std::array<std::int32_t, 3> borderFlags(const PvDbLegacyTable& table)
{
    return {table.borderColorOverrideFlags, table.borderLineweightOverrideFlags, table.borderVisibilityOverrideFlags};
}

void readDwgCellEdges(PvDbDwgFiler& filer, PvDbLegacyTableCell& cell)
{
    const std::uint32_t flags = filedEdgeFlags(cell);
    for (int edge = 0; edge < kEdges; ++edge) {
        if (flags & bit(kEdgeColorBit + edge))
            pvDbSetTableOverride(cell.overrides, kFirstCellCode + kEdgeColorBit + edge,
                                 readDwgValue(filer, Kind::Color));
        if (flags & bit(kEdgeLineweightBit + edge))
            pvDbSetTableOverride(cell.overrides, kFirstCellCode + kEdgeLineweightBit + edge,
                                 readDwgValue(filer, Kind::Int16));
        if (flags & bit(kEdgeVisibilityBit + edge))
            pvDbSetTableOverride(cell.overrides, kFirstCellCode + kEdgeVisibilityBit + edge,
                                 readDwgValue(filer, Kind::Visibility));
    }
}

void writeDwgCellEdges(PvDbDwgFiler& filer, const PvDbLegacyTableCell& cell)
{
    const std::uint32_t flags = filedEdgeFlags(cell);
    for (int edge = 0; edge < kEdges; ++edge) {
        for (const auto& [first, kind] :
             {std::pair{kEdgeColorBit, Kind::Color}, std::pair{kEdgeLineweightBit, Kind::Int16},
              std::pair{kEdgeVisibilityBit, Kind::Visibility}}) {
            if (flags & bit(first + edge))
                writeDwgValue(filer, kind, pvDbFindTableOverride(cell.overrides, kFirstCellCode + first + edge));
        }
    }
}

void readDwgCell(PvDbDwgFiler& filer, PvDbLegacyTableCell& cell)
{
    cell.cellType = filer.readInt16();
    cell.edgeFlags = filer.readUInt8();
    cell.merged = filer.readBool();
    cell.autoFit = filer.readBool();
    cell.mergedWidth = filer.readInt32();
    cell.mergedHeight = filer.readInt32();
    cell.rotation = filer.readDouble();
    cell.contentId = filer.readHardPointerId();
    if (cell.cellType == PvDbLegacyTableCell::kBlock) {
        cell.blockScale = filer.readDouble();
        if (filer.readBool()) {
            constexpr int kMinAttributeBits = PvMinBits::Id + PvMinBits::Int + PvMinBits::String;
            cell.attributeValues.resize(filer.readShortCount(kMinAttributeBits));
            for (PvDbLegacyTableCell::AttributeValue& attribute : cell.attributeValues) {
                attribute.definitionId = filer.readSoftPointerId();
                attribute.index = filer.readInt16();
                attribute.text = filer.readString();
            }
        }
    } else if (!cell.contentId && filer.version() <= DwgVersion::R2004) {
        cell.value.setString(filer.readString());
    }
    if (filer.readBool()) {
        cell.overrideFlags = filer.readInt32();
        cell.virtualEdgeFlags = filer.readUInt8();
        for (std::size_t index = 0; index < kCellKinds.size(); ++index) {
            if (static_cast<std::uint32_t>(cell.overrideFlags) & bit(static_cast<int>(index)))
                pvDbSetTableOverride(cell.overrides, kFirstCellCode + static_cast<std::int32_t>(index),
                                     readDwgValue(filer, kCellKinds[index]));
        }
        readDwgCellEdges(filer, cell);
    }
    if (filer.version() >= DwgVersion::R2007Beta) {
        cell.extraFlags = filer.readInt32();
        cell.value.readDwgFields(filer);
    }
}

/// `text` is the text that a cell without a field keeps in files before 2007.
void writeDwgCell(PvDbDwgFiler& filer, const PvDbLegacyTableCell& cell, PvStringView text)
{
    const bool isBefore2007 = filer.version() <= DwgVersion::R2004;
    filer.writeInt16(static_cast<std::int16_t>(cell.cellType));
    filer.writeUInt8(cell.edgeFlags);
    filer.writeBool(cell.merged);
    filer.writeBool(cell.autoFit);
    filer.writeInt32(cell.mergedWidth);
    filer.writeInt32(cell.mergedHeight);
    filer.writeDouble(cell.rotation);
    filer.writeHardPointerId(cell.contentId);
    if (cell.cellType == PvDbLegacyTableCell::kBlock) {
        filer.writeDouble(cell.blockScale);
        filer.writeBool(!cell.attributeValues.empty());
        if (!cell.attributeValues.empty()) {
            filer.writeInt16(static_cast<std::int16_t>(cell.attributeValues.size()));
            for (const PvDbLegacyTableCell::AttributeValue& attribute : cell.attributeValues) {
                filer.writeSoftPointerId(attribute.definitionId);
                filer.writeInt16(attribute.index);
                filer.writeString(attribute.text);
            }
        }
    } else if (!cell.contentId && isBefore2007) {
        filer.writeString(text);
    }
    filer.writeBool(cell.overrideFlags != 0);
    if (cell.overrideFlags != 0) {
        filer.writeInt32(isBefore2007 ? cell.overrideFlags & kCellFlagsBefore2007 : cell.overrideFlags);
        filer.writeUInt8(cell.virtualEdgeFlags);
        for (std::size_t index = 0; index < kCellKinds.size(); ++index) {
            const auto code = kFirstCellCode + static_cast<std::int32_t>(index);
            if (static_cast<std::uint32_t>(cell.overrideFlags) & bit(static_cast<int>(index)))
                writeDwgValue(filer, kCellKinds[index], pvDbFindTableOverride(cell.overrides, code));
        }
        writeDwgCellEdges(filer, cell);
    }
    if (!isBefore2007) {
        filer.writeInt32(cell.extraFlags);
        cell.value.writeDwgFields(filer);
    }
}

} // namespace

void PvDbTable::readDwgFields(PvDbDwgFiler& filer)
{
    checkWriteAccess();
    PvDbBlockReference::readDwgFields(filer);
    m_createdInMemory = false;
    if (filer.filerType() == PvDbFiler::kDeepCloneFiler || filer.filerType() == PvDbFiler::kWblockCloneFiler)
        m_isClonedCopy = true;
    if (filer.version() >= DwgVersion::R2010Beta)
        readCurrentDwg(filer);
    else
        readLegacyDwg(filer);
    if (filer.filerType() == PvDbFiler::kCopyFiler)
        setBlockTableRecord({});
}

void PvDbTable::writeDwgFields(PvDbDwgFiler& filer) const
{
    checkReadAccess();
    PvDbBlockReference::writeDwgFields(filer);
    if (filer.version() >= DwgVersion::R2010Beta)
        writeCurrentDwg(filer);
    else
        writeLegacyDwg(filer);
}

void PvDbTable::readCurrentDwg(PvDbDwgFiler& filer)
{
    // A damaged content is the table's damage: the loader keeps what the file shows in its stead, and says so.
    try {
        m_reservedByte = filer.readUInt8();
        m_reservedId = filer.readSoftPointerId();
        m_reservedInt = filer.readInt32();
        if (filer.version() >= DwgVersion::R2013Beta)
            m_reservedInt2013 = filer.readInt32();
        else
            m_reservedFlag = filer.readBool();
        m_content->readDwgEmbedded(filer, true);
        m_reservedShort = filer.readInt16();
        m_direction = filer.readVector3d();
        readBreakData(filer);
    } catch (const PvError& error) {
        if (error.code() == PvResult::ObjectImproperlyRead)
            throw;
        throw PvError_WithId(PvResult::ObjectImproperlyRead, objectId(), rxClass()->name());
    }
    // The overrides follow once the drawing is read, with the table style.
    if (m_content->rowCount() > 0 && m_content->columnCount() > 0)
        legacyGridFromContent(false);
}

void PvDbTable::writeCurrentDwg(PvDbDwgFiler& filer) const
{
    filer.writeUInt8(m_reservedByte);
    filer.writeSoftPointerId(m_reservedId);
    filer.writeInt32(m_reservedInt);
    if (filer.version() >= DwgVersion::R2013Beta)
        filer.writeInt32(m_reservedInt2013);
    else
        filer.writeBool(m_reservedFlag);
    m_content->writeDwgEmbedded(filer, true);
    filer.writeInt16(m_reservedShort);
    filer.writeVector3d(m_direction);
    writeBreakData(filer);
}

void PvDbTable::readBreakData(PvDbDwgFiler& filer)
{
    PvDbTableBreakData& data = m_breakData;
    m_hasBreakData = filer.readInt32() != 0;
    if (m_hasBreakData) {
        data.options = filer.readInt32();
        data.flowDirection = filer.readInt32();
        data.spacing = filer.readDouble();
        data.reserved1 = filer.readInt32();
        data.reserved2 = filer.readInt32();
        data.heights.resize(filer.readCount(PvMinBits::Point3d + PvMinBits::Double + PvMinBits::Int));
        for (PvDbTableBreakData::Height& height : data.heights) {
            height.position = filer.readPoint3d();
            height.height = filer.readDouble();
            height.flags = filer.readInt32();
        }
    }
    data.rowRanges.resize(filer.readCount(PvMinBits::Point3d + 2 * PvMinBits::Int));
    for (PvDbTableBreakData::RowRange& range : data.rowRanges) {
        range.position = filer.readPoint3d();
        range.startRow = filer.readInt32();
        range.endRow = filer.readInt32();
    }
}

void PvDbTable::writeBreakData(PvDbDwgFiler& filer) const
{
    const PvDbTableBreakData& data = m_breakData;
    filer.writeInt32(m_hasBreakData ? 1 : 0);
    if (!m_hasBreakData) {
        // One piece, the whole table.
        filer.writeInt32(1);
        filer.writePoint3d({});
        filer.writeInt32(0);
        filer.writeInt32(m_content->rowCount() - 1);
        return;
    }
    filer.writeInt32(data.options);
    filer.writeInt32(data.flowDirection);
    filer.writeDouble(data.spacing);
    filer.writeInt32(data.reserved1);
    filer.writeInt32(data.reserved2);
    filer.writeInt32(static_cast<std::int32_t>(data.heights.size()));
    for (const PvDbTableBreakData::Height& height : data.heights) {
        filer.writePoint3d(height.position);
        filer.writeDouble(height.height);
        filer.writeInt32(height.flags);
    }
    filer.writeInt32(static_cast<std::int32_t>(data.rowRanges.size()));
    for (const PvDbTableBreakData::RowRange& range : data.rowRanges) {
        filer.writePoint3d(range.position);
        filer.writeInt32(range.startRow);
        filer.writeInt32(range.endRow);
    }
}

void PvDbTable::readLegacyDwg(PvDbDwgFiler& filer)
{
    PvDbLegacyTable table;
    table.valueFlags = filer.readInt16();
    table.tableStyleId = filer.readHardPointerId();
    m_direction = filer.readVector3d();
    // Each count is held against the data that is left, before anything is made for it.
    table.numColumns = static_cast<std::uint32_t>(filer.readCount(PvMinBits::Double));
    table.numRows = static_cast<std::uint32_t>(filer.readCount(PvMinBits::Double));
    table.columnWidths.resize(table.numColumns);
    for (double& width : table.columnWidths)
        width = filer.readDouble();
    table.rowHeights.resize(table.numRows);
    for (double& height : table.rowHeights)
        height = filer.readDouble();
    table.cells.reserve(table.numRows);
    for (std::uint32_t row = 0; row < table.numRows; ++row) {
        PvArray<PvDbLegacyTableCell>& cells =
            table.cells.emplace_back(filer.checkCount(table.numColumns, kMinCellBits));
        for (PvDbLegacyTableCell& cell : cells)
            readDwgCell(filer, cell);
    }

    if (filer.readBool()) {
        table.tableOverrideFlags = filer.readInt32();
        readDwgOverrides(filer, {kFirstTableCode, tableOverrideBits(filer.version()), tableKind},
                         table.tableOverrideFlags, table.tableOverrides);
    }
    for (std::size_t index = 0; index < std::size(kBorderBlocks); ++index) {
        if (!filer.readBool())
            continue;
        std::int32_t& flags = *borderFlags(table)[index];
        flags = filer.readInt32();
        readDwgOverrides(filer, kBorderBlocks[index], flags, table.tableOverrides);
    }
    m_legacy = std::move(table);
    contentFromFiledLegacy(filer);
}

PvString PvDbTable::legacyCellTextForFiler(std::uint32_t row, std::uint32_t column, const PvDbFiler& filer) const
{
    const PvDbLegacyTableCell& cell = *m_legacy.cellAt(row, column);
    PvString text = cell.text();
    const PvDbDatabase* drawing = database();
    if (filer.hasUnicodeText() || !filer.isFileFiler() || !drawing || cell.cellType != PvDbLegacyTableCell::kText ||
        cell.contentId || text.isEmpty())
        return text;
    try {
        // The filer narrows the text in the drawing's code page, which gives back the bytes that the font reads.
        return pvDbMTextToAnsi(text, *drawing, legacyCellTextStyle(row, column)).toWide();
    } catch (const PvError&) {
        return text;
    }
}

void PvDbTable::writeLegacyDwg(PvDbDwgFiler& filer) const
{
    const PvDbLegacyTable& table = m_legacy;
    filer.writeInt16(static_cast<std::int16_t>(table.valueFlags));
    filer.writeHardPointerId(table.tableStyleId);
    filer.writeVector3d(m_direction);
    filer.writeInt32(static_cast<std::int32_t>(table.numColumns));
    filer.writeInt32(static_cast<std::int32_t>(table.numRows));
    for (std::uint32_t column = 0; column < table.numColumns; ++column)
        filer.writeDouble(table.columnWidth(column));
    for (std::uint32_t row = 0; row < table.numRows; ++row)
        filer.writeDouble(table.rowHeight(row));
    for (std::uint32_t row = 0; row < table.numRows; ++row) {
        for (std::uint32_t column = 0; column < table.numColumns; ++column)
            writeDwgCell(filer, *table.cellAt(row, column), legacyCellTextForFiler(row, column, filer));
    }

    filer.writeBool(table.tableOverrideFlags != 0);
    if (table.tableOverrideFlags != 0) {
        filer.writeInt32(table.tableOverrideFlags);
        writeDwgOverrides(filer, {kFirstTableCode, tableOverrideBits(filer.version()), tableKind},
                          table.tableOverrideFlags, table.tableOverrides);
    }
    for (std::size_t index = 0; index < std::size(kBorderBlocks); ++index) {
        const std::int32_t flags = borderFlags(table)[index];
        filer.writeBool(flags != 0);
        if (flags != 0) {
            filer.writeInt32(flags);
            writeDwgOverrides(filer, kBorderBlocks[index], flags, table.tableOverrides);
        }
    }
}
