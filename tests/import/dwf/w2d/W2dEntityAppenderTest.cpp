#include "import/dwf/w2d/builder/W2dEntityAppender.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/objects/groups/PvDbGroup.h"
#include "kernel/runtime/PvError.h"
#include "tests/kernel/db/entities/TestEntities.h"
#include "tests/support/FreeProcessors.h"
#include "tests/support/NoRoomForThreads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <span>
#include <vector>

namespace {

/// The threads take the processors that other work leaves free now and of late: one for the caller and one each.
TEST(W2dEntityAppender, ThreadsAreTakenOnlyWhereOtherWorkLeavesAProcessorForEach)
{
    struct Case {
        int processors;
        int runnable;
        double lastMinute;
        bool finds;
    };
    const Case cases[] = {
        {15, 1, 0.0, true}, {15, 13, 1.0, true}, {15, 14, 1.0, false}, {15, 1, 12.4, true},   {15, 1, 12.6, false},
        {4, 2, 0.0, true},  {4, 3, 0.0, false},  {2, 1, 0.0, false},   {15, 60, 30.0, false},
    };
    for (const Case& c : cases) {
        const PvProcessorLoad load{.processors = c.processors, .runnable = c.runnable, .lastMinute = c.lastMinute};
        EXPECT_EQ(W2dEntityAppender::findsProcessors(load), c.finds)
            << c.processors << ' ' << c.runnable << ' ' << c.lastMinute;
    }
    const FreeProcessors freeProcessors;
    EXPECT_TRUE(W2dEntityAppender::findsProcessorsNow());
    const PvProcessorLoadStandIn busy({.processors = 8, .runnable = 9, .lastMinute = 8});
    EXPECT_FALSE(W2dEntityAppender::findsProcessorsNow());
}

/// A refusal whose reason the appending thread finds no room to keep reaches the caller as the failure of the pass,
/// and the appender ends as usual.
TEST(W2dEntityAppender, AFailureToKeepARefusalComesOutOfTheNextSettle)
{
    if (!NoRoomForThreads::kPossible)
        GTEST_SKIP() << "a sanitizer needs room beyond the bound";
    // Its copies share the reason, which its description copies: far more than the bound leaves room for, and more
    // than a thread's heap holds, so that the copy needs a mapping of its own.
    constexpr std::size_t kLongReason = 40 << 20;
    const PvError longRefusal(PvResult::InvalidInput, PvString(kLongReason, u'x'));
    const PvError shortRefusal(PvResult::InvalidInput, u"refused");
    const auto properties = pvCreate<PvDbLine>();
    W2dEntityAppender appender([&](PvDbEntity&, const W2dEntityAppender::Entry& entry) {
        throw entry.offset == 1 ? shortRefusal : longRefusal;
    });
    const auto handOverLine = [&](std::size_t offset) {
        appender.handOver(PvSmartPtr<PvDbEntity>(pvCreate<PvDbLine>()), properties.get(), nullptr, {}, offset);
    };

    handOverLine(1);
    const std::vector<W2dEntityAppender::Refusal> refusals = appender.settle();
    ASSERT_EQ(refusals.size(), 1U);
    EXPECT_EQ(refusals[0].reason.toUtf8(), "refused");

    handOverLine(2);
    handOverLine(3);
    const NoRoomForThreads bound;
    EXPECT_THROW(appender.settle(), std::bad_alloc);
}

/// Ending the appender appends what was handed over after the last settle and reports its refusals and failures,
/// which the destructor alone would lose.
TEST(W2dEntityAppender, FinishingAppendsAndReportsWhatFollowedTheLastSettle)
{
    const auto properties = pvCreate<PvDbLine>();
    std::vector<std::size_t> appended;
    W2dEntityAppender appender([&](PvDbEntity&, const W2dEntityAppender::Entry& entry) {
        if (entry.offset == 2)
            throw PvError(PvResult::InvalidInput, u"refused");
        appended.push_back(entry.offset);
    });
    for (const std::size_t offset : {1, 2, 3})
        appender.handOver(PvSmartPtr<PvDbEntity>(pvCreate<PvDbLine>()), properties.get(), nullptr, {}, offset);
    const std::vector<W2dEntityAppender::Refusal> refusals = appender.finish();
    ASSERT_EQ(refusals.size(), 1U);
    EXPECT_EQ(refusals[0].offset, 2U);
    EXPECT_EQ(appended, (std::vector<std::size_t>{1, 3}));
}

/// Each entity is appended in the order handed over, with the group, hyperlinks and offset that it was handed over
/// with, however its neighbours differ; one whose parts cannot be made is refused at its offset, and no other.
TEST(W2dEntityAppender, EachEntityIsAppendedWithWhatItWasHandedOverWith)
{
    const auto properties = pvCreate<PvDbLine>();
    const auto group = pvCreate<PvDbGroup>();
    const std::vector<W2dUrlItem> links = {{1, u"http://a.example/", u"A"}, {2, u"http://b.example/", u"B"}};
    /// An entity's kind and what its entry gives, the hyperlinks by their addresses and names.
    struct Appended {
        std::size_t offset;
        PvDbGroup* group;
        std::vector<PvString> links;
        bool text;
        bool operator==(const Appended&) const = default;
    };
    const auto named = [](std::span<const W2dUrlItem> urls) {
        std::vector<PvString> names;
        for (const W2dUrlItem& url : urls)
            names.push_back(pvFormat(u"%d %ls %ls", std::int64_t{url.index}, url.address, url.friendlyName));
        return names;
    };
    std::vector<Appended> appended;
    W2dEntityAppender appender([&](PvDbEntity& entity, const W2dEntityAppender::Entry& entry) {
        appended.push_back({entry.offset, entry.group, named(entry.urls), pvCast<PvDbMText>(&entity) != nullptr});
    });
    std::vector<Appended> expected;
    constexpr std::size_t kEntries = 3000; // several batches, and a context for each run of them
    for (std::size_t offset = 1; offset <= kEntries; ++offset) {
        PvDbGroup* const inGroup = offset / 7 % 2 ? group.get() : nullptr;
        const std::span<const W2dUrlItem> urls = std::span(links).first(offset / 5 % 3);
        if (offset % 3 == 0) {
            W2dTextParts text;
            text.contents = u"Room";
            if (offset % 500 == 0)
                text.height = -1.0; // refused as it is made
            else
                expected.push_back({offset, inGroup, named(urls), true});
            appender.handOver(std::move(text), properties.get(), inGroup, urls, offset);
        } else {
            W2dPolylineParts polyline{{{0, 0}, {1, static_cast<double>(offset)}}};
            appender.handOver(std::move(polyline), properties.get(), inGroup, urls, offset);
            expected.push_back({offset, inGroup, named(urls), false});
        }
    }
    const std::vector<W2dEntityAppender::Refusal> refusals = appender.finish();
    EXPECT_EQ(appended, expected);
    ASSERT_EQ(refusals.size(), kEntries / 1500);
    EXPECT_EQ(refusals[0].offset, 1500U);
    EXPECT_EQ(refusals[1].offset, 3000U);
}

/// At each hold, what was handed over before it is appended and nothing after it, when the caller is told: however
/// the holds follow each other, and while what comes after is being made.
TEST(W2dEntityAppender, AHoldTellsTheCallerWhenWhatCameBeforeItIsAppendedAndNothingAfter)
{
    const auto properties = pvCreate<PvDbLine>();
    std::vector<std::size_t> appended;
    W2dEntityAppender appender(
        [&](PvDbEntity&, const W2dEntityAppender::Entry& entry) { appended.push_back(entry.offset); });
    std::vector<std::size_t> appendedWhenTold;
    std::vector<std::size_t> handedWhenHeld;
    std::size_t offset = 0;
    constexpr int kHolds = 200;
    for (int hold = 0; hold < kHolds; ++hold) {
        // Some steps are shorter than a batch, some span several.
        for (int i = 0; i < (hold % 5) * 700; ++i) {
            W2dPolylineParts polyline{{{0, 0}, {1, static_cast<double>(offset)}}};
            appender.handOver(std::move(polyline), properties.get(), nullptr, {}, ++offset);
        }
        handedWhenHeld.push_back(offset);
        appender.holdUntilCaughtUp([&] { appendedWhenTold.push_back(appended.size()); });
    }
    EXPECT_TRUE(appender.finish().empty());
    EXPECT_EQ(appendedWhenTold, handedWhenHeld);
    ASSERT_EQ(appended.size(), offset);
    for (std::size_t i = 0; i < appended.size(); ++i)
        ASSERT_EQ(appended[i], i + 1);
}

/// The caller that waits at a settle or a hold appends in the place of the appending thread while that one is not at
/// it: whichever thread appends, one at a time does, in the order handed over.
TEST(W2dEntityAppender, WhoeverAppendsAppendsAloneAndInOrder)
{
    const auto properties = pvCreate<PvDbLine>();
    std::atomic<bool> appending = false;
    bool overlapped = false;
    std::vector<std::size_t> appended;
    W2dEntityAppender appender([&](PvDbEntity&, const W2dEntityAppender::Entry& entry) {
        overlapped = appending.exchange(true) || overlapped;
        appended.push_back(entry.offset);
        appending = false;
    });
    std::size_t offset = 0;
    constexpr int kSteps = 300;
    for (int step = 0; step < kSteps; ++step) {
        for (int i = 0; i < step % 7 * 40; ++i) {
            W2dPolylineParts polyline{{{0, 0}, {1, static_cast<double>(offset)}}};
            appender.handOver(std::move(polyline), properties.get(), nullptr, {}, ++offset);
        }
        if (step % 2)
            EXPECT_TRUE(appender.settle().empty());
        else
            appender.holdUntilCaughtUp([] {});
    }
    EXPECT_TRUE(appender.finish().empty());
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(appended.size(), offset);
    for (std::size_t i = 0; i < appended.size(); ++i)
        ASSERT_EQ(appended[i], i + 1);
}

} // namespace

