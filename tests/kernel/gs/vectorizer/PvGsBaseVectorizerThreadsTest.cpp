// A view that regenerates a model space of many entities on several threads warns of each drawable that could not be
// drawn once, as one thread does, whichever thread met it and however often. It holds about what one thread holds,
// times the threads, of what they recorded: shown as it records, the runs go to the calling thread in pieces that it
// plays as they come, in drawing order; a scene measured before it is shown is dropped once it grows past what a view
// may hold, and recorded again to be shown.
#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"

#include "kernel/gs/model/PvGsBaseModel.h"
#include "kernel/gs/model/PvGsMtServices.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/modules/PvRuntime.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"
#include "kernel/runtime/threads/PvThreadPool.h"
#include "tests/kernel/gi/TestDrawables.h"
#include "tests/kernel/gs/RecordingDevice.h"
#include "tests/kernel/gs/RegenThreadPool.h"
#include "tests/kernel/gs/RegenerationThreadsSeen.h"
#include "tests/kernel/gs/model/TestReferences.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <map>
#include <mutex>

namespace {

using Points = std::vector<PvGePoint3d>;

constexpr std::size_t kEntities = 600;
constexpr int kThreads = 4;
/// The entities that fail to draw themselves.
constexpr std::size_t kFailing[] = {3, 151, 152, 302, 455, 599};
/// Those that draw a block whose one member fails, in both runs.
constexpr std::size_t kReferences[] = {10, 160, 310, 460, 470};
/// The handle of the block's failing member.
constexpr std::uint64_t kMemberHandle = 0xBAD;
/// As the vectorizer has them: the size of a piece that a view shown as it records plays, of the recordings of a
/// scene that a view may hold, of a run that a thread draws ahead of the one playing and of what the runs may hold
/// unplayed for each thread.
constexpr std::size_t kLargestRecordingShown = std::size_t{4} << 20;
constexpr std::size_t kLargestSceneHeld = std::size_t{256} << 20;
constexpr std::size_t kLargestRunAhead = 2 * kLargestRecordingShown;
constexpr std::size_t kLargestUnplayedPerThread = 2 * kLargestRunAhead;
/// Each of that many entities draws one line, which a recording counts for this many bytes: a piece holds 64 lines,
/// the whole view 256 pieces.
constexpr std::size_t kManyEntities = 16384;
constexpr std::size_t kBytesPerLine = std::size_t{64} << 10;

struct WarningServices : PvRxSystemServices {
    std::mutex lock;
    std::vector<std::string> warnings;
    void warning(PvStringView text) override
    {
        const std::lock_guard held(lock);
        warnings.push_back(PvString(text).toUtf8());
    }
};

/// Opened from any thread; every drawable has a handle.
struct HandledContext : TestContext {
    std::map<PvDbStub*, std::uint64_t> handles;
    PvSmartPtr<PvGiDrawable> openDrawable(PvDbStub* id) override { return reinterpret_cast<TestDrawable*>(id); }
    std::uint64_t idToHandle(PvDbStub* id) const override
    {
        const auto found = handles.find(id);
        return found == handles.end() ? 0 : found->second;
    }
};

std::string failureOf(std::uint64_t handle)
{
    return PvString(pvFormat(u"Object %X could not be drawn: ", handle)).toUtf8();
}

/// The runtime, the references of a drawing and the system's pool of threads, around a model space of entities that
/// the drawing's objects are.
class RegenOnThreadsTest : public testing::Test
{
protected:
    RegenOnThreadsTest()
    {
        pvRuntimeInitialize(services);
        PvGiContext::classDescriptor()->addExtension(PvGiIndirectEntityAccessor::classDescriptor(), references);
        startRegenThreadPool(kThreads);
    }
    ~RegenOnThreadsTest() override
    {
        stopRegenThreadPool();
        PvGiContext::classDescriptor()->removeExtension(PvGiIndirectEntityAccessor::classDescriptor());
        pvRuntimeUninitialize();
    }

    static PvSmartPtr<TestDrawable> persistent(PvSmartPtr<TestDrawable> drawable)
    {
        drawable->persistent = true;
        return drawable;
    }

    /// The model space draws the entities in order.
    void makeSpace()
    {
        space = persistent(pvCreate<TestDrawable>(
            [this](PvGiWorldDraw& draw) {
                for (const PvSmartPtr<TestDrawable>& entity : entities)
                    draw.geometry().draw(*entity);
            },
            PvGiAttribute::Container));
    }

