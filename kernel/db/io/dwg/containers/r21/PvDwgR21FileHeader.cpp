#include "kernel/db/io/dwg/containers/r21/PvDwgR21FileHeader.h"

#include "kernel/db/io/dwg/PvDwgChecksumPolicy.h"
#include "kernel/db/io/dwg/containers/r21/PvDwgR21Checksums.h"
#include "kernel/db/io/dwg/containers/r21/PvDwgR21Compressor.h"
#include "kernel/db/io/dwg/containers/r21/PvDwgR21ReedSolomon.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/streams/PvFlatMemStream.h"

#include <utility>

namespace {

constexpr std::size_t kCodedBlocks = 3;

/// The 64-bit fields of the record.
using Record = std::array<std::uint64_t, 34>;
using BetaRecord = std::array<std::uint64_t, 29>;
constexpr std::size_t kCrcField = 33;
constexpr std::size_t kBetaCrcField = 6;

using Crc = std::uint64_t (*)(PvBytes, std::uint64_t);

/// Reads the stored record, which may be packed, and checks it before and after unpacking.
template <class Fields>
Fields readRecord(PvStreamBuf& block, std::int64_t storedSize, std::uint64_t storedCrc, Crc crc, std::size_t crcField)
{
    constexpr std::int64_t size = sizeof(Fields);
    const bool isPacked = storedSize != -size;
    if (isPacked && (storedSize < 0 || storedSize > size))
        throw PvError(PvResult::InvalidInput);
    const PvBinaryData stored = block.readBytes(isPacked ? storedSize : size);
    pvDwgRequireChecksum(crc(stored, 0), storedCrc);

    Fields fields{};
    if (isPacked)
        PvDwgR21Compressor::decompress(stored, pvBytesOfRecord(fields));
    else
        std::ranges::copy(stored, pvBytesOfRecord(fields).begin());
    const std::uint64_t recordCrc = std::exchange(fields[crcField], 0);
    pvDwgRequireChecksum(crc(pvBytesOfRecord(fields), 0), recordCrc);
    return fields;
}

PvDwgR21FileHeader readReleaseHeader(PvStreamBuf& block)
{
    const auto keyCheck = block.read<std::uint64_t>();
    const auto key = block.read<std::uint64_t>();
    std::array keys{key, std::rotl(key, static_cast<int>(key % 32))};
    pvDwgRequireChecksum(pvDwgR21Crc64Normal(pvBytesOfRecord(keys), 0), keyCheck);

    const auto storedCrc = block.read<std::uint64_t>();
    const auto storedSize = block.read<std::int64_t>();
    const auto field = readRecord<Record>(block, storedSize, storedCrc, pvDwgR21Crc64NormalAlt, kCrcField);

    const std::uint64_t pageSeed = field[30];
    const auto seed = [pageSeed](std::uint64_t coded) { return pageSeed != 0 ? pvDwgR21DecodeSeed(coded) : 0; };
    return {
        .pageMap = {.size = field[11],
                    .packedSize = field[10],
                    .repeatCount = field[3],
                    .crc = field[16],
                    .packedCrc = field[2],
                    .seed = seed(field[4])},
        .sectionMap = {.size = field[25],
                       .packedSize = field[22],
                       .repeatCount = field[27],
                       .crc = field[21],
                       .packedCrc = field[26],
                       .seed = seed(field[28])},
        .pageMapOffset = field[7],
        .pageIdMax = field[13],
        .sectionMapPageId = field[24],
        .layoutVersion = field[29],
        .pageSeed = pageSeed,
        .paddingSeed = field[32],
    };
}

PvDwgR21FileHeader readBetaHeader(PvStreamBuf& block)
{
    const auto key = block.read<std::uint64_t>();
    std::array keys{key, key};
    pvDwgRequireChecksum(pvDwgR21Crc64Mirrored(pvBytesOfRecord(keys), 0), block.read<std::uint64_t>());

    const auto storedSize = block.read<std::int64_t>();
    const auto storedCrc = block.read<std::uint64_t>();
    const auto field = readRecord<BetaRecord>(block, storedSize, storedCrc, pvDwgR21Crc64Normal, kBetaCrcField);
    return {
        .pageMap = {.size = field[12],
                    .packedSize = field[13],
                    .repeatCount = field[18],
                    .crc = field[20],
                    .packedCrc = field[19]},
        .sectionMap = {.size = field[24],
                       .packedSize = field[26],
                       .repeatCount = field[28],
                       .crc = field[23],
                       .packedCrc = field[25]},
        .pageMapOffset = field[8],
        .pageIdMax = field[15],
        .sectionMapPageId = field[21],
    };
}

} // namespace

PvDwgR21FileHeader PvDwgR21FileHeader::decode(PvBytes area, DwgVersion version)
{
    const PvDwgR21ReedSolomon& codec = PvDwgR21ReedSolomon::systemCodec();
    PvFlatMemStream block(codec.decodeInterleaved(area, kCodedBlocks * codec.dataSize()));
    return version == DwgVersion::R2007Beta ? readBetaHeader(block) : readReleaseHeader(block);
}
