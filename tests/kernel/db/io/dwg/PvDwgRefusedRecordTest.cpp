// Real drawings loaded by every road, and drawings made from them by spoiling one number that one object's record
// holds: a value that an entity's reader refuses, or the reader of an object that no other needs, costs that object,
// never the drawing.

#include "kernel/db/PvDbClassList.h"
#include "kernel/db/PvDbClasses.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/io/PvDbObjectOffsets.h"
#include "kernel/db/io/dwg/PvDwgCrc16.h"
#include "kernel/db/io/dwg/PvDwgFileLoader.h"
#include "kernel/db/io/dwg/PvDwgFileSplitStream.h"
#include "kernel/db/io/dwg/PvDwgReader.h"
#include "kernel/db/io/dwg/containers/PvDwgContainer.h"
#include "kernel/db/io/dwg/containers/PvDwgPageBytes.h"
#include "kernel/db/io/dwg/containers/r18/PvDwgR18Compressor.h"
#include "kernel/db/io/dwg/containers/r21/PvDwgR21Checksums.h"
#include "kernel/db/io/dwg/containers/r21/PvDwgR21Compressor.h"
#include "kernel/db/io/dwg/containers/r21/PvDwgR21FileHeader.h"
#include "kernel/db/io/dwg/containers/r21/PvDwgR21PaddingGenerator.h"
#include "kernel/db/io/dwg/containers/r21/PvDwgR21ReedSolomon.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/objects/materials/PvDbMaterial.h"
#include "kernel/db/objects/visualstyles/PvDbVisualStyle.h"
#include "kernel/db/proxies/PvDbProxyEntity.h"
#include "kernel/db/proxies/PvDbProxyObject.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"
#include "kernel/runtime/streams/PvMemoryStream.h"
#include "kernel/runtime/streams/PvStreamChecksum.h"
#include "kernel/runtime/threads/PvThreadPool.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/io/dwg/DwgFileBytes.h"
#include "tests/support/RealDrawings.h"
#include "tests/support/TemporaryFolder.h"

#include <gmock/gmock.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <type_traits>

namespace {

constexpr int kBitsPerByte = 8;

/// The kinds of number that a spoiled value replaces, each with the values that take the same bits as it.
enum class NumberKind { BitDouble, RawDouble, BitShort, BitLong, RawChar };

/// A number that an object read from its record, and where its bits lie, counted from the record's first byte.
struct ReadNumber {
    NumberKind kind;
    double value;
    std::uint64_t begin;
    std::uint64_t end;
};

/// Passes every read on to the record's stream and notes each number that it gives.
class NotingFiler final : public PvDbDwgFiler
{
public:
    explicit NotingFiler(PvDwgFileSplitStream& record) : PvDbDwgFiler(kFileFiler, record.database()), m_record(record)
    {
        setVersion(record.version(), record.maintenanceRelease());
    }

    std::uint64_t tell() const override { return m_record.tell(); }
    void seek(std::uint64_t position) override { m_record.seek(position); }
    std::uint64_t remainingBits() const override { return m_record.remainingBits(); }

    bool readBool() override { return m_record.readBool(); }
    std::uint8_t readBB() override { return m_record.readBB(); }
    std::uint8_t readUInt8() override
    {
        return noted(NumberKind::RawChar, [&] { return m_record.readUInt8(); });
    }
    std::int16_t readInt16() override
    {
        return noted(NumberKind::BitShort, [&] { return m_record.readInt16(); });
    }
    std::int32_t readInt32() override
    {
        return noted(NumberKind::BitLong, [&] { return m_record.readInt32(); });
    }
    std::int64_t readInt64() override { return m_record.readInt64(); }
    std::int16_t readRawInt16() override { return m_record.readRawInt16(); }
    std::int32_t readRawInt32() override { return m_record.readRawInt32(); }
    double readDouble() override
    {
        return noted(NumberKind::BitDouble, [&] { return m_record.readDouble(); });
    }
    double readRawDouble() override
    {
        return noted(NumberKind::RawDouble, [&] { return m_record.readRawDouble(); });
    }
    double readDoubleWithDefault(double defaultValue) override { return m_record.readDoubleWithDefault(defaultValue); }
    PvString readString() override { return m_record.readString(); }
    PvDbHandle readHandle() override { return m_record.readHandle(); }
    void readBytes(std::span<std::uint8_t> bytes) override { m_record.readBytes(bytes); }
    PvDbObjectId readId(PvDbReferenceType type) override { return m_record.readId(type); }

    void writeBool(bool) override { refuse(); }
    void writeUInt8(std::uint8_t) override { refuse(); }
    void writeInt16(std::int16_t) override { refuse(); }
    void writeInt32(std::int32_t) override { refuse(); }
    void writeInt64(std::int64_t) override { refuse(); }
    void writeDouble(double) override { refuse(); }
    void writeString(PvStringView) override { refuse(); }
    void writeHandle(PvDbHandle) override { refuse(); }
    void writeBytes(std::span<const std::uint8_t>) override { refuse(); }
    void writeId(PvDbReferenceType, PvDbObjectId) override { refuse(); }

    std::vector<ReadNumber> numbers;

private:
    template <class Read>
    std::invoke_result_t<Read> noted(NumberKind kind, const Read& read)
    {
        const std::uint64_t begin = m_record.tell();
        const auto value = read();
        numbers.push_back({kind, static_cast<double>(value), begin, m_record.tell()});
        return value;
    }
    [[noreturn]] static void refuse() { throw std::logic_error("a noting filer only reads"); }

