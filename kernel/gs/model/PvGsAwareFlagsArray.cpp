#include "kernel/gs/model/PvGsAwareFlagsArray.h"

std::uint32_t PvGsAwareFlagsArray::word(std::int32_t localId) const
{
    return localId >= 0 && static_cast<std::size_t>(localId) < m_words.size() ? m_words[localId] : kUnset;
}

std::uint32_t& PvGsAwareFlagsArray::grownTo(std::int32_t localId)
{
    if (static_cast<std::size_t>(localId) >= m_words.size())
        m_words.resize(static_cast<std::size_t>(localId) + 1, kUnset);
    return m_words[localId];
}

PvGiViewDependencies PvGsAwareFlagsArray::awareFlags(std::int32_t localId) const
{
    const std::uint32_t bits = word(localId);
    return PvGiViewDependencies::fromBits(bits == kUnset ? bits : bits & ~kInvalid);
}

void PvGsAwareFlagsArray::setAwareFlags(std::int32_t localId, PvGiViewDependencies flags)
{
    if (localId < 0)
        return;
    std::uint32_t& bits = grownTo(localId);
    const std::uint32_t invalid = bits == kUnset ? 0 : bits & kInvalid;
    bits = (flags.bits() & ~kInvalid) | invalid;
}

void PvGsAwareFlagsArray::setValid(bool isValid, std::int32_t localId)
{
    if (localId < 0)
        return;
    std::uint32_t& bits = grownTo(localId);
    bits = isValid ? bits & ~kInvalid : bits | kInvalid;
}

bool PvGsAwareFlagsArray::isValid(std::int32_t localId) const
{
    return localId >= 0 && static_cast<std::size_t>(localId) < m_words.size() && (m_words[localId] & kInvalid) == 0;
}

bool PvGsAwareFlagsArray::isViewUnset(std::int32_t localId) const
{
    return word(localId) == kUnset;
}

bool PvGsAwareFlagsArray::isExtentsDependent(std::int32_t localId) const
{
    return !isViewUnset(localId) && awareFlags(localId).has(PvGiViewDependency::MissingCachedExtents);
}
