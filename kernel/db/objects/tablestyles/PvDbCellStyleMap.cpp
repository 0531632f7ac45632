#include "kernel/db/objects/tablestyles/PvDbCellStyleMap.h"

#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"

PV_DEFINE_CLASS(PvDbCellStyleMap, .name = u"AcDbCellStyleMap", .dxfName = u"CELLSTYLEMAP", .appName = kCoreAppName,
                .version = DwgVersion::R2007, .maintenanceVersion = 1, .proxyFlags = 0x480,
                .customFlags = PvRxClassFlag::kThreadedLoading);

namespace {

constexpr PvStringView kCellStyle = u"CELLSTYLE";
constexpr PvStringView kTableFormatBegin = u"TABLEFORMAT_BEGIN";
constexpr PvStringView kCellStyleBegin = u"CELLSTYLE_BEGIN";

/// The list holds the data, title and header styles first, as the table style does; DXF lists title, header, data,
/// then the others.
constexpr std::size_t kDxfFirst[] = {1, 2, 0};

std::vector<std::size_t> dxfOrder(std::size_t count)
{
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < count; ++i)
        order.push_back(count < std::size(kDxfFirst) || i >= std::size(kDxfFirst) ? i : kDxfFirst[i]);
    return order;
}

/// Puts what DXF read back into the order of the list.
PvArray<PvCellFormat> inListOrder(PvArray<PvCellFormat> read)
{
    PvArray<PvCellFormat> list(read.size());
    const std::vector<std::size_t> order = dxfOrder(read.size());
    for (std::size_t i = 0; i < read.size(); ++i)
        list[order[i]] = std::move(read[i]);
    return list;
}

} // namespace

void PvDbCellStyleMap::setCellStyles(PvArray<PvCellFormat> cellStyles)
{
    checkWriteAccess();
    m_cellStyles = std::move(cellStyles);
}

void PvDbCellStyleMap::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    m_cellStyles.clear();
    constexpr int kMinBitsPerCellStyle = 16;
    const std::size_t count = filer.readCount(kMinBitsPerCellStyle);
    m_cellStyles.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        PvCellFormat& style = m_cellStyles.emplace_back();
        style.readDwg(filer);
        style.cellStyleId = filer.readInt32();
        style.cellStyleClass = filer.readInt32();
        style.cellStyleName = filer.readString();
    }
}

void PvDbCellStyleMap::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbObject::writeDwgFields(filer);
    filer.writeInt32(static_cast<std::int32_t>(m_cellStyles.size()));
    for (const PvCellFormat& style : m_cellStyles) {
        style.writeDwg(filer);
        filer.writeInt32(style.cellStyleId);
        filer.writeInt32(style.cellStyleClass);
        filer.writeString(style.cellStyleName);
    }
}

void PvDbCellStyleMap::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    if (!filer.hasSubclass(s_class.name()))
        return;
    m_cellStyles.clear();
    PvCellFormat* current = nullptr;
    for (const int code : filer.groups(s_class.name())) {
        switch (code) {
        case 300:
            if (filer.readString() == kCellStyle)
                current = &m_cellStyles.emplace_back();
            break;
        case 1: {
            const PvString text = filer.readString();
            if (!current)
                break;
            if (text == kTableFormatBegin)
                current->readDxf(filer);
            else if (text == kCellStyleBegin)
                current->readCellStyleDxf(filer);
            break;
        }
        default: break;
        }
    }
    m_cellStyles = inListOrder(std::move(m_cellStyles));
}

void PvDbCellStyleMap::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    filer.writeSubclassName(s_class.name());
    filer.writeInt32(90, static_cast<std::int32_t>(m_cellStyles.size()));
    for (const std::size_t index : dxfOrder(m_cellStyles.size())) {
        const PvCellFormat& style = m_cellStyles[index];
        filer.writeString(300, kCellStyle);
        style.writeDxf(filer);
        style.writeCellStyleDxf(filer);
    }
}
