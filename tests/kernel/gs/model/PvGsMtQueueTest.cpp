#include "kernel/gs/model/PvGsMtQueue.h"

#include "kernel/gs/model/PvGsBaseModel.h"
#include "kernel/gs/model/PvGsUpdateContext.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/modules/PvRuntime.h"
#include "tests/kernel/gi/TestDrawables.h"
#include "tests/kernel/gs/RecordingDevice.h"

#include <gmock/gmock.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

/// Children by order, those named viewport-dependent.
class TestList final : public PvGsMtNodeList
{
public:
    explicit TestList(std::size_t size, std::vector<std::size_t> singleThread = {})
        : m_size(size), m_singleThread(std::move(singleThread))
    {}
    std::size_t size() const override { return m_size; }
    bool isSingleThread(std::size_t order) const override
    {
        return std::find(m_singleThread.begin(), m_singleThread.end(), order) != m_singleThread.end();
    }

private:
    std::size_t m_size;
    std::vector<std::size_t> m_singleThread;
};

/// Every child that the item gives, in order, until it reports itself exhausted; -1 marks an exhausting take that gave
/// no child.
std::vector<int> drain(PvGsMtQueueItem& item)
{
    std::vector<int> taken;
    for (;;) {
        PvGsMtTake take;
        const bool isExhausted = item.next(take);
        taken.push_back(take.node ? static_cast<int>(*take.node) : -1);
        if (isExhausted)
            return taken;
    }
}

std::vector<std::size_t> lengths(const PvArray<PvSmartPtr<PvGsMtQueueItem>>& items)
{
    std::vector<std::size_t> result;
    for (const PvSmartPtr<PvGsMtQueueItem>& item : items)
        result.push_back(item->remaining());
    return result;
}

TEST(PvGsMtQueueNodesTest, SkipsViewportDependentChildrenAndIsExhaustedWithTheLastItGives)
{
    const TestList list(5, {1, 3});
    PvGsMtQueueNodes item(list, nullptr, 0, 5);
    EXPECT_THAT(drain(item), ElementsAre(0, 2, 4));
    EXPECT_TRUE(item.isDone());

    const TestList trailing(3, {2});
    PvGsMtQueueNodes endsInOne(trailing, nullptr, 0, -1);
    EXPECT_EQ(endsInOne.remaining(), 3U);
    EXPECT_THAT(drain(endsInOne), ElementsAre(0, 1));
}

TEST(PvGsMtQueueNodesTest, SplitsOffTheChildrenAtItsEnd)
{
    const TestList list(10);
    PvGsMtQueueNodes item(list, nullptr, 0, 10);
    std::size_t wanted = 4;
    PvSmartPtr<PvGsMtQueueItem> out;
    ASSERT_TRUE(item.split(wanted, out));
    EXPECT_EQ(wanted, 0U);
    EXPECT_EQ(item.remaining(), 6U);
    ASSERT_TRUE(out);
    EXPECT_THAT(drain(*out), ElementsAre(6, 7, 8, 9));
    EXPECT_THAT(drain(item), ElementsAre(0, 1, 2, 3, 4, 5));

    PvGsMtQueueNodes whole(list, nullptr, 0, 10);
    wanted = 12;
    ASSERT_TRUE(whole.split(wanted, out));
    EXPECT_EQ(out.get(), &whole);
    EXPECT_EQ(wanted, 2U);
    // Let go while the item lives.
    out.reset();

    PvGsMtQueueNodes kept(list, nullptr, 0, 10, true);
    wanted = 4;
    EXPECT_FALSE(kept.split(wanted, out));
    PvGsMtQueueNodes empty(list, nullptr, 0, 0);
    EXPECT_FALSE(empty.split(wanted, out));
}

TEST(PvGsMtQueueNodesTest, CutsAListIntoRunsTheFirstOnesLonger)
{
    const TestList list(10);
    PvArray<PvSmartPtr<PvGsMtQueueItem>> runs;
    EXPECT_EQ(pvGsMtCutIntoRuns(list, nullptr, 0, 10, 4, false, runs), 4U);
    EXPECT_THAT(lengths(runs), ElementsAre(3, 3, 2, 2));
    EXPECT_THAT(drain(*runs[2]), ElementsAre(6, 7));

    runs.clear();
    EXPECT_EQ(pvGsMtCutIntoRuns(list, nullptr, 8, 2, 4, false, runs), 2U);
    EXPECT_THAT(lengths(runs), ElementsAre(1, 1));

    runs.clear();
    // A run ends at the end of the list.
    EXPECT_EQ(pvGsMtCutIntoRuns(list, nullptr, 7, 6, 2, true, runs), 1U);
    EXPECT_THAT(lengths(runs), ElementsAre(3));
    EXPECT_FALSE(runs[0]->isSplittable());
}

