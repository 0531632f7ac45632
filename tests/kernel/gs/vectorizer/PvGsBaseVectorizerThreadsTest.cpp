// A view that regenerates a model space of many entities on several threads warns of each drawable that could not be
// drawn once, as one thread does, whichever thread met it and however often.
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

class PvGsBaseVectorizerThreadsTest : public testing::Test
{
protected:
    PvGsBaseVectorizerThreadsTest()
    {
        pvRuntimeInitialize(services);
        PvGiContext::classDescriptor()->addExtension(PvGiIndirectEntityAccessor::classDescriptor(), references);
        startRegenThreadPool(kThreads);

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
        space = persistent(pvCreate<TestDrawable>(
            [this](PvGiWorldDraw& draw) {
                for (const PvSmartPtr<TestDrawable>& entity : entities)
                    draw.geometry().draw(*entity);
            },
            PvGiAttribute::Container));
    }
    ~PvGsBaseVectorizerThreadsTest() override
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

    WarningServices services;
    HandledContext context;
    PvSmartPtr<TestReferences> references = pvCreate<TestReferences>();
    PvSmartPtr<TestDrawable> member;
    std::vector<PvSmartPtr<TestDrawable>> entities;
    PvSmartPtr<TestDrawable> space;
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

/// Through the node cache the threads take the entities as they come, and each failing drawable is still named once.
TEST_F(PvGsBaseVectorizerThreadsTest, EachFailingDrawableIsWarnedOfOnceThroughTheCache)
{
    Drawn alone = draw(1, true);
    EXPECT_EQ(alone.threads, 0U);
    EXPECT_EQ(alone.warnings.size(), std::size(kFailing) + 1);
    Drawn spread = draw(kThreads, true);
    EXPECT_GE(spread.threads, 2U);
    std::ranges::sort(alone.warnings);
    std::ranges::sort(spread.warnings);
    EXPECT_EQ(spread.warnings, alone.warnings);
}

} // namespace
