#include "kernel/db/cloning/PvDbCloneObjects.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/cloning/PvDbCloneTranslation.h"
#include "kernel/db/cloning/PvDbIdMapping.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbDictionaryWithDefault.h"
#include "kernel/db/reactors/PvRxEvent.h"
#include "kernel/runtime/PvError.h"

namespace {

using Getter = PvDbObjectId (PvDbDatabase::*)() const;

/// The standard objects that every database has, in the order in which they are paired.
constexpr Getter kStandardObjects[] = {
    &PvDbDatabase::getLayerTableId,
    &PvDbDatabase::getBlockTableId,
    &PvDbDatabase::getModelSpaceId,
    &PvDbDatabase::getLinetypeTableId,
    &PvDbDatabase::getLinetypeContinuousId,
    &PvDbDatabase::getLinetypeByBlockId,
    &PvDbDatabase::getLinetypeByLayerId,
    &PvDbDatabase::getDimStyleTableId,
    &PvDbDatabase::getRegAppTableId,
    &PvDbDatabase::getRegAppAcadId,
    &PvDbDatabase::getTextStyleTableId,
    &PvDbDatabase::getViewTableId,
    &PvDbDatabase::getViewportTableId,
    &PvDbDatabase::getUCSTableId,
    &PvDbDatabase::getNamedObjectsDictionaryId,
};

/// Dictionaries that the destination gets when the source has them.
constexpr PvDbWellKnown kCreatedDictionaries[] = {
    PvDbWellKnown::GroupDictionary,         PvDbWellKnown::LayoutDictionary,  PvDbWellKnown::PlotSettingsDictionary,
    PvDbWellKnown::PlotStyleNameDictionary, PvDbWellKnown::MLStyleDictionary,
};

/// Dictionaries that are paired only when both databases have them.
constexpr PvDbWellKnown kSharedDictionaries[] = {
    PvDbWellKnown::ColorDictionary,        PvDbWellKnown::MaterialDictionary,  PvDbWellKnown::TableStyleDictionary,
    PvDbWellKnown::MLeaderStyleDictionary, PvDbWellKnown::ScaleListDictionary, PvDbWellKnown::VisualStyleDictionary,
};

/// Raster images keep their definitions here; the dictionary is never made for cloning.
constexpr PvStringView kImageDictionaryName = u"ACAD_IMAGE_DICT";

bool exists(PvDbObjectId id)
{
    return !id.isErased();
}

void pairStandard(PvDbIdMapping& mapping, PvDbObjectId source, PvDbObjectId destination)
{
    if (source && destination)
        mapping.assign({.key = source, .value = destination, .isOwnerTranslated = true});
}

void pairDefaultPlotStyles(PvDbIdMapping& mapping, PvDbObjectId source, PvDbObjectId destination)
{
    const auto from = source.openObject<PvDbDictionaryWithDefault>();
    const auto to = destination.openObject<PvDbDictionaryWithDefault>();
    if (from && to && from->defaultId())
        pairStandard(mapping, from->defaultId(), to->defaultId());
}

/// The clone loop of both operations.
template <class CloneHook>
void cloneEach(std::span<const PvDbObjectId> ids, PvDbObjectId ownerId, PvDbIdMapping& mapping,
               const CloneHook& cloneOf)
{
    for (const PvDbObjectId id : ids) {
        const PvDbObjectPtr object = id.openObject();
        if (!object)
            continue;
        if (const PvDbObjectPtr clone = cloneOf(*object, *ownerId.safeOpenObject())) {
            clone->setOwnerId(ownerId);
            continue;
        }
        // Cloned earlier, as something another object took along: it still joins the owner asked for.
        if (const auto pair = mapping.lookup(id); pair && pair->isCloned && !pair->isOwnerTranslated)
            pair->value.stub()->setOwner(ownerId.stub());
    }
}

PvDbObjectId imageDictionaryOf(const PvDbDatabase& database)
{
    const auto root = database.getNamedObjectsDictionaryId().openObject<PvDbDictionary>();
    return root ? root->getAt(kImageDictionaryName) : PvDbObjectId();
}

/// A fresh mapping starts the cloning: its reactors hear of it, and the destination's changes from here on are one
/// transaction.
void startCloning(PvDbIdMapping& mapping)
{
    PvDbDatabase& destination = *mapping.destinationDatabase();
    pvSystemEvents().fire(&PvRxEventReactor::deepCloneStarting, destination, mapping);
    destination.beginTransaction();
    mapping.setHoldsTransaction(true);
}

void endTransaction(PvDbIdMapping& mapping)
{
    if (mapping.holdsTransaction()) {
        mapping.setHoldsTransaction(false);
        mapping.destinationDatabase()->endTransaction();
    }
}

/// Takes back what the cloning changed in the destination. A destination that records no undo cannot take its
/// clones back through the transaction: those that are left are erased.
void abortTransaction(PvDbIdMapping& mapping)
{
    if (mapping.holdsTransaction()) {
        mapping.setHoldsTransaction(false);
        PvDbDatabase* const destination = mapping.destinationDatabase();
        try {
            destination->abortTransaction();
        } catch (const PvError& error) {
            // The failure that is being handled is the one to throw; this one is told.
            destination->warning(PvString(u"What the cloning changed could not be taken back: ") + error.description());
        }
    }
    pvDbDiscardClones(mapping);
}

template <class Cloning>
void runGuarded(PvDbIdMapping& mapping, bool deferTranslation, const Cloning& cloning)
{
    try {
        cloning();
        if (!deferTranslation) {
            pvSystemEvents().fire(&PvRxEventReactor::deepCloneTranslationStarting, mapping);
            pvDbTranslateClonedIds(mapping);
            endTransaction(mapping);
            pvSystemEvents().fire(&PvRxEventReactor::deepCloneEnded, mapping);
        }
    } catch (const PvError&) {
        pvSystemEvents().fire(&PvRxEventReactor::deepCloneAborted, mapping);
        abortTransaction(mapping);
        throw;
    }
}

} // namespace

