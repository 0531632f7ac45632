#include "kernel/db/blocks/PvDbBlockBegin.h"
#include "kernel/db/blocks/PvDbBlockEnd.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/blocks/PvDbIndex.h"
#include "kernel/db/blocks/PvDbLayerFilter.h"
#include "kernel/db/blocks/PvDbMInsertBlock.h"
#include "kernel/db/blocks/PvDbSortentsTable.h"
#include "kernel/db/blocks/PvDbSpatialFilter.h"

PvRxClassList pvDbBlockClasses()
{
    static constexpr const PvRxClass* kClasses[] = {
        PvDbBlockTableRecord::classDescriptor(),
        PvDbBlockBegin::classDescriptor(),
        PvDbBlockEnd::classDescriptor(),
        PvDbBlockReference::classDescriptor(),
        PvDbMInsertBlock::classDescriptor(),
        PvDbSortentsTable::classDescriptor(),
        PvDbFilter::classDescriptor(),
        PvDbSpatialFilter::classDescriptor(),
        PvDbLayerFilter::classDescriptor(),
        PvDbIndex::classDescriptor(),
        PvDbSpatialIndex::classDescriptor(),
        PvDbLayerIndex::classDescriptor(),
        PvDbBlockIterator::classDescriptor(),
        PvDbFilteredBlockIterator::classDescriptor(),
        PvDbBlockChangeIterator::classDescriptor(),
    };
    return kClasses;
}
