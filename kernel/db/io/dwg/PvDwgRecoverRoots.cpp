// The root objects of a recovered drawing: its symbol tables, the named objects dictionary, the records that every
// table must list and the spaces of the block table, taken from the objects of the file wherever the file has them.

#include "kernel/db/io/dwg/PvDwgRecover.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbDictionaryWithDefault.h"
#include "kernel/db/objects/PvDbPlaceHolder.h"
#include "kernel/db/objects/mlinestyles/PvDbMlineStyle.h"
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
#include "kernel/layout/PvDbLayouts.h"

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
    recoverStandardDictionaries();
    recoverStandardRecords();
    if (!hadErrors) {
        replaceRecordsOfOtherClasses(*this, database()->storedId(kTableKinds[kVxKind].which));
        return;
    }
    attachRemainingEntities(found.blockEntities);
    repairPaperSpaceLayouts();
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

// The standard dictionaries

void PvDwgRecover::recoverStandardDictionaries()
{
    PvDbDatabase& drawing = *database();
    const auto root = drawing.getNamedObjectsDictionaryId().openObject<PvDbDictionary>();
    if (!root)
        return;
    recoverDictionary(PvDbWellKnown::GroupDictionary, u"ACAD_GROUP", *PvDbDictionary::classDescriptor());
    recoverDictionary(PvDbWellKnown::MLStyleDictionary, u"ACAD_MLINESTYLE", *PvDbDictionary::classDescriptor());
    if (const auto styles = drawing.getMLStyleDictionaryId().openObject<PvDbDictionary>(PvDbOpenMode::Write);
        styles && !styles->getAt(PvDbMlineStyle::kStandardName).openObject()) {
        reportFileDamage(pvMessageText(PvMessage::MLineStyleStandard), PvMessage::Created, true);
        const auto standard = pvCreate<PvDbMlineStyle>();
        standard->setName(PvString(PvDbMlineStyle::kStandardName));
        standard->setStandardElements(drawing.getLinetypeByLayerId());
        styles->remove(PvDbMlineStyle::kStandardName);
        styles->setAt(PvDbMlineStyle::kStandardName, standard);
    }
    // Plot style names, page setups and layouts came with R2000: an older file has them only if it names them.
    const auto isRecovered = [&](PvDbWellKnown which) {
        return version() >= DwgVersion::R2000Beta || drawing.getDictionaryId(which);
    };
    if (isRecovered(PvDbWellKnown::PlotStyleNameDictionary)) {
        ensureClass(*PvDbDictionaryWithDefault::classDescriptor());
        recoverDictionary(PvDbWellKnown::PlotStyleNameDictionary, u"ACAD_PLOTSTYLENAME",
                          *PvDbDictionaryWithDefault::classDescriptor());
        const auto names =
            drawing.getPlotStyleNameDictionaryId().openObject<PvDbDictionaryWithDefault>(PvDbOpenMode::Write);
        if (names && !names->defaultId().openObject()) {
            reportFileDamage(pvMessageText(PvMessage::PlotStyleNormal), PvMessage::Created, true);
            ensureClass(*PvDbPlaceHolder::classDescriptor());
            constexpr PvStringView kNormal = u"Normal";
            names->remove(kNormal);
            names->setDefaultId(names->setAt(kNormal, pvCreate<PvDbPlaceHolder>()));
        }
    }
    constexpr std::pair<PvDbWellKnown, PvStringView> kSheetDictionaries[] = {
        {PvDbWellKnown::PlotSettingsDictionary, u"ACAD_PLOTSETTINGS"},
        {PvDbWellKnown::LayoutDictionary, u"ACAD_LAYOUT"}};
    for (const auto& [which, key] : kSheetDictionaries) {
        if (isRecovered(which))
            recoverDictionary(which, key, *PvDbDictionary::classDescriptor());
    }
}

/// The database's dictionary, else the named objects dictionary's entry, else a new one, which is reported.
void PvDwgRecover::recoverDictionary(PvDbWellKnown which, PvStringView key, const PvRxClass& dictionaryClass)
{
    PvDbDatabase& drawing = *database();
    if (drawing.getDictionaryId(which).openObject<PvDbDictionary>())
        return;
    reportFileDamage(pvFormatMessage(PvMessage::NameWithDetail, PvString(dictionaryClass.name()), PvString(key)),
                     PvMessage::Created, true);
    if (const auto root = drawing.getNamedObjectsDictionaryId().openObject<PvDbDictionary>(PvDbOpenMode::Write))
        root->remove(key);
    drawing.storeId(which, {});
    drawing.getDictionaryId(which, true);
}

// The standard records