TEST(PvGsMtQueueNodesTest, ASingleThreadItemGivesOnlyTheViewportDependentChildren)
{
    const TestList list(6, {1, 4, 5});
    PvGsStNodes item(list, nullptr, 2);
    EXPECT_THAT(drain(item), ElementsAre(4, 5));
    EXPECT_TRUE(item.isDone());
    PvGsStNodes none(TestList(3), nullptr, 0);
    EXPECT_TRUE(none.isDone());
    EXPECT_THAT(drain(none), ElementsAre(-1));
}

using namespace std::chrono_literals;

/// What a consumer on another thread takes from the item: the child, and whether the take exhausted it.
std::future<std::pair<std::optional<std::size_t>, bool>> takeAside(PvGsMtQueueItem& item)
{
    return std::async(std::launch::async, [&item] {
        PvGsMtTake take;
        const bool isExhausted = item.next(take);
        return std::pair(take.node, isExhausted);
    });
}

TEST(PvGsMtQueueNodesDynTest, GrowsByBatchesAndIsExhaustedOnlyOnceClosed)
{
    const TestList list(30, {3});
    PvGsMtQueueNodesDyn item(list, nullptr, 0, 2, false);
    EXPECT_FALSE(item.isSplittable());
    PvGsMtTake take;
    EXPECT_FALSE(item.next(take));
    EXPECT_EQ(take.node, 0U);
    EXPECT_FALSE(item.next(take));
    EXPECT_EQ(take.node, 1U);
    EXPECT_FALSE(item.isDone());

    item.append(2, 3, 3, false);
    EXPECT_FALSE(item.next(take));
    EXPECT_EQ(take.node, 2U);
    EXPECT_FALSE(item.next(take));
    EXPECT_EQ(take.node, 4U);

    auto waiting = takeAside(item);
    EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
    item.append(5, 2, 2, true);
    EXPECT_EQ(waiting.get(), std::pair(std::optional<std::size_t>(5), false));
    EXPECT_TRUE(item.next(take));
    EXPECT_EQ(take.node, 6U);
    EXPECT_TRUE(item.isDone());
    // Closed: a late batch is no longer taken.
    item.append(7, 3, 3, false);
    EXPECT_EQ(item.remaining(), 0U);
}

TEST(PvGsMtQueueNodesDynTest, AWaitingConsumerLeavesWhenTheRunIsClosedClearedOrItsProducerFails)
{
    const TestList list(10);
    const auto emptyAndExhausted = std::pair(std::optional<std::size_t>(), true);
    {
        PvGsMtQueueNodesDyn item(list, nullptr, 0, 0, false);
        auto waiting = takeAside(item);
        EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
        item.close();
        EXPECT_EQ(waiting.get(), emptyAndExhausted);
    }
    {
        PvGsMtQueueNodesDyn item(list, nullptr, 0, 0, false);
        auto waiting = takeAside(item);
        item.clear();
        EXPECT_EQ(waiting.get(), emptyAndExhausted);
        EXPECT_TRUE(item.isDone());
    }
    {
        PvGsMtQueueNodesDyn item(list, nullptr, 0, 0, false);
        auto waiting = takeAside(item);
        auto producer = std::async(std::launch::async, [&item] {
            const PvGsMtDynFeed feed(item);
            item.append(0, 1, 1, false);
            throw std::runtime_error("the list could not be made");
        });
        EXPECT_THROW(producer.get(), std::runtime_error);
        const auto [node, isExhausted] = waiting.get();
        // Whether the consumer saw the batch before the close, it is not left waiting.
        EXPECT_TRUE(!node || *node == 0U);
        EXPECT_FALSE(item.isOpen());
        PvGsMtTake take;
        EXPECT_TRUE(isExhausted || item.next(take));
    }
}

