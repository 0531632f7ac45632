#include "platform/PvPlatformProcessors.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

TEST(PvPlatformProcessors, TheLoadAverageTellsTheRunnableThreadsAndTheLastMinute)
{
    const auto load = pvParseLoadAverage("7.25 3.10 1.02 9/1234 5678\n", 15);
    ASSERT_TRUE(load);
    EXPECT_EQ(load->processors, 15);
    EXPECT_EQ(load->runnable, 9);
    EXPECT_DOUBLE_EQ(load->lastMinute, 7.25);
}

TEST(PvPlatformProcessors, ATextOfAnotherFormTellsNothing)
{
    for (const std::string_view text : {"", "7.25 3.10 1.02", "7.25 3.10 1.02 9", "a 3.10 1.02 9/1234 1",
                                        "7.25 3.10 1.02 -1/1234 1", "-1 3.10 1.02 9/1234 1", "nan 1 1 9/1234 1"})
        EXPECT_FALSE(pvParseLoadAverage(text, 8)) << text;
}

/// The other threads keep busy as many processors as run besides the asking one now, or on average of late, where more;
/// never more than all.
TEST(PvPlatformProcessors, TheBusyProcessorsAreTheMoreOfNowAndOfLate)
{
    struct Case {
        int runnable;
        double lastMinute;
        int busy;
    };
    for (const Case& c : {Case{1, 0.0, 0}, Case{9, 2.0, 8}, Case{1, 7.4, 7}, Case{1, 7.6, 8}, Case{40, 3.0, 15},
                          Case{1, 90.0, 15}, Case{0, 0.0, 0}}) {
        const PvProcessorLoad load{.processors = 15, .runnable = c.runnable, .lastMinute = c.lastMinute};
        EXPECT_EQ(load.busyProcessors(), c.busy) << c.runnable << ' ' << c.lastMinute;
        EXPECT_EQ(load.idleProcessors(), 15 - c.busy);
    }
}

TEST(PvPlatformProcessors, TheSystemTellsItsLoadUnlessAStandInDoes)
{
    const auto told = pvProcessorLoad();
    ASSERT_TRUE(told); // a system that keeps /proc/loadavg
    EXPECT_GE(told->processors, 1);
    EXPECT_GE(told->runnable, 1); // the asking thread runs
    {
        const PvProcessorLoadStandIn standIn({.processors = 3, .runnable = 2, .lastMinute = 0.5});
        const auto stood = pvProcessorLoad();
        ASSERT_TRUE(stood);
        EXPECT_EQ(stood->processors, 3);
        EXPECT_EQ(stood->runnable, 2);
    }
    EXPECT_EQ(pvProcessorLoad()->processors, told->processors);
}

} // namespace
