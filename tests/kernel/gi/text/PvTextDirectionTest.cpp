#include "kernel/gi/text/PvTextDirection.h"

#include <gtest/gtest.h>

namespace {

using DirectionRun = PvTextDirectionRun;

TEST(TextDirection, RunsStandInTheOrderTheyRead)
{
    const struct {
        const char32_t* text;
        PvArray<DirectionRun> runs;
    } cases[] = {
        {U"abc", {{0, 3, false}}},
        {U"\u05D0\u05D1\u05D2", {{0, 3, true}}},
        // Spaces between runs that read apart take the text's way.
        {U"ab \u05D0\u05D1\u05D2 cd", {{0, 3, false}, {3, 6, true}, {6, 9, false}}},
        // A number in right-to-left text keeps reading left to right, and stands where it reads.
        {U"\u05D0\u05D1 12 \u05D2\u05D3", {{5, 8, true}, {3, 5, false}, {0, 3, true}}},
        {U"abc \u05D0\u05D1\u05D2 123", {{0, 4, false}, {8, 11, false}, {4, 8, true}}},
        // A number after left-to-right text is part of it.
        {U"ab 12 \u05D0", {{0, 6, false}, {6, 7, true}}},
        // The line reads left to right, however it starts.
        {U"\u05E9\u05DC\u05D5\u05DD x", {{0, 4, true}, {4, 6, false}}},
        {U"12 \u05D0", {{0, 3, false}, {3, 4, true}}},
        {U"\u05D0, b", {{0, 1, true}, {1, 4, false}}},
        // A number in right-to-left text keeps its parts and the signs beside it in their order.
        {U"\u05D0 3.50", {{2, 6, false}, {0, 2, true}}},
        {U"\u05D0 50% \u05D1", {{5, 7, true}, {2, 5, false}, {0, 2, true}}},
        {U"\u05D0 1-2", {{2, 5, false}, {0, 2, true}}},
        // A sign between a number and a letter, or two signs, stay signs.
        {U"\u05D0 1. \u05D1", {{3, 6, true}, {2, 3, false}, {0, 2, true}}},
        {U"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pvTextVisualRuns(c.text), c.runs) << std::u32string_view(c.text).size();
}

TEST(TextDirection, OnlyScriptsThatJoinOrReadRightToLeftNeedShaping)
{
    EXPECT_FALSE(pvTextNeedsShaping(U"Plain text, 12\u00B0 \u00C9t\u00E9 \u0416\u4E2D"));
    EXPECT_TRUE(pvTextNeedsShaping(U"x \u05D0"));             // Hebrew.
    EXPECT_TRUE(pvTextNeedsShaping(U"\u0628\u0628"));         // Arabic.
    EXPECT_TRUE(pvTextNeedsShaping(U"\u0915\u094D\u0937"));   // Devanagari.
    EXPECT_TRUE(pvTextNeedsShaping(U"e\u0301te"));            // An accent on the letter before it.
    EXPECT_TRUE(pvTextNeedsShaping(U"\u1112\u1161\u11AB"));   // Hangul letters that join into a syllable.
    EXPECT_TRUE(pvTextNeedsShaping(U"\u182E\u1823\u1829"));   // Mongolian.
    EXPECT_TRUE(pvTextNeedsShaping(U"\u1B05\u1B38"));         // Balinese.
    EXPECT_TRUE(pvTextNeedsShaping(U"\U00011013\U00011038")); // Brahmi.
}

} // namespace
