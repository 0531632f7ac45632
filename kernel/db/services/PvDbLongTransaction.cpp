#include "kernel/db/services/PvDbLongTransaction.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/blocks/PvDbSortentsTable.h"
#include "kernel/db/cloning/PvDbCloneObjects.h"
#include "kernel/db/cloning/PvDbIdMapping.h"
#include "kernel/db/cloning/PvDbIdTranslatingFiler.h"
#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/proxies/PvDbProxyEntity.h"
#include "kernel/db/proxies/PvDbProxyObject.h"
#include "kernel/db/services/PvDbDatabaseCollection.h"
#include "kernel/db/tables/layers/PvDbLayerTable.h"
#include "kernel/db/tables/layers/PvDbLayerTableRecord.h"
#include "kernel/db/undo/PvDbUndoState.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/modules/PvRuntime.h"
#include "kernel/runtime/modules/PvRxDictionary.h"

#include <algorithm>
#include <exception>
#include <map>

PV_DEFINE_CLASS(PvDbLongTransaction);
PV_DEFINE_CLASS(PvApLongTransactionReactor, .isAbstract = true);
PV_DEFINE_CLASS(PvApLongTransactionManager, .isAbstract = true);

namespace {

constexpr PvStringView kServiceName = u"PvApLongTransactionManager";
/// Where the destination block's own draw order waits while the edit has one of its own.
constexpr PvStringView kParkedDrawOrderKey = u"ACAD_REFEDIT";
/// The layer that carries the edited reference: the reference's layer and a counter.
constexpr PvStringView kEditLayerFormat = u"%s-RefEdit%d";

bool has(std::uint8_t flags, std::uint8_t flag)
{
    return (flags & flag) != 0;
}

/// The block's extension dictionary, open for write; null when it has none.
PvSmartPtr<PvDbDictionary> openExtensionDictionary(PvDbObjectId blockId)
{
    const PvDbObjectPtr block = blockId.openObject();
    return block ? block->extensionDictionary().openObject<PvDbDictionary>(PvDbOpenMode::Write) : nullptr;
}

/// The block's associations, kept in its extension dictionary.
constexpr PvStringView kAssocNetworkKey = u"ACAD_ASSOCNETWORK";

bool hasAssociationNetwork(PvDbObjectId blockId)
{
    const PvDbObjectPtr block = blockId.openObject();
    const auto dictionary = block ? block->extensionDictionary().openObject<PvDbDictionary>() : nullptr;
    return dictionary && dictionary->has(kAssocNetworkKey);
}

/// A dimension that the block's associations keep up to date stays with them, out of the edit.
bool isAssociativeDimension(const PvDbEntity& entity)
{
    const auto dimension = pvCast<PvDbDimension>(&entity);
    return dimension && dimension->hasAssocDependency();
}

/// With BINDTYPE 0 the records that the edit brings into the host take numbered names ("$0$WALLS"), so that none
/// meets a record of the host's by chance; the check-in takes the numbers off again. Otherwise a record of a name
/// that the host has is the host's.
PvDbMergeStyle checkOutMergeStyle(PvDbDatabase& destination)
{
    return destination.getSysVar(u"BINDTYPE")->getInt16() != 0 ? PvDbMergeStyle::Ignore : PvDbMergeStyle::MangleName;
}

/// What a check-out that fails returns: the code of a PvError, and InvalidInput for anything else.
PvResult resultOf(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const PvError& error) {
        return error.code();
    } catch (...) {
        return PvResult::InvalidInput;
    }
}

/// An overlay that the edit brings along is not resolved again through the drawing that edits it.
void keepOverlayUnresolved(PvDbObjectId sourceId)
{
    const auto reference = sourceId.openObject<PvDbBlockReference>();
    if (!reference)
        return;
    const auto block = reference->blockTableRecord().openObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
    if (block && block->isOverlaidReference())
        block->setXrefResolutionAttempted(true);
}

/// The block's draw-order table for reading; null when it has none.
PvSmartPtr<PvDbSortentsTable> openDrawOrder(PvDbObjectId blockId)
{
    const auto dictionary = openExtensionDictionary(blockId);
    return dictionary ? dictionary->getAt(PvDbSortentsTable::kKey).openObject<PvDbSortentsTable>() : nullptr;
}

