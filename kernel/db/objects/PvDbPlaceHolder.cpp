#include "kernel/db/objects/PvDbPlaceHolder.h"

#include "kernel/db/filers/PvDbDxfFiler.h"

PV_DEFINE_CLASS(PvDbPlaceHolder, .name = u"AcDbPlaceHolder", .dxfName = u"ACDBPLACEHOLDER", .appName = kCoreAppName,
                .dwgType = 80, .version = DwgVersion::R2000Beta, .maintenanceVersion = 42,
                .customFlags = PvRxClassFlag::kStandard);

void PvDbPlaceHolder::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    if (filer.version() <= DwgVersion::R14)
        filer.writeSubclassName(u"AcDbPlaceHolder");
}
