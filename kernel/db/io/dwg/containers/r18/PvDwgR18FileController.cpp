#include "kernel/db/io/dwg/containers/r18/PvDwgR18FileController.h"

#include "kernel/db/io/dwg/PvDwgChecksumPolicy.h"
#include "kernel/db/io/dwg/containers/r18/PvDwgR18Compressor.h"
#include "kernel/runtime/streams/PvFlatMemStream.h"
#include "kernel/runtime/streams/PvStreamChecksum.h"

#include <zlib.h>

#include <utility>

/// The fields of the scrambled header that reading needs.
struct PvDwgR18FileHeader {
    std::uint32_t lastPageId;
    std::uint64_t lastPageEnd;
    std::uint64_t pageMapAddress;
    std::uint32_t sectionMapId;
    std::int32_t maxPageId;
};

namespace {

constexpr std::uint64_t kHeaderOffset = 0x80;
constexpr std::size_t kHeaderSize = 0x6C;
constexpr std::uint64_t kFirstPageOffset = 0x100;
constexpr char kFileId[] = "AcFssFcAJMB";

constexpr std::size_t kSectionNameSize = 64;
constexpr std::int32_t kCompressed = 2;
constexpr std::int32_t kEncrypted = 1;
constexpr PvResult kDamaged = PvResult::DwgFileNeedsRecovery;
/// Words of the maps that nothing here needs: the links of a gap in the tree of free space, and what the section map
/// gives before its first description.
constexpr int kGapLinkWords = 4;
constexpr int kSectionMapLeadWords = 4;

/// Masks the header, and pads pages.
constexpr auto kScrambleTable = [] {
    std::array<std::uint8_t, kHeaderSize> table{};
    std::uint32_t random = 1;
    for (std::uint8_t& byte : table) {
        random = pvDwgNextRandom(random);
        byte = static_cast<std::uint8_t>(random >> 16);
    }
    return table;
}();

struct SystemPageHeader {
    std::uint32_t type;
    std::uint32_t size;
    std::uint32_t packedSize;
    std::uint32_t compression;
    std::uint32_t checksum;
};

struct DataPageHeader {
    std::uint32_t type;
    std::int32_t sectionId;
    std::uint32_t packedSize;
    std::uint32_t sizeInFile;
    std::uint64_t start;
    std::uint32_t headerChecksum;
    std::uint32_t dataChecksum;
};

/// Masks a plain header, and unmasks a masked one.
void toggleMask(DataPageHeader& header, std::uint64_t fileOffset)
{
    constexpr std::uint32_t mask = 0x4164536B;
    auto words = std::bit_cast<std::array<std::uint32_t, 8>>(header);
    for (std::uint32_t& word : words)
        word ^= mask ^ static_cast<std::uint32_t>(fileOffset);
    header = std::bit_cast<DataPageHeader>(words);
}

std::uint32_t headerChecksumOf(DataPageHeader header, std::uint32_t storedDataChecksum)
{
    header.headerChecksum = 0;
    return pvStreamChecksum32(storedDataChecksum, pvBytesOfRecord(header));
}

void skipWords(PvStreamBuf& stream, int count)
{
    stream.seek(count * std::int64_t{sizeof(std::uint32_t)}, PvSeekFrom::Current);
}

PvString readSectionName(PvStreamBuf& map)
{
    const PvBinaryData bytes = map.readBytes(kSectionNameSize);
    return std::u16string(bytes.begin(), std::ranges::find(bytes, 0));
}

} // namespace

PvDwgR18FileController::PvDwgR18FileController(PvSmartPtr<PvStreamBuf> file) : PvDwgContainer(std::move(file))
{
    const PvDwgR18FileHeader header = readHeader();
    readPageMap(header);
    readSectionMap(header.sectionMapId);
}

PvDwgR18FileHeader PvDwgR18FileController::readHeader() const
{
    PvBinaryData block = readFile(kHeaderOffset, kHeaderSize);
    std::ranges::transform(block, kScrambleTable, block.begin(), std::bit_xor());
    if (std::memcmp(block.data(), kFileId, sizeof kFileId) != 0)
        throw PvError(kDamaged);

    PvFlatMemStream fields{PvBytes(block)};
    const auto at = [&fields](std::int64_t offset) -> PvStreamBuf& {
        fields.seek(offset);
        return fields;
    };
    constexpr std::size_t crcOffset = 0x68;
    const auto storedCrc = at(crcOffset).read<std::uint32_t>();
    std::fill(block.begin() + crcOffset, block.end(), 0);
    pvDwgRequireChecksum(crc32_z(0, block.data(), block.size()), storedCrc);

    return {
        .lastPageId = at(0x28).read<std::uint32_t>(),
        .lastPageEnd = at(0x2C).read<std::uint64_t>() + kFirstPageOffset,
        .pageMapAddress = at(0x54).read<std::uint64_t>() + kFirstPageOffset,
        .sectionMapId = at(0x5C).read<std::uint32_t>(),
        .maxPageId = at(0x60).read<std::int32_t>(),
    };
}

PvBinaryData PvDwgR18FileController::readSystemPage(std::uint64_t offset, PageType type) const
{
    SystemPageHeader header;
    readFile(offset, pvBytesOfRecord(header));
    if (header.type != static_cast<std::uint32_t>(type))
        throw PvError(kDamaged);

    const PvBinaryData packed = readFile(offset + sizeof header, header.packedSize);
    const std::uint32_t stored = std::exchange(header.checksum, 0);
    pvDwgRequireChecksum(pvStreamChecksum32(pvStreamChecksum32(0, pvBytesOfRecord(header)), packed), stored, kDamaged,
                         [offset] { return pvFormat(u"The map at byte 0x%llX of the file", offset); });

    PvBinaryData bytes(checkedUnpackedSize(header.size));
    bytes.resize(PvDwgR18Compressor::decompress(packed, bytes));
    return bytes;
}

