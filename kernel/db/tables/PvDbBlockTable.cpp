#include "kernel/db/tables/PvDbBlockTable.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/tables/PvDbSymbolNames.h"
#include "kernel/runtime/PvMessage.h"

PV_DEFINE_CLASS(PvDbBlockTable, .name = u"AcDbBlockTable", .dxfName = u"TABLE", .appName = kCoreAppName, .dwgType = 48,
                .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvDbReservingTable::Slot kSpaces[] = {
    {PvDbSymbolName::kModelSpace, PvDbWellKnown::ModelSpace},
    {PvDbSymbolName::kPaperSpace, PvDbWellKnown::PaperSpace},
};

/// Anonymous blocks take a number that no other block has, starting from their position.
constexpr int kMaxNumberSearch = 1 << 20;

} // namespace

PvDbBlockTable::PvDbBlockTable() : PvDbReservingTable(kSpaces) {}

const PvRxClass* PvDbBlockTable::recordClass() const
{
    return PvDbBlockTableRecord::classDescriptor();
}

PvDbObjectId PvDbBlockTable::getAt(PvStringView name, bool getErased) const
{
    if (PvDbBlockTableRecord::isModelSpaceName(name, DwgVersion::R12))
        return PvDbReservingTable::getAt(PvDbSymbolName::kModelSpace, getErased);
    if (PvDbBlockTableRecord::isPaperSpaceName(name, DwgVersion::R12))
        return PvDbReservingTable::getAt(PvDbSymbolName::kPaperSpace, getErased);
    return PvDbReservingTable::getAt(name, getErased);
}

bool PvDbBlockTable::addAsSpace(PvDbSymbolTableRecord& record, std::size_t slot)
{
    const PvDbObjectId current = reservedIds()[slot];
    if (current && !current.isErased() && current != record.id())
        return false;
    checkWriteAccess();
    reserve(slot, adopt(record));
    return true;
}

PvDbObjectId PvDbBlockTable::add(PvDbSymbolTableRecord* record)
{
    if (!record)
        throw PvError(PvResult::InvalidInput);
    auto* block = pvCast<PvDbBlockTableRecord>(record);
    if (!block)
        throw PvError(PvResult::NotThatKindOfClass);
    const PvString name = block->getName();
    // Files of R12 name the spaces in their own way until the loaded drawing is converted.
    using Record = PvDbBlockTableRecord;
    if ((Record::isModelSpaceName(name) || Record::isModelSpaceName(name, DwgVersion::R12)) &&
        addAsSpace(*block, kModelSpace))
        return block->objectId();
    if ((Record::isPaperSpaceName(name) || Record::isPaperSpaceName(name, DwgVersion::R12)) &&
        addAsSpace(*block, kPaperSpace))
        return block->objectId();
    if (!name.startsWith(u"*"))
        return PvDbReservingTable::add(record);

    if (block->isDBRO() && index().find(block->objectId()))
        throw PvError_DuplicateRecordName(block->objectId());

    checkWriteAccess();
    // While its file loads, a block keeps the number that the file gave it, if no block holds that name yet: a block
    // further on in the file may bear the number of this one's place, and would be left out as its namesake.
    if (isDBRO() && database()->isDatabaseLoading() && !block->needsNumber() &&
        !getAt(PvStringView(block->getName()), false))
        return PvDbReservingTable::add(record);
    const int first = static_cast<int>(items().size());
    for (int number = first; number < first + kMaxNumberSearch; ++number) {
        block->decorateAnonymousName(number);
        if (!getAt(PvStringView(block->getName()), false))
            break;
    }
    return PvDbReservingTable::add(record);
}

void PvDbBlockTable::setActivePaperSpace(PvDbObjectId blockId)
{
    checkReadAccess();
    const std::optional<std::size_t> position = index().find(blockId);
    if (!position)
        throw PvError(PvResult::InvalidDrawing);
    const PvDbObjectId former = paperSpaceId();
    const auto formerBlock = former.openObject<PvDbBlockTableRecord>(PvDbOpenMode::Write, true);
    const auto block = blockId.safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write, true);
    checkWriteAccess();
    index().replace(*position, former);
    reserve(kPaperSpace, blockId);
    block->decorateAnonymousName(-1);
    if (formerBlock)
        formerBlock->decorateAnonymousName(static_cast<int>(*position));
}

void PvDbBlockTable::adoptAsModelSpace(PvDbObjectId blockId)
{
    checkReadAccess();
    const std::optional<std::size_t> position = index().find(blockId);
    const PvDbObjectId current = modelSpaceId();
    if (!position || (current && !current.isErased()))
        throw PvError(PvResult::InvalidDrawing);
    const auto block = blockId.safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write, true);
    checkWriteAccess();
    index().replace(*position, PvDbObjectId());
    reserve(kModelSpace, blockId);
    // Reserved first, so that the name is its own and takes no number.
    block->setName(PvString(PvDbBlockTableRecord::kModelSpaceName));
}

