#include "kernel/db/entities/PvEntityContainer.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/proxies/PvDbProxyEntity.h"
#include "kernel/db/undo/PvDbUndoState.h"
#include "kernel/runtime/PvMessage.h"

#include <unordered_set>

namespace {

bool isChained(const PvDbFiler& filer)
{
    return filer.isFileFiler() && filer.version() <= DwgVersion::R2000;
}

void warn(const PvDbObject& object, PvResult code)
{
    object.database()->warning(PvError_WithId(code, object.objectId()).message());
}

/// Whether the load put something else in the entity's place, with a warning of its own: it left the entity out or
/// erased it, or read a proxy for it; or the entity is still being read, and its links are yet to come.
bool isReplacedByTheLoad(PvDbObjectId id)
{
    const PvDbStub& stub = *id.stub();
    if (stub.has(PvDbStub::Flag::Erased))
        return true;
    const PvDbObject* object = stub.object();
    return object && (object->isKindOf<PvDbProxyEntity>() || object->isWriteEnabled());
}

/// While a file is recovered, an entity that cannot be read only ends the chain; the mismatch at its end is reported.
PvDbEntityPtr openLink(PvDbObjectId id, bool isRecovering)
{
    try {
        return pvStrictCast<PvDbEntity>(id.openObject(PvDbOpenMode::Read, true));
    } catch (const PvError&) {
        if (!isRecovering)
            throw;
        return nullptr;
    }
}

void writeOwnedIds(PvDbDwgFiler& filer, std::span<const PvDbObjectId> ids)
{
    filer.writeCount(ids.size());
    for (const PvDbObjectId id : ids)
        filer.writeHardOwnershipId(id);
}

PvDbObjectIdArray readOwnedIds(PvDbDwgFiler& filer)
{
    PvDbObjectIdArray ids(filer.readCount(PvMinBits::Id));
    for (PvDbObjectId& id : ids)
        id = filer.readHardOwnershipId();
    return ids;
}

} // namespace

std::span<const PvDbObjectId> PvEntityContainer::ids() const
{
    if (m_firstLinkedId) [[unlikely]]
        composeLinkedEntities(m_firstLinkedId.homeDatabase()->file().recoverInfo);
    return m_ids;
}

PvDbObjectIdArray PvEntityContainer::liveIds() const
{
    PvDbObjectIdArray live(ids());
    std::erase_if(live, [](PvDbObjectId id) { return id.isErased(); });
    return live;
}

PvDbObjectId PvEntityContainer::nextEntityId(PvDbObjectId after) const
{
    const std::span<const PvDbObjectId> list = ids();
    if (after && (m_cursor >= list.size() || list[m_cursor] != after))
        m_cursor = std::find(list.begin(), list.end(), after) - list.begin();
    m_cursor = after ? m_cursor + 1 : 0;
    while (m_cursor < list.size() && list[m_cursor].isErased())
        ++m_cursor;
    return m_cursor < list.size() ? list[m_cursor] : PvDbObjectId();
}

// Changing the list

PvDbObjectId PvEntityContainer::appendEntity(PvDbEntity* entity)
{
    if (!ids().empty() && !m_owner.isDBRO())
        throw PvError(PvResult::ObjectNotInDatabase);
    if (!entity)
        throw PvError(PvResult::NullObjectPointer);
    if (!accepts(*entity))
        throw PvError(PvResult::IllegalEntityType);

    ++m_revision;
    if (m_owner.isDBRO())
        return m_ids.emplace_back(takeOwnership(*entity));
    if (entity->isDBRO())
        throw PvError(PvResult::OwnerNotInDatabase);
    m_held.push_back(entity);
    return {};
}

void PvEntityContainer::appendNewEntities(std::span<const PvDbEntityPtr> entities)
{
    ids();
    // Geometrically, as one by one, so that a list filled by many runs is copied a few times in all.
    if (const std::size_t needed = m_ids.size() + entities.size(); needed > m_ids.capacity())
        m_ids.reserve(std::max(needed, 2 * m_ids.capacity()));
    ++m_revision;
    PvDbDatabase& database = *m_owner.database();
    const PvDbObjectId ownerId = m_owner.objectId();
    // An entity given twice is here already the second time, and listed again as one by one.
    for (const PvDbEntityPtr& entity : entities) {
        const PvDbObjectId id = database.addPvDbObject(entity.get(), ownerId);
        m_ids.push_back(id ? id : entity->objectId());
    }
}