    WarningServices services;
    PvSmartPtr<TestReferences> references = pvCreate<TestReferences>();
    std::vector<PvSmartPtr<TestDrawable>> entities;
    PvSmartPtr<TestDrawable> space;
};

class PvGsBaseVectorizerThreadsTest : public RegenOnThreadsTest
{
protected:
    PvGsBaseVectorizerThreadsTest()
    {
        member = persistent(pvCreate<TestDrawable>([](PvGiWorldDraw&) { throw PvError(PvResult::InvalidInput); }));
        context.handles[member->id()] = kMemberHandle;
        const PvSmartPtr<TestDrawable> block = persistent(pvCreate<TestDrawable>(
            [this](PvGiWorldDraw& draw) { draw.geometry().draw(*member); }, PvGiAttribute::Container));
        for (std::size_t at = 0; at < kEntities; ++at) {
            const auto x = static_cast<double>(at);
            const bool fails = std::ranges::find(kFailing, at) != std::end(kFailing);
            const bool refers = std::ranges::find(kReferences, at) != std::end(kReferences);
            entities.push_back(persistent(pvCreate<TestDrawable>([=](PvGiWorldDraw& draw) {
                if (fails)
                    throw PvError(PvResult::NotImplementedYet);
                if (refers)
                    draw.geometry().draw(*block);
                draw.geometry().polyline(Points{{x, 0, 0}, {x + 0.5, 0, 0}});
            })));
            context.handles[entities.back()->id()] = 0x100 + at;
        }
        makeSpace();
    }

    struct Drawn {
        std::vector<std::string> warnings;
        std::size_t threads = 0;
        std::size_t lines = 0;
    };

    /// The model space, measured and drawn twice on as many threads and through the node cache or not: what was
    /// warned of and how many threads drew it.
    Drawn draw(int threads, bool throughCache)
    {
        const PvSmartPtr<RecordingDevice> device = pvCreate<RecordingDevice>();
        device->hasMetafiles = true;
        device->keepsRecordings = true;
        device->regenCopies = threads - 1;
        device->setThreading(PvGsDevice::Threading::Regeneration);
        device->setUserGiContext(&context);
        RecordingView& view = device->addTopView();
        view.setUserGiContext(&context);
        view.setView({300, 0, 1}, {300, 0, 0}, PvGeVector3d::kYAxis, 1000, 1000);
        const PvSmartPtr<PvGsBaseModel> model = throughCache ? pvCreate<PvGsBaseModel>() : nullptr;
        view.add(*space, model.get());
        services.warnings.clear();
        const RegenerationThreadsSeen seen;
        for (int pass = 0; pass < 2; ++pass) {
            view.drawn.primitives.clear();
            view.invalidate();
            // Measured for a fit, as a conversion does, then drawn.
            view.viewExtents();
            device->update();
        }
        return {services.warnings, seen.largestGroup, view.drawn.primitives.size()};
    }

    HandledContext context;
    PvSmartPtr<TestDrawable> member;
};

/// Each failing drawable is named once, in drawing order, on four threads as on one: the entities that fail and the
/// block member that fails under references in every run.
TEST_F(PvGsBaseVectorizerThreadsTest, EachFailingDrawableIsWarnedOfOnceInDrawingOrder)
{
    std::vector<std::string> expected;
    for (const std::size_t at : kFailing) {
        if (at > kReferences[0] && std::ranges::find(expected, failureOf(kMemberHandle)) == expected.end())
            expected.push_back(failureOf(kMemberHandle));
        expected.push_back(failureOf(0x100 + at));
    }
    std::vector<testing::Matcher<std::string>> inOrder;
    for (const std::string& start : expected)
        inOrder.push_back(testing::StartsWith(start));

    const Drawn alone = draw(1, false);
    EXPECT_EQ(alone.threads, 0U);
    EXPECT_THAT(alone.warnings, testing::ElementsAreArray(inOrder));
    const Drawn spread = draw(kThreads, false);
    // Six hundred entities make two runs of at least the least that a thread takes.
    EXPECT_EQ(spread.threads, 2U);
    EXPECT_EQ(spread.warnings, alone.warnings);
    EXPECT_EQ(spread.lines, alone.lines);
}

/// Through the node cache the threads take the entities as they come, and each failing drawable is still named once,
/// in drawing order: a drawing without a host holds its warnings as one with a host does.
TEST_F(PvGsBaseVectorizerThreadsTest, EachFailingDrawableIsWarnedOfOnceInDrawingOrderThroughTheCache)
{
    const Drawn alone = draw(1, true);
    EXPECT_EQ(alone.threads, 0U);
    EXPECT_EQ(alone.warnings.size(), std::size(kFailing) + 1);
    const Drawn spread = draw(kThreads, true);
    EXPECT_GE(spread.threads, 2U);
    EXPECT_EQ(spread.warnings, alone.warnings);
}

class PvGsShownOnThreadsTest : public RegenOnThreadsTest
{
protected:
    PvGsShownOnThreadsTest()
    {
        for (std::size_t at = 0; at < kManyEntities; ++at) {
            const auto x = static_cast<double>(at);
            entities.push_back(persistent(pvCreate<TestDrawable>([=](PvGiWorldDraw& draw) {
                draw.geometry().polyline(Points{{x, 0, 0}, {x + 0.5, 0, 0}});
            })));
        }
        makeSpace();
    }

