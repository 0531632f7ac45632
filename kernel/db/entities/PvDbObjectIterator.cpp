#include "kernel/db/entities/PvDbObjectIterator.h"

#include "kernel/db/entities/PvEntityContainer.h"

PvDbObjectIterator::PvDbObjectIterator(const PvEntityContainer& list, bool atBeginning, bool skipErased) : m_list(&list)
{
    start(atBeginning, skipErased);
}

PvDbObjectIterator::PvDbObjectIterator(std::shared_ptr<const PvDbObjectIdArray> ids, bool atBeginning, bool skipErased)
    : m_ids(std::move(ids))
{
    start(atBeginning, skipErased);
}

std::span<const PvDbObjectId> PvDbObjectIterator::ids() const
{
    if (m_ids)
        return *m_ids;
    return m_list ? m_list->ids() : std::span<const PvDbObjectId>();
}

std::span<const PvDbEntityPtr> PvDbObjectIterator::held() const
{
    return m_list ? m_list->heldEntities() : std::span<const PvDbEntityPtr>();
}

void PvDbObjectIterator::start(bool atBeginning, bool skipsErased)
{
    m_position = atBeginning ? 0 : ids().size() + held().size() - 1;
    if (skipsErased)
        skipErased(atBeginning);
}

bool PvDbObjectIterator::done() const
{
    return m_position >= ids().size() + held().size();
}

void PvDbObjectIterator::step(bool forward, bool skipsErased)
{
    if (done())
        return;
    m_position += forward ? 1 : -1;
    if (skipsErased)
        skipErased(forward);
}

void PvDbObjectIterator::skip(std::size_t count)
{
    const std::size_t end = ids().size() + held().size();
    m_position = m_position >= end || count >= end - m_position ? end : m_position + count;
}

void PvDbObjectIterator::skipErased(bool forward)
{
    const std::span<const PvDbObjectId> list = ids();
    while (m_position < list.size() && list[m_position].isErased())
        m_position += forward ? 1 : -1;
}

bool PvDbObjectIterator::seek(PvDbObjectId id)
{
    const std::span<const PvDbObjectId> list = ids();
    m_position = (std::find(list.begin(), list.end(), id) - list.begin()) + held().size();
    return !done();
}

bool PvDbObjectIterator::seek(const PvDbEntity& entity)
{
    const std::span<const PvDbEntityPtr> list = held();
    if (list.empty())
        return seek(entity.objectId());
    m_position = std::find(list.begin(), list.end(), &entity) - list.begin();
    return !done();
}

PvDbObjectId PvDbObjectIterator::objectId() const
{
    if (!held().empty())
        pvThrowError(PvResult::NotApplicable);
    const std::span<const PvDbObjectId> list = ids();
    return m_position < list.size() ? list[m_position] : PvDbObjectId();
}

const PvDbObject* PvDbObjectIterator::resident() const
{
    if (!held().empty())
        return m_position < held().size() ? held()[m_position].get() : nullptr;
    const std::span<const PvDbObjectId> list = ids();
    return m_position < list.size() && list[m_position] ? list[m_position].stub()->object() : nullptr;
}

void PvDbObjectIterator::prefetchAhead(std::span<const PvDbObjectId> list) const
{
    // A walk that reads only each object's class waits for memory twice an object in a large block, for the stub and
    // for the object: both are fetched some places ahead, the stub first, so that it is in cache when its object's
    // address is read from it.
    constexpr std::size_t kObjectsAhead = 24;
    constexpr std::size_t kStubsAhead = 2 * kObjectsAhead;
    if (m_position + kStubsAhead < list.size() && list[m_position + kStubsAhead])
        __builtin_prefetch(list[m_position + kStubsAhead].stub());
    if (m_position + kObjectsAhead < list.size() && list[m_position + kObjectsAhead])
        __builtin_prefetch(list[m_position + kObjectsAhead].stub()->object());
}

void PvDbObjectIterator::stepToResidentKindOf(const PvRxClass* kind)
{
    const std::span<const PvDbEntityPtr> entities = held();
    if (!entities.empty()) {
        while (m_position < entities.size() && entities[m_position] && !entities[m_position]->isKindOf(kind))
            ++m_position;
        return;
    }
    const std::span<const PvDbObjectId> list = ids();
    for (; m_position < list.size(); ++m_position) {
        prefetchAhead(list);
        const PvDbObject* const object = list[m_position] ? list[m_position].stub()->object() : nullptr;
        if (!object || object->isKindOf(kind))
            return;
    }
}

PvDbEntityPtr PvDbObjectIterator::entity(PvDbOpenMode mode, bool openErased) const
{
    if (m_position < held().size())
        return held()[m_position];
    return done() ? nullptr : objectId().openObject<PvDbEntity>(mode, openErased);
}
