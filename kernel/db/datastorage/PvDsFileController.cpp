#include "kernel/db/datastorage/PvDsFileController.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/streams/PvMemoryStream.h"

#include <set>

namespace PvDs {

namespace {

/// Words of the file header that the reader uses; the others it passes over.
constexpr std::size_t kFileHeaderWords = 14;
constexpr std::size_t kSegmentIndexOffsetWord = 6;
constexpr std::size_t kSegmentCountWord = 8;
constexpr std::size_t kSchemaIndexWord = 9;
constexpr std::size_t kDataIndexWord = 10;
constexpr std::size_t kSearchWord = 11;

constexpr std::uint64_t kSegmentHeaderSize = 48;
/// Where string tables and record data lie in a segment, in these units from its start.
constexpr std::uint64_t kSegmentUnit = 16;
constexpr std::size_t kSegmentIndexEntrySize = 12;
constexpr std::size_t kIndexEntrySize = 12;

constexpr std::int32_t kRecordHeaderSize = 20;
/// In place of a payload's length: the data lies in blob segments.
constexpr std::uint32_t kBlobReferenceMark = 0xBB106BB1;
constexpr std::size_t kBlobPageEntrySize = 8;
/// Blob data is gathered in memory pages of this size.
constexpr std::size_t kBlobStreamPageSize = 0xFFFB0;

} // namespace

FileController::FileController(PvDbDatabase& database, PvStreamBuf& stream) : m_database(database), m_stream(stream) {}

void FileController::read()
{
    m_base = m_stream.tell();
    std::array<std::int32_t, kFileHeaderWords> header{};
    for (std::int32_t& word : header)
        word = m_stream.read<std::int32_t>();

    readSegmentIndex(header[kSegmentIndexOffsetWord], header[kSegmentCountWord]);
    for (const auto& [number, recordOffsets] : readDataIndex(header[kDataIndexWord]))
        readDataSegment(number, recordOffsets);
    readSchemas(header[kSchemaIndexWord]);
    readSearch(header[kSearchWord]);

    PvDbDataStorage& storage = m_database.feature<PvDbDataStorage>();
    std::ranges::move(m_schemas, std::back_inserter(storage.schemas));
    std::ranges::copy(m_pairs, std::back_inserter(storage.pairs));
}

// Segments

std::size_t FileController::checkedCount(std::int64_t count, std::size_t itemSize) const
{
    if (count < 0 || static_cast<std::uint64_t>(count) > m_stream.remaining() / std::max<std::size_t>(itemSize, 1))
        throw PvError(PvResult::InvalidInput);
    return static_cast<std::size_t>(count);
}

/// Positions are 32-bit, from the start of the section.
void FileController::seekTo(std::uint64_t position)
{
    if (position > m_stream.length())
        throw PvError(PvResult::UnexpectedEndOfFile);
    m_stream.seek(static_cast<std::int64_t>(position));
}

FileController::Segment FileController::openSegment(std::int64_t number)
{
    if (number < 0 || static_cast<std::uint64_t>(number) >= m_segmentOffsets.size())
        throw PvError(PvResult::InvalidIndex);
    Segment segment;
    segment.start = m_base + m_segmentOffsets[static_cast<std::size_t>(number)];
    seekTo(segment.start);
    m_stream.read<std::uint16_t>(); // the signature
    std::array<std::uint8_t, 6> name{};
    m_stream.getBytes(name);
    segment.header.segmentIndex = m_stream.read<std::int32_t>();
    m_stream.read<std::uint32_t>();
    segment.header.segmentSize = m_stream.read<std::uint32_t>();
    for (int unused = 0; unused < 3; ++unused)
        m_stream.read<std::uint32_t>();
    segment.header.stringTableUnits = m_stream.read<std::uint32_t>();
    segment.header.dataUnits = m_stream.read<std::uint32_t>();
    m_stream.read<std::uint64_t>(); // padding
    segment.bodyStart = segment.start + kSegmentHeaderSize;
    return segment;
}

void FileController::readSegmentIndex(std::int32_t offset, std::int32_t count)
{
    seekTo(m_base + static_cast<std::uint32_t>(offset) + kSegmentHeaderSize);
    m_segmentOffsets.resize(checkedCount(count, kSegmentIndexEntrySize));
    for (std::uint64_t& segmentOffset : m_segmentOffsets) {
        // Only the low half of an offset counts.
        segmentOffset = static_cast<std::uint32_t>(m_stream.read<std::uint64_t>());
        m_stream.read<std::uint32_t>(); // the size
    }
}

// Records

/// The offsets of the records of each data segment, in the order of the index.
std::map<std::int32_t, std::vector<std::int32_t>> FileController::readDataIndex(std::int32_t number)
{
    openSegment(number);
    const std::size_t count = checkedCount(m_stream.read<std::int32_t>(), kIndexEntrySize);
    m_stream.read<std::int32_t>();
    std::map<std::int32_t, std::vector<std::int32_t>> records;
    for (std::size_t i = 0; i < count; ++i) {
        const std::int32_t segment = m_stream.read<std::int32_t>();
        const std::int32_t recordOffset = m_stream.read<std::int32_t>();
        m_stream.read<std::int32_t>();
        if (segment != 0)
            records[segment].push_back(recordOffset);
    }
    return records;
}

void FileController::readDataSegment(std::int32_t number, const std::vector<std::int32_t>& recordOffsets)
{
    struct Entry {
        PvDbHandle handle;
        std::uint32_t dataOffset = 0;
    };
    const Segment segment = openSegment(number);
    std::vector<Entry> entries;
    for (const std::int32_t recordOffset : recordOffsets) {
        seekTo(segment.bodyStart + static_cast<std::uint32_t>(recordOffset));
        if (m_stream.read<std::int32_t>() != kRecordHeaderSize)
            continue;
        m_stream.read<std::int32_t>();
        const PvDbHandle handle(m_stream.read<std::uint64_t>());
        entries.push_back({handle, m_stream.read<std::uint32_t>()});
    }

    // A record runs to the next one's data, the last to the end of the segment.
    const std::uint64_t recordBase = segment.start + std::uint64_t{segment.header.dataUnits} * kSegmentUnit;
    const std::uint32_t dataEnd = segment.header.segmentSize - segment.header.dataUnits * kSegmentUnit;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::uint32_t end = i + 1 < entries.size() ? entries[i + 1].dataOffset : dataEnd;
        readRecordPayload(entries[i].handle, recordBase + entries[i].dataOffset, end - entries[i].dataOffset);
    }
}

