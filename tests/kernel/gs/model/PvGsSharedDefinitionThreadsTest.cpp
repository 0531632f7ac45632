#include "kernel/gs/model/PvGsBlockReferenceNodeImpl.h"

#include "kernel/gs/model/PvGsBaseModel.h"
#include "kernel/gs/model/PvGsBlockNode.h"
#include "kernel/gs/model/PvGsBlockReferenceNode.h"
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
#include "tests/kernel/gs/model/TestReferences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace {

using Kind = RecordedPrimitive::Kind;
using Points = std::vector<PvGePoint3d>;

struct WarningServices : PvRxSystemServices {
    std::mutex lock;
    std::vector<PvString> warnings;
    void warning(PvStringView text) override
    {
        const std::lock_guard held(lock);
        warnings.emplace_back(text);
    }
};

/// Stopped from any thread, and opened by any; a drawable given a handle has it.
struct ThreadedContext : TestContext {
    std::atomic<bool> stopped = false;
    std::map<PvDbStub*, std::uint64_t> handles;
    bool regenAbort() const override { return stopped.load(); }
    PvSmartPtr<PvGiDrawable> openDrawable(PvDbStub* id) override { return reinterpret_cast<TestDrawable*>(id); }
    std::uint64_t idToHandle(PvDbStub* id) const override
    {
        const auto found = handles.find(id);
        return found == handles.end() ? 0 : found->second;
    }
};

/// References to shared blocks in a container that regenerates on the threads of the system's pool, on a device
/// that shares blocks. The blocks' lines take long to draw, so that threads meet a definition while another records
/// it.
class PvGsSharedDefinitionThreadsTest : public testing::Test
{
protected:
    PvGsSharedDefinitionThreadsTest()
    {
        pvRuntimeInitialize(services);
        PvGiContext::classDescriptor()->addExtension(PvGiIndirectEntityAccessor::classDescriptor(), references);
        startRegenThreadPool(kThreads);
        device->hasMetafiles = true;
        device->placesMetafiles = true;
        device->setOptions(PvGsDevice::Option::BlocksCache);
        device->regenCopies = kThreads - 1;
        device->setThreading(PvGsDevice::Threading::Regeneration);
        device->setUserGiContext(&context);
        view.setUserGiContext(&context);
        // Wide enough for every reference.
        view.setView({200, 0, 1}, {200, 0, 0}, PvGeVector3d::kYAxis, 1000, 1000);
        container->drawWorld = [this](PvGiWorldDraw& draw) {
            for (const PvSmartPtr<TestDrawable>& child : children)
                draw.geometry().draw(*child);
        };
        view.add(*container, model.get());
    }
    ~PvGsSharedDefinitionThreadsTest() override
    {
        device.reset();
        model.reset();
        stopRegenThreadPool();
        PvGiContext::classDescriptor()->removeExtension(PvGiIndirectEntityAccessor::classDescriptor());
        pvRuntimeUninitialize();
    }

    /// A block of lines from each start, one unit long; each drawing of a line is counted in `draws`.
    PvSmartPtr<TestDrawable> blockOf(std::initializer_list<double> starts, std::atomic<int>& draws,
                                     std::vector<PvSmartPtr<TestDrawable>> inner = {})
    {
        std::vector<PvSmartPtr<TestDrawable>>& members = memberLists.emplace_back(std::move(inner));
        for (const double start : starts)
            members.push_back(lineFrom(start, draws));
        return blockOver(members);
    }

    /// A block that draws the members, which may be given after it is made.
    static PvSmartPtr<TestDrawable> blockOver(const std::vector<PvSmartPtr<TestDrawable>>& members)
    {
        const PvSmartPtr<TestDrawable> block = pvCreate<TestDrawable>(
            [&members](PvGiWorldDraw& draw) {
                for (const PvSmartPtr<TestDrawable>& member : members) {
                    if (!draw.regenAbort())
                        draw.geometry().draw(*member);
                }
            },
            PvGiAttribute::Container);
        block->persistent = true;
        return block;
    }