/// Gives the entities, in this order, the same relative draw order in their block, whose table is made when missing.
void applyDrawOrder(PvDbObjectId blockId, const PvDbObjectIdArray& ids)
{
    if (ids.empty())
        return;
    if (const auto table = blockId.safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)->sortentsTable())
        table->applyRelativeDrawOrder(ids);
}

/// The filer of a check-in's exchange of identities. Besides translating, it keeps the ids that it exchanged, to write
/// them for undo, and the owned objects that it met.
class SwappingFiler : public PvDbIdTranslatingFiler
{
public:
    using PvDbIdTranslatingFiler::PvDbIdTranslatingFiler;

    /// Translates the object and records for undo what it exchanged: undo exchanges those ids back.
    void translateRecorded(PvDbObject& object)
    {
        m_exchanged.clear();
        m_metOwned.clear();
        translate(object);
        if (m_exchanged.empty())
            return;
        object.database()->undoState().forceNextRecord();
        object.checkWriteAccess(false);
        PvDbDwgFiler* undo =
            object.beginPartialUndo(PvDbObject::classDescriptor(), PvDbObjectUndoCode::TranslateReferences);
        if (!undo)
            return;
        for (const auto& [read, mapped] : m_exchanged) {
            undo->writeSoftPointerId(mapped);
            undo->writeSoftPointerId(read);
        }
        undo->writeSoftPointerId({});
    }
    /// The owned objects of the last object translated, under the ids it had.
    const PvDbObjectIdArray& metOwned() const { return m_metOwned; }

protected:
    void onTranslated(PvDbReferenceType type, PvDbObjectId read, PvDbObjectId mapped) override
    {
        if (type == PvDbReferenceType::HardOwnership) {
            m_exchanged.emplace(read, mapped);
            m_metOwned.push_back(read);
        } else if (mapped != read) {
            m_exchanged.emplace(read, mapped);
        }
    }

private:
    std::map<PvDbObjectId, PvDbObjectId> m_exchanged;
    PvDbObjectIdArray m_metOwned;
};

} // namespace

/// Writes a check-in's copies back over their sources: each source exchanges its id with its copy, so that the
/// source's id carries the edited content, and so do the objects that it owns; the copies' ids, now with the old
/// content, go.
class PvApLongTransactionManager::CheckInSwap
{
public:
    using LT = PvDbLongTransaction;

    /// `pairs` are the check-out's (source, clone), `back` maps each clone to its copy in the origin.
    CheckInSwap(LT& transaction, const PvArray<PvDbIdMapPair>& pairs, const PvDbIdMapping& back)
        : m_transaction(transaction), m_pairs(pairs), m_back(back),
          m_filer(transaction.m_originBlockId.database(), m_copyToSource)
    {}

    /// Copy to source for the pairs whose ids were exchanged.
    const PvDbIdMapping& exchanged() const { return m_exchanged; }

    void run()
    {
        mapSourcesAndCopies();
        for (const auto& [clone, flags] : m_transaction.m_workSet) {
            if (has(flags, LT::kPrimary))
                if (const PvDbObjectId copy = m_back.valueOf(clone))
                    exchange(copy);
        }
        // From here on only the exchanged ids are the sources' again: a copy of an object that kept its own id,
        // such as the start of a block's entities, stays where its owner has it.
        m_filer.setMapping(m_exchanged);
        for (const auto& [clone, flags] : m_transaction.m_workSet) {
            const PvDbObjectId copy = m_back.valueOf(clone);
            if (!copy || has(flags, LT::kSecondary))
                continue;
            if (has(flags, LT::kAdded)) {
                m_filer.translate(*copy.safeOpenObject(PvDbOpenMode::Write));
            } else if (has(flags, LT::kPrimary) && m_exchanged.valueOf(copy)) {
                // After the exchange this id names the source's old content.
                copy.safeOpenObject(PvDbOpenMode::Write)->erase();
            }
        }
        // The copies of owned and other objects: what they point to among the copies they find under the sources'
        // ids. A pair of objects that the clone found in the origin (its block, its tables) holds no copy: translated,
        // the block would lose the ids of its erased entities, which undo still appends and removes.
        for (const PvDbIdMapPair& pair : m_back.pairs()) {
            if (!pair.isCloned || !pair.value || pair.value.isErased() || flagsOf(pair.key, LT::kPrimary))
                continue;
            if (const PvDbObjectPtr copy = pair.value.openObject(PvDbOpenMode::Write))
                m_filer.translate(*copy);
        }
    }

private:
    /// Whether the clone is in the work set with the flag.
    bool flagsOf(PvDbObjectId clone, std::uint8_t flag) const
    {
        const auto found = m_transaction.m_workSet.find(clone);
        return found != m_transaction.m_workSet.end() && has(found->second, flag);
    }

