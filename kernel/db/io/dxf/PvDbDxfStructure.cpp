// The sections that build a drawing's structure: TABLES, BLOCKS and ENTITIES, and the records that an R12 file may
// leave out.
#include "kernel/db/PvDbError.h"
#include "kernel/db/PvDbStub.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/blocks/PvDbBlockBegin.h"
#include "kernel/db/blocks/PvDbBlockEnd.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/io/dxf/DxfBlockNames.h"
#include "kernel/db/io/dxf/PvDbDxfLoader.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTableRecord.h"
#include "kernel/db/tables/linetypes/PvDbLinetypeTableRecord.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/runtime/PvMessage.h"
#include "kernel/runtime/modules/PvRxClassDictionary.h"

#include <algorithm>
#include <array>

namespace {

constexpr int kName = 2;

struct TableKind {
    PvStringView dxfName;
    PvDbWellKnown which;
    PvStringView className;
};

constexpr std::array kTables = {
    TableKind{u"VPORT", PvDbWellKnown::ViewportTable, u"AcDbViewportTable"},
    TableKind{u"LTYPE", PvDbWellKnown::LinetypeTable, u"AcDbLinetypeTable"},
    TableKind{u"LAYER", PvDbWellKnown::LayerTable, u"AcDbLayerTable"},
    TableKind{u"STYLE", PvDbWellKnown::TextStyleTable, u"AcDbTextStyleTable"},
    TableKind{u"VIEW", PvDbWellKnown::ViewTable, u"AcDbViewTable"},
    TableKind{u"UCS", PvDbWellKnown::UcsTable, u"AcDbUCSTable"},
    TableKind{u"APPID", PvDbWellKnown::RegAppTable, u"AcDbRegAppTable"},
    TableKind{u"DIMSTYLE", PvDbWellKnown::DimStyleTable, u"AcDbDimStyleTable"},
    TableKind{u"BLOCK_RECORD", PvDbWellKnown::BlockTable, u"AcDbBlockTable"},
};

const TableKind* findTableKind(PvStringView dxfName)
{
    const auto found = std::ranges::find(kTables, dxfName, &TableKind::dxfName);
    return found == kTables.end() ? nullptr : &*found;
}

const TableKind& tableKindOf(PvDbWellKnown which)
{
    return *std::ranges::find(kTables, which, &TableKind::which);
}

/// The codes that sloppy exporters leave between two entities, which mean nothing there.
constexpr std::array kStrayCodes = {5, 6, 8, 38, 39, 48, 60, 62, 67, 284, 347, 348, 370, 390, 410, 420, 430};

PvString upperCased(PvString text)
{
    text.makeUpper();
    return text;
}

/// The table that the database keeps under `which`, made when it has none.
PvSmartPtr<PvDbSymbolTable> openOrCreateTable(PvDbDatabase& database, PvDbWellKnown which, PvDbHandle handle = {})
{
    if (const PvDbObjectId id = database.storedId(which); !id.isErased())
        return id.openObject<PvDbSymbolTable>(PvDbOpenMode::Write);

    const auto table = pvCast<PvDbSymbolTable>(pvCreateObjectByName(tableKindOf(which).className));
    if (!table)
        return nullptr;
    if (!handle.isNull() && database.getObjectId(handle).stub() && database.getObjectId(handle).stub()->object())
        handle = {};
    database.storeId(which, database.addPvDbObject(table.get(), {}, handle));
    return table;
}

/// The record of that name, made and added when the table lacks it.
PvDbObjectId ensureRecord(PvDbSymbolTable& table, PvStringView name)
{
    if (const PvDbObjectId id = table.getAt(name))
        return id;
    const auto record = pvCast<PvDbSymbolTableRecord>(table.recordClass()->create());
    if (!record)
        return {};
    record->setName(PvString(name));
    return table.add(record.get());
}

/// The record of that name when the table has just been given it; null when it had one already.
template <class Record>
PvSmartPtr<Record> ensureNew(PvDbDatabase& database, PvDbWellKnown which, PvStringView name)
{
    const auto table = openOrCreateTable(database, which);
    if (!table || table->getAt(name))
        return nullptr;
    return ensureRecord(*table, name).template openObject<Record>(PvDbOpenMode::Write);
}

/// The height of the last text that was written in a style, for a new drawing in inches.
constexpr double kStandardPriorSize = 0.2;

} // namespace

