#include "kernel/db/PvDbError.h"
#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/io/dwg/PvDwgFileLoader.h"
#include "kernel/db/io/dwg/PvDwgModularNumbers.h"
#include "kernel/db/io/dwg/PvDwgReader.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"
#include "kernel/runtime/streams/PvMemoryStream.h"
#include "kernel/runtime/threads/PvThreadPool.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/io/dwg/DwgFileBytes.h"
#include "tests/support/RealDrawings.h"
#include "tests/support/TemporaryFolder.h"

#include <gmock/gmock.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <random>
#include <stdexcept>
#include <system_error>

namespace {

constexpr int kThreads = 4;

/// The system's pool, counting the queues that it makes.
class CountingPool final : public PvThreadPool
{
public:
    PvSmartPtr<PvRxApcQueue> createQueue(int threadCount) override
    {
        ++queues;
        lastThreadCount = threadCount;
        return PvThreadPool::createQueue(threadCount);
    }
    static inline std::atomic<int> queues = 0;
    static inline int lastThreadCount = 0;
};

/// Where a pool that cannot start threads fails: making the queue, or starting the thread of an index from this one.
struct Refusal {
    bool queue = false;
    int firstIndex = 0;
};

/// The system's pool, failing as one does in a process that has no room for another thread's stack.
class RefusingPool final : public PvThreadPool
{
public:
    PvSmartPtr<PvRxApcQueue> createQueue(int threadCount) override
    {
        if (refusal.queue)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        const auto queue = pvCreate<Queue>();
        queue->queue = PvThreadPool::createQueue(threadCount);
        return queue;
    }
    static inline Refusal refusal;

private:
    class Queue final : public PvRxApcQueue
    {
    public:
        int threadCount() const override { return queue->threadCount(); }
        void post(PvApcAtom& item, int threadIndex) override
        {
            if (threadIndex >= refusal.firstIndex)
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            queue->post(item, threadIndex);
        }
        void wait() override { queue->wait(); }
        PvSmartPtr<PvRxApcQueue> queue;
    };
};

/// The module "ThreadPool" while it lives, offering `threads`.
template <class Pool = CountingPool>
class PoolModule
{
public:
    explicit PoolModule(int threads)
        : m_module(pvDynamicLinker().loadOrCreateModule(PvThreadPool::kName, pvModuleEntry<Pool>))
    {
        static_cast<Pool&>(*m_module).setPoolThreadCount(threads);
        CountingPool::queues = 0;
    }
    ~PoolModule()
    {
        m_module.reset();
        pvDynamicLinker().unloadModule(PvThreadPool::kName);
    }
    PoolModule(const PoolModule&) = delete;
    PoolModule& operator=(const PoolModule&) = delete;

private:
    PvSmartPtr<PvRxModule> m_module;
};

/// What a load made: each object's handle and class, the warnings, and the error that ended it.
struct LoadOutcome {
    std::vector<std::string> objects;
    std::vector<std::string> warnings;
    std::string error;
    PvResult code = PvResult::Ok;

