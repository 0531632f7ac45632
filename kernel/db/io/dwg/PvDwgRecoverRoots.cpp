// The root objects of a recovered drawing: its symbol tables, the named objects dictionary, the records that every
// table must list and the spaces of the block table, taken from the objects of the file wherever the file has them.

#include "kernel/db/io/dwg/PvDwgRecover.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/db/tables/PvDbRegAppTable.h"
#include "kernel/db/tables/PvDbSymbolNames.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTable.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTableRecord.h"
#include "kernel/db/tables/layers/PvDbLayerTable.h"
#include "kernel/db/tables/layers/PvDbLayerTableRecord.h"
#include "kernel/db/tables/linetypes/PvDbLinetypeTable.h"
#include "kernel/db/tables/linetypes/PvDbLinetypeTableRecord.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTable.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/db/tables/views/PvDbUCSTable.h"
#include "kernel/db/tables/views/PvDbVXTable.h"
#include "kernel/db/tables/views/PvDbViewTable.h"
#include "kernel/db/tables/views/PvDbViewportTable.h"
#include "kernel/db/tables/views/PvDbViewportTableRecord.h"

#include <unordered_set>

namespace {

/// A kind of symbol table: where the database keeps its id, the table's class and the class of its records.
struct TableKind {
    PvDbWellKnown which;
    const PvRxClass* tableClass;
    const PvRxClass* recordClass;
};

/// The VX table comes last: a recovery that has found errors leaves it as the file has it.
constexpr TableKind kTableKinds[] = {
    {PvDbWellKnown::BlockTable, PvDbBlockTable::classDescriptor(), PvDbBlockTableRecord::classDescriptor()},
    {PvDbWellKnown::LayerTable, PvDbLayerTable::classDescriptor(), PvDbLayerTableRecord::classDescriptor()},
    {PvDbWellKnown::TextStyleTable, PvDbTextStyleTable::classDescriptor(), PvDbTextStyleTableRecord::classDescriptor()},
    {PvDbWellKnown::LinetypeTable, PvDbLinetypeTable::classDescriptor(), PvDbLinetypeTableRecord::classDescriptor()},
    {PvDbWellKnown::ViewTable, PvDbViewTable::classDescriptor(), PvDbViewTableRecord::classDescriptor()},
    {PvDbWellKnown::UcsTable, PvDbUCSTable::classDescriptor(), PvDbUCSTableRecord::classDescriptor()},
    {PvDbWellKnown::ViewportTable, PvDbViewportTable::classDescriptor(), PvDbViewportTableRecord::classDescriptor()},
    {PvDbWellKnown::RegAppTable, PvDbRegAppTable::classDescriptor(), PvDbRegAppTableRecord::classDescriptor()},
    {PvDbWellKnown::DimStyleTable, PvDbDimStyleTable::classDescriptor(), PvDbDimStyleTableRecord::classDescriptor()},
    {PvDbWellKnown::VxTable, PvDbVXTable::classDescriptor(), PvDbVXTableRecord::classDescriptor()},
};
constexpr std::size_t kVxKind = std::size(kTableKinds) - 1;

bool opensAs(PvDbObjectId id, const PvRxClass* rxClass)
{
    const PvDbObjectPtr object = id.openObject<PvDbObject>();
    return object && object->rxClass() == rxClass;
}

} // namespace

/// What the loaded objects offer for the root of the drawing, found in one walk in handle order.
struct PvDwgRecover::RootCandidates {
    /// For each table kind, the first table of its class and every record of its record class.
    std::array<PvDbObjectId, std::size(kTableKinds)> tables;
    std::array<PvDbObjectIdArray, std::size(kTableKinds)> records;
    /// The first dictionary that nothing owns: the root of the drawing's dictionaries, as files save it.
    PvDbObjectId unownedDictionary;
    /// The entities whose owner is a block record.
    PvDbObjectIdArray blockEntities;
};

