/// The record ids of a symbol table in their order, searchable by id and by name.
#pragma once

#include "kernel/db/PvDbObjectId.h"

#include <set>
#include <unordered_map>

/// Names are fetched from the records at the first search by name, since a file lists ids before it gives records.
/// From then on each record reports its changes through `rename`. A position may hold the null id.
class PvDbSymbolIndex
{
public:
    std::span<const PvDbObjectId> ids() const { return m_ids; }
    std::size_t size() const { return m_ids.size(); }

    void append(PvDbObjectId id);
    void assign(PvDbObjectIdArray ids);
    void replace(std::size_t position, PvDbObjectId id);

    /// The first position of the id.
    std::optional<std::size_t> find(PvDbObjectId id) const;
    /// The first live record of that name in any letter case; failing that and with `orErased`, the first erased one.
    std::optional<std::size_t> find(PvStringView name, bool orErased = false) const;

    /// Ignores an id that is not listed.
    void rename(PvDbObjectId id, PvStringView name);
    /// Names are a cache of the records' own: forgetting them changes no table.
    void forgetNames() const;

private:
    struct Key {
        PvString name;
        std::size_t position;
    };

    struct KeyOrder {
        using is_transparent = void;
        bool operator()(const Key& a, const Key& b) const;
        bool operator()(const Key& key, PvStringView name) const { return key.name.iCompare(name) < 0; }
    };

    using Keys = std::set<Key, KeyOrder>;

    void fetchNames() const;
    void setKey(std::size_t position, PvStringView name) const;

    PvDbObjectIdArray m_ids;
    std::unordered_multimap<PvDbObjectId, std::size_t> m_positions;
    mutable Keys m_keys;
    /// For each position whose name has been fetched: its key, or the end of `m_keys` when it has no name.
    mutable std::vector<Keys::const_iterator> m_keyAt;
};
