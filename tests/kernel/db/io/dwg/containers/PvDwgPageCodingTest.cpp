#include "kernel/db/io/dwg/containers/r18/PvDwgR18Compressor.h"
#include "kernel/db/io/dwg/containers/r21/PvDwgR21Compressor.h"
#include "kernel/db/io/dwg/containers/r21/PvDwgR21ReedSolomon.h"
#include "tests/kernel/db/io/dwg/containers/PagedDrawings.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>

namespace {

/// Literal runs and repeats whose lengths and distances spread over every form of both schemes.
PvBinaryData repetitiveBytes(std::mt19937& random, std::size_t size)
{
    const auto upToBits = [&](unsigned bits) { return 1 + random() % (2u << random() % bits); };
    PvBinaryData bytes;
    while (bytes.size() < size) {
        for (auto count = upToBits(9) - bytes.size() % 2; count > 0; --count)
            bytes.push_back(static_cast<std::uint8_t>(random()));
        const std::size_t distance = std::min(upToBits(17), bytes.size());
        for (auto count = upToBits(9); count > 0; --count)
            bytes.push_back(bytes[bytes.size() - distance]);
    }
    bytes.resize(size);
    return bytes;
}

template <class Compressor>
class PvDwgCompressor : public testing::Test
{};

using Compressors = testing::Types<PvDwgR18Compressor, PvDwgR21Compressor>;
TYPED_TEST_SUITE(PvDwgCompressor, Compressors);

} // namespace

TYPED_TEST(PvDwgCompressor, RoundTrips)
{
    std::mt19937 random(1);
    PvBinaryData noise(70000);
    std::ranges::generate(noise, std::ref(random));
    const std::pair<PvBinaryData, std::size_t> inputsAndLimits[] = {
        {{}, 3},
        {{1, 2, 3, 4}, 8},
        {PvBinaryData(70000), 300},
        {noise, 71000},
        {repetitiveBytes(random, 400000), 260000},
    };
    for (const auto& [input, limit] : inputsAndLimits) {
        const PvBinaryData packed = TypeParam::compress(input);
        EXPECT_LE(packed.size(), limit);
        PvBinaryData output(input.size());
        EXPECT_EQ(TypeParam::decompress(packed, output), input.size());
        EXPECT_TRUE(output == input) << input.size();
    }
}

TYPED_TEST(PvDwgCompressor, DamagedDataStaysInsideItsBuffers)
{
    std::mt19937 random(2);
    const PvBinaryData intact = TypeParam::compress(repetitiveBytes(random, 2000));
    int refusals = 0;
    for (int round = 0; round < 2000; ++round) {
        PvBinaryData packed(intact.begin(), intact.begin() + 1 + random() % intact.size());
        packed[random() % packed.size()] = static_cast<std::uint8_t>(random());
        PvBinaryData guarded(3000, 0xEE);
        refusals +=
            failureOf([&] { TypeParam::decompress(packed, std::span(guarded).first(1000)); }) == PvResult::InvalidInput;
        ASSERT_EQ(std::count(guarded.begin() + 1000, guarded.end(), 0xEE), 2000);
    }
    EXPECT_GT(refusals, 1000);
}

TEST(PvDwgCompressors, RefuseACopyFromBeforeTheStart)
{
    PvBinaryData output(100);
    EXPECT_EQ(PvDwgR18Compressor::decompress(PvBinaryData{0x01, 1, 2, 3, 4, 0x4C, 0x00}, output), 7u);
    EXPECT_THROW(PvDwgR18Compressor::decompress(PvBinaryData{0x01, 1, 2, 3, 4, 0x40, 0x01}, output), PvError);
    EXPECT_EQ(PvDwgR21Compressor::decompress(PvBinaryData{0x20, 0, 0, 3, 1, 2, 3, 0x32, 0}, output), 6u);
    EXPECT_THROW(PvDwgR21Compressor::decompress(PvBinaryData{0x20, 0, 0, 3, 1, 2, 3, 0x33, 0}, output), PvError);
}