    PvDwgFileSplitStream& m_record;
};

/// Where an object record lies in its object stream: its modular size from `start`, from R2010 on the size of its
/// handle references in bits, then its bytes from `body`, then their CRC.
struct RecordPlace {
    std::size_t start = 0;
    std::size_t body = 0;
    std::size_t size = 0;
    std::uint64_t handleBits = 0;
};

using Bits = std::vector<bool>;

template <class Word>
Word wordAt(PvBytes bytes, std::size_t offset)
{
    Word word;
    std::memcpy(&word, bytes.data() + offset, sizeof word);
    return word;
}

template <class Word>
void putWord(std::span<std::uint8_t> bytes, std::size_t offset, Word word)
{
    std::memcpy(bytes.data() + offset, &word, sizeof word);
}

/// The maps of a 2007 file (not of its beta, whose header differs), which keep each data page's checksums: a page
/// packed again takes new ones in the section map, whose own checksums the file header keeps. Both are coded again
/// in their places.
class R21Maps
{
public:
    explicit R21Maps(PvBytes file)
    {
        const PvDwgR21ReedSolomon& codec = PvDwgR21ReedSolomon::systemCodec();
        m_headerBlock = codec.decodeInterleaved(file.subspan(kHeaderOffset, PvDwgR21FileHeader::kAreaSize),
                                                kHeaderBlocks * codec.dataSize());
        const auto storedSize = wordAt<std::int64_t>(m_headerBlock, kStoredSizeAt);
        const PvBytes stored = std::span(m_headerBlock).subspan(kRecordAt);
        if (storedSize == -static_cast<std::int64_t>(sizeof m_fields))
            std::memcpy(m_fields.data(), stored.data(), sizeof m_fields);
        else
            PvDwgR21Compressor::decompress(stored.first(storedSize), pvBytesOfRecord(m_fields));
        m_padding.reseed(static_cast<std::uint32_t>(m_fields[kPaddingSeed]),
                         static_cast<std::uint32_t>(m_fields[kPaddingSeed] >> 32));

        const PvBinaryData pageMap = readSystemPage(file, kFirstPageOffset + m_fields[kPageMapOffset], kPageMap);
        for (std::uint64_t at = 0, offset = kFirstPageOffset; at + 2 * sizeof(std::uint64_t) <= pageMap.size();
             at += 2 * sizeof(std::uint64_t)) {
            const auto size = wordAt<std::uint64_t>(pageMap, at);
            const auto id = wordAt<std::int64_t>(pageMap, at + sizeof size);
            m_pages[static_cast<std::uint64_t>(id < 0 ? -id : id)] = {offset, size};
            offset += size;
        }
        m_sectionMapOffset = m_pages.at(m_fields[kSectionMapPageId]).offset;
        m_sectionMap = readSystemPage(file, m_sectionMapOffset, kSectionMap);
    }

    /// Packs and codes the page again where it lay, with its checksums in a copy of the section map; false when it no
    /// longer fits its room.
    bool repackPage(PvBinaryData& file, PvBinaryData& sectionMap, const PvDwgPage& page,
                    const PvDwgSectionFormat& format, PvBytes unpacked) const
    {
        PvBinaryData data = page.packedSize < page.size ? PvDwgR21Compressor::compress(unpacked) : PvBinaryData();
        if (data.empty() || data.size() >= unpacked.size())
            data = PvBinaryData(unpacked);
        const std::uint64_t pageSeed = m_fields[kPageSeed];
        const std::optional<std::size_t> record = findPageRecord(sectionMap, page);
        if (!record)
            return false;
        putWord(sectionMap, *record + kPackedSizeAt, std::uint64_t{data.size()});
        putWord(sectionMap, *record + kChecksumAt, std::uint64_t{pvDwgR21Checksum(unpacked, pageSeed)});
        putWord(sectionMap, *record + kCrcAt, pvDwgR21Crc64Mirrored(data, pageSeed));

        data.resize(pvRoundUp(data.size(), kDataAlignment));
        if (format.isInterleaved)
            data = PvDwgR21ReedSolomon::dataCodec().encodeInterleaved(data, m_padding.bytes());
        else if (m_fields[kLayoutVersion] >= PvDwgR21FileHeader::kLayoutWithRunParity)
            data = PvDwgR21ReedSolomon::dataCodec().encodeRuns(data, m_padding.bytes());
        data.append(m_padding.bytes().first(pvRoundUp(data.size(), kPageAlignment) - data.size()));
        const PageRoom room = m_pages.at(page.id);
        if (data.size() > room.size)
            return false;
        std::ranges::copy(data, file.begin() + static_cast<std::ptrdiff_t>(room.offset));
        return true;
    }

    PvBinaryData sectionMap() const { return m_sectionMap; }

    /// Codes the section map again in its place, and the header with its new checksums; false when the map no
    /// longer fits its room.
    bool writeSectionMap(PvBinaryData& file, PvBytes sectionMap) const
    {
        std::array<std::uint64_t, kFieldCount> fields = m_fields;
        if (!writeSystemPage(file, m_sectionMapOffset, kSectionMap, sectionMap, fields))
            return false;
        writeHeader(file, fields);
        return true;
    }

private:
    /// The 64-bit fields of the header record that this needs, by their place in it.
    static constexpr std::size_t kFieldCount = 34;
    static constexpr std::size_t kPageMapOffset = 7;
    static constexpr std::size_t kSectionMapPageId = 24;
    static constexpr std::size_t kLayoutVersion = 29;
    static constexpr std::size_t kPageSeed = 30;
    static constexpr std::size_t kPaddingSeed = 32;
    static constexpr std::size_t kRecordCrc = 33;