    PvSmartPtr<TestDrawable> lineFrom(double start, std::atomic<int>& draws)
    {
        const PvSmartPtr<TestDrawable> line = pvCreate<TestDrawable>([this, start, &draws](PvGiWorldDraw& draw) {
            ++draws;
            if (onMemberDraw)
                onMemberDraw();
            std::this_thread::sleep_for(kMemberTime);
            draw.geometry().polyline(Points{{start, 0, 0}, {start + 1, 0, 0}});
        });
        line->persistent = true;
        return line;
    }

    /// An entity of that handle that fails to draw itself.
    PvSmartPtr<TestDrawable> failing(std::uint64_t handle)
    {
        const PvSmartPtr<TestDrawable> entity =
            pvCreate<TestDrawable>([](PvGiWorldDraw&) { throw PvError(PvResult::NotImplementedYet); });
        entity->persistent = true;
        context.handles[entity->id()] = handle;
        return entity;
    }

    PvSmartPtr<TestDrawable> referenceTo(const PvSmartPtr<TestDrawable>& block, double x)
    {
        const PvSmartPtr<TestDrawable> reference = pvCreate<TestDrawable>(
            [=, this](PvGiWorldDraw& draw) {
                ++referenceDraws;
                const PvGiTransformScope placed(draw.geometry(), PvGeMatrix3d::translation({x, 0, 0}));
                draw.geometry().draw(*block);
            },
            PvGiAttributes{PvGiAttribute::Entity, PvGiAttribute::Compound});
        reference->persistent = true;
        references->blockOf[reference.get()] = block.get();
        return reference;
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

    /// What one thread draws, from nothing recorded; then the model forgets it all.
    std::vector<double> drawnByOneThread()
    {
        device->setThreading(PvGsDevice::Threading::Regeneration, false);
        const std::vector<double> starts = redraw();
        model->invalidateAll();
        device->setThreading(PvGsDevice::Threading::Regeneration, true);
        return starts;
    }

    const PvGsBlockReferenceNode& nodeOf(const PvGiDrawable& reference) const
    {
        const auto* node = dynamic_cast<const PvGsBlockReferenceNode*>(model->findNode(reference));
        EXPECT_TRUE(node);
        return *node;
    }

    const PvGsSharedReferenceImpl* sharedOf(const PvGiDrawable& reference) const
    {
        const PvGsBlockReferenceNodeImpl* impl = nodeOf(reference).implementation();
        return impl && impl->isSharedReference() ? static_cast<const PvGsSharedReferenceImpl*>(impl) : nullptr;
    }

    /// No definition that a reference plays is left claimed, nor a reference held by a thread.
    void expectNothingClaimed() const
    {
        for (const PvSmartPtr<TestDrawable>& child : children) {
            const PvGsSharedReferenceImpl* shared = sharedOf(*child);
            if (!shared)
                continue;
            EXPECT_FALSE(shared->definition()->isRegenerating());
            EXPECT_FALSE(shared->definition()->waiters());
            EXPECT_FALSE(shared->definition()->regeneratingState());
            EXPECT_EQ(shared->owner(), 0u);
        }
    }

    static constexpr int kThreads = 4;
    static constexpr std::size_t kReferences = 40;
    static constexpr auto kMemberTime = std::chrono::milliseconds(5);
    /// Far longer than the threads of a busy machine take to wake, and short of a hang.
    static constexpr auto kLongestWait = std::chrono::seconds(10);

    /// The thread that goes down to a block and another that takes a share of its entities, made to meet: the thread
    /// that went down waits at the block's entities for another to take one, and the first entity drawn elsewhere
    /// waits for the thread that went down to have left the block, at most for the longest wait.
    struct LeavingTheBlock {
        std::mutex lock;
        std::condition_variable changed;
        std::optional<std::thread::id> wentDown;
        bool isBlockLeft = false;
        bool wasLeftWhileDrawn = false;
        std::size_t drawnElsewhere = 0;

        void reset()
        {
            wentDown.reset();
            isBlockLeft = false;
            wasLeftWhileDrawn = false;
            drawnElsewhere = 0;
        }
        /// In the reference's draw, before it draws its block.
        void goingDown()
        {
            const std::lock_guard held(lock);
            wentDown = wentDown.value_or(std::this_thread::get_id());
        }
        /// In the reference's draw, once its block is drawn.
        void left()
        {
            const std::lock_guard held(lock);
            if (std::this_thread::get_id() == *wentDown)
                isBlockLeft = true;
            changed.notify_all();
        }
        /// At each entity of the block; `seen` runs on the first drawn elsewhere, once it has waited.
        void atEntity(const std::function<void()>& seen = {})
        {
            std::unique_lock held(lock);
            if (std::this_thread::get_id() == *wentDown) {
                changed.wait_for(held, kLongestWait, [&] { return drawnElsewhere != 0; });
                return;
            }
            if (++drawnElsewhere != 1)
                return;
            changed.notify_all();
            wasLeftWhileDrawn = changed.wait_for(held, kLongestWait, [&] { return isBlockLeft; });
            if (seen)
                seen();
        }
    };
    WarningServices services;
    ThreadedContext context;
    PvSmartPtr<TestReferences> references = pvCreate<TestReferences>();
    PvSmartPtr<PvGsBaseModel> model = pvCreate<PvGsBaseModel>();
    PvSmartPtr<RecordingDevice> device = pvCreate<RecordingDevice>();
    RecordingView& view = device->addTopView();
    PvSmartPtr<TestDrawable> container = pvCreate<TestDrawable>();
    std::vector<PvSmartPtr<TestDrawable>> children;
    /// Those of the blocks, which draw them from here.
    std::deque<std::vector<PvSmartPtr<TestDrawable>>> memberLists;
    std::atomic<int> referenceDraws = 0;
    std::function<void()> onMemberDraw;
    /// The threads that drew a member since `waitForASecondDrawer`.
    std::set<std::thread::id> drawers;

    /// Has the first thread to draw a member wait for a second, so that a busy machine slow to wake the waiting
    /// threads still has them take their share before it has drawn them all itself.
    void waitForASecondDrawer()
    {
        drawers.clear();
        onMemberDraw = [this] {
            std::unique_lock held(m_drawersLock);
            const bool isFirst = drawers.empty();
            drawers.insert(std::this_thread::get_id());
            m_drawerJoined.notify_all();
            if (isFirst)
                m_drawerJoined.wait_for(held, kLongestWait, [this] { return drawers.size() >= 2; });
        };
    }

private:
    std::mutex m_drawersLock;
    std::condition_variable m_drawerJoined;
};

/// The references that meet the definition while one thread records it leave their work with that recording, and do
/// it again once it is done: the block is recorded once, and every reference plays it where it places it.
TEST_F(PvGsSharedDefinitionThreadsTest, ManyReferencesToOneDefinitionRecordItOnceAndWaitForIt)
{
    std::atomic<int> memberDraws = 0;
    const PvSmartPtr<TestDrawable> door = blockOf({0, 2}, memberDraws);
    for (std::size_t at = 0; at < kReferences; ++at)
        children.push_back(referenceTo(door, 10.0 * static_cast<double>(at)));
    const std::vector<double> alone = drawnByOneThread();
    ASSERT_EQ(alone.size(), 2 * kReferences);
    memberDraws = 0;
    referenceDraws = 0;
    // The recording goes on once other threads met it, however busy the machine.
    onMemberDraw = [this] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (referenceDraws < 2 * kThreads && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
    };

    EXPECT_EQ(redraw(), alone);
    EXPECT_EQ(memberDraws, 2) << "the definition was recorded by one thread, once";
    EXPECT_GT(referenceDraws, static_cast<int>(kReferences)) << "those that waited came again";
    EXPECT_TRUE(services.warnings.empty()) << "the threads did every reference, those that waited too";
    EXPECT_EQ(model->sharedDefinitionCount(), 1U);
    for (const PvSmartPtr<TestDrawable>& child : children)
        EXPECT_TRUE(sharedOf(*child)) << "a reference that waited goes on sharing";
    expectNothingClaimed();
    EXPECT_EQ(redraw(), alone) << "played from the cache";
}

/// A definition recorded inside another's recording, met by threads that record either: each is recorded once.
TEST_F(PvGsSharedDefinitionThreadsTest, NestedDefinitionsAreEachRecordedOnceOnWhicheverThreadComesFirst)
{
    std::atomic<int> knobDraws = 0;
    std::atomic<int> doorDraws = 0;
    const PvSmartPtr<TestDrawable> knob = blockOf({5}, knobDraws);
    const PvSmartPtr<TestDrawable> door = blockOf({0, 2}, doorDraws, {referenceTo(knob, 0)});
    for (std::size_t at = 0; at < kReferences; ++at)
        children.push_back(referenceTo(at % 2 == 0 ? door : knob, 10.0 * static_cast<double>(at)));
    const std::vector<double> alone = drawnByOneThread();
    knobDraws = 0;
    doorDraws = 0;

    EXPECT_EQ(redraw(), alone);
    EXPECT_EQ(knobDraws, 1);
    EXPECT_EQ(doorDraws, 2);
    EXPECT_TRUE(services.warnings.empty());
    EXPECT_EQ(model->sharedDefinitionCount(), 2U);
    expectNothingClaimed();
}

/// Stopped while a thread records the definition, the regeneration leaves nothing claimed; the reference whose
/// recording was stopped draws its own copy at the next update, and the picture is whole again.
TEST_F(PvGsSharedDefinitionThreadsTest, AnAbortMidwayReleasesTheDefinitionAndTheNextUpdateDrawsWhole)
{
    std::atomic<int> memberDraws = 0;
    const PvSmartPtr<TestDrawable> door = blockOf({0, 2, 4}, memberDraws);
    for (std::size_t at = 0; at < kReferences; ++at)
        children.push_back(referenceTo(door, 10.0 * static_cast<double>(at)));
    const std::vector<double> alone = drawnByOneThread();

    // The user stops the drawing as the first line of the block is drawn.
    onMemberDraw = [this] { context.stopped = true; };
    redraw();
    expectNothingClaimed();
    onMemberDraw = {};
    context.stopped = false;

    EXPECT_EQ(redraw(), alone);
    expectNothingClaimed();
    std::size_t ownCopies = 0;
    for (const PvSmartPtr<TestDrawable>& child : children)
        ownCopies += sharedOf(*child) ? 0 : 1;
    EXPECT_GE(ownCopies, 1U) << "the reference whose shared recording stopped";
    EXPECT_LT(ownCopies, kReferences) << "the others share a definition again";
    EXPECT_EQ(redraw(), alone);
}

/// A block of many entities that one thread meets while the others wait: the waiting threads update a share of its
/// entities each, as the thread that went down to it stood there (the reference's transform), and the block is
/// recorded once, as one thread records it. Those nested inside it that are shared are recorded by that thread
/// alone: another that meets one hands its entity back, and none draws an own copy.
TEST_F(PvGsSharedDefinitionThreadsTest, ABlocksEntitiesAreSharedOutAmongTheThreadsThatWait)
{
    std::atomic<int> knobDraws = 0;
    std::atomic<int> doorDraws = 0;
    const PvSmartPtr<TestDrawable> knob = blockOf({50}, knobDraws);
    const PvSmartPtr<TestDrawable> door =
        blockOf({0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22}, doorDraws, {referenceTo(knob, 0), referenceTo(knob, 1)});
    children.push_back(referenceTo(door, 100));
    const std::vector<double> alone = drawnByOneThread();
    ASSERT_EQ(alone.size(), 14U);
    knobDraws = 0;
    doorDraws = 0;
    waitForASecondDrawer();

    EXPECT_EQ(redraw(), alone);
    EXPECT_EQ(doorDraws, 12) << "each entity once";
    EXPECT_EQ(knobDraws, 1) << "the nested definition once, and no own copy";
    EXPECT_GE(drawers.size(), 2U) << "the waiting threads took a share";
    EXPECT_EQ(model->sharedDefinitionCount(), 2U);
    EXPECT_TRUE(services.warnings.empty());
    expectNothingClaimed();
    EXPECT_EQ(redraw(), alone) << "played from the cache";
}

/// What the entities of a block that the threads share out warn of is told in drawing order, between what the
/// entities before and after the reference warn of, as one thread tells it.
TEST_F(PvGsSharedDefinitionThreadsTest, WhatABlocksSharedOutEntitiesWarnOfIsToldInDrawingOrder)
{
    std::atomic<int> doorDraws = 0;
    std::vector<PvSmartPtr<TestDrawable>>& members = memberLists.emplace_back();
    for (int at = 0; at < 12; ++at)
        members.push_back(at % 3 == 1 ? failing(0x200 + at) : lineFrom(2 * at, doorDraws));
    children = {failing(0x101), referenceTo(blockOver(members), 100), failing(0x102)};
    // As one thread tells it; the view tells each once, so the threads draw first.
    std::vector<PvString> inDrawingOrder;
    for (const std::uint64_t handle : {0x101, 0x201, 0x204, 0x207, 0x20A, 0x102})
        inDrawingOrder.push_back(pvFormat(u"Object %X could not be drawn: Not implemented yet", handle));
    waitForASecondDrawer();

    redraw();
    EXPECT_GE(drawers.size(), 2U) << "the waiting threads took a share";
    EXPECT_EQ(services.warnings, inDrawingOrder);
}

/// The thread that went down to a block and did its share of the entities does not wait for the entity that another
/// thread still draws: it leaves the block to the threads and the reference is updated again once the block's last
/// entity is done, when it takes up what each entity recorded. Shared or drawn into its own copy, each entity is drawn
/// once, and the picture is the one that one thread draws.
TEST_F(PvGsSharedDefinitionThreadsTest, TheThreadThatWentDownToABlockGoesOnWhileAnotherDrawsItsLastEntity)
{
    // What the drawables of both rounds see, which they keep.
    std::atomic<int> doorDraws = 0;
    LeavingTheBlock meeting;
    bool wasRecordedWhileLeft = false;
    for (const bool isShared : {true, false}) {
        SCOPED_TRACE(isShared ? "shared" : "own copy");
        device->placesMetafiles = isShared;
        model->invalidateAll();
        wasRecordedWhileLeft = false;
        const PvSmartPtr<TestDrawable> door =
            blockOf({0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30}, doorDraws);
        children.push_back(pvCreate<TestDrawable>(
            [&, block = door](PvGiWorldDraw& draw) {
                meeting.goingDown();
                {
                    const PvGiTransformScope placed(draw.geometry(), PvGeMatrix3d::translation({100, 0, 0}));
                    draw.geometry().draw(*block);
                }
                meeting.left();
            },
            PvGiAttributes{PvGiAttribute::Entity, PvGiAttribute::Compound}));
        children.back()->persistent = true;
        references->blockOf[children.back().get()] = door.get();
        const std::vector<double> alone = drawnByOneThread();
        ASSERT_EQ(alone.size(), 16U);
        doorDraws = 0;
        meeting.reset();
        onMemberDraw = [&] {
            meeting.atEntity([&] {
                const PvGsSharedReferenceImpl* const shared = sharedOf(*children.back());
                wasRecordedWhileLeft = shared && shared->definition()->isRegenerating();
            });
        };

        EXPECT_EQ(redraw(), alone);
        onMemberDraw = {};
        EXPECT_GE(meeting.drawnElsewhere, 1U) << "a waiting thread took a share";
        EXPECT_TRUE(meeting.wasLeftWhileDrawn) << "the thread that went down did not wait for it";
        EXPECT_EQ(wasRecordedWhileLeft, isShared) << "the definition's recording ends once its entities are done";
        EXPECT_EQ(doorDraws, 16) << "each entity once, the reference's second update took up what they recorded";
        EXPECT_TRUE(services.warnings.empty()) << "the threads updated the reference again";
        EXPECT_EQ(sharedOf(*children.back()) != nullptr, isShared);
        expectNothingClaimed();
        EXPECT_EQ(redraw(), alone) << "played from the cache";
        // The round's reference and block go as a drawing's erased objects do: the model forgets their nodes first.
        model->onErased(*children.back());
        model->onErased(*door);
        children.clear();
    }
}

/// A thread that takes an entity of a block that another thread records, and meets there a shared definition that a
/// third thread records, leaves the entity to wait for that recording rather than hand it back: the thread that went
/// down to the block does not draw it while the definition is recorded, but leaves the block, and the entity is drawn
/// again in its block once the definition is recorded. Each line is drawn once, each definition recorded once.
TEST_F(PvGsSharedDefinitionThreadsTest, AnEntityOfABlockThatMeetsADefinitionBeingRecordedWaitsForItInsteadOfGoingBack)
{
    // Long enough for the thread that went down to the door to have drawn its share and come back for what is left.
    constexpr auto kKnobHeld = std::chrono::milliseconds(500);
    constexpr auto kSlowShare = std::chrono::milliseconds(20);
    std::atomic<int> knobDraws = 0;
    std::atomic<int> doorDraws = 0;
    std::mutex lock;
    std::condition_variable changed;
    bool isArmed = false;
    bool isKnobClaimed = false;
    bool isKnobHeld = false;
    bool isMetElsewhere = false;
    bool isDrawnBackWhileHeld = false;
    std::optional<std::thread::id> wentDown;
    // The knob's line is drawn once the knob inside the door was met elsewhere, and held a while.
    std::vector<PvSmartPtr<TestDrawable>>& knobMembers = memberLists.emplace_back();
    knobMembers.push_back(pvCreate<TestDrawable>([&](PvGiWorldDraw& draw) {
        ++knobDraws;
        std::unique_lock held(lock);
        if (isArmed) {
            isKnobClaimed = isKnobHeld = true;
            changed.notify_all();
            changed.wait_for(held, kLongestWait, [&] { return isMetElsewhere; });
            held.unlock();
            std::this_thread::sleep_for(kKnobHeld);
            held.lock();
            isKnobHeld = false;
        }
        draw.geometry().polyline(Points{{50, 0, 0}, {51, 0, 0}});
    }));
    knobMembers.back()->persistent = true;
    const PvSmartPtr<TestDrawable> knob = blockOver(knobMembers);
    const PvSmartPtr<TestDrawable> knobInDoor = pvCreate<TestDrawable>(
        [&](PvGiWorldDraw& draw) {
            {
                const std::lock_guard held(lock);
                if (isArmed && isKnobHeld) {
                    const bool isElsewhere = std::this_thread::get_id() != *wentDown;
                    isMetElsewhere = isMetElsewhere || isElsewhere;
                    isDrawnBackWhileHeld = isDrawnBackWhileHeld || !isElsewhere;
                    changed.notify_all();
                }
            }
            draw.geometry().draw(*knob);
        },
        PvGiAttributes{PvGiAttribute::Entity, PvGiAttribute::Compound});
    knobInDoor->persistent = true;
    references->blockOf[knobInDoor.get()] = knob.get();
    const PvSmartPtr<TestDrawable> door =
        blockOf({0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30}, doorDraws);
    memberLists.back().push_back(knobInDoor);
    children.push_back(referenceTo(knob, 200));
    // The door is claimed after the knob.
    children.push_back(pvCreate<TestDrawable>(
        [&](PvGiWorldDraw& draw) {
            {
                std::unique_lock held(lock);
                if (isArmed) {
                    changed.wait_for(held, kLongestWait, [&] { return isKnobClaimed; });
                    wentDown = wentDown.value_or(std::this_thread::get_id());
                }
            }
            const PvGiTransformScope placed(draw.geometry(), PvGeMatrix3d::translation({100, 0, 0}));
            draw.geometry().draw(*door);
        },
        PvGiAttributes{PvGiAttribute::Entity, PvGiAttribute::Compound}));
    children.back()->persistent = true;
    references->blockOf[children.back().get()] = door.get();
    const std::vector<double> alone = drawnByOneThread();
    ASSERT_EQ(alone.size(), 18U);
    knobDraws = 0;
    doorDraws = 0;
    // The thread that went down to the door draws its share slowly, once the knob was met elsewhere: the others have
    // long settled theirs as it comes back for what is left.
    onMemberDraw = [&] {
        std::unique_lock held(lock);
        if (std::this_thread::get_id() != *wentDown)
            return;
        changed.wait_for(held, kLongestWait, [&] { return isMetElsewhere; });
        held.unlock();
        std::this_thread::sleep_for(kSlowShare);
    };
    isArmed = true;

    EXPECT_EQ(redraw(), alone);
    onMemberDraw = {};
    isArmed = false;
    EXPECT_TRUE(isMetElsewhere) << "a thread that took a share met the knob";
    EXPECT_FALSE(isDrawnBackWhileHeld) << "the entity waited for the knob, and did not go back to the door's thread";
    EXPECT_EQ(knobDraws, 1);
    EXPECT_EQ(doorDraws, 16) << "each entity once";
    EXPECT_EQ(model->sharedDefinitionCount(), 2U);
    EXPECT_TRUE(services.warnings.empty());
    expectNothingClaimed();
    EXPECT_EQ(redraw(), alone) << "played from the cache";
}

/// Two blocks that hold references to each other, shared, each recorded by a thread of its own while the other
/// threads take shares of both: a thread in either block meets the definition that the other block's thread records.
/// An entity waits for a recording only where that recording cannot wait for it in turn, else it goes back to its
/// block's thread: every regeneration ends, nothing stays claimed, and each line is shown where one thread shows it,
/// once. (Which block is recorded inside which depends on the order in which the threads come to them.)
TEST_F(PvGsSharedDefinitionThreadsTest, TwoDefinitionsWhoseOwnersEachMeetTheOthersAllEnd)
{
    std::atomic<int> draws = 0;
    std::vector<PvSmartPtr<TestDrawable>>& firstMembers = memberLists.emplace_back();
    std::vector<PvSmartPtr<TestDrawable>>& secondMembers = memberLists.emplace_back();
    const PvSmartPtr<TestDrawable> first = blockOver(firstMembers);
    const PvSmartPtr<TestDrawable> second = blockOver(secondMembers);
    for (const double start : {0.0, 2.0, 4.0, 6.0, 8.0, 10.0, 12.0, 14.0}) {
        firstMembers.push_back(lineFrom(start, draws));
        secondMembers.push_back(lineFrom(start + 20, draws));
    }
    firstMembers.push_back(referenceTo(second, 0));
    secondMembers.push_back(referenceTo(first, 0));
    children.push_back(referenceTo(first, 0));
    children.push_back(referenceTo(second, 100));
    const std::vector<double> alone = drawnByOneThread();
    // Each top reference draws its block and the other inside it: two blocks of eight lines.
    ASSERT_EQ(alone.size(), 2U * 2 * 8);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        model->invalidateAll();
        const std::vector<double> threaded = redraw();
        EXPECT_EQ(threaded, alone);
        EXPECT_TRUE(services.warnings.empty());
        expectNothingClaimed();
        EXPECT_EQ(redraw(), threaded) << "played from the cache";
    }
}

