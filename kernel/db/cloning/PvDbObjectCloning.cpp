// The part of PvDbObject that copies and clones one object.
#include "kernel/db/PvDbClassList.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/cloning/PvDbDeepCloneFiler.h"
#include "kernel/db/cloning/PvDbIdMapping.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/reactors/PvDbObjectOverrule.h"
#include "kernel/db/tables/PvDbSymbolTableRecord.h"
#include "kernel/runtime/PvRecursionGuard.h"

namespace {

constexpr PvStringView kAnonymousKey = u"*A";

bool isMapped(const PvDbIdMapping& mapping, PvDbObjectId id)
{
    const auto pair = mapping.lookup(id);
    return pair && (pair->isCloned || pair->value);
}

/// Makes `clone`, which may be the source itself, a resident copy; then clones what the source takes along.
PvDbObjectPtr fillClone(const PvDbObject& source, PvDbObjectPtr clone, PvDbIdMapping& mapping,
                        PvDbFiler::FilerType type)
{
    PvDbDatabase* destination = mapping.destinationDatabase();
    if (!destination)
        throw PvError(PvResult::NoDatabase);
    const PvDbObjectId sourceId = source.objectId();
    const PvRecursionGuard guard("clone object");
    if (!guard)
        throw PvError_WithId(PvResult::InvalidOwnerObject, sourceId, source.rxClass()->name());

    PvDbDeepCloneFiler filer(mapping, type);
    source.dwgOut(filer);
    const PvDbDatabase* origin = source.database();
    if (origin && origin != destination && source.originalClass() != source.rxClass()) {
        // A proxy takes its destination's class of the same name, else its source's record, which then stays alive.
        PvDbClassList& classes = destination->feature<PvDbClassList>();
        clone->setOriginalClass(classes.importClass(source.originalClass(), origin->feature<PvDbClassList>()));
    }
    destination->addPvDbObject(clone.get());
    filer.seek(0);
    clone->dwgIn(filer);
    clone->setState(PvDbObject::State::Cloned);

    PvDbIdMapPair pair = mapping.lookup(sourceId).value_or(PvDbIdMapPair{.key = sourceId});
    pair.value = clone->objectId();
    pair.isCloned = true;
    mapping.assign(pair);
    filer.processReferences();
    return clone;
}

/// The name under which a clone joins `destination`: its source's own name, anonymous where that is, and where an
/// external reference is bound or attached from a dictionary that stays behind, a name that says which reference.
PvString destinationKey(PvDbObjectId source, const PvDbDictionary& destination, const PvDbIdMapping& mapping)
{
    const PvDbObjectId sourceOwner = source ? PvDbObjectId(source.stub()->owner()) : PvDbObjectId();
    const auto dictionary = sourceOwner.openObject<PvDbDictionary>();
    const PvString key = dictionary ? dictionary->nameAt(source) : PvString();
    if (key.isEmpty() || key.startsWith(kAnonymousKey))
        return PvString(kAnonymousKey);

    const PvDbObjectId xrefBlock = mapping.auxiliaryId();
    const auto ownerPair = mapping.lookup(sourceOwner);
    const bool ownerIsCloned = ownerPair && ownerPair->isCloned && ownerPair->value;
    if (!xrefBlock || ownerIsCloned)
        return key;
    const PvString prefix = pvDbGetSymbolName(xrefBlock);
    switch (mapping.cloneContext()) {
    case PvDbCloneContext::XrefInsert: return key;
    case PvDbCloneContext::XrefBind:
        for (int count = 0;; ++count) {
            PvString candidate = pvFormat(u"%ls$%d$%ls", prefix, count, key);
            if (!destination.has(PvStringView(candidate)))
                return candidate;
        }
    default: return prefix + u"|" + key;
    }
}

} // namespace

PvDbObjectPtr PvDbObject::createBlank() const
{
    PvDbObjectPtr blank = pvStrictCast<PvDbObject>(rxClass()->create());
    if (!blank)
        throw PvError_WithId(PvResult::NotApplicable, m_stub, rxClass()->name());
    blank->setOriginalClass(originalClass());
    return blank;
}