    /// Source to copy and back; a source whose clone has no copy is shown, or erased with its erased clone.
    void mapSourcesAndCopies()
    {
        for (const PvDbIdMapPair& pair : m_pairs) {
            if (pair.key == m_transaction.m_originBlockId)
                continue;
            if (const auto copy = m_back.lookup(pair.value); copy && copy->value) {
                m_sourceToCopy.assign(
                    {.key = pair.key, .value = copy->value, .isCloned = copy->isCloned, .isOwnerTranslated = true});
                m_copyToSource.assign(
                    {.key = copy->value, .value = pair.key, .isCloned = copy->isCloned, .isOwnerTranslated = true});
                continue;
            }
            if (!pair.isCloned || !flagsOf(pair.value, LT::kPrimary) || pair.key.isErased())
                continue;
            if (!flagsOf(pair.value, LT::kRemoved) && !pair.value.isErased()) {
                if (flagsOf(pair.value, LT::kWasInvisible))
                    continue;
                const auto source = pair.key.openObject<PvDbEntity>();
                if (source && source->visibility() == PvDbVisibility::Invisible) {
                    source->upgradeToWrite();
                    source->setVisibility(PvDbVisibility::Visible);
                }
            } else if (const PvDbObjectPtr source = pair.key.openObject(PvDbOpenMode::Write)) {
                source->erase();
            }
        }
    }

    /// The source of the copy takes the copy's id, and the copy the source's; then each points where the other
    /// pointed, and the objects that they own exchange theirs the same way.
    void exchange(PvDbObjectId copy)
    {
        const PvDbObjectId source = m_copyToSource.valueOf(copy);
        if (!source || source == copy)
            return;
        source.safeOpenObject(PvDbOpenMode::Write, true)->swapIdWith(copy);
        m_exchanged.assign({.key = copy, .value = source, .isCloned = true, .isOwnerTranslated = true});

        m_filer.setMapping(m_sourceToCopy);
        m_filer.translateRecorded(*copy.safeOpenObject(PvDbOpenMode::Write, true));
        const PvDbObjectIdArray owned = m_filer.metOwned();
        m_filer.setMapping(m_copyToSource);
        m_filer.translateRecorded(*source.safeOpenObject(PvDbOpenMode::Write, true));

        for (const PvDbObjectId ownedSource : owned) {
            const auto pair = std::find_if(m_pairs.begin(), m_pairs.end(),
                                           [&](const PvDbIdMapPair& each) { return each.key == ownedSource; });
            if (pair == m_pairs.end() || !m_transaction.m_workSet.contains(pair->value))
                continue;
            const PvDbObjectId ownedCopy = m_back.valueOf(pair->value);
            if (!ownedCopy)
                continue;
            if (!flagsOf(pair->value, LT::kAdded))
                exchange(ownedCopy);
            else
                pair->value.safeOpenObject(PvDbOpenMode::Write, true)->swapIdWith(ownedCopy);
        }
    }

    LT& m_transaction;
    const PvArray<PvDbIdMapPair>& m_pairs;
    const PvDbIdMapping& m_back;
    PvDbIdMapping m_sourceToCopy;
    PvDbIdMapping m_copyToSource;
    PvDbIdMapping m_exchanged;
    SwappingFiler m_filer;
};

// The long transaction

bool PvDbLongTransaction::workSetContains(PvDbObjectId id, bool includeRemoved) const
{
    const auto found = workSet().find(id);
    if (found == m_workSet.end())
        return false;
    return includeRemoved || (!has(found->second, kRemoved) && !id.isErased());
}

PvDbLongTransWorkSetIterator PvDbLongTransaction::makeWorkSetIterator(bool includeRemoved, bool includeSecondary) const
{
    return PvDbLongTransWorkSetIterator(*this, includeRemoved, includeSecondary);
}

PvDbLongTransWorkSetIterator::PvDbLongTransWorkSetIterator(const PvDbLongTransaction& transaction, bool includeRemoved,
                                                           bool includeSecondary)
    : m_transaction(&transaction), m_workSet(&transaction.workSet())
{
    restart(includeRemoved, includeSecondary);
}

