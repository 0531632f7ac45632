#include "kernel/db/PvDbClasses.h"
#include "kernel/db/tables/views/PvDbUCSTable.h"
#include "kernel/db/tables/views/PvDbVXTable.h"
#include "kernel/db/tables/views/PvDbViewTable.h"
#include "kernel/db/tables/views/PvDbViewportTable.h"
#include "kernel/layout/viewports/PvDbViewport.h"

PvRxClassList pvDbViewClasses()
{
    static constexpr const PvRxClass* kClasses[] = {
        PvDbAbstractViewTable::classDescriptor(), PvDbAbstractViewTableRecord::classDescriptor(),
        PvDbUCSTable::classDescriptor(),          PvDbUCSTableRecord::classDescriptor(),
        PvDbViewTable::classDescriptor(),         PvDbViewTableRecord::classDescriptor(),
        PvDbViewportTable::classDescriptor(),     PvDbViewportTableRecord::classDescriptor(),
        PvDbVXTable::classDescriptor(),           PvDbVXTableRecord::classDescriptor(),
        PvDbViewport::classDescriptor(),
    };
    return kClasses;
}
