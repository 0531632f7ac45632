#include "kernel/gs/model/PvGsUpdateContext.h"

#include "kernel/gs/model/PvGsBaseModel.h"
#include "kernel/gs/model/PvGsBlockReferenceNodeImpl.h"
#include "kernel/gs/model/PvGsContainerNode.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/modules/PvRuntime.h"
#include "tests/kernel/gi/TestDrawables.h"
#include "tests/kernel/gs/RecordingDevice.h"

#include <gmock/gmock.h>

#include <thread>

namespace {

using Operation = PvGsStackRecorder::Operation;

PvGeMatrix3d moveBy(double x)
{
    return PvGeMatrix3d::translation({x, 0, 0});
}

/// One pass of a model's root container in a view, with the vectorizer of that view.
class PvGsUpdateStateTest : public testing::Test
{
protected:
    PvGsUpdateStateTest()
    {
        pvRuntimeInitialize(services);
        device->setUserGiContext(&context);
        view.setUserGiContext(&context);
        block->persistent = true;
        view.add(*block, model.get());
    }
    ~PvGsUpdateStateTest() override
    {
        device.reset();
        model.reset();
        pvRuntimeUninitialize();
    }

    PvGsNode& root() { return *model->getCachedNodeOrCreate(*block); }
    double movedX() const { return vectorizer.currentModelToWorld().translation().x; }