/// Blocks that each hold references to all the others, shared, and referenced from the top in both orders: threads
/// record them nested either way round, each inside any other, many times over, and no thread waits for a recording
/// that another holds: every regeneration ends and nothing stays claimed. What a block draws inside another depends
/// on the blocks around it, however deep it leaves one out, so no recording of them is shared, on one thread or on
/// several, whichever block a thread records first: each reference draws what its own copy draws.
TEST_F(PvGsSharedDefinitionThreadsTest, BlocksThatAllHoldEachOtherMetInBothOrdersAllEnd)
{
    constexpr std::size_t kBlocks = 3;
    constexpr double kBlockWidth = 10;
    constexpr double kReferenceSpacing = 40;
    std::atomic<int> draws = 0;
    std::vector<PvSmartPtr<TestDrawable>> blocks;
    for (std::size_t at = 0; at < kBlocks; ++at) {
        std::vector<PvSmartPtr<TestDrawable>>& members = memberLists.emplace_back();
        blocks.push_back(blockOver(members));
        for (const double start : {0.0, 2.0, 4.0, 6.0})
            members.push_back(lineFrom(start + kBlockWidth * static_cast<double>(at) / kBlocks, draws));
    }
    for (std::size_t at = 0; at < kBlocks; ++at) {
        for (std::size_t other = 1; other < kBlocks; ++other)
            memberLists[at].push_back(referenceTo(blocks[(at + other) % kBlocks], 0));
    }
    // Each block from the top, then each again the other way round.
    for (std::size_t at = 0; at < 2 * kBlocks; ++at) {
        const std::size_t block = at < kBlocks ? at : 2 * kBlocks - 1 - at;
        children.push_back(referenceTo(blocks[block], kReferenceSpacing * static_cast<double>(at)));
    }
    device->placesMetafiles = false;
    const std::vector<double> copies = drawnByOneThread();
    device->placesMetafiles = true;
    // Each top reference draws its block, the two others inside it, and inside each of those the third: five blocks
    // of four lines.
    ASSERT_EQ(copies.size(), 2 * kBlocks * 5 * 4);
    EXPECT_EQ(drawnByOneThread(), copies) << "shared, on one thread";
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        model->invalidateAll();
        const std::vector<double> threaded = redraw();
        EXPECT_EQ(threaded, copies);
        EXPECT_TRUE(services.warnings.empty());
        expectNothingClaimed();
        EXPECT_EQ(redraw(), threaded) << "played from the cache";
    }
}

