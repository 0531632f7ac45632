#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/db/tables/PvDbFontTable.h"
#include "kernel/db/tables/PvDbRegAppTable.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTable.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTableRecord.h"
#include "kernel/db/tables/layers/PvDbLayerTable.h"
#include "kernel/db/tables/linetypes/PvDbLinetypeTable.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTable.h"

PvRxClassList pvDbTableClasses()
{
    static constexpr const PvRxClass* kClasses[] = {
        PvDbSymbolTable::classDescriptor(),          PvDbSymbolTableRecord::classDescriptor(),
        PvDbBlockTable::classDescriptor(),           PvDbLayerTable::classDescriptor(),
        PvDbLayerTableRecord::classDescriptor(),     PvDbLinetypeTable::classDescriptor(),
        PvDbLinetypeTableRecord::classDescriptor(),  PvDbTextStyleTable::classDescriptor(),
        PvDbTextStyleTableRecord::classDescriptor(), PvDbRegAppTable::classDescriptor(),
        PvDbRegAppTableRecord::classDescriptor(),    PvDbFontTable::classDescriptor(),
        PvDbFontTableRecord::classDescriptor(),      PvDbDimStyleTable::classDescriptor(),
        PvDbDimStyleTableRecord::classDescriptor(),
    };
    return kClasses;
}