void PvDbLongTransWorkSetIterator::restart(bool includeRemoved, bool includeSecondary)
{
    m_includeRemoved = includeRemoved;
    m_includeSecondary = includeSecondary;
    m_position = m_workSet->begin();
    skipToLetThrough();
}

void PvDbLongTransWorkSetIterator::advance()
{
    if (done())
        return;
    ++m_position;
    skipToLetThrough();
}

bool PvDbLongTransWorkSetIterator::isLetThrough() const
{
    return (m_includeSecondary || isPrimary()) && (m_includeRemoved || !isRemoved());
}

void PvDbLongTransWorkSetIterator::skipToLetThrough()
{
    while (!done() && !isLetThrough())
        ++m_position;
}

void PvDbLongTransaction::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    if (filer.filerType() != PvDbFiler::kUndoFiler)
        return;
    m_workSet.clear();
    const std::int32_t count = filer.readInt32();
    for (std::int32_t i = 0; i < count; ++i) {
        const PvDbObjectId id = filer.readSoftPointerId();
        m_workSet[id] = filer.readUInt8();
    }
    m_originBlockId = filer.readSoftPointerId();
    m_destinationBlockId = filer.readSoftPointerId();
    m_editedReferenceId = filer.readSoftPointerId();
    m_savedLayerId = filer.readSoftPointerId();
    m_type = static_cast<PvDbLongTransactionType>(filer.readInt32());
}

void PvDbLongTransaction::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbObject::writeDwgFields(filer);
    if (filer.filerType() != PvDbFiler::kUndoFiler)
        return;
    filer.writeInt32(static_cast<std::int32_t>(m_workSet.size()));
    for (const auto& [id, flags] : m_workSet) {
        filer.writeSoftPointerId(id);
        filer.writeUInt8(flags);
    }
    filer.writeSoftPointerId(m_originBlockId);
    filer.writeSoftPointerId(m_destinationBlockId);
    filer.writeSoftPointerId(m_editedReferenceId);
    filer.writeSoftPointerId(m_savedLayerId);
    filer.writeInt32(static_cast<std::int32_t>(m_type));
}

// Undo

namespace {

/// An edit may have no mapping: a flag comes first.
void writeMapping(PvDbDwgFiler& filer, const PvDbIdMapping* mapping)
{
    filer.writeBool(mapping != nullptr);
    if (mapping)
        pvDbWriteIdMapping(filer, *mapping);
}

std::shared_ptr<PvDbIdMapping> readMapping(PvDbDwgFiler& filer)
{
    return filer.readBool() ? pvDbReadIdMapping(filer) : nullptr;
}

/// The database at an address that an undo record kept, while it is still open and is not `own`; else null.
PvDbDatabase* otherOpenDatabase(PvDbDatabase* address, const PvDbDatabase* own)
{
    const auto collection = pvDatabaseCollection();
    if (!address || address == own || !collection)
        return nullptr;
    for (const auto walk = collection->newIterator(); !walk->done(); walk->next()) {
        if (walk->object().get() == static_cast<PvRxObject*>(address))
            return address;
    }
    return nullptr;
}

} // namespace

void PvDbLongTransaction::writeUndo(UndoCode code, const PvDbDatabase* origin, bool withMapping)
{
    // The mapping is no part of the object's recorded state, so the record is made even where that state is.
    database()->undoState().forceNextRecord();
    checkWriteAccess(false);
    PvDbDwgFiler* undo = beginPartialUndo(classDescriptor(), code);
    if (!undo)
        return;
    pvDbWriteDatabaseAddress(*undo, origin);
    if (withMapping)
        writeMapping(*undo, m_idMapping.get());
}

void PvDbLongTransaction::recordMappingUndo()
{
    writeUndo(UndoCode::RestoreMapping, m_originBlockId.database(), true);
}

void PvDbLongTransaction::recordStateUndo()
{
    writeUndo(UndoCode::DropState, m_originBlockId.database(), false);
}