namespace {

/// With a block to join, made entities join it in runs, each ended by an entity with hyperlinks, whose objects take
/// their handles after it as one by one; an entity that the block refuses is refused alone, and the run goes on after
/// it.
TEST(W2dEntityAppender, EntitiesJoinTheirBlockInRunsThatEndAtHyperlinks)
{
    TestDrawing drawing;
    drawing.database->disableUndoRecording(true);
    const PvDbBlockTableRecordPtr block = drawing.modelSpace();
    const auto properties = pvCreate<PvDbLine>();
    const std::vector<W2dUrlItem> links = {{1, u"http://a.example/", u"A"}};
    constexpr std::size_t kLinked = 4;
    constexpr std::size_t kRefused = 6;
    constexpr std::size_t kEntries = 9;
    std::vector<std::size_t> runs;
    std::vector<std::size_t> appended;
    W2dEntityAppender appender(
        [&](PvDbEntity& entity, const W2dEntityAppender::Entry& entry) {
            EXPECT_TRUE(entity.isDBRO());
            appended.push_back(entry.offset);
        },
        [&](std::span<const PvSmartPtr<PvDbEntity>> run) {
            runs.push_back(run.size());
            block->appendEntities(run);
        });
    std::vector<PvDbEntity*> handedOver;
    for (std::size_t offset = 1; offset <= kEntries; ++offset) {
        const auto role = offset == kRefused ? PvDbEntityRole::Vertex : PvDbEntityRole::Ordinary;
        PvSmartPtr<PvDbEntity> entity = segmentAt(static_cast<double>(offset), role);
        handedOver.push_back(entity.get());
        const std::span<const W2dUrlItem> urls = offset == kLinked ? std::span(links) : std::span<const W2dUrlItem>();
        appender.handOver(std::move(entity), properties.get(), nullptr, urls, offset);
    }
    const std::vector<W2dEntityAppender::Refusal> refusals = appender.finish();

    EXPECT_EQ(runs, (std::vector<std::size_t>{kLinked, kEntries - kLinked, kEntries - kRefused}));
    EXPECT_EQ(appended, (std::vector<std::size_t>{1, 2, 3, 4, 5, 7, 8, 9}));
    ASSERT_EQ(refusals.size(), 1U);
    EXPECT_EQ(refusals[0].offset, kRefused);
    std::vector<std::uint64_t> handles;
    for (auto walk = block->newIterator(); !walk.done(); walk.step())
        handles.push_back(walk.objectId().getHandle().value());
    ASSERT_EQ(handles.size(), kEntries - 1);
    EXPECT_TRUE(std::is_sorted(handles.begin(), handles.end()));
}

} // namespace
