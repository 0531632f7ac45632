#include "kernel/db/tables/linetypes/PvDbLinetypeTable.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/tables/PvDbSymbolNames.h"
#include "kernel/runtime/PvMessage.h"

PV_DEFINE_CLASS(PvDbLinetypeTable, .name = u"AcDbLinetypeTable", .dxfName = u"TABLE", .appName = kCoreAppName,
                .dwgType = 56, .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvDbReservingTable::Slot kReserved[] = {
    {PvDbSymbolName::kByBlock, PvDbWellKnown::LinetypeByBlock},
    {PvDbSymbolName::kByLayer, PvDbWellKnown::LinetypeByLayer},
};

} // namespace

PvDbLinetypeTable::PvDbLinetypeTable() : PvDbReservingTable(kReserved) {}

PvDbObjectId PvDbLinetypeTable::add(PvDbSymbolTableRecord* record)
{
    if (!record)
        throw PvError(PvResult::InvalidInput);
    if (!record->isKindOf<PvDbLinetypeTableRecord>())
        throw PvError(PvResult::NotThatKindOfClass);
    const std::optional<std::size_t> slot = slotNamed(record->getName());
    if (!slot)
        return PvDbReservingTable::add(record);
    checkWriteAccess();
    const PvDbObjectId current = reservedIds()[*slot];
    if (current && !current.isErased() && current != record->id())
        throw PvError_DuplicateRecordName(current);
    reserve(*slot, adopt(*record));
    return record->objectId();
}

PvDbObjectId PvDbLinetypeTable::idAt(int index) const
{
    if (index == kByLayerIndex)
        return byLayerId();
    if (index == kByBlockIndex)
        return byBlockId();
    return PvDbReservingTable::idAt(index);
}

PvString PvDbLinetypeTable::nameAt(int index) const
{
    if (index == kByLayerIndex)
        return PvString(PvDbSymbolName::kByLayer);
    if (index == kByBlockIndex)
        return PvString(PvDbSymbolName::kByBlock);
    return PvDbReservingTable::nameAt(index);
}

int PvDbLinetypeTable::indexOf(PvDbObjectId id) const
{
    if (!id || id == byLayerId())
        return kByLayerIndex;
    if (id == byBlockId())
        return kByBlockIndex;
    return PvDbReservingTable::indexOf(id);
}

int PvDbLinetypeTable::indexOf(PvStringView name) const
{
    if (pvEqualsNoCase(name, PvDbSymbolName::kByLayer))
        return kByLayerIndex;
    if (pvEqualsNoCase(name, PvDbSymbolName::kByBlock))
        return kByBlockIndex;
    return PvDbReservingTable::indexOf(name);
}

bool PvDbLinetypeTable::savesToDxf(const PvDbSymbolTableRecord& record, const PvDbDxfFiler& filer) const
{
    return filer.version() > DwgVersion::R12 || !has(record.objectId()) ||
           (record.objectId() != byBlockId() && record.objectId() != byLayerId());
}

void PvDbLinetypeTable::doAudit(PvDbAuditInfo& info)
{
    PvDbReservingTable::doAudit(info);
    auditReservedRecords(info);
    const int continuous = PvDbReservingTable::indexOf(PvDbSymbolName::kContinuous);
    if (continuous < 0) {
        if (!info.report(this, pvFormat(u"LineType %ls missing", PvDbSymbolName::kContinuous),
                         pvMessageText(PvMessage::Invalid), pvMessageText(PvMessage::Created)))
            return;
        upgradeToWrite();
        const auto record = pvCreate<PvDbLinetypeTableRecord>();
        record->setName(PvString(PvDbSymbolName::kContinuous));
        record->setDescription(u"Solid line");
        add(record.get());
        database()->storeId(PvDbWellKnown::LinetypeContinuous, record->objectId());
    }
    const int position = PvDbReservingTable::indexOf(PvDbSymbolName::kContinuous);
    if (position > 0 && info.report(this, pvFormat(u"LineType Continuous has invalid index %d", position),
                                    pvFormat(u"Not %d", 0), pvFormatMessage(PvMessage::SetToInteger, 0))) {
        upgradeToWrite();
        moveToFront(idAt(position));
    }
}

/// Both reserved records exist and bear their names, and neither is also an ordinary item. A reserved record that
/// bears the other's name, or an ordinary item that bears a reserved name, becomes that slot's record; two records in
/// each other's slots change places.
void PvDbLinetypeTable::auditReservedRecords(PvDbAuditInfo& info)
{
    constexpr PvStringView kNames[] = {PvDbSymbolName::kByBlock, PvDbSymbolName::kByLayer};
    std::array<PvDbObjectId, 2> candidates;
    for (const std::size_t slot : {kByBlock, kByLayer}) {
        const PvStringView name = kNames[slot];
        const std::size_t other = 1 - slot;
        const PvDbObjectId id = reservedIds()[slot];
        if (const auto record = id.openObject<PvDbLinetypeTableRecord>()) {
            const PvString recordName = record->getName();
            if (!pvEqualsNoCase(recordName, name) &&
                info.report(this, pvFormat(u"LineType %ls has invalid name \"%ls\"", name, recordName), name, name)) {
                upgradeToWrite();
                if (pvEqualsNoCase(recordName, kNames[other])) {
                    if (!candidates[other])
                        candidates[other] = id;
                } else if (!PvDbSymbolTable::getAt(recordName)) {
                    reserve(slot, {});
                    add(id.safeOpenObject<PvDbLinetypeTableRecord>(PvDbOpenMode::Write).get());
                }
                reserve(slot, {});
            }
        } else if (info.report(this, pvFormat(u"LineType %ls missing", name), pvMessageText(PvMessage::Invalid),
                               pvMessageText(PvMessage::Created))) {
            upgradeToWrite();
            reserve(slot, {});
        }
        if (const PvDbObjectId namesake = PvDbSymbolTable::getAt(name);
            namesake && info.report(this, pvFormat(u"LineType %ls placed in ordinary list", name),
                                    pvMessageText(PvMessage::Invalid), pvMessageText(PvMessage::Removed))) {
            upgradeToWrite();
            candidates[slot] = namesake;
        }
    }
    if (!isWriteEnabled())
        return;
    for (const std::size_t slot : {kByBlock, kByLayer}) {
        if (const std::optional<std::size_t> listed = index().find(candidates[slot]))
            index().replace(*listed, {});
        if (reservedIds()[slot])
            continue;
        if (candidates[slot]) {
            reserve(slot, candidates[slot]);
            continue;
        }
        const auto fresh = pvCreate<PvDbLinetypeTableRecord>();
        fresh->setName(PvString(kNames[slot]));
        add(fresh.get());
    }
}
