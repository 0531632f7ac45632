#include "kernel/db/io/dwg/containers/r21/PvDwgR21PaddingGenerator.h"

#include <bit>

void PvDwgR21PaddingGenerator::reseed(std::uint32_t first, std::uint32_t second)
{
    // The start of a Mersenne twister's initial state, with two seeds in place of one.
    constexpr std::uint32_t multiplier = 1812433253;
    std::array<std::uint32_t, sizeof m_bytes / sizeof first> words{pvDwgNextRandom(first), pvDwgNextRandom(second)};
    for (std::uint32_t i = 2; i < words.size(); ++i)
        words[i] = multiplier * (words[i - 1] ^ words[i - 1] >> 30) + i;
    m_bytes = std::bit_cast<decltype(m_bytes)>(words);
}
