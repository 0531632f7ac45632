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

/// Both reserved records exist and bear their names, and neither is also an ordinary item.
void PvDbLinetypeTable::auditReservedRecords(PvDbAuditInfo& info)
{
    for (const std::size_t slot : {kByBlock, kByLayer}) {
        const PvStringView name = slot == kByBlock ? PvDbSymbolName::kByBlock : PvDbSymbolName::kByLayer;
        const PvDbObjectId id = reservedIds()[slot];
        const auto record = id.openObject<PvDbLinetypeTableRecord>();
        if (record && pvEqualsNoCase(record->getName(), name) && !index().find(id))
            continue;
        const PvString problem = record ? pvFormat(u"LineType %ls has invalid name \"%ls\"", name, record->getName())
                                        : pvFormat(u"LineType %ls missing", name);
        if (!info.report(this, problem, name, name))
            continue;
        upgradeToWrite();
        checkWriteAccess();
        if (const std::optional<std::size_t> listed = index().find(id))
            index().replace(*listed, {});
        const PvDbObjectId namesake = PvDbSymbolTable::getAt(name);
        if (namesake) {
            index().replace(*index().find(namesake), {});
            reserve(slot, namesake);
        } else {
            const auto fresh = pvCreate<PvDbLinetypeTableRecord>();
            fresh->setName(PvString(name));
            reserve(slot, {});
            add(fresh.get());
        }
    }
}