// TABLES

void PvDbDxfLoader::readTables()
{
    while (nextSectionRecordIs(u"TABLE")) {
        bool hasName = false;
        while (!hasName && !m_filer->atEndOfObject())
            hasName = m_filer->nextItem() == kName;
        const PvString tableName = hasName ? upperCased(m_filer->readString()) : PvString();
        const PvDbHandle handle = objectHandle();

        if (const auto table = tableForName(tableName, handle)) {
            m_filer->setCurrentObject(table->objectId());
            table->dxfIn(*m_filer);
            readTableRecords(*table);
            continue;
        }
        if (PvDbAuditInfo* info = auditInfo()) {
            info->reportRepaired(pvMessageText(PvMessage::Database),
                                 pvFormatMessage(PvMessage::UnknownSymbolTable, tableName),
                                 pvMessageText(PvMessage::Invalid), pvMessageText(PvMessage::Ignored));
        }
        while (!(m_filer->nextItem() == 0 && m_filer->readStringIsNoCase(u"ENDTAB"))) {
        }
    }
}

/// Null for a table that is none of the nine, or whose class this program does not have.
PvSmartPtr<PvDbSymbolTable> PvDbDxfLoader::tableForName(PvStringView tableName, PvDbHandle handle)
{
    const TableKind* kind = findTableKind(tableName);
    if (!kind)
        return nullptr;
    auto table = openOrCreateTable(*database(), kind->which, handle);
    if (!table)
        database()->warning(pvFormatMessage(PvMessage::ClassIsMissing, kind->className));
    return table;
}

/// The records up to and including ENDTAB, each entered by the table's own rules. A file that comes with an external
/// reference may hold records of the drawing that it refers to, which are not kept.
void PvDbDxfLoader::readTableRecords(PvDbSymbolTable& table)
{
    const bool dropsDependent = table.dropsDependentRecords(*m_filer);
    const bool isBlockTable = table.objectId() == database()->getBlockTableId();
    for (;;) {
        if (m_filer->peekItem() != 0)
            throw PvError(PvResult::InvalidGroupCode);
        if (nextRecordIs(u"ENDTAB")) {
            m_filer->nextItem();
            passOverRecord();
            return;
        }
        if (nextRecordIs(u"TABLE") || nextRecordIs(u"ENDSEC"))
            return;

        const auto record = pvCast<PvDbSymbolTableRecord>(loadObject());
        passOverRecord();
        if (!record || !table.isValidRecordClass(record->rxClass()))
            continue;
        if (dropsDependent && record->isDependent()) {
            record->erase();
            continue;
        }
        // The table may rename the record; the file goes on calling it by the name it gave.
        const PvString nameInFile = record->getName();
        table.addFromDxf(*record, *m_filer);
        if (isBlockTable && table.has(record->objectId()))
            pvDbNoteFileBlockName(*database(), nameInFile, record->objectId());
    }
}

// BLOCKS

