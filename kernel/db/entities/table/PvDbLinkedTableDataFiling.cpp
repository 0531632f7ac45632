// The DWG and DXF forms of the linked table data. Every count from a file is checked against what is left of the
// object before it sizes anything.

#include "kernel/db/entities/table/PvDbLinkedTableData.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/runtime/PvError.h"

namespace {

constexpr int kSectionEnd = 309;

// The fewest bits that each record takes in DWG, for the checks of the counts.
constexpr int kMinBitsPerMapEntry = PvMinBits::String + 2 * PvMinBits::Int;
constexpr int kMinBitsPerColumn = PvMinBits::String + 6 * PvMinBits::Int + PvMinBits::Double;
constexpr int kMinBitsPerCell = PvMinBits::String + 9 * PvMinBits::Int;
constexpr int kMinBitsPerRow = 7 * PvMinBits::Int + PvMinBits::Double;
constexpr int kMinBitsPerContent = 3 * PvMinBits::Int;
constexpr int kMinBitsPerAttribute = PvMinBits::Id + PvMinBits::String + PvMinBits::Int;

namespace Text {
constexpr PvStringView kColumn = u"COLUMN";
constexpr PvStringView kRow = u"ROW";
constexpr PvStringView kCell = u"CELL";
constexpr PvStringView kContent = u"CONTENT";
constexpr PvStringView kValue = u"VALUE";
constexpr PvStringView kCustomData = u"CUSTOMDATA";
constexpr PvStringView kDataMapBegin = u"DATAMAP_BEGIN";
constexpr PvStringView kDataMapValue = u"DATAMAP_VALUE";
constexpr PvStringView kDataMapEnd = u"DATAMAP_END";
constexpr PvStringView kLinkedColumnBegin = u"LINKEDTABLEDATACOLUMN_BEGIN";
constexpr PvStringView kLinkedColumnEnd = u"LINKEDTABLEDATACOLUMN_END";
constexpr PvStringView kFormattedColumnBegin = u"FORMATTEDTABLEDATACOLUMN_BEGIN";
constexpr PvStringView kFormattedColumnEnd = u"FORMATTEDTABLEDATACOLUMN_END";
constexpr PvStringView kColumnTableFormat = u"COLUMNTABLEFORMAT";
constexpr PvStringView kTableColumnBegin = u"TABLECOLUMN_BEGIN";
constexpr PvStringView kTableColumnEnd = u"TABLECOLUMN_END";
constexpr PvStringView kLinkedRowBegin = u"LINKEDTABLEDATAROW_BEGIN";
constexpr PvStringView kLinkedRowEnd = u"LINKEDTABLEDATAROW_END";
constexpr PvStringView kFormattedRowBegin = u"FORMATTEDTABLEDATAROW_BEGIN";
constexpr PvStringView kFormattedRowEnd = u"FORMATTEDTABLEDATAROW_END";
constexpr PvStringView kRowTableFormat = u"ROWTABLEFORMAT";
constexpr PvStringView kTableRowBegin = u"TABLEROW_BEGIN";
constexpr PvStringView kTableRowEnd = u"TABLEROW_END";
constexpr PvStringView kLinkedCellBegin = u"LINKEDTABLEDATACELL_BEGIN";
constexpr PvStringView kLinkedCellEnd = u"LINKEDTABLEDATACELL_END";
constexpr PvStringView kFormattedCellBegin = u"FORMATTEDTABLEDATACELL_BEGIN";
constexpr PvStringView kFormattedCellEnd = u"FORMATTEDTABLEDATACELL_END";
constexpr PvStringView kCellTableFormat = u"CELLTABLEFORMAT";
constexpr PvStringView kTableCellBegin = u"TABLECELL_BEGIN";
constexpr PvStringView kTableCellEnd = u"TABLECELL_END";
constexpr PvStringView kCellContentBegin = u"CELLCONTENT_BEGIN";
constexpr PvStringView kCellContentEnd = u"CELLCONTENT_END";
constexpr PvStringView kFormattedContentBegin = u"FORMATTEDCELLCONTENT_BEGIN";
constexpr PvStringView kFormattedContentEnd = u"FORMATTEDCELLCONTENT_END";
constexpr PvStringView kContentFormat = u"CONTENTFORMAT";
constexpr PvStringView kTableFormatBegin = u"TABLEFORMAT_BEGIN";
} // namespace Text

/// DXF writes an anchor's link flags as 1.
constexpr std::int32_t kDxfLinkAnchor = 1;

std::size_t toIndex(std::int32_t index)
{
    return static_cast<std::size_t>(index);
}

/// The next item of an array that a count sized: past its end the count was too small.
template <class T>
T& nextOf(PvArray<T>& items, std::size_t& next)
{
    return items[next++];
}

// DWG

/// Reads a count and that many records. A count that the data left cannot back is refused, and the records grow
/// into the array as they are read, so that a count that it can back sizes nothing before its records are there.
template <class T, class Read>
void readEach(PvDbDwgFiler& filer, int minBitsPerItem, PvArray<T>& items, Read read)
{
    items.clear();
    const std::size_t count = filer.readCount(minBitsPerItem);
    for (std::size_t i = 0; i < count; ++i)
        read(items.emplace_back());
}

} // namespace

