/// Ids in the order of their addition, with a membership test that stays fast however many there are.
#pragma once

#include "kernel/db/PvDbObjectId.h"

#include <memory>
#include <unordered_set>

class PvDbIdList
{
public:
    std::span<const PvDbObjectId> ids() const { return m_ids; }
    bool contains(PvDbObjectId id) const;

    /// Does not look whether the id is there already.
    void append(PvDbObjectId id);
    /// Removes the first occurrence, if there is one.
    void remove(PvDbObjectId id);
    void clear() { *this = {}; }

private:
    /// Ids of different databases can be equal without sharing a stub, so the index serves only one database's.
    bool canIndex(PvDbObjectId id) const { return id.homeDatabase() == m_ids.front().homeDatabase(); }

    PvDbObjectIdArray m_ids;
    std::unique_ptr<std::unordered_multiset<PvDbObjectId>> m_index;
};