void PvDbDxfLoader::readBlocks()
{
    if (database()->getBlockTableId().isErased())
        findRoomForOwnHandles();
    openOrCreateTable(*database(), PvDbWellKnown::BlockTable);
    while (nextSectionRecordIs(u"BLOCK")) {
        PvDbObjectId knownBlock;
        PvDbHandle handle;
        if (version() > DwgVersion::R12) {
            handle = objectHandle();
        } else {
            knownBlock = pvDbFindSymbol(database()->getBlockTableId(), peekBlockName());
            handle = database()->nextHandle();
        }
        if (database()->getObjectId(handle).stub() && database()->getObjectId(handle).stub()->object())
            handle = database()->nextHandle();

        const auto begin = pvCreate<PvDbBlockBegin>();
        const PvDbObjectId beginId = database()->addPvDbObject(begin.get(), knownBlock, handle);
        m_filer->setCurrentObject(beginId);
        try {
            begin->dxfIn(*m_filer);
        } catch (const PvError& error) {
            // Nothing can refer to a block without a name.
            if (error.code() != PvResult::EmptyRecordName)
                throw;
            m_filer->reportRepair(pvMessageText(PvMessage::RecordNameIsEmpty), pvMessageText(PvMessage::Invalid),
                                  pvMessageText(PvMessage::Removed));
            beginId.stub()->detachObject();
            beginId.stub()->set(PvDbStub::Flag::Erased);
            passOverBlock();
            continue;
        }
        const auto block = begin->ownerId().openObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
        if (!block)
            throw PvError(PvResult::BadDxfSequence);
        pvDbNoteFileBlockName(*database(), begin->name(), block->objectId());
        passOverRecord();
        readBlockEntities(*block);
    }
}

/// The records of a block that is left out, up to and including its ENDBLK.
void PvDbDxfLoader::passOverBlock()
{
    for (;;) {
        passOverRecord();
        if (atBlockOrSectionEnd())
            return;
        m_filer->nextItem();
        if (m_filer->readStringIsNoCase(u"ENDBLK")) {
            passOverRecord();
            return;
        }
    }
}

void PvDbDxfLoader::readBlockEntities(PvDbBlockTableRecord& block)
{
    for (;;) {
        if (m_filer->peekItem() != 0)
            throw PvError(PvResult::InvalidGroupCode);
        if (nextRecordIs(u"ENDBLK")) {
            m_filer->nextItem();
            const auto end = pvCreate<PvDbBlockEnd>();
            const PvDbHandle handle = objectHandle();
            const bool isTaken =
                database()->getObjectId(handle).stub() && database()->getObjectId(handle).stub()->object();
            const PvDbObjectId endId =
                database()->addPvDbObject(end.get(), block.objectId(), isTaken ? database()->nextHandle() : handle);
            m_filer->setCurrentObject(endId);
            end->dxfIn(*m_filer);
            end->id()->setOwner(block.id());
            block.setBlockEnd(*end);
            passOverRecord();
            return;
        }
        if (atBlockOrSectionEnd())
            return;

        if (const auto entity = loadEntity(NonEntity::LeftOut)) {
            entity->id()->setOwner(nullptr);
            appendToBlock(block, *entity);
        }
    }
}

/// An entity that the block refuses is reported and left out.
void PvDbDxfLoader::appendToBlock(PvDbBlockTableRecord& block, PvDbEntity& entity)
{
    try {
        block.appendEntity(&entity);
    } catch (const PvError& error) {
        if (error.code() != PvResult::IllegalEntityType)
            throw;
        const PvString text = pvFormatMessage(PvMessage::InvalidSubentityType, pvDbObjectName(&entity));
        if (PvDbAuditInfo* info = auditInfo()) {
            info->reportRepaired(pvDbObjectName(&block), text, pvMessageText(PvMessage::Invalid),
                                 pvMessageText(PvMessage::Removed));
        } else {
            database()->warning(text);
        }
    }
}

/// The next object with what follows it in the file, if it is an entity. A skipped object gives null, and takes
/// along the vertices, attributes and sequence end that follow it; so does an object that is not an entity, unless
/// it is refused (NotThatKindOfClass).
PvSmartPtr<PvDbEntity> PvDbDxfLoader::loadEntity(NonEntity nonEntity)
{
    const PvDbObjectPtr object = loadObject();
    passOverRecord();
    auto entity = pvCast<PvDbEntity>(object);
    if (object && !entity && nonEntity == NonEntity::Refused)
        throw PvError_NotThatKindOfClass(object->rxClass(), PvDbEntity::classDescriptor());
    if (!entity) {
        while (nextRecordIs(u"VERTEX") || nextRecordIs(u"ATTRIB") || nextRecordIs(u"SEQEND")) {
            m_filer->nextItem();
            passOverRecord();
        }
        return nullptr;
    }
    readSequence(*entity);
    return entity;
}

