/// The 16-bit CRC that guards the sections and object records of DWG files (the ARC variant, table-driven).
#pragma once

#include <cstdint>
#include <span>

/// Sections and records start from this value; the file header of R13 to R2000 starts from 0.
inline constexpr std::uint16_t kDwgCrc16SectionSeed = 0xC0C1;

/// Continues the CRC over the bytes. A run that ends with its own stored CRC, low byte first, comes to 0.
std::uint16_t pvDwgCrc16(std::uint16_t crc, std::span<const std::uint8_t> bytes);
