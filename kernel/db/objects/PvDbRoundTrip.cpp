#include "kernel/db/objects/PvDbRoundTrip.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/runtime/PvMessage.h"

namespace {

constexpr int kKey = 102;
constexpr int kListedId = 330;
constexpr int kListCount = 90;

PvDbXrecordPtr recomposeList(const PvDbDatabase& database, PvDbOpenMode mode)
{
    const auto root = database.getNamedObjectsDictionaryId().openObject<PvDbDictionary>();
    return root ? root->getAt<PvDbXrecord>(kRecomposeDataKey, mode) : nullptr;
}

} // namespace

bool pvDbIsListedForRecompose(const PvDbDatabase& database, PvDbObjectId id)
{
    const PvDbXrecordPtr list = recomposeList(database, PvDbOpenMode::Read);
    if (!list || !id)
        return false;
    for (PvResBufPtr item = list->resBufChain(); item; item = item->next()) {
        if (item->restype() == kListedId && item->getObjectId(const_cast<PvDbDatabase*>(&database)) == id)
            return true;
    }
    return false;
}

void pvDbAddToRecomposeList(PvDbDatabase& database, PvDbObjectId id)
{
    if (pvDbIsListedForRecompose(database, id))
        return;
    PvDbXrecordPtr list = recomposeList(database, PvDbOpenMode::Write);
    if (!list) {
        list = pvCreate<PvDbXrecord>();
        database.getNamedObjectsDictionaryId()
            .safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write)
            ->setAt(kRecomposeDataKey, list);
    }
    PvResBufChain ids;
    std::int32_t count = 0;
    for (PvResBufPtr item = list->resBufChain(); item; item = item->next()) {
        if (item->restype() == kListedId) {
            ids.append(kListedId, item->getObjectId(&database));
            ++count;
        }
    }
    ids.append(kListedId, id);
    list->setFromResBufChain(PvResBufChain().append(kListCount, count + 1).append(ids.head()).head());
}

void pvDbEraseEntityBeside(const PvDbEntity& entity, PvDbObjectId id)
{
    PvDbObjectPtr object;
    if (!id || id == entity.objectId() || id.openObject(object, PvDbOpenMode::Write) != PvResult::Ok)
        return;
    if (auto* const beside = pvCast<PvDbEntity>(object.get()); beside && beside->ownerId() == entity.ownerId())
        beside->erase();
}

PvDbXrecordPtr pvDbAppendRoundTrip(PvDbObject& object, const PvResBufPtr& entries)
{
    PvDbXrecordPtr record = object.createXrecord(kRoundTripRecordKey);
    record->appendResBufChain(entries);
    return record;
}

PvDbRoundTripReader::PvDbRoundTripReader(PvDbObject& object) : m_object(object)
{
    const auto dictionary = object.extensionDictionary().openObject<PvDbDictionary>();
    const PvDbObjectId id = dictionary ? dictionary->getAt(kRoundTripRecordKey) : PvDbObjectId();
    if (id.isErased())
        return;

    PvResult status = PvResult::Ok;
    const PvDbXrecordPtr record = id.openObject<PvDbXrecord>(PvDbOpenMode::Write);
    PvResBufPtr item = record ? record->resBufChain(&status) : nullptr;
    if (!record || status != PvResult::Ok) {
        warn(kRoundTripRecordKey, record ? status : PvResult::NotThatKindOfClass);
        return;
    }

    m_record = record;
    for (; item; item = item->next()) {
        if (item->restype() == kKey)
            m_keys.emplace(item->getString(), m_items.size());
        m_items.push_back({item});
    }
}

bool PvDbRoundTripReader::read(PvStringView key, const std::function<void(PvResBufCursor&)>& readItems)
{
    auto found = m_keys.lower_bound(key);
    // An entry may have taken in the one that follows it.
    while (found != m_keys.end() && found->first == key && m_items[found->second].isTaken)
        found = m_keys.erase(found);
    if (found == m_keys.end() || found->first != key)
        return false;

    std::size_t position = found->second;
    PvResBufCursor items(m_items[position].value->next().get());
    bool isSound = true;
    try {
        readItems(items);
    } catch (const PvError& error) {
        warn(key, error.code());
        items.skipTo(kKey);
        isSound = false;
    }
    for (; position < m_items.size() && m_items[position].value.get() != items.peek(); ++position)
        m_items[position].isTaken = true;
    return isSound;
}

void PvDbRoundTripReader::finish()
{
    if (!m_record)
        return;
    m_keys.clear();
    PvResBufChain rest;
    for (const Item& item : std::exchange(m_items, {})) {
        item.value->setNext(nullptr);
        if (!item.isTaken)
            rest.append(item.value);
    }

    const PvDbXrecordPtr record = std::exchange(m_record, nullptr);
    if (rest.head()) {
        record->setFromResBufChain(rest.head());
        return;
    }
    m_object.extensionDictionary().safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write)->remove(kRoundTripRecordKey);
    record->erase();
    m_object.releaseExtensionDictionary();
}

const PvResBuf& PvDbRoundTripReader::takeValue(PvResBufCursor& items)
{
    if (items.nextIs(kKey))
        throw PvError(PvResult::InvalidResBuf);
    return items.take();
}

void PvDbRoundTripReader::warn(PvStringView key, PvResult problem) const
{
    m_object.database()->warning(pvFormat(u"%s: %s: %s", pvDbObjectName(&m_object), key, pvMessageText(problem)));
}
