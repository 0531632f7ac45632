/// What a drawing's data storage holds for the life of the drawing, as `database.feature<PvDbDataStorage>()`.
#pragma once

#include "kernel/db/PvDbHandle.h"
#include "kernel/db/datastorage/PvDsSchema.h"
#include "kernel/runtime/streams/PvStreamBuf.h"

#include <list>
#include <map>
#include <mutex>

/// The streams wait for their entities, which take them when they load; the schemas, pairs and search lists are
/// kept as the file has them, since nothing here interprets them.
class PvDbDataStorage
{
public:
    /// Two values of the schema index, for each schema's data.
    struct SchemaDataPair {
        std::int32_t first = 0;
        std::int32_t second = 0;
    };
    struct SearchItem {
        std::int64_t value = 0;
        std::vector<std::int64_t> ids;
    };
    struct SearchEntry {
        std::int32_t key = 0;
        std::vector<std::int64_t> ids;
        std::vector<std::vector<SearchItem>> indexes;
    };

    /// The stream reads the bytes in place; they stay with the storage.
    void addData(PvDbHandle handle, PvBinaryData bytes);
    /// After the streams that the handle has already.
    void addStream(PvDbHandle handle, PvSmartPtr<PvStreamBuf> stream);
    /// What a save puts in for a file to write: the stream is dropped when the handle has one already.
    void storeStream(PvDbHandle handle, PvSmartPtr<PvStreamBuf> stream);
    /// The handle's first stream, which leaves the storage; null when there is none.
    PvSmartPtr<PvStreamBuf> takeStream(PvDbHandle handle);
    bool hasStream(PvDbHandle handle) const;

    std::vector<PvDs::Schema> schemas;
    std::vector<SchemaDataPair> pairs;
    std::vector<SearchEntry> searchEntries;

private:
    mutable std::mutex m_mutex;
    std::multimap<std::uint64_t, PvSmartPtr<PvStreamBuf>> m_streams;
    std::list<PvBinaryData> m_buffers;
};
