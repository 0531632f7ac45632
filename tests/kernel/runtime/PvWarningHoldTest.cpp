#include "kernel/runtime/PvWarningHold.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

struct RecordingOutput : PvWarningOutput {
    void showHeldWarning(PvStringView message) override { shown.push_back(PvString(message).toUtf8()); }
    std::vector<std::string> shown;
};

} // namespace

/// Pieces of work held on threads of their own give their warnings on in the pieces' order, whichever thread gave
/// first, and of the warnings shown once for a key the one given on first shows, with its sequel: a piece keeps a key
/// once.
TEST(WarningHold, PiecesGiveTheirWarningsOnInTheirOrderAndTheFirstOfAKeyShows)
{
    RecordingOutput output;
    PvWarnedOnce once;
    const PvWarningKey font{&once, u"font"};
    const PvWarningKey fontPath{&once, u"font", true};
    PvHeldWarnings first;
    PvHeldWarnings second;
    std::thread([&] {
        const PvHeldWarnings::Scope held(second);
        pvGiveWarning(output, u"second: font", font);
        pvGiveWarning(output, u"second: font path", fontPath);
        pvGiveWarning(output, u"second: line");
    }).join();
    std::thread([&] {
        const PvHeldWarnings::Scope held(first);
        pvGiveWarning(output, u"first: line");
        pvGiveWarning(output, u"first: font", font);
        pvGiveWarning(output, u"first: font path", fontPath);
        pvGiveWarning(output, u"first: font again", font);
        pvGiveWarning(output, u"first: font path again", fontPath);
    }).join();
    EXPECT_TRUE(output.shown.empty());
    first.giveOn();
    second.giveOn();
    EXPECT_EQ(output.shown,
              (std::vector<std::string>{"first: line", "first: font", "first: font path", "second: line"}));
    // Shown once, the key shows no more, held or not, nor its sequel.
    pvGiveWarning(output, u"later: font", font);
    pvGiveWarning(output, u"later: font path", fontPath);
    EXPECT_EQ(output.shown.size(), 4U);
}

/// A thread that works for another while that one waits gives its warnings to the other's holds.
TEST(WarningHold, AThreadLentAnothersHoldsGivesItsWarningsToThem)
{
    RecordingOutput output;
    PvHeldWarnings piece;
    {
        const PvHeldWarnings::Scope held(piece);
        PvWarningHold* const holds = PvWarningHold::innermost();
        std::thread([&] {
            const PvWarningHold::Lent asTheCallers(holds);
            pvGiveWarning(output, u"on behalf of the caller");
        }).join();
        std::thread([&] { pvGiveWarning(output, u"of its own"); }).join();
    }
    EXPECT_EQ(output.shown, std::vector<std::string>{"of its own"});
    piece.giveOn();
    EXPECT_EQ(output.shown, (std::vector<std::string>{"of its own", "on behalf of the caller"}));
}

/// A result that one piece of work makes and a piece before it uses: each use tells what making it warned of, so that
/// the piece first in order tells it, and a warning without a key of its own shows once for the result, as it did when
/// it was made. What making it warned of before it failed is given on, and nothing is kept.
TEST(WarningHold, EachUseOfASharedResultTellsWhatMakingItWarnedOf)
{
    RecordingOutput output;
    PvWarnedOnce once;
    PvRetoldWarnings retold;
    PvHeldWarnings maker;
    PvHeldWarnings earlier;
    std::thread([&] {
        const PvHeldWarnings::Scope held(maker);
        const int made = retold.keepWhile([&] {
            pvGiveWarning(output, u"font substituted", {&once, u"font"});
            pvGiveWarning(output, u"frame too small");
            return 7;
        });
        EXPECT_EQ(made, 7);
        retold.tellAgain();
    }).join();
    std::thread([&] {
        const PvHeldWarnings::Scope held(earlier);
        retold.tellAgain();
    }).join();
    earlier.giveOn();
    maker.giveOn();
    retold.tellAgain();
    EXPECT_EQ(output.shown, (std::vector<std::string>{"font substituted", "frame too small"}));

    PvRetoldWarnings failed;
    EXPECT_THROW(failed.keepWhile([&]() -> int {
        pvGiveWarning(output, u"before the failure");
        throw std::runtime_error("failed");
    }),
                 std::runtime_error);
    failed.tellAgain();
    EXPECT_EQ(output.shown.back(), "before the failure");
    EXPECT_EQ(output.shown.size(), 3U);
}