    /// Where a system page's description lies among the fields.
    struct SystemPage {
        std::size_t size;
        std::size_t packedSize;
        std::size_t repeatCount;
        std::size_t crc;
        std::size_t packedCrc;
        std::size_t seed;
    };
    static constexpr SystemPage kPageMap{11, 10, 3, 16, 2, 4};
    static constexpr SystemPage kSectionMap{25, 22, 27, 21, 26, 28};

    /// The header block: a key check and a key, the record's CRC and stored size, then the record.
    static constexpr std::uint64_t kHeaderOffset = PvDwgR21FileHeader::kAreaOffset;
    static constexpr std::size_t kHeaderBlocks = 3;
    static constexpr std::size_t kStoredCrcAt = 16;
    static constexpr std::size_t kStoredSizeAt = 24;
    static constexpr std::size_t kRecordAt = 32;

    static constexpr std::uint64_t kFirstPageOffset = PvDwgR21FileHeader::kAreaOffset + PvDwgR21FileHeader::kAreaSize;
    static constexpr std::uint64_t kDataAlignment = 8;
    static constexpr std::uint64_t kPageAlignment = 32;

    /// A page record of the section map: start, size in the file, id, size, packed size, checksum, CRC.
    static constexpr std::size_t kRecordWords = 7;
    static constexpr std::size_t kIdAt = 16;
    static constexpr std::size_t kPackedSizeAt = 32;
    static constexpr std::size_t kChecksumAt = 40;
    static constexpr std::size_t kCrcAt = 48;

    struct PageRoom {
        std::uint64_t offset;
        std::uint64_t size;
    };

    std::uint64_t seedOf(const SystemPage& page) const
    {
        return m_fields[kPageSeed] != 0 ? pvDwgR21DecodeSeed(m_fields[page.seed]) : 0;
    }

    std::uint64_t storedSizeOf(const SystemPage& page, const std::array<std::uint64_t, kFieldCount>& fields) const
    {
        const PvDwgR21ReedSolomon& codec = PvDwgR21ReedSolomon::systemCodec();
        const std::uint64_t total = pvRoundUp(fields[page.packedSize], kDataAlignment) * fields[page.repeatCount];
        return pvRoundUp(codec.blocksFor(total) * codec.kBlockSize, kPageAlignment);
    }

    PvBinaryData readSystemPage(PvBytes file, std::uint64_t offset, const SystemPage& page) const
    {
        const std::uint64_t total = pvRoundUp(m_fields[page.packedSize], kDataAlignment) * m_fields[page.repeatCount];
        PvBinaryData packed = PvDwgR21ReedSolomon::systemCodec().decodeInterleaved(
            file.subspan(offset, storedSizeOf(page, m_fields)), total);
        packed.resize(m_fields[page.packedSize]);
        PvBinaryData bytes(m_fields[page.size]);
        if (packed.size() == bytes.size())
            bytes = packed;
        else
            PvDwgR21Compressor::decompress(packed, bytes);
        return bytes;
    }

    bool writeSystemPage(PvBinaryData& file, std::uint64_t offset, const SystemPage& page, PvBytes bytes,
                         std::array<std::uint64_t, kFieldCount>& fields) const
    {
        PvBinaryData packed = PvDwgR21Compressor::compress(bytes);
        if (packed.size() >= bytes.size())
            packed = PvBinaryData(bytes);
        const std::uint64_t room = storedSizeOf(page, fields);
        fields[page.packedSize] = packed.size();
        fields[page.packedCrc] = pvDwgR21Crc64Mirrored(packed, seedOf(page));
        fields[page.crc] = pvDwgR21Crc64Mirrored(bytes, seedOf(page));
        if (storedSizeOf(page, fields) != room)
            return false;
        PvBinaryData copies;
        for (std::uint64_t copy = 0; copy < fields[page.repeatCount]; ++copy) {
            copies.append(packed);
            copies.resize(pvRoundUp(copies.size(), kDataAlignment));
        }
        const PvBinaryData coded = PvDwgR21ReedSolomon::systemCodec().encodeInterleaved(copies, m_padding.bytes());
        std::ranges::copy(coded, file.begin() + static_cast<std::ptrdiff_t>(offset));
        return true;
    }

    /// The header keeps its record unpacked, which its block has room for.
    void writeHeader(PvBinaryData& file, std::array<std::uint64_t, kFieldCount> fields) const
    {
        fields[kRecordCrc] = 0;
        fields[kRecordCrc] = pvDwgR21Crc64NormalAlt(pvBytesOfRecord(fields), 0);
        PvBinaryData block = m_headerBlock;
        putWord(block, kStoredCrcAt, pvDwgR21Crc64NormalAlt(pvBytesOfRecord(fields), 0));
        putWord(block, kStoredSizeAt, -static_cast<std::int64_t>(sizeof fields));
        std::memcpy(block.data() + kRecordAt, fields.data(), sizeof fields);
        const PvBinaryData coded = PvDwgR21ReedSolomon::systemCodec().encodeInterleaved(block, m_padding.bytes());
        std::ranges::copy(coded, file.begin() + static_cast<std::ptrdiff_t>(kHeaderOffset));
    }

    static std::optional<std::size_t> findPageRecord(PvBytes sectionMap, const PvDwgPage& page)
    {
        constexpr std::size_t kRecordSize = kRecordWords * sizeof(std::uint64_t);
        for (std::size_t at = 0; at + kRecordSize <= sectionMap.size(); ++at) {
            if (wordAt<std::uint64_t>(sectionMap, at + kIdAt) == page.id &&
                wordAt<std::uint64_t>(sectionMap, at) == page.start &&
                wordAt<std::uint64_t>(sectionMap, at + kCrcAt) == page.crc)
                return at;
        }
        return std::nullopt;
    }