    PvRxSystemServices services;
    TestContext context;
    PvSmartPtr<PvGsBaseModel> model = pvCreate<PvGsBaseModel>();
    PvSmartPtr<RecordingDevice> device = pvCreate<RecordingDevice>();
    RecordingView& view = device->addTopView();
    PvSmartPtr<TestDrawable> block = pvCreate<TestDrawable>();
    PvGsBaseVectorizer vectorizer{view};
};

TEST_F(PvGsUpdateStateTest, ARecorderReplaysItsPushesInOrderAndUnwindsOnlyWhatIsLeftPushed)
{
    PvGsStackRecorder recorder;
    recorder.recordPushTransform(moveBy(1));
    recorder.recordPopTransform();
    recorder.recordPushTransform(moveBy(2));
    recorder.replay(vectorizer.rawGeometry());
    EXPECT_EQ(movedX(), 2);
    recorder.unwind(vectorizer.rawGeometry());
    EXPECT_EQ(movedX(), 0) << "push, pop, push pops exactly one transform";

    PvGsStackRecorder clips;
    clips.recordPushClip(PvGiClipBoundary{});
    clips.recordPopClip();
    EXPECT_TRUE(clips.isEmpty()) << "a clip popped right after its push leaves nothing";
    clips.recordPopClip();
    EXPECT_THAT(clips.operations(), testing::ElementsAre(Operation::PopClip));
}

TEST_F(PvGsUpdateStateTest, AStateFinishesWhenTheContextMovesOnAndRunsItsCallbacksLastFirst)
{
    PvGsUpdateContext pass(root(), view);
    PvGsThreadUpdateContext thread(vectorizer, pass);
    EXPECT_EQ(&thread.current(), &pass.root());
    EXPECT_EQ(pass.root().spatialIndex(), &static_cast<PvGsContainerNode&>(root()).childIndex());

    std::vector<int> order;
    {
        const PvSmartPtr<PvGsUpdateState> child = PvSmartPtr<PvGsUpdateState>::adopt(new PvGsUpdateState(thread));
        EXPECT_EQ(child->depth(), 1);
        EXPECT_EQ(child->parent(), &pass.root());
        child->addCallback([&](PvGsUpdateState&) { order.push_back(1); });
        child->addCallback([&](PvGsUpdateState&) { order.push_back(2); });
        thread.setCurrent(*child, true);
        thread.accumulate(PvGeExtents3d({0, 0, 0}, {1, 1, 0}), PvLineWeight::W030, PvGiViewDependency::CameraTarget);
    }
    EXPECT_TRUE(order.empty()) << "the context still holds it";
    thread.switchTo(pass.root());
    EXPECT_THAT(order, testing::ElementsAre(2, 1));
    EXPECT_EQ(thread.extents(), PvGeExtents3d()) << "what was collected went to the state that was left";
}

/// A thread context that ends inside levels that only it holds, as one does when a failure unwinds its thread's work,
/// finishes them as it goes, innermost first.
TEST_F(PvGsUpdateStateTest, AThreadThatEndsInsideLevelsFinishesThemOnItsWayOut)
{
    PvGsUpdateContext pass(root(), view);
    std::vector<int> finished;
    {
        PvGsThreadUpdateContext thread(vectorizer, pass);
        const auto outer = PvSmartPtr<PvGsUpdateState>::adopt(new PvGsUpdateState(thread));
        outer->addCallback([&](PvGsUpdateState&) { finished.push_back(1); });
        thread.switchTo(*outer);
        const auto inner = PvSmartPtr<PvGsUpdateState>::adopt(new PvGsUpdateState(thread));
        inner->addCallback([&](PvGsUpdateState&) { finished.push_back(2); });
        thread.switchTo(*inner);
    }
    EXPECT_THAT(finished, testing::ElementsAre(2, 1));
    EXPECT_EQ(pass.threadContext(), nullptr);
}

/// A thread that goes down to a level hands it what it pushed on the way, and takes that back as it comes up: what it
/// pops then cancels, and the next level down starts from the same pushes.
TEST_F(PvGsUpdateStateTest, TheWayDownGoesToTheLevelAndComesBackWithTheThread)
{
    PvGsUpdateContext pass(root(), view);
    PvGsThreadUpdateContext thread(vectorizer, pass);
    thread.setRecording(true);
    vectorizer.pushModelTransform(moveBy(3));
    {
        const auto child = PvSmartPtr<PvGsUpdateState>::adopt(new PvGsUpdateState(thread));
        thread.setCurrent(*child, true);
        ASSERT_TRUE(child->recorder());
        EXPECT_THAT(child->recorder()->operations(), testing::ElementsAre(Operation::PushTransform));
        EXPECT_FALSE(thread.recorder());
        thread.setCurrent(pass.root(), true);
    }
    ASSERT_TRUE(thread.recorder());
    EXPECT_THAT(thread.recorder()->operations(), testing::ElementsAre(Operation::PushTransform));
    vectorizer.popModelTransform();
    EXPECT_TRUE(thread.recorder()->isEmpty()) << "the pop cancels the push";
}

/// A state may finish on a thread that works elsewhere, in the middle of that work: with or without callbacks to run,
/// the thread stays where it stands, with what it pushed there and nothing else.
TEST_F(PvGsUpdateStateTest, AStateThatFinishesElsewhereLeavesTheThreadWhereItStands)
{
    for (const bool hasCallback : {false, true}) {
        SCOPED_TRACE(hasCallback ? "a state with a callback" : "a state with nothing to run");
        PvGsUpdateContext pass(root(), view);
        PvGsThreadUpdateContext thread(vectorizer, pass);
        const auto working = PvSmartPtr<PvGsUpdateState>::adopt(new PvGsUpdateState(thread));
        auto elsewhere = PvSmartPtr<PvGsUpdateState>::adopt(new PvGsUpdateState(thread));
        auto wayDown = std::make_unique<PvGsStackRecorder>();
        wayDown->recordPushTransform(moveBy(2));
        elsewhere->setRecorder(std::move(wayDown));
        thread.switchTo(*elsewhere);
        auto finishing = PvSmartPtr<PvGsUpdateState>::adopt(new PvGsUpdateState(thread));
        bool ran = false;
        if (hasCallback)
            finishing->addCallback([&](PvGsUpdateState&) { ran = true; });
        thread.switchTo(*working);
        vectorizer.pushModelTransform(moveBy(5));
        elsewhere.reset();
        finishing.reset();
        EXPECT_EQ(ran, hasCallback);
        EXPECT_EQ(&thread.current(), working.get());
        EXPECT_EQ(movedX(), 5);
        vectorizer.popModelTransform();
        thread.switchTo(pass.root());
    }
}

TEST_F(PvGsUpdateStateTest, SwitchingBetweenSiblingsLeavesOneLevelAndEntersOne)
{
    PvGsUpdateContext pass(root(), view);
    PvGsThreadUpdateContext thread(vectorizer, pass);
    const PvSmartPtr<PvGsUpdateState> first = PvSmartPtr<PvGsUpdateState>::adopt(new PvGsUpdateState(thread));
    const PvSmartPtr<PvGsUpdateState> second = PvSmartPtr<PvGsUpdateState>::adopt(new PvGsUpdateState(thread));
    for (const auto& [state, x] : {std::pair(first, 1.0), std::pair(second, 2.0)}) {
        auto recorder = std::make_unique<PvGsStackRecorder>();
        recorder->recordPushTransform(moveBy(x));
        state->setRecorder(std::move(recorder));
    }
    EXPECT_EQ(pvGsCommonAncestor(first.get(), second.get()), &pass.root());

    thread.switchTo(*first);
    EXPECT_EQ(movedX(), 1);
    thread.switchTo(*first);
    EXPECT_EQ(movedX(), 1) << "switching to the current state changes nothing";
    thread.switchTo(*second);
    EXPECT_EQ(movedX(), 2) << "the first level's push was undone before the second's was redone";
    thread.switchTo(pass.root());
    EXPECT_EQ(movedX(), 0);

    PvGsUpdateContext otherPass(root(), view);
    EXPECT_THROW(thread.enterDown(*first, otherPass.root()), PvError) << "a target that is not below the ancestor";
}

TEST_F(PvGsUpdateStateTest, TheVectorizerHasTheTraitsByBlockAndFillPlaneOfTheCurrentState)
{
    const auto colored = [](std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
        PvGiSubEntityTraitsData traits;
        traits.color.setRGB(red, green, blue);
        return traits;
    };
    const PvGiSubEntityTraitsData atRoot = colored(255, 0, 0);
    vectorizer.setTraitsData(atRoot);
    const PvGeVector3d planeAtRoot(1, 0, 0);
    vectorizer.setFillPlane(&planeAtRoot);
    PvGsUpdateContext pass(root(), view);
    PvGsThreadUpdateContext thread(vectorizer, pass);

    // The first level is a reference whose ByBlock is green, on a plane; the second keeps its parent's ByBlock.
    const PvGiSubEntityTraitsData blue = colored(0, 0, 255);
    const PvGiSubEntityTraitsData green = colored(0, 255, 0);
    const PvGiSubEntityTraitsData yellow = colored(255, 255, 0);
    const PvGeVector3d plane(0, 0, 1);
    const PvSmartPtr<PvGsUpdateState> first = PvSmartPtr<PvGsUpdateState>::adopt(new PvGsUpdateState(thread));
    first->captureTraits(&blue, &green, false, &plane);
    const PvSmartPtr<PvGsUpdateState> second = PvSmartPtr<PvGsUpdateState>::adopt(new PvGsUpdateState(thread));
    second->captureTraits(&yellow, nullptr, true, nullptr);

    const auto color = [&] { return vectorizer.traitsData().color; };
    thread.switchTo(*first);
    EXPECT_EQ(color(), blue.color);
    ASSERT_TRUE(vectorizer.byBlockTraits());
    EXPECT_EQ(vectorizer.byBlockTraits()->color, green.color);
    ASSERT_TRUE(vectorizer.fillPlane());
    EXPECT_EQ(*vectorizer.fillPlane(), plane);

    thread.switchTo(*second);
    EXPECT_EQ(color(), yellow.color);
    EXPECT_EQ(vectorizer.byBlockTraits(), nullptr) << "that of the root, which its parent is";
    EXPECT_EQ(vectorizer.fillPlane(), nullptr);

    vectorizer.setTrueColor(blue.color);
    thread.switchTo(*second);
    EXPECT_EQ(color(), blue.color) << "switching to the current state changes nothing";
    thread.switchTo(pass.root());
    EXPECT_EQ(color(), atRoot.color);
    ASSERT_TRUE(vectorizer.fillPlane()) << "the root keeps the plane that was in force when the pass began";
    EXPECT_EQ(*vectorizer.fillPlane(), planeAtRoot);
}

TEST_F(PvGsUpdateStateTest, APassKnowsTheLastViewportThatShowsItsContainer)
{
    {
        PvGsUpdateContext pass(root(), view);
        EXPECT_EQ(pass.containerId(), block->id());
        EXPECT_EQ(pass.lastViewport(), -1) << "no view has drawn the container yet";
        EXPECT_FALSE(pass.isLastViewport());
    }
    device->update();
    PvGsUpdateContext pass(root(), view);
    EXPECT_EQ(pass.lastViewport(), view.localViewportId(model.get()));
    EXPECT_TRUE(pass.isLastViewport());
}

/// Only the first pass that takes the model's regeneration on several threads has the model read from several,
/// and the pass of the last view that shows the container has it read from one again.
TEST_F(PvGsUpdateStateTest, OnlyThePassThatTookThreadedRegenerationEntersAndLeavesIt)
{
    device->update();
    {
        PvGsUpdateContext alone(root(), view);
        EXPECT_FALSE(alone.mtFlagWasSet());
        EXPECT_FALSE(model->sync().isMtRegenerationTaken()) << "the device regenerates on one thread";
    }
    device->setThreading(PvGsDevice::Threading::Regeneration);
    ASSERT_EQ(view.regenThreadCount(), 4);
    {
        PvGsUpdateContext first(root(), view);
        EXPECT_FALSE(first.mtFlagWasSet());
        EXPECT_TRUE(model->sync().isMtRegenerationTaken());
        {
            PvGsUpdateContext second(root(), view);
            EXPECT_TRUE(second.mtFlagWasSet());
            second.setMtRegeneration(true, 3);
            EXPECT_FALSE(model->sync().isMtMode());
        }
        EXPECT_TRUE(model->sync().isMtRegenerationTaken());
        first.setMtRegeneration(true, 3);
        EXPECT_TRUE(model->sync().isMtMode());
        EXPECT_EQ(model->sync().threadCount(), 3);
        ASSERT_TRUE(first.isLastViewport());
        first.setMtRegeneration(false, 0);
        EXPECT_FALSE(model->sync().isMtMode());
        EXPECT_EQ(model->sync().threadCount(), 0);
    }
    EXPECT_FALSE(model->sync().isMtRegenerationTaken());
}

/// While a pass runs on several threads, each finds the thread context that it made, and no other.
TEST_F(PvGsUpdateStateTest, EachThreadOfAThreadedPassFindsItsOwnContext)
{
    PvGsUpdateContext pass(root(), view);
    pass.setMtRegeneration(true, 2);
    PvGsThreadUpdateContext mine(vectorizer, pass);
    EXPECT_EQ(pass.threadContext(), &mine);
    EXPECT_TRUE(mine.isRecording());
    PvGsThreadUpdateContext* seenElsewhere = &mine;
    std::thread([&] { seenElsewhere = pass.threadContext(); }).join();
    EXPECT_EQ(seenElsewhere, nullptr);
    pass.setMtRegeneration(false, 0);
}

/// A chain of shared references being recorded, one inside the other, is one thread's at a time: a claim takes the
/// whole chain or nothing, and gives back only the link's own reference. An abort is reported inside, not outside.
TEST_F(PvGsUpdateStateTest, ASharedReferenceChainIsClaimedWholeAndReportsAnAbortToTheLinksInside)
{
    const auto definition = std::make_shared<PvGsSharedRefDefinition>(*model);
    PvGsSharedReferenceImpl outer(definition, PvGeMatrix3d(), {1, 1, 1});
    PvGsSharedReferenceImpl inner(definition, PvGeMatrix3d(), {1, 1, 1});
    PvGsUpdateContext pass(root(), view);
    PvGsThreadUpdateContext thread(vectorizer, pass);
    EXPECT_FALSE(pass.root().sharedLink());
    {
        const auto outerState = PvSmartPtr<PvGsUpdateState>::adopt(new PvGsUpdateState(thread, &outer));
        thread.setCurrent(*outerState, false);
        const auto plainState = PvSmartPtr<PvGsUpdateState>::adopt(new PvGsUpdateState(thread));
        thread.setCurrent(*plainState, false);
        const auto innerState = PvSmartPtr<PvGsUpdateState>::adopt(new PvGsUpdateState(thread, &inner));
        PvGsSharedRefLink& innerLink = *innerState->sharedLink();
        PvGsSharedRefLink& outerLink = *outerState->sharedLink();
        EXPECT_EQ(plainState->sharedLink(), &outerLink) << "a state of no shared reference shares its parent's link";
        EXPECT_EQ(innerLink.parent(), &outerLink);
        EXPECT_EQ(&innerLink.root(), &outerLink);
        EXPECT_EQ(innerLink.reference(), &inner);

        EXPECT_TRUE(innerLink.claim(7));
        EXPECT_EQ(outer.owner(), 7U);
        EXPECT_EQ(inner.owner(), 7U);
        EXPECT_TRUE(outerLink.claim(7)) << "the owner's own again";
        innerLink.release(7);
        EXPECT_EQ(inner.owner(), 0U);
        EXPECT_EQ(outer.owner(), 7U) << "the link gives back its own reference only";
        EXPECT_FALSE(innerLink.claim(8)) << "the reference around it is another thread's";
        EXPECT_EQ(inner.owner(), 0U) << "a refused claim takes nothing";
        outerLink.release(8);
        EXPECT_EQ(outer.owner(), 7U) << "what another holds is not given back";
        outerLink.release(7);
        EXPECT_TRUE(innerLink.claim(8));

        EXPECT_FALSE(innerLink.reportsAbort());
        innerLink.markAborted();
        EXPECT_TRUE(innerLink.reportsAbort());
        EXPECT_FALSE(outerLink.reportsAbort()) << "the recording around it goes on";
        outerLink.markAborted();
        EXPECT_TRUE(plainState->sharedLink()->reportsAbort());
    }
    // The states finish as the thread leaves them.
    thread.switchTo(pass.root());
}

} // namespace
