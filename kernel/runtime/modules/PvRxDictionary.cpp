#include "kernel/runtime/modules/PvRxDictionary.h"

PV_DEFINE_CLASS(PvRxDictionary);

bool PvRxDictionary::KeyOrder::operator()(PvStringView a, PvStringView b) const
{
    return keys == Keys::CaseSensitive ? a < b : pvStringICompare(a, b) < 0;
}

std::size_t PvRxDictionary::numEntries() const
{
    const PvMutexAuxLock lock(m_mutex);
    return m_ids.size();
}

std::optional<PvRxDictionary::Id> PvRxDictionary::idAt(PvStringView key) const
{
    const PvMutexAuxLock lock(m_mutex);
    const auto found = m_ids.find(key);
    return found == m_ids.end() ? std::nullopt : std::optional(found->second);
}

PvString PvRxDictionary::keyAt(Id id) const
{
    const PvMutexAuxLock lock(m_mutex);
    return holds(id) ? m_slots[id]->key : PvString();
}

PvSmartPtr<PvRxObject> PvRxDictionary::getAt(PvStringView key) const
{
    const PvMutexAuxLock lock(m_mutex);
    const std::optional<Id> id = idAt(key);
    return id ? getAt(*id) : nullptr;
}

PvSmartPtr<PvRxObject> PvRxDictionary::getAt(Id id) const
{
    const PvMutexAuxLock lock(m_mutex);
    return holds(id) ? m_slots[id]->object : nullptr;
}

PvSmartPtr<PvRxObject> PvRxDictionary::putAt(PvStringView key, PvSmartPtr<PvRxObject> object)
{
    const PvMutexAuxLock lock(m_mutex);
    if (const std::optional<Id> id = idAt(key))
        return putAt(*id, std::move(object));

    const Id id = takeSlot();
    m_slots[id] = Entry{id, key, std::move(object)};
    m_ids.emplace(key, id);
    return nullptr;
}

PvSmartPtr<PvRxObject> PvRxDictionary::putAt(Id id, PvSmartPtr<PvRxObject> object)
{
    const PvMutexAuxLock lock(m_mutex);
    if (!holds(id))
        pvThrowError(PvResult::KeyNotFound);
    return std::exchange(m_slots[id]->object, std::move(object));
}

PvSmartPtr<PvRxObject> PvRxDictionary::remove(PvStringView key)
{
    const PvMutexAuxLock lock(m_mutex);
    const auto found = m_ids.find(key);
    if (found == m_ids.end())
        return nullptr;

    const Id id = found->second;
    m_freeSlots.push_back(id);
    m_ids.erase(found);
    return std::exchange(m_slots[id], std::nullopt)->object;
}

void PvRxDictionary::clear()
{
    const PvMutexAuxLock lock(m_mutex);
    // The objects go last, so that a destructor which looks in here finds a consistent dictionary.
    const auto slots = std::exchange(m_slots, {});
    m_freeSlots.clear();
    m_ids.clear();
}

PvArray<PvRxDictionary::Entry> PvRxDictionary::entries(Order order) const
{
    const PvMutexAuxLock lock(m_mutex);
    PvArray<Entry> result;
    result.reserve(m_ids.size());
    for (const auto& [key, id] : m_ids)
        result.push_back(*m_slots[id]);
    if (order != Order::ByKey) {
        std::sort(result.begin(), result.end(),
                  [order](const Entry& a, const Entry& b) { return order == Order::ById ? a.id < b.id : a.id > b.id; });
    }
    return result;
}

PvRxDictionary::Id PvRxDictionary::takeSlot()
{
    if (m_freeSlots.empty()) {
        m_slots.emplace_back();
        return static_cast<Id>(m_slots.size() - 1);
    }
    const Id id = m_freeSlots.back();
    m_freeSlots.pop_back();
    return id;
}