    PvBinaryData m_headerBlock;
    std::array<std::uint64_t, kFieldCount> m_fields{};
    PvDwgR21PaddingGenerator m_padding;
    std::map<std::uint64_t, PageRoom> m_pages;
    std::uint64_t m_sectionMapOffset = 0;
    PvBinaryData m_sectionMap;
};

/// The bytes in which a DWG file keeps its object records: the file itself up to R2000; after that the unpacked
/// object section, whose pages a spoiled file gets packed again in their places, and in the 2007 layout its maps
/// coded again with the pages' new checksums.
class RecordStore
{
public:
    RecordStore(const PvBinaryData& file, DwgVersion version) : m_file(file), m_version(version)
    {
        if (version < DwgVersion::R2004)
            return;
        m_container = PvDwgContainer::open(memoryFile(file), version);
        const PvDwgSection& objects = m_container->section(PvDwgSectionName::kObjects);
        m_objects = objects.bytes();
        m_format = objects.format();
        m_pages.assign(objects.pages().begin(), objects.pages().end());
        if (version == DwgVersion::R2007)
            m_r21Maps.emplace(file);
    }

    const PvBinaryData& objects() const { return m_container ? m_objects : m_file; }

    RecordPlace placeAt(std::size_t start) const
    {
        constexpr std::uint16_t kMore = 0x8000;
        constexpr std::uint16_t kSizeBits = 0x7FFF;
        constexpr int kWordBits = 15;
        constexpr std::uint8_t kMoreBytes = 0x80;
        constexpr std::uint8_t kByteBits = 0x7F;
        constexpr int kByteBitCount = 7;
        const PvBinaryData& bytes = objects();
        RecordPlace place{.start = start, .body = start};
        for (int word = 0;; ++word) {
            const auto value =
                static_cast<std::uint16_t>(bytes.at(place.body) | bytes.at(place.body + 1) << kBitsPerByte);
            place.body += 2;
            place.size |= static_cast<std::size_t>(value & kSizeBits) << (word * kWordBits);
            if (!(value & kMore))
                break;
        }
        if (m_version < DwgVersion::R2010)
            return place;
        for (int shift = 0;; shift += kByteBitCount) {
            const std::uint8_t byte = bytes.at(place.body++);
            place.handleBits |= static_cast<std::uint64_t>(byte & kByteBits) << shift;
            if (!(byte & kMoreBytes))
                return place;
        }
    }

    std::span<const std::uint8_t> body(const RecordPlace& place) const
    {
        return std::span(objects()).subspan(place.body, place.size);
    }

    /// The file with the bits of the record from `begin` replaced and the record's CRC made to hold again; none when
    /// a page that they lie in no longer packs into the room that it had.
    std::optional<PvBinaryData> spoiled(const RecordPlace& place, std::uint64_t begin, const Bits& bits) const
    {
        PvBinaryData bytes = objects();
        for (std::size_t i = 0; i < bits.size(); ++i) {
            const std::uint64_t bit = place.body * kBitsPerByte + begin + i;
            const auto mask = static_cast<std::uint8_t>(0x80 >> bit % kBitsPerByte);
            std::uint8_t& byte = bytes[bit / kBitsPerByte];
            byte = bits[i] ? byte | mask : byte & ~mask;
        }
        const std::size_t end = place.body + place.size;
        const std::uint16_t crc =
            pvDwgCrc16(kDwgCrc16SectionSeed, std::span(bytes).subspan(place.start, end - place.start));
        bytes[end] = static_cast<std::uint8_t>(crc);
        bytes[end + 1] = static_cast<std::uint8_t>(crc >> kBitsPerByte);
        if (!m_container)
            return bytes;
        PvBinaryData file = m_file;
        PvBinaryData sectionMap = m_r21Maps ? m_r21Maps->sectionMap() : PvBinaryData();
        constexpr std::size_t kCrcSize = 2;
        for (const PvDwgPage& page : m_pages) {
            if (page.start + page.size <= place.start || page.start >= end + kCrcSize)
                continue;
            const PvBytes unpacked = std::span(bytes).subspan(page.start, page.size);
            if (m_r21Maps ? !repackR21(file, sectionMap, page, unpacked) : !repack(file, page, unpacked))
                return std::nullopt;
        }
        if (m_r21Maps && !m_r21Maps->writeSectionMap(file, sectionMap))
            return std::nullopt;
        return file;
    }

private:
    /// The head of a data page of the 2004 layout, masked in the file by its place there.
    struct DataPageHead {
        std::uint32_t type;
        std::int32_t sectionId;
        std::uint32_t packedSize;
        std::uint32_t sizeInFile;
        std::uint64_t start;
        std::uint32_t headChecksum;
        std::uint32_t dataChecksum;
    };

    static DataPageHead toggledMask(DataPageHead head, std::uint64_t offset)
    {
        constexpr std::uint32_t kMask = 0x4164536B;
        auto words = std::bit_cast<std::array<std::uint32_t, sizeof(DataPageHead) / sizeof(std::uint32_t)>>(head);
        for (std::uint32_t& word : words)
            word ^= kMask ^ static_cast<std::uint32_t>(offset);
        return std::bit_cast<DataPageHead>(words);
    }

