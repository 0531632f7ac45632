#include "kernel/runtime/threads/PvThreadsCounter.h"

#include "kernel/runtime/threads/PvMutexAux.h"
#include "tests/support/ExpectError.h"

#include <thread>

namespace {

struct Recorder : ThreadsCounterReactor {
    void increase(std::span<const PvThreadId> threads, PvThreadAttributes attributes) override
    {
        events += pvFormat(u"+%d:%d ", threads.size(), attributes);
    }
    void decrease(std::span<const PvThreadId> threads, PvThreadAttributes attributes) override
    {
        events += pvFormat(u"-%d:%d ", threads.size(), attributes);
    }
    void startThread(PvThreadId, PvThreadAttributes attributes) override
    {
        events += pvFormat(u"start:%d ", attributes);
    }

    PvString events;
};

} // namespace

TEST(PvThreadsCounter, TellsReactorsAboutWorkers)
{
    PvThreadsCounter& counter = pvThreadsCounter();
    const PvThreadId threads[] = {PvThreadsCounter::currentThreadId()};
    Recorder recorder;
    counter.releaseThreadAttributes();
    counter.startThread();
    EXPECT_TRUE(counter.addReactor(&recorder));
    EXPECT_FALSE(counter.addReactor(&recorder));
    EXPECT_PV_ERROR(counter.startThread(), PvResult::NullPtr);

    counter.increase(threads, PvThreadsCounter::kRegeneration);
    counter.startThread();
    counter.decrease(threads);
    counter.startThread();
    EXPECT_EQ(recorder.events, u"+1:2 start:2 -1:2 start:0 ");
    EXPECT_TRUE(counter.removeReactor(&recorder));
    EXPECT_FALSE(counter.removeReactor(&recorder));
}

TEST(PvThreadsCounter, RunsMainThreadActionsWhereItCan)
{
    PvThreadsCounter& counter = pvThreadsCounter();
    int runs = 0;
    const auto action = [&] { ++runs; };
    EXPECT_FALSE(counter.executeMainThreadAction(action, false));
    EXPECT_EQ(runs, 0);

    const auto previous = counter.setMainThreadExecutor([](const auto& handedOver) { handedOver(); });
    EXPECT_FALSE(counter.executeMainThreadAction(action, true));
    EXPECT_TRUE(counter.executeMainThreadAction(action, false));
    counter.increase({}, 0);
    EXPECT_TRUE(counter.executeMainThreadAction(action, true));
    counter.decrease({});
    EXPECT_EQ(runs, 3);
    counter.setMainThreadExecutor(previous);
}

TEST(PvMutexAux, ExcludesOthersUntilItsScopeEndsHoweverTheCountChanges)
{
    PvMutexAux mutex;
    const auto isFree = [&] {
        bool acquired = false;
        std::thread([&] { acquired = std::unique_lock(mutex.create(), std::try_to_lock).owns_lock(); }).join();
        return acquired;
    };
    {
        const PvMutexAuxLock alone(mutex);
        EXPECT_TRUE(isFree());
        pvThreadsCounter().increase({}, 0);
        const PvMutexAuxLock amongOthers(mutex);
        pvThreadsCounter().decrease({});
        EXPECT_FALSE(isFree());
    }
    EXPECT_TRUE(isFree());
}
