#include "kernel/gs/model/PvGsMtContext.h"

#include "kernel/gs/model/PvGsBaseModel.h"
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
#include "tests/kernel/gs/RegenThreadPool.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>

namespace {

using Kind = RecordedPrimitive::Kind;
using Points = std::vector<PvGePoint3d>;

constexpr std::size_t kChildren = 40;

struct WarningServices : PvRxSystemServices {
    std::vector<PvString> warnings;
    void warning(PvStringView text) override { warnings.emplace_back(text); }
};

/// Its regeneration may be aborted on every thread but the one that made it.
struct ContextOfOneThread : TestContext {
    bool abortsElsewhere = false;
    const std::thread::id own = std::this_thread::get_id();
    bool regenAbort() const override { return abortsElsewhere && std::this_thread::get_id() != own; }
};

/// A block of lines in a view that regenerates on the threads of the system's pool, with vectorizers that only
/// record lent by the view. Each line notes the thread that drew it.
class PvGsMtContextTest : public testing::Test
{
protected:
    PvGsMtContextTest()
    {
        pvRuntimeInitialize(services);
        startRegenThreadPool(kThreads);
        device->hasMetafiles = true;
        device->regenCopies = kThreads - 1;
        device->setThreading(PvGsDevice::Threading::Regeneration);
        device->setUserGiContext(&context);
        view.setUserGiContext(&context);
        for (std::size_t at = 0; at < kChildren; ++at) {
            children.push_back(pvCreate<TestDrawable>([this, at](PvGiWorldDraw& draw) {
                drawnOn[at] = std::this_thread::get_id();
                if (onDraw)
                    onDraw(at);
                if (notesRegenType)
                    noteViewFacts(draw, PvGiViewDependency::RegenType);
                // Long enough that no thread takes every line before the others start.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                const auto x = static_cast<double>(at);
                draw.geometry().polyline(Points{{x, 0, 0}, {x + 0.5, 0, 0}});
            }));
        }
        block->drawWorld = [this](PvGiWorldDraw& draw) {
            for (const PvSmartPtr<TestDrawable>& child : children)
                draw.geometry().draw(*child);
        };
        view.add(*block, model.get());
    }
    ~PvGsMtContextTest() override
    {
        device.reset();
        model.reset();
        stopRegenThreadPool();
        pvRuntimeUninitialize();
    }

    /// The starts of the lines as the view displayed them.
    std::vector<double> redraw()
    {
        view.drawn.primitives.clear();
        view.invalidate();
        device->update();
        std::vector<double> starts;
        for (const RecordedPrimitive& piece : view.drawn.primitives) {
            if (piece.kind == Kind::Polyline)
                starts.push_back(piece.points.front().x);
        }
        return starts;
    }

    std::set<std::thread::id> threadsThatDrew() const { return {drawnOn.begin(), drawnOn.end()}; }

    static std::vector<double> inDrawingOrder()
    {
        std::vector<double> starts;
        for (std::size_t at = 0; at < kChildren; ++at)
            starts.push_back(static_cast<double>(at));
        return starts;
    }