void pvReadDataMap(PvDbDwgFiler& filer, PvDataMap& map)
{
    readEach(filer, kMinBitsPerMapEntry, map, [&](PvDataMapEntry& entry) {
        entry.key = filer.readString();
        entry.value.readDwgFields(filer);
    });
}

void pvWriteDataMap(PvDbDwgFiler& filer, const PvDataMap& map)
{
    filer.writeInt32(static_cast<std::int32_t>(map.size()));
    for (const PvDataMapEntry& entry : map) {
        filer.writeString(entry.key);
        entry.value.writeDwgFields(filer);
    }
}

namespace {

void readContent(PvDbDwgFiler& filer, PvLinkedCellContent& content)
{
    content.contentType = static_cast<PvCellContentType>(filer.readInt32());
    if (content.contentType == PvCellContentType::Value)
        content.value.readDwgFields(filer);
    else if (content.contentType == PvCellContentType::Field || content.contentType == PvCellContentType::Block)
        content.objectId = filer.readHardPointerId();
    readEach(filer, kMinBitsPerAttribute, content.attributes, [&](PvContentAttribute& attribute) {
        attribute.attributeDefinitionId = filer.readSoftPointerId();
        attribute.value = filer.readString();
        attribute.index = filer.readInt32();
    });
    content.hasContentFormat = filer.readInt16();
    if (content.hasContentFormat != 0)
        content.format.readDwgContent(filer);
}

void writeContent(PvDbDwgFiler& filer, const PvLinkedCellContent& content)
{
    filer.writeInt32(static_cast<std::int32_t>(content.contentType));
    if (content.contentType == PvCellContentType::Value)
        content.value.writeDwgFields(filer);
    else if (content.contentType == PvCellContentType::Field || content.contentType == PvCellContentType::Block)
        filer.writeHardPointerId(content.objectId);
    filer.writeInt32(static_cast<std::int32_t>(content.attributes.size()));
    std::int32_t position = 1;
    for (const PvContentAttribute& attribute : content.attributes) {
        filer.writeSoftPointerId(attribute.attributeDefinitionId);
        filer.writeString(attribute.value);
        filer.writeInt32(position++);
    }
    filer.writeInt16(static_cast<std::int16_t>(content.hasContentFormat));
    if (content.hasContentFormat != 0)
        content.format.writeDwgContent(filer);
}

void readCell(PvDbDwgFiler& filer, PvLinkedCell& cell)
{
    cell.state = filer.readInt32();
    cell.toolTip = filer.readString();
    cell.customData = filer.readInt32();
    pvReadDataMap(filer, cell.customDataMap);
    cell.linkFlags = filer.readInt32();
    if (cell.linkFlags != 0) {
        cell.dataLinkId = filer.readHardPointerId();
        cell.linkedRowCount = filer.readInt32();
        cell.linkedColumnCount = filer.readInt32();
        cell.linkExtra = filer.readInt32();
    }
    readEach(filer, kMinBitsPerContent, cell.contents, [&](PvLinkedCellContent& content) {
        readContent(filer, content);
        if (content.contentType == PvCellContentType::Field)
            ++cell.fieldContentCount;
    });
    cell.format.readDwg(filer);
    cell.cellStyleId = filer.readInt32();
    cell.auxFlag = filer.readInt32();
    if (cell.auxFlag == 0)
        return;
    cell.auxValue = filer.readInt32();
    cell.auxWidth = filer.readDouble();
    cell.auxHeight = filer.readDouble();
    cell.geometryFlag = filer.readInt32();
    cell.auxObjectId = filer.readSoftPointerId();
    if (cell.geometryFlag != 0)
        cell.geometry.readDwg(filer);
}

void writeCell(PvDbDwgFiler& filer, const PvLinkedCell& cell)
{
    filer.writeInt32(cell.state);
    filer.writeString(cell.toolTip);
    filer.writeInt32(cell.customData);
    pvWriteDataMap(filer, cell.customDataMap);
    filer.writeInt32(cell.linkFlags);
    if (cell.linkFlags != 0) {
        filer.writeHardPointerId(cell.dataLinkId);
        filer.writeInt32(cell.linkedRowCount);
        filer.writeInt32(cell.linkedColumnCount);
        filer.writeInt32(cell.linkExtra);
    }
    filer.writeInt32(static_cast<std::int32_t>(cell.contents.size()));
    for (const PvLinkedCellContent& content : cell.contents)
        writeContent(filer, content);
    cell.format.writeDwg(filer);
    filer.writeInt32(cell.cellStyleId);
    filer.writeInt32(cell.auxFlag);
    if (cell.auxFlag == 0)
        return;
    filer.writeInt32(cell.auxValue);
    filer.writeDouble(cell.auxWidth);
    filer.writeDouble(cell.auxHeight);
    filer.writeInt32(cell.geometryFlag);
    filer.writeSoftPointerId(cell.auxObjectId);
    if (cell.geometryFlag != 0)
        cell.geometry.writeDwg(filer);
}

bool carriesFieldIds(const PvDbDwgFiler& filer, bool withLinkedData)
{
    const PvDbFiler::FilerType type = filer.filerType();
    return !withLinkedData || type == PvDbFiler::kDeepCloneFiler || type == PvDbFiler::kWblockCloneFiler;
}

} // namespace

