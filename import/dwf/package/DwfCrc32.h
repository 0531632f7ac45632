/// The CRC-32 that zip archives check their entries with, summed piece by piece as the entry is made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

/// Sums 64 bytes at a time by carry-less multiplication where the processor has it, else as zlib does.
class DwfCrc32
{
public:
    void add(std::span<const std::uint8_t> bytes);
    std::uint32_t value() const { return m_crc; }

private:
    std::uint32_t m_crc = 0;
};
