#include "kernel/db/objects/PvDbDictionaryWithDefault.h"

#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"

PV_DEFINE_CLASS(PvDbDictionaryWithDefault, .name = u"AcDbDictionaryWithDefault", .dxfName = u"ACDBDICTIONARYWDFLT",
                .appName = kCoreAppName, .version = DwgVersion::R2000Beta, .maintenanceVersion = 42,
                .proxyFlags = PvProxyFlag::kR13Format, .customFlags = PvRxClassFlag::kThreadedLoading);

namespace {

constexpr PvStringView kSubclass = u"AcDbDictionaryWithDefault";

} // namespace

void PvDbDictionaryWithDefault::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbDictionary::readDwgFields(filer);
    m_defaultId = filer.readHardPointerId();
}

void PvDbDictionaryWithDefault::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbDictionary::writeDwgFields(filer);
    filer.writeHardPointerId(m_defaultId);
}

void PvDbDictionaryWithDefault::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbDictionary::readDxfFields(filer);
    for (const int code : filer.groups(kSubclass)) {
        if (code == 340)
            m_defaultId = filer.readObjectId();
    }
}

void PvDbDictionaryWithDefault::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbDictionary::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    filer.writeObjectId(340, m_defaultId);
}
