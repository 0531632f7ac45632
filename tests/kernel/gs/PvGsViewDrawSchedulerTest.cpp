#include "kernel/gs/PvGsViewDrawScheduler.h"

#include "kernel/gs/PvGsView.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/threads/PvThreadPool.h"
#include "tests/kernel/gs/RecordingDevice.h"
#include "tests/support/ExpectError.h"

#include <gtest/gtest.h>

#include <system_error>

namespace {

using Sizes = std::vector<int>;

/// The system's pool on a machine of three processors, counting the threads that it makes.
struct ThreeProcessorPool final : PvThreadPool {
    int processorCount() const override { return 3; }
    int logicalProcessorCount() const override { return 6; }
    PvSmartPtr<PvRxThread> createThread() override
    {
        ++threads;
        return PvThreadPool::createThread();
    }
    int threads = 0;
};

/// A thread that the system cannot start, as when it has no more to give.
struct UnstartableThread final : PvRxThread {
    void start(Entry, void*) override
    {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    void wait() override {}
    PvThreadId id() const override { return m_id; }

    const PvThreadId m_id = PvThreadsCounter::reserveThreadId();
};

/// The three-processor pool, whose second thread cannot start.
struct SecondThreadFailsPool final : PvThreadPool {
    int processorCount() const override { return 3; }
    PvSmartPtr<PvRxThread> createThread() override
    {
        return ++threads == 2 ? pvCreate<UnstartableThread>() : PvThreadPool::createThread();
    }
    int threads = 0;
};

/// A view whose drawing fails.
struct FailingView final : RecordingView {
    using RecordingView::RecordingView;

protected:
    std::unique_ptr<PvGsBaseVectorizer> createVectorizer() override { throw PvError(PvResult::NotApplicable); }
};

/// A device of 1000 by 100 pixels whose views can draw side by side.
struct SideBySideDevice final : RecordingDevice {
    SideBySideDevice()
    {
        setThreading({Threading::Regeneration, Threading::ParallelViews});
        onSize({{0, 100}, {1000, 0}});
    }
    bool canDrawViewsInParallel() const override { return true; }

    /// Across the given pixels, the full height.
    PvGsView& addView(int left, int right, PvFlags<PvGsClientViewInfo::Flag> flags = {})
    {
        nextFails = false;
        return add(left, right, flags);
    }
    PvGsView& addFailingView(int left, int right)
    {
        nextFails = true;
        return add(left, right, {});
    }

