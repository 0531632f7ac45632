#include "kernel/db/objects/PvDbDictionaryEntries.h"

#include <set>

namespace {

constexpr std::size_t kIndexedSize = 16;

using Position = PvDbDictionaryEntries::Position;
/// Pairs of a key's hash and a position. The order puts the first of several equal keys first.
using Positions = std::set<std::pair<std::size_t, Position>>;

std::size_t hashOf(PvStringView name)
{
    return PvNoCaseHash()(name);
}

std::size_t hashOf(PvDbObjectId id)
{
    return std::hash<PvDbObjectId>()(id);
}

template <class Matches>
std::optional<Position> findIndexed(const Positions& positions, std::size_t hash, const Matches& matches)
{
    for (auto next = positions.lower_bound({hash, 0}); next != positions.end() && next->first == hash; ++next) {
        if (matches(next->second))
            return next->second;
    }
    return std::nullopt;
}

template <class Matches>
std::optional<Position> findFromFront(std::size_t size, const Matches& matches)
{
    for (Position position = 0; position < size; ++position) {
        if (matches(position))
            return position;
    }
    return std::nullopt;
}

} // namespace

struct PvDbDictionaryEntries::Index {
    void add(const Entry& entry, Position position)
    {
        if (entry.isHole())
            return;
        byName.emplace(hashOf(entry.name), position);
        byId.emplace(hashOf(entry.id), position);
        if (!database)
            database = entry.id.homeDatabase();
        hasStrangers |= entry.id.homeDatabase() != database;
    }

    void remove(const Entry& entry, Position position)
    {
        byName.erase({hashOf(entry.name), position});
        byId.erase({hashOf(entry.id), position});
    }

    /// Ids of different databases can be equal without sharing a stub.
    bool canFind(PvDbObjectId id) const { return !hasStrangers && id.homeDatabase() == database; }

    Positions byName;
    Positions byId;
    PvDbDatabase* database = nullptr;
    bool hasStrangers = false;
};

PvDbDictionaryEntries::PvDbDictionaryEntries() = default;

PvDbDictionaryEntries::~PvDbDictionaryEntries() = default;

std::optional<Position> PvDbDictionaryEntries::find(PvStringView name) const
{
    const auto matches = [&](Position at) { return !m_entries[at].isHole() && m_entries[at].name.equalsNoCase(name); };
    return m_index ? findIndexed(m_index->byName, hashOf(name), matches) : findFromFront(m_entries.size(), matches);
}

std::optional<Position> PvDbDictionaryEntries::find(PvDbObjectId id) const
{
    if (!id)
        return std::nullopt;
    const auto matches = [&](Position at) { return m_entries[at].id == id; };
    if (m_index && m_index->canFind(id))
        return findIndexed(m_index->byId, hashOf(id), matches);
    return findFromFront(m_entries.size(), matches);
}

void PvDbDictionaryEntries::append(Entry entry)
{
    if (m_entries.size() == kIndexedSize) {
        m_index = std::make_unique<Index>();
        for (Position position = 0; position < m_entries.size(); ++position)
            m_index->add(m_entries[position], position);
    }
    m_entries.emplace_back();
    replace(static_cast<Position>(m_entries.size() - 1), std::move(entry));
}

void PvDbDictionaryEntries::replace(Position position, Entry entry)
{
    Entry& stored = m_entries[position];
    if (m_index) {
        if (!stored.isHole())
            m_index->remove(stored, position);
        m_index->add(entry, position);
    }
    m_count = m_count + !entry.isHole() - !stored.isHole();
    stored = std::move(entry);
}

void PvDbDictionaryEntries::clear()
{
    m_entries.clear();
    m_count = 0;
    m_index.reset();
}
