/// Maps every byte of a run of pixels through the table of its channel, as brightness, contrast and fade adjust an
/// image: 64 bytes at a time where the processor looks up bytes in tables of 128, one at a time elsewhere.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

using PvChannelTable = std::array<std::uint8_t, 256>;

/// Pixels of three bytes take the tables in order; pixels of four keep their fourth byte as it is. `in` and `out`
/// hold the same whole number of pixels.
void pvLookUpChannels(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                      const std::array<PvChannelTable, 3>& tables, std::size_t pixelBytes);
