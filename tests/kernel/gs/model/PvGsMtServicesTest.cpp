#include "kernel/gs/model/PvGsMtServices.h"

#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/modules/PvRuntime.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"
#include "kernel/runtime/threads/PvThreadPool.h"
#include "tests/kernel/gs/RecordingDevice.h"

#include <gtest/gtest.h>

namespace {

struct CountedSync final : PvRxSyncObject {
    int resets = 0;
    void set() override {}
    void reset() override { ++resets; }
    void wait() override {}
};

/// What a deployment might add under the name "ThreadPool", on a machine of two cores and four logical processors.
struct FakeThreadPool final : PvThreadPool {
    int poolThreadCount() const override { return 6; }
    int processorCount() const override { return 2; }
    int logicalProcessorCount() const override { return 4; }
    PvSmartPtr<PvRxSyncObject> createSyncObject() override
    {
        ++made;
        return pvCreate<CountedSync>();
    }
    int made = 0;
};

struct NotAPool final : PvRxModule {
    void initApp() override {}
    void uninitApp() override {}
};

class PvGsMtServicesTest : public testing::Test
{
protected:
    PvGsMtServicesTest() { pvRuntimeInitialize(services); }
    ~PvGsMtServicesTest() override
    {
        pvGsMtServicesUninit();
        pvDynamicLinker().unloadModule(u"ThreadPool");
        pvRuntimeUninitialize();
    }

    PvRxSystemServices services;
};

TEST_F(PvGsMtServicesTest, WithoutAThreadPoolModuleThereIsNoServiceAndNoSynchronisationObject)
{
    pvGsMtServicesInit();
    EXPECT_FALSE(PvGsMtServices::instance());
    EXPECT_EQ(pvGsMtSyncObject(0), nullptr);
    EXPECT_EQ(pvGsMtSyncObject(1), nullptr);
}

TEST_F(PvGsMtServicesTest, AThreadPoolModuleGivesItsThreadsAndMakesTwoSynchronisationObjectsOnce)
{
    const PvSmartPtr<PvRxModule> module =
        pvDynamicLinker().loadOrCreateModule(u"ThreadPool", pvModuleEntry<FakeThreadPool>);
    pvGsMtServicesInit();
    const PvSmartPtr<PvGsMtServices> first = PvGsMtServices::instance();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->threadCount(), 6);
    EXPECT_TRUE(PvGsMtServices::instance());
    EXPECT_EQ(static_cast<FakeThreadPool&>(*module).made, 2);
    for (int index : {0, 1}) {
        ASSERT_NE(pvGsMtSyncObject(index), nullptr);
        EXPECT_EQ(static_cast<CountedSync*>(pvGsMtSyncObject(index))->resets, 1);
    }
}

TEST_F(PvGsMtServicesTest, AThreadPoolModuleThatIsNoServiceFailsTheStart)
{
    pvDynamicLinker().loadOrCreateModule(u"ThreadPool", pvModuleEntry<NotAPool>);
    EXPECT_THROW(pvGsMtServicesInit(), PvError_NotThatKindOfClass);
    EXPECT_FALSE(PvGsMtServices::instance());
}

/// A device's threads spread over the cores, or over the logical processors where the device asks for them.
TEST_F(PvGsMtServicesTest, ADeviceThatAsksForLogicalProcessorsSpreadsOverThem)
{
    const FakeThreadPool pool;
    const PvSmartPtr<RecordingDevice> device = pvCreate<RecordingDevice>();
    EXPECT_EQ(pvGsProcessorCount(pool, nullptr), 2);
    EXPECT_EQ(pvGsProcessorCount(pool, device.get()), 2);
    device->setThreading(PvGsDevice::Threading::LogicalProcessors);
    EXPECT_EQ(pvGsProcessorCount(pool, device.get()), 4);
}

} // namespace