    bool operator==(const LoadOutcome&) const = default;
};

LoadOutcome outcomeOf(TestDatabase& test, const std::function<void()>& load)
{
    LoadOutcome outcome;
    try {
        load();
    } catch (const PvError& error) {
        outcome.code = error.code();
        outcome.error = error.description().toUtf8();
    }
    for (PvDbStub* stub : test.database->stubs().inHandleOrder()) {
        const PvDbObjectId id(stub);
        const PvDbObjectPtr object = id.openObject<PvDbObject>();
        outcome.objects.push_back(pvDbHandleName(id.getHandle()).toUtf8() + " " +
                                  (object ? PvString(object->rxClass()->name()).toUtf8() : std::string("-")));
    }
    outcome.warnings = test.host.warnings;
    return outcome;
}

LoadOutcome readWithThreads(const PvBinaryData& file, int threads)
{
    EmptyTestDatabase test;
    const PoolModule<> pool(threads);
    return outcomeOf(test, [&] { pvDwgReadFile(*test.database, memoryFile(file)); });
}

/// The loader of R13 to R2000, whose records lie in the file itself, given a cursor of its own for each thread.
class ThreadedR2000Loader final : public PvDwgFileLoader
{
public:
    explicit ThreadedR2000Loader(PvBinaryData file) : PvDwgFileLoader({DwgVersion::R2000, 0}), m_file(std::move(file))
    {}

protected:
    PvSmartPtr<PvStreamBuf> openObjectStreamForThread() const override { return memoryFile(m_file); }

private:
    PvBinaryData m_file;
};

LoadOutcome readR2000WithThreads(const PvBinaryData& file, int threads)
{
    EmptyTestDatabase test;
    const PoolModule<> pool(kThreads);
    ThreadedR2000Loader loader(file);
    loader.setThreadCount(threads);
    return outcomeOf(test, [&] {
        loader.openR(memoryFile(file));
        loader.setDatabase(*test.database);
        loader.loadDatabase();
    });
}

/// Where the object map of an R13 to R2000 file begins: the address of its locator record.
std::uint32_t objectMapAddress(const PvBinaryData& file)
{
    constexpr std::size_t kCountAt = 0x15;
    constexpr std::size_t kLocatorsAt = 0x19;
    constexpr std::size_t kLocatorSize = 9;
    constexpr std::uint8_t kObjectMap = 2;
    std::uint32_t count = 0;
    std::memcpy(&count, file.data() + kCountAt, sizeof count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* record = file.data() + kLocatorsAt + i * kLocatorSize;
        if (record[0] == kObjectMap) {
            std::uint32_t address = 0;
            std::memcpy(&address, record + 1, sizeof address);
            return address;
        }
    }
    throw std::out_of_range("no object map");
}

/// Gives the first entry of the last run of the object map that suits the location `location`, in as many bytes as
/// the entry had, so that the map keeps its layout. Each run counts its locations from 0, so the entries after it in
/// the run move with it: a run suits when none of them lies before the first, and all move to or beyond `location`. The
/// runs' checksums are left as they were: a load does not compare them.
void relocateRun(PvBinaryData& file, std::uint64_t location)
{
    constexpr int kBitsPerGroup = 7;
    constexpr int kLastGroupBits = 6;
    const PvSmartPtr<PvStreamBuf> map = memoryFile(file);
    std::uint64_t runStart = objectMapAddress(file);
    std::optional<std::pair<std::uint64_t, std::uint64_t>> entry;
    for (;;) {
        const std::uint64_t runSize = std::uint64_t{file.at(runStart)} << 8 | file.at(runStart + 1);
        if (runSize <= 2)
            break;
        map->seek(static_cast<std::int64_t>(runStart + 2));
        std::uint64_t firstAt = 0;
        std::uint64_t firstSize = 0;
        std::int64_t first = 0;
        std::int64_t offset = 0;
        bool suits = true;
        for (std::uint64_t taken = 2; taken < runSize;) {
            pvDwgReadModularChar(*map, taken);
            const std::uint64_t at = map->tell();
            const std::uint64_t before = taken;
            offset += pvDwgReadSignedModularChar(*map, taken);
            if (firstSize == 0) {
                firstAt = at;
                firstSize = taken - before;
                first = offset;
            }
            suits = suits && offset >= first;
        }
        if (suits && location >> (kBitsPerGroup * (firstSize - 1) + kLastGroupBits) == 0)
            entry = {firstAt, firstSize};
        runStart += runSize + sizeof(std::uint16_t);
    }
    ASSERT_TRUE(entry) << "no run suits the location";
    const auto [at, size] = *entry;
    for (std::uint64_t byte = 0; byte + 1 < size; ++byte)
        file[at + byte] = static_cast<std::uint8_t>(0x80 | (location >> (kBitsPerGroup * byte) & 0x7F));
    file[at + size - 1] = static_cast<std::uint8_t>(location >> (kBitsPerGroup * (size - 1)));
}

} // namespace

TEST(PvDwgThreadedLoad, ABatchIsTheIdsSharedOutWithinOneToAHundred)
{
    struct Case {
        std::size_t ids;
        int threads;
        int batch;
    };
    for (const Case& test : {Case{50, 4, 12}, Case{1'000'000, 4, 100}, Case{0, 4, 1}, Case{3, 4, 1}, Case{400, 4, 100},
                             Case{399, 4, 99}, Case{10, 0, 10}})
        EXPECT_EQ(PvDwgFileLoader::computeBatchSize(test.ids, test.threads), test.batch) << test.ids << " ids";
}

