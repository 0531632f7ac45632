#include "kernel/db/tables/PvDbSymbolTable.h"

#include "kernel/db/PvDbClasses.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/tables/PvDbSymbolNames.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/runtime/PvMessage.h"

#include <unordered_set>

PV_DEFINE_CLASS(PvDbSymbolTable, .name = u"AcDbSymbolTable", .isAbstract = true);

namespace {

constexpr PvStringView kTableSubclass = u"AcDbSymbolTable";
constexpr PvStringView kEndOfTable = u"ENDTAB";

bool keepsDependentRecords(const PvDbDatabase* database)
{
    return !database || database->header().getVISRETAIN();
}

/// The next record of a DXF table, made resident under its handle; null for one of an unknown kind, which is passed
/// over. The filer stands before the record's group 0.
PvSmartPtr<PvDbSymbolTableRecord> readDxfRecord(PvDbDxfFiler& filer, const PvDbSymbolTable& table)
{
    const std::uint64_t start = filer.tell();
    filer.nextItem();
    const PvString type = filer.readString();
    const PvRxClass* rxClass = table.recordClass();
    if (!pvEqualsNoCase(type, rxClass->dxfName())) {
        rxClass = pvDbClassByDxfName(type);
        if (!rxClass || !rxClass->isDerivedFrom(PvDbObject::classDescriptor())) {
            filer.skipFields();
            while (!filer.atEndOfObject())
                filer.nextItem();
            return nullptr;
        }
    }
    auto object = pvCast<PvDbObject>(rxClass->create());
    if (!object)
        throw PvError(PvResult::NotThatKindOfClass);
    const PvDbHandle handle = filer.findGroup(5) || filer.findGroup(105) ? filer.readHandle() : PvDbHandle();
    filer.seek(start);
    filer.nextItem();
    PvDbDatabase& database = *table.database();
    if (handle.isNull() || database.getObjectId(handle).isValid())
        database.addPvDbObject(object.get(), table.objectId());
    else
        database.addPvDbObject(object.get(), table.objectId(), handle);
    object->dxfIn(filer);
    auto record = pvCast<PvDbSymbolTableRecord>(object);
    if (!record) {
        object->erase();
        throw PvError(PvResult::NotThatKindOfClass);
    }
    return record;
}

} // namespace

// Lookups

PvDbObjectId PvDbSymbolTable::getAt(PvStringView name, bool getErased) const
{
    checkReadAccess();
    const std::optional<std::size_t> position = m_index.find(name, getErased);
    return position ? m_index.ids()[*position] : PvDbObjectId();
}

bool PvDbSymbolTable::has(PvStringView name) const
{
    return !getAt(name).isNull();
}

bool PvDbSymbolTable::has(PvDbObjectId id) const
{
    checkReadAccess();
    if (!id)
        return false;
    const std::span<const PvDbObjectId> reserved = reservedIds();
    return m_index.find(id) || std::ranges::find(reserved, id) != reserved.end();
}

PvDbObjectIdArray PvDbSymbolTable::recordIds() const
{
    checkReadAccess();
    PvDbObjectIdArray ids;
    ids.reserve(m_index.size() + 2);
    for (const PvDbObjectId id : reservedIds()) {
        if (!id.isErased())
            ids.push_back(id);
    }
    for (const PvDbObjectId id : m_index.ids()) {
        if (!id.isErased())
            ids.push_back(id);
    }
    return ids;
}

PvDbSymbolTableIterator PvDbSymbolTable::newIterator(bool atBeginning, bool skipErased) const
{
    checkReadAccess();
    return PvDbSymbolTableIterator(*this, atBeginning, skipErased);
}

PvDbObjectId PvDbSymbolTable::idAt(int index) const
{
    checkReadAccess();
    if (index < 0 || static_cast<std::size_t>(index) >= m_index.size())
        throw PvError(PvResult::InvalidIndex);
    return m_index.ids()[static_cast<std::size_t>(index)];
}

PvString PvDbSymbolTable::nameAt(int index) const
{
    return pvDbGetSymbolName(idAt(index));
}

int PvDbSymbolTable::indexOf(PvDbObjectId id) const
{
    checkReadAccess();
    const std::optional<std::size_t> position = m_index.find(id);
    return position ? static_cast<int>(*position) : -1;
}