void PvDwgRecover::recoverStandardRecords()
{
    PvDbDatabase& drawing = *database();
    const auto check = [&](PvDbWellKnown table) { replaceRecordsOfOtherClasses(*this, drawing.storedId(table)); };
    check(PvDbWellKnown::RegAppTable);
    recoverRegAppAcad();
    for (const PvDbWellKnown table :
         {PvDbWellKnown::TextStyleTable, PvDbWellKnown::UcsTable, PvDbWellKnown::ViewportTable,
          PvDbWellKnown::ViewTable, PvDbWellKnown::LinetypeTable})
        check(table);
    recoverReservedLinetype(PvDbWellKnown::LinetypeByBlock, PvDbSymbolName::kByBlock, PvMessage::LineTypeByBlock);
    recoverReservedLinetype(PvDbWellKnown::LinetypeByLayer, PvDbSymbolName::kByLayer, PvMessage::LineTypeByLayer);
    recoverContinuous();
    check(PvDbWellKnown::LayerTable);
    recoverLayerZero();
    check(PvDbWellKnown::BlockTable);
    recoverBlockSpaces();
    check(PvDbWellKnown::DimStyleTable);
}

void PvDwgRecover::replaceRecordsOfOtherClasses(const PvDbFilerController& controller, PvDbObjectId tableId)
{
    const auto table = tableId.openObject<PvDbSymbolTable>(PvDbOpenMode::Write);
    if (!table)
        return;
    const PvRxClass& recordClass = *table->recordClass();
    const PvString className(recordClass.name());
    bool isReplaced = false;
    for (const PvDbObjectId id : table->recordIds()) {
        const auto record = id.openObject<PvDbSymbolTableRecord>(PvDbOpenMode::Write);
        if (!record || record->isKindOf(&recordClass))
            continue;
        controller.reportFileDamage(pvFormatMessage(PvMessage::InvalidClassTypeOf, record->getName()), className,
                                    className, true);
        const PvDbObjectPtr created = pvCast<PvDbObject>(recordClass.create());
        auto* replacement = pvCast<PvDbSymbolTableRecord>(created.get());
        if (!replacement)
            throw PvError(PvResult::NoClassId);
        replacement->setName(record->getName());
        record->transferIdentityTo(*replacement, false, false);
        replacement->setOwnerId(tableId);
        isReplaced = true;
    }
    if (isReplaced)
        table->forgetNames();
}

PvDbObjectId PvDwgRecover::placeRecord(PvDbObjectId tableId, PvDbSymbolTableRecord& record, PvDbObjectId id)
{
    const auto table = tableId.safeOpenObject<PvDbSymbolTable>(PvDbOpenMode::Write);
    if (!id || id.stub()->object() || id.database() != database())
        return table->add(&record);
    id.stub()->bindObject(record);
    record.setOwnerId(tableId);
    if (!table->has(id))
        table->appendLoaded(id);
    table->forgetNames();
    return id;
}

void PvDwgRecover::recoverRegAppAcad()
{
    PvDbDatabase& drawing = *database();
    const PvDbObjectId tableId = drawing.getRegAppTableId();
    const auto table = tableId.openObject<PvDbSymbolTable>();
    if (!table || table->getAt(PvDbSymbolName::kAcadApp).openObject())
        return;
    reportFileDamage(pvMessageText(PvMessage::RegAppAcad), PvMessage::Created, true);
    const auto record = pvCreate<PvDbRegAppTableRecord>();
    record->setName(PvString(PvDbSymbolName::kAcadApp));
    const PvDbObjectIdArray ids = table->recordIds();
    const PvDbObjectId first = ids.empty() ? PvDbObjectId() : ids.front();
    const PvDbObjectId id = placeRecord(tableId, *record, first.openObject() ? PvDbObjectId() : first);
    // ACAD comes first among the applications.
    tableId.safeOpenObject<PvDbSymbolTable>(PvDbOpenMode::Write)->moveToFront(id);
    drawing.storeId(PvDbWellKnown::RegAppAcad, id);
}

/// ByBlock and ByLayer keep the ids that the header and the entities name, where the file lost their records.
void PvDwgRecover::recoverReservedLinetype(PvDbWellKnown which, PvStringView name, PvMessage value)
{
    PvDbDatabase& drawing = *database();
    const PvDbObjectId tableId = drawing.getLinetypeTableId();
    const auto table = tableId.openObject<PvDbLinetypeTable>();
    if (!table || drawing.storedId(which).openObject())
        return;
    const PvDbObjectId reserved = which == PvDbWellKnown::LinetypeByBlock ? table->byBlockId() : table->byLayerId();
    if (reserved.openObject()) {
        drawing.storeId(which, reserved);
        return;
    }
    reportFileDamage(pvMessageText(value), PvMessage::Created, true);
    const auto linetype = pvCreate<PvDbLinetypeTableRecord>();
    linetype->setName(PvString(name));
    const PvDbObjectId stored = drawing.storedId(which);
    drawing.storeId(which, placeRecord(tableId, *linetype, stored ? stored : reserved));
}

