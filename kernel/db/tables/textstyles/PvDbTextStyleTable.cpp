#include "kernel/db/tables/textstyles/PvDbTextStyleTable.h"

PV_DEFINE_CLASS(PvDbTextStyleTable, .name = u"AcDbTextStyleTable", .dxfName = u"TABLE", .appName = kCoreAppName,
                .dwgType = 52, .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

/// Shape files have no names, so they are only listed.
PvDbObjectId PvDbTextStyleTable::add(PvDbSymbolTableRecord* record)
{
    checkRecordClass(record);
    if (!static_cast<const PvDbTextStyleTableRecord*>(record)->isShapeFile())
        return PvDbSymbolTable::add(record);
    checkWriteAccess();
    return addUnchecked(*record);
}

bool PvDbTextStyleTable::requiresUniqueName(const PvDbSymbolTableRecord* record) const
{
    const auto* style = pvCast<PvDbTextStyleTableRecord>(record);
    return !style || !style->isShapeFile();
}