void PvLinkedCellGeometry::readDwg(PvDbDwgFiler& filer)
{
    vector1 = filer.readVector3d();
    vector2 = filer.readVector3d();
    number1 = filer.readDouble();
    number2 = filer.readDouble();
    number3 = filer.readDouble();
    number4 = filer.readDouble();
    filer.readInt32();
}

void PvLinkedCellGeometry::writeDwg(PvDbDwgFiler& filer) const
{
    filer.writeVector3d(vector1);
    filer.writeVector3d(vector2);
    filer.writeDouble(number1);
    filer.writeDouble(number2);
    filer.writeDouble(number3);
    filer.writeDouble(number4);
    filer.writeInt32(0);
}

void PvDbLinkedData::readNameDwg(PvDbDwgFiler& filer)
{
    m_name = filer.readString();
    m_description = filer.readString();
}

void PvDbLinkedData::writeNameDwg(PvDbDwgFiler& filer) const
{
    filer.writeString(m_name);
    filer.writeString(m_description);
}

void PvDbLinkedData::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    readNameDwg(filer);
}

void PvDbLinkedData::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbObject::writeDwgFields(filer);
    writeNameDwg(filer);
}

void PvDbLinkedTableData::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbLinkedData::readDwgFields(filer);
    readDwgData(filer, false);
}

void PvDbLinkedTableData::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbLinkedData::writeDwgFields(filer);
    writeDwgData(filer, false);
}

