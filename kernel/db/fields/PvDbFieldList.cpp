#include "kernel/db/fields/PvDbFieldList.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/io/dxf/DxfLoadResolver.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/proxies/PvDbProxyReplacement.h"

PV_DEFINE_CLASS(PvDbFieldList, .name = u"AcDbFieldList", .dxfName = u"FIELDLIST", .appName = kCoreAppName,
                .version = DwgVersion::R2004, .proxyFlags = PvProxyFlag::kCloning | PvProxyFlag::kNoWarning,
                .customFlags = PvRxClassFlag::kThreadedLoading);

namespace {

constexpr PvStringView kIdSetSubclass = u"AcDbIdSet";
constexpr PvStringView kSubclass = u"AcDbFieldList";

/// Whether a file of the version has room for the list: R13 and later, before R2004 only as round-trip data.
bool keepsList(const PvDbDatabase& database, DwgVersion version)
{
    return version >= DwgVersion::R13Beta1 && (version > DwgVersion::R2000 || database.savesRoundTrip());
}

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

/// The list names fields that may come later in the file, so a file's handles are looked up once it is read, and
/// those that name no object are left out. The count in group 90 is not trusted: every 330 group counts.
void PvDbFieldList::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    if (!filer.enterSubclass(kIdSetSubclass))
        return;
    m_ids.clear();
    PvArray<PvDbHandle> handles;
    for (const int code : filer.groups()) {
        if (code != 330)
            continue;
        if (!filer.isFileFiler()) {
            if (const PvDbObjectId id = filer.readObjectId(); id.isValid())
                appendField(id);
        } else if (const PvDbHandle handle = filer.readHandle(); !handle.isNull()) {
            handles.push_back(handle);
        }
    }
    filer.enterSubclass(kSubclass);
    if (handles.empty())
        return;
    pvDbAddDxfLoadResolver(filer, *this, [handles = std::move(handles)](PvDbFieldList& list) {
        // Every object of a DXF file is read by now: a handle whose stub holds none names nothing, though the
        // load, still under way, would count it as yet to come.
        PvDbDatabase& database = *list.database();
        for (const PvDbHandle handle : handles)
            if (const PvDbObjectId field = database.getObjectId(handle); field && field.stub()->object())
                list.appendField(field);
    });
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

void PvDbFieldList::doDecomposeForSave(const PvDbConversion& to)
{
    if (keepsList(*database(), to.version)) {
        PvDbObject::doDecomposeForSave(to);
        return;
    }
    ownerId().safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write)->remove(objectId());
}

PvDbObject::Replacement PvDbFieldList::replacementForSave(const PvDbConversion& to)
{
    if (to.format != PvDbFileType::Dxf || to.version > DwgVersion::R14 || !keepsList(*database(), to.version))
        return {};
    return {.object = pvCreateProxyReplacement(*this, to.version)};
}
