#include "kernel/db/values/PvDbIdList.h"

namespace {

constexpr std::size_t kIndexedSize = 32;

} // namespace

bool PvDbIdList::contains(PvDbObjectId id) const
{
    return m_index && canIndex(id) ? m_index->contains(id) : m_ids.contains(id);
}

void PvDbIdList::append(PvDbObjectId id)
{
    m_ids.push_back(id);
    if (!canIndex(id))
        m_index.reset();
    else if (m_index)
        m_index->insert(id);
    else if (m_ids.size() == kIndexedSize &&
             std::all_of(m_ids.begin(), m_ids.end(), [&](auto i) { return canIndex(i); }))
        m_index = std::make_unique<std::unordered_multiset<PvDbObjectId>>(m_ids.begin(), m_ids.end());
}

void PvDbIdList::remove(PvDbObjectId id)
{
    const auto found = std::find(m_ids.begin(), m_ids.end(), id);
    if (found == m_ids.end())
        return;
    if (m_index)
        m_index->erase(m_index->find(*found));
    m_ids.erase(found);
    if (m_ids.empty())
        m_index.reset();
}