void PvDbBlockTable::decorateAnonymousNames(bool eraseUnreferenced)
{
    const std::span<const PvDbObjectId> ids = items();
    for (std::size_t position = 0; position < ids.size(); ++position) {
        const auto block = ids[position].openObject<PvDbBlockTableRecord>(PvDbOpenMode::Write, true);
        if (!block)
            continue;
        block->decorateAnonymousName(static_cast<int>(position));
        if (eraseUnreferenced && block->isAnonymous() && !block->isErased() &&
            !block->objectId().stub()->has(PvDbStub::Flag::HardReferenced))
            block->erase();
    }
    index().forgetNames();
}

void PvDbBlockTable::addFromDxf(PvDbSymbolTableRecord& record, PvDbDxfFiler& filer)
{
    if (has(record.objectId()))
        return;
    if (record.getName().isEmpty()) {
        const PvString name = pvDbAuditGeneratedIndexName(0);
        record.setNameInternal(name);
        reportFromDxf(record, filer, pvMessageText(PvMessage::RecordNameIsEmpty), name);
    }
    const PvString name = record.getName();
    const bool isSpace = PvDbBlockTableRecord::isModelSpaceName(name, filer.version()) ||
                         PvDbBlockTableRecord::isPaperSpaceName(name, filer.version());
    if (!isSpace && getAt(PvStringView(name))) {
        reportFromDxf(record, filer, pvFormatMessage(PvMessage::DuplicateRecordName, name),
                      pvMessageText(PvMessage::Ignored));
        return;
    }
    add(&record);
}

void PvDbBlockTable::doDecomposeForSave(const PvDbConversion& to)
{
    if (to.format != PvDbFileType::Dwg && to.version <= DwgVersion::R12) {
        for (const std::size_t slot : {kModelSpace, kPaperSpace}) {
            const PvStringView oldName = slot == kModelSpace ? PvDbBlockTableRecord::modelSpaceName(to.version)
                                                             : PvDbBlockTableRecord::paperSpaceName(to.version);
            if (const auto namesake = PvDbSymbolTable::getAt(oldName).openObject(PvDbOpenMode::Write))
                namesake->erase();
            if (const auto space = reservedIds()[slot].openObject<PvDbBlockTableRecord>(PvDbOpenMode::Write))
                space->setNameInternal(PvString(oldName));
        }
    }
    PvDbReservingTable::doDecomposeForSave(to);
}

void PvDbBlockTable::doAudit(PvDbAuditInfo& info)
{
    PvDbReservingTable::doAudit(info);
    const std::size_t count = items().size();
    for (std::size_t position = 0; position < count; ++position)
        auditItem(info, position);
    const DwgVersion version = database()->originalFileVersion();
    auditSpace(info, modelSpaceId(), PvDbSymbolName::kModelSpace, PvDbBlockTableRecord::modelSpaceName(version));
    auditSpace(info, paperSpaceId(), PvDbSymbolName::kPaperSpace, PvDbBlockTableRecord::paperSpaceName(version));
}

void PvDbBlockTable::auditItem(PvDbAuditInfo& info, std::size_t position)
{
    const PvDbObjectId id = items()[position];
    if (!id || id.isErased())
        return;
    PvDbObjectPtr object;
    id.openObject(object);
    auto* block = pvCast<PvDbBlockTableRecord>(object.get());
    PvString problem;
    if (!block)
        problem = pvFormatMessage(PvMessage::EntryObject, object ? pvDbObjectName(object.get()) : pvDbObjectIdName(id));
    else if (id == modelSpaceId() || id == paperSpaceId())
        problem = pvFormatMessage(PvMessage::DuplicateEntryOfInBlockRecordTable,
                                  id == modelSpaceId() ? PvDbSymbolName::kModelSpace : PvDbSymbolName::kPaperSpace);
    if (!problem.isEmpty()) {
        if (info.report(this, problem, pvMessageText(PvMessage::Invalid), pvMessageText(PvMessage::Removed))) {
            upgradeToWrite();
            checkWriteAccess();
            index().replace(position, {});
        }
        return;
    }
    if (info.fixErrors()) {
        block->upgradeToWrite();
        block->decorateAnonymousName(static_cast<int>(position));
        block->clearBlockReferences();
    }
}

void PvDbBlockTable::auditSpace(PvDbAuditInfo& info, PvDbObjectId id, PvStringView name, PvStringView nameInFile)
{
    const auto space = id.safeOpenObject<PvDbBlockTableRecord>();
    if (info.fixErrors()) {
        space->upgradeToWrite();
        space->clearBlockReferences();
    }
    if (pvEqualsNoCase(space->getName(), nameInFile) || pvEqualsNoCase(space->getName(), name))
        return;
    if (info.report(this, pvFormatMessage(PvMessage::RecordName, name, space->getName()),
                    pvMessageText(PvMessage::Invalid), pvMessageText(PvMessage::Repaired))) {
        space->upgradeToWrite();
        space->setName(PvString(name));
    }
}