void pvDbMapStandardObjects(PvDbIdMapping& mapping)
{
    PvDbDatabase* source = mapping.sourceDatabase();
    PvDbDatabase* destination = mapping.destinationDatabase();
    if (!source)
        throw PvError(PvResult::NoDatabase);
    if (source == destination || !destination)
        return;
    // Whoever cloned the database itself has paired its standard objects already.
    if (const auto pair = mapping.lookup(source->objectId()); pair && pair->isCloned)
        return;

    for (const Getter getter : kStandardObjects)
        pairStandard(mapping, (source->*getter)(), (destination->*getter)());
    pairStandard(mapping, source->getLayerZeroId(), destination->getLayerZeroId());
    if (exists(source->getLayerDefpointsId()))
        pairStandard(mapping, source->getLayerDefpointsId(), destination->getLayerDefpointsId(true));
    if (mapping.cloneContext() != PvDbCloneContext::WblockObjects)
        pairStandard(mapping, source->getPaperSpaceId(), destination->getPaperSpaceId());
    for (const PvDbWellKnown which : kCreatedDictionaries) {
        if (exists(source->getDictionaryId(which)))
            pairStandard(mapping, source->getDictionaryId(which), destination->getDictionaryId(which, true));
    }
    pairDefaultPlotStyles(mapping, source->getPlotStyleNameDictionaryId(), destination->getPlotStyleNameDictionaryId());
    if (const PvDbObjectId images = imageDictionaryOf(*source); exists(images)) {
        if (const PvDbObjectId hostImages = imageDictionaryOf(*destination); exists(hostImages))
            pairStandard(mapping, images, hostImages);
    }
    for (const PvDbWellKnown which : kSharedDictionaries) {
        if (exists(source->getDictionaryId(which)) && exists(destination->getDictionaryId(which)))
            pairStandard(mapping, source->getDictionaryId(which), destination->getDictionaryId(which));
    }
}

void pvDbWriteBlockCloneObjects(PvDbDatabase& source, std::span<const PvDbObjectId> ids, PvDbObjectId ownerId,
                                PvDbIdMapping& mapping, PvDbMergeStyle policy, bool deferTranslation)
{
    if (!ownerId)
        throw PvError(PvResult::OwnerNotSet);
    PvDbIdMapping::Settings& settings = mapping.settings();
    if (settings.destination && ownerId.database() != settings.destination)
        throw PvError(PvResult::WrongDatabase);
    PvDbDatabase* destination = settings.destination ? settings.destination : ownerId.database();
    if (!destination)
        throw PvError(PvResult::NoDatabase);
    using enum PvDbMergeStyle;
    if (policy != Ignore && policy != Replace && policy != MangleName && policy != UnmangleName)
        throw PvError(PvResult::InvalidInput);
    // The arguments are checked before anything of the mapping changes.
    settings.destination = destination;

    const PvDbDatabase* formerSource = settings.source;
    if (!formerSource) {
        if (settings.context == PvDbCloneContext::Objects)
            settings.context = PvDbCloneContext::WblockObjects;
        settings.duplicateRecordPolicy = policy;
        settings.source = &source;
        startCloning(mapping);
    }
    runGuarded(mapping, deferTranslation, [&] {
        pvDbMapStandardObjects(mapping);
        if (formerSource != &source)
            pvSystemEvents().fire(&PvRxEventReactor::writeBlockObjectsStarting, source, mapping);
        cloneEach(ids, ownerId, mapping, [&](const PvDbObject& object, PvDbObject& owner) {
            // References to the object's own owner become references to the owner of the clones.
            if (!mapping.valueOf(object.ownerId()))
                mapping.assign({.key = object.ownerId(), .value = ownerId, .isOwnerTranslated = true});
            return object.writeBlockClone(mapping, &owner);
        });
    });
}

void pvDbDeepCloneObjects(PvDbDatabase& database, std::span<const PvDbObjectId> ids, PvDbObjectId ownerId,
                          PvDbIdMapping& mapping, bool deferTranslation)
{
    if (!ownerId)
        throw PvError(PvResult::OwnerNotSet);
    PvDbIdMapping::Settings& settings = mapping.settings();
    if (ownerId.database() != &database || (settings.source && settings.source != &database))
        throw PvError(PvResult::WrongDatabase);
    if (!settings.source) {
        settings.source = &database;
        settings.destination = &database;
        startCloning(mapping);
    }
    runGuarded(mapping, deferTranslation, [&] {
        cloneEach(ids, ownerId, mapping,
                  [&](const PvDbObject& object, PvDbObject& owner) { return object.deepClone(mapping, &owner); });
    });
}

void pvDbDiscardClones(const PvDbIdMapping& mapping)
{
    PvDbDatabase* destination = mapping.destinationDatabase();
    for (const PvDbIdMapPair& pair : mapping.pairs()) {
        if (!pair.isCloned || pair.value.homeDatabase() != destination)
            continue;
        if (const PvDbObjectPtr clone = pair.value.openObject(PvDbOpenMode::Write))
            clone->erase();
    }
}