PvDbObjectId PvEntityContainer::takeOwnership(PvDbEntity& entity) const
{
    PvDbDatabase& database = *m_owner.database();
    const PvDbObjectId ownerId = m_owner.objectId();
    if (!entity.isDBRO())
        return database.addPvDbObject(&entity, ownerId);

    if (database.isDatabaseLoading()) {
        entity.id()->setOwner(ownerId.stub());
    } else if (!entity.ownerId() || entity.isCloned()) {
        entity.upgradeToWrite();
        entity.setOwnerId(ownerId);
    } else if (entity.ownerId() != ownerId) {
        throw PvError(PvResult::AlreadyInDatabase);
    }
    return entity.objectId();
}

/// From the end, where undo and moves of recent entities find theirs at once.
void PvEntityContainer::removeEntity(PvDbObjectId id)
{
    ids();
    const auto found = std::find(m_ids.rbegin(), m_ids.rend(), id);
    if (found == m_ids.rend())
        throw PvError(PvResult::InvalidIndex);
    m_ids.erase(std::prev(found.base()));
    ++m_revision;
}

void PvEntityContainer::clear()
{
    m_ids.clear();
    m_held.clear();
    m_firstLinkedId = m_lastLinkedId = {};
    ++m_revision;
}

void PvEntityContainer::makeEntitiesResident()
{
    if (!m_ids.empty() && m_ids.front().database() != m_owner.database())
        throw PvError(PvResult::IllegalReplacement);

    for (const PvDbEntityPtr& entity : std::exchange(m_held, {})) {
        if (entity->isDBRO()) {
            entity->upgradeToWrite();
            entity->setOwnerId(m_owner.objectId());
        } else {
            m_owner.database()->addPvDbObject(entity.get(), m_owner.objectId());
            // It came with its owner, which alone is announced.
            entity->setState(PvDbObject::State::New, false);
        }
        m_ids.push_back(entity->objectId());
        entity->downgradeToRead();
    }
    ++m_revision;
}

void PvEntityContainer::copyEntitiesFrom(const PvEntityContainer& source)
{
    if (&source == this)
        return;
    clear();
    for (const PvDbEntityPtr& entity : source.entities())
        appendEntity(pvStrictCast<PvDbEntity>(entity->clone()).get());
}

void PvEntityContainer::changeEach(const std::function<void(PvDbEntity&)>& change)
{
    for (PvDbObjectIterator walk = newIterator(true, false); !walk.done(); walk.step(true, false)) {
        if (const PvDbEntityPtr entity = walk.entity(PvDbOpenMode::Write, true))
            change(*entity);
    }
}

void PvEntityContainer::subObjModified(const PvDbObject& subObject)
{
    const auto* entity = pvCast<PvDbEntity>(&subObject);
    if (m_owner.isModified() || !entity || !accepts(*entity))
        return;
    m_owner.checkWriteAccess(false);
    m_owner.beginPartialUndo(PvDbObject::classDescriptor(), PvDbObjectUndoCode::SubEntityModified);
    m_owner.fireSubObjModified(subObject);
}

// The chains of files up to R2000

/// Each entity gives its links away, so a chain that runs in a circle ends where it meets itself.
void PvEntityContainer::composeLinkedEntities(PvDbAuditInfo* info) const
{
    const PvDbObjectId last = std::exchange(m_lastLinkedId, {});
    bool isPastLast = false;
    for (PvDbObjectId id = std::exchange(m_firstLinkedId, {}); id;) {
        // The link that leaves the last entity may only say "the next handle", whoever has that.
        if (isPastLast && id.stub()->owner() != m_owner.id())
            break;
        const PvDbEntityPtr entity = openLink(id, info || isPastLast);
        if (isPastLast && (!entity || !accepts(*entity)))
            break;
        m_ids.push_back(id);
        if (!entity)
            break;
        if (!id.stub()->owner())
            id.stub()->setOwner(m_owner.id());
        isPastLast = isPastLast || id == last;
        id = entity->takeLinks().value_or(PvDbEntity::Links()).next;
    }

    if (m_ids.back() == last)
        return;
    if (!info) {
        // A break that the load made, at an entity that it could not read as itself, costs no other entity: the rest
        // are found from the end of the chain, as a recovery finds them.
        if (isPastLast || !isReplacedByTheLoad(m_ids.back()) || !appendChainFromEnd(last))
            warn(m_owner, PvResult::InvalidInput);
        return;
    }
    info->reportRepaired(
        pvDbObjectName(&m_owner),
        pvFormatMessage(PvMessage::LastEntityMismatch, pvDbObjectIdName(m_ids.back()), pvDbObjectIdName(last)),
        pvMessageText(PvMessage::Invalid), pvMessageText(PvMessage::Repaired));
    if (!isPastLast)
        appendChainFromEnd(last);
}

