#include "kernel/db/cloning/PvDbIdMapping.h"

#include "kernel/runtime/PvError.h"

void PvDbIdMapping::assign(const PvDbIdMapPair& pair)
{
    if (!pair.key)
        throw PvError(PvResult::NullObjectId);
    const auto [position, isNew] = m_positions.try_emplace(pair.key, m_pairs.size());
    if (isNew)
        m_pairs.push_back(pair);
    else
        m_pairs[position->second] = pair;
}

std::optional<PvDbIdMapPair> PvDbIdMapping::lookup(PvDbObjectId key) const
{
    const auto position = m_positions.find(key);
    if (position == m_positions.end() || !m_pairs[position->second].key)
        return std::nullopt;
    return m_pairs[position->second];
}

bool PvDbIdMapping::remove(PvDbObjectId key)
{
    if (!lookup(key))
        return false;
    m_pairs[m_positions.at(key)] = {};
    return true;
}

PvArray<PvDbIdMapPair> PvDbIdMapping::pairs() const
{
    PvArray<PvDbIdMapPair> result = m_pairs;
    std::erase_if(result, [](const PvDbIdMapPair& pair) { return !pair.key; });
    return result;
}
