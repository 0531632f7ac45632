#include "kernel/db/entities/ole/PvDbOleFrame.h"

#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"

PV_DEFINE_CLASS(PvDbFrame, .name = u"AcDbFrame", .version = DwgVersion::R13);
PV_DEFINE_CLASS(PvDbOleFrame, .name = u"AcDbOleFrame", .dxfName = u"OLEFRAME", .appName = kCoreAppName, .dwgType = 43,
                .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kSubclass = u"AcDbOleFrame";
/// What ends the data of an OLE item in DXF.
constexpr PvStringView kEndOfData = u"OLE";

bool hasTileMode(const PvDbFiler& filer)
{
    return !filer.isFileFiler() || filer.version() >= DwgVersion::R2000Beta;
}

} // namespace

void PvDbOleFrame::readDataChunk(PvDbDxfFiler& filer, PvBinaryData& data)
{
    const PvBinaryData chunk = filer.readBinaryChunk();
    data.insert(data.end(), chunk.begin(), chunk.end());
}

void PvDbOleFrame::writeDataGroups(PvDbDxfFiler& filer) const
{
    filer.writeInt32(90, static_cast<std::int32_t>(m_data.size()));
    if (!m_data.empty())
        filer.writeBinaryChunk(310, m_data);
    filer.writeString(1, kEndOfData);
}

void PvDbOleFrame::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbEntity::readDwgFields(filer);
    m_oleVersion = filer.readInt16();
    m_tileMode = hasTileMode(filer) ? filer.readInt16() : 0;
    m_data = filer.readBinary(filer.readInt32());
}

void PvDbOleFrame::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbEntity::writeDwgFields(filer);
    filer.writeInt16(m_oleVersion);
    if (hasTileMode(filer))
        filer.writeInt16(m_tileMode);
    filer.writeInt32(static_cast<std::int32_t>(m_data.size()));
    filer.writeBytes(m_data);
}

void PvDbOleFrame::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbEntity::readDxfFields(filer);
    m_data.clear();
    for (const int code : filer.groups(kSubclass)) {
        switch (code) {
        case 70: m_oleVersion = filer.readInt16(); break;
        case 90: m_data.reserve(filer.readCount()); break;
        case 310: readDataChunk(filer, m_data); break;
        case 1: filer.readString(); break;
        default: readCommonDxfGroup(filer, code); break;
        }
    }
}

void PvDbOleFrame::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    filer.writeInt16(70, m_oleVersion);
    writeDataGroups(filer);
}