void PvDwgRecover::recoverContinuous()
{
    PvDbDatabase& drawing = *database();
    const PvDbObjectId tableId = drawing.getLinetypeTableId();
    const auto table = tableId.openObject<PvDbLinetypeTable>(PvDbOpenMode::Write);
    if (!table || drawing.storedId(PvDbWellKnown::LinetypeContinuous).openObject())
        return;
    if (const PvDbObjectId found = table->getAt(PvDbSymbolName::kContinuous); found.openObject()) {
        drawing.storeId(PvDbWellKnown::LinetypeContinuous, found);
        return;
    }
    reportFileDamage(pvMessageText(PvMessage::LineTypeContinuous), PvMessage::Created, true);
    constexpr PvStringView kSolidLine = u"Solid line";
    const auto linetype = pvCreate<PvDbLinetypeTableRecord>();
    linetype->setName(PvString(PvDbSymbolName::kContinuous));
    linetype->setDescription(PvString(kSolidLine));
    const PvDbObjectId id = placeRecord(tableId, *linetype, table->getAt(PvDbSymbolName::kContinuous));
    // Continuous comes first among the linetypes.
    table->moveToFront(id);
    drawing.storeId(PvDbWellKnown::LinetypeContinuous, id);
}

/// Layer 0 takes the default plot style name of the drawing, where that is the placeholder that a recovery makes.
void PvDwgRecover::recoverLayerZero()
{
    PvDbDatabase& drawing = *database();
    const PvDbObjectId tableId = drawing.getLayerTableId();
    const auto table = tableId.openObject<PvDbLayerTable>();
    if (!table)
        return;
    const PvDbObjectId found = table->getAt(PvDbSymbolName::kLayerZero);
    if (found.openObject())
        return;
    reportFileDamage(pvMessageText(PvMessage::LayerZero), PvMessage::Created, true);
    const auto layer = pvCreate<PvDbLayerTableRecord>();
    layer->setName(PvString(PvDbSymbolName::kLayerZero));
    if (const auto names = drawing.getPlotStyleNameDictionaryId().openObject<PvDbDictionaryWithDefault>()) {
        if (const PvDbObjectId normal = names->defaultId(); pvCast<PvDbPlaceHolder>(normal.openObject()))
            layer->setPlotStyleNameId(normal);
    }
    const PvDbObjectId id = placeRecord(tableId, *layer, found);
    // Layer 0 comes first among the layers.
    tableId.safeOpenObject<PvDbSymbolTable>(PvDbOpenMode::Write)->moveToFront(id);
    drawing.storeId(PvDbWellKnown::LayerZero, id);
}

/// Model space and paper space, which every block table has; from R2000 on each has a layout, which the layout
/// repair that ends the load makes where the file lost it.
void PvDwgRecover::recoverBlockSpaces()
{
    const auto blocks = database()->getBlockTableId().openObject<PvDbBlockTable>(PvDbOpenMode::Write);
    if (!blocks)
        return;
    const auto ensure = [&](PvDbObjectId reserved, PvStringView name, PvMessage value, PvMessage noLayout) {
        const auto space = reserved.openObject<PvDbBlockTableRecord>();
        if (space || blocks->getAt(name)) {
            if (space && version() >= DwgVersion::R2000Beta && !space->getLayoutId().openObject())
                reportFileDamage(pvMessageText(noLayout), PvMessage::Created, true);
            return;
        }
        reportFileDamage(pvMessageText(value), PvMessage::Created, true);
        const auto block = pvCreate<PvDbBlockTableRecord>();
        block->setName(PvString(name));
        blocks->add(block.get());
    };
    ensure(blocks->paperSpaceId(), PvDbSymbolName::kPaperSpace, PvMessage::PaperSpace,
           PvMessage::PaperSpaceHasNoLayout);
    ensure(blocks->modelSpaceId(), PvDbSymbolName::kModelSpace, PvMessage::ModelSpace,
           PvMessage::ModelSpaceHasNoLayout);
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

/// A sheet's block whose layout the file lost gets a new one, named for the first free number from the count of
/// layouts; the layout repair that ends the load links and numbers it with the others.
void PvDwgRecover::repairPaperSpaceLayouts()
{
    PvDbDatabase& drawing = *database();
    if (version() < DwgVersion::R2000Beta || !drawing.getNamedObjectsDictionaryId().openObject<PvDbDictionary>())
        return;
    const auto blocks = drawing.getBlockTableId().openObject<PvDbBlockTable>();
    if (!blocks)
        return;
    for (const PvDbObjectId id : blocks->recordIds()) {
        // The blocks of the other sheets are named for the active one, with a number.
        const auto block = id.openObject<PvDbBlockTableRecord>();
        constexpr PvStringView kSheetPrefix = PvDbSymbolName::kPaperSpace;
        if (!block || id == drawing.getPaperSpaceId() ||
            !pvEqualsNoCase(PvStringView(block->getName()).substr(0, kSheetPrefix.size()), kSheetPrefix))
            continue;
        const auto layouts = drawing.getLayoutDictionaryId(true).safeOpenObject<PvDbDictionary>();
        const PvDbObjectId layoutId = block->getLayoutId();
        if (layoutId.openObject() && layouts->has(layoutId))
            continue;
        auto number = static_cast<int>(pvDbCountLayouts(drawing));
        while (layouts->has(pvFormatMessage(PvMessage::LayoutName, number)))
            ++number;
        pvCreatePaperLayout(drawing, id, number);
    }
}