int PvDbSymbolTable::indexOf(PvStringView name) const
{
    checkReadAccess();
    const std::optional<std::size_t> position = m_index.find(name);
    return position ? static_cast<int>(*position) : -1;
}

// Adding

void PvDbSymbolTable::checkRecordClass(const PvDbSymbolTableRecord* record) const
{
    if (!record)
        throw PvError(PvResult::InvalidInput);
    if (!isValidRecordClass(record->rxClass()))
        throw PvError(PvResult::NotThatKindOfClass);
}

PvDbObjectId PvDbSymbolTable::add(PvDbSymbolTableRecord* record)
{
    if (!isDBRO())
        throw PvError(PvResult::NoDatabase);
    checkRecordClass(record);
    const PvString& name = record->getName();
    if (name.isEmpty())
        throw PvError(PvResult::EmptyRecordName);
    checkWriteAccess();
    if (requiresUniqueName(record)) {
        if (const PvDbObjectId holder = getAt(PvStringView(name)); holder && holder != record->id())
            throw PvError_DuplicateRecordName(holder);
    }
    return addUnchecked(*record);
}

PvDbObjectId PvDbSymbolTable::addUnchecked(PvDbSymbolTableRecord& record)
{
    const PvDbObjectId id = adopt(record);
    if (!m_index.find(id))
        m_index.append(id);
    return id;
}

PvDbObjectId PvDbSymbolTable::adopt(PvDbSymbolTableRecord& record)
{
    if (!isDBRO())
        throw PvError(PvResult::NoDatabase);
    if (record.isDBRO())
        record.setOwnerId(objectId());
    else
        database()->addPvDbObject(&record, objectId());
    return record.objectId();
}

void PvDbSymbolTable::appendLoaded(PvDbObjectId id)
{
    m_index.append(id);
}

void PvDbSymbolTable::moveToFront(PvDbObjectId id)
{
    const std::optional<std::size_t> position = m_index.find(id);
    if (!position || *position == 0)
        return;
    checkWriteAccess();
    const PvDbObjectId first = m_index.ids()[0];
    m_index.replace(*position, first);
    m_index.replace(0, id);
}

// DWG

void PvDbSymbolTable::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    const std::size_t count = filer.readCount(PvMinBits::Id);
    PvDbObjectIdArray ids;
    ids.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        ids.push_back(filer.readSoftOwnershipId());
    if (filer.isFileFiler()) {
        while (!ids.empty() && !ids.back())
            ids.pop_back();
    }
    m_index.assign(std::move(ids));
}

void PvDbSymbolTable::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbObject::writeDwgFields(filer);
    filer.writeCount(m_index.size());
    const bool dropsDependent = dropsDependentRecords(filer);
    for (const PvDbObjectId id : m_index.ids()) {
        if (!dropsDependent) {
            filer.writeSoftOwnershipId(id);
            continue;
        }
        PvDbObjectPtr object;
        id.openObject(object);
        if (object && !object->isKindOf<PvDbSymbolTableRecord>())
            throw PvError_WithId(PvResult::NotThatKindOfClass, id);
        const auto* record = static_cast<const PvDbSymbolTableRecord*>(object.get());
        filer.writeSoftOwnershipId(record && !record->isDependent() ? id : PvDbObjectId());
    }
}

bool PvDbSymbolTable::dropsDependentRecords(const PvDbFiler& filer) const
{
    return filer.isFileFiler() && !keepsDependentRecords(database());
}

// DXF

void PvDbSymbolTable::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    if (filer.hasSubclass(kTableSubclass)) {
        for (const int code : filer.groups(kTableSubclass))
            static_cast<void>(code);
    }
}

void PvDbSymbolTable::writeDxfFields(PvDbDxfFiler& filer) const
{
    filer.writeString(2, dxfTableName());
    PvDbObject::writeDxfFields(filer);
    filer.writeSubclassName(kTableSubclass);
    filer.writeInt16(70, static_cast<std::int16_t>(m_index.size()));
}

void PvDbSymbolTable::writeDxfFieldsR12(PvDbDxfFiler& filer) const
{
    filer.writeString(2, dxfTableName());
    filer.writeInt16(70, static_cast<std::int16_t>(m_index.size()));
}

