#include "kernel/db/io/dwg/containers/r21/PvDwgR21Checksums.h"

#include "kernel/runtime/streams/PvStreamChecksum.h"

#include <algorithm>
#include <array>

namespace {

using CrcTable = std::array<std::uint64_t, 256>;

constexpr CrcTable kNormalTable = [] {
    constexpr std::uint64_t polynomial = 0x42F0E1EBA9EA3693;
    CrcTable table{};
    for (std::uint64_t byte = 0; byte < table.size(); ++byte) {
        std::uint64_t crc = byte << 56;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc << 1 ^ (crc >> 63 ? polynomial : 0);
        table[byte] = crc;
    }
    return table;
}();

constexpr CrcTable kMirroredTable = [] {
    constexpr std::uint64_t polynomial = 0x95AC9329AC4BC9B5;
    CrcTable table{};
    for (std::uint64_t byte = 0; byte < table.size(); ++byte) {
        std::uint64_t crc = byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc >> 1 ^ (crc & 1 ? polynomial : 0);
        table[byte] = crc;
    }
    return table;
}();

/// Hands the bytes to `feed`, some at a time, in the order in which the format sums them.
template <class Feed>
void feedReordered(PvBytes bytes, Feed feed)
{
    constexpr std::size_t groupSize = 8;
    constexpr std::size_t halfGroupSize = groupSize / 2;
    std::array<std::uint8_t, 512 * groupSize> buffer;
    while (!bytes.empty()) {
        const std::size_t size = std::min(bytes.size(), buffer.size());
        const std::uint8_t* from = bytes.data();
        std::uint8_t* to = buffer.data();
        std::size_t done = 0;
        for (; size - done >= groupSize; done += groupSize)
            for (std::size_t i = 0; i < groupSize; ++i)
                to[done + i] = from[done + (i ^ 6)];
        if (size - done >= halfGroupSize) {
            for (std::size_t i = 0; i < halfGroupSize; ++i)
                to[done + i] = from[done + (i ^ 2)];
            done += halfGroupSize;
        }
        std::copy(from + done, from + size, to + done);
        feed(PvBytes(to, size));
        bytes = bytes.subspan(size);
    }
}

std::uint64_t standardInitialValue(std::uint64_t length, std::uint64_t seed)
{
    const std::uint64_t first = pvDwgNextRandom(length + seed);
    return ~(first | pvDwgNextRandom(first) << 32);
}

} // namespace

std::uint64_t pvDwgCrc64Normal(PvBytes bytes, std::uint64_t crc)
{
    feedReordered(bytes, [&crc](PvBytes run) {
        for (const std::uint8_t byte : run)
            crc = crc << 8 ^ kNormalTable[crc >> 56 ^ byte];
    });
    return ~crc;
}

std::uint64_t pvDwgCrc64Mirrored(PvBytes bytes, std::uint64_t crc)
{
    feedReordered(bytes, [&crc](PvBytes run) {
        for (const std::uint8_t byte : run)
            crc = crc >> 8 ^ kMirroredTable[(crc ^ byte) & 0xFF];
    });
    return crc;
}

std::uint64_t pvDwgR21Crc64Normal(PvBytes bytes, std::uint64_t seed)
{
    return pvDwgCrc64Normal(bytes, standardInitialValue(bytes.size(), seed));
}

std::uint64_t pvDwgR21Crc64NormalAlt(PvBytes bytes, std::uint64_t seed)
{
    const std::uint64_t first = pvDwgNextRandom(bytes.size() + seed);
    return pvDwgCrc64Normal(bytes, ~(pvDwgNextRandom(first) + (first << 32) + bytes.size()));
}

std::uint64_t pvDwgR21Crc64Mirrored(PvBytes bytes, std::uint64_t seed)
{
    return pvDwgCrc64Mirrored(bytes, standardInitialValue(bytes.size(), seed));
}

std::uint32_t pvDwgR21Checksum(PvBytes bytes, std::uint64_t seed)
{
    auto sum = static_cast<std::uint32_t>(pvDwgNextRandom(bytes.size() + seed));
    feedReordered(bytes, [&sum](PvBytes run) { sum = pvStreamChecksum32(sum, run); });
    return sum;
}

std::uint64_t pvDwgR21DecodeSeed(std::uint64_t value)
{
    std::uint64_t seed = 0;
    for (int bit = 0; bit < 10; ++bit)
        seed |= (value >> (59 - 6 * bit) & 1) << bit;
    return seed;
}
