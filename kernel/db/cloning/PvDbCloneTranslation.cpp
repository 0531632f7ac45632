#include "kernel/db/cloning/PvDbCloneTranslation.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/cloning/PvDbIdMapping.h"
#include "kernel/db/filers/OwnerIdUpdateFiler.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "kernel/runtime/PvError.h"

namespace {

/// Reads back what a clone wrote, with every id that the mapping knows exchanged for its value. An id of another
/// database that the mapping does not know would point out of the destination, and becomes null.
class PvDbXlateFiler : public PvDbDwgCopyFiler
{
public:
    explicit PvDbXlateFiler(const PvDbIdMapping& mapping)
        : PvDbDwgCopyFiler(mapping.destinationDatabase(), kIdXlateFiler), m_mapping(mapping)
    {}

    PvDbObjectId readId(PvDbReferenceType type) override
    {
        const PvDbObjectId id = PvDbDwgCopyFiler::readId(type);
        if (!id)
            return id;
        if (const auto pair = m_mapping.lookup(id); pair && pair->value)
            return pair->value;
        return id.homeDatabase() == m_mapping.destinationDatabase() ? id : PvDbObjectId();
    }

    /// Only clones are translated, and each once: translating clears the cloned state. Reading the clone back
    /// changes no graphics of its own: it keeps the graphics-modified state it had.
    void translate(PvDbObject& clone)
    {
        if (!clone.isCloned())
            return;
        const bool graphicsModified = clone.hasState(PvDbObject::State::GraphicsModified);
        seek(0);
        truncate();
        clone.dwgOut(*this);
        seek(0);
        clone.dwgIn(*this);
        clone.setState(PvDbObject::State::Cloned, false);
        clone.setGraphicsModified(graphicsModified);
    }

private:
    const PvDbIdMapping& m_mapping;
};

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

    PvDbXlateFiler translator(mapping);
    for (const PvDbIdMapPair& pair : mapping.pairs()) {
        if (!pair.isCloned)
            continue;
        const PvDbObjectPtr clone = pair.value.openObject(PvDbOpenMode::Write);
        if (!clone)
            continue;
        translator.translate(*clone);
        // The original's reactors hear of the copy once it refers to what was cloned with it: a group, for one,
        // takes itself off the reactors of a copy that it does not hold.
        if (const PvDbObjectPtr original = pair.key.openObject())
            original->notifyCopied(*clone);
    }
    // A discarded clone still holds ids, and some are the ids of clones that stay: it lets go of them as it goes.
    while (!discarded.empty()) {
        const PvDbObjectPtr clone = std::move(discarded.back());
        discarded.pop_back();
        translator.translate(*clone);
        orphanWhatItOwns(*clone, mapping.destinationDatabase());
        PvDbStub* stub = clone->objectId().stub();
        stub->set(PvDbStub::Flag::Erased);
        stub->setPermanentlyErased();
    }
}
