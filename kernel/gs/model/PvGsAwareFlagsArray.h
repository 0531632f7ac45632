/// For each model-local view number, whether a node's nested graphics hold for the view and what they depend on.
#pragma once

#include "kernel/gi/PvGiFlags.h"

#include <cstdint>
#include <vector>

/// A number that the array has never seen is unset: never regenerated for that view.
class PvGsAwareFlagsArray
{
public:
    /// What a word reads as before the view was first regenerated, and what a number past the end reads as.
    static constexpr std::uint32_t kUnset = 0xFFFFFFFF;
    /// Set in a word whose view is to be regenerated at its next update.
    static constexpr std::uint32_t kInvalid = 0x80000000;

    /// Of the view's word without its invalid mark; every dependency for a view that is unset.
    PvGiViewDependencies awareFlags(std::int32_t localId) const;
    /// Keeps the invalid mark as it was; a new word is valid.
    void setAwareFlags(std::int32_t localId, PvGiViewDependencies flags);
    /// Clears or sets the invalid mark; a number past the end first grows the array with unset words.
    void setValid(bool isValid, std::int32_t localId);
    bool isValid(std::int32_t localId) const;
    bool isViewUnset(std::int32_t localId) const;
    /// Whether the graphics for the view asked for the kept extents of what they draw before there were any, and are
    /// to be updated again.
    bool isExtentsDependent(std::int32_t localId) const;
    /// Every view is unset again.
    void clearAwareFlags() { m_words.clear(); }
    std::size_t size() const { return m_words.size(); }

private:
    std::uint32_t word(std::int32_t localId) const;
    std::uint32_t& grownTo(std::int32_t localId);

    std::vector<std::uint32_t> m_words;
};
