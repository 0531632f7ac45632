/// The storage of a dictionary: named ids in the order of insertion, found by name or by id without a search.
#pragma once

#include "kernel/db/PvDbObjectId.h"

#include <memory>
#include <optional>

/// A removed entry leaves a hole, so that the positions in undo records stay right. A file may repeat a name or an
/// id; a search finds the first.
class PvDbDictionaryEntries
{
public:
    using Position = std::uint32_t;

    struct Entry {
        PvString name;
        PvDbObjectId id;

        bool isHole() const { return id.isNull(); }
    };

    PvDbDictionaryEntries();
    ~PvDbDictionaryEntries();

    /// Holes included.
    std::span<const Entry> all() const { return m_entries; }
    const Entry& operator[](Position position) const { return m_entries[position]; }
    /// Holes not included.
    std::size_t count() const { return m_count; }

    std::optional<Position> find(PvStringView name) const;
    std::optional<Position> find(PvDbObjectId id) const;

    void append(Entry entry);
    void replace(Position position, Entry entry);
    void clear();

private:
    struct Index;

    PvArray<Entry> m_entries;
    std::size_t m_count = 0;
    /// Absent while a search from the front is as fast, as it is in most extension dictionaries.
    std::unique_ptr<Index> m_index;
};