/// Blocks that hold references to each other, each reference drawn into its own copy: a thread that takes an entity
/// of a block sees the way down to it, and draws no block inside itself.
TEST_F(PvGsSharedDefinitionThreadsTest, AThreadThatTakesABlocksEntityKnowsTheBlocksAboveIt)
{
    device->placesMetafiles = false;
    std::atomic<int> draws = 0;
    std::vector<PvSmartPtr<TestDrawable>>& firstMembers = memberLists.emplace_back();
    std::vector<PvSmartPtr<TestDrawable>>& secondMembers = memberLists.emplace_back();
    const PvSmartPtr<TestDrawable> first = blockOver(firstMembers);
    const PvSmartPtr<TestDrawable> second = blockOver(secondMembers);
    for (const double start : {0.0, 2.0, 4.0, 6.0}) {
        firstMembers.push_back(lineFrom(start, draws));
        secondMembers.push_back(lineFrom(start + 10, draws));
    }
    firstMembers.push_back(referenceTo(second, 30));
    secondMembers.push_back(referenceTo(first, 60));
    children.push_back(referenceTo(first, 100));
    const std::vector<double> alone = drawnByOneThread();
    ASSERT_FALSE(alone.empty());

    EXPECT_EQ(redraw(), alone);
    EXPECT_EQ(redraw(), alone);
}

} // namespace