void PvDbLongTransaction::applyPartialUndo(PvDbDwgFiler& filer, const PvRxClass* recorder)
{
    if (recorder != classDescriptor())
        return PvDbObject::applyPartialUndo(filer, recorder);
    const auto code = UndoCode{filer.readInt16()};
    PvDbDatabase* origin = pvDbReadDatabaseAddress(filer);
    // What the edit changed in another drawing is a step of that drawing's undo, taken back and made again with this.
    PvDbDatabase* other = otherOpenDatabase(origin, database());
    switch (code) {
    case UndoCode::RestoreMapping:
        m_idMapping = readMapping(filer);
        writeUndo(UndoCode::DropMapping, origin, false);
        if (other)
            other->stepUndoForward();
        break;
    case UndoCode::DropMapping:
        recordMappingUndo();
        m_idMapping.reset();
        if (other)
            other->stepUndoBack();
        break;
    case UndoCode::DropState:
        writeUndo(UndoCode::RestoreState, origin, true);
        m_idMapping.reset();
        if (other)
            other->stepUndoForward();
        break;
    case UndoCode::RestoreState:
        m_idMapping = readMapping(filer);
        recordStateUndo();
        if (other)
            other->stepUndoBack();
        break;
    }
}

PvResult PvDbLongTransaction::doErase(bool erasing)
{
    if (erasing)
        m_idMapping.reset();
    return PvDbObject::doErase(erasing);
}

void PvDbLongTransaction::startEditedReference(PvDbObjectId referenceId)
{
    m_editedReferenceId = referenceId;
    if (!referenceId.isValid()) {
        m_savedLayerId = {};
        return;
    }
    const auto reference = referenceId.safeOpenObject<PvDbEntity>(PvDbOpenMode::Write);
    m_savedLayerId = reference->layerId();

    const auto layers = database()->getLayerTableId().safeOpenObject<PvDbLayerTable>(PvDbOpenMode::Write);
    const PvString layerName = pvDbGetSymbolName(m_savedLayerId);
    PvString editLayerName;
    for (std::int32_t n = 0;; ++n) {
        editLayerName = pvFormat(kEditLayerFormat, layerName, n);
        if (!layers->has(editLayerName))
            break;
    }
    const auto editLayer = pvCreate<PvDbLayerTableRecord>();
    editLayer->setName(editLayerName);
    editLayer->setLocked(true);
    reference->setLayer(layers->add(editLayer.get()), true, true);

    for (const PvDbIdMapPair& pair : m_idMapping->pairs()) {
        const auto found = m_workSet.find(pair.value);
        if (found == m_workSet.end() || !has(found->second, kPrimary))
            continue;
        if (const auto source = pair.key.openObject<PvDbEntity>(PvDbOpenMode::Write))
            source->setVisibility(PvDbVisibility::Invisible);
    }
}

void PvDbLongTransaction::restoreEditedReference()
{
    if (!m_editedReferenceId.isValid())
        return;
    const auto reference = m_editedReferenceId.safeOpenObject<PvDbEntity>(PvDbOpenMode::Write);
    if (const PvDbObjectPtr editLayer = reference->layerId().openObject(PvDbOpenMode::Write))
        editLayer->erase();
    reference->setLayer(m_savedLayerId, true, true);
}

void PvDbLongTransaction::restoreCurrentLayer()
{
    if (m_type != PvDbLongTransactionType::ExternalReference || !m_savedCurrentLayerId.isValid() ||
        m_savedCurrentLayerId.isErased())
        return;
    PvDbDatabase& host = *m_destinationBlockId.database();
    const PvDbObjectId current = host.header().getCLAYER();
    const auto isClonedLayer = [&](const PvDbIdMapPair& pair) { return pair.isCloned && pair.value == current; };
    const PvArray<PvDbIdMapPair> pairs = m_idMapping->pairs();
    if (std::any_of(pairs.begin(), pairs.end(), isClonedLayer))
        host.header().setCLAYER(m_savedCurrentLayerId);
}

void PvDbLongTransaction::restoreVisibility()
{
    for (const PvDbIdMapPair& pair : m_idMapping->pairs()) {
        const auto found = m_workSet.find(pair.value);
        if (found == m_workSet.end() || !has(found->second, kPrimary) || has(found->second, kWasInvisible))
            continue;
        if (const auto source = pair.key.openObject<PvDbEntity>(PvDbOpenMode::Write))
            source->setVisibility(PvDbVisibility::Visible);
    }
}

void PvDbLongTransaction::eraseWorkSet(bool spareAdded)
{
    for (const auto& [id, flags] : m_workSet) {
        if (has(flags, kRemoved) || (spareAdded && has(flags, kAdded)))
            continue;
        if (const PvDbObjectPtr object = id.openObject(PvDbOpenMode::Write, true); object && !object->isErased())
            object->erase();
    }
}

// The manager

PvApLongTransactionManager::PvApLongTransactionManager()
    : m_excludedClasses{PvDbProxyObject::classDescriptor(), PvDbProxyEntity::classDescriptor()}
{}