/// Inline data if its length fits the record, blob pages if the length is the blob mark, else nothing.
void FileController::readRecordPayload(PvDbHandle handle, std::uint64_t at, std::uint64_t size)
{
    seekTo(at);
    const std::uint32_t length = m_stream.read<std::uint32_t>();
    if (std::uint64_t{length} + sizeof length <= size)
        m_database.feature<PvDbDataStorage>().addData(handle, m_stream.readBytes(checkedCount(length, 1)));
    else if (length == kBlobReferenceMark)
        readBlob(handle);
}

void FileController::readBlob(PvDbHandle handle)
{
    m_stream.read<std::uint64_t>(); // the whole size
    const std::size_t pageCount = checkedCount(m_stream.read<std::uint32_t>(), kBlobPageEntrySize);
    for (int unused = 0; unused < 5; ++unused)
        m_stream.read<std::uint32_t>();
    std::vector<std::int32_t> pageSegments(pageCount);
    for (std::int32_t& pageSegment : pageSegments) {
        pageSegment = m_stream.read<std::int32_t>();
        m_stream.read<std::uint32_t>(); // the page's size
    }

    const PvSmartPtr<PvMemoryStream> data = pvCreate<PvMemoryStream>(kBlobStreamPageSize);
    for (const std::int32_t pageSegment : pageSegments) {
        openSegment(pageSegment);
        for (int unused = 0; unused < 2; ++unused)
            m_stream.read<std::uint64_t>();
        for (int unused = 0; unused < 2; ++unused)
            m_stream.read<std::uint32_t>();
        const std::uint64_t size = m_stream.read<std::uint64_t>();
        if (size > m_stream.remaining())
            throw PvError(PvResult::UnexpectedEndOfFile);
        data->putBytes(m_stream.readBytes(size));
    }
    // The entity seeks to the start when it takes the stream.
    m_database.feature<PvDbDataStorage>().addStream(handle, data);
}

// Schemas

std::vector<std::string> FileController::readStringTable(const Segment& segment)
{
    seekTo(segment.start + std::uint64_t{segment.header.stringTableUnits} * kSegmentUnit);
    std::vector<std::string> strings(checkedCount(m_stream.read<std::int32_t>(), 1));
    for (std::string& text : strings) {
        for (char character = 0; (character = static_cast<char>(m_stream.getByte())) != 0;)
            text.push_back(character);
    }
    return strings;
}