    static constexpr int kThreads = 4;
    WarningServices services;
    ContextOfOneThread context;
    PvSmartPtr<PvGsBaseModel> model = pvCreate<PvGsBaseModel>();
    PvSmartPtr<RecordingDevice> device = pvCreate<RecordingDevice>();
    RecordingView& view = device->addTopView();
    PvSmartPtr<TestDrawable> block = pvCreate<TestDrawable>();
    std::vector<PvSmartPtr<TestDrawable>> children;
    std::vector<std::thread::id> drawnOn = std::vector<std::thread::id>(kChildren);
    std::function<void(std::size_t)> onDraw;
    /// The children record again when the view's regeneration type changes, with the list kept.
    bool notesRegenType = false;
};

TEST_F(PvGsMtContextTest, TheChildrenRecordOnSeveralThreadsAndPlayInDrawingOrder)
{
    EXPECT_EQ(redraw(), inDrawingOrder());
    EXPECT_EQ(model->recordingCount(), kChildren);
    const std::set<std::thread::id> threads = threadsThatDrew();
    EXPECT_GE(threads.size(), 2U);
    EXPECT_LE(threads.size(), static_cast<std::size_t>(kThreads));
    EXPECT_FALSE(threads.contains(std::this_thread::get_id())) << "the calling thread serves the others";
    EXPECT_EQ(redraw(), inDrawingOrder()) << "played from the cache";
    EXPECT_EQ(model->recordingCount(), kChildren);
}

/// What may depend on the viewport is left to the thread of the view's own vectorizer, which then takes no share of
/// the rest when it has half a share or more of such children.
TEST_F(PvGsMtContextTest, ChildrenThatDependOnTheViewportRecordOnTheThreadOfTheViewsVectorizer)
{
    for (const std::size_t every : {std::size_t{1}, std::size_t{2}}) {
        SCOPED_TRACE(every);
        const auto dependsOnViewport = [every](std::size_t at) { return at % every == 0; };
        // The nodes take the flag as they are made.
        model = pvCreate<PvGsBaseModel>();
        view.eraseAll();
        for (std::size_t at = 0; at < kChildren; ++at) {
            children[at]->supportFlags.set(PvGiDrawSupport::SharedViewportGraphics, !dependsOnViewport(at));
        }
        view.add(*block, model.get());
        EXPECT_EQ(redraw(), inDrawingOrder());
        std::set<std::thread::id> dependent;
        std::set<std::thread::id> shared;
        for (std::size_t at = 0; at < kChildren; ++at)
            (dependsOnViewport(at) ? dependent : shared).insert(drawnOn[at]);
        ASSERT_EQ(dependent.size(), 1U);
        EXPECT_FALSE(dependent.contains(std::this_thread::get_id()));
        EXPECT_FALSE(shared.contains(*dependent.begin()));
        if (every == 2) {
            EXPECT_GE(shared.size(), 2U);
        }
    }
}

TEST_F(PvGsMtContextTest, OnOneThreadOrWithoutFurtherVectorizersTheCallingThreadRecordsAll)
{
    const struct {
        const char* name;
        bool onThreads;
        int copies;
    } cases[] = {{"one thread", false, kThreads - 1}, {"no vectorizer lent", true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        device->setThreading(PvGsDevice::Threading::Regeneration, c.onThreads);
        device->regenCopies = c.copies;
        model->invalidateAll();
        EXPECT_EQ(redraw(), inDrawingOrder());
        EXPECT_EQ(threadsThatDrew(), std::set{std::this_thread::get_id()});
    }
}

TEST_F(PvGsMtContextTest, WhatAWorkerMustNotDoItselfRunsOnTheCallingThread)
{
    std::vector<std::thread::id> ranOn(kChildren);
    std::vector<std::uint8_t> failed(kChildren);
    onDraw = [&](std::size_t at) {
        pvThreadsCounter().executeMainThreadAction([&] { ranOn[at] = std::this_thread::get_id(); }, true);
        try {
            pvGsRunOnMainThread([] { throw PvError(PvResult::InvalidInput); });
        } catch (const PvError& error) {
            failed[at] = error.code() == PvResult::InvalidInput ? 1 : 0;
        }
    };
    EXPECT_EQ(redraw(), inDrawingOrder());
    EXPECT_EQ(std::set<std::thread::id>(ranOn.begin(), ranOn.end()), std::set{std::this_thread::get_id()});
    EXPECT_EQ(std::count(failed.begin(), failed.end(), 1), static_cast<std::ptrdiff_t>(kChildren))
        << "the request's failure comes back to the worker";
    EXPECT_GE(threadsThatDrew().size(), 2U);
}

/// The calling thread does its own work each time a job wakes it, while that job waits for it, besides serving the
/// jobs' requests, and once more after every job has ended.
TEST_F(PvGsMtContextTest, TheCallingThreadWorksBetweenRequestsWhileTheJobsRun)
{
    constexpr std::size_t kJobs = 3;
    std::atomic<std::size_t> woken = 0;
    std::atomic<std::size_t> seen = 0;
    std::atomic<std::size_t> released = 0;
    std::atomic<std::size_t> ended = 0;
    std::set<std::thread::id> workedOn;
    std::set<std::thread::id> requestsOn;
    std::size_t endedAtLastWork = 0;
    std::vector<std::function<void()>> jobs;
    for (std::size_t job = 0; job < kJobs; ++job) {
        jobs.emplace_back([&] {
            const std::size_t wake = ++woken;
            pvGsWakeRegenCaller();
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (seen.load() < wake && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            if (seen.load() >= wake)
                ++released;
            pvGsRunOnMainThread([&] { requestsOn.insert(std::this_thread::get_id()); });
            ++ended;
        });
    }
    const PvSmartPtr<PvGsMtServices> services = PvGsMtServices::instance();
    ASSERT_TRUE(services);
    pvGsRunRegenThreads(services->service(), jobs, {}, [&] {
        workedOn.insert(std::this_thread::get_id());
        seen = woken.load();
        endedAtLastWork = ended.load();
    });
    EXPECT_EQ(released.load(), kJobs) << "each job went on once the calling thread had seen it wake";
    EXPECT_EQ(endedAtLastWork, kJobs) << "the last work comes after every job";
    EXPECT_EQ(workedOn, std::set{std::this_thread::get_id()});
    EXPECT_EQ(requestsOn, std::set{std::this_thread::get_id()});
}

/// The first thread lists the children and leaves out those that lie outside the view, as the calling thread does
/// when it lists them alone.
TEST_F(PvGsMtContextTest, AListMadeOnTheThreadsHoldsTheChildrenInViewAsOneThreadsDoes)
{
    notesRegenType = true;
    // The lines from 0 to 10 show.
    view.setView({5, 0, 1}, {5, 0, 0}, PvGeVector3d::kYAxis, 10, 10);
    std::map<bool, std::set<std::size_t>> updated;
    for (const bool onThreads : {false, true}) {
        SCOPED_TRACE(onThreads);
        device->setThreading(PvGsDevice::Threading::Regeneration, onThreads);
        model = pvCreate<PvGsBaseModel>();
        view.eraseAll();
        view.add(*block, model.get());
        // The nodes learn where they lie; then each records again, and the list is made anew.
        redraw();
        model->invalidateViewports(view, PvGiViewDependency::RegenType);
        model->onModified(*block);
        drawnOn.assign(kChildren, {});
        const std::vector<double> shown = redraw();
        for (std::size_t at = 0; at < kChildren; ++at) {
            if (drawnOn[at] != std::thread::id())
                updated[onThreads].insert(at);
        }
        EXPECT_FALSE(shown.empty());
    }
    EXPECT_LT(updated[false].size(), kChildren) << "some lie outside";
    EXPECT_FALSE(updated[false].empty());
    EXPECT_EQ(updated[true], updated[false]);
}

/// A run whose threads left children unprocessed is no picture short of them: the calling thread records them.
TEST_F(PvGsMtContextTest, ChildrenThatTheThreadsLeftAreRecordedByTheCallingThreadWithAWarning)
{
    // The first thread lists the children, and would stop with the others.
    notesRegenType = true;
    EXPECT_EQ(redraw(), inDrawingOrder());
    context.abortsElsewhere = true;
    model->invalidateViewports(view, PvGiViewDependency::RegenType);
    drawnOn.assign(kChildren, {});
    EXPECT_EQ(redraw(), inDrawingOrder());
    EXPECT_EQ(threadsThatDrew(), std::set{std::this_thread::get_id()});
    ASSERT_EQ(services.warnings.size(), 1U);
    EXPECT_EQ(services.warnings[0],
              u"Incomplete MT update: 40 entities are not processed. Top level nodes: 40, processed: 0. \n");
}

/// A run straight from its context, over children that only count their updates.
class PvGsMtContextRunTest : public PvGsMtContextTest
{
protected:
    // As the view's own pass has before it regenerates: its copies then read the matrices that it keeps.
    PvGsMtContextRunTest() { view.viewingMatrix(); }

    struct Children final : PvGsMtNodeList {
        std::size_t size() const override { return kChildren; }
        bool isSingleThread(std::size_t) const override { return false; }
    };

    std::unique_ptr<PvGsMtContext> makeRun(PvGsMtContext::UpdateChild update)
    {
        return PvGsMtContext::create(root, children, std::move(update));
    }

    PvGsContainerNode container{*model, *block};
    PvGsUpdateContext update{container, view};
    PvGsBaseVectorizer vectorizer{view};
    PvGsThreadUpdateContext root{vectorizer, update};
    const Children children{};
    std::array<std::atomic<int>, kChildren> updates{};
};

TEST_F(PvGsMtContextRunTest, WorkThatWaitedOnAThreadOfNoEntryIsStillRunAndTheFailureWarnedOfOnce)
{
    const std::unique_ptr<PvGsMtContext> threads =
        makeRun([this](std::size_t order, PvGsThreadUpdateContext&) { ++updates[order]; });
    ASSERT_TRUE(threads);
    PvGsBaseVectorizer stranger(view);
    PvGsThreadUpdateContext unregistered(stranger, update);
    update.setMtContext(threads.get());
    for (int state = 0; state < 2; ++state) {
        const auto waiting = pvCreate<PvGsUpdateState>(unregistered);
        waiting->addPendingItem(
            pvCreate<PvGsMtQueueNodes>(children, PvSmartPtr<PvGsUpdateState>(&update.root()), 0, 1, true));
    }
    ASSERT_EQ(services.warnings.size(), 1U) << "once for the run";
    EXPECT_TRUE(services.warnings[0].contains(u"Invalid index")) << services.warnings[0].toUtf8();

    threads->run();
    EXPECT_EQ(updates[0], 3) << "the first child as distributed, then for each state that it waited for";
    for (std::size_t order = 1; order < kChildren; ++order)
        EXPECT_EQ(updates[order], 1) << order;
}

/// A child that leaves a level and then, on its way up, a level around it, as a block spread over the threads inside
/// another does, goes on where it stands, with what it pushed there, though the inner level, which by then no job
/// holds, finishes as the outer one takes its place. The child is updated again once the outer level has finished.
TEST_F(PvGsMtContextRunTest, AChildThatLeavesALevelAroundOneThatItLeftGoesOnWhereItStands)
{
    PvGsMtContext* run = nullptr;
    bool leftBoth = false;
    bool innerFinished = false;
    const PvGsUpdateState* stoodAt = nullptr;
    const PvGsUpdateState* outerLevel = nullptr;
    double movedX = 0;
    const std::unique_ptr<PvGsMtContext> threads = makeRun([&](std::size_t order, PvGsThreadUpdateContext& thread) {
        if (++updates[order] != 1 || order != 0)
            return;
        PvGsUpdateState& start = thread.current();
        const auto outer = PvSmartPtr<PvGsUpdateState>::adopt(new PvGsUpdateState(thread));
        outerLevel = outer.get();
        thread.switchTo(*outer);
        {
            // The inner level lies below a level of the child's own, such as that of a definition that it records.
            const auto between = PvSmartPtr<PvGsUpdateState>::adopt(new PvGsUpdateState(thread));
            auto wayDown = std::make_unique<PvGsStackRecorder>();
            wayDown->recordPushTransform(PvGeMatrix3d::translation({2, 0, 0}));
            between->setRecorder(std::move(wayDown));
            thread.switchTo(*between);
            const auto inner = PvSmartPtr<PvGsUpdateState>::adopt(new PvGsUpdateState(thread));
            inner->addCallback([&](PvGsUpdateState&) { innerFinished = true; });
            thread.switchTo(*inner);
            leftBoth = run->leaveLevel(thread, *inner);
            thread.switchTo(*outer);
        }
        PvGsBaseVectorizer& drawing = thread.vectorizer();
        drawing.pushModelTransform(PvGeMatrix3d::translation({5, 0, 0}));
        leftBoth = run->leaveLevel(thread, *outer) && leftBoth;
        stoodAt = &thread.current();
        movedX = drawing.currentModelToWorld().translation().x;
        drawing.popModelTransform();
        thread.switchTo(start);
    });
    ASSERT_TRUE(threads);
    run = threads.get();
    threads->run();
    EXPECT_TRUE(leftBoth);
    EXPECT_TRUE(innerFinished);
    EXPECT_EQ(stoodAt, outerLevel);
    EXPECT_EQ(movedX, 5);
    EXPECT_EQ(updates[0], 2) << "once more after the outer level";
    for (std::size_t order = 1; order < kChildren; ++order)
        EXPECT_EQ(updates[order], 1) << order;
}

TEST_F(PvGsMtContextRunTest, OfThreadsThatFailTheFirstErrorPassesOnAndEachOtherThatDiffersIsWarnedOf)
{
    std::atomic<int> begun = 0;
    const std::unique_ptr<PvGsMtContext> threads = makeRun([&](std::size_t, PvGsThreadUpdateContext& thread) {
        // Every thread fails at its first child, once all are in theirs (a failure ends the others' work): the first
        // thread with an error of its own, the others alike.
        ++begun;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (begun.load() < kThreads && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        throw std::runtime_error(thread.vectorizer().threadIndex() == 0 ? "first thread" : "other thread");
    });
    ASSERT_TRUE(threads);
    ASSERT_GE(threads->threadCount(), 3U) << "two others that fail alike";
    std::string passed;
    try {
        threads->run();
    } catch (const std::runtime_error& error) {
        passed = error.what();
    }
    ASSERT_TRUE(passed == "first thread" || passed == "other thread") << passed;
    const PvString other = PvString::fromUtf8(passed == "first thread" ? "other thread" : "first thread");
    ASSERT_EQ(services.warnings.size(), 1U) << "the other error, once";
    EXPECT_EQ(services.warnings[0], PvString(u"Another thread of the regeneration failed too: ") + other);
}

TEST_F(PvGsMtContextTest, WithoutARegenerationOnThreadsARequestRunsAtOnce)
{
    bool ran = false;
    pvGsRunOnMainThread([&] { ran = true; });
    EXPECT_TRUE(ran);
}

} // namespace