PvDbObjectId PvApLongTransactionManager::refEditOf(const PvDbDatabase& database) const
{
    return database.longTransactionId();
}

void PvApLongTransactionManager::attachReactor(PvApLongTransactionReactor* reactor)
{
    if (std::find(m_reactors.begin(), m_reactors.end(), reactor) == m_reactors.end())
        m_reactors.push_back(reactor);
}

void PvApLongTransactionManager::detachReactor(PvApLongTransactionReactor* reactor)
{
    if (const auto found = std::find(m_reactors.begin(), m_reactors.end(), reactor); found != m_reactors.end())
        m_reactors.erase(found);
}

PvResult PvApLongTransactionManager::excludeClass(const PvRxClass* rxClass)
{
    if (!rxClass)
        return PvResult::NullObjectPointer;
    if (rxClass == PvDbObject::classDescriptor() || rxClass == PvDbEntity::classDescriptor())
        return PvResult::WrongObjectType;
    if (!isExcludedClass(rxClass))
        m_excludedClasses.push_back(rxClass);
    return PvResult::Ok;
}

bool PvApLongTransactionManager::isExcludedClass(const PvRxClass* rxClass) const
{
    return std::find(m_excludedClasses.begin(), m_excludedClasses.end(), rxClass) != m_excludedClasses.end();
}

PvResult PvApLongTransactionManager::startRefEdit(PvDbObjectId& transactionId, const PvDbObjectIdArray& ids,
                                                  PvDbObjectId destinationBlockId, PvDbIdMapping& errors,
                                                  PvDbObjectId editedReferenceId)
{
    transactionId = {};
    if (ids.empty() || !destinationBlockId.isValid())
        return PvResult::InvalidInput;
    PvDbDatabase& destination = *destinationBlockId.database();
    if (destination.xrefBlockId())
        return PvResult::WrongDatabase;

    PvDbObjectIdArray primary, secondary;
    PvDbObjectId originBlockId;
    bool isSecondary = false;
    bool isExcluded = false;
    bool hasAssocNetwork = false;
    for (const PvDbObjectId id : ids) {
        if (!id) {
            isSecondary = true;
            continue;
        }
        const PvDbObjectPtr object = id.openObject();
        if (!object)
            return PvResult::NotAnEntity;
        const auto entity = pvStrictCast<PvDbEntity>(object);
        if (!originBlockId) {
            originBlockId = entity->ownerId();
            hasAssocNetwork = hasAssociationNetwork(originBlockId);
        }
        if (!entity->ownerId() || entity->ownerId() != originBlockId)
            return PvResult::InvalidOwnerObject;
        const bool excluded = std::any_of(m_excludedClasses.begin(), m_excludedClasses.end(),
                                          [&](const PvRxClass* rxClass) { return entity->isKindOf(rxClass); });
        if (excluded) {
            errors.assign({.key = id});
            isExcluded = true;
            continue;
        }
        if (hasAssocNetwork && isAssociativeDimension(*entity))
            continue;
        (isSecondary ? secondary : primary).push_back(id);
    }
    if (isExcluded)
        return PvResult::EntityIsExcludedFromLongTransaction;

    PvDbDatabase& origin = *originBlockId.database();
    const auto transaction = pvCreate<PvDbLongTransaction>();
    transaction->m_type = &origin == &destination                           ? PvDbLongTransactionType::InPlace
                          : origin.xrefBlockId().database() == &destination ? PvDbLongTransactionType::ExternalReference
                                                                            : PvDbLongTransactionType::OtherDatabase;
    transaction->m_originBlockId = originBlockId;
    transaction->m_destinationBlockId = destinationBlockId;
    transaction->m_idMapping = std::make_shared<PvDbIdMapping>();

    destination.beginTransaction();
    transactionId = destination.addPvDbObject(transaction.get());
    try {
        bool isVetoed = false;
        notify([&](PvApLongTransactionReactor& reactor) {
            reactor.refEditStarting(*transaction, ids);
            isVetoed = std::exchange(reactor.vetoed, false) || isVetoed;
        });
        if (isVetoed) {
            destination.endTransaction();
            notify([&](PvApLongTransactionReactor& reactor) { reactor.refEditAbandoned(*transaction); });
            destination.setLongTransactionId({});
            transaction->erase();
            transactionId = {};
            return PvResult::Vetoed;
        }
        transaction->recordStateUndo();
        destination.setLongTransactionId(transactionId);
        if (const auto dictionary = openExtensionDictionary(destinationBlockId))
            dictionary->setName(PvDbSortentsTable::kKey, kParkedDrawOrderKey);
        if (primary.empty())
            throw PvError(PvResult::InvalidIndex);

        PvDbIdMapping& mapping = *transaction->m_idMapping;
        if (transaction->m_type == PvDbLongTransactionType::InPlace) {
            pvDbDeepCloneObjects(destination, primary, destinationBlockId, mapping);
        } else {
            origin.prepareUndoForEdit();
            if (transaction->m_type == PvDbLongTransactionType::ExternalReference)
                origin.prepareXrefForEdit();
            pvDbWriteBlockCloneObjects(origin, primary, destinationBlockId, mapping, checkOutMergeStyle(destination));
        }

        if (const auto originOrder = openDrawOrder(originBlockId)) {
            PvDbObjectIdArray clones = primary;
            originOrder->sortByDrawOrder(clones);
            for (PvDbObjectId& id : clones)
                id = mapping.valueOf(id);
            applyDrawOrder(destinationBlockId, clones);
        }

        for (const PvDbObjectId id : secondary)
            transaction->m_workSet[id] = PvDbLongTransaction::kPrimary | PvDbLongTransaction::kSecondary;
        for (const PvDbObjectId id : primary) {
            keepOverlayUnresolved(id);
            const bool wasInvisible = id.safeOpenObject<PvDbEntity>()->visibility() == PvDbVisibility::Invisible;
            transaction->m_workSet[mapping.valueOf(id)] =
                PvDbLongTransaction::kPrimary | (wasInvisible ? PvDbLongTransaction::kWasInvisible : 0);
        }
        for (const PvDbIdMapPair& pair : mapping.pairs()) {
            if (pair.isCloned && pair.value)
                transaction->m_workSet.try_emplace(pair.value, std::uint8_t{0});
        }
        notify([&](PvApLongTransactionReactor& reactor) { reactor.refEditStarted(*transaction); });
        if (transaction->m_type == PvDbLongTransactionType::ExternalReference)
            transaction->m_savedCurrentLayerId = destination.header().getCLAYER();
        transaction->startEditedReference(editedReferenceId);
        destination.endTransaction();
    } catch (...) {
        notify([&](PvApLongTransactionReactor& reactor) { reactor.refEditAbandoned(*transaction); });
        destination.abortTransaction();
        transactionId = {};
        return resultOf(std::current_exception());
    }
    return PvResult::Ok;
}