void FileController::readSchemas(std::int32_t indexSegment)
{
    const Segment index = openSegment(indexSegment);
    std::vector<SchemaEntry> schemas(checkedCount(m_stream.read<std::int32_t>(), kIndexEntrySize));
    m_stream.read<std::int32_t>();
    for (SchemaEntry& entry : schemas) {
        entry.nameIndex = m_stream.read<std::int32_t>();
        entry.segment = m_stream.read<std::int32_t>();
        entry.offset = m_stream.read<std::int32_t>();
    }
    m_stream.read<std::uint64_t>();
    std::vector<PairEntry> pairs(checkedCount(m_stream.read<std::int32_t>(), kIndexEntrySize));
    m_stream.read<std::int32_t>();
    for (PairEntry& entry : pairs) {
        entry.segment = m_stream.read<std::int32_t>();
        entry.offset = m_stream.read<std::int32_t>();
        m_stream.read<std::int32_t>();
    }
    const std::vector<std::string> schemaNames = readStringTable(index);

    std::set<std::int32_t> dataSegments;
    for (const SchemaEntry& entry : schemas)
        dataSegments.insert(entry.segment);
    for (const PairEntry& entry : pairs)
        dataSegments.insert(entry.segment);
    for (const std::int32_t number : dataSegments)
        readSchemaData(number, schemas, pairs, schemaNames);
}

void FileController::readSchemaData(std::int32_t number, const std::vector<SchemaEntry>& schemas,
                                    const std::vector<PairEntry>& pairs, const std::vector<std::string>& schemaNames)
{
    const Segment segment = openSegment(number);
    const std::int32_t own = segment.header.segmentIndex;
    for (const PairEntry& entry : pairs) {
        if (entry.segment != own)
            continue;
        seekTo(segment.bodyStart + static_cast<std::uint32_t>(entry.offset));
        const std::int32_t first = m_stream.read<std::int32_t>();
        m_pairs.push_back({first, m_stream.read<std::int32_t>()});
    }
    const std::size_t firstOfSegment = m_schemas.size();
    for (std::size_t i = 0; i < schemas.size(); ++i) {
        const SchemaEntry& entry = schemas[i];
        if (entry.segment != own)
            continue;
        if (entry.nameIndex < 0 || static_cast<std::size_t>(entry.nameIndex) >= schemaNames.size())
            throw PvError(PvResult::InvalidIndex);
        seekTo(segment.bodyStart + static_cast<std::uint32_t>(entry.offset));
        Schema& schema = m_schemas.emplace_back();
        schema.index = static_cast<std::int32_t>(i);
        schema.name = schemaNames[static_cast<std::size_t>(entry.nameIndex)];
        schema.read(m_stream);
    }
    const std::vector<std::string> propertyNames = readStringTable(segment);
    for (std::size_t i = firstOfSegment; i < m_schemas.size(); ++i) {
        for (SchemaProperty& property : m_schemas[i].properties) {
            if (property.nameIndex < 0 || static_cast<std::size_t>(property.nameIndex) >= propertyNames.size())
                throw PvError(PvResult::InvalidIndex);
            property.name = PvString::fromUtf8(propertyNames[static_cast<std::size_t>(property.nameIndex)]);
            property.nameIndex = -1;
        }
    }
}

// Search lists

void FileController::readSearch(std::int32_t number)
{
    constexpr std::size_t kIdSize = sizeof(std::int64_t);
    const auto readIds = [&] {
        std::vector<std::int64_t> ids(checkedCount(m_stream.read<std::int64_t>(), kIdSize));
        for (std::int64_t& id : ids)
            id = m_stream.read<std::int64_t>();
        return ids;
    };
    openSegment(number);
    std::vector<PvDbDataStorage::SearchEntry> entries(
        checkedCount(m_stream.read<std::int32_t>(), sizeof(std::int32_t)));
    for (PvDbDataStorage::SearchEntry& entry : entries) {
        entry.key = m_stream.read<std::int32_t>();
        entry.ids = readIds();
        entry.indexes.resize(checkedCount(m_stream.read<std::int32_t>(), sizeof(std::int32_t)));
        if (entry.indexes.empty())
            continue;
        m_stream.read<std::int32_t>();
        for (std::vector<PvDbDataStorage::SearchItem>& items : entry.indexes) {
            items.resize(checkedCount(m_stream.read<std::int32_t>(), 2 * kIdSize));
            for (PvDbDataStorage::SearchItem& item : items) {
                item.value = m_stream.read<std::int64_t>();
                item.ids = readIds();
            }
        }
    }
    m_database.feature<PvDbDataStorage>().searchEntries = std::move(entries);
}

} // namespace PvDs