void PvDbSymbolTable::dxfOut(PvDbDxfFiler& filer) const
{
    checkReadAccess();
    PvDbObject::dxfOut(filer);
    if (!filer.isFileFiler())
        return;
    const bool dropsDependent = dropsDependentRecords(filer);
    for (PvDbSymbolTableIterator walk = newIterator(); !walk.done(); walk.step()) {
        const PvDbSymbolTableRecordPtr record = walk.getRecord();
        if (record && savesToDxf(*record, filer) && !(dropsDependent && record->isDependent()))
            record->dxfOut(filer);
    }
    filer.writeString(0, kEndOfTable);
}

bool PvDbSymbolTable::savesToDxf(const PvDbSymbolTableRecord&, const PvDbDxfFiler&) const
{
    return true;
}

void PvDbSymbolTable::dxfIn(PvDbDxfFiler& filer)
{
    checkWriteAccess();
    PvDbObject::dxfIn(filer);
    // Other filers carry the table object alone, as `dxfOut` gives it to them; a loader reads the records itself.
    if (!filer.isFileFiler() || filer.controller())
        return;
    const bool dropsDependent = dropsDependentRecords(filer);
    for (;;) {
        filer.skipFields();
        while (!filer.atEndOfObject())
            filer.nextItem();
        if (filer.nextItem() != 0)
            throw PvError(PvResult::BadDxfSequence);
        if (filer.readString() == kEndOfTable)
            return;
        filer.pushBackItem();
        const PvDbSymbolTableRecordPtr record = readDxfRecord(filer, *this);
        if (!record)
            continue;
        if (dropsDependent && record->isDependent()) {
            record->erase();
            continue;
        }
        addFromDxf(*record, filer);
    }
}

void PvDbSymbolTable::addFromDxf(PvDbSymbolTableRecord& record, PvDbDxfFiler& filer)
{
    try {
        add(&record);
    } catch (const PvError_DuplicateRecordName& duplicate) {
        if (filer.version() > DwgVersion::R12) {
            reportFromDxf(record, filer, pvFormatMessage(PvMessage::DuplicateRecordName, record.getName()),
                          pvMessageText(PvMessage::Ignored));
        } else if (const auto existing = duplicate.id().openObject(PvDbOpenMode::Write)) {
            existing->copyFrom(record);
        }
        record.erase();
    } catch (const PvError& error) {
        if (error.code() != PvResult::EmptyRecordName)
            throw;
        reportFromDxf(record, filer, pvMessageText(PvMessage::RecordNameIsEmpty), pvMessageText(PvMessage::Ignored));
        record.erase();
    }
}

void PvDbSymbolTable::reportFromDxf(const PvDbSymbolTableRecord& record, const PvDbFiler& filer, PvStringView problem,
                                    PvStringView outcome) const
{
    // The record is left out whether or not the audit fixes errors.
    if (PvDbAuditInfo* info = filer.auditInfo()) {
        info->reportRepaired(pvDbObjectName(&record), problem, pvMessageText(PvMessage::Invalid), outcome);
        return;
    }
    database()->warning(pvDbObjectName(&record) + u": " + problem + u" - " + outcome);
}

// Conversion

void PvDbSymbolTable::doDecomposeForSave(const PvDbConversion& to)
{
    PvDbObject::doDecomposeForSave(to);
    for (const PvDbObjectId id : recordIds()) {
        if (const auto record = id.openObject(PvDbOpenMode::Write)) {
            record->decomposeForSave(to);
            record->downgradeToRead();
        }
    }
}

void PvDbSymbolTable::doComposeForLoad(const PvDbConversion& from)
{
    PvDbObject::doComposeForLoad(from);
    if (database()->file().recoverInfo)
        return;
    for (const PvDbObjectId id : recordIds()) {
        if (const auto record = id.openObject(PvDbOpenMode::Write))
            record->composeForLoad(from);
    }
}

// Audit

void PvDbSymbolTable::doAudit(PvDbAuditInfo& info)
{
    PvDbObject::doAudit(info);
    auditEntries(info);
    if (requiresUniqueName(nullptr))
        auditUniqueNames(info);
}

