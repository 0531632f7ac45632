#include "kernel/db/cloning/PvDbCloneTranslation.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/cloning/PvDbIdMapping.h"
#include "kernel/db/cloning/PvDbIdTranslatingFiler.h"
#include "kernel/db/filers/OwnerIdUpdateFiler.h"
#include "kernel/db/undo/PvDbUndoState.h"
#include "kernel/runtime/PvError.h"

namespace {

/// Only clones are translated, and each once: translating clears the cloned state.
void translateClone(PvDbIdTranslatingFiler& translator, PvDbObject& clone)
{
    if (!clone.isCloned())
        return;
    translator.translate(clone);
    clone.setState(PvDbObject::State::Cloned, false);
}

/// The object that owns the clone in the destination, null when there is none.
PvDbObjectId ownerInDestination(const PvDbIdMapping& mapping, PvDbObjectId sourceOwner)
{
    if (sourceOwner.homeDatabase() == mapping.destinationDatabase())
        return sourceOwner;
    return mapping.valueOf(sourceOwner);
}

/// What a clone that cannot stay owns is left without an owner. A clone that cannot even say what it owns is kept
/// from telling the objects that it would have told of its changes.
void orphanWhatItOwns(PvDbObject& clone, PvDbDatabase* destination)
{
    OwnerIdUpdateFiler orphaning(destination, {});
    try {
        clone.dwgOut(orphaning);
    } catch (const PvError&) {
        const PvDbObjectIdArray reactors(clone.getPersistentReactors().begin(), clone.getPersistentReactors().end());
        for (const PvDbObjectId reactor : reactors)
            clone.removePersistentReactor(reactor);
    }
}

} // namespace

void pvDbAppendClonesToOwners(PvDbIdMapping& mapping, PvArray<PvDbObjectPtr>& discarded)
{
    PvDbDatabase* destination = mapping.destinationDatabase();
    for (PvDbIdMapPair pair : mapping.pairs()) {
        if (pair.isOwnerTranslated || !pair.isCloned || !pair.value)
            continue;
        const PvDbObjectPtr clone = pair.value.safeOpenObject(PvDbOpenMode::Write);
        const PvDbObjectId owner = ownerInDestination(mapping, clone->ownerId());
        if (!owner) {
            discarded.push_back(clone);
            mapping.assign({.key = pair.key, .isOwnerTranslated = true});
            continue;
        }
        if (owner.homeDatabase() != destination)
            throw PvError_WithId(PvResult::InvalidOwnerObject, pair.value, clone->rxClass()->name());
        const PvDbObjectId cloneId = pair.value;
        clone->appendToOwner(pair, *owner.safeOpenObject(PvDbOpenMode::Write), mapping);
        if (pair.value != cloneId) {
            // Where the clone took over the id of the object that it replaces, that object now has the clone's
            // former id, and goes in its place.
            const PvDbObjectPtr replaced = cloneId.openObject(PvDbOpenMode::Write, true);
            discarded.push_back(replaced ? replaced : clone);
            const PvDbObjectPtr kept = pair.value.openObject();
            pair.isCloned = kept && kept->isCloned();
        }
        pair.isOwnerTranslated = true;
        mapping.assign(pair);
    }
}

void pvDbTranslateClonedIds(PvDbIdMapping& mapping)
{
    PvArray<PvDbObjectPtr> discarded;
    pvDbAppendClonesToOwners(mapping, discarded);

    // An id of another database that the mapping does not know would point out of the destination, and becomes null.
    PvDbIdTranslatingFiler translator(mapping.destinationDatabase(), mapping);
    for (const PvDbIdMapPair& pair : mapping.pairs()) {
        if (!pair.isCloned)
            continue;
        const PvDbObjectPtr clone = pair.value.openObject(PvDbOpenMode::Write);
        if (!clone)
            continue;
        translateClone(translator, *clone);
        // The original's reactors hear of the copy once it refers to what was cloned with it: a group, for one,
        // takes itself off the reactors of a copy that it does not hold.
        if (const PvDbObjectPtr original = pair.key.openObject())
            original->notifyCopied(*clone);
    }
    // A discarded clone still holds ids, and some are the ids of clones that stay: it lets go of them as it goes.
    // While the destination records undo, an undo record may name the discarded object (a record that the clone
    // replaced exchanged ids with it), so it is only erased, and undo brings it back.
    const bool isUndoable = mapping.destinationDatabase()->undoState().hasFiler();
    while (!discarded.empty()) {
        const PvDbObjectPtr clone = std::move(discarded.back());
        discarded.pop_back();
        translateClone(translator, *clone);
        orphanWhatItOwns(*clone, mapping.destinationDatabase());
        if (isUndoable) {
            clone->erase();
            continue;
        }
        PvDbStub* stub = clone->objectId().stub();
        stub->set(PvDbStub::Flag::Erased);
        stub->setPermanentlyErased();
    }
}
