// The threaded stage of a DWG load: threads of the "ThreadPool" service read the heads of the object records and
// check their checksums, so that the pages of the object section are unpacked side by side.

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/io/dwg/PvDwgChecksumPolicy.h"
#include "kernel/db/io/dwg/PvDwgCrc16.h"
#include "kernel/db/io/dwg/PvDwgFileLoader.h"
#include "kernel/runtime/threads/PvThreadPool.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <vector>

namespace {

/// A record of a stub, where the object map puts it.
struct RecordJob {
    const PvDbStub* stub = nullptr;
    std::uint64_t offset = 0;
};

} // namespace

/// Each thread has a stream of its own and a list of what it checked; the cursor over the jobs is all they share.
class PvDwgFileLoader::RecordChecker final : public PvApcAtom
{
public:
    RecordChecker(const PvDwgFileLoader& loader, std::vector<RecordJob> jobs, int threadCount)
        : m_loader(loader), m_jobs(std::move(jobs)),
          m_batchSize(static_cast<std::size_t>(computeBatchSize(m_jobs.size(), threadCount))),
          m_lanes(static_cast<std::size_t>(threadCount))
    {
        for (Lane& lane : m_lanes)
            lane.stream = loader.openObjectStreamForThread();
    }

    bool hasStreams() const
    {
        return std::all_of(m_lanes.begin(), m_lanes.end(), [](const Lane& lane) { return lane.stream != nullptr; });
    }

    void run(int threadIndex) override
    {
        Lane& lane = m_lanes.at(static_cast<std::size_t>(threadIndex));
        for (;;) {
            const std::size_t first = m_cursor.fetch_add(m_batchSize, std::memory_order_relaxed);
            if (first >= m_jobs.size())
                return;
            const std::size_t end = std::min(first + m_batchSize, m_jobs.size());
            for (std::size_t at = first; at < end; ++at)
                check(lane, m_jobs[at]);
        }
    }

    /// Once the threads have ended.
    void handOver(std::unordered_map<const PvDbStub*, CheckedRecord>& checked)
    {
        checked.reserve(checked.size() + m_jobs.size());
        for (Lane& lane : m_lanes) {
            for (const auto& [stub, record] : lane.checked)
                checked.emplace(stub, record);
            lane.checked.clear();
        }
    }

private:
    struct Lane {
        PvSmartPtr<PvStreamBuf> stream;
        std::vector<std::pair<const PvDbStub*, CheckedRecord>> checked;
        /// The bytes of the record being checked, kept for the next.
        PvBinaryData record;
    };

    void check(Lane& lane, const RecordJob& job) const
    {
        constexpr std::uint64_t kCrcSize = 2;
        constexpr std::uint64_t kBitsPerByte = 8;
        if (job.offset >= m_loader.m_objectLimit)
            return;
        try {
            PvStreamBuf& objects = *lane.stream;
            objects.seek(static_cast<std::int64_t>(job.offset));
            const RecordHead head = m_loader.readRecordHead(objects);
            if (head.handleBits > head.size * kBitsPerByte || objects.remaining() < kCrcSize ||
                head.size > objects.remaining() - kCrcSize)
                return;
            const std::uint64_t dataPosition = objects.tell();
            lane.record.resize(head.size);
            objects.getBytes(lane.record);
            const std::uint16_t stored = objects.read<std::uint16_t>();
            if (kDwgChecksumsEnforced &&
                pvDwgCrc16(pvDwgCrc16(kDwgCrc16SectionSeed, head.prefix), lane.record) != stored)
                return;
            lane.checked.emplace_back(job.stub, CheckedRecord{dataPosition, head.size, head.handleBits});
        } catch (...) {
            // The loading thread reads the record again, and meets what went wrong here as it would alone.
        }
    }

    const PvDwgFileLoader& m_loader;
    const std::vector<RecordJob> m_jobs;
    const std::size_t m_batchSize;
    std::atomic<std::size_t> m_cursor = 0;
    std::vector<Lane> m_lanes;
};

int PvDwgFileLoader::computeBatchSize(std::size_t idCount, int threadCount)
{
    const std::size_t share = idCount / static_cast<std::size_t>(std::max(1, threadCount));
    return static_cast<int>(std::clamp<std::size_t>(share, 1, kMaxBatchSize));
}

void PvDwgFileLoader::checkRecordsInThreads()
{
    const PvSmartPtr<PvRxThreadPoolService> pool = pvThreadPoolService();
    if (!pool)
        return;
    std::vector<RecordJob> jobs;
    jobs.reserve(m_locations.size());
    for (PvDbStub* stub : database()->stubs().inHandleOrder()) {
        if (const auto found = m_locations.find(stub); found != m_locations.end())
            jobs.push_back({stub, found->second});
    }
    RecordChecker checker(*this, std::move(jobs), m_threadCount);
    if (!checker.hasStreams())
        return;
    // The loading thread takes the first part itself rather than wait idle.
    PvSmartPtr<PvRxApcQueue> queue;
    int started = 0;
    try {
        queue = pool->createQueue(m_threadCount);
        for (int index = 1; index < m_threadCount; ++index, ++started)
            queue->post(checker, index);
    } catch (const std::exception&) {
        // A pool that cannot start a thread, as in a process out of room for stacks, leaves the jobs of the threads
        // that did not start to the loading thread: they only read ahead what the single loop reads anyway.
    }
    if (started == 0)
        return;
    checker.run(0);
    queue->wait();
    checker.handOver(m_checkedRecords);
    database()->file().loadedOnThreads = true;
}