void PvDbLinkedTableData::readDwgData(PvDbDwgFiler& filer, bool withLinkedData)
{
    if (withLinkedData)
        readNameDwg(filer);
    readEach(filer, kMinBitsPerColumn, m_columns, [&](PvLinkedColumn& column) {
        column.name = filer.readString();
        column.customData = filer.readInt32();
        pvReadDataMap(filer, column.customDataMap);
        column.format.readDwg(filer);
        column.cellStyleId = filer.readInt32();
        column.width = filer.readDouble();
    });
    readEach(filer, kMinBitsPerRow, m_rows, [&](PvLinkedRow& row) {
        readEach(filer, kMinBitsPerCell, row.cells, [&](PvLinkedCell& cell) { readCell(filer, cell); });
        row.customData = filer.readInt32();
        pvReadDataMap(filer, row.customDataMap);
        row.format.readDwg(filer);
        row.cellStyleId = filer.readInt32();
        row.height = filer.readDouble();
    });
    m_fieldIds.resize(filer.readCount(PvMinBits::Id));
    for (PvDbObjectId& id : m_fieldIds)
        id = filer.readHardOwnershipId();
}

void PvDbLinkedTableData::writeDwgData(PvDbDwgFiler& filer, bool withLinkedData) const
{
    if (withLinkedData)
        writeNameDwg(filer);
    filer.writeInt32(static_cast<std::int32_t>(m_columns.size()));
    for (const PvLinkedColumn& column : m_columns) {
        filer.writeString(column.name);
        filer.writeInt32(column.customData);
        pvWriteDataMap(filer, column.customDataMap);
        column.format.writeDwg(filer);
        filer.writeInt32(column.cellStyleId);
        filer.writeDouble(column.width);
    }
    const std::size_t cells = toIndex(columnCount());
    filer.writeInt32(static_cast<std::int32_t>(m_rows.size()));
    for (const PvLinkedRow& row : m_rows) {
        filer.writeInt32(static_cast<std::int32_t>(cells));
        for (std::size_t c = 0; c < cells; ++c)
            writeCell(filer, row.cells[c]);
        filer.writeInt32(row.customData);
        pvWriteDataMap(filer, row.customDataMap);
        row.format.writeDwg(filer);
        filer.writeInt32(row.cellStyleId);
        filer.writeDouble(row.height);
    }
    // The ids are those of the field contents as they are now.
    auto& self = const_cast<PvDbLinkedTableData&>(*this);
    self.collectFieldIds();
    const std::size_t ids = carriesFieldIds(filer, withLinkedData) ? m_fieldIds.size() : 0;
    filer.writeInt32(static_cast<std::int32_t>(ids));
    for (std::size_t i = 0; i < ids; ++i)
        filer.writeHardOwnershipId(m_fieldIds[i]);
}

// DXF

namespace {

/// Reads the group 1 that opens a block; a group of another code is left unread.
bool enterBlock(PvDbDxfFiler& filer, PvStringView beginText)
{
    if (filer.atEndOfSubclass())
        return false;
    if (filer.nextItem() != 1) {
        filer.pushBackItem();
        return false;
    }
    return filer.readString() == beginText;
}

/// The groups up to a 309 with this text (which it reads) or the end of the subclass.
bool nextInSection(PvDbDxfFiler& filer, PvStringView endText, int& code)
{
    while (!filer.atEndOfSubclass()) {
        code = filer.nextItem();
        if (code != kSectionEnd)
            return true;
        if (filer.readString() == endText)
            return false;
    }
    return false;
}

} // namespace

void pvReadDataMapDxf(PvDbDxfFiler& filer, PvDataMap& map)
{
    if (!enterBlock(filer, Text::kDataMapBegin))
        return;
    std::size_t next = 0;
    int code = 0;
    while (nextInSection(filer, Text::kDataMapEnd, code)) {
        switch (code) {
        case 90: map.resize(filer.readCount()); break;
        case 300: map[next].key = filer.readString(); break;
        case 301:
            if (filer.readString() == Text::kDataMapValue)
                nextOf(map, next).value.readDxfFields(filer);
            break;
        default: break;
        }
    }
}

