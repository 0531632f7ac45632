/// The running checksum of RFC 1950, which guards the pages of DWG files.
#pragma once

#include <cstdint>
#include <span>

/// Continues the sum `start` over the bytes. The RFC starts from 1; DWG pages start from 0.
std::uint32_t pvStreamChecksum32(std::uint32_t start, std::span<const std::uint8_t> bytes);
