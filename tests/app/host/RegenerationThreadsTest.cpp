#include "kernel/db/PvDbDatabase.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"
#include "kernel/runtime/PvVariant.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"
#include "kernel/runtime/threads/PvThreadPool.h"
#include "tests/devices/OffscreenPicture.h"
#include "tests/kernel/db/TestDatabase.h"

namespace {

using Device = OffscreenPicture::Device;

/// The devices that decide at each update whether they regenerate on several threads: the host of the drawing that
/// their context draws offers threads by bit 1 of its MtMode, and "EnableMultithread" asks for them whatever it says.
class RegenerationThreads : public testing::TestWithParam<Device>
{
protected:
    ~RegenerationThreads() override { pvDynamicLinker().unloadModule(PvThreadPool::kName); }

    struct Decision {
        bool isMultithreaded;
        std::int16_t maxRegenThreads;
    };

    /// What an update of a device decides, drawing the database given, or none.
    Decision decide(std::int16_t mtMode, bool enableMultithread, bool withDatabase = true)
    {
        host.setMtMode(mtMode);
        PvGiContextForDbDatabase context(withDatabase ? database.get() : nullptr);
        OffscreenPicture picture(4, 4, false, {}, &context, GetParam());
        auto& props = dynamic_cast<PvCommonDeviceProps&>(picture.gsDevice());
        props.enableMultithread = enableMultithread;
        props.maxRegenThreads = kAsked;
        picture.render();
        return {picture.gsDevice().regenerationFlags().has(PvGsDevice::RegenerationFlag::Multithreaded),
                props.maxRegenThreads};
    }

    static constexpr std::int16_t kAsked = 3;
    RunningKernel kernel;
    RecordingHost host;
    PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
};

TEST_P(RegenerationThreads, FollowTheHostUnlessTheDeviceAsksForThem)
{
    const struct {
        std::int16_t mtMode;
        bool enableMultithread;
        Decision expected;
    } cases[] = {
        {0, false, {false, kAsked}},
        // Bit 0 is the host's offer for loading, not for regeneration.
        {1, false, {false, kAsked}},
        // The host's count, 1 without a thread pool module, takes the place of "MaxRegenThreads".
        {2, false, {true, 1}},
        {3, false, {true, 1}},
        {0, true, {true, kAsked}},
        {2, true, {true, kAsked}},
    };
    for (const auto& c : cases) {
        const Decision decided = decide(c.mtMode, c.enableMultithread);
        EXPECT_EQ(decided.isMultithreaded, c.expected.isMultithreaded) << c.mtMode << c.enableMultithread;
        EXPECT_EQ(decided.maxRegenThreads, c.expected.maxRegenThreads) << c.mtMode << c.enableMultithread;
    }
}

TEST_P(RegenerationThreads, TakeTheCountOfTheThreadPoolThatTheHostOffers)
{
    const PvSmartPtr<PvRxModule> module =
        pvDynamicLinker().loadOrCreateModule(PvThreadPool::kName, pvModuleEntry<PvThreadPool>);
    static_cast<PvThreadPool&>(*module).setPoolThreadCount(5);
    const Decision decided = decide(2, false);
    EXPECT_TRUE(decided.isMultithreaded);
    EXPECT_EQ(decided.maxRegenThreads, 5);
}

TEST_P(RegenerationThreads, StayOnOneThreadWithoutADrawing)
{
    const Decision decided = decide(2, false, false);
    EXPECT_FALSE(decided.isMultithreaded);
    EXPECT_EQ(decided.maxRegenThreads, kAsked);
}

TEST_P(RegenerationThreads, ForceAPartialUpdateAsTheirPropertySays)
{
    for (const bool forced : {false, true}) {
        OffscreenPicture picture(4, 4, false, {}, nullptr, GetParam());
        picture.gsDevice().properties()->putAt(u"ForcePartialUpdate", pvCreate<PvRxVariant>(forced));
        picture.render();
        const PvGsDevice::RegenerationFlags flags = picture.gsDevice().regenerationFlags();
        EXPECT_EQ(flags.has(PvGsDevice::RegenerationFlag::ForcedPartialUpdate), forced);
        EXPECT_FALSE(flags.has(PvGsDevice::RegenerationFlag::Multithreaded));
    }
}

INSTANTIATE_TEST_SUITE_P(GDIAndOpenGL, RegenerationThreads, testing::Values(Device::GDI, Device::OpenGL));

} // namespace
