/// The corner numbers of the entities of four corners: faces, solids, traces and face records.
#pragma once

#include "kernel/runtime/PvError.h"

#include <cstddef>

inline constexpr std::size_t kPvDbCornerCount = 4;

/// The index itself; InvalidIndex beyond the four corners.
inline std::size_t pvDbCheckedCorner(std::size_t index)
{
    if (index >= kPvDbCornerCount)
        throw PvError(PvResult::InvalidIndex);
    return index;
}