    /// The first two maintenance releases of the 2007 format mark sections as encrypted without encrypting them.
    bool repackR21(PvBinaryData& file, PvBinaryData& sectionMap, const PvDwgPage& page, PvBytes unpacked) const
    {
        constexpr std::uint8_t kLastReleaseWithoutEncryption = 1;
        if (m_format.isEncrypted && m_container->prefix().maintenanceVersion > kLastReleaseWithoutEncryption)
            return false;
        return m_r21Maps->repackPage(file, sectionMap, page, m_format, unpacked);
    }

    /// Packs the page of the 2004 layout again where it lay, padded to the size that the maps give it.
    bool repack(PvBinaryData& file, const PvDwgPage& page, std::span<const std::uint8_t> unpacked) const
    {
        constexpr std::size_t kPageAlignment = 32;
        for (std::size_t offset = 0; offset + sizeof(DataPageHead) <= file.size(); offset += kPageAlignment) {
            DataPageHead head;
            std::memcpy(&head, file.data() + offset, sizeof head);
            head = toggledMask(head, offset);
            if (head.sectionId != m_format.id || head.start != page.start || head.packedSize != page.packedSize)
                continue;
            PvBinaryData packed = PvDwgR18Compressor::compress(unpacked);
            if (packed.size() > head.packedSize || m_format.isEncrypted)
                return false;
            packed.resize(head.packedSize);
            head.dataChecksum = pvStreamChecksum32(0, packed);
            head.headChecksum = 0;
            head.headChecksum = pvStreamChecksum32(head.dataChecksum, pvBytesOfRecord(head));
            head = toggledMask(head, offset);
            std::memcpy(file.data() + offset, &head, sizeof head);
            std::ranges::copy(packed, file.begin() + static_cast<std::ptrdiff_t>(offset + sizeof head));
            return true;
        }
        return false;
    }

    const PvBinaryData& m_file;
    DwgVersion m_version;
    std::unique_ptr<PvDwgContainer> m_container;
    PvBinaryData m_objects;
    PvDwgSectionFormat m_format;
    std::vector<PvDwgPage> m_pages;
    std::optional<R21Maps> m_r21Maps;
};

/// The numbers that an object's own fields read from its record, as a load reads the record; none from the record of
/// another class.
std::vector<ReadNumber> numbersOfFields(PvDbDatabase& drawing, const PvRxClass& rxClass,
                                        std::span<const std::uint8_t> record, std::uint64_t handleBits)
{
    PvDwgFileSplitStream split;
    split.setDatabase(&drawing);
    const PvDbFileVersion version = drawing.file().loadedVersion;
    split.setVersion(version.version, version.maintenanceRelease);
    split.attachRecord(record);
    // A file may keep an entity as another that the load turns into it, such as a proxy: the record is the other's.
    const int type = split.readObjectType();
    const PvRxClass* recordClass = type < PvDbClassList::kFirstNumber
                                       ? PvDbDwgClassMap::entryAt(static_cast<std::uint32_t>(type))
                                       : drawing.feature<PvDbClassList>().classByNumber(type);
    if (recordClass != &rxClass)
        return {};
    const bool isR2000 = version.version >= DwgVersion::R2000Beta;
    const bool isR2010 = version.version >= DwgVersion::R2010Beta;
    if (isR2010)
        split.setUpSubStreams(record.size() * kBitsPerByte - handleBits);
    else if (isR2000)
        split.setUpSubStreams();
    split.readHandle();
    const auto object = pvCast<PvDbObject>(rxClass.create());
    object->dwgInXData(split);
    if (object->isKindOf<PvDbEntity>() && split.readBool())
        split.readBinary(isR2010 ? split.readInt64() : split.readRawInt32());
    if (!isR2000)
        split.setUpSubStreams();
    NotingFiler noting(split);
    object->readDwgFields(noting);
    return std::move(noting.numbers);
}

Bits bitsWritten(const std::function<void(PvDwgStream&)>& write)
{
    PvBinaryData bytes;
    PvDwgStream stream;
    stream.attachForWriting(bytes);
    write(stream);
    Bits bits;
    for (std::uint64_t bit = 0; bit < stream.tell(); ++bit)
        bits.push_back((bytes[bit / kBitsPerByte] >> (kBitsPerByte - 1 - bit % kBitsPerByte) & 1) != 0);
    return bits;
}

/// The values that a reader is most likely to refuse in place of the number: not finite, of the other sign, out of
/// the range of a count, index or kind. Only those that take as many bits as the number keep the record's size.
std::vector<Bits> spoilsOf(const ReadNumber& number)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr std::uint8_t kLargestByte = 0xFF;
    std::vector<Bits> spoils;
    switch (number.kind) {
    case NumberKind::BitDouble:
        for (const double value : {kNaN, -number.value})
            spoils.push_back(bitsWritten([&](PvDwgStream& stream) { stream.writeDouble(value); }));
        break;
    case NumberKind::RawDouble:
        for (const double value : {kNaN, -number.value})
            spoils.push_back(bitsWritten([&](PvDwgStream& stream) { stream.writeRawDouble(value); }));
        break;
    case NumberKind::BitShort:
        for (const int value : {-1, int{std::numeric_limits<std::int16_t>::max()}, int{kLargestByte}})
            spoils.push_back(
                bitsWritten([&](PvDwgStream& stream) { stream.writeInt16(static_cast<std::int16_t>(value)); }));
        break;
    case NumberKind::BitLong:
        for (const std::int32_t value : {-1, std::numeric_limits<std::int32_t>::max(), std::int32_t{kLargestByte}})
            spoils.push_back(bitsWritten([&](PvDwgStream& stream) { stream.writeInt32(value); }));
        break;
    case NumberKind::RawChar:
        spoils.push_back(bitsWritten([&](PvDwgStream& stream) { stream.writeUInt8(kLargestByte); }));
        break;
    }
    std::erase_if(spoils, [&](const Bits& bits) { return bits.size() != number.end - number.begin; });
    return spoils;
}

