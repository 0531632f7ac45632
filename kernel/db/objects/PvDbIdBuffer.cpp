#include "kernel/db/objects/PvDbIdBuffer.h"

#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"

PV_DEFINE_CLASS(PvDbIdBuffer, .name = u"AcDbIdBuffer", .dxfName = u"IDBUFFER", .appName = kCoreAppName,
                .version = DwgVersion::R14Beta, .customFlags = PvRxClassFlag::kStandard);

void pvDbDwgWriteIds(PvDbDwgFiler& filer, std::span<const PvDbObjectId> ids)
{
    const auto isWritten = [&filer](PvDbObjectId id) { return !filer.isFileFiler() || !id.isErased(); };
    filer.writeCount(std::count_if(ids.begin(), ids.end(), isWritten));
    for (const PvDbObjectId id : ids) {
        if (isWritten(id))
            filer.writeSoftPointerId(id);
    }
}

PvDbObjectIdArray pvDbDwgReadIds(PvDbDwgFiler& filer)
{
    PvDbObjectIdArray ids(filer.readCount(PvMinBits::Id));
    for (PvDbObjectId& id : ids)
        id = filer.readSoftPointerId();
    if (filer.isFileFiler())
        std::erase(ids, PvDbObjectId());
    return ids;
}

void PvDbIdBuffer::addId(PvDbObjectId id)
{
    checkWriteAccess();
    m_ids.push_back(id);
}

void PvDbIdBuffer::removeId(PvDbObjectId id)
{
    checkWriteAccess();
    m_ids.remove(id);
}

void PvDbIdBuffer::removeAll()
{
    checkWriteAccess();
    m_ids.clear();
}

void PvDbIdBuffer::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    filer.readUInt8(); // Always 0.
    m_ids = pvDbDwgReadIds(filer);
}

void PvDbIdBuffer::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbObject::writeDwgFields(filer);
    filer.writeUInt8(0);
    pvDbDwgWriteIds(filer, m_ids);
}

void PvDbIdBuffer::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    m_ids.clear();
    for (const int code : filer.groups(u"AcDbIdBuffer")) {
        if (code == 330)
            m_ids.push_back(filer.readObjectId());
    }
}

void PvDbIdBuffer::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    filer.writeSubclassName(u"AcDbIdBuffer");
    for (const PvDbObjectId id : m_ids) {
        if (!filer.isFileFiler() || !id.isErased())
            filer.writeObjectId(330, id);
    }
}
