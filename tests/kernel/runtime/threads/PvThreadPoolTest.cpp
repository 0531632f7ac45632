#include "kernel/runtime/threads/PvThreadPool.h"

#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/modules/PvRuntime.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"
#include "tests/support/ExpectError.h"
#include "tests/support/NoRoomForThreads.h"

#include <unistd.h>

#include <chrono>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

namespace {

/// Remembers, for each index it ran on, the threads and the order of its runs.
struct RecordingItem final : PvApcAtom {
    explicit RecordingItem(int number, bool fails = false) : number(number), fails(fails) {}
    void run(int threadIndex) override
    {
        {
            const std::lock_guard lock(*mutex);
            runs->push_back({threadIndex, number, PvThreadsCounter::currentThreadId()});
        }
        if (fails)
            throw PvError(PvResult::InvalidInput);
    }
    struct Run {
        int index;
        int number;
        PvThreadId thread;
    };
    int number;
    bool fails;
    std::mutex* mutex = nullptr;
    std::vector<Run>* runs = nullptr;
};

struct NotAPool final : PvRxModule {
    void initApp() override {}
    void uninitApp() override {}
};

class PvThreadPoolTest : public testing::Test
{
protected:
    PvThreadPoolTest() { pvRuntimeInitialize(services); }
    ~PvThreadPoolTest() override
    {
        pvDynamicLinker().unloadModule(PvThreadPool::kName);
        pvRuntimeUninitialize();
    }

