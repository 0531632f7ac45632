#include "kernel/db/cloning/PvDbXrefDependents.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/cloning/PvDbIdMapping.h"
#include "kernel/db/cloning/PvDbXrefResolver.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/PvDbSymbolTableIterator.h"
#include "kernel/db/tables/linetypes/PvDbLinetypeTableRecord.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/runtime/PvError.h"

#include <map>

namespace {

void markResolved(PvDbSymbolTableRecord& record)
{
    record.upgradeToWrite();
    record.checkWriteAccess();
    record.setFlags(record.getFlags() | static_cast<std::uint8_t>(PvDbSymbolTableRecord::Flag::Resolved));
}

void eraseRecord(PvDbSymbolTableRecord& record)
{
    record.upgradeToWrite();
    if (const PvResult result = record.erase(); result != PvResult::Ok)
        throw PvError(result);
}

bool dependsOn(const PvDbSymbolTableRecord& record, PvDbObjectId blockId)
{
    return record.isDependent() && record.xrefBlockId() == blockId;
}

/// The records of the table that depend on the block, in table order; the walk is done before any is erased.
PvDbObjectIdArray dependentsOf(PvDbObjectId tableId, PvDbObjectId blockId)
{
    const auto table = tableId.safeOpenObject<PvDbSymbolTable>();
    PvDbObjectIdArray dependents;
    for (PvDbSymbolTableIterator next(*table); !next.done(); next.step()) {
        if (const auto record = next.getRecord(); record && dependsOn(*record, blockId))
            dependents.push_back(record->objectId());
    }
    return dependents;
}

} // namespace

template <class Record>
void PvDbXrefPurgeFiler<Record>::addReference(PvDbObjectId id, PvDbReferenceType type)
{
    if (type != PvDbReferenceType::HardPointer)
        return;
    // Any dependent record of the class is kept, whichever reference it came with.
    if (const auto record = id.openObject<Record>(); record && record->isDependent())
        markResolved(*record);
}

template class PvDbXrefPurgeFiler<PvDbLinetypeTableRecord>;
template class PvDbXrefPurgeFiler<PvDbTextStyleTableRecord>;

void pvDbPurgeXrefDependents(PvDbObjectId tableId, PvDbObjectId blockId, PvDbDwgFiler* filer)
{
    for (const PvDbObjectId id : dependentsOf(tableId, blockId)) {
        const auto record = id.safeOpenObject<PvDbSymbolTableRecord>();
        if (!record->isResolved())
            eraseRecord(*record);
        else if (filer)
            record->writeDwgFields(*filer);
    }
}

void pvDbEraseXrefDependents(PvDbObjectId tableId, PvDbObjectId blockId)
{
    for (const PvDbObjectId id : dependentsOf(tableId, blockId))
        eraseRecord(*id.safeOpenObject<PvDbSymbolTableRecord>());
}

void pvDbXrefCleanUpDependents(PvDbDatabase& host, PvDbObjectId blockId)
{
    // Layers first: a kept layer keeps its linetype, which then keeps the styles of its shapes.
    PvDbXrefPurgeFiler<PvDbLinetypeTableRecord> linetypesInUse;
    pvDbPurgeXrefDependents(host.getLayerTableId(), blockId, &linetypesInUse);
    PvDbXrefPurgeFiler<PvDbTextStyleTableRecord> stylesInUse;
    pvDbPurgeXrefDependents(host.getLinetypeTableId(), blockId, &stylesInUse);
    pvDbPurgeXrefDependents(host.getTextStyleTableId(), blockId);
}

void pvDbXrefMapShapeStyles(PvDbIdMapping& mapping, PvDbObjectId blockId)
{
    PvDbDatabase* source = mapping.sourceDatabase();
    PvDbDatabase* host = mapping.destinationDatabase();
    if (!source || !host)
        throw PvError(PvResult::NoDatabase);

    // Ordinal order of the file names; the first style of the host that names a file receives every mapping.
    std::map<PvString, PvDbObjectId> hostStyleOfFile;
    {
        const auto styles = host->getTextStyleTableId().safeOpenObject<PvDbSymbolTable>();
        for (PvDbSymbolTableIterator next(*styles); !next.done(); next.step()) {
            const auto style = pvCast<PvDbTextStyleTableRecord>(next.getRecord());
            if (style && style->isShapeFile())
                hostStyleOfFile.try_emplace(style->fileName(), style->objectId());
        }
    }
    const auto styles = source->getTextStyleTableId().safeOpenObject<PvDbSymbolTable>();
    for (PvDbSymbolTableIterator next(*styles); !next.done(); next.step()) {
        const auto style = pvCast<PvDbTextStyleTableRecord>(next.getRecord());
        if (!style || !style->isShapeFile())
            continue;
        const auto found = hostStyleOfFile.find(style->fileName());
        if (found == hostStyleOfFile.end())
            continue;
        mapping.assign({.key = style->objectId(), .value = found->second, .isOwnerTranslated = true});
        const auto hostStyle = found->second.safeOpenObject<PvDbSymbolTableRecord>(PvDbOpenMode::Write);
        if (dependsOn(*hostStyle, blockId))
            markResolved(*hostStyle);
    }
}

void pvDbUnloadXref(PvDbBlockTableRecord& block)
{
    PvDbDatabase* host = block.database();
    if (!host)
        throw PvError(PvResult::NoDatabase);
    block.upgradeToWrite();
    pvDbRecordXrefUnloadUndo(block);
    block.checkWriteAccess();
    if (block.xrefDatabase()) {
        const PvDbUndoSuppression unrecorded(*host);
        if (!host->header().getVISRETAIN()) {
            for (const PvDbObjectId table :
                 {host->getLayerTableId(), host->getLinetypeTableId(), host->getTextStyleTableId()})
                pvDbEraseXrefDependents(table, block.objectId());
        }
        block.setXrefDatabase(nullptr);
    }
    block.setXrefUnloaded(true);
}
