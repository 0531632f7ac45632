#include "kernel/db/fields/PvDbFieldList.h"

#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"

PV_DEFINE_CLASS(PvDbFieldList, .name = u"AcDbFieldList", .dxfName = u"FIELDLIST", .appName = kCoreAppName,
                .version = DwgVersion::R2004, .proxyFlags = PvProxyFlag::kCloning | PvProxyFlag::kNoWarning,
                .customFlags = PvRxClassFlag::kThreadedLoading);

namespace {

constexpr PvStringView kIdSetSubclass = u"AcDbIdSet";
constexpr PvStringView kSubclass = u"AcDbFieldList";

} // namespace

void PvDbFieldList::appendField(PvDbObjectId id)
{
    checkWriteAccess();
    if (std::ranges::find(m_ids, id) == m_ids.end())
        m_ids.push_back(id);
}

PvResult PvDbFieldList::removeField(PvDbObjectId id)
{
    checkWriteAccess();
    std::erase(m_ids, id);
    return PvResult::Ok;
}

void PvDbFieldList::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    const std::size_t count = filer.readCount(PvMinBits::Id);
    m_ids.clear();
    m_flag = filer.readBool();
    for (std::size_t i = 0; i < count; ++i) {
        if (const PvDbObjectId id = filer.readSoftPointerId(); id.isValid())
            m_ids.push_back(id);
    }
}

void PvDbFieldList::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbObject::writeDwgFields(filer);
    filer.writeCount(m_ids.size());
    filer.writeBool(m_flag);
    for (const PvDbObjectId id : m_ids)
        filer.writeSoftPointerId(id);
}

void PvDbFieldList::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    if (!filer.enterSubclass(kIdSetSubclass))
        return;
    m_ids.clear();
    for (const int code : filer.groups()) {
        if (code == 330) {
            if (const PvDbObjectId id = filer.readObjectId())
                m_ids.push_back(id);
        }
    }
    filer.enterSubclass(kSubclass);
}

void PvDbFieldList::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    filer.writeSubclassName(kIdSetSubclass);
    filer.writeInt32(90, static_cast<std::int32_t>(m_ids.size()));
    for (const PvDbObjectId id : m_ids)
        filer.writeObjectId(330, id);
    filer.writeSubclassName(kSubclass);
}