void pvWriteDataMapDxf(PvDbDxfFiler& filer, const PvDataMap& map)
{
    filer.writeString(1, Text::kDataMapBegin);
    filer.writeInt32(90, static_cast<std::int32_t>(map.size()));
    for (const PvDataMapEntry& entry : map) {
        filer.writeString(300, entry.key);
        filer.writeString(301, Text::kDataMapValue);
        entry.value.writeDxfFields(filer);
    }
    filer.writeString(kSectionEnd, Text::kDataMapEnd);
}

namespace {

/// After the block's group 1 "TABLEFORMAT_BEGIN" is found.
void readFormatBlock(PvDbDxfFiler& filer, PvCellFormat& format)
{
    if (enterBlock(filer, Text::kTableFormatBegin))
        format.readDxf(filer);
}

void readContentFieldSection(PvDbDxfFiler& filer, PvLinkedCellContent& content)
{
    std::size_t next = 0;
    int code = 0;
    while (nextInSection(filer, Text::kCellContentEnd, code)) {
        switch (code) {
        case 90: content.contentType = static_cast<PvCellContentType>(filer.readInt32()); break;
        case 300:
            if (filer.readString() == Text::kValue)
                content.value.readDxfFields(filer);
            break;
        case 340: content.objectId = filer.readObjectId(); break;
        case 91: content.attributes.resize(filer.readCount()); break;
        case 330: content.attributes[next].attributeDefinitionId = filer.readObjectId(); break;
        case 301: content.attributes[next].value = filer.readString(); break;
        case 92: nextOf(content.attributes, next).index = filer.readInt32(); break;
        default: break;
        }
    }
}

void readContentFormatSection(PvDbDxfFiler& filer, PvLinkedCellContent& content)
{
    int code = 0;
    while (nextInSection(filer, Text::kFormattedContentEnd, code)) {
        if (code == 170)
            content.hasContentFormat = filer.readInt16();
        else if (code == 300 && filer.readString() == Text::kContentFormat)
            content.format.PvContentFormat::readDxf(filer);
    }
}

void readContentDxf(PvDbDxfFiler& filer, PvLinkedCellContent& content)
{
    for (const int code : filer.groups()) {
        if (code == 1) {
            const PvString text = filer.readString();
            if (text == Text::kCellContentBegin) {
                readContentFieldSection(filer, content);
            } else if (text == Text::kFormattedContentBegin) {
                readContentFormatSection(filer, content);
                return;
            }
        } else if (code == 300 && filer.readString() == Text::kValue) {
            PvValue().readDxfFields(filer);
        }
    }
}

void writeContentDxf(PvDbDxfFiler& filer, const PvLinkedCellContent& content)
{
    filer.writeString(302, Text::kContent);
    filer.writeString(1, Text::kCellContentBegin);
    filer.writeInt32(90, static_cast<std::int32_t>(content.contentType));
    if (content.contentType == PvCellContentType::Value) {
        filer.writeString(300, Text::kValue);
        content.value.writeDxfFields(filer);
    } else if (content.contentType == PvCellContentType::Field || content.contentType == PvCellContentType::Block) {
        filer.writeObjectId(340, content.objectId);
    }
    filer.writeInt32(91, static_cast<std::int32_t>(content.attributes.size()));
    std::int32_t position = 1;
    for (const PvContentAttribute& attribute : content.attributes) {
        filer.writeObjectId(330, attribute.attributeDefinitionId);
        filer.writeString(301, attribute.value);
        filer.writeInt32(92, position++);
    }
    filer.writeString(kSectionEnd, Text::kCellContentEnd);
    filer.writeString(1, Text::kFormattedContentBegin);
    filer.writeInt16(170, static_cast<std::int16_t>(content.hasContentFormat));
    if (content.hasContentFormat != 0)
        content.format.PvContentFormat::writeDxf(filer);
    filer.writeString(kSectionEnd, Text::kFormattedContentEnd);
}

void readCellLinkedSection(PvDbDxfFiler& filer, PvLinkedCell& cell)
{
    int code = 0;
    while (nextInSection(filer, Text::kLinkedCellEnd, code)) {
        switch (code) {
        case 90: cell.state = filer.readInt32(); break;
        case 91: cell.customData = filer.readInt32(); break;
        case 92: {
            const std::int32_t flags = filer.readInt32();
            cell.linkFlags = flags == kDxfLinkAnchor ? PvLinkedCell::kLinkAnchor : flags;
            break;
        }
        case 93: cell.linkedRowCount = filer.readInt32(); break;
        case 94: cell.linkedColumnCount = filer.readInt32(); break;
        case 96: cell.linkExtra = filer.readInt32(); break;
        case 300: cell.toolTip = filer.readString(); break;
        case 301:
            if (filer.readString() == Text::kCustomData)
                pvReadDataMapDxf(filer, cell.customDataMap);
            break;
        case 340: cell.dataLinkId = filer.readObjectId(); break;
        case 302:
            if (filer.readString() == Text::kContent)
                readContentDxf(filer, cell.contents.emplace_back());
            break;
        default: break;
        }
    }
}

void readCellFormattedSection(PvDbDxfFiler& filer, PvLinkedCell& cell)
{
    int code = 0;
    while (nextInSection(filer, Text::kFormattedCellEnd, code)) {
        if (code == 300 && filer.readString() == Text::kCellTableFormat)
            readFormatBlock(filer, cell.format);
    }
}

void readCellTableSection(PvDbDxfFiler& filer, PvLinkedCell& cell)
{
    bool nextIsFlag = true;
    int code = 0;
    while (nextInSection(filer, Text::kTableCellEnd, code)) {
        switch (code) {
        case 40: cell.auxWidth = filer.readDouble(); break;
        case 41: cell.auxHeight = filer.readDouble(); break;
        case 90: cell.cellStyleId = filer.readInt32(); break;
        // The flag and the value share a code, and take turns.
        case 91:
            (nextIsFlag ? cell.auxFlag : cell.auxValue) = filer.readInt32();
            nextIsFlag = !nextIsFlag;
            break;
        case 92: cell.geometryFlag = filer.readInt32(); break;
        case 330: cell.auxObjectId = filer.readObjectId(); break;
        default: break;
        }
    }
}

void readCellDxf(PvDbDxfFiler& filer, PvLinkedCell& cell)
{
    for (const int code : filer.groups()) {
        if (code != 1)
            continue;
        const PvString text = filer.readString();
        if (text == Text::kLinkedCellBegin) {
            readCellLinkedSection(filer, cell);
        } else if (text == Text::kFormattedCellBegin) {
            readCellFormattedSection(filer, cell);
        } else if (text == Text::kTableCellBegin) {
            readCellTableSection(filer, cell);
            return;
        }
    }
}

void writeCellDxf(PvDbDxfFiler& filer, const PvLinkedCell& cell)
{
    filer.writeString(300, Text::kCell);
    filer.writeString(1, Text::kLinkedCellBegin);
    filer.writeInt32(90, cell.state);
    filer.writeString(300, cell.toolTip);
    filer.writeInt32(91, cell.customData);
    filer.writeString(301, Text::kCustomData);
    pvWriteDataMapDxf(filer, cell.customDataMap);
    filer.writeInt32(92, cell.linkFlags == PvLinkedCell::kLinkAnchor ? kDxfLinkAnchor : cell.linkFlags);
    if (cell.linkFlags != 0) {
        filer.writeObjectId(340, cell.dataLinkId);
        filer.writeInt32(93, cell.linkedRowCount);
        filer.writeInt32(94, cell.linkedColumnCount);
        filer.writeInt32(96, cell.linkExtra);
    }
    filer.writeInt32(95, static_cast<std::int32_t>(cell.contents.size()));
    for (const PvLinkedCellContent& content : cell.contents)
        writeContentDxf(filer, content);
    filer.writeString(kSectionEnd, Text::kLinkedCellEnd);
    filer.writeString(1, Text::kFormattedCellBegin);
    filer.writeString(300, Text::kCellTableFormat);
    cell.format.writeDxf(filer);
    filer.writeString(kSectionEnd, Text::kFormattedCellEnd);
    filer.writeString(1, Text::kTableCellBegin);
    filer.writeInt32(90, cell.cellStyleId);
    filer.writeInt32(91, cell.auxFlag);
    if (cell.auxFlag != 0) {
        filer.writeInt32(91, cell.auxValue);
        filer.writeDouble(40, cell.auxWidth);
        filer.writeDouble(41, cell.auxHeight);
        filer.writeObjectId(330, cell.auxObjectId);
        filer.writeInt32(92, cell.geometryFlag);
    }
    filer.writeString(kSectionEnd, Text::kTableCellEnd);
}

} // namespace