/// The threads only read ahead: every object, warning and error is the same as with one thread.
TEST(PvDwgThreadedLoad, LoadsThePagedFormatsAsOneThreadDoes)
{
    REQUIRE_REAL_DRAWINGS();
    for (const char* name : {"twins/example-AC1018.dwg", "twins/showcase-AC1021.dwg", "twins/showcase-AC1024.dwg",
                             "dwg/line-AC1027.dwg"}) {
        SCOPED_TRACE(name);
        const PvBinaryData file = bytesOf(realDrawingsFolder() / name);
        const LoadOutcome alone = readWithThreads(file, 1);
        EXPECT_EQ(CountingPool::queues, 0);
        const LoadOutcome threaded = readWithThreads(file, kThreads);
        EXPECT_EQ(CountingPool::queues, 1);
        EXPECT_EQ(CountingPool::lastThreadCount, kThreads);
        EXPECT_EQ(alone.code, PvResult::Ok);
        EXPECT_GT(alone.objects.size(), 50u);
        EXPECT_TRUE(threaded == alone);
    }
}

/// Without the module, or for the formats before 2004, no thread starts whatever the host asks for.
TEST(PvDwgThreadedLoad, NeedsTheModuleAndAPagedFormat)
{
    REQUIRE_REAL_DRAWINGS();
    {
        EmptyTestDatabase test;
        ASSERT_EQ(test.host.numThreads(PvDbHostAppServices::ThreadedWork::Loading), 1);
        pvDwgReadFile(*test.database, memoryFile(bytesOf(realDrawingsFolder() / "twins/example-AC1018.dwg")));
    }
    const LoadOutcome older = readWithThreads(bytesOf(realDrawingsFolder() / "twins/example-AC1015.dwg"), kThreads);
    EXPECT_EQ(older.code, PvResult::Ok);
    EXPECT_EQ(CountingPool::queues, 0);

    // The loading bit of MtMode off keeps the host at one thread.
    EmptyTestDatabase test;
    const PoolModule<> pool(kThreads);
    EXPECT_EQ(test.host.numThreads(PvDbHostAppServices::ThreadedWork::Loading), kThreads);
    test.host.setMtMode(2);
    EXPECT_EQ(test.host.numThreads(PvDbHostAppServices::ThreadedWork::Loading), 1);
    EXPECT_EQ(test.host.numThreads(PvDbHostAppServices::ThreadedWork::Regeneration), kThreads);
}

/// A load whose records were read on threads says so, so that the drawing is converted as a whole once it is read.
TEST(PvDwgThreadedLoad, ALoadOnThreadsIsMarkedForTheConversionOfTheWholeDrawing)
{
    REQUIRE_REAL_DRAWINGS();
    const PvBinaryData file = bytesOf(realDrawingsFolder() / "twins/example-AC1018.dwg");
    for (const int threads : {1, kThreads}) {
        EmptyTestDatabase test;
        const PoolModule<> pool(threads);
        pvDwgReadFile(*test.database, memoryFile(file));
        EXPECT_EQ(test.database->file().loadedOnThreads, threads > 1) << threads;
    }
}

/// A record whose checksum fails in a thread is read again by the loading thread, which fails on it as it would
/// alone: the load ends with the same error, and everything before it is the same.
TEST(PvDwgThreadedLoad, ADamagedRecordEndsTheLoadAsItDoesOnOneThread)
{
    REQUIRE_REAL_DRAWINGS();
    const PvBinaryData original = bytesOf(realDrawingsFolder() / "twins/example-AC1015.dwg");
    ASSERT_EQ(readR2000WithThreads(original, kThreads).code, PvResult::Ok);
    EXPECT_EQ(CountingPool::queues, 1);
    constexpr int kFlips = 24;
    std::mt19937 random(20261229);
    int checksumFailures = 0;
    for (int flip = 0; flip < kFlips; ++flip) {
        PvBinaryData damaged = original;
        // The object records fill the middle of the file.
        const std::size_t at = damaged.size() / 4 + random() % (damaged.size() / 2);
        damaged[at] ^= static_cast<std::uint8_t>(1 + random() % 255);
        const LoadOutcome alone = readR2000WithThreads(damaged, 1);
        const LoadOutcome threaded = readR2000WithThreads(damaged, kThreads);
        EXPECT_TRUE(threaded == alone) << "byte " << at << ": " << alone.error << " / " << threaded.error;
        checksumFailures += alone.code == PvResult::CrcDoesNotMatch ? 1 : 0;
    }
    EXPECT_GE(checksumFailures, kFlips / 2);
}

