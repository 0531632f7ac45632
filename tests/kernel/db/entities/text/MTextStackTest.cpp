#include "kernel/db/entities/text/MTextStack.h"

#include "kernel/gi/PvGiContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double kTolerance = 1e-9;

/// Every character is one text height wide and high, its ink a tenth of a height in from either side; measured with
/// the pen's moves, the box starts at the pen.
class SquareCharacters : public PvGiContext
{
public:
    PvGiTextExtents textExtentsBox(const PvGiTextStyle& style, PvStringView text, PvGiTextFlags flags) override
    {
        const double s = style.textSize();
        const double n = static_cast<double>(text.size());
        const double lean = std::tan(style.obliquingAngle()) * s;
        const bool measuring = flags.has(PvGiTextFlag::Measuring);
        return {.min = {measuring ? 0.0 : 0.1 * s, 0.0, 0.0},
                .max = {(n - 0.1) * s + lean, s, 0.0},
                .endPosition = {n * s, 0.0, 0.0}};
    }
};

class MTextStackTest : public testing::Test
{
protected:
    MTextStack measure(PvStringView contents, bool shapeFont = true)
    {
        PvMTextFormat format;
        format.height = 1.0;
        const PvArray<PvMTextParagraph> paragraphs = pvMTextParse(contents, format);
        m_style.setShxFont(shapeFont);
        return MTextStackMeasurer(m_style, m_context).measure(paragraphs.at(0).runs.at(0));
    }

    SquareCharacters m_context;
    PvGiTextStyle m_style;
};

TEST_F(MTextStackTest, PartsOneAboveTheOtherAreAsWideAsTheWiderAndAThirdApart)
{
    // "1": ink 0.1 to 0.9, "23": ink 0.1 to 1.9.
    const MTextStack stack = measure(u"\\S1/23;");
    EXPECT_NEAR(stack.width, 1.8, kTolerance);
    EXPECT_NEAR(stack.height, 1.0 + 1.0 + 1.0 / 3.0, kTolerance);
    // The wider part's advance, less where its ink starts.
    EXPECT_NEAR(stack.advance, 2.0 - 0.1, kTolerance);

    const MTextStackPlacement placed = stack.place({0.0, 0.0});
    const double middle = stack.height / 2;
    // Both parts centred on the width, the lower one standing on the baseline, the upper a sixth above the bar.
    EXPECT_NEAR(placed.lower.x, 0.9 - 1.8 / 2 - 0.1, kTolerance);
    EXPECT_NEAR(placed.lower.y, 0.0, kTolerance);
    EXPECT_NEAR(placed.upper.x, 0.9 - 0.8 / 2 - 0.1, kTolerance);
    EXPECT_NEAR(placed.upper.y, middle + 1.0 / 6.0, kTolerance);
    ASSERT_TRUE(placed.bar);
    EXPECT_NEAR(placed.bar->first.y, middle, kTolerance);
    EXPECT_NEAR(placed.bar->second.x - placed.bar->first.x, stack.width, kTolerance);
}

TEST_F(MTextStackTest, ATolerancesPartsStartTogetherWithoutABar)
{
    const MTextStack stack = measure(u"\\S+0.1^-0.25;");
    const MTextStackPlacement placed = stack.place({2.0, 1.0});
    EXPECT_NEAR(placed.upper.x, 2.0 - 0.1, kTolerance);
    EXPECT_NEAR(placed.lower.x, 2.0 - 0.1, kTolerance);
    EXPECT_NEAR(placed.lower.y, 1.0, kTolerance);
    EXPECT_FALSE(placed.bar);
}