/// Whether the object is the one of the handle, or owned by it, directly or not.
bool isOwnedBy(PvDbObjectId id, PvDbHandle handle)
{
    constexpr int kDeepestOwnership = 100;
    for (int depth = 0; id && depth < kDeepestOwnership; ++depth, id = id.stub()->owner()) {
        if (id.getHandle() == handle)
            return true;
    }
    return false;
}

/// Each object of a drawing by handle, as its class names it; a block also by the entities that it holds. The object
/// of `leftOut`, and what it owns, are left out.
std::map<std::uint64_t, std::string> objectsOf(PvDbDatabase& drawing, PvDbHandle leftOut = {})
{
    std::map<std::uint64_t, std::string> objects;
    for (PvDbStub* stub : drawing.stubs().inHandleOrder()) {
        const PvDbObjectId id(stub);
        const PvDbObjectPtr object = id.openObject<PvDbObject>();
        if (!object || stub->has(PvDbStub::Flag::IsDatabase) || isOwnedBy(id, leftOut))
            continue;
        std::string& entry = objects[id.getHandle().value()] = PvString(object->rxClass()->name()).toUtf8();
        if (const auto block = pvCast<PvDbBlockTableRecord>(object)) {
            for (const auto& entity : block->entities()) {
                if (entity->objectId().getHandle() != leftOut)
                    entry += " " + entity->objectId().getHandle().toString().toUtf8();
            }
        }
    }
    return objects;
}

/// The entries that differ, as "handle: first | second".
std::vector<std::string> differences(const std::map<std::uint64_t, std::string>& first,
                                     const std::map<std::uint64_t, std::string>& second)
{
    std::set<std::uint64_t> handles;
    for (const auto& [handle, entry] : first)
        handles.insert(handle);
    for (const auto& [handle, entry] : second)
        handles.insert(handle);
    std::vector<std::string> found;
    for (const std::uint64_t handle : handles) {
        const auto one = first.find(handle);
        const auto other = second.find(handle);
        const std::string a = one == first.end() ? "-" : one->second;
        const std::string b = other == second.end() ? "-" : other->second;
        if (a != b)
            found.push_back(PvDbHandle(handle).toString().toUtf8() + ": " + a + " | " + b);
    }
    return found;
}

/// The module "ThreadPool" while it lives, with four threads.
class FourThreads
{
public:
    FourThreads() : m_module(pvDynamicLinker().loadOrCreateModule(PvThreadPool::kName, pvModuleEntry<PvThreadPool>))
    {
        static_cast<PvThreadPool&>(*m_module).setPoolThreadCount(kThreads);
    }
    ~FourThreads()
    {
        m_module.reset();
        pvDynamicLinker().unloadModule(PvThreadPool::kName);
    }
    FourThreads(const FourThreads&) = delete;
    FourThreads& operator=(const FourThreads&) = delete;

    static constexpr int kThreads = 4;

private:
    PvSmartPtr<PvRxModule> m_module;
};

/// The loader of R13 to R2000 with a cursor of its own over the file for each thread.
class ThreadedLoader final : public PvDwgFileLoader
{
public:
    ThreadedLoader(DwgVersion version, PvBinaryData file) : PvDwgFileLoader({version, 0}), m_file(std::move(file))
    {
        setThreadCount(FourThreads::kThreads);
    }

protected:
    PvSmartPtr<PvStreamBuf> openObjectStreamForThread() const override { return memoryFile(m_file); }

private:
    PvBinaryData m_file;
};

class RecordingAudit : public PvDbAuditInfo
{
public:
    void printError(PvStringView name, PvStringView value, PvStringView validation, PvStringView repair) override
    {
        errors.push_back(PvString(name).toUtf8() + " | " + PvString(value).toUtf8() + " | " +
                         PvString(validation).toUtf8() + " | " + PvString(repair).toUtf8());
    }
    void printInfo(PvStringView) override {}

    std::vector<std::string> errors;
};

/// How the loads of one spoiled file went.
/// How the loads of one spoiled file went, or that the file could not be made: a page that it changed no longer
/// packs into its room.
enum class Outcome { Accepted, Proxy, LeftOut, Failed, Unplaced };

} // namespace

/// Whether the object is one that a load can do without: an entity, or an object that no other needs.
bool isDispensable(const PvDbObject& object)
{
    if (object.isKindOf<PvDbProxyEntity>() || object.isKindOf<PvDbProxyObject>())
        return false;
    return object.isKindOf<PvDbEntity>() || object.isKindOf<PvDbXrecord>() || object.isKindOf<PvDbVisualStyle>() ||
           object.isKindOf<PvDbMaterial>();
}