/// Vertices follow a polyline, and attributes an insert that announces them, each up to a SEQEND.
void PvDbDxfLoader::readSequence(PvDbEntity& owner)
{
    PvEntityContainer* container = owner.entityContainer();
    PvEntitySeqEndContainer* sequence = container ? container->asSequence() : nullptr;
    if (!sequence)
        return;
    const auto* reference = pvCast<PvDbBlockReference>(&owner);
    if (reference && !reference->attributesFollow())
        return;

    const PvStringView member = reference ? u"ATTRIB" : u"VERTEX";
    for (;;) {
        if (nextRecordIs(u"SEQEND")) {
            if (const auto end = pvCast<PvDbSequenceEnd>(loadObject()))
                sequence->setSeqEnd(*end);
            passOverRecord();
            return;
        }
        if (!nextRecordIs(member))
            return;
        const auto entity = pvCast<PvDbEntity>(loadObject());
        passOverRecord();
        if (!entity)
            continue;
        if (!sequence->accepts(*entity)) {
            m_filer->setCurrentObject(owner.objectId());
            m_filer->reportRepair(pvFormatMessage(PvMessage::InvalidSubentityType, pvDbObjectName(entity.get())),
                                  pvMessageText(PvMessage::Invalid), pvMessageText(PvMessage::Removed));
            // A member that the file gave no handle has no id to give up.
            if (PvDbStub* const id = entity->id()) {
                id->detachObject();
                id->set(PvDbStub::Flag::Erased);
            }
            continue;
        }
        sequence->appendEntity(entity.get());
    }
}

// ENTITIES

void PvDbDxfLoader::readEntities()
{
    const auto paperSpace = openSpace(false);
    if (!paperSpace)
        throw PvError(PvResult::InvalidDrawing);
    // A file that names no model space still tells which block it is: the one that its entities belong to.
    const auto modelSpace =
        hasModelSpace() ? openSpace(true) : adoptModelSpace(peekModelSpaceOwner(paperSpace->objectId()));
    if (!modelSpace)
        throw PvError(PvResult::InvalidDrawing);

    for (;;) {
        if (const int code = m_filer->peekItem(); code != 0) {
            if (std::ranges::find(kStrayCodes, code) == kStrayCodes.end())
                throw PvError(PvResult::InvalidGroupCode);
            m_filer->nextItem();
            continue;
        }
        if (nextRecordIs(u"ENDSEC")) {
            m_filer->nextItem();
            return;
        }

        const auto entity = loadEntity(NonEntity::Refused);
        if (!entity)
            continue;
        const PvDbObjectId owner = entity->ownerId();
        if (owner == paperSpace->objectId()) {
            appendToBlock(*paperSpace, *entity);
            continue;
        }
        if (owner != modelSpace->objectId()) {
            reportForeignOwner(*entity, modelSpace->objectId());
            entity->id()->setOwner(nullptr);
        }
        appendToBlock(*modelSpace, *entity);
    }
}

void PvDbDxfLoader::reportForeignOwner(const PvDbEntity& entity, PvDbObjectId modelSpace)
{
    PvDbAuditInfo* info = auditInfo();
    if (!info)
        return database()->warning(PvResult::InvalidOwnerObject, entity.objectId());
    info->reportRepaired(
        pvDbObjectName(&entity), pvFormatMessage(PvMessage::OwnerId, pvDbObjectIdName(entity.ownerId())),
        pvMessageText(PvMessage::Invalid), pvFormatMessage(PvMessage::SetToText, pvDbObjectIdName(modelSpace)));
}