TEST_F(MTextStackTest, ADiagonalsBarIsTwoHeightsLongAtFiftyFiveDegrees)
{
    const MTextStack stack = measure(u"\\S1#23;");
    EXPECT_NEAR(stack.height, 2.0, kTolerance);
    EXPECT_NEAR(stack.width, 1.0 + 1.8, kTolerance);
    // The upper part's ink, a third, and the lower part's ink.
    EXPECT_NEAR(stack.advance, 0.8 + 1.0 / 3.0 + 1.8, kTolerance);

    const MTextStackPlacement placed = stack.place({0.0, 0.0});
    EXPECT_NEAR(placed.upper.y, 1.0, kTolerance);
    EXPECT_NEAR(placed.lower.x, 0.8 + 1.0 / 3.0 - 0.1, kTolerance);
    ASSERT_TRUE(placed.bar);
    const PvGeVector2d bar = placed.bar->second - placed.bar->first;
    EXPECT_NEAR(bar.length(), 2.0, kTolerance);
    EXPECT_NEAR(std::atan2(bar.y, bar.x), 55.0 * std::numbers::pi / 180.0, 1e-6);
    EXPECT_NEAR((placed.bar->first.x + placed.bar->second.x) / 2, 0.8 + 1.0 / 6.0, kTolerance);
}

TEST_F(MTextStackTest, SlantedTextInAnOutlineFontIsMeasuredUpright)
{
    // An outline font takes the width of its slant on the right of the wider part.
    const double lean = std::tan(15.0 * std::numbers::pi / 180.0);
    const MTextStack upright = measure(u"\\S1/23;", false);
    const MTextStack slanted = measure(u"\\Q15;\\S1/23;", false);
    EXPECT_NEAR(slanted.upper.maxX, upright.upper.maxX, kTolerance);
    EXPECT_NEAR(slanted.advance, slanted.width + lean, kTolerance);
    // A shape font is measured with its slant.
    const MTextStack shape = measure(u"\\Q15;\\S1/23;");
    EXPECT_NEAR(shape.lower.maxX, 1.9 + lean, kTolerance);
}

TEST_F(MTextStackTest, PartsAlignAtACharacterThatBothHold)
{
    // "~." divides as "^" does: "1.5" and "12.25" align at their points, so the upper part moves right by a character.
    const MTextStack stack = measure(u"\\S1.5~.12.25;");
    EXPECT_NEAR(stack.shift, 2.0 - 3.0, kTolerance);
    const MTextStackPlacement placed = stack.place({0.0, 0.0});
    EXPECT_NEAR(placed.upper.x - placed.lower.x, 1.0, kTolerance);
    // Wide enough for the longer head and the longer tail.
    EXPECT_NEAR(stack.advance, 3.0 + 2.0, kTolerance);
}

TEST(MTextStackParse, TheLastSeparatorDividesTheParts)
{
    const struct {
        std::u16string_view contents;
        std::u16string_view upper;
        std::u16string_view lower;
        PvMTextRun::Stacking stacking;
    } cases[] = {
        {u"\\S1/2;", u"1", u"2", PvMTextRun::Stacking::Fraction},
        {u"\\S1\\/2;", u"1/2", u"", PvMTextRun::Stacking::Tolerance},
        {u"\\Sabc;", u"abc", u"", PvMTextRun::Stacking::Tolerance},
        {u"\\S1/2#3;", u"12", u"3", PvMTextRun::Stacking::Diagonal},
        {u"\\s1^2;", u"1", u"2", PvMTextRun::Stacking::Tolerance},
    };
    for (const auto& c : cases) {
        const PvArray<PvMTextParagraph> paragraphs = pvMTextParse(c.contents, {});
        const PvMTextRun& run = paragraphs.at(0).runs.at(0);
        EXPECT_EQ(run.kind, PvMTextRun::Kind::Stacked);
        EXPECT_EQ(run.text, PvString(c.upper)) << PvString(c.contents).toUtf8();
        EXPECT_EQ(run.lower, PvString(c.lower)) << PvString(c.contents).toUtf8();
        EXPECT_EQ(run.stacking, c.stacking) << PvString(c.contents).toUtf8();
    }
}

} // namespace
