/// Where in its file each object of a partly loaded DWG drawing was read from, as
/// `database.feature<PvDbObjectOffsets>()`.
#pragma once

#include "kernel/db/PvDbHandle.h"

#include <cstdint>
#include <optional>
#include <unordered_map>

/// A drawing opened in part reads its objects as they are opened; each one that is read notes its record's offset
/// in the object stream here. A drawing loaded whole keeps none.
class PvDbObjectOffsets
{
public:
    void record(PvDbHandle handle, std::uint64_t offset) { m_offsets[handle.value()] = offset; }
    /// Nothing for an object that has not been read.
    std::optional<std::uint64_t> offsetOf(PvDbHandle handle) const
    {
        const auto found = m_offsets.find(handle.value());
        return found == m_offsets.end() ? std::nullopt : std::optional(found->second);
    }
    std::size_t size() const { return m_offsets.size(); }

private:
    std::unordered_map<std::uint64_t, std::uint64_t> m_offsets;
};