void PvDbLinkedData::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    if (!filer.hasSubclass(s_class.name()))
        return;
    for (const int code : filer.groups(s_class.name())) {
        switch (code) {
        case 1: m_name = filer.readString(); break;
        case 300: m_description = filer.readString(); break;
        default: break;
        }
    }
}

void PvDbLinkedData::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    filer.writeSubclassName(s_class.name());
    filer.writeString(1, m_name);
    filer.writeString(300, m_description);
}

void PvDbLinkedTableData::readDxfColumn(PvDbDxfFiler& filer, PvLinkedColumn& column)
{
    for (const int code : filer.groups()) {
        if (code != 1)
            continue;
        const PvString text = filer.readString();
        int inner = 0;
        if (text == Text::kLinkedColumnBegin) {
            while (nextInSection(filer, Text::kLinkedColumnEnd, inner)) {
                if (inner == 91)
                    column.customData = filer.readInt32();
                else if (inner == 300)
                    column.name = filer.readString();
                else if (inner == 301 && filer.readString() == Text::kCustomData)
                    pvReadDataMapDxf(filer, column.customDataMap);
            }
        } else if (text == Text::kFormattedColumnBegin) {
            if (filer.nextItem() != 300) {
                filer.pushBackItem();
                continue;
            }
            if (filer.readString() != Text::kColumnTableFormat)
                continue;
            while (nextInSection(filer, Text::kFormattedColumnEnd, inner)) {
                if (inner == 1 && filer.readString() == Text::kTableFormatBegin)
                    column.format.readDxf(filer);
            }
        } else if (text == Text::kTableColumnBegin) {
            while (nextInSection(filer, Text::kTableColumnEnd, inner)) {
                if (inner == 40)
                    column.width = filer.readDouble();
                else if (inner == 90)
                    column.cellStyleId = filer.readInt32();
            }
            return;
        }
    }
}