    PvRxSystemServices services;
    PvThreadPool pool;
};

TEST_F(PvThreadPoolTest, OffersOneThreadUntilAskedForMoreWithinItsBounds)
{
    EXPECT_EQ(pool.poolThreadCount(), 1);
    EXPECT_EQ(pool.threadCount(), 1);
    for (const auto& [asked, offered] : {std::pair{4, 4}, {0, 1}, {-3, 1}, {1000, PvThreadPool::kMaxThreads}}) {
        pool.setPoolThreadCount(asked);
        EXPECT_EQ(pool.poolThreadCount(), offered) << asked;
    }
    EXPECT_GE(pool.processorCount(), 1);
    EXPECT_GE(pool.logicalProcessorCount(), pool.processorCount());
}

TEST_F(PvThreadPoolTest, AQueueRunsTheItemsOfEachIndexInOrderOnAThreadOfTheIndex)
{
    std::mutex mutex;
    std::vector<RecordingItem::Run> runs;
    std::vector<RecordingItem> items;
    for (int number = 0; number < 12; ++number)
        items.emplace_back(number);
    const PvSmartPtr<PvRxApcQueue> queue = pool.createQueue(3);
    EXPECT_EQ(queue->threadCount(), 3);
    for (RecordingItem& item : items) {
        item.mutex = &mutex;
        item.runs = &runs;
        queue->post(item, item.number % 3);
    }
    queue->wait();
    ASSERT_EQ(runs.size(), items.size());
    std::map<int, std::set<PvThreadId>> threadsOfIndex;
    std::map<int, int> lastOfIndex;
    for (const RecordingItem::Run& run : runs) {
        EXPECT_EQ(run.number % 3, run.index);
        EXPECT_NE(run.thread, PvThreadsCounter::currentThreadId());
        threadsOfIndex[run.index].insert(run.thread);
        EXPECT_LT(lastOfIndex.contains(run.index) ? lastOfIndex[run.index] : -1, run.number);
        lastOfIndex[run.index] = run.number;
    }
    for (const auto& [index, threads] : threadsOfIndex)
        EXPECT_EQ(threads.size(), 1u) << index;

    // A queue serves again after a wait.
    runs.clear();
    queue->post(items[0], 2);
    queue->wait();
    EXPECT_EQ(runs.size(), 1u);
}

TEST_F(PvThreadPoolTest, AQueueThrowsTheFirstFailureOfItsItemsOnceAllHaveRun)
{
    std::mutex mutex;
    std::vector<RecordingItem::Run> runs;
    RecordingItem failing(0, true);
    RecordingItem after(1);
    for (RecordingItem* item : {&failing, &after}) {
        item->mutex = &mutex;
        item->runs = &runs;
    }
    const PvSmartPtr<PvRxApcQueue> queue = pool.createQueue(1);
    queue->post(failing, 0);
    queue->post(after, 0);
    EXPECT_PV_ERROR(queue->wait(), PvResult::InvalidInput);
    EXPECT_EQ(runs.size(), 2u);
    EXPECT_NO_THROW(queue->wait());

    EXPECT_PV_ERROR(queue->post(after, 1), PvResult::InvalidIndex);
    EXPECT_PV_ERROR(queue->post(after, -1), PvResult::InvalidIndex);
    EXPECT_PV_ERROR(pool.createQueue(0), PvResult::InvalidInput);
}

/// An item whose thread cannot be made, as when the process has no room for its stack, is refused: the queue does not
/// wait for it, and serves again once threads can be made.
TEST_F(PvThreadPoolTest, AnItemWhoseThreadCannotBeMadeIsRefusedAndNotWaitedFor)
{
    if (!NoRoomForThreads::kPossible)
        GTEST_SKIP() << "a sanitizer needs room beyond the bound";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto refusedAndServedAgain = [this] {
        // The alarm ends a process whose queue is left waiting for the item.
        constexpr unsigned kSecondsToWait = 20;
        alarm(kSecondsToWait);
        std::mutex mutex;
        std::vector<RecordingItem::Run> runs;
        RecordingItem item(0);
        item.mutex = &mutex;
        item.runs = &runs;
        const PvSmartPtr<PvRxApcQueue> queue = pool.createQueue(1);

        bool refused = false;
        {
            const NoRoomForThreads bound;
            try {
                queue->post(item, 0);
            } catch (const std::system_error&) {
                refused = true;
            }
        }
        queue->wait();
        queue->post(item, 0);
        queue->wait();
        std::exit(refused && runs.size() == 1 ? 0 : 1);
    };
    EXPECT_EXIT(refusedAndServedAgain(), testing::ExitedWithCode(0), "");
}

TEST_F(PvThreadPoolTest, AThreadHasItsIdBeforeItStartsAndHandsBackItsFailure)
{
    const PvSmartPtr<PvRxThread> thread = pool.createThread();
    const PvThreadId known = thread->id();
    EXPECT_NE(known, PvThreadsCounter::currentThreadId());
    EXPECT_NO_THROW(thread->wait());
    struct Seen {
        PvThreadId id = 0;
    } seen;
    thread->start([](void* argument) { static_cast<Seen*>(argument)->id = PvThreadsCounter::currentThreadId(); },
                  &seen);
    thread->wait();
    EXPECT_EQ(seen.id, known);
    EXPECT_PV_ERROR(thread->start([](void*) {}, nullptr), PvResult::InvalidOpenState);

    const PvSmartPtr<PvRxThread> failing = pool.createThread();
    failing->start([](void*) { throw PvError(PvResult::InvalidIndex); }, nullptr);
    EXPECT_PV_ERROR(failing->wait(), PvResult::InvalidIndex);
    EXPECT_NO_THROW(failing->wait());
}

TEST_F(PvThreadPoolTest, AnEventStaysSetUntilItIsReset)
{
    const PvSmartPtr<PvRxSyncObject> event = pool.createSyncObject();
    const PvSmartPtr<PvRxThread> setter = pool.createThread();
    setter->start(
        [](void* argument) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            static_cast<PvRxSyncObject*>(argument)->set();
        },
        event.get());
    event->wait();
    event->wait();
    setter->wait();
    event->reset();
    const PvSmartPtr<PvRxThread> waiter = pool.createThread();
    std::atomic<bool> woke = false;
    struct Wait {
        PvRxSyncObject* event;
        std::atomic<bool>* woke;
    } wait{event.get(), &woke};
    waiter->start(
        [](void* argument) {
            auto* const wait = static_cast<Wait*>(argument);
            wait->event->wait();
            *wait->woke = true;
        },
        &wait);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(woke);
    event->set();
    waiter->wait();
    EXPECT_TRUE(woke);
}

TEST_F(PvThreadPoolTest, TheServiceIsTheModuleOfItsNameWhenThereIsOne)
{
    EXPECT_FALSE(pvThreadPoolService());
    {
        const PvSmartPtr<PvRxModule> module =
            pvDynamicLinker().loadOrCreateModule(PvThreadPool::kName, pvModuleEntry<PvThreadPool>);
        EXPECT_EQ(pvThreadPoolService().get(), module.get());
    }
    EXPECT_TRUE(pvDynamicLinker().unloadModule(PvThreadPool::kName));

    pvDynamicLinker().loadOrCreateModule(PvThreadPool::kName, pvModuleEntry<NotAPool>);
    EXPECT_THROW(pvThreadPoolService(), PvError_NotThatKindOfClass);
}

TEST_F(PvThreadPoolTest, RunsOnTheMainThreadThroughTheCountersExecutor)
{
    bool ran = false;
    pool.runOnMainThread([&] { ran = true; });
    EXPECT_TRUE(ran);
}

} // namespace