/// Saves what lies beyond a break in the chain, and answers whether the walk back from the end came to the break.
bool PvEntityContainer::appendChainFromEnd(PvDbObjectId last) const
{
    PvDbObjectIdArray tail;
    PvDbObjectId id = last;
    while (id && id != m_ids.back()) {
        const PvDbEntityPtr entity = openLink(id, true);
        if (!entity)
            break;
        tail.push_back(id);
        id = entity->takeLinks().value_or(PvDbEntity::Links()).previous;
    }
    m_ids.insert(m_ids.end(), tail.rbegin(), tail.rend());
    return id == m_ids[m_ids.size() - tail.size() - 1];
}

void PvEntityContainer::dwgOutLinkedEntities(PvDbDwgFiler& filer) const
{
    const PvDbObjectIdArray live = liveIds();
    const auto at = [&live](std::size_t i) { return i < live.size() ? live[i] : PvDbObjectId(); };
    filer.writeSoftPointerId(at(0));
    filer.writeSoftPointerId(at(live.size() - 1));
    for (std::size_t i = 0; i < live.size(); ++i) {
        const PvDbEntityPtr entity = live[i].safeOpenObject<PvDbEntity>();
        if (entity->takeLinks())
            warn(*entity, PvResult::EntityReferencesItself);
        entity->setLinks({.previous = at(i - 1), .next = at(i + 1)});
        filer.addReference(live[i], PvDbReferenceType::HardOwnership);
    }
}

// Filing

void PvEntityContainer::dwgInEntities(PvDbDwgFiler& filer)
{
    if (isChained(filer)) {
        clear();
        m_firstLinkedId = filer.readSoftPointerId();
        m_lastLinkedId = filer.readSoftPointerId();
        if (m_firstLinkedId)
            filer.addReference(m_firstLinkedId, PvDbReferenceType::SoftOwnership);
    } else if (filer.filerType() == PvDbFiler::kCopyFiler) {
        readOwnedIds(filer);
    } else if (filer.filerType() != PvDbFiler::kUndoFiler) {
        readEntitiesForUndo(filer);
    }
}

void PvEntityContainer::dwgOutEntities(PvDbDwgFiler& filer) const
{
    if (isChained(filer))
        dwgOutLinkedEntities(filer);
    else if (filer.filerType() != PvDbFiler::kUndoFiler)
        writeOwnedIds(filer, liveIds());
}

void PvEntityContainer::dxfOutEntities(PvDbDxfFiler& filer) const
{
    if (!filer.isFileFiler())
        return;
    for (const PvDbEntityPtr& entity : entities())
        entity->dxfOut(filer);
}

void PvEntityContainer::readEntitiesForUndo(PvDbDwgFiler& filer)
{
    PvDbObjectIdArray list = readOwnedIds(filer);
    clear();
    m_ids = std::move(list);
}

void PvEntityContainer::writeEntitiesForUndo(PvDbDwgFiler& filer) const
{
    writeOwnedIds(filer, ids());
}

// Conversion and audit

void PvEntityContainer::composeForLoad(const PvDbConversion& from)
{
    for (const PvDbEntityPtr& entity : entities(PvDbOpenMode::Write))
        entity->composeForLoad(from);
}

void PvEntityContainer::decomposeForSave(const PvDbConversion& to)
{
    for (const PvDbEntityPtr& entity : entities(PvDbOpenMode::Write)) {
        entity->decomposeForSave(to);
        entity->downgradeToRead();
    }
}

void PvEntityContainer::audit(PvDbAuditInfo& info)
{
    if (m_firstLinkedId)
        composeLinkedEntities(&info);

    std::unordered_set<PvDbObjectId> seen;
    for (std::size_t i = 0; i < m_ids.size(); ++i) {
        const PvDbObjectId id = m_ids[i];
        if (id.isErased())
            continue;
        const PvDbObjectPtr object = id.openObject();
        const auto* entity = pvCast<PvDbEntity>(object.get());
        PvString problem;
        if (!seen.insert(id).second)
            problem = pvFormatMessage(PvMessage::MultipleEntriesOfReference, pvDbObjectIdName(id));
        else if (object && (!entity || !accepts(*entity)))
            problem = pvFormatMessage(PvMessage::InvalidSubentityType, pvDbObjectName(object.get()));

        if (!problem.isEmpty() &&
            info.report(&m_owner, problem, pvMessageText(PvMessage::Invalid), pvMessageText(PvMessage::Removed))) {
            m_ids[i] = {};
            ++m_revision;
        }
    }
}
