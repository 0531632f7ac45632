/// Reads the family and style names that a TrueType or OpenType file, or a collection of them, gives itself.
#pragma once

#include "kernel/gi/fonts/PvTtfDescriptor.h"

#include <optional>
#include <span>

/// The typeface (the families of a collection joined by " & ") and the bold and italic bits; nothing for a file that
/// is no such font or names no family.
std::optional<PvTtfDescriptor> pvReadTtfNames(std::span<const std::uint8_t> file);