/// What the entities of a block that the thread that went down left to the others warn of is told where the block
/// stands in what the reference draws, before what the reference draws after it warns of, as one thread tells it: it
/// was told after all that the reference warned of, since the reference is updated again from the start once the
/// block's last entity is done. (The view tells each once, so the threads draw first.)
TEST_F(PvGsSharedDefinitionThreadsTest, WhatTheEntitiesOfABlockLeftToTheThreadsWarnOfIsToldWhereTheBlockStands)
{
    std::atomic<int> doorDraws = 0;
    LeavingTheBlock meeting;
    std::vector<PvString> inDrawingOrder;
    for (const std::uint64_t handle : {0x210, 0x300})
        inDrawingOrder.push_back(pvFormat(u"Object %X could not be drawn: Not implemented yet", handle));
    for (const bool isShared : {true, false}) {
        SCOPED_TRACE(isShared ? "shared" : "own copy");
        device->placesMetafiles = isShared;
        model->invalidateAll();
        services.warnings.clear();
        meeting.reset();
        std::vector<PvSmartPtr<TestDrawable>>& members = memberLists.emplace_back();
        for (int at = 0; at < 16; ++at)
            members.push_back(at == 15 ? failing(0x210) : lineFrom(2 * at, doorDraws));
        const PvSmartPtr<TestDrawable> door = blockOver(members);
        // What the reference draws after its block, as an attribute.
        const PvSmartPtr<TestDrawable> after = failing(0x300);
        children.push_back(pvCreate<TestDrawable>(
            [&, block = door, after](PvGiWorldDraw& draw) {
                meeting.goingDown();
                {
                    const PvGiTransformScope placed(draw.geometry(), PvGeMatrix3d::translation({100, 0, 0}));
                    draw.geometry().draw(*block);
                }
                meeting.left();
                draw.geometry().draw(*after);
            },
            PvGiAttributes{PvGiAttribute::Entity, PvGiAttribute::Compound}));
        children.back()->persistent = true;
        references->blockOf[children.back().get()] = door.get();
        onMemberDraw = [&] { meeting.atEntity(); };
        redraw();
        onMemberDraw = {};
        EXPECT_TRUE(meeting.wasLeftWhileDrawn) << "the thread that went down did not wait for the block's last entity";
        EXPECT_EQ(services.warnings, inDrawingOrder);
        model->onErased(*children.back());
        model->onErased(*door);
        children.clear();
    }
}