TEST(PvDwgR21ReedSolomon, CorrectsAsManyBytesAsItPromises)
{
    std::mt19937 random(3);
    for (const auto* codec : {&PvDwgR21ReedSolomon::systemCodec(), &PvDwgR21ReedSolomon::dataCodec()}) {
        const std::size_t correctable = (codec->kBlockSize - codec->dataSize()) / 2;
        PvDwgR21ReedSolomon::Block positions;
        std::iota(positions.begin(), positions.end(), 0);
        for (std::size_t round = 0; round < 300; ++round) {
            PvDwgR21ReedSolomon::Block intact;
            std::ranges::generate(intact, std::ref(random));
            codec->encodeBlock(intact);

            auto block = intact;
            std::ranges::shuffle(positions, random);
            const std::size_t errors = round % (correctable + 2);
            for (std::size_t i = 0; i < errors; ++i)
                block[positions[i]] ^= random() % 255 + 1;
            codec->decodeBlock(block);
            ASSERT_EQ(block == intact, errors <= correctable) << errors;
        }
    }
}

TEST(PvDwgR18Compressor, WritesLiteralRunsAndCopiesInTheFormatsForms)
{
    PvBinaryData output(64);
    EXPECT_EQ(PvDwgR18Compressor::decompress(PvBinaryData{0x11, 0x00, 0x00}, output), 0u);
    // Three bytes from one back, then two literal bytes.
    ASSERT_EQ(
        PvDwgR18Compressor::decompress(PvBinaryData{0x01, 1, 2, 3, 4, 0x42, 0x00, 5, 6, 0x11, 0x00, 0x00}, output), 9u);
    EXPECT_EQ(PvBinaryData(output.begin(), output.begin() + 9), (PvBinaryData{1, 2, 3, 4, 4, 4, 4, 5, 6}));

    const auto literalRun = [](std::size_t size, PvBinaryData lengthBytes) {
        PvBinaryData input(size);
        std::iota(input.begin(), input.end(), 1);
        PvBinaryData packed = std::move(lengthBytes);
        packed.append(input);
        packed.append(PvBinaryData{0x11, 0x00, 0x00});
        return std::pair(input, packed);
    };
    for (const auto& [input, packed] :
         {literalRun(4, {0x01}), literalRun(18, {0x0F}), literalRun(19, {0x00, 0x01}), literalRun(23, {0x00, 0x05})}) {
        EXPECT_EQ(PvDwgR18Compressor::compress(input), packed) << input.size();
    }

    const PvBinaryData same(100, 0x7E);
    const PvBinaryData packed = PvDwgR18Compressor::compress(same);
    EXPECT_LE(packed.size(), 16u);
    PvBinaryData unpacked(same.size());
    EXPECT_EQ(PvDwgR18Compressor::decompress(packed, unpacked), same.size());
    EXPECT_EQ(unpacked, same);
}

TEST(PvDwgR21Compressor, ShufflesTheBytesOfShortLiteralRuns)
{
    PvBinaryData output(16);
    ASSERT_EQ(PvDwgR21Compressor::decompress(PvBinaryData{0x20, 0, 0, 3, 'A', 'B', 'C'}, output), 3u);
    EXPECT_EQ(PvBinaryData(output.begin(), output.begin() + 3), (PvBinaryData{'C', 'B', 'A'}));
    ASSERT_EQ(PvDwgR21Compressor::decompress(PvBinaryData{0x20, 0, 0, 4, 'A', 'B', 'C', 'D'}, output), 4u);
    EXPECT_EQ(PvBinaryData(output.begin(), output.begin() + 4), (PvBinaryData{'A', 'B', 'C', 'D'}));

    EXPECT_EQ(PvDwgR21Compressor::compress(PvBinaryData{'A'}), (PvBinaryData{0x20, 0, 0, 1, 'A'}));
    EXPECT_EQ(PvDwgR21Compressor::compress(PvBinaryData{'A', 'B', 'C'}), (PvBinaryData{0x20, 0, 0, 3, 'C', 'B', 'A'}));
}
