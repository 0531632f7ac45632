#include "kernel/db/io/dwg/containers/r21/PvDwgR21FileController.h"

#include "kernel/db/io/dwg/PvDwgChecksumPolicy.h"
#include "kernel/db/io/dwg/containers/r21/PvDwgR21Checksums.h"
#include "kernel/db/io/dwg/containers/r21/PvDwgR21Compressor.h"
#include "kernel/db/io/dwg/containers/r21/PvDwgR21ReedSolomon.h"
#include "kernel/runtime/streams/PvFlatMemStream.h"

namespace {

constexpr std::uint64_t kFirstPageOffset = PvDwgR21FileHeader::kAreaOffset + PvDwgR21FileHeader::kAreaSize;
/// Packed bytes are padded with zeros to a multiple of this before they are coded.
constexpr std::uint64_t kDataAlignment = 8;
constexpr std::uint64_t kEncrypted = 1;
constexpr std::uint64_t kInterleaved = 4;

struct SectionRecord {
    std::uint64_t length;
    std::uint64_t pageSize;
    std::uint64_t encryption;
    std::uint64_t hashCode;
    std::uint64_t nameSize;
    std::uint64_t reserved;
    std::uint64_t encoding;
    std::int64_t pageCount;
};

struct PageRecord {
    std::uint64_t start;
    std::uint64_t sizeInFile;
    std::uint64_t id;
    std::uint64_t size;
    std::uint64_t packedSize;
    std::uint64_t checksum;
    std::uint64_t crc;
};

/// The size is in bytes, and counts a terminator.
PvString readSectionName(PvStreamBuf& map, std::uint64_t size)
{
    PvString name;
    for (std::uint64_t i = 0; i < size / sizeof(PvChar); ++i)
        name += map.read<PvChar>();
    return name.left(name.getLength() - 1);
}

/// Bytes that packing would not have shortened are stored as they are.
void unpack(PvBytes packed, PvMutableBytes bytes)
{
    if (packed.size() == bytes.size())
        std::ranges::copy(packed, bytes.begin());
    else
        PvDwgR21Compressor::decompress(packed, bytes);
}

} // namespace

PvDwgR21FileController::PvDwgR21FileController(PvSmartPtr<PvStreamBuf> file, DwgVersion version)
    : PvDwgContainer(std::move(file)),
      m_header(
          PvDwgR21FileHeader::decode(readFile(PvDwgR21FileHeader::kAreaOffset, PvDwgR21FileHeader::kAreaSize), version))
{
    m_padding.reseed(static_cast<std::uint32_t>(m_header.paddingSeed),
                     static_cast<std::uint32_t>(m_header.paddingSeed >> 32));
    readPageMap();
    readSectionMap();
}

PvBinaryData PvDwgR21FileController::readSystemPage(std::uint64_t offset, const PvDwgR21SystemPage& page) const
{
    if (page.repeatCount == 0)
        throw PvError(PvResult::DwgFileNeedsRecovery);
    if (page.packedSize > fileLength() / page.repeatCount)
        throw PvError(PvResult::UnexpectedEndOfFile);

    const PvDwgR21ReedSolomon& codec = PvDwgR21ReedSolomon::systemCodec();
    const std::uint64_t total = pvRoundUp(page.packedSize, kDataAlignment) * page.repeatCount;
    const std::uint64_t storedSize = pvRoundUp(codec.blocksFor(total) * codec.kBlockSize, kPageAlignment);
    PvBinaryData packed = codec.decodeInterleaved(readFile(offset, storedSize), total);
    packed.resize(page.packedSize);
    pvDwgRequireChecksum(pvDwgR21Crc64Mirrored(packed, page.seed), page.packedCrc);

    PvBinaryData bytes(checkedUnpackedSize(page.size));
    unpack(packed, bytes);
    pvDwgRequireChecksum(pvDwgR21Crc64Mirrored(bytes, page.seed), page.crc);
    return bytes;
}

void PvDwgR21FileController::readPageMap()
{
    PvFlatMemStream map(readSystemPage(kFirstPageOffset + m_header.pageMapOffset, m_header.pageMap));
    for (std::uint64_t offset = kFirstPageOffset; !map.isEof();) {
        const auto size = map.read<std::uint64_t>();
        const auto signedId = map.read<std::int64_t>();
        const std::uint64_t id = signedId < 0 ? -static_cast<std::uint64_t>(signedId) : signedId;
        if (id > m_header.pageIdMax)
            throw PvError(PvResult::InvalidIndex);
        m_pageMap[id] = {offset, size};
        offset += size;
    }
}

