#include "kernel/db/annotation/PvDbCannoscale.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/objects/scales/PvDbScale.h"
#include "kernel/db/values/PvDxfCode.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/db/variables/PvDbSysVarError.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/layout/viewports/PvDbViewport.h"

namespace {

constexpr PvStringView kUnitScaleName = u"1:1";
constexpr std::int32_t kScaleRecordVersion = 1;

/// The scales of the list in its order; an entry that is no scale throws NotThatKindOfClass.
template <class Visit>
PvSmartPtr<PvDbScale> findScale(PvDbDatabase& database, const Visit& matches)
{
    const auto list = database.getScaleListDictionaryId(true).safeOpenObject<PvDbDictionary>();
    for (const PvDbDictionary::Entry& entry : list->entries()) {
        auto scale = pvStrictCast<PvDbScale>(entry.id.safeOpenObject());
        if (matches(*scale))
            return scale;
    }
    return nullptr;
}

/// The name of the last scale that the xrecord names, or empty.
PvString scaleNameIn(PvDbObject& object, PvStringView key)
{
    const auto record = object.findXrecord(key);
    if (!record)
        return {};
    PvString name;
    for (PvResBufPtr item = record->resBufChain(); item; item = item->next()) {
        if (item->restype() != 340)
            continue;
        if (const auto scale = pvStrictCast<PvDbScale>(item->getObjectId(object.database()).openObject()))
            name = scale->scaleName();
    }
    return name;
}

/// The active viewport of the current paper layout, open in that mode; null when there is no layout or viewport.
PvSmartPtr<PvDbViewport> activePaperViewport(PvDbDatabase& database, PvDbOpenMode mode)
{
    const auto layout = pvStrictCast<PvDbLayout>(pvDbCurrentLayoutId(database).openObject());
    return layout ? pvStrictCast<PvDbViewport>(layout->activeViewportId().openObject(mode)) : nullptr;
}

} // namespace

PvDbAnnoScaleInfo pvDbReadAnnoScaleInfo(const PvDbObject& object)
{
    PvDbAnnoScaleInfo info;
    const auto record = object.extensionDictionary() ? object.findXrecord(kAnnotationScaleInfoKey) : nullptr;
    if (!record)
        return info;
    PvDbObjectId* next = &info.scaleId;
    for (PvResBufPtr item = record->resBufChain(); item && next; item = item->next()) {
        if (!PvDxfCode::isId(PvDxfCode::getType(item->restype())))
            continue;
        *next = item->getObjectId(object.database());
        next = next == &info.scaleId ? &info.nextId : nullptr;
    }
    return info;
}

PvSmartPtr<PvDbScale> pvDbUnitScale(PvDbDatabase& database)
{
    return findScale(database, [](const PvDbScale& scale) { return scale.isUnitScale(); });
}

PvDbAnnotationScalePtr pvDbAnnotationScaleFromXrecord(PvDbObject& object, PvStringView key)
{
    if (!object.isDBRO())
        return nullptr;
    PvDbDatabase& database = *object.database();
    PvString name = scaleNameIn(object, key);
    if (name.isEmpty()) {
        const auto unit = pvDbUnitScale(database);
        name = unit ? unit->scaleName() : PvString(kUnitScaleName);
    }
    pvDbLoadAnnotationScaleCollections(database.getScaleListDictionaryId(true));
    return pvStrictCast<PvDbAnnotationScale>(pvDbAnnotationScales(database).getContext(name));
}

PvResult pvDbAnnotationScaleToXrecord(PvDbObject& object, PvStringView key, const PvDbAnnotationScale& scale)
{
    object.checkWriteAccess();
    const PvString name = scale.name();
    const auto entry =
        findScale(*object.database(), [&](const PvDbScale& candidate) { return candidate.scaleName() == name; });
    if (!entry)
        return PvResult::InvalidInput;
    PvResBufChain data;
    data.append(90, kScaleRecordVersion).append(340, entry->objectId());
    object.createXrecord(key)->setFromResBufChain(data.head());
    return PvResult::Ok;
}

PvDbAnnotationScalePtr pvDbGetCannoscale(PvDbDatabase& database)
{
    if (database.header().getTILEMODE())
        return pvDbModelCannoscale(database);
    const auto viewport = activePaperViewport(database, PvDbOpenMode::Read);
    return viewport ? pvDbAnnotationScaleFromXrecord(*viewport, kViewportAnnotationScaleKey)
                    : pvDbModelCannoscale(database);
}

void pvDbSetCannoscale(PvDbDatabase& database, const PvDbAnnotationScale& scale)
{
    if (database.header().getTILEMODE() || database.isDatabaseLoading()) {
        pvDbSetModelCannoscale(database, &scale);
        return;
    }
    if (const auto viewport = activePaperViewport(database, PvDbOpenMode::Write))
        pvDbAnnotationScaleToXrecord(*viewport, kViewportAnnotationScaleKey, scale);
    else
        pvDbSetModelCannoscale(database, &scale);
}

void pvDbSetSysVarCannoscale(PvDbDatabase& database, PvStringView scaleName)
{
    pvDbLoadAnnotationScaleCollections(database.getScaleListDictionaryId(true));
    const auto scale = pvCast<PvDbAnnotationScale>(pvDbAnnotationScales(database).getContext(scaleName));
    if (!scale)
        throw PvError_InvalidSysvarValue(u"CANNOSCALE");
    pvDbSetCannoscale(database, *scale);
}

double pvDbAnnotationLinetypeScale(PvDbDatabase& database)
{
    // Below this a scale factor counts as none.
    constexpr double kSmallestScaleFactor = 1e-10;
    if (!database.header().getTILEMODE() || !database.header().getMSLTSCALE())
        return 1.0;
    const PvDbAnnotationScalePtr scale = pvDbModelCannoscale(database);
    double factor = 1.0;
    if (!scale || scale->scaleFactor(factor) != PvResult::Ok || std::abs(factor) <= kSmallestScaleFactor)
        return 1.0;
    return factor;
}