PvResult PvApLongTransactionManager::finishRefEdit(PvDbObjectId transactionId, bool keepObjects)
{
    const auto transaction = transactionId.safeOpenObject<PvDbLongTransaction>(PvDbOpenMode::Write);
    notify([&](PvApLongTransactionReactor& reactor) { reactor.refEditFinishing(*transaction); });
    using LT = PvDbLongTransaction;

    PvDbObjectIdArray writtenBack;
    bool anyPrimaryLeft = false;
    for (const auto& [id, flags] : transaction->m_workSet) {
        if (id.isErased() || !has(flags, LT::kPrimary))
            continue;
        anyPrimaryLeft = true;
        if (!has(flags, LT::kRemoved) && !has(flags, LT::kSecondary))
            writtenBack.push_back(id);
    }
    const PvArray<PvDbIdMapPair> pairs = transaction->m_idMapping->pairs();
    transaction->recordMappingUndo();
    // Before anything changes in another origin drawing, also when every clone was erased and its sources go.
    if (transaction->m_type != PvDbLongTransactionType::InPlace)
        transaction->m_originBlockId.database()->prepareUndoForEdit();
    const auto isPrimaryClone = [&](PvDbObjectId clone) {
        const auto found = transaction->m_workSet.find(clone);
        return found != transaction->m_workSet.end() && has(found->second, LT::kPrimary);
    };

    if (!anyPrimaryLeft) {
        // Every clone was erased: so are their sources.
        for (const PvDbIdMapPair& pair : pairs) {
            if (isPrimaryClone(pair.value)) {
                if (const PvDbObjectPtr source = pair.key.openObject(PvDbOpenMode::Write))
                    source->erase();
            }
        }
    } else {
        PvDbDatabase& host = *transaction->database();
        PvDbIdMapping back;
        if (!writtenBack.empty()) {
            if (transaction->m_type == PvDbLongTransactionType::InPlace)
                pvDbDeepCloneObjects(host, writtenBack, transaction->m_originBlockId, back);
            else
                pvDbWriteBlockCloneObjects(host, writtenBack, transaction->m_originBlockId, back,
                                           PvDbMergeStyle::UnmangleName);
        }
        // The edit's draw order, as the copies will carry it.
        PvDbObjectIdArray drawOrder;
        if (const auto editOrder = openDrawOrder(transaction->m_destinationBlockId)) {
            for (const auto& [id, flags] : transaction->m_workSet) {
                if (has(flags, LT::kPrimary | LT::kAdded) && !has(flags, LT::kSecondary))
                    drawOrder.push_back(id);
            }
            editOrder->sortByDrawOrder(drawOrder);
            for (PvDbObjectId& id : drawOrder)
                id = back.valueOf(id);
            std::erase_if(drawOrder, [](PvDbObjectId id) { return !id || id.isErased(); });
        }
        CheckInSwap swap(*transaction, pairs, back);
        swap.run();
        const PvDbIdMapping& copyToSource = swap.exchanged();
        // The draw order goes to the sources that now carry the edit, in the origin block.
        PvDbObjectIdArray sourceOrder;
        for (const PvDbObjectId copy : drawOrder) {
            const PvDbObjectId source = copyToSource.valueOf(copy);
            const PvDbObjectId id = source ? source : copy;
            if (const PvDbObjectPtr object = id.openObject();
                object && object->ownerId() == transaction->m_originBlockId)
                sourceOrder.push_back(id);
        }
        applyDrawOrder(transaction->m_originBlockId, sourceOrder);
        transaction->restoreCurrentLayer();
    }
    if (!keepObjects)
        transaction->eraseWorkSet(false);
    notify([&](PvApLongTransactionReactor& reactor) { reactor.refEditFinished(*transaction); });
    updateExternalReference(*transaction);
    restoreDestinationDrawOrder(*transaction);
    transaction->restoreEditedReference();
    end(*transaction);
    return PvResult::Ok;
}

