#include "kernel/gs/model/PvGsBaseModelSync.h"

#include "kernel/gs/model/PvGsBaseModel.h"
#include "kernel/gs/model/PvGsBlockNode.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/modules/PvRuntime.h"
#include "kernel/runtime/threads/PvThreadsCounter.h"
#include "tests/kernel/gi/TestDrawables.h"
#include "tests/kernel/gs/RecordingDevice.h"

#include <gmock/gmock.h>

#include <map>
#include <thread>

namespace {

struct TestDatabase : PvRxObject {};

/// Knows which database holds which id, and the live sections of blocks; counts what it is asked.
struct TestAccessor : PvGiIndirectEntityAccessor {
    std::map<PvDbStub*, PvRxObject*> databases;
    std::map<PvDbStub*, std::pair<PvDbStub*, PvDbStub*>> liveSections;
    std::vector<PvRxObject*> registered;
    std::vector<PvRxObject*> unregistered;
    DatabaseUnloadReactor* reactor = nullptr;
    mutable int sectionQuestions = 0;

    PvRxObject* databaseOfObject(PvDbStub* id) const override
    {
        const auto found = databases.find(id);
        return found == databases.end() ? nullptr : found->second;
    }
    PvSmartPtr<PvRxObject> addDatabaseUnloadReactor(PvRxObject& database, PvRxObject* registration,
                                                    DatabaseUnloadReactor& unloadReactor) const override
    {
        auto& self = const_cast<TestAccessor&>(*this);
        self.registered.push_back(&database);
        self.reactor = &unloadReactor;
        return registration ? PvSmartPtr<PvRxObject>(registration) : pvCreate<TestDatabase>();
    }
    void removeDatabaseUnloadReactor(PvRxObject& database, PvRxObject&) const override
    {
        const_cast<TestAccessor&>(*this).unregistered.push_back(&database);
    }
    PvDbStub* liveSectionOfBlock(PvDbStub* blockId, PvDbStub*& settingsId) const override
    {
        ++sectionQuestions;
        const auto found = liveSections.find(blockId);
        settingsId = found == liveSections.end() ? nullptr : found->second.second;
        return found == liveSections.end() ? nullptr : found->second.first;
    }
};

/// A model that a view has given the accessor of its drawing context.
class PvGsBaseModelSyncTest : public testing::Test
{
protected:
    PvGsBaseModelSyncTest()
    {
        pvRuntimeInitialize(services);
        PvGiContext::classDescriptor()->addExtension(PvGiIndirectEntityAccessor::classDescriptor(), accessor);
        device->setUserGiContext(&context);
        view.setUserGiContext(&context);
        view.add(*root, model.get());
        for (const PvSmartPtr<TestDrawable>& block : {xrefBlock, otherXrefBlock})
            accessor->databases[block->id()] = xref.get();
        accessor->databases[hostBlock->id()] = host.get();
    }
    ~PvGsBaseModelSyncTest() override
    {
        device.reset();
        model.reset();
        PvGiContext::classDescriptor()->removeExtension(PvGiIndirectEntityAccessor::classDescriptor());
        pvRuntimeUninitialize();
    }

    static std::size_t definitionsOf(PvGsBaseModel& model, const TestDrawable& block)
    {
        return model.blockNode(block.id()).definitionCount();
    }
    static void shareOnce(PvGsBaseModel& model, const TestDrawable& block)
    {
        model.blockNode(block.id()).findOrCreateDefinition({});
    }