void PvDbLinkedTableData::readDxfRow(PvDbDxfFiler& filer, PvLinkedRow& row)
{
    if (!enterBlock(filer, Text::kLinkedRowBegin))
        return;
    std::size_t nextCell = 0;
    for (const int code : filer.groups()) {
        int inner = 0;
        switch (code) {
        case 90: row.cells.resize(filer.readCount()); break;
        case 91: row.customData = filer.readInt32(); break;
        case 300:
            if (filer.readString() == Text::kCell)
                readCellDxf(filer, nextOf(row.cells, nextCell));
            break;
        case 301:
            if (filer.readString() == Text::kCustomData)
                pvReadDataMapDxf(filer, row.customDataMap);
            break;
        case 1: {
            const PvString text = filer.readString();
            if (text == Text::kFormattedRowBegin) {
                while (nextInSection(filer, Text::kFormattedRowEnd, inner)) {
                    if (inner == 300 && filer.readString() == Text::kRowTableFormat)
                        readFormatBlock(filer, row.format);
                }
            } else if (text == Text::kTableRowBegin) {
                while (nextInSection(filer, Text::kTableRowEnd, inner)) {
                    if (inner == 40)
                        row.height = filer.readDouble();
                    else if (inner == 90)
                        row.cellStyleId = filer.readInt32();
                }
                return;
            }
            break;
        }
        default: break;
        }
    }
}

