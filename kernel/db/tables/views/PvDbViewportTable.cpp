#include "kernel/db/tables/views/PvDbViewportTable.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/tables/views/PvViewRoundTrip.h"
#include "kernel/db/variables/PvDbHeader.h"

#include <unordered_set>

PV_DEFINE_CLASS(PvDbViewportTable, .name = u"AcDbViewportTable", .dxfName = u"TABLE", .appName = kCoreAppName,
                .dwgType = 64, .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

namespace {

/// In the table's round-trip record a viewport is known by its place on the screen.
PvString roundTripKeyOf(const PvDbViewportTableRecord& record)
{
    const PvGePoint2d low = record.lowerLeftCorner();
    const PvGePoint2d high = record.upperRightCorner();
    return pvFormat(u"VTR_%04.3f_%04.3f_%04.3f_%04.3f_", low.x, low.y, high.x, high.y);
}

} // namespace

bool pvDbChangesModelView(const PvDbObject& object)
{
    return object.isModified() && !object.isUndoing() && object.isDBRO() && !object.database()->isDatabaseLoading() &&
           object.database()->header().getTILEMODE();
}

void PvDbViewportTable::setActiveViewport(PvDbObjectId id)
{
    if (id == getActiveViewportId())
        return;
    if (!has(id))
        throw PvError(PvResult::KeyNotFound);
    const auto record = id.safeOpenObject<PvDbViewportTableRecord>(PvDbOpenMode::Write);
    checkWriteAccess();
    moveToFront(id);
}

PvDbObjectId PvDbViewportTable::add(PvDbSymbolTableRecord* record)
{
    checkRecordClass(record);
    checkWriteAccess(false, false);
    if (record->getName().isEmpty())
        throw PvError(PvResult::EmptyRecordName);
    return addUnchecked(*record);
}

void PvDbViewportTable::doClose()
{
    PvDbAbstractViewTable::doClose();
    if (!pvDbChangesModelView(*this))
        return;
    if (const auto active = getActiveViewportId().openObject<PvDbViewportTableRecord>(PvDbOpenMode::Write))
        active->applyViewportUcs();
}

void PvDbViewportTable::doComposeForLoad(const PvDbConversion& from)
{
    PvDbAbstractViewTable::doComposeForLoad(from);
    PvDbRoundTripReader reader(*this);
    if (!reader)
        return;
    for (const PvDbObjectId id : recordIds()) {
        const auto record = id.openObject<PvDbViewportTableRecord>(PvDbOpenMode::Write);
        if (!record)
            continue;
        const PvString key = roundTripKeyOf(*record);
        if (const auto gridDisplay = pvReadViewportDisplayEntries(reader, key, record->editViewInfo(), *record))
            record->setGridDisplay(*gridDisplay);
    }
    reader.finish();
}

void PvDbViewportTable::doDecomposeForSave(const PvDbConversion& to)
{
    PvDbAbstractViewTable::doDecomposeForSave(to);
    if (to.version < DwgVersion::R14 || to.version > DwgVersion::R2004 || !database()->savesRoundTrip())
        return;

    std::unordered_set<PvString> keys;
    for (const PvDbObjectId id : recordIds()) {
        const auto record = id.safeOpenObject<PvDbViewportTableRecord>();
        const PvString key = roundTripKeyOf(*record);
        if (!keys.insert(key).second)
            continue;
        PvResBufChain chain;
        pvWriteViewportDisplayEntries(chain, key, record->viewInfo(), record->gridDisplay());
        pvSetOwnerOfSun(record->viewInfo(), *pvDbAppendRoundTrip(*this, chain.head()));
    }
}
