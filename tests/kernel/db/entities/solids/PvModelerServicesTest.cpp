#include "kernel/db/entities/solids/PvModelerServices.h"

#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/modules/PvRuntime.h"
#include "kernel/runtime/modules/PvRxDictionary.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

struct FakeCreator final : PvModelerGeometryCreator {
    void initApp() override {}
    void uninitApp() override {}
    PvArray<PvModelerGeometryPtr> createModelers(PvStreamBuf&, bool) override { return {}; }
};

struct CountingTools final : PvModelerTools {
    bool threadsAdded(std::span<const PvThreadId> threads) override
    {
        added += static_cast<int>(threads.size());
        return true;
    }
    bool threadsRemoved(std::span<const PvThreadId> threads) override
    {
        removed += static_cast<int>(threads.size());
        return true;
    }
    bool attachThread() override { return ++attached, true; }
    bool detachThread() override { return ++detached, true; }
    bool isThreadAttached() const override { return false; }
    int added = 0, removed = 0, attached = 0, detached = 0;
};

class PvModelerServicesTest : public testing::Test
{
protected:
    PvModelerServicesTest() { pvRuntimeInitialize(services); }
    ~PvModelerServicesTest() override
    {
        pvServiceDictionary().remove(PvModelerTools::kServiceName);
        pvDynamicLinker().unloadModule(PvModelerGeometryCreator::kModuleName);
        pvRuntimeUninitialize();
    }

    PvSmartPtr<CountingTools> registerTools()
    {
        auto tools = pvCreate<CountingTools>();
        pvServiceDictionary().putAt(PvModelerTools::kServiceName, tools);
        return tools;
    }
    static PvSmartPtr<PvRxModule> loadCreator()
    {
        return pvDynamicLinker().loadOrCreateModule(PvModelerGeometryCreator::kModuleName, pvModuleEntry<FakeCreator>);
    }

    PvRxSystemServices services;
};

/// A thread that tells its id, then asks for the modeler when told to.
struct Worker {
    std::promise<PvThreadId> id;
    std::promise<void> go;
    std::thread thread{[this] {
        id.set_value(PvThreadsCounter::currentThreadId());
        go.get_future().wait();
        pvModelerGeometryCreator();
    }};
};

TEST_F(PvModelerServicesTest, WithoutTheModuleThereIsNoCreatorAndEachRequestTriesAgain)
{
    EXPECT_FALSE(pvModelerGeometryCreator());
    EXPECT_FALSE(pvModelerGeometryCreator());
    const PvSmartPtr<PvRxModule> module = loadCreator();
    EXPECT_EQ(pvModelerGeometryCreator().get(), module.get());
}

TEST_F(PvModelerServicesTest, ThreadsAnnouncedBeforeTheModelerAttachWhenEachAsksForIt)
{
    const PvSmartPtr<CountingTools> tools = registerTools();
    Worker worker;
    const PvThreadId threads[] = {PvThreadsCounter::currentThreadId(), worker.id.get_future().get()};
    const int before = pvModelerPendingThreads();
    EXPECT_TRUE(pvModelerThreadsAdded(threads));
    EXPECT_EQ(pvModelerPendingThreads(), before + 2);
    EXPECT_EQ(tools->added, 0) << "kept until the modeler is loaded";

    loadCreator();
    ASSERT_TRUE(pvModelerGeometryCreator());
    EXPECT_EQ(pvModelerPendingThreads(), before + 1);
    ASSERT_TRUE(pvModelerGeometryCreator());
    EXPECT_EQ(tools->attached, 1) << "once a thread";
    worker.go.set_value();
    worker.thread.join();
    EXPECT_EQ(pvModelerPendingThreads(), before);
    EXPECT_EQ(tools->attached, 2);

    // All attached: forgetting them leaves the count.
    EXPECT_TRUE(pvModelerThreadsRemoved(threads));
    EXPECT_EQ(pvModelerPendingThreads(), before);
    EXPECT_EQ(tools->removed, 2);
    // Once the modeler is there, announcements go to the tools.
    EXPECT_TRUE(pvModelerThreadsAdded(threads));
    EXPECT_EQ(tools->added, 2);
    EXPECT_TRUE(pvModelerThreadStarted());
    EXPECT_TRUE(pvModelerThreadStopped());
    EXPECT_EQ(tools->detached, 1);
}

TEST_F(PvModelerServicesTest, WhileWorkersRunTheModuleLoadsOnTheMainThreadOrNotAtAll)
{
    const PvThreadId worker[] = {PvThreadsCounter::currentThreadId() + 1};
    pvThreadsCounter().increase(worker, PvThreadsCounter::kViewDrawing);
    EXPECT_THROW(
        {
            try {
                pvModelerGeometryCreator();
            } catch (const PvError& error) {
                EXPECT_EQ(error.code(), PvResult::LoadFailed);
                throw;
            }
        },
        PvError);

    int handedOver = 0;
    const auto previous = pvThreadsCounter().setMainThreadExecutor([&](const PvThreadsCounter::Action& action) {
        ++handedOver;
        action();
    });
    // The module is built in here, as the modeler's is in the application.
    const PvRxStaticModule table[] = {{PvModelerGeometryCreator::kModuleName, pvModuleEntry<FakeCreator>}};
    pvDynamicLinker().setStaticModuleMap(table);
    EXPECT_TRUE(pvModelerGeometryCreator());
    EXPECT_EQ(handedOver, 1);
    pvThreadsCounter().setMainThreadExecutor(previous);
    pvThreadsCounter().decrease(worker);
    pvDynamicLinker().setStaticModuleMap({});
}

TEST_F(PvModelerServicesTest, TheReactorHearsOnlyOfWorkersThatMayUseTheModeler)
{
    const PvThreadId threads[] = {PvThreadsCounter::currentThreadId() + 2};
    PvModelerThreadsReactor reactor;
    const int before = pvModelerPendingThreads();
    reactor.increase(threads, PvThreadsCounter::kViewDrawing);
    EXPECT_EQ(pvModelerPendingThreads(), before);
    reactor.increase(threads, PvThreadsCounter::kRegeneration);
    EXPECT_EQ(pvModelerPendingThreads(), before + 1);
    reactor.decrease(threads, PvThreadsCounter::kRegeneration);
    EXPECT_EQ(pvModelerPendingThreads(), before);
}

} // namespace