/// The paged formats too: wherever a byte is damaged, in a page that a thread unpacks or a record that it checks, the
/// load ends as it does on one thread, with the same error and the same objects before it.
TEST(PvDwgThreadedLoad, ADamagedPagedFileEndsTheLoadAsItDoesOnOneThread)
{
    REQUIRE_REAL_DRAWINGS();
    for (const char* name : {"twins/example-AC1018.dwg", "twins/showcase-AC1024.dwg"}) {
        SCOPED_TRACE(name);
        const PvBinaryData original = bytesOf(realDrawingsFolder() / name);
        constexpr int kFlips = 8;
        std::mt19937 random(20261230);
        int failures = 0;
        for (int flip = 0; flip < kFlips; ++flip) {
            PvBinaryData damaged = original;
            const std::size_t at = damaged.size() / 8 + random() % (damaged.size() * 3 / 4);
            damaged[at] ^= static_cast<std::uint8_t>(1 + random() % 255);
            const LoadOutcome alone = readWithThreads(damaged, 1);
            const LoadOutcome threaded = readWithThreads(damaged, kThreads);
            EXPECT_TRUE(threaded == alone) << "byte " << at << ": " << alone.error << " / " << threaded.error;
            failures += alone.code != PvResult::Ok ? 1 : 0;
        }
        EXPECT_GE(failures, kFlips / 2);
    }
}

/// A pool that cannot start the threads of the stage, or only some of them, leaves their records to the loading
/// thread: the load goes on as on one thread, where it failed with the pool's error.
TEST(PvDwgThreadedLoad, APoolThatCannotStartThreadsLeavesTheRecordsToTheLoadingThread)
{
    REQUIRE_REAL_DRAWINGS();
    const PvBinaryData file = bytesOf(realDrawingsFolder() / "twins/showcase-AC1024.dwg");
    const LoadOutcome alone = readWithThreads(file, 1);
    ASSERT_EQ(alone.code, PvResult::Ok);
    struct Case {
        Refusal refusal;
        bool onThreads;
    };
    for (const Case& test : {Case{{.queue = true}, false}, Case{{.firstIndex = 1}, false},
                             Case{{.firstIndex = 2}, true}, Case{{.firstIndex = kThreads - 1}, true}}) {
        SCOPED_TRACE(testing::Message() << "queue " << test.refusal.queue << ", index " << test.refusal.firstIndex);
        RefusingPool::refusal = test.refusal;
        EmptyTestDatabase threaded;
        const PoolModule<RefusingPool> pool(kThreads);
        const LoadOutcome outcome = outcomeOf(threaded, [&] { pvDwgReadFile(*threaded.database, memoryFile(file)); });
        EXPECT_TRUE(outcome == alone) << outcome.error;
        EXPECT_EQ(threaded.database->file().loadedOnThreads, test.onThreads);
    }
}

/// An object map entry that puts a record at the map itself or beyond it leads to no record: a thread leaves it to the
/// loading thread, and the load is the same as on one thread.
TEST(PvDwgThreadedLoad, ALocationAtOrBeyondTheObjectMapIsLeftToTheLoadingThread)
{
    REQUIRE_REAL_DRAWINGS();
    const PvBinaryData original = bytesOf(realDrawingsFolder() / "twins/example-AC1015.dwg");
    const LoadOutcome intact = readR2000WithThreads(original, 1);
    ASSERT_EQ(intact.code, PvResult::Ok);
    const std::uint32_t mapAt = objectMapAddress(original);
    for (const std::uint64_t location :
         {std::uint64_t{mapAt}, std::uint64_t{mapAt} + 1, std::uint64_t{original.size()}}) {
        SCOPED_TRACE(location);
        PvBinaryData damaged = original;
        relocateRun(damaged, location);
        const LoadOutcome alone = readR2000WithThreads(damaged, 1);
        EXPECT_NE(alone, intact);
        const LoadOutcome threaded = readR2000WithThreads(damaged, kThreads);
        EXPECT_EQ(CountingPool::queues, 1);
        EXPECT_TRUE(threaded == alone) << alone.error << " / " << threaded.error;
    }
}