PvDwgRecover::RootCandidates PvDwgRecover::findRootCandidates() const
{
    RootCandidates found;
    for (PvDbStub* stub : database()->stubs().inHandleOrder()) {
        const PvDbObject* object = stub->object();
        if (!object || stub->has(PvDbStub::Flag::Erased))
            continue;
        const PvDbObjectId id(stub);
        const PvRxClass* rxClass = object->rxClass();
        for (std::size_t kind = 0; kind < std::size(kTableKinds); ++kind) {
            if (rxClass == kTableKinds[kind].tableClass && !found.tables[kind])
                found.tables[kind] = id;
            else if (rxClass == kTableKinds[kind].recordClass)
                found.records[kind].push_back(id);
        }
        if (rxClass == PvDbDictionary::classDescriptor() && !stub->owner() && !found.unownedDictionary)
            found.unownedDictionary = id;
        if (pvCast<PvDbEntity>(object) && stub->owner() && stub->owner()->object() &&
            pvCast<PvDbBlockTableRecord>(stub->owner()->object()))
            found.blockEntities.push_back(id);
    }
    return found;
}

void PvDwgRecover::repairLoadedObjects()
{
    const RootCandidates found = findRootCandidates();
    const bool hadErrors = auditInfo()->numErrors() > 0;
    for (std::size_t kind = 0; kind < std::size(kTableKinds); ++kind) {
        if (kind != kVxKind || !hadErrors)
            recoverRootTable(kind, found);
    }
    recoverNamedObjectsDictionary(found.unownedDictionary);
    recoverBlockSpaces();
    if (hadErrors)
        attachRemainingEntities(found.blockEntities);
}

/// A table that does not open where the header says is the first of its class in the file; a file without one gets
/// a new table, which takes every record of its kind that the file holds.
void PvDwgRecover::recoverRootTable(std::size_t kind, const RootCandidates& found)
{
    PvDbDatabase& drawing = *database();
    const TableKind& table = kTableKinds[kind];
    const PvDbObjectId stored = drawing.storedId(table.which);
    if (opensAs(stored, table.tableClass)) {
        listRecords(stored, found.records[kind]);
        return;
    }
    const PvString name = PvString(table.tableClass->name());
    if (const PvDbObjectId candidate = found.tables[kind]) {
        // The header lost the id, or names something else: the table that the file holds takes its place.
        if (stored)
            reportFileDamage(pvFormatMessage(PvMessage::RootObject, name), PvMessage::Created, true);
        drawing.storeId(table.which, candidate);
        listRecords(candidate, found.records[kind]);
        return;
    }
    reportFileDamage(pvFormatMessage(PvMessage::RootObject, name), PvMessage::Created, true);
    const PvDbObjectPtr created = pvCast<PvDbObject>(table.tableClass->create());
    if (!created)
        throw PvError(PvResult::NoClassId);
    const PvDbObjectId id = drawing.addPvDbObject(created.get());
    drawing.storeId(table.which, id);
    listRecords(id, found.records[kind]);
}

/// Every record of the table's kind belongs to it: one that it does not list, or that names another owner, is
/// reported and put right.
void PvDwgRecover::listRecords(PvDbObjectId tableId, const PvDbObjectIdArray& records)
{
    const auto table = tableId.openObject<PvDbSymbolTable>(PvDbOpenMode::Write);
    PvDbAuditInfo& info = *auditInfo();
    for (const PvDbObjectId id : records) {
        const auto record = id.openObject<PvDbSymbolTableRecord>(PvDbOpenMode::Write);
        if (!record)
            continue;
        if (!table->has(id)) {
            reportFileDamage(pvFormatMessage(PvMessage::RecordIsSkipped, pvDbObjectName(record.get())), PvMessage::Add,
                             true);
            addRecord(*table, *record);
        }
        if (record->ownerId() != tableId) {
            info.reportRepaired(pvDbObjectName(record.get()),
                                pvFormatMessage(PvMessage::OwnerId, pvDbObjectIdName(record->ownerId())),
                                pvDbObjectName(table.get()), pvDbObjectName(table.get()));
            record->setOwnerId(tableId);
        }
    }
}

