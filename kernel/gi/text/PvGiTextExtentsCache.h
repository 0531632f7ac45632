/// Remembers the texts that were last measured, since measuring one means drawing it.
#pragma once

#include "kernel/gi/PvGiContext.h"

#include <optional>

/// All that a measurement depends on. The cache keeps a copy of what it needs of it.
struct PvGiTextExtentsKey {
    const PvGiTextStyle& style;
    PvStringView characters;
    PvGiTextFlags flags;
    /// Whether the context sets vertical TrueType text downwards.
    bool glyphsDownwards = false;
};

/// Each thread has a cache of its own with this many entries, so none takes a lock.
inline constexpr std::size_t kPvGiTextExtentsCacheCapacity = 2000;

std::optional<PvGiTextExtents> pvGiTextExtentsCacheLookup(const PvGiTextExtentsKey& key);
/// Makes room by forgetting the entry that has gone unused the longest.
void pvGiTextExtentsCacheStore(const PvGiTextExtentsKey& key, const PvGiTextExtents& extents);
/// Makes every thread forget what it measured.
void pvGiTextExtentsCacheRelease();
