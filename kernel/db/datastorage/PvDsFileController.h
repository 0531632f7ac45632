/// Reads the data storage of a 2013 drawing, the section "AcDb:AcDsPrototype_1b", into its database.
#pragma once

#include "kernel/db/datastorage/PvDbDataStorage.h"

#include <map>

namespace PvDs {

/// The section is a small database of segments, found through a segment index: a data index places each record in a
/// data segment, and a record holds its entity's data or names the blob segments that do; schema segments describe
/// the records. The whole section is read in one pass. Each record's data becomes a stream under the handle of its
/// entity; the schemas, pairs and search lists are kept.
class FileController
{
public:
    FileController(PvDbDatabase& database, PvStreamBuf& stream);

    /// Throws InvalidIndex for a segment or name that the section lacks, and what a short section calls for. The
    /// streams registered before an error stay.
    void read();

private:
    /// What every segment begins with.
    struct SegmentHeader {
        std::int32_t segmentIndex = 0;
        std::uint32_t segmentSize = 0;
        std::uint32_t stringTableUnits = 0;
        std::uint32_t dataUnits = 0;
    };
    /// A segment's header, and where it starts and its body starts.
    struct Segment {
        SegmentHeader header;
        std::uint64_t start = 0;
        std::uint64_t bodyStart = 0;
    };
    struct SchemaEntry {
        std::int32_t nameIndex = 0;
        std::int32_t segment = 0;
        std::int32_t offset = 0;
    };
    struct PairEntry {
        std::int32_t segment = 0;
        std::int32_t offset = 0;
    };

    Segment openSegment(std::int64_t number);
    void readSegmentIndex(std::int32_t offset, std::int32_t count);
    std::map<std::int32_t, std::vector<std::int32_t>> readDataIndex(std::int32_t number);
    void readDataSegment(std::int32_t number, const std::vector<std::int32_t>& recordOffsets);
    void readRecordPayload(PvDbHandle handle, std::uint64_t at, std::uint64_t size);
    void readBlob(PvDbHandle handle);
    void readSchemas(std::int32_t indexSegment);
    void readSchemaData(std::int32_t number, const std::vector<SchemaEntry>& schemas,
                        const std::vector<PairEntry>& pairs, const std::vector<std::string>& schemaNames);
    void readSearch(std::int32_t number);
    std::vector<std::string> readStringTable(const Segment& segment);
    /// A count that the bytes left could hold, at `itemSize` bytes each.
    std::size_t checkedCount(std::int64_t count, std::size_t itemSize) const;
    void seekTo(std::uint64_t position);

    PvDbDatabase& m_database;
    PvStreamBuf& m_stream;
    std::uint64_t m_base = 0;
    std::vector<std::uint64_t> m_segmentOffsets;
    std::vector<Schema> m_schemas;
    std::vector<PvDbDataStorage::SchemaDataPair> m_pairs;
};

} // namespace PvDs