    bool nextFails = false;

protected:
    PvSmartPtr<PvGsView> createViewObject() override
    {
        if (nextFails)
            return pvCreate<FailingView>(*this);
        return pvCreate<RecordingView>(*this);
    }

private:
    PvGsView& add(int left, int right, PvFlags<PvGsClientViewInfo::Flag> flags)
    {
        const PvSmartPtr<PvGsView> view = createView({.flags = flags});
        view->setViewport({left / 1000.0, 0.0}, {right / 1000.0, 1.0});
        RecordingDevice::addView(*view);
        onSize(deviceRect());
        return *view;
    }
};

const PvFlags<PvGsClientViewInfo::Flag> kOverall = PvGsClientViewInfo::Flag::Overall;

/// The views of the device in the order that the plan draws them, by their index in the device.
std::vector<int> plannedOrder(const SideBySideDevice& device, const PvGsViewDrawScheduler& scheduler)
{
    std::vector<int> order;
    for (const PvGsView* view : scheduler.views()) {
        const auto& views = device.views();
        order.push_back(static_cast<int>(
            std::find_if(views.begin(), views.end(), [&](const auto& held) { return held.get() == view; }) -
            views.begin()));
    }
    return order;
}

Sizes groupsOf(const PvGsViewDrawScheduler& scheduler)
{
    return {scheduler.groupSizes().begin(), scheduler.groupSizes().end()};
}

} // namespace

TEST(PvGsViewDrawScheduler, ViewsOverlapWhenTheyShareMoreThanTwoUnitsBothWays)
{
    const PvGsDCRect left{{0, 0}, {10, 10}};
    const struct {
        PvGsDCRect other;
        bool overlaps;
    } cases[] = {
        {{{8, 0}, {20, 10}}, false}, {{{7, 0}, {20, 10}}, true},   {{{7, 8}, {20, 20}}, false},
        {{{7, 7}, {20, 20}}, true},  {{{11, 0}, {20, 10}}, false}, {{{2, 2}, {5, 5}}, true},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(PvGsViewDrawScheduler::overlap(left, test.other), test.overlaps) << &test - cases;
        EXPECT_EQ(PvGsViewDrawScheduler::overlap(test.other, left), test.overlaps) << &test - cases;
    }
}

TEST(PvGsViewDrawScheduler, ViewsWithoutAnOverallOneGoInRunsOfTheThreadCount)
{
    const auto device = pvCreate<SideBySideDevice>();
    for (int view = 0; view < 7; ++view)
        device->addView(view * 100, view * 100 + 150);
    ThreeProcessorPool pool;
    PvGsViewDrawScheduler scheduler(*device, &pool);
    scheduler.collect();
    ASSERT_TRUE(scheduler.planGroups());
    // The views want 4 threads; the pool has three processors.
    EXPECT_EQ(scheduler.threadCount(), 3);
    EXPECT_EQ(groupsOf(scheduler), (Sizes{3, 3, 1}));

    // The logical processors bound it instead when the device says so.
    device->setThreading(PvGsDevice::Threading::LogicalProcessors);
    scheduler.collect();
    ASSERT_TRUE(scheduler.planGroups());
    EXPECT_EQ(groupsOf(scheduler), (Sizes{4, 3}));
}

TEST(PvGsViewDrawScheduler, TheOverallViewsAreDrawnAloneFirstAndLast)
{
    for (const bool overallLast : {false, true}) {
        SCOPED_TRACE(overallLast);
        const auto device = pvCreate<SideBySideDevice>();
        device->addView(0, 1000, kOverall);
        for (int view = 0; view < 7; ++view)
            device->addView(view * 100, view * 100 + 100);
        if (overallLast)
            device->addView(0, 1000, kOverall);
        ThreeProcessorPool pool;
        PvGsViewDrawScheduler scheduler(*device, &pool);
        scheduler.collect();
        ASSERT_TRUE(scheduler.planGroups());
        EXPECT_EQ(groupsOf(scheduler), overallLast ? (Sizes{1, 3, 3, 1, 1}) : (Sizes{1, 3, 3, 1}));
    }
}

/// A group holds no two views that overlap, and no view is drawn before one that it overlaps and that the device
/// draws before it.
TEST(PvGsViewDrawScheduler, OverlappingViewsAreNeverInOneGroupNorReordered)
{
    struct Case {
        std::vector<std::pair<int, int>> viewports;
        Sizes groups;
        std::vector<int> order;
    };
    const Case cases[] = {
        // 1 overlaps 2; 3 and 4 overlap nothing.
        {{{0, 100}, {50, 150}, {200, 300}, {400, 500}}, {1, 3, 1}, {0, 1, 3, 4, 2}},
        // 1 overlaps 2, 2 overlaps 3: 3 waits for 2, though it could go with 1.
        {{{0, 100}, {50, 150}, {120, 220}, {400, 500}}, {1, 2, 1, 1}, {0, 1, 4, 2, 3}},
        // Sharing a strip two pixels wide is no overlap.
        {{{0, 102}, {100, 200}, {198, 300}}, {1, 3}, {0, 1, 2, 3}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(&test - cases);
        const auto device = pvCreate<SideBySideDevice>();
        device->addView(0, 1000, kOverall);
        for (const auto& [left, right] : test.viewports)
            device->addView(left, right);
        ThreeProcessorPool pool;
        PvGsViewDrawScheduler scheduler(*device, &pool);
        scheduler.collect();
        ASSERT_TRUE(scheduler.planGroups());
        EXPECT_EQ(groupsOf(scheduler), test.groups);
        EXPECT_EQ(plannedOrder(*device, scheduler), test.order);
    }
}

TEST(PvGsViewDrawScheduler, WithoutAPoolOrWithOneThreadEveryViewIsDrawnInOrderOnTheCallingThread)
{
    const auto device = pvCreate<SideBySideDevice>();
    for (int view = 0; view < 4; ++view)
        device->addView(view * 200, view * 200 + 100);
    PvGsViewDrawScheduler alone(*device, nullptr);
    alone.collect();
    EXPECT_FALSE(alone.planGroups());
    alone.drawViews();
    device->setValid(true);
    for (const auto& view : device->views())
        EXPECT_TRUE(view->isValid());

    device->invalidate();
    device->setThreading(PvGsDevice::Threading::Regeneration, false);
    ThreeProcessorPool pool;
    PvGsViewDrawScheduler oneThread(*device, &pool);
    oneThread.collect();
    EXPECT_FALSE(oneThread.planGroups());
    oneThread.drawViews();
    EXPECT_EQ(pool.threads, 0);
}

TEST(PvGsViewDrawScheduler, DrawsEachGroupOnThreadsOfThePool)
{
    const auto device = pvCreate<SideBySideDevice>();
    device->addView(0, 1000, kOverall);
    for (int view = 0; view < 7; ++view)
        device->addView(view * 100, view * 100 + 100);
    // Invisible, it is not drawn but counts as up to date.
    device->addView(800, 900).hide();
    ThreeProcessorPool pool;
    PvGsViewDrawScheduler scheduler(*device, &pool);
    scheduler.drawViews();
    EXPECT_EQ(groupsOf(scheduler), (Sizes{1, 3, 3, 1}));
    EXPECT_EQ(pool.threads, 2 + 2);
    device->setValid(true);
    for (const auto& view : device->views())
        EXPECT_TRUE(view->isValid());
    EXPECT_FALSE(PvThreadsCounter::isMultithreaded());
}

/// A view whose drawing fails on a thread stays invalid, the rest of its group is drawn, and the failure reaches
/// the caller once the group has ended.
TEST(PvGsViewDrawScheduler, AFailureInADrawingThreadReachesTheCallerAfterItsGroup)
{
    for (const int failing : {0, 2}) {
        SCOPED_TRACE(failing);
        const auto device = pvCreate<SideBySideDevice>();
        for (int view = 0; view < 3; ++view) {
            if (view == failing)
                device->addFailingView(view * 200, view * 200 + 100);
            else
                device->addView(view * 200, view * 200 + 100);
        }
        ThreeProcessorPool pool;
        PvGsViewDrawScheduler scheduler(*device, &pool);
        EXPECT_PV_ERROR(scheduler.drawViews(), PvResult::NotApplicable);
        EXPECT_EQ(pool.threads, 2);
        device->setValid(true);
        for (int view = 0; view < 3; ++view)
            EXPECT_EQ(device->views()[view]->isValid(), view != failing) << view;
        EXPECT_FALSE(PvThreadsCounter::isMultithreaded());
    }
}

/// A thread that cannot start fails its group: the failure reaches the caller once the thread that did start has
/// drawn its view, the views left undrawn stay invalid, and the count of threads is back down.
TEST(PvGsViewDrawScheduler, AThreadThatCannotStartFailsItsGroupAndTheThreadsCountGoesBackDown)
{
    const auto device = pvCreate<SideBySideDevice>();
    for (int view = 0; view < 3; ++view)
        device->addView(view * 200, view * 200 + 100);
    SecondThreadFailsPool pool;
    PvGsViewDrawScheduler scheduler(*device, &pool);
    EXPECT_THROW(scheduler.drawViews(), std::system_error);
    EXPECT_EQ(pool.threads, 2);
    EXPECT_FALSE(PvThreadsCounter::isMultithreaded());
    device->setValid(true);
    EXPECT_FALSE(device->views()[0]->isValid()) << "the calling thread's view";
    EXPECT_TRUE(device->views()[1]->isValid()) << "drawn by the thread that started";
    EXPECT_FALSE(device->views()[2]->isValid());
}