/// Every item is a live record of this table's kind, listed once.
void PvDbSymbolTable::auditEntries(PvDbAuditInfo& info)
{
    std::unordered_set<PvDbObjectId> met;
    const std::size_t count = m_index.size();
    for (std::size_t position = 0; position < count; ++position) {
        const PvDbObjectId id = m_index.ids()[position];
        if (!id || id.isErased())
            continue;
        if (!met.insert(id).second) {
            if (info.report(this, pvFormatMessage(PvMessage::MultipleEntriesOfReference, pvDbObjectIdName(id)),
                            pvMessageText(PvMessage::Invalid), pvMessageText(PvMessage::Removed))) {
                upgradeToWrite();
                checkWriteAccess();
                m_index.replace(position, {});
            }
            continue;
        }
        PvDbObjectPtr object;
        id.openObject(object);
        if (object && isValidRecordClass(object->rxClass())) {
            auto& record = static_cast<PvDbSymbolTableRecord&>(*object);
            record.auditXrefDependence(info);
            record.auditName(info);
            continue;
        }
        const PvString name = object ? pvDbObjectName(object.get()) : pvDbObjectIdName(id);
        if (info.report(this, pvFormatMessage(PvMessage::EntryObject, name), pvMessageText(PvMessage::Invalid),
                        pvMessageText(PvMessage::Removed))) {
            upgradeToWrite();
            checkWriteAccess();
            m_index.replace(position, {});
        }
    }
}

/// Of two live records with one name, the later one gets another.
void PvDbSymbolTable::auditUniqueNames(PvDbAuditInfo& info)
{
    std::unordered_map<PvString, std::size_t, PvNoCaseHash, PvNoCaseEqual> firstOfName;
    for (std::size_t position = 0; position < m_index.size(); ++position) {
        const auto record = m_index.ids()[position].openObject<PvDbSymbolTableRecord>();
        if (!record || !requiresUniqueName(record.get()))
            continue;
        const PvString name = record->getName();
        if (name.isEmpty() || name.startsWith(u"*") || firstOfName.emplace(name, position).second)
            continue;
        const PvString replacement = pvDbAuditGeneratedName(record->objectId());
        if (info.report(record.get(), pvFormatMessage(PvMessage::DuplicateRecordName, name),
                        pvMessageText(PvMessage::Invalid), replacement)) {
            record->upgradeToWrite();
            record->checkWriteAccess();
            record->setNameInternal(replacement);
        }
    }
}

void PvDbSymbolTable::auditFirstRecord(PvDbAuditInfo* info, PvStringView name, PvStringView missingText,
                                       PvStringView misplacedFormat)
{
    const PvDbObjectId id = getAt(name);
    if (!id) {
        if (info)
            info->report(this, missingText, pvMessageText(PvMessage::Invalid), pvMessageText(PvMessage::Created));
        return;
    }
    if (indexOf(id) == 0)
        return;
    if (!info || info->report(this, pvFormat(misplacedFormat, name), pvMessageText(PvMessage::Invalid),
                              pvMessageText(PvMessage::SetToDefault))) {
        upgradeToWrite();
        moveToFront(id);
    }
}

PvDbObjectId pvDbFindSymbol(PvDbObjectId tableId, PvStringView name)
{
    const auto table = tableId.openObject<PvDbSymbolTable>();
    return table ? table->getAt(name) : PvDbObjectId();
}

PvDbObjectId pvDbFirstSymbol(PvDbObjectId tableId)
{
    const auto table = tableId.openObject<PvDbSymbolTable>();
    if (!table)
        return {};
    const PvDbSymbolTableIterator walk = table->newIterator();
    return walk.done() ? PvDbObjectId() : walk.getRecordId();
}

void pvDbCollectLongDependentNames(PvDbObjectId tableId, PvDbObjectIdArray& blocks)
{
    constexpr int kLongName = 32;
    const auto table = tableId.safeOpenObject<PvDbSymbolTable>();
    for (const PvDbObjectId id : table->recordIds()) {
        const auto record = id.openObject<PvDbSymbolTableRecord>();
        if (!record || !record->isDependent() || record->getName().getLength() < kLongName)
            continue;
        const PvDbObjectId block = record->xrefBlockId();
        if (!block || block.stub()->has(PvDbStub::Flag::LongDependentNames))
            continue;
        block.stub()->set(PvDbStub::Flag::LongDependentNames);
        blocks.push_back(block);
    }
}