    struct Drawn {
        /// The starts of the lines played, in order.
        std::vector<double> lines;
        /// The most lines that the ended recordings held at once.
        std::size_t mostHeld = 0;
        std::size_t threads = 0;
        std::size_t framesSetUp = 0;
    };

    /// The model space drawn once, shown as it records or, where the projection needs the scene, once it is measured.
    Drawn draw(int threads, bool needsScene)
    {
        const PvSmartPtr<RecordingDevice> device = pvCreate<RecordingDevice>();
        device->hasMetafiles = true;
        device->hasOwnDepthRange = true;
        device->needsScene = needsScene;
        device->bytesPerRecordedPrimitive = kBytesPerLine;
        // One more than the threads, which the first thread draws on while the view's own plays.
        device->regenCopies = threads > 1 ? threads : 0;
        device->setThreading(PvGsDevice::Threading::Regeneration);
        device->setUserGiContext(&context);
        RecordingView& view = device->addTopView();
        view.setUserGiContext(&context);
        view.setView({0, 0, 1}, {0, 0, 0}, PvGeVector3d::kYAxis, 2.0 * kManyEntities, 2.0 * kManyEntities);
        view.add(*space, nullptr);
        const RegenerationThreadsSeen seen;
        device->update();
        Drawn drawn{.mostHeld = view.held->most.load(),
                    .threads = seen.largestGroup,
                    .framesSetUp = view.extentsOfFrames.size()};
        for (const RecordedPrimitive& primitive : view.drawn.primitives)
            drawn.lines.push_back(primitive.points.front().x);
        return drawn;
    }

    static std::vector<double> drawingOrder()
    {
        std::vector<double> starts;
        for (std::size_t at = 0; at < kManyEntities; ++at)
            starts.push_back(static_cast<double>(at));
        return starts;
    }

    HandledContext context;
};

/// One thread holds a piece at a time. The threads hold what each draws ahead of the run playing and what they
/// handed over that has not played, each so much for each thread; every line plays once, in order.
TEST_F(PvGsShownOnThreadsTest, ShownViewHoldsAboutWhatEachThreadDrawsAhead)
{
    const Drawn alone = draw(1, false);
    EXPECT_EQ(alone.threads, 0U);
    EXPECT_EQ(alone.lines, drawingOrder());
    EXPECT_LE(alone.mostHeld, kLargestRecordingShown / kBytesPerLine + 1);

    const Drawn spread = draw(kThreads, false);
    EXPECT_EQ(spread.threads, static_cast<std::size_t>(kThreads));
    EXPECT_EQ(spread.lines, drawingOrder());
    const std::size_t heldPerThread = kLargestUnplayedPerThread + kLargestRunAhead + kLargestRecordingShown;
    EXPECT_LE(spread.mostHeld, kThreads * heldPerThread / kBytesPerLine);
}

/// A scene too large to hold is dropped as the threads measure it, as on one thread, once what they recorded
/// together passes what a view may hold; it is recorded again, shown, and set up in one frame.
TEST_F(PvGsShownOnThreadsTest, SceneTooLargeToHoldIsDroppedOnThreadsToo)
{
    for (const int threads : {1, kThreads}) {
        SCOPED_TRACE(threads);
        const Drawn drawn = draw(threads, true);
        EXPECT_EQ(drawn.lines, drawingOrder());
        EXPECT_EQ(drawn.framesSetUp, 1U);
        // Each thread counts what it recorded in pieces, the last counted as its run ends.
        EXPECT_LE(drawn.mostHeld, (kLargestSceneHeld + threads * 2 * kLargestRecordingShown) / kBytesPerLine);
    }
}

} // namespace