/// For each class of entity in real drawings of R13, R14, R2000, R2004, R2007, R2010 and R2013, and each class of
/// object that no other needs (xrecords, visual styles, materials), numbers that its record holds are spoiled in turn,
/// in place: a value that the object takes loads as it is; one that its reader finds misread makes a proxy; any other
/// that it refuses leaves that object out with one warning that names it, and the rest of the drawing loads, every
/// block with all its other entities. A recovery, a partial load and a load on four threads leave it out alike.
TEST(PvDwgFileLoader, WhatNoOtherObjectNeedsIsLeftOutWhenItRefusesAValueOfItsRecord)
{
    REQUIRE_REAL_DRAWINGS();
    constexpr std::size_t kMostNumbersPerObject = 8;
    std::map<Outcome, int> outcomes;
    for (const char* name : {"twins/example-AC1012.dwg", "twins/example-AC1014.dwg", "twins/entities-2d-AC1015.dwg",
                             "twins/entities-3d-AC1015.dwg", "twins/example-AC1018.dwg", "twins/example-AC1021.dwg",
                             "twins/leader-AC1024.dwg", "twins/example-AC1027.dwg"}) {
        SCOPED_TRACE(name);
        const PvBinaryData file = bytesOf(realDrawingsFolder() / name);
        EmptyTestDatabase intact;
        ASSERT_TRUE(pvDwgReadFile(*intact.database, memoryFile(file), {}, nullptr, true));
        const auto& offsets = intact.database->feature<PvDbObjectOffsets>();
        const DwgVersion version = intact.database->loadedFileVersion();
        const RecordStore records(file, version);
        EmptyTestDatabase whole;
        pvDwgReadFile(*whole.database, memoryFile(file));

        std::set<std::string> classes;
        int placed = 0;
        for (PvDbStub* stub : intact.database->stubs().inHandleOrder()) {
            const PvDbObjectId id(stub);
            const auto object = id.openObject<PvDbObject>();
            if (!object || stub->has(PvDbStub::Flag::IsDatabase) || !isDispensable(*object) ||
                !classes.insert(PvString(object->rxClass()->name()).toUtf8()).second)
                continue;
            const std::string objectName = pvDbObjectName(object.get()).toUtf8();
            const std::string ownClass = PvString(object->rxClass()->name()).toUtf8();
            const std::map<std::uint64_t, std::string> others = objectsOf(*whole.database, id.getHandle());
            SCOPED_TRACE(objectName);
            const RecordPlace place = records.placeAt(offsets.offsetOf(id.getHandle()).value());
            std::vector<ReadNumber> numbers;
            ASSERT_EQ(errorOf([&] {
                          numbers = numbersOfFields(*intact.database, *object->rxClass(), records.body(place),
                                                    place.handleBits);
                      }),
                      PvResult::Ok)
                << "the record reads otherwise than the load reads it";
            const std::size_t step = numbers.size() / kMostNumbersPerObject + 1;
            for (std::size_t at = 0; at < numbers.size(); at += step) {
                for (const Bits& spoil : spoilsOf(numbers[at])) {
                    const std::optional<PvBinaryData> repacked = records.spoiled(place, numbers[at].begin, spoil);
                    if (!repacked) {
                        ++outcomes[Outcome::Unplaced];
                        continue;
                    }
                    ++placed;
                    const PvBinaryData& damaged = *repacked;
                    EmptyTestDatabase test;
                    std::string failure;
                    try {
                        pvDwgReadFile(*test.database, memoryFile(damaged));
                    } catch (const PvError& error) {
                        failure = error.description().toUtf8();
                    }
                    if (!failure.empty()) {
                        ADD_FAILURE() << "number " << at << " fails the whole drawing: " << failure;
                        ++outcomes[Outcome::Failed];
                        continue;
                    }
                    EXPECT_THAT(differences(objectsOf(*test.database, id.getHandle()), others), testing::IsEmpty())
                        << "number " << at << testing::PrintToString(test.host.warnings);
                    const PvDbObjectPtr own = test.database->getObjectId(id.getHandle()).openObject();
                    const std::string loadedClass = own ? PvString(own->rxClass()->name()).toUtf8() : std::string();
                    std::vector<std::string> added = test.host.warnings;
                    for (const std::string& before : whole.host.warnings)
                        if (const auto found = std::ranges::find(added, before); found != added.end())
                            added.erase(found);
                    if (loadedClass == ownClass) {
                        ++outcomes[Outcome::Accepted];
                        continue;
                    }
                    // A reader that ran past its data makes a proxy, which is removed if it stands for a class of
                    // this system's own that cannot be restored from it.
                    const std::string misread = "Object improperly read\n" + objectName;
                    const std::string invalid = "Object " + objectName + " has invalid data: ";
                    const auto isInvalid = [&](const std::string& warning) { return warning.starts_with(invalid); };
                    if (loadedClass.starts_with("AcDbProxy") || std::ranges::none_of(added, isInvalid)) {
                        EXPECT_THAT(added, testing::Contains(misread)) << "number " << at;
                        ++outcomes[Outcome::Proxy];
                        continue;
                    }
                    // Any other value that it refuses leaves it out, and one that even a proxy refuses, after it
                    // was misread, too.
                    ++outcomes[Outcome::LeftOut];
                    EXPECT_EQ(std::ranges::count_if(added, isInvalid), 1) << "number " << at;
                    std::erase_if(added, isInvalid);
                    EXPECT_THAT(added, testing::AnyOf(testing::IsEmpty(), testing::ElementsAre(misread)))
                        << "number " << at;

                    // A recovery reports it among what it removed.
                    EmptyTestDatabase recovered;
                    RecordingAudit audit;
                    ASSERT_EQ(errorOf([&] { pvDwgReadFile(*recovered.database, memoryFile(damaged), {}, &audit); }),
                              PvResult::Ok);
                    EXPECT_FALSE(recovered.database->getObjectId(id.getHandle()).openObject());
                    EXPECT_THAT(audit.errors, testing::Contains(".dwg file | Object " + objectName +
                                                                " has invalid data |  | Removed"));

                    // A partial load leaves it out when it is opened.
                    EmptyTestDatabase partial;
                    pvDwgReadFile(*partial.database, memoryFile(damaged), {}, nullptr, true);
                    EXPECT_FALSE(partial.database->getObjectId(id.getHandle()).openObject());
                    EXPECT_THAT(partial.host.warnings, testing::Contains(testing::StartsWith(invalid)));

                    // Records read ahead on threads come to the same.
                    EmptyTestDatabase threaded;
                    const FourThreads pool;
                    ASSERT_EQ(errorOf([&] {
                                  if (version >= DwgVersion::R2004) {
                                      pvDwgReadFile(*threaded.database, memoryFile(damaged));
                                      return;
                                  }
                                  ThreadedLoader loader(version, damaged);
                                  loader.openR(memoryFile(damaged));
                                  loader.setDatabase(*threaded.database);
                                  loader.loadDatabase();
                              }),
                              PvResult::Ok);
                    EXPECT_TRUE(threaded.database->file().loadedOnThreads);
                    EXPECT_EQ(threaded.host.warnings, test.host.warnings);
                }
            }
        }
        EXPECT_FALSE(classes.empty());
        EXPECT_GT(placed, 0) << "no spoiled record could be placed in the file";
    }
    const std::string counts = "taken " + std::to_string(outcomes[Outcome::Accepted]) + ", proxies " +
                               std::to_string(outcomes[Outcome::Proxy]) + ", left out " +
                               std::to_string(outcomes[Outcome::LeftOut]);
    EXPECT_EQ(outcomes[Outcome::Failed], 0) << counts;
    EXPECT_GT(outcomes[Outcome::LeftOut], 0) << counts;
    EXPECT_GT(outcomes[Outcome::Proxy], 0) << counts;
}

