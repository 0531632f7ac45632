#include "kernel/db/objects/settings/PvDbVbaProject.h"

#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/loading/PvDbFilerController.h"
#include "kernel/runtime/PvError.h"

PV_DEFINE_CLASS(PvDbVbaProject, .name = u"AcDbVbaProject", .dxfName = u"VBA_PROJECT", .appName = kCoreAppName,
                .dwgType = 81, .version = DwgVersion::R2000Beta, .customFlags = PvRxClassFlag::kStandard);

namespace {

/// From R2004 on a file keeps the bytes in a section of their own, which its loader reads.
bool bytesFollowInline(const PvDbDwgFiler& filer)
{
    return filer.version() < DwgVersion::R2004Beta || !filer.isFileFiler();
}

} // namespace

void PvDbVbaProject::setProjectData(PvBinaryData data)
{
    checkWriteAccess();
    m_data = std::move(data);
}

void PvDbVbaProject::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    // The length comes from the file: it sizes nothing before the bytes are known to be there.
    if (!bytesFollowInline(filer)) {
        const std::int32_t length = filer.readInt32();
        if (length < 0)
            throw PvError(PvResult::ObjectImproperlyRead);
        PvDbFilerController* loader = filer.controller();
        m_data = loader ? loader->readVbaProject(static_cast<std::size_t>(length)) : PvBinaryData();
        return;
    }
    m_data.assign(filer.readCount(PvMinBits::Byte), 0);
    if (!m_data.empty())
        filer.readBytes(m_data);
}

void PvDbVbaProject::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbObject::writeDwgFields(filer);
    filer.writeInt32(static_cast<std::int32_t>(m_data.size()));
    if (bytesFollowInline(filer))
        filer.writeBytes(m_data);
}

void PvDbVbaProject::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    if (!filer.hasSubclass(s_class.name()))
        return;
    m_data.clear();
    for (const int code : filer.groups(s_class.name())) {
        if (code == 310) {
            const PvBinaryData chunk = filer.readBinaryChunk();
            m_data.insert(m_data.end(), chunk.begin(), chunk.end());
        }
    }
}

void PvDbVbaProject::writeDxfFields(PvDbDxfFiler& filer) const
{
    if (filer.version() < DwgVersion::R2000Beta)
        return;
    PvDbObject::writeDxfFields(filer);
    filer.writeSubclassName(s_class.name());
    filer.writeInt32(90, static_cast<std::int32_t>(m_data.size()));
    filer.writeBinaryChunk(310, m_data);
}
