#include "kernel/db/blocks/PvDbBlockEnd.h"

#include "kernel/db/filers/PvDbDxfFiler.h"

PV_DEFINE_CLASS(PvDbBlockEnd, .name = u"AcDbBlockEnd", .dxfName = u"ENDBLK", .appName = kCoreAppName, .dwgType = 5,
                .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

void PvDbBlockEnd::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFields(filer);
    filer.writeSubclassName(u"AcDbBlockEnd");
}