std::vector<std::string> sorted(std::vector<std::string> texts)
{
    std::ranges::sort(texts);
    return texts;
}

/// A drawing opened in part reads each object as it is first opened, in whatever order that is: the objects of the
/// real drawings opened from the last handle back, so that each comes before its owner, give the same objects and
/// blocks with the same entities as a whole load, and no warning that the whole load does not give. Closing an object
/// just read once told its owner of a change, opening the owner for write while the object was still being read: an
/// owner that took its round-trip data from it then found it of no class that it could open. A view record closed
/// before its record was read once counted its cameras in its table, which composed the record then, without its
/// extension dictionary: its round-trip xrecord stayed, where a whole load reads it into the record.
TEST(PvDwgFileLoader, APartialLoadReadsTheSameWhateverOrderItsObjectsAreOpenedIn)
{
    REQUIRE_REAL_DRAWINGS();
    std::vector<std::filesystem::path> drawings = realDrawings("twins", ".dwg");
    std::ranges::copy(realDrawings("dwg", ".dwg"), std::back_inserter(drawings));
    for (const std::filesystem::path& path : drawings) {
        SCOPED_TRACE(path.filename().string());
        const PvBinaryData file = bytesOf(path);
        EmptyTestDatabase whole;
        pvDwgReadFile(*whole.database, memoryFile(file));
        EmptyTestDatabase partial;
        if (!pvDwgReadFile(*partial.database, memoryFile(file), {}, nullptr, true))
            continue;
        const std::vector<PvDbStub*> stubs = partial.database->stubs().inHandleOrder();
        for (auto stub = stubs.rbegin(); stub != stubs.rend(); ++stub)
            PvDbObjectId(*stub).openObject();
        EXPECT_THAT(differences(objectsOf(*partial.database), objectsOf(*whole.database)), testing::IsEmpty());
        EXPECT_THAT(sorted(partial.host.warnings), testing::IsSubsetOf(sorted(whole.host.warnings)));
    }
}

/// Each real DWG drawing of R13 and later comes with the same objects, and every block with the same entities, from
/// every road of loading: whole, in part as its objects are opened, recovered, and with its records read ahead on
/// four threads. A recovery of an intact file finds nothing to repair.
TEST(PvDwgFileLoader, EveryRoadOfLoadingGivesTheSameObjects)
{
    REQUIRE_REAL_DRAWINGS();
    std::vector<std::filesystem::path> drawings = realDrawings("twins", ".dwg");
    std::ranges::copy(realDrawings("dwg", ".dwg"), std::back_inserter(drawings));
    for (const std::filesystem::path& path : drawings) {
        SCOPED_TRACE(path.filename().string());
        const PvBinaryData file = bytesOf(path);
        EmptyTestDatabase whole;
        pvDwgReadFile(*whole.database, memoryFile(file));
        const DwgVersion version = whole.database->loadedFileVersion();
        if (version <= DwgVersion::R12)
            continue;
        const std::map<std::uint64_t, std::string> objects = objectsOf(*whole.database);

        EmptyTestDatabase partial;
        pvDwgReadFile(*partial.database, memoryFile(file), {}, nullptr, true);
        EXPECT_THAT(differences(objectsOf(*partial.database), objects), testing::IsEmpty()) << "in part";

        EmptyTestDatabase recovered;
        RecordingAudit audit;
        pvDwgReadFile(*recovered.database, memoryFile(file), {}, &audit);
        EXPECT_THAT(differences(objectsOf(*recovered.database), objects), testing::IsEmpty()) << "recovered";
        EXPECT_THAT(audit.errors, testing::IsEmpty());

        EmptyTestDatabase threaded;
        const FourThreads pool;
        if (version >= DwgVersion::R2004) {
            pvDwgReadFile(*threaded.database, memoryFile(file));
        } else {
            ThreadedLoader loader(version, file);
            loader.openR(memoryFile(file));
            loader.setDatabase(*threaded.database);
            loader.loadDatabase();
        }
        EXPECT_TRUE(threaded.database->file().loadedOnThreads);
        EXPECT_THAT(differences(objectsOf(*threaded.database), objects), testing::IsEmpty()) << "on threads";
    }
}
