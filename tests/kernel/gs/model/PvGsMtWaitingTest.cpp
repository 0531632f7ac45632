// How the threads of a regeneration share out work: those without work wait until a thread gives them some, and the
// last to run out ends every wait. The pool is a stand-in whose processors the tests choose.
#include "kernel/gs/model/PvGsMtContext.h"

#include "kernel/gs/model/PvGsBaseModel.h"
#include "kernel/gs/model/PvGsBlockReferenceNodeImpl.h"
#include "kernel/gs/model/PvGsContainerNode.h"
#include "kernel/gs/model/PvGsMtServices.h"
#include "kernel/gs/model/PvGsUpdateContext.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/modules/PvRuntime.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"
#include "kernel/runtime/threads/PvThreadPool.h"
#include "tests/kernel/gi/TestDrawables.h"
#include "tests/kernel/gs/RecordingDevice.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

constexpr int kThreads = 4;
constexpr std::size_t kMostChildren = 64;

/// The system's pool on a machine of as many processors as a test says.
class FakePool final : public PvThreadPool
{
public:
    static inline std::atomic<int> processors = kThreads;
    int processorCount() const override { return processors.load(); }
    int logicalProcessorCount() const override { return processors.load(); }
};

struct QuietServices : PvRxSystemServices {
    std::mutex lock;
    std::vector<PvString> warnings;
    void warning(PvStringView text) override
    {
        const std::lock_guard held(lock);
        warnings.emplace_back(text);
    }
};

/// Children that only count who updated them; some may depend on the viewport.
struct Children final : PvGsMtNodeList {
    std::size_t count = 0;
    std::set<std::size_t> singleThread;
    std::size_t size() const override { return count; }
    bool isSingleThread(std::size_t order) const override { return singleThread.contains(order); }
};

/// Waits, within a bound, until the condition holds; whether it did.
template <class Condition>
bool eventually(Condition condition)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::yield();
    }
    return true;
}

class PvGsMtWaitingTest : public testing::Test
{
protected:
    PvGsMtWaitingTest()
    {
        pvRuntimeInitialize(services);
        FakePool::processors = kThreads;
        const PvSmartPtr<PvRxModule> module =
            pvDynamicLinker().loadOrCreateModule(PvThreadPool::kName, pvModuleEntry<FakePool>);
        static_cast<PvThreadPool&>(*module).setPoolThreadCount(kThreads);
        pvGsMtServicesInit();
        device->regenCopies = kThreads - 1;
        device->setThreading(PvGsDevice::Threading::Regeneration);
        // As the view's own pass has before it regenerates: its copies then read the matrices that it keeps.
        view.viewingMatrix();
    }
    ~PvGsMtWaitingTest() override
    {
        pvGsMtServicesUninit();
        pvDynamicLinker().unloadModule(PvThreadPool::kName);
        pvRuntimeUninitialize();
    }

    using Update = std::function<void(std::size_t order, PvGsThreadUpdateContext& thread)>;
    /// Each update counts the child and the thread's index before `then` runs.
    std::unique_ptr<PvGsMtContext> makeRun(std::size_t count, Update then = {})
    {
        children.count = count;
        return PvGsMtContext::create(root, children, [this, then](std::size_t order, PvGsThreadUpdateContext& thread) {
            ++updates[order];
            updatedBy[order] = thread.vectorizer().threadIndex();
            if (then)
                then(order, thread);
        });
    }
    /// The same over a list that the first thread makes as the run goes.
    std::unique_ptr<PvGsMtContext> makeListingRun(const PvGsMtNodeList& list, PvGsMtContext::ListChildren listChildren,
                                                  Update then = {})
    {
        return PvGsMtContext::create(
            root, list,
            [this, then](std::size_t order, PvGsThreadUpdateContext& thread) {
                ++updates[order];
                updatedBy[order] = thread.vectorizer().threadIndex();
                if (then)
                    then(order, thread);
            },
            std::move(listChildren));
    }
    std::vector<int> updatesOf(std::size_t count) const
    {
        std::vector<int> counted;
        for (std::size_t order = 0; order < count; ++order)
            counted.push_back(updates[order].load());
        return counted;
    }

