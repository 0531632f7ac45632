#include "kernel/db/io/dwg/containers/r21/PvDwgR21FileHeader.h"

#include "kernel/db/io/dwg/containers/r21/PvDwgR21Checksums.h"
#include "kernel/db/io/dwg/containers/r21/PvDwgR21Compressor.h"
#include "kernel/db/io/dwg/containers/r21/PvDwgR21ReedSolomon.h"
#include "tests/kernel/db/io/dwg/containers/PagedDrawings.h"

#include <bit>
#include <gtest/gtest.h>

namespace {

constexpr std::uint64_t kPageIdMax = 7;
constexpr std::uint64_t kLayoutVersion = 0x60200;
/// The layout version that a record without one stands for.
constexpr std::uint64_t kDefaultLayoutVersion = 0x60100;

template <class Value>
void append(PvBinaryData& bytes, Value value)
{
    const auto pattern = std::bit_cast<std::array<std::uint8_t, sizeof value>>(value);
    bytes.insert(bytes.end(), pattern.begin(), pattern.end());
}

PvBinaryData bytesOf(std::span<const std::uint64_t> words)
{
    PvBinaryData bytes;
    for (const std::uint64_t word : words)
        append(bytes, word);
    return bytes;
}

/// How the header area stores its record.
struct Storage {
    bool isPreRelease = false;
    bool isPacked = false;
    /// The two words that say how; by default those that the storage above calls for.
    std::optional<std::pair<std::int32_t, std::int32_t>> words;
    /// A byte of the stored record changed after its CRC was taken.
    bool isDamaged = false;
};

/// The header area of a 2007 file, or of its pre-release, whose record gives kPageIdMax and kLayoutVersion.
PvBinaryData headerArea(const Storage& storage)
{
    const bool beta = storage.isPreRelease;
    std::vector<std::uint64_t> fields(beta ? 29 : 34);
    fields[beta ? 15 : 13] = kPageIdMax;
    if (!beta)
        fields[29] = kLayoutVersion;
    const auto crc = beta ? pvDwgR21Crc64Normal : pvDwgR21Crc64NormalAlt;
    fields[beta ? 6 : 33] = crc(bytesOf(fields), 0);
    const PvBinaryData record = bytesOf(fields);

    PvBinaryData stored = storage.isPacked ? PvDwgR21Compressor::compress(record) : record;
    const auto size = static_cast<std::int32_t>(record.size());
    const auto [a, b] = storage.words.value_or(storage.isPacked ? std::pair(static_cast<std::int32_t>(stored.size()), 0)
                                                                : std::pair(-size, -1));
    const std::uint64_t dataCrc = crc(stored, 0);
    if (storage.isDamaged)
        stored[5] ^= 1;

    constexpr std::uint64_t key = 0x0123'4567'89AB'CDEF;
    PvBinaryData block;
    if (beta) {
        const std::uint64_t keys[] = {key, key};
        append(block, key);
        append(block, pvDwgR21Crc64Mirrored(bytesOf(keys), 0));
        append(block, a);
        append(block, b);
        append(block, dataCrc);
    } else {
        const std::uint64_t keys[] = {key, std::rotl(key, static_cast<int>(key & 31))};
        append(block, pvDwgR21Crc64Normal(bytesOf(keys), 0));
        append(block, key);
        append(block, dataCrc);
        append(block, a);
        append(block, b);
    }
    block.append(stored);
    const PvDwgR21ReedSolomon& codec = PvDwgR21ReedSolomon::systemCodec();
    block.resize(3 * codec.dataSize());
    PvBinaryData area = codec.encodeInterleaved(block, {});
    area.resize(PvDwgR21FileHeader::kAreaSize);
    return area;
}

/// Two words say whether the record is packed or stored as it is, and a pair that says neither is refused.
TEST(PvDwgR21FileHeader, TwoWordsTellHowTheRecordIsStored)
{
    const struct {
        Storage storage;
        std::optional<PvResult> failure;
    } kCases[] = {
        {{}, std::nullopt},
        {{.isPacked = true}, std::nullopt},
        {{.isPreRelease = true}, std::nullopt},
        {{.isPreRelease = true, .isPacked = true}, std::nullopt},
        {{.words = std::pair(300, 0)}, PvResult::InvalidInput},
        {{.words = std::pair(-272, 0)}, PvResult::InvalidInput},
        {{.words = std::pair(-5, -1)}, PvResult::InvalidInput},
        // The pre-release stores a shorter record.
        {{.isPreRelease = true, .words = std::pair(-272, -1)}, PvResult::InvalidInput},
        {{.isDamaged = true}, PvResult::CrcDoesNotMatch},
        {{.isPacked = true, .isDamaged = true}, PvResult::CrcDoesNotMatch},
    };
    for (const auto& [storage, failure] : kCases) {
        SCOPED_TRACE(testing::Message() << storage.isPreRelease << storage.isPacked << storage.isDamaged
                                        << (storage.words ? storage.words->first : 0));
        const PvBinaryData area = headerArea(storage);
        const DwgVersion version = storage.isPreRelease ? DwgVersion::R2007Beta : DwgVersion::R2007;
        PvDwgR21FileHeader header;
        EXPECT_EQ(failureOf([&] { header = PvDwgR21FileHeader::decode(area, version); }), failure);
        if (failure)
            continue;
        EXPECT_EQ(header.pageIdMax, kPageIdMax);
        EXPECT_EQ(header.layoutVersion, storage.isPreRelease ? kDefaultLayoutVersion : kLayoutVersion);
    }
}

} // namespace