void PvDbObject::copyFrom(const PvRxObject& source)
{
    const PvDbObject& original = *pvStrictCast<PvDbObject>(&source);
    if (original.rxClass() != rxClass())
        throw PvError(PvResult::WrongObjectType);
    if (!m_database)
        m_database = original.m_database;
    if (original.m_database && original.m_database != m_database)
        throw PvError(PvResult::WrongDatabase);

    PvDbDwgCopyFiler filer(m_database);
    original.dwgOut(filer);
    filer.seek(0);
    setOriginalClass(original.originalClass());
    // A dictionary has one owner: the target keeps its own.
    const PvDbObjectId dictionary = extensionDictionaryLink();
    dwgIn(filer);
    setExtensionDictionaryLink(dictionary);
    const_cast<PvDbObject&>(original).notifyCopied(*this);
}

PvDbObjectPtr PvDbObject::deepClone(PvDbIdMapping& mapping, PvDbObject* owner) const
{
    auto* overrule = PvRxOverrule::first<PvDbObjectOverrule>(*this);
    return overrule ? overrule->deepClone(*this, mapping, owner) : doDeepClone(mapping, owner);
}

PvDbObjectPtr PvDbObject::writeBlockClone(PvDbIdMapping& mapping, PvDbObject* owner) const
{
    auto* overrule = PvRxOverrule::first<PvDbObjectOverrule>(*this);
    return overrule ? overrule->wblockClone(*this, mapping, owner) : doWblockClone(mapping, owner);
}

PvDbObjectPtr PvDbObject::doDeepClone(PvDbIdMapping& mapping, PvDbObject*) const
{
    if (isMapped(mapping, objectId()))
        return nullptr;
    return fillClone(*this, createBlank(), mapping, PvDbFiler::kDeepCloneFiler);
}

PvDbObjectPtr PvDbObject::doWblockClone(PvDbIdMapping& mapping, PvDbObject*) const
{
    const PvDbCloneContext context = mapping.cloneContext();
    const bool isInPaperSpace = ownerId() && ownerId() == m_database->getPaperSpaceId();
    if ((context == PvDbCloneContext::XrefBind && isInPaperSpace) || isMapped(mapping, objectId()))
        return nullptr;

    const bool moves = context == PvDbCloneContext::MoveToDatabase;
    PvDbObjectPtr clone = moves ? objectId().safeOpenObject(PvDbOpenMode::Write) : createBlank();
    return fillClone(*this, std::move(clone), mapping, PvDbFiler::kWblockCloneFiler);
}

void PvDbObject::appendToOwner(PvDbIdMapPair& pair, PvDbObject& owner, PvDbIdMapping& mapping)
{
    auto* dictionary = pvCast<PvDbDictionary>(&owner);
    if (!dictionary)
        throw PvError(PvResult::InvalidOwnerObject);
    const PvDbObjectId formerOwner = ownerId();
    removePersistentReactor(formerOwner);
    if (dictionary->has(objectId()))
        return;

    const PvString key = destinationKey(pair.key, *dictionary, mapping);
    const PvDbObjectId existing = key == kAnonymousKey ? PvDbObjectId() : dictionary->getAt(key);
    if (!existing) {
        dictionary->setAt(key, this);
        // The owner of an object inside a clone is translated later, with all other references.
        if (dictionary->isCloned())
            setOwnerId(formerOwner);
        return;
    }

    pair.value = existing;
    if (mapping.duplicateRecordPolicy() == PvDbMergeStyle::Replace) {
        const PvDbObjectId displaced = objectId();
        swapIdWith(existing);
        displaced.safeOpenObject(PvDbOpenMode::Write, true)->removePersistentReactor(dictionary->objectId());
        addPersistentReactor(dictionary->objectId());
    } else {
        setOwnerId(mapping.destinationDatabase()->objectId());
        pair.isCloned = false;
    }
    mapping.assign(pair);
}