    QuietServices services;
    PvSmartPtr<PvGsBaseModel> model = pvCreate<PvGsBaseModel>();
    PvSmartPtr<RecordingDevice> device = pvCreate<RecordingDevice>();
    RecordingView& view = device->addTopView();
    PvSmartPtr<TestDrawable> block = pvCreate<TestDrawable>();
    PvGsContainerNode container{*model, *block};
    PvGsUpdateContext update{container, view};
    PvGsBaseVectorizer vectorizer{view};
    PvGsThreadUpdateContext root{vectorizer, update};
    Children children;
    std::array<std::atomic<int>, kMostChildren> updates{};
    std::array<std::atomic<int>, kMostChildren> updatedBy{};
};

TEST_F(PvGsMtWaitingTest, TheThreadCountIsTheViewsClampedToTheProcessorsAndTheVectorizersLent)
{
    const struct {
        const char* name;
        int processors;
        int copies;
        std::size_t threads;
    } cases[] = {
        {"four on four", 4, 3, 4},
        {"four on a two-processor machine", 2, 3, 2},
        {"a view that lends one vectorizer", 4, 1, 2},
        {"a view that lends none", 4, 0, 0},
        {"one processor", 1, 3, 0},
    };
    children.count = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePool::processors = c.processors;
        // A view keeps the vectorizers that it lent once.
        const PvSmartPtr<RecordingDevice> lender = pvCreate<RecordingDevice>();
        lender->regenCopies = c.copies;
        lender->setThreading(PvGsDevice::Threading::Regeneration);
        RecordingView& lent = lender->addTopView();
        PvGsUpdateContext regeneration{container, lent};
        PvGsBaseVectorizer own{lent};
        PvGsThreadUpdateContext first{own, regeneration};
        const std::unique_ptr<PvGsMtContext> threads =
            PvGsMtContext::create(first, children, [](std::size_t, PvGsThreadUpdateContext&) {});
        EXPECT_EQ(threads ? threads->threadCount() : 0U, c.threads);
    }
}

