#include "kernel/db/entities/ole/PvDbOle2Frame.h"

#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/gi/PvGiWorldDraw.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/streams/PvFlatMemStream.h"

#include <cstring>

PV_DEFINE_CLASS(PvDbOle2Frame, .name = u"AcDbOle2Frame", .dxfName = u"OLE2FRAME", .appName = kCoreAppName,
                .dwgType = 74, .version = DwgVersion::R14, .proxyFlags = 0x8000,
                .customFlags = PvRxClassFlag::kSharedGraphics);

namespace {

constexpr PvStringView kSubclass = u"AcDbOle2Frame";
constexpr std::int16_t kOleVersion = 2;
/// What DXF files name the item by where nothing else does.
constexpr PvStringView kDefaultItemText = u"OLE";

/// The item's data begin with a mark and the four corners, upper left, upper right, lower right, lower left, each three
/// little-endian doubles.
constexpr std::uint8_t kCornersMark[] = {0x80, 0x55};
constexpr std::size_t kCornersSize = sizeof(kCornersMark) + 4 * 3 * sizeof(double);

bool holdsCorners(std::span<const std::uint8_t> data)
{
    return data.size() >= kCornersSize && data[0] == kCornersMark[0] && data[1] == kCornersMark[1];
}

PvGePoint3d cornerIn(std::span<const std::uint8_t> data, std::size_t index)
{
    double values[3];
    std::memcpy(values, data.data() + sizeof(kCornersMark) + index * sizeof(values), sizeof(values));
    return {values[0], values[1], values[2]};
}

void storeCorner(PvBinaryData& data, std::size_t index, const PvGePoint3d& point)
{
    const double values[3] = {point.x, point.y, point.z};
    std::memcpy(data.data() + sizeof(kCornersMark) + index * sizeof(values), values, sizeof(values));
}

/// Eight bytes of the frame's own follow the corners; then the item, as its handler files it.
constexpr std::size_t kItemStart = kCornersSize + 8;

bool hasNewerFields(const PvDbFiler& filer)
{
    return !filer.isFileFiler() || filer.version() >= DwgVersion::R2000Beta;
}

} // namespace

PvDbOle2Frame::PvDbOle2Frame()
{
    m_oleVersion = kOleVersion;
}

/// From the item's data where they hold the corners; else an upright rectangle of the two corners that DXF gives.
PvDbOle2Frame::Position PvDbOle2Frame::position() const
{
    if (holdsCorners(checked(m_data)))
        return {cornerIn(m_data, 0), cornerIn(m_data, 1), cornerIn(m_data, 3), cornerIn(m_data, 2)};
    return {m_upperLeft,
            {m_lowerRight.x, m_upperLeft.y, m_upperLeft.z},
            {m_upperLeft.x, m_lowerRight.y, m_lowerRight.z},
            m_lowerRight};
}

void PvDbOle2Frame::setPosition(const Position& position)
{
    checkWriteAccess();
    m_upperLeft = position.upperLeft;
    m_lowerRight = position.lowerRight;
    if (holdsCorners(m_data)) {
        storeCorner(m_data, 0, position.upperLeft);
        storeCorner(m_data, 1, position.upperRight);
        storeCorner(m_data, 2, position.lowerRight);
        storeCorner(m_data, 3, position.lowerLeft);
    }
}

/// No application is there to render the item: its frame shows where it is.
bool PvDbOle2Frame::doWorldDraw(PvGiWorldDraw& draw) const
{
    const Position corners = position();
    if (corners.upperLeft == corners.lowerRight)
        return true;
    const PvGePoint3d outline[] = {corners.upperLeft, corners.upperRight, corners.lowerRight, corners.lowerLeft,
                                   corners.upperLeft};
    draw.geometry().polyline(outline);
    return true;
}

std::optional<PvGeExtents3d> PvDbOle2Frame::doGetGeomExtents() const
{
    const Position corners = position();
    PvGeExtents3d extents(corners.upperLeft, corners.upperLeft);
    extents.addPoint(corners.upperRight);
    extents.addPoint(corners.lowerLeft);
    extents.addPoint(corners.lowerRight);
    return extents;
}