/// The two spaces of a block table take their reserved places through the table's own addition; every other record
/// is listed as the file has it, since its name may be one that an addition refuses.
void PvDwgRecover::addRecord(PvDbSymbolTable& table, PvDbSymbolTableRecord& record)
{
    const PvString& name = record.getName();
    const bool isSpace = pvCast<PvDbBlockTable>(&table) &&
                         (PvDbBlockTableRecord::isModelSpaceName(name) || PvDbBlockTableRecord::isPaperSpaceName(name));
    if (isSpace || !pvCast<PvDbBlockTable>(&table)) {
        try {
            table.add(&record);
            return;
        } catch (const PvError&) {
            // A name that the table refuses is kept as it is.
        }
    }
    table.appendLoaded(record.objectId());
    record.setOwnerId(table.objectId());
}

/// The root dictionary that the header names, else the one that nothing owns. Without either, the repair of the
/// standard objects that ends every load creates one.
void PvDwgRecover::recoverNamedObjectsDictionary(PvDbObjectId unowned)
{
    PvDbDatabase& drawing = *database();
    const PvDbObjectId stored = drawing.getNamedObjectsDictionaryId();
    if (opensAs(stored, PvDbDictionary::classDescriptor()) || !unowned)
        return;
    if (stored) {
        reportFileDamage(pvFormatMessage(PvMessage::RootObject, PvString(PvDbDictionary::classDescriptor()->name())),
                         PvMessage::Created, true);
    }
    drawing.storeId(PvDbWellKnown::NamedObjectsDictionary, unowned);
}

/// Model space and paper space, which every block table has.
void PvDwgRecover::recoverBlockSpaces()
{
    const auto blocks = database()->getBlockTableId().openObject<PvDbBlockTable>(PvDbOpenMode::Write);
    if (!blocks)
        return;
    const auto ensure = [&](PvDbObjectId reserved, PvStringView name, PvMessage value) {
        if (reserved.openObject<PvDbBlockTableRecord>() || blocks->getAt(name))
            return;
        reportFileDamage(pvMessageText(value), PvMessage::Created, true);
        const auto block = pvCreate<PvDbBlockTableRecord>();
        block->setName(PvString(name));
        blocks->add(block.get());
    };
    ensure(blocks->modelSpaceId(), PvDbSymbolName::kModelSpace, PvMessage::ModelSpace);
    ensure(blocks->paperSpaceId(), PvDbSymbolName::kPaperSpace, PvMessage::PaperSpace);
}

/// An entity that its block does not list, as when a damaged record broke the chain of the block's entities, is
/// appended to the block that it names as its owner.
void PvDwgRecover::attachRemainingEntities(const PvDbObjectIdArray& entities)
{
    std::unordered_set<PvDbStub*> listed;
    const auto blocks = database()->getBlockTableId().openObject<PvDbBlockTable>();
    if (!blocks)
        return;
    for (const PvDbObjectId blockId : blocks->recordIds()) {
        if (const auto block = blockId.openObject<PvDbBlockTableRecord>()) {
            for (const PvDbObjectId id : block->entityContainer()->ids())
                listed.insert(id.stub());
        }
    }
    for (const PvDbObjectId id : entities) {
        if (listed.contains(id.stub()))
            continue;
        try {
            const auto entity = id.safeOpenObject<PvDbEntity>(PvDbOpenMode::Write);
            const auto block = entity->ownerId().openObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
            // The markers of a block's beginning and end are its own, not in its list.
            if (!block || !blocks->has(block->objectId()) || !block->entityContainer()->accepts(*entity))
                continue;
            entity->setGraphicsBuffer({});
            block->appendEntity(entity.get());
        } catch (const PvError&) {
            reportFileDamage(pvFormatMessage(PvMessage::RemainsEntry), PvMessage::Skip);
        }
    }
}