bool PvDbDxfLoader::hasModelSpace()
{
    PvDbDatabase& database = *this->database();
    if (!database.storedId(PvDbWellKnown::ModelSpace).isErased())
        return true;
    const auto table = database.getBlockTableId().openObject<PvDbBlockTable>(PvDbOpenMode::Read);
    return table && !table->modelSpaceId().isErased();
}

/// The owner that the first entity of the section outside the paper space names, if it names one; null when the
/// section has none. The filer stays where it was.
PvDbObjectId PvDbDxfLoader::peekModelSpaceOwner(PvDbObjectId paperSpace)
{
    constexpr int kOwnerCode = 330;
    constexpr int kApplicationGroupCode = 102;
    const std::uint64_t start = m_filer->tell();
    const auto passOverGroups = [&] {
        while (m_filer->peekItem() != 0 && m_filer->peekItem() != PvDbDxfFiler::kEndOfItems)
            m_filer->nextItem();
    };
    PvDbObjectId owner;
    passOverGroups();
    while (!nextRecordIs(u"ENDSEC") && !nextRecordIs(u"EOF") && m_filer->peekItem() == 0) {
        m_filer->nextItem();
        bool inApplicationGroup = false;
        PvDbHandle handle;
        for (int code = m_filer->peekItem(); code != 0 && code != PvDbDxfFiler::kEndOfItems;
             code = m_filer->peekItem()) {
            m_filer->nextItem();
            if (code == kApplicationGroupCode) {
                inApplicationGroup = m_filer->readString().startsWith(u"{");
            } else if (code == kOwnerCode && !inApplicationGroup) {
                handle = m_filer->readHandle();
                break;
            }
        }
        passOverGroups();
        owner = handle.isNull() ? PvDbObjectId() : database()->getObjectId(handle);
        if (owner != paperSpace)
            break;
        owner = PvDbObjectId();
    }
    m_filer->seek(start);
    return owner;
}

/// The block that the first entity of model space names as its owner becomes model space, when the file gave it an
/// empty block of its own; otherwise the loader adds model space.
PvSmartPtr<PvDbBlockTableRecord> PvDbDxfLoader::adoptModelSpace(PvDbObjectId owner)
{
    PvDbDatabase& database = *this->database();
    const auto table = database.getBlockTableId().openObject<PvDbBlockTable>(PvDbOpenMode::Write);
    const auto block = owner.openObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
    if (table && block && table->has(owner) && !block->isFromExternalReference() && block->newIterator().done()) {
        table->adoptAsModelSpace(owner);
        return block;
    }
    return openSpace(true);
}

/// Model space or the paper space, added when the file has not given it. R12 files name them their own way.
PvSmartPtr<PvDbBlockTableRecord> PvDbDxfLoader::openSpace(bool isModelSpace)
{
    PvDbDatabase& database = *this->database();
    const PvDbWellKnown which = isModelSpace ? PvDbWellKnown::ModelSpace : PvDbWellKnown::PaperSpace;
    if (const PvDbObjectId id = database.storedId(which); !id.isErased())
        return id.openObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);

    findRoomForOwnHandles();
    const auto table = pvCast<PvDbBlockTable>(openOrCreateTable(database, PvDbWellKnown::BlockTable));
    if (!table)
        return nullptr;
    PvDbObjectId id = isModelSpace ? table->modelSpaceId() : table->paperSpaceId();
    if (id.isErased()) {
        const bool isR12 = database.originalFileVersion() <= DwgVersion::R12;
        const PvStringView name = isModelSpace ? (isR12 ? u"$MODEL_SPACE" : PvDbBlockTableRecord::kModelSpaceName)
                                               : (isR12 ? u"$PAPER_SPACE" : PvDbBlockTableRecord::kPaperSpaceName);
        id = table->getAt(name);
        if (id.isErased()) {
            const auto block = pvCreate<PvDbBlockTableRecord>();
            block->setNameFromFile(PvString(name), database.originalFileVersion());
            id = table->add(block.get());
        }
    }
    database.storeId(which, id);
    return id.openObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
}

