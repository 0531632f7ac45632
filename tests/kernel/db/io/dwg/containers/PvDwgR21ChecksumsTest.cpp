#include "kernel/db/io/dwg/containers/r21/PvDwgR21Checksums.h"
#include "kernel/db/io/dwg/containers/r21/PvDwgR21PaddingGenerator.h"
#include "kernel/db/io/dwg/containers/r21/PvDwgR21ReedSolomon.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

/// CRC-64 a bit at a time over bytes in the order given, to check the table-driven engines against.
std::uint64_t bitwiseCrcNormal(PvBytes bytes, std::uint64_t crc)
{
    for (const std::uint8_t byte : bytes) {
        crc ^= std::uint64_t{byte} << 56;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc << 1 ^ (crc >> 63 ? 0x42F0E1EBA9EA3693 : 0);
    }
    return ~crc;
}

std::uint64_t bitwiseCrcMirrored(PvBytes bytes, std::uint64_t crc)
{
    for (const std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc >> 1 ^ (crc & 1 ? 0x95AC9329AC4BC9B5 : 0);
    }
    return crc;
}

constexpr std::uint64_t nextRandom(std::uint64_t value)
{
    return value * 214013 + 2531011;
}

} // namespace

TEST(PvDwgR21Checksums, TheCrcEnginesTakeEachGroupOfEightBytesInTheFormatsOrder)
{
    constexpr std::uint64_t initial = 0x0123456789ABCDEF;
    EXPECT_EQ(pvDwgCrc64Mirrored({}, initial), initial);
    EXPECT_EQ(pvDwgCrc64Normal({}, initial), ~initial);

    // Two whole groups and every length of tail, each fed in plain order in the order that the format takes it.
    const std::vector<std::size_t> groupOrder{6, 7, 4, 5, 2, 3, 0, 1};
    const std::vector<std::vector<std::size_t>> tailOrders{
        {}, {0}, {0, 1}, {0, 1, 2}, {2, 3, 0, 1}, {2, 3, 0, 1, 4}, {2, 3, 0, 1, 4, 5}, {2, 3, 0, 1, 4, 5, 6},
    };
    PvBinaryData bytes(23);
    std::iota(bytes.begin(), bytes.end(), 1);
    for (std::size_t tail = 0; tail < tailOrders.size(); ++tail) {
        const PvBytes data = PvBytes(bytes).first(16 + tail);
        PvBinaryData fed;
        for (const std::size_t group : {0, 8})
            for (const std::size_t i : groupOrder)
                fed.push_back(data[group + i]);
        for (const std::size_t i : tailOrders[tail])
            fed.push_back(data[16 + i]);
        EXPECT_EQ(pvDwgCrc64Normal(data, initial), bitwiseCrcNormal(fed, initial)) << tail;
        EXPECT_EQ(pvDwgCrc64Mirrored(data, initial), bitwiseCrcMirrored(fed, initial)) << tail;
    }

    const PvBinaryData eight{1, 2, 3, 4, 5, 6, 7, 8};
    const PvBinaryData asFed{7, 8, 5, 6, 3, 4, 1, 2};
    EXPECT_EQ(pvDwgCrc64Normal(eight, 0), bitwiseCrcNormal(asFed, 0));
}

TEST(PvDwgR21Checksums, SeedsDeriveTheStartingValuesFromTheLength)
{
    constexpr std::uint64_t seed = 0x1122334455667788;
    const PvBinaryData nothing;
    // Of no bytes an engine gives its starting value, complemented by the normal one.
    const std::uint64_t x = nextRandom(seed);
    const std::uint64_t y = static_cast<std::uint32_t>(nextRandom(static_cast<std::uint32_t>(x)));
    const std::uint64_t standard = ~((x & 0xFFFFFFFF) | (y | x >> 32) << 32);
    EXPECT_EQ(pvDwgR21Crc64Mirrored(nothing, seed), standard);
    EXPECT_EQ(pvDwgR21Crc64Normal(nothing, seed), ~standard);
    EXPECT_EQ(pvDwgR21Crc64NormalAlt(nothing, seed), nextRandom(x) + (x << 32));

    // The length joins the seed.
    const PvBinaryData three{9, 8, 7};
    const std::uint64_t x3 = nextRandom(seed + 3);
    const std::uint64_t y3 = static_cast<std::uint32_t>(nextRandom(static_cast<std::uint32_t>(x3)));
    EXPECT_EQ(pvDwgR21Crc64Mirrored(three, seed),
              bitwiseCrcMirrored(three, ~((x3 & 0xFFFFFFFF) | (y3 | x3 >> 32) << 32)));
    EXPECT_EQ(pvDwgR21Crc64NormalAlt(three, seed), bitwiseCrcNormal(three, ~(nextRandom(x3) + (x3 << 32) + 3)));

    // The page checksum starts from the two low halfwords of the random step.
    EXPECT_EQ(pvDwgR21Checksum(nothing, seed), static_cast<std::uint32_t>(x));
    const std::uint32_t low = static_cast<std::uint32_t>(x3) & 0xFFFF;
    const std::uint32_t high = static_cast<std::uint32_t>(x3) >> 16;
    const std::uint32_t sum1 = (low + 9 + 8 + 7) % 0xFFF1;
    const std::uint32_t sum2 = (high + (low + 9) + (low + 17) + (low + 24)) % 0xFFF1;
    EXPECT_EQ(pvDwgR21Checksum(three, seed), sum2 << 16 | sum1);
}