TEST(PvGsMtQueueNodesDynTest, SplitsItsRestOnlyWhenEveryPartGetsTheMinimum)
{
    const TestList list(40);
    PvGsMtQueueNodesDyn item(list, nullptr, 0, 40, true);
    PvArray<PvSmartPtr<PvGsMtQueueItem>> parts;
    EXPECT_FALSE(item.splitRest(3, 10, 10, parts));
    EXPECT_THAT(parts, IsEmpty());
    ASSERT_TRUE(item.splitRest(3, 6, 10, parts));
    EXPECT_EQ(item.remaining(), 6U);
    EXPECT_THAT(lengths(parts), ElementsAre(12, 11, 11));
    EXPECT_TRUE(parts[0]->isSplittable());
    EXPECT_THAT(drain(*parts[2]), ElementsAre(29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39));
    EXPECT_THAT(drain(item), ElementsAre(0, 1, 2, 3, 4, 5));
}

/// States of one pass, for the items that hold them.
class PvGsMtQueueStatesTest : public testing::Test
{
protected:
    PvGsMtQueueStatesTest()
    {
        pvRuntimeInitialize(services);
        device->setUserGiContext(&context);
        view.setUserGiContext(&context);
        block->persistent = true;
        view.add(*block, model.get());
    }
    ~PvGsMtQueueStatesTest() override
    {
        // The thread's context leaves the pass as it goes.
        thread.reset();
        pass.reset();
        device.reset();
        model.reset();
        pvRuntimeUninitialize();
    }

    PvSmartPtr<PvGsUpdateState> newState()
    {
        if (!pass) {
            pass = std::make_unique<PvGsUpdateContext>(*model->getCachedNodeOrCreate(*block), view);
            thread = std::make_unique<PvGsThreadUpdateContext>(vectorizer, *pass);
        }
        return PvSmartPtr<PvGsUpdateState>::adopt(new PvGsUpdateState(*thread));
    }

    PvRxSystemServices services;
    TestContext context;
    PvSmartPtr<PvGsBaseModel> model = pvCreate<PvGsBaseModel>();
    PvSmartPtr<RecordingDevice> device = pvCreate<RecordingDevice>();
    RecordingView& view = device->addTopView();
    PvSmartPtr<TestDrawable> block = pvCreate<TestDrawable>();
    PvGsBaseVectorizer vectorizer{view};
    std::unique_ptr<PvGsUpdateContext> pass;
    std::unique_ptr<PvGsThreadUpdateContext> thread;
};

TEST_F(PvGsMtQueueStatesTest, StatesGoLastFirstAndSplitFromTheirEnd)
{
    const PvSmartPtr<PvGsUpdateState> a = newState(), b = newState(), c = newState();
    const auto item = pvCreate<PvGsMtQueueStates>();
    for (const auto& state : {a, b, c})
        item->add(state);

    std::size_t wanted = 1;
    PvSmartPtr<PvGsMtQueueItem> out;
    ASSERT_TRUE(item->split(wanted, out));
    EXPECT_EQ(wanted, 0U);
    EXPECT_EQ(item->remaining(), 2U);
    PvGsMtTake take;
    EXPECT_TRUE(out->next(take));
    EXPECT_EQ(take.state.get(), c.get());

    PvGsMtQueue queue;
    queue.insert(item, false);
    PvGsMtJob job;
    ASSERT_TRUE(queue.nextJob(job));
    EXPECT_TRUE(job.isContinuation);
    EXPECT_FALSE(job.node);
    EXPECT_EQ(job.state.get(), b.get());
    ASSERT_TRUE(queue.nextJob(job));
    EXPECT_EQ(job.state.get(), a.get());
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_FALSE(queue.nextJob(job));
}

