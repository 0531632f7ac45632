#include "platform/PvPlatformProcessors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string_view>
#include <thread>
#include <vector>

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

/// What the process's own threads added to the average of late keeps no processor busy now: after a minute of three
/// threads of its own, an idle machine's four processors are all free.
TEST(PvPlatformProcessors, WhatTheProcessAddedToTheAverageKeepsNoProcessorBusy)
{
    struct Case {
        int runnable;
        double lastMinute;
        double own;
        int busy;
    };
    for (const Case& c : {Case{1, 3.0, 3.0, 0}, Case{1, 7.4, 3.0, 4}, Case{1, 2.0, 5.0, 0}, Case{4, 3.0, 3.0, 3},
                          Case{1, 20.0, 2.0, 4}}) {
        const PvProcessorLoad load{
            .processors = 4, .runnable = c.runnable, .lastMinute = c.lastMinute, .ownLastMinute = c.own};
        EXPECT_EQ(load.busyProcessors(), c.busy) << c.runnable << ' ' << c.lastMinute << ' ' << c.own;
    }
}

/// The average of a constant rate r after t seconds is r (1 - e^(-t/60)), however the time is cut into looks, and what
/// was taken is forgotten by e each minute.
TEST(PvPlatformProcessors, TheOwnAverageRisesAndDecaysAsTheSystemsDoes)
{
    constexpr double kRate = 3.0;
    PvOwnLoadAverage bySeconds;
    for (int second = 0; second < 60; ++second)
        bySeconds.advance(1.0, kRate);
    PvOwnLoadAverage atOnce;
    atOnce.advance(60.0, 60 * kRate);
    const double risen = kRate * (1 - std::exp(-1.0));
    EXPECT_NEAR(bySeconds.value(), risen, 1e-12);
    EXPECT_NEAR(atOnce.value(), risen, 1e-12);

    atOnce.advance(60.0, 0.0);
    EXPECT_NEAR(atOnce.value(), risen * std::exp(-1.0), 1e-12);

    PvOwnLoadAverage now;
    now.advance(0.0, 1.5); // taken between two looks at the same moment: not forgotten at all yet
    EXPECT_NEAR(now.value(), 1.5 / PvOwnLoadAverage::kSeconds, 1e-15);
}

/// The process's share grows as its threads take processor time, by no more than that time over a minute.
TEST(PvPlatformProcessors, TheSystemsLoadTellsWhatTheProcessAdded)
{
    const auto before = pvProcessorLoad();
    ASSERT_TRUE(before);
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    std::atomic<double> sink = 0;
    for (int thread = 0; thread < 2; ++thread)
        threads.emplace_back([&] {
            double sum = 0;
            while (std::chrono::steady_clock::now() - started < std::chrono::milliseconds(200))
                sum += std::sqrt(sum + 1);
            sink = sink + sum;
        });
    for (std::thread& thread : threads)
        thread.join();
    const auto after = pvProcessorLoad();
    ASSERT_TRUE(after);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_GT(after->ownLastMinute, before->ownLastMinute);
    // Three threads at most ran meanwhile, the asking one included.
    EXPECT_LE(after->ownLastMinute - before->ownLastMinute, 3 * took / PvOwnLoadAverage::kSeconds);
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