/// Each thread starts with its own run; what depends on the viewport stays with the first thread, which then takes
/// no run of its own when that is half an even share or more.
TEST_F(PvGsMtWaitingTest, TheTopLevelIsCutIntoRunsAndWhatDependsOnTheViewportStaysOnTheFirstThread)
{
    const struct {
        const char* name;
        std::size_t count;
        std::set<std::size_t> singleThread;
        /// The thread that each run's first child goes to.
        std::map<std::size_t, int> firsts;
    } cases[] = {
        {"10 over 4 threads", 10, {}, {{0, 0}, {3, 1}, {6, 2}, {8, 3}}},
        {"all viewport-dependent", 6, {0, 1, 2, 3, 4, 5}, {}},
        {"a few viewport-dependent", 9, {0, 4, 8}, {{1, 1}, {3, 2}, {6, 3}}},
        {"one viewport-dependent of 16", 16, {5}, {{4, 1}, {8, 2}, {12, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        children.singleThread = c.singleThread;
        std::set<int> starters;
        for (const auto& [child, thread] : c.firsts)
            starters.insert(thread);
        if (!c.singleThread.empty())
            starters.insert(0);
        // Each child waits until every thread that has work to start with has begun, so that no thread runs out of
        // work and takes another's before all have started.
        std::array<std::atomic<bool>, kThreads> hasBegun{};
        std::atomic<std::size_t> begun = 0;
        const std::unique_ptr<PvGsMtContext> threads = makeRun(c.count, [&](std::size_t, PvGsThreadUpdateContext& t) {
            if (!hasBegun[static_cast<std::size_t>(t.vectorizer().threadIndex())].exchange(true))
                ++begun;
            EXPECT_TRUE(eventually([&] { return begun.load() == starters.size(); }));
        });
        ASSERT_TRUE(threads);
        threads->run();
        EXPECT_EQ(updatesOf(c.count), std::vector<int>(c.count, 1));
        EXPECT_EQ(threads->processedCount(), c.count);
        for (const std::size_t child : c.singleThread)
            EXPECT_EQ(updatedBy[child], 0) << child;
        for (const auto& [child, thread] : c.firsts)
            EXPECT_EQ(updatedBy[child], thread) << child;
        for (std::atomic<int>& counted : updates)
            counted = 0;
    }
}

/// Fewer children than threads: the threads without a run start by waiting, and end with the others.
TEST_F(PvGsMtWaitingTest, ThreadsThatStartWithoutWorkEndWhenTheLastThreadRunsOut)
{
    for (const std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
        SCOPED_TRACE(count);
        const std::unique_ptr<PvGsMtContext> threads = makeRun(count);
        ASSERT_TRUE(threads);
        EXPECT_EQ(threads->threadCount(), static_cast<std::size_t>(kThreads));
        threads->run();
        EXPECT_EQ(updatesOf(count), std::vector<int>(count, 1));
        for (std::atomic<int>& counted : updates)
            counted = 0;
    }
}

/// A nested level of `Count` children, each of which takes a moment, so that waiting threads can take some: which
/// thread updated each, and how many are done.
template <std::size_t Count>
class SettlingLevel : public PvGsMtNestedList
{
public:
    static constexpr std::size_t kCount = Count;
    std::size_t size() const override { return kCount; }

    /// The threads that updated a child.
    std::set<int> takers() const
    {
        std::set<int> taken;
        for (const std::atomic<int>& thread : updatedBy)
            taken.insert(thread.load());
        return taken;
    }

    mutable std::array<std::atomic<int>, kCount> updatedBy{};
    mutable std::atomic<std::size_t> settled = 0;

protected:
    void settle(std::size_t order, PvGsThreadUpdateContext& thread) const
    {
        updatedBy[order] = thread.vectorizer().threadIndex();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++settled;
    }
};

/// A nested level of 30 children, spread by the only thread that has work while the three others wait: each waiting
/// thread and the spreading one take a share.
class NestedLevel final : public SettlingLevel<30>
{
public:
    void updateChild(std::size_t order, PvGsThreadUpdateContext& thread) const override
    {
        ++updates[order];
        EXPECT_EQ(thread.current().depth(), 1) << "under the level's state";
        settle(order, thread);
    }

    mutable std::array<std::atomic<int>, kCount> updates{};
};

TEST_F(PvGsMtWaitingTest, WaitingThreadsGetTheirShareOfANestedLevel)
{
    NestedLevel level;
    const std::unique_ptr<PvGsMtContext> threads = makeRun(1, [&](std::size_t, PvGsThreadUpdateContext& thread) {
        const PvSmartPtr<PvGsUpdateState> outer(&thread.current());
        const auto nested = PvSmartPtr<PvGsUpdateState>::adopt(new PvGsUpdateState(thread));
        thread.setCurrent(*nested, false);
        // The three others wait from the start, as they have no run.
        update.mtContext()->queueNodes(thread, level, 0, -1);
        update.mtContext()->runStateJobs(thread);
        EXPECT_TRUE(eventually([&] { return level.settled.load() == NestedLevel::kCount; }));
        thread.setCurrent(*outer, false);
    });
    ASSERT_TRUE(threads);
    threads->run();
    std::vector<int> counted;
    for (const std::atomic<int>& updated : level.updates)
        counted.push_back(updated.load());
    EXPECT_EQ(counted, std::vector<int>(NestedLevel::kCount, 1));
    EXPECT_EQ(level.takers(), (std::set<int>{0, 1, 2, 3})) << "each taker holds its first child as it is woken";
    EXPECT_EQ(updates[0], 1);
}

/// The children of a level inside a shared definition being recorded stay where they are dealt (no thread takes them
/// over), and go to the definition's waiters' queue too, for the threads that wait for the definition.
TEST_F(PvGsMtWaitingTest, ChildrenInsideADefinitionBeingRecordedAlsoGoToItsWaitersQueue)
{
    NestedLevel level;
    const auto definition = std::make_shared<PvGsSharedRefDefinition>(*model);
    PvGsSharedReferenceImpl reference(definition, PvGeMatrix3d(), {1, 1, 1});
    std::size_t waiting = 0;
    bool areAllKept = true;
    const std::unique_ptr<PvGsMtContext> threads = makeRun(1, [&](std::size_t, PvGsThreadUpdateContext& thread) {
        const PvSmartPtr<PvGsUpdateState> outer(&thread.current());
        const auto recording = PvSmartPtr<PvGsUpdateState>::adopt(new PvGsUpdateState(thread, &reference));
        thread.setCurrent(*recording, false);
        ASSERT_TRUE(definition->coordinate(thread, PvGsSharedRefDefinition::Access::Owner).isClaimed);
        update.mtContext()->queueNodes(thread, level, 0, -1);
        const PvSmartPtr<PvGsMtQueue> waiters = definition->waitersQueue();
        waiting = waiters->size();
        PvArray<PvSmartPtr<PvGsMtQueueItem>> splittable;
        areAllKept = !waiters->collectSplittable(splittable);
        update.mtContext()->runStateJobs(thread);
        EXPECT_TRUE(eventually([&] { return level.settled.load() == NestedLevel::kCount; }));
        definition->endRegeneration(*update.mtContext());
        thread.setCurrent(*outer, false);
    });
    ASSERT_TRUE(threads);
    threads->run();
    EXPECT_EQ(waiting, static_cast<std::size_t>(kThreads)) << "a share for each taker";
    EXPECT_TRUE(areAllKept);
    for (std::size_t order = 0; order < NestedLevel::kCount; ++order)
        EXPECT_EQ(level.updates[order], 1) << order;
}

/// An item queued while others wait goes to as many of them as it has children left.
TEST_F(PvGsMtWaitingTest, AQueuedItemIsOfferedToTheWaitingThreads)
{
    NestedLevel level;
    const std::unique_ptr<PvGsMtContext> threads = makeRun(1, [&](std::size_t, PvGsThreadUpdateContext& thread) {
        const PvSmartPtr<PvGsUpdateState> outer(&thread.current());
        const auto nested = PvSmartPtr<PvGsUpdateState>::adopt(new PvGsUpdateState(thread));
        thread.setCurrent(*nested, false);
        update.mtContext()->queueItem(thread, pvCreate<PvGsMtQueueNodes>(level, nested, 0, -1));
        update.mtContext()->runStateJobs(thread);
        EXPECT_TRUE(eventually([&] { return level.settled.load() == NestedLevel::kCount; }));
        thread.setCurrent(*outer, false);
    });
    ASSERT_TRUE(threads);
    threads->run();
    for (std::size_t order = 0; order < NestedLevel::kCount; ++order)
        EXPECT_EQ(level.updates[order], 1) << order;
    const std::set<int> takers = level.takers();
    for (const int waiting : {1, 2, 3})
        EXPECT_TRUE(takers.contains(waiting)) << "each waiting thread holds a child as it is woken: " << waiting;
}

/// The work that waited for a state, handed over as the state finishes, is dealt among the threads that wait.
TEST_F(PvGsMtWaitingTest, DependentsAreDealtAmongTheWaitingThreads)
{
    constexpr std::size_t kDependents = 8;
    const std::unique_ptr<PvGsMtContext> threads =
        makeRun(kDependents + 1, [&](std::size_t order, PvGsThreadUpdateContext& thread) {
            if (order != kDependents)
                return;
            // The other threads have run out; the children that waited go to them.
            EXPECT_TRUE(eventually([&] { return update.mtContext()->waitingCount() == kThreads - 1; }));
            PvArray<PvSmartPtr<PvGsMtQueueItem>> items;
            for (std::size_t child = 0; child < kDependents; ++child)
                items.push_back(
                    pvCreate<PvGsMtQueueNodes>(children, PvSmartPtr<PvGsUpdateState>(&update.root()), child, 1, true));
            update.mtContext()->queueDependents(thread, items);
        });
    ASSERT_TRUE(threads);
    threads->run();
    EXPECT_EQ(updatesOf(kDependents), std::vector<int>(kDependents, 2));
    std::set<int> takers;
    for (std::size_t child = 0; child < kDependents; ++child)
        takers.insert(updatedBy[child].load());
    EXPECT_GE(takers.size(), 3U) << "each waiting thread got a share";
}

/// The children of a level that its thread went down to through a transform: the transform each was updated under.
class PlacedLevel final : public SettlingLevel<12>
{
public:
    void updateChild(std::size_t order, PvGsThreadUpdateContext& thread) const override
    {
        movedX[order] = thread.vectorizer().currentModelToWorld().translation().x;
        settle(order, thread);
    }

    mutable std::array<std::atomic<double>, kCount> movedX{};
};

/// What a thread pushed on its way down to a level, the level takes as it is entered: each thread that takes one of
/// its children enters the level with that transform. What was pushed and popped again on the
/// way down is no part of it.
TEST_F(PvGsMtWaitingTest, AThreadThatTakesAChildOfALevelEntersItAsTheThreadThatWentDownThere)
{
    constexpr double kMoved = 5;
    PlacedLevel level;
    std::size_t recorded = 0;
    const std::unique_ptr<PvGsMtContext> threads = makeRun(1, [&](std::size_t, PvGsThreadUpdateContext& thread) {
        PvGsBaseVectorizer& own = thread.vectorizer();
        const PvSmartPtr<PvGsUpdateState> outer(&thread.current());
        own.pushModelTransform(PvGeMatrix3d::translation({1, 0, 0}));
        own.popModelTransform();
        own.pushModelTransform(PvGeMatrix3d::translation({kMoved, 0, 0}));
        const auto nested = PvSmartPtr<PvGsUpdateState>::adopt(new PvGsUpdateState(thread));
        thread.setCurrent(*nested, true);
        ASSERT_TRUE(nested->recorder());
        recorded = nested->recorder()->operations().size();
        update.mtContext()->queueNodes(thread, level, 0, -1);
        update.mtContext()->runStateJobs(thread);
        EXPECT_TRUE(eventually([&] { return level.settled.load() == PlacedLevel::kCount; }));
        own.popModelTransform();
        thread.setCurrent(*outer, false);
    });
    ASSERT_TRUE(threads);
    threads->run();
    EXPECT_EQ(recorded, 1U) << "the push and pop before cancelled";
    for (std::size_t order = 0; order < PlacedLevel::kCount; ++order)
        EXPECT_EQ(level.movedX[order].load(), kMoved) << order;
    EXPECT_GE(level.takers().size(), 2U) << "other threads entered the level";
}

/// A thread that took children of a level goes back to the container's level for the container's children: each of
/// them is updated untransformed, whichever thread took it after what.
TEST_F(PvGsMtWaitingTest, AContainersChildTakenAfterALevelsChildStandsWhereTheContainerDoes)
{
    constexpr double kMoved = 5;
    constexpr std::size_t kCount = 40;
    PlacedLevel level;
    std::array<std::atomic<double>, kCount> movedX{};
    const std::unique_ptr<PvGsMtContext> threads =
        makeRun(kCount, [&](std::size_t order, PvGsThreadUpdateContext& thread) {
            PvGsBaseVectorizer& own = thread.vectorizer();
            movedX[order] = own.currentModelToWorld().translation().x;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (order != 0)
                return;
            const PvSmartPtr<PvGsUpdateState> outer(&thread.current());
            own.pushModelTransform(PvGeMatrix3d::translation({kMoved, 0, 0}));
            const auto nested = PvSmartPtr<PvGsUpdateState>::adopt(new PvGsUpdateState(thread));
            thread.setCurrent(*nested, true);
            update.mtContext()->queueNodes(thread, level, 0, -1);
            update.mtContext()->runStateJobs(thread);
            EXPECT_TRUE(eventually([&] { return level.settled.load() == PlacedLevel::kCount; }));
            thread.setCurrent(*outer, true);
            own.popModelTransform();
        });
    ASSERT_TRUE(threads);
    threads->run();
    for (std::size_t order = 0; order < kCount; ++order)
        EXPECT_EQ(movedX[order].load(), 0) << order;
    for (std::size_t order = 0; order < PlacedLevel::kCount; ++order)
        EXPECT_EQ(level.movedX[order].load(), kMoved) << order;
}

/// A level that waits for another goes on where a thread takes up its continuation once the other finished: there,
/// complete again and current, its continuation runs; and the level, which no one else holds, finishes on that thread
/// right after, its callbacks seeing what the continuation did. A level without a continuation up its chain cannot
/// wait.
TEST_F(PvGsMtWaitingTest, AWaitingLevelGoesOnInItsContinuationOnceWhatItWaitedForFinishes)
{
    std::vector<std::string> events;
    std::mutex eventsLock;
    const auto note = [&](std::string event) {
        const std::lock_guard held(eventsLock);
        events.push_back(std::move(event));
    };
    std::atomic<int> continuedOn = -1;
    std::atomic<int> finishedOn = -1;
    bool couldWaitWithout = true;
    bool wasCompleteWhileWaiting = true;
    const std::unique_ptr<PvGsMtContext> threads = makeRun(1, [&](std::size_t, PvGsThreadUpdateContext& thread) {
        auto waitedFor = PvSmartPtr<PvGsUpdateState>::adopt(new PvGsUpdateState(thread));
        {
            const auto plain = PvSmartPtr<PvGsUpdateState>::adopt(new PvGsUpdateState(thread));
            couldWaitWithout = plain->waitFor(*waitedFor);
        }
        auto level = PvSmartPtr<PvGsUpdateState>::adopt(new PvGsUpdateState(thread));
        level->setContinuation([&](PvGsUpdateState& state, PvGsThreadUpdateContext& taker) {
            EXPECT_TRUE(state.isComplete());
            EXPECT_EQ(&taker.current(), &state);
            continuedOn = taker.vectorizer().threadIndex();
            taker.accumulate(PvGeExtents3d({0, 0, 0}, {2, 3, 0}), PvLineWeight::W050, {});
            note("continued");
        });
        level->addCallback([&](PvGsUpdateState& state) {
            finishedOn = thread.context().threadContext()->vectorizer().threadIndex();
            EXPECT_EQ(state.extents(), PvGeExtents3d({0, 0, 0}, {2, 3, 0}));
            note("finished");
        });
        // A child of the level waits: the level's own continuation is what goes on.
        {
            thread.setCurrent(*level, false);
            const auto innerChild = PvSmartPtr<PvGsUpdateState>::adopt(new PvGsUpdateState(thread));
            EXPECT_EQ(innerChild->continuationHolder(), level.get());
            EXPECT_TRUE(innerChild->waitFor(*waitedFor));
            wasCompleteWhileWaiting = innerChild->isComplete();
            thread.setCurrent(update.root(), false);
        }
        level.reset();
        note("waiting");
        // Its last reference goes here: the work that waited for it goes to the threads.
        waitedFor.reset();
    });
    ASSERT_TRUE(threads);
    threads->run();
    EXPECT_FALSE(couldWaitWithout);
    EXPECT_FALSE(wasCompleteWhileWaiting);
    EXPECT_EQ(events, (std::vector<std::string>{"waiting", "continued", "finished"}));
    EXPECT_NE(continuedOn.load(), -1);
    EXPECT_EQ(finishedOn.load(), continuedOn.load()) << "the level finished where it went on";
}

/// A thread that fails ends the run: the error passes on to the caller, and the other threads stop and end their
/// waits rather than wait for work that no thread will give.
TEST_F(PvGsMtWaitingTest, AFailureInAThreadPassesOnAndEndsTheOthers)
{
    for (const int failing : {0, 2}) {
        SCOPED_TRACE(failing);
        std::atomic<bool> hasFailed = false;
        const std::unique_ptr<PvGsMtContext> threads = makeRun(40, [&](std::size_t, PvGsThreadUpdateContext& thread) {
            if (thread.vectorizer().threadIndex() == failing) {
                if (!hasFailed.exchange(true))
                    throw std::runtime_error("failed");
            } else {
                // The others are still at work when it fails, however late a busy machine starts it.
                eventually([&] { return hasFailed.load(); });
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
        ASSERT_TRUE(threads);
        EXPECT_THROW(threads->run(), std::runtime_error);
        EXPECT_LT(threads->processedCount(), 40U) << "the others stopped";
        for (std::atomic<int>& counted : updates)
            counted = 0;
    }
}

/// Children that the first thread lists as the run goes.
struct GrowingChildren final : PvGsMtNodeList {
    PvGsMtGrowingArray<std::uint8_t> singleThread;
    std::size_t size() const override { return singleThread.size(); }
    bool isSingleThread(std::size_t order) const override { return singleThread[order] != 0; }
    void list(WorldDrawContListMT& feed, bool isViewportDependent)
    {
        singleThread.append(isViewportDependent ? 1 : 0);
        feed.linked(isViewportDependent);
    }
};

/// The first thread hands what it listed over in batches as it goes, and the others update them meanwhile; what
/// depends on the viewport it updates itself once the list is made.
TEST_F(PvGsMtWaitingTest, WhileTheFirstThreadListsTheChildrenTheOthersUpdateThoseItHandedOver)
{
    constexpr std::size_t kCount = kMostChildren;
    const auto isViewportDependent = [](std::size_t order) { return order % 7 == 3; };
    GrowingChildren list;
    std::atomic<bool> wasTakenWhileListing = false;
    const std::unique_ptr<PvGsMtContext> threads = makeListingRun(list, [&](WorldDrawContListMT& feed) {
        for (std::size_t order = 0; order < kCount; ++order) {
            list.list(feed, isViewportDependent(order));
            if (order == kCount / 2) {
                wasTakenWhileListing = eventually([&] {
                    return std::any_of(updates.begin(), updates.begin() + kCount / 2,
                                       [](const std::atomic<int>& n) { return n.load() > 0; });
                });
            }
        }
    });
    ASSERT_TRUE(threads);
    threads->run();
    EXPECT_TRUE(wasTakenWhileListing);
    EXPECT_EQ(updatesOf(kCount), std::vector<int>(kCount, 1));
    EXPECT_EQ(threads->processedCount(), kCount);
    std::set<int> takers;
    for (std::size_t order = 0; order < kCount; ++order) {
        if (isViewportDependent(order)) {
            EXPECT_EQ(updatedBy[order], 0) << order;
        } else {
            takers.insert(updatedBy[order].load());
        }
    }
    EXPECT_GE(takers.size(), 2U);
}

/// However few children there are, each is updated once: a last batch shorter than the threads, or none but what
/// depends on the viewport, or no children at all.
TEST_F(PvGsMtWaitingTest, TheLastBatchAndTheViewportDependentChildrenAreHandedOverAsTheListEnds)
{
    const struct {
        const char* name;
        std::vector<bool> viewportDependent;
    } cases[] = {
        {"none", {}},
        {"fewer than the threads", {false, false, false}},
        {"two batches and a rest", std::vector<bool>(11, false)},
        {"all viewport-dependent", {true, true, true, true, true}},
        {"mixed", {true, false, false, true, false, false, false, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GrowingChildren list;
        const std::unique_ptr<PvGsMtContext> threads = makeListingRun(list, [&](WorldDrawContListMT& feed) {
            for (const bool dependent : c.viewportDependent)
                list.list(feed, dependent);
        });
        ASSERT_TRUE(threads);
        threads->run();
        const std::size_t count = c.viewportDependent.size();
        EXPECT_EQ(updatesOf(count), std::vector<int>(count, 1));
        for (std::size_t order = 0; order < count; ++order) {
            if (c.viewportDependent[order]) {
                EXPECT_EQ(updatedBy[order], 0) << order;
            }
        }
        for (std::atomic<int>& counted : updates)
            counted = 0;
    }
}

/// A first thread that fails as it lists closes what it handed over: the threads that wait in it for more end.
TEST_F(PvGsMtWaitingTest, AListingThatFailsEndsTheThreadsThatWaitForMore)
{
    GrowingChildren list;
    const std::unique_ptr<PvGsMtContext> threads = makeListingRun(list, [&](WorldDrawContListMT& feed) {
        for (std::size_t order = 0; order < 2 * kThreads; ++order)
            list.list(feed, false);
        EXPECT_TRUE(eventually([&] { return updates[2 * kThreads - 1].load() > 0; }));
        throw PvError(PvResult::InvalidInput);
    });
    ASSERT_TRUE(threads);
    EXPECT_THROW(threads->run(), PvError);
}

} // namespace