TEST(PvDwgR21Checksums, ASeedIsEveryBitInSixFromBit59Down)
{
    const std::pair<std::uint64_t, std::uint64_t> cases[] = {
        {~std::uint64_t{0}, 0x3FF},
        {std::uint64_t{1} << 59, 1},
        {std::uint64_t{1} << 5, 0x200},
        {std::uint64_t{1} << 29, 1 << 5},
        {~(std::uint64_t{1} << 59 | std::uint64_t{1} << 53 | std::uint64_t{1} << 47 | std::uint64_t{1} << 41 |
           std::uint64_t{1} << 35 | std::uint64_t{1} << 29 | std::uint64_t{1} << 23 | std::uint64_t{1} << 17 |
           std::uint64_t{1} << 11 | std::uint64_t{1} << 5),
         0},
    };
    for (const auto& [value, seed] : cases)
        EXPECT_EQ(pvDwgR21DecodeSeed(value), seed) << std::hex << value;
}

TEST(PvDwgR21PaddingGenerator, BuildsTheSameBlockFromTheSameSeeds)
{
    constexpr std::uint32_t a = 0xDEADBEEF;
    constexpr std::uint32_t b = 7;
    std::vector<std::uint32_t> words{static_cast<std::uint32_t>(a * 214013u + 2531011u),
                                     static_cast<std::uint32_t>(b * 214013u + 2531011u)};
    for (std::uint32_t i = 2; i < 128; ++i)
        words.push_back(1812433253u * (words[i - 1] ^ words[i - 1] >> 30) + i);
    PvBinaryData expected;
    for (const std::uint32_t word : words)
        for (int shift = 0; shift < 32; shift += 8)
            expected.push_back(static_cast<std::uint8_t>(word >> shift));

    PvDwgR21PaddingGenerator generator;
    generator.reseed(a, b);
    ASSERT_EQ(generator.bytes().size(), 512u);
    EXPECT_TRUE(std::ranges::equal(generator.bytes(), expected));
    generator.reseed(1, 2);
    generator.reseed(a, b);
    EXPECT_TRUE(std::ranges::equal(generator.bytes(), expected));
}

TEST(PvDwgR21ReedSolomon, InterleavedBlocksTakeTurnsByteByByte)
{
    const auto& codec = PvDwgR21ReedSolomon::systemCodec();
    ASSERT_EQ(codec.dataSize(), 239u);
    const PvBinaryData zeros(PvDwgR21ReedSolomon::kBlockSize);
    PvDwgR21ReedSolomon::Block block{};
    codec.encodeBlock(block);
    EXPECT_TRUE(std::ranges::equal(block, zeros));

    PvBinaryData data(3 * 239);
    std::iota(data.begin(), data.end(), 0);
    const PvBinaryData stored = codec.encodeInterleaved(data, {});
    ASSERT_EQ(stored.size(), 3u * 255);
    // Byte j of block i lies at j * 3 + i; the data of block 1 begins with byte 239.
    EXPECT_EQ(stored[0 * 3 + 1], data[239]);
    EXPECT_EQ(stored[5 * 3 + 2], data[2 * 239 + 5]);
    EXPECT_EQ(codec.decodeInterleaved(stored, 717), data);

    // Damage within each block's reach is mended across the turns.
    PvBinaryData damaged = stored;
    for (std::size_t i = 0; i < 24; ++i)
        damaged[i * 31 % damaged.size()] ^= 0x5A;
    EXPECT_EQ(codec.decodeInterleaved(damaged, 717), data);
}
