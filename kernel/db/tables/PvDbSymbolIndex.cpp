#include "kernel/db/tables/PvDbSymbolIndex.h"

#include "kernel/db/tables/PvDbSymbolTableRecord.h"
#include "kernel/runtime/threads/PvMutexAux.h"

bool PvDbSymbolIndex::KeyOrder::operator()(const Key& a, const Key& b) const
{
    const int order = a.name.iCompare(b.name);
    return order != 0 ? order < 0 : a.position < b.position;
}

void PvDbSymbolIndex::append(PvDbObjectId id)
{
    m_ids.push_back(id);
    if (id)
        m_positions.emplace(id, m_ids.size() - 1);
}

void PvDbSymbolIndex::assign(PvDbObjectIdArray ids)
{
    m_ids = std::move(ids);
    m_positions.clear();
    for (std::size_t position = 0; position < m_ids.size(); ++position) {
        if (m_ids[position])
            m_positions.emplace(m_ids[position], position);
    }
    forgetNames();
}

void PvDbSymbolIndex::replace(std::size_t position, PvDbObjectId id)
{
    const PvDbObjectId old = m_ids[position];
    if (old.stub() == id.stub())
        return;
    if (old) {
        const auto [first, last] = m_positions.equal_range(old);
        for (auto entry = first; entry != last; ++entry) {
            if (entry->second == position) {
                m_positions.erase(entry);
                break;
            }
        }
    }
    m_ids[position] = id;
    if (id)
        m_positions.emplace(id, position);
    if (position < m_keyAt.size())
        setKey(position, id ? PvStringView(pvDbGetSymbolName(id)) : PvStringView());
}

std::optional<std::size_t> PvDbSymbolIndex::find(PvDbObjectId id) const
{
    if (!id)
        return std::nullopt;
    const auto [first, last] = m_positions.equal_range(id);
    std::optional<std::size_t> found;
    for (auto entry = first; entry != last; ++entry) {
        if (!found || entry->second < *found)
            found = entry->second;
    }
    return found;
}

namespace {

/// The names are fetched when a name is first looked for, which threads that regenerate may do at once.
PvMutexAux& namesLock()
{
    static PvMutexAux lock;
    return lock;
}

} // namespace

std::optional<std::size_t> PvDbSymbolIndex::find(PvStringView name, bool orErased) const
{
    if (name.empty())
        return std::nullopt;
    const PvMutexAuxLock lock(namesLock());
    fetchNames();
    std::optional<std::size_t> firstErased;
    for (auto key = m_keys.lower_bound(name); key != m_keys.end() && key->name.iCompare(name) == 0; ++key) {
        if (!m_ids[key->position].isErased())
            return key->position;
        if (!firstErased)
            firstErased = key->position;
    }
    return orErased ? firstErased : std::nullopt;
}

void PvDbSymbolIndex::rename(PvDbObjectId id, PvStringView name)
{
    const auto [first, last] = m_positions.equal_range(id);
    for (auto entry = first; entry != last; ++entry) {
        if (entry->second < m_keyAt.size())
            setKey(entry->second, name);
    }
}

void PvDbSymbolIndex::forgetNames() const
{
    m_keys.clear();
    m_keyAt.clear();
}

void PvDbSymbolIndex::fetchNames() const
{
    for (std::size_t position = m_keyAt.size(); position < m_ids.size(); ++position) {
        m_keyAt.push_back(m_keys.end());
        if (m_ids[position])
            setKey(position, pvDbGetSymbolName(m_ids[position]));
    }
}

void PvDbSymbolIndex::setKey(std::size_t position, PvStringView name) const
{
    Keys::const_iterator& key = m_keyAt[position];
    if (key != m_keys.end())
        m_keys.erase(key);
    key = name.empty() ? m_keys.end() : m_keys.insert({PvString(name), position}).first;
}