void PvDbLinkedTableData::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbLinkedData::readDxfFields(filer);
    if (!filer.hasSubclass(s_class.name()))
        return;
    std::size_t nextColumn = 0;
    std::size_t nextRow = 0;
    std::size_t nextId = 0;
    for (const int code : filer.groups(s_class.name())) {
        switch (code) {
        case 90: m_columns.resize(filer.readCount()); break;
        case 91: m_rows.resize(filer.readCount()); break;
        case 92: m_fieldIds.resize(filer.readCount()); break;
        case 300:
            if (filer.readString() == Text::kColumn)
                readDxfColumn(filer, nextOf(m_columns, nextColumn));
            break;
        case 301:
            if (filer.readString() == Text::kRow)
                readDxfRow(filer, nextOf(m_rows, nextRow));
            break;
        case 360: nextOf(m_fieldIds, nextId) = filer.readObjectId(); break;
        default: break;
        }
    }
}

namespace {

/// The names of the sections that close a column or a row in DXF, after its own part.
struct LineSectionNames {
    PvStringView linkedEnd;
    PvStringView formattedBegin;
    PvStringView tableFormat;
    PvStringView formattedEnd;
    PvStringView tableBegin;
    PvStringView tableEnd;
};

constexpr LineSectionNames kColumnSections{Text::kLinkedColumnEnd,   Text::kFormattedColumnBegin,
                                           Text::kColumnTableFormat, Text::kFormattedColumnEnd,
                                           Text::kTableColumnBegin,  Text::kTableColumnEnd};
constexpr LineSectionNames kRowSections{Text::kLinkedRowEnd,    Text::kFormattedRowBegin, Text::kRowTableFormat,
                                        Text::kFormattedRowEnd, Text::kTableRowBegin,     Text::kTableRowEnd};

/// A column's or a row's custom data, then its formatted and its table sections; `size` is its width or height.
template <class Line>
void writeLineSectionsDxf(PvDbDxfFiler& filer, const Line& line, double size, const LineSectionNames& names)
{
    filer.writeInt32(91, line.customData);
    filer.writeString(301, Text::kCustomData);
    pvWriteDataMapDxf(filer, line.customDataMap);
    filer.writeString(kSectionEnd, names.linkedEnd);
    filer.writeString(1, names.formattedBegin);
    filer.writeString(300, names.tableFormat);
    line.format.writeDxf(filer);
    filer.writeString(kSectionEnd, names.formattedEnd);
    filer.writeString(1, names.tableBegin);
    filer.writeInt32(90, line.cellStyleId);
    filer.writeDouble(40, size);
    filer.writeString(kSectionEnd, names.tableEnd);
}

} // namespace

void PvDbLinkedTableData::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbLinkedData::writeDxfFields(filer);
    filer.writeSubclassName(s_class.name());
    filer.writeInt32(90, static_cast<std::int32_t>(m_columns.size()));
    for (const PvLinkedColumn& column : m_columns) {
        filer.writeString(300, Text::kColumn);
        filer.writeString(1, Text::kLinkedColumnBegin);
        filer.writeString(300, column.name);
        writeLineSectionsDxf(filer, column, column.width, kColumnSections);
    }
    filer.writeInt32(91, static_cast<std::int32_t>(m_rows.size()));
    for (const PvLinkedRow& row : m_rows) {
        filer.writeString(301, Text::kRow);
        filer.writeString(1, Text::kLinkedRowBegin);
        filer.writeInt32(90, static_cast<std::int32_t>(row.cells.size()));
        for (const PvLinkedCell& cell : row.cells)
            writeCellDxf(filer, cell);
        writeLineSectionsDxf(filer, row, row.height, kRowSections);
    }
}