// Defaults of R12 files

/// Sloppy files may leave out any table, and model space or the paper space.
void PvDbDxfLoader::ensureTables()
{
    for (const TableKind& kind : kTables)
        openOrCreateTable(*database(), kind.which);
    openSpace(true);
    openSpace(false);
}

/// What an R12 file may leave out, and every drawing has: the tables, layer "0", text style and dimension style
/// "Standard", linetype "Continuous" and the application "ACAD".
void PvDbDxfLoader::createR12DefaultRecords()
{
    PvDbDatabase& database = *this->database();
    ensureTables();

    const auto ensure = [&](PvDbWellKnown which, PvStringView name) -> PvDbObjectId {
        const auto table = openOrCreateTable(database, which);
        return table ? ensureRecord(*table, name) : PvDbObjectId();
    };
    ensure(PvDbWellKnown::LayerTable, u"0");
    ensure(PvDbWellKnown::RegAppTable, u"ACAD");
    if (const auto style = ensureNew<PvDbTextStyleTableRecord>(database, PvDbWellKnown::TextStyleTable, u"Standard")) {
        style->setXScale(1.0);
        style->setPriorSize(kStandardPriorSize);
        style->setFileName(u"txt");
    }
    if (const auto linetype = ensureNew<PvDbLinetypeTableRecord>(database, PvDbWellKnown::LinetypeTable, u"Continuous"))
        linetype->setDescription(u"Solid line");
    database.storeId(PvDbWellKnown::LinetypeContinuous, pvDbFindSymbol(database.getLinetypeTableId(), u"Continuous"));

    if (const auto styles = openOrCreateTable(database, PvDbWellKnown::DimStyleTable)) {
        PvDbObjectId style = styles->getAt(u"Standard");
        if (style.isErased()) {
            const PvDbObjectIdArray ids = styles->recordIds();
            style = ids.empty() ? newStandardDimStyle(*styles) : ids.front();
        }
        database.header().stored().DIMSTYLE = style;
    }
}

/// With the imperial defaults, and the text style "Standard" for its text.
PvDbObjectId PvDbDxfLoader::newStandardDimStyle(PvDbSymbolTable& styles)
{
    const PvDbObjectId id = ensureRecord(styles, u"Standard");
    if (const auto style = id.openObject<PvDbDimStyleTableRecord>(PvDbOpenMode::Write)) {
        PvDbDimVars vars = style->dimVars();
        vars.dimtxsty = pvDbFindSymbol(database()->getTextStyleTableId(), u"Standard");
        style->setDimVars(vars);
    }
    return id;
}

// Reading ahead

/// The first group 2 of the record at hand; the filer stays where it was.
PvString PvDbDxfLoader::peekBlockName()
{
    const std::uint64_t start = m_filer->tell();
    PvString name;
    while (!m_filer->atEndOfSubclass()) {
        if (m_filer->nextItem() == kName) {
            name = m_filer->readString();
            break;
        }
    }
    m_filer->seek(start);
    return name;
}

/// Whether the next record begins another block or ends the section or the file, where a block that lacks its ENDBLK
/// ends. Takes nothing.
bool PvDbDxfLoader::atBlockOrSectionEnd()
{
    return nextRecordIs(u"BLOCK") || nextRecordIs(u"ENDSEC") || nextRecordIs(u"EOF");
}

/// Whether the next group is a group 0 with that name, in any letter case. Takes nothing.
bool PvDbDxfLoader::nextRecordIs(PvStringView dxfName)
{
    if (m_filer->peekItem() != 0)
        return false;
    m_filer->nextItem();
    const bool is = m_filer->readStringIsNoCase(dxfName);
    m_filer->pushBackItem();
    return is;
}