void PvDwgR21FileController::readSectionMap()
{
    PvFlatMemStream map(readSystemPage(pageMapEntry(m_header.sectionMapPageId).offset, m_header.sectionMap));
    while (!map.isEof())
        readDescription(map);
}

void PvDwgR21FileController::readDescription(PvStreamBuf& map)
{
    SectionRecord section;
    map.getBytes(pvBytesOfRecord(section));
    const PvDwgSectionFormat format{
        .name = readSectionName(map, section.nameSize),
        .pageSize = section.pageSize,
        .isEncrypted = section.encryption == kEncrypted,
        .isInterleaved = section.encoding == kInterleaved,
    };

    PvArray<PvDwgPage> pages;
    std::uint64_t end = 0;
    for (std::int64_t i = 0; i < section.pageCount; ++i) {
        PageRecord page;
        map.getBytes(pvBytesOfRecord(page));
        pages.push_back({page.id, page.start, page.size, page.packedSize, page.checksum, page.crc});
        end = page.start + page.size;
    }
    // Zeros stand in for what is missing between pages, but not for what is missing after the last.
    addSection(format, std::min(section.length, end), std::move(pages));
}

bool PvDwgR21FileController::isEncrypted(const PvDwgSectionFormat& format) const
{
    // The first two maintenance releases mark sections as encrypted without encrypting them.
    return format.isEncrypted && prefix().maintenanceVersion > 1;
}

PvBinaryData PvDwgR21FileController::readPackedBytes(const PvDwgSectionFormat& format, const PvDwgPage& page) const
{
    const PageMapEntry& entry = pageMapEntry(page.id);
    PvBinaryData bytes = readFile(entry.offset, entry.size);
    if (page.packedSize > bytes.size())
        throw PvError(PvResult::DwgFileNeedsRecovery);

    const std::uint64_t aligned = pvRoundUp(page.packedSize, kDataAlignment);
    if (format.isInterleaved)
        bytes = PvDwgR21ReedSolomon::dataCodec().decodeInterleaved(bytes, aligned);
    else if (hasRunParity())
        bytes = PvDwgR21ReedSolomon::dataCodec().decodeRuns(bytes, aligned, m_padding.bytes());
    bytes.resize(page.packedSize);
    return bytes;
}

void PvDwgR21FileController::loadPage(const PvDwgSectionFormat& format, const PvDwgPage& page,
                                      PvMutableBytes bytes) const
{
    PvBinaryData packed = readPackedBytes(format, page);
    const auto thePage = [this, &page] {
        return pvFormat(u"The page at byte 0x%llX of the file", pageMapEntry(page.id).offset);
    };
    pvDwgRequireChecksum(pvDwgR21Crc64Mirrored(packed, m_header.pageSeed), page.crc, PvResult::CrcDoesNotMatch,
                         thePage);
    if (isEncrypted(format))
        security().decryptData(packed);
    unpack(packed, bytes);
    pvDwgRequireChecksum(pvDwgR21Checksum(bytes, m_header.pageSeed), page.checksum, PvResult::CrcDoesNotMatch, thePage);
}

std::optional<PvDwgPage> PvDwgR21FileController::storePage(const PvDwgSectionFormat& format, std::uint64_t start,
                                                           PvBytes bytes)
{
    PvBinaryData data = format.isCompressed ? PvDwgR21Compressor::compress(bytes) : PvBinaryData();
    if (data.empty() || data.size() >= bytes.size())
        data = PvBinaryData(bytes);
    if (isEncrypted(format))
        security().encryptData(data);
    PvDwgPage page{
        .start = start,
        .size = bytes.size(),
        .packedSize = data.size(),
        .checksum = pvDwgR21Checksum(bytes, m_header.pageSeed),
        .crc = pvDwgR21Crc64Mirrored(data, m_header.pageSeed),
    };

    data.resize(pvRoundUp(data.size(), kDataAlignment));
    if (format.isInterleaved)
        data = PvDwgR21ReedSolomon::dataCodec().encodeInterleaved(data, m_padding.bytes());
    else if (hasRunParity())
        data = PvDwgR21ReedSolomon::dataCodec().encodeRuns(data, m_padding.bytes());
    data.append(m_padding.bytes().first(pvRoundUp(data.size(), kPageAlignment) - data.size()));
    page.id = appendPage(data);
    return page;
}
