#include "import/dwf/w2d/builder/W2dEntityAppender.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/runtime/PvError.h"
#include "tests/support/NoRoomForThreads.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

namespace {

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

} // namespace
