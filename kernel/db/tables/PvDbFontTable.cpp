#include "kernel/db/tables/PvDbFontTable.h"

#include "kernel/db/filers/PvDbDwgFiler.h"

PV_DEFINE_CLASS(PvDbFontTable, .name = u"AcDbFontTable", .dxfName = u"TABLE", .appName = kCoreAppName, .dwgType = 54,
                .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);
PV_DEFINE_CLASS(PvDbFontTableRecord, .name = u"AcDbFontTableRecord", .dxfName = u"FONT", .appName = kCoreAppName,
                .dwgType = 55, .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

void PvDbFontTable::addDefaultFontRecord(const PvString& alternateFont)
{
    if (alternateFont.isEmpty())
        return;
    const auto record = pvCreate<PvDbFontTableRecord>();
    record->setName(alternateFont);
    add(record.get());
}