PvResult PvDbOle2Frame::doTransformBy(const PvGeMatrix3d& matrix)
{
    const Position corners = position();
    setPosition({matrix * corners.upperLeft, matrix * corners.upperRight, matrix * corners.lowerLeft,
                 matrix * corners.lowerRight});
    return PvResult::Ok;
}

PvSmartPtr<PvOleItemHandler> PvDbOle2Frame::itemHandler() const
{
    checkReadAccess();
    if (m_handler || !holdsCorners(m_data) || m_data.size() < kItemStart + PvOleItemSimplestHandler::kFiledHeaderSize)
        return m_handler;
    const std::span<const std::uint8_t> item = std::span(m_data).subspan(kItemStart);
    PvFlatMemStream stream(item);
    auto handler = PvOleItemHandler::create();
    try {
        handler->load(stream);
    } catch (const PvError&) {
        return nullptr;
    }
    // An item that leaves bytes over is not what the handler would write back.
    if (stream.tell() == item.size())
        m_handler = std::move(handler);
    return m_handler;
}

void PvDbOle2Frame::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbEntity::readDwgFields(filer);
    m_handler = nullptr;
    m_itemType = static_cast<ItemType>(filer.readInt16());
    m_tileMode = hasNewerFields(filer) ? filer.readInt16() : 0;
    m_data = filer.readBinary(filer.readInt32());
    m_outputQuality = hasNewerFields(filer) ? filer.readUInt8() : 0;
    if (!filer.isFileFiler()) {
        m_upperLeft = filer.readPoint3d();
        m_lowerRight = filer.readPoint3d();
        m_itemTypeText = filer.readString();
    }
}

void PvDbOle2Frame::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbEntity::writeDwgFields(filer);
    filer.writeInt16(static_cast<std::int16_t>(m_itemType));
    if (hasNewerFields(filer))
        filer.writeInt16(m_tileMode);
    filer.writeInt32(static_cast<std::int32_t>(m_data.size()));
    filer.writeBytes(m_data);
    if (hasNewerFields(filer))
        filer.writeUInt8(m_outputQuality);
    // Files keep the corners inside the item's data; copies in memory keep what DXF gave.
    if (!filer.isFileFiler()) {
        filer.writePoint3d(m_upperLeft);
        filer.writePoint3d(m_lowerRight);
        filer.writeString(m_itemTypeText);
    }
}

void PvDbOle2Frame::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbEntity::readDxfFields(filer);
    m_data.clear();
    m_handler = nullptr;
    for (const int code : filer.groups(kSubclass)) {
        switch (code) {
        case 1: filer.readString(); break;
        case 3: m_itemTypeText = filer.readString(); break;
        case 10: m_upperLeft = filer.readPoint3d(); break;
        case 11: m_lowerRight = filer.readPoint3d(); break;
        case 70: m_oleVersion = filer.readInt16(); break;
        case 71: m_itemType = static_cast<ItemType>(filer.readInt16()); break;
        case 72: m_tileMode = filer.readInt16(); break;
        case 73: m_outputQuality = filer.readUInt8(); break;
        case 90: m_data.reserve(filer.readCount()); break;
        case 310: readDataChunk(filer, m_data); break;
        default: readCommonDxfGroup(filer, code); break;
        }
    }
}

void PvDbOle2Frame::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    filer.writeInt16(70, m_oleVersion);
    const Position corners = position();
    // What the item's handler says of the item goes first; the frame's own record stands in where it says nothing.
    const auto handler = itemHandler();
    PvString typeText = handler ? handler->itemTypeText() : PvString();
    if (typeText.isEmpty())
        typeText = m_itemTypeText.isEmpty() ? PvString(kDefaultItemText) : m_itemTypeText;
    const int handlerType = handler ? handler->itemType() : 0;
    filer.writeString(3, typeText);
    filer.writePoint3d(10, corners.upperLeft);
    filer.writePoint3d(11, corners.lowerRight);
    filer.writeInt16(71, static_cast<std::int16_t>(handlerType != 0 ? handlerType : static_cast<int>(m_itemType)));
    filer.writeInt16(72, m_tileMode);
    writeDataGroups(filer);
    if (filer.version() >= DwgVersion::R2000Beta)
        filer.writeUInt8(73, m_outputQuality);
}
