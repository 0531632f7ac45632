#include "kernel/db/io/dwg/PvDwgCrc16.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

namespace {

std::span<const std::uint8_t> bytesOf(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(PvDwgCrc16, GivesTheCheckValueOfItsVariant)
{
    // The catalogued check value of CRC-16/ARC: the CRC of the nine digits, from 0.
    EXPECT_EQ(pvDwgCrc16(0, bytesOf("123456789")), 0xBB3D);
    EXPECT_EQ(pvDwgCrc16(kDwgCrc16SectionSeed, {}), kDwgCrc16SectionSeed);
}

/// Runs of every length up to several steps of eight bytes, each split anywhere: a run continued from the CRC of its
/// start gives the CRC of the whole, and the whole followed by its CRC, low byte first, comes to 0.
TEST(PvDwgCrc16, ContinuesOverEveryLengthAndClosesOnItsOwnValue)
{
    constexpr std::size_t kLongest = 40;
    std::mt19937 random(16);
    for (std::size_t length = 0; length <= kLongest; ++length) {
        std::vector<std::uint8_t> run(length);
        for (std::uint8_t& byte : run)
            byte = static_cast<std::uint8_t>(random());
        const std::span<const std::uint8_t> whole(run);
        const std::uint16_t crc = pvDwgCrc16(kDwgCrc16SectionSeed, whole);
        for (std::size_t split = 0; split <= length; ++split) {
            const std::uint16_t start = pvDwgCrc16(kDwgCrc16SectionSeed, whole.first(split));
            ASSERT_EQ(pvDwgCrc16(start, whole.subspan(split)), crc) << length << " split at " << split;
        }
        run.push_back(static_cast<std::uint8_t>(crc & 0xFF));
        run.push_back(static_cast<std::uint8_t>(crc >> 8));
        EXPECT_EQ(pvDwgCrc16(kDwgCrc16SectionSeed, run), 0) << length;
    }
}

} // namespace