void PvDwgR18FileController::readPageMap(const PvDwgR18FileHeader& header)
{
    PvFlatMemStream map(readSystemPage(header.pageMapAddress, PageType::PageMap));
    for (std::uint64_t offset = kFirstPageOffset; !map.isEof();) {
        const auto id = map.read<std::int32_t>();
        const auto size = map.read<std::uint32_t>();
        if (id > header.maxPageId)
            throw PvError(kDamaged);
        if (id >= 0)
            m_pageMap[id] = {offset, size};
        else
            skipWords(map, kGapLinkWords);
        offset += size;
    }

    const auto last = m_pageMap.find(header.lastPageId);
    if (last == m_pageMap.end() || last->second.offset + last->second.size != header.lastPageEnd)
        throw PvError(kDamaged);
}

void PvDwgR18FileController::readSectionMap(std::uint64_t pageId)
{
    PvFlatMemStream map(readSystemPage(pageMapEntry(pageId).offset, PageType::SectionMap));
    const auto count = map.read<std::int32_t>();
    skipWords(map, kSectionMapLeadWords);
    for (std::int32_t i = 0; i < count; ++i)
        readDescription(map);
}

void PvDwgR18FileController::readDescription(PvStreamBuf& map)
{
    const auto length = map.read<std::uint64_t>();
    const auto pageCount = map.read<std::int32_t>();
    PvDwgSectionFormat format;
    format.pageSize = map.read<std::uint32_t>();
    skipWords(map, 1);
    format.isCompressed = map.read<std::int32_t>() == kCompressed;
    format.id = map.read<std::int32_t>();
    format.isEncrypted = map.read<std::int32_t>() == kEncrypted;
    format.name = readSectionName(map);

    PvArray<PvDwgPage> pages;
    for (std::int32_t i = 0; i < pageCount; ++i) {
        PvDwgPage& page = pages.emplace_back();
        page.id = map.read<std::uint32_t>();
        page.packedSize = map.read<std::uint32_t>();
        page.start = map.read<std::uint64_t>();
        page.size = format.pageSize;
    }
    addSection(format, length, std::move(pages));
}

void PvDwgR18FileController::loadPage(const PvDwgSectionFormat& format, const PvDwgPage& page,
                                      PvMutableBytes bytes) const
{
    const PageMapEntry& entry = pageMapEntry(page.id);
    const std::uint64_t offset = entry.offset;
    const auto thePage = [offset] { return pvFormat(u"The page at byte 0x%llX of the file", offset); };
    DataPageHeader header;
    readFile(offset, pvBytesOfRecord(header));
    toggleMask(header, offset);
    // The header's own checksum covers the data too, so a header whose size is damaged fails before it is summed.
    if (header.packedSize > entry.size - std::min<std::uint64_t>(entry.size, sizeof header))
        throw PvError(
            kDamaged, pvMessageText(kDamaged),
            PvError(pvFormat(u"%ls claims %u bytes of data, more than the page holds", thePage(), header.packedSize)));
    PvBinaryData data = readFile(offset + sizeof header, header.packedSize);

    std::uint32_t dataChecksum = pvStreamChecksum32(0, data);
    pvDwgRequireChecksum(headerChecksumOf(header, dataChecksum), header.headerChecksum, kDamaged, thePage);
    if (format.isEncrypted && security().decryptData(data))
        dataChecksum = pvStreamChecksum32(0, data);
    pvDwgRequireChecksum(dataChecksum, header.dataChecksum, kDamaged, thePage);

    if (page.packedSize > data.size() || (!format.isCompressed && page.packedSize > bytes.size()))
        throw PvError(kDamaged);
    data.resize(page.packedSize);
    if (format.isCompressed)
        PvDwgR18Compressor::decompress(data, bytes);
    else
        std::ranges::copy(data, bytes.begin());
}

std::optional<PvDwgPage> PvDwgR18FileController::storePage(const PvDwgSectionFormat& format, std::uint64_t start,
                                                           PvBytes bytes)
{
    if (bytes.size() < format.pageSize && std::ranges::all_of(bytes, std::logical_not()))
        return std::nullopt;
    const auto paddingAfter = [](std::uint64_t size) {
        return PvBytes(kScrambleTable).first(pvRoundUp(size, kPageAlignment) - size);
    };
    padFileToPageAlignment(kScrambleTable);

    PvBinaryData data(bytes);
    data.resize(format.pageSize);
    if (format.isCompressed)
        data = PvDwgR18Compressor::compress(data);
    DataPageHeader header{
        .type = static_cast<std::uint32_t>(PageType::Data),
        .sectionId = format.id,
        .packedSize = static_cast<std::uint32_t>(data.size()),
        .sizeInFile = static_cast<std::uint32_t>(sizeof header + pvRoundUp(data.size(), kPageAlignment)),
        .start = start,
        .dataChecksum = pvStreamChecksum32(0, data),
    };
    if (format.isEncrypted)
        security().encryptData(data);
    header.headerChecksum = headerChecksumOf(header, pvStreamChecksum32(0, data));
    toggleMask(header, fileLength());

    PvBinaryData stored(pvBytesOfRecord(header));
    stored.append(data);
    stored.append(paddingAfter(data.size()));
    return PvDwgPage{.id = appendPage(stored), .start = start, .size = format.pageSize, .packedSize = data.size()};
}
