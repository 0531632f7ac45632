/// Built-in character tables, for the bytes and the code pages that the system cannot convert.
#pragma once

#include "kernel/runtime/text/PvCodePageIndex.h"

#include <string_view>

inline constexpr std::size_t kUpperHalfSize = 0x80;

/// The characters of the bytes 0x80 to 0xFF, 0 standing for none. Empty if the code page has no table.
std::u16string_view pvBuiltInUpperHalf(PvCodePageIndex codePage);