TEST_F(PvGsMtQueueStatesTest, AQueueRunsTheNodesOfTheStateAtItsFrontAndDropsThemOnAnAbort)
{
    const TestList list(8);
    const PvSmartPtr<PvGsUpdateState> state = newState(), other = newState();
    PvGsMtQueue queue;
    queue.insert(pvCreate<PvGsMtQueueNodes>(list, other, 5, 3), false);
    queue.insert(pvCreate<PvGsMtQueueNodes>(list, state, 0, 2), true);

    EXPECT_EQ(queue.nextNodeOfState(*other), std::nullopt);
    EXPECT_EQ(queue.nextNodeOfState(*state), 0U);
    EXPECT_EQ(queue.nextNodeOfState(*state), 1U);
    EXPECT_EQ(queue.size(), 1U);
    EXPECT_EQ(queue.dropStateItem(*state), 0U);
    EXPECT_EQ(queue.dropStateItem(*other), 3U);
    EXPECT_TRUE(queue.isEmpty());
    // What the item held is let go.
    EXPECT_EQ(other->numRefs(), 1);
}

TEST(PvGsMtQueueTest, JobsComeFromTheFrontAndDoneItemsAreDroppedOnTheWay)
{
    const TestList list(10, {0, 7});
    PvGsMtQueue queue;
    queue.insert(pvCreate<PvGsMtQueueNodes>(list, nullptr, 4, 0), false);
    queue.insert(pvCreate<PvGsMtQueueNodes>(list, nullptr, 5, 3), false);
    queue.insertSingleThread(pvCreate<PvGsStNodes>(list, nullptr, 0));
    queue.insertSingleThread(pvCreate<PvGsStNodes>(list, nullptr, 1));
    queue.insert(pvCreate<PvGsMtQueueNodes>(list, nullptr, 1, 2), false);
    EXPECT_TRUE(queue.isChanged());

    std::vector<int> order;
    PvGsMtJob job;
    while (queue.nextJob(job))
        order.push_back(job.node ? static_cast<int>(*job.node) : -1);
    // The single-thread items stay at the front, the first made first.
    EXPECT_THAT(order, ElementsAre(0, 7, 7, 5, 6, 1, 2));
    EXPECT_TRUE(queue.isEmpty());
    queue.reset();
    EXPECT_FALSE(queue.isChanged());
}

TEST(PvGsMtQueueTest, AQueueTakesTheLiveItemsOfAnotherInOrderAndLeavesThemThere)
{
    const TestList list(10);
    PvGsMtQueue shared, own;
    EXPECT_FALSE(own.takeLiveItems(shared, true));
    const auto first = pvCreate<PvGsMtQueueNodes>(list, nullptr, 0, 2);
    const auto done = pvCreate<PvGsMtQueueNodes>(list, nullptr, 2, 0);
    const auto last = pvCreate<PvGsMtQueueNodes>(list, nullptr, 4, 3, true);
    for (const auto& item : {first, done, last})
        shared.insert(item, false);
    own.insert(pvCreate<PvGsMtQueueNodes>(list, nullptr, 8, 2), false);

    ASSERT_TRUE(own.takeLiveItems(shared, true));
    EXPECT_EQ(shared.size(), 3U);
    EXPECT_EQ(own.size(), 3U);
    PvGsMtJob job;
    ASSERT_TRUE(own.nextJob(job));
    EXPECT_EQ(job.node, 0U);

    PvArray<PvSmartPtr<PvGsMtQueueItem>> splittable;
    EXPECT_TRUE(own.collectSplittable(splittable));
    // The no-split one is not offered.
    EXPECT_THAT(lengths(splittable), ElementsAre(1, 2));

    own.remove(*first);
    EXPECT_TRUE(first->isDone());
    EXPECT_EQ(own.size(), 2U);
}

TEST(PvGsMtQueueTest, AThreadWaitsInAnOpenEmptyRunAtTheFrontEvenWhenLaterItemsHoldWork)
{
    const TestList list(10);
    PvGsMtQueue queue;
    const auto growing = pvCreate<PvGsMtQueueNodesDyn>(list, nullptr, 0, 0, false);
    queue.insert(growing, false);
    queue.insert(pvCreate<PvGsMtQueueNodes>(list, nullptr, 6, 2), false);

    auto waiting = std::async(std::launch::async, [&queue] {
        PvGsMtJob job;
        return queue.nextJob(job) ? job.node : std::nullopt;
    });
    EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
    growing->append(0, 3, 3, true);
    EXPECT_EQ(waiting.get(), 0U);

    std::vector<int> order;
    PvGsMtJob job;
    while (queue.nextJob(job))
        order.push_back(job.node ? static_cast<int>(*job.node) : -1);
    EXPECT_THAT(order, ElementsAre(1, 2, 6, 7));
}

} // namespace