    PvRxSystemServices services;
    TestContext context;
    PvSmartPtr<TestAccessor> accessor = pvCreate<TestAccessor>();
    PvSmartPtr<PvGsBaseModel> model = pvCreate<PvGsBaseModel>();
    PvSmartPtr<RecordingDevice> device = pvCreate<RecordingDevice>();
    RecordingView& view = device->addTopView();
    PvSmartPtr<TestDrawable> root = pvCreate<TestDrawable>();
    PvSmartPtr<TestDatabase> host = pvCreate<TestDatabase>();
    PvSmartPtr<TestDatabase> xref = pvCreate<TestDatabase>();
    PvSmartPtr<TestDrawable> hostBlock = pvCreate<TestDrawable>();
    PvSmartPtr<TestDrawable> xrefBlock = pvCreate<TestDrawable>();
    PvSmartPtr<TestDrawable> otherXrefBlock = pvCreate<TestDrawable>();
};

TEST_F(PvGsBaseModelSyncTest, TheModelWatchesEachDatabaseOnceAndLetsGoOfTheBlocksOfOneThatIsUnloaded)
{
    ASSERT_EQ(&model->indirectEntityAccessor(), accessor.get()) << "the view's accessor";
    for (const PvSmartPtr<TestDrawable>& block : {hostBlock, xrefBlock, otherXrefBlock})
        shareOnce(*model, *block);
    EXPECT_THAT(accessor->registered, testing::ElementsAre(host.get(), xref.get()));

    accessor->reactor->databaseUnloaded(*xref);
    EXPECT_EQ(definitionsOf(*model, *xrefBlock), 0u);
    EXPECT_EQ(definitionsOf(*model, *otherXrefBlock), 0u);
    EXPECT_EQ(definitionsOf(*model, *hostBlock), 1u) << "a block of another drawing keeps what it shares";
    EXPECT_TRUE(model->blockNode(xrefBlock->id()).isUnloaded());
    EXPECT_FALSE(model->blockNode(hostBlock->id()).isUnloaded());
    EXPECT_EQ(model->sync().unloadReactor()->databaseCount(), 1u);

    shareOnce(*model, *xrefBlock);
    accessor->reactor->databaseUnloaded(*xref);
    EXPECT_EQ(definitionsOf(*model, *xrefBlock), 1u) << "a second notice leaves a block that was unloaded as it is";

    device.reset();
    model.reset();
    EXPECT_THAT(accessor->unregistered, testing::ElementsAre(host.get())) << "only the databases still watched";
}

TEST_F(PvGsBaseModelSyncTest, UnloadingADatabaseWhoseBlocksHaveNoNodesOnlyStopsWatchingIt)
{
    shareOnce(*model, *hostBlock);
    model->sync().watchDatabase(xref.get());
    model->sync().watchDatabase(nullptr);
    accessor->reactor->databaseUnloaded(*xref);
    EXPECT_FALSE(model->sync().unloadReactor()->watches(*xref));
    EXPECT_TRUE(model->sync().unloadReactor()->watches(*host));
    EXPECT_EQ(definitionsOf(*model, *hostBlock), 1u);
}

TEST_F(PvGsBaseModelSyncTest, ThreadsThatShareTheSameBlocksAtOnceMakeOneNodeAndDefinitionEachAndWatchEachDrawingOnce)
{
    std::vector<PvSmartPtr<TestDrawable>> blocks(64);
    for (std::size_t index = 0; index < blocks.size(); ++index) {
        blocks[index] = pvCreate<TestDrawable>();
        accessor->databases[blocks[index]->id()] = index % 2 ? xref.get() : host.get();
    }
    pvThreadsCounter().increase({}, PvThreadsCounter::kRegeneration);
    std::vector<std::thread> threads(4);
    for (std::thread& thread : threads) {
        thread = std::thread([&] {
            for (const PvSmartPtr<TestDrawable>& block : blocks)
                shareOnce(*model, *block);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    pvThreadsCounter().decrease({});

    EXPECT_EQ(model->nodeCount(PvGsNodeKind::Block), blocks.size());
    for (const PvSmartPtr<TestDrawable>& block : blocks)
        ASSERT_EQ(definitionsOf(*model, *block), 1u);
    EXPECT_THAT(accessor->registered, testing::UnorderedElementsAre(host.get(), xref.get()));
}

TEST_F(PvGsBaseModelSyncTest, ALiveSectionIsAskedForOnceAndForgottenWhenItOrItsSettingsChange)
{
    const PvSmartPtr<TestDrawable> section = pvCreate<TestDrawable>();
    const PvSmartPtr<TestDrawable> settings = pvCreate<TestDrawable>();
    const PvSmartPtr<TestDrawable> unrelated = pvCreate<TestDrawable>();
    accessor->liveSections[hostBlock->id()] = {section->id(), settings->id()};
    PvGsBaseModelSync& sync = model->sync();

    EXPECT_EQ(sync.liveSection(hostBlock->id()), section->id());
    EXPECT_EQ(sync.liveSection(hostBlock->id()), section->id());
    EXPECT_EQ(sync.liveSection(xrefBlock->id()), nullptr) << "the section of another block is not the one kept";
    EXPECT_EQ(accessor->sectionQuestions, 1);

    sync.checkLiveSection(nullptr, *unrelated, hostBlock.get());
    EXPECT_EQ(sync.liveSection(hostBlock->id()), section->id());
    EXPECT_EQ(accessor->sectionQuestions, 1) << "an unrelated change keeps the section";

    for (const PvSmartPtr<TestDrawable>& changed : {section, settings}) {
        const int asked = accessor->sectionQuestions;
        sync.checkLiveSection(nullptr, *changed, hostBlock.get());
        EXPECT_EQ(sync.liveSection(hostBlock->id()), section->id());
        EXPECT_EQ(accessor->sectionQuestions, asked + 1) << "asked again";
    }
}

/// The model hears of every modified drawable: its section cache goes with the section, and stays for the rest.
TEST_F(PvGsBaseModelSyncTest, TheModelForgetsTheLiveSectionWhenItHearsThatTheSectionChanged)
{
    const PvSmartPtr<TestDrawable> section = pvCreate<TestDrawable>();
    const PvSmartPtr<TestDrawable> unrelated = pvCreate<TestDrawable>();
    accessor->liveSections[hostBlock->id()] = {section->id(), nullptr};
    PvGsBaseModelSync& sync = model->sync();
    ASSERT_EQ(sync.liveSection(hostBlock->id()), section->id());

    model->onModified(*unrelated);
    EXPECT_EQ(sync.liveSection(hostBlock->id()), section->id());
    EXPECT_EQ(accessor->sectionQuestions, 1);
    model->onModified(*section);
    EXPECT_EQ(sync.liveSection(hostBlock->id()), section->id());
    EXPECT_EQ(accessor->sectionQuestions, 2) << "asked again";
}

} // namespace
