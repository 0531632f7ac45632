#include "kernel/gs/model/PvGsMtSchedule.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class TestList final : public PvGsMtNodeList
{
public:
    TestList(std::size_t size, std::vector<std::size_t> singleThread) : m_size(size), m_singleThread(singleThread) {}
    std::size_t size() const override { return m_size; }
    bool isSingleThread(std::size_t order) const override
    {
        return std::find(m_singleThread.begin(), m_singleThread.end(), order) != m_singleThread.end();
    }

private:
    std::size_t m_size;
    std::vector<std::size_t> m_singleThread;
};

/// Each thread's queue of a start, and the children that each would update.
struct Start {
    explicit Start(std::size_t threads) : queues(threads)
    {
        for (PvGsMtQueue& queue : queues)
            pointers.push_back(&queue);
    }
    std::vector<std::size_t> drain(std::size_t thread)
    {
        std::vector<std::size_t> taken;
        PvGsMtJob job;
        while (queues[thread].nextJob(job)) {
            if (job.node)
                taken.push_back(*job.node);
        }
        return taken;
    }
    std::vector<PvGsMtQueue> queues;
    std::vector<PvGsMtQueue*> pointers;
};

TEST(PvGsMtScheduleTest, TopLevelChildrenAreCutIntoARunForEachThread)
{
    const TestList list(10, {});
    Start start(4);
    EXPECT_EQ(pvGsMtDistributeTopLevel(list, nullptr, start.pointers), 4U);
    EXPECT_THAT(start.drain(0), ElementsAre(0, 1, 2));
    EXPECT_THAT(start.drain(1), ElementsAre(3, 4, 5));
    EXPECT_THAT(start.drain(2), ElementsAre(6, 7));
    EXPECT_THAT(start.drain(3), ElementsAre(8, 9));

    // Fewer children than threads: the threads without a run wait for work.
    const TestList two(2, {});
    Start few(4);
    EXPECT_EQ(pvGsMtDistributeTopLevel(two, nullptr, few.pointers), 2U);
    EXPECT_THAT(few.drain(2), IsEmpty());
}

TEST(PvGsMtScheduleTest, ViewportDependentChildrenGoToTheFirstThreadWhichSharesTheRestOnlyWhenTheyAreFew)
{
    // 1 of 16 is less than half of an even share of 4: the first thread takes a run too.
    const TestList few(16, {5});
    Start shared(4);
    EXPECT_EQ(pvGsMtDistributeTopLevel(few, nullptr, shared.pointers), 4U);
    EXPECT_THAT(shared.drain(0), ElementsAre(5, 0, 1, 2, 3));
    EXPECT_THAT(shared.drain(1), ElementsAre(4, 6, 7));

    const TestList many(12, {0, 1, 2});
    Start apart(4);
    EXPECT_EQ(pvGsMtDistributeTopLevel(many, nullptr, apart.pointers), 4U);
    EXPECT_THAT(apart.drain(0), ElementsAre(0, 1, 2));
    EXPECT_THAT(apart.drain(1), ElementsAre(3));
    EXPECT_THAT(apart.drain(2), ElementsAre(4, 5, 6, 7));
    EXPECT_THAT(apart.drain(3), ElementsAre(8, 9, 10, 11));

    const TestList all(3, {0, 1, 2});
    Start alone(2);
    pvGsMtDistributeTopLevel(all, nullptr, alone.pointers);
    EXPECT_THAT(alone.drain(0), ElementsAre(0, 1, 2));
    EXPECT_THAT(alone.drain(1), IsEmpty());
}

TEST(PvGsMtScheduleTest, AnIncompleteRunTellsHowManyChildrenWereLeft)
{
    EXPECT_EQ(pvGsMtIncompleteReport(100, 97),
              PvString(u"priority={0} Incomplete MT update: 3 entities are not processed. Top level nodes: 100, "
                       u"processed: 97. \n"));
}

} // namespace
