#include "kernel/runtime/streams/PvStreamChecksum.h"

#include <algorithm>

std::uint32_t pvStreamChecksum32(std::uint32_t start, std::span<const std::uint8_t> bytes)
{
    constexpr std::uint32_t modulus = 65521;
    constexpr std::size_t longestRunWithoutOverflow = 5552;

    std::uint32_t low = start & 0xFFFF;
    std::uint32_t high = start >> 16;
    while (!bytes.empty()) {
        const auto run = bytes.first(std::min(bytes.size(), longestRunWithoutOverflow));
        std::size_t i = 0;
        for (; i + 1 < run.size(); i += 2) {
            low += run[i];
            high += low;
            low += run[i + 1];
            high += low;
        }
        if (i < run.size()) {
            low += run[i];
            high += low;
        }
        low %= modulus;
        high %= modulus;
        bytes = bytes.subspan(run.size());
    }
    return high << 16 | low;
}