PvResult PvApLongTransactionManager::abandonRefEdit(PvDbObjectId transactionId, bool keepObjects)
{
    const auto transaction = transactionId.safeOpenObject<PvDbLongTransaction>(PvDbOpenMode::Write);
    // Showing the sources again is a change of the origin drawing, which undoing the abandon takes back there.
    if (transaction->m_type != PvDbLongTransactionType::InPlace)
        transaction->m_originBlockId.database()->prepareUndoForEdit();
    transaction->restoreVisibility();
    transaction->recordMappingUndo();
    if (!keepObjects)
        transaction->eraseWorkSet(true);
    restoreDestinationDrawOrder(*transaction);
    transaction->restoreEditedReference();
    notify([&](PvApLongTransactionReactor& reactor) { reactor.refEditAbandoned(*transaction); });
    end(*transaction);
    updateExternalReference(*transaction);
    return PvResult::Ok;
}

void PvApLongTransactionManager::restoreDestinationDrawOrder(const PvDbLongTransaction& transaction)
{
    // The table sorts its block anew whenever the block's list has changed, so the order it gives back is current.
    const auto dictionary = openExtensionDictionary(transaction.m_destinationBlockId);
    if (!dictionary)
        return;
    if (const PvDbObjectPtr editOrder = dictionary->getAt(PvDbSortentsTable::kKey).openObject(PvDbOpenMode::Write)) {
        dictionary->remove(editOrder->objectId());
        editOrder->erase();
    }
    dictionary->setName(kParkedDrawOrderKey, PvDbSortentsTable::kKey);
}

void PvApLongTransactionManager::updateExternalReference(const PvDbLongTransaction& transaction)
{
    if (transaction.m_type == PvDbLongTransactionType::ExternalReference)
        transaction.m_originBlockId.database()->updateXrefInHost();
}

void PvApLongTransactionManager::end(PvDbLongTransaction& transaction)
{
    transaction.database()->setLongTransactionId({});
    transaction.erase();
}

PvSmartPtr<PvApLongTransactionManager> pvLongTransactionManager()
{
    return pvStrictCast<PvApLongTransactionManager>(pvServiceDictionary().getAt(kServiceName));
}

void pvDbStartLongTransactions()
{
    pvServiceDictionary().putAt(kServiceName, pvCreate<PvApLongTransactionManager>());
}

void pvDbStopLongTransactions()
{
    pvServiceDictionary().remove(kServiceName);
}
