#include "kernel/db/entities/text/MTextLineMetrics.h"
#include "kernel/db/entities/text/ParagraphProps.h"
#include "kernel/db/entities/text/PvMTextLayout.h"
#include "kernel/gi/text/PvGiDefaultContext.h"

#include <gtest/gtest.h>

namespace {

constexpr double kTolerance = 1e-9;

TEST(ParagraphProps, IndentsAndSpaceBefore)
{
    ParagraphProps hanging{.firstIndent = -2.0, .leftIndent = 1.0, .spaceBefore = 3.0};
    EXPECT_EQ(hanging.firstLineOffset(), 0.0);
    EXPECT_EQ(hanging.leftOffset(), 1.0);
    EXPECT_TRUE(hanging.hasHangingIndent());
    EXPECT_EQ(hanging.spaceBeforeOrZero(), 0.0);
    hanging.spacingSet = true;
    EXPECT_EQ(hanging.spaceBeforeOrZero(), 3.0);

    const ParagraphProps indented{.firstIndent = 1.5, .leftIndent = -1.0};
    EXPECT_EQ(indented.firstLineOffset(), 0.5);
    EXPECT_EQ(indented.leftOffset(), 0.0);
    EXPECT_FALSE(indented.hasHangingIndent());
}

TEST(ParagraphProps, AlignOffsetMovesFromTheRecordedAlignment)
{
    using Alignment = PvMTextParagraphAlignment;
    const struct {
        Alignment alignment;
        bool set;
        bool centred, right; // Before.
        double expectedX;
        bool expectedCentred, expectedRight;
    } cases[] = {
        // Width 10, left indent 0, right indent 2.
        {Alignment::Center, true, false, false, 5.0 - 1.0, true, false},
        {Alignment::Center, true, false, true, -5.0 - 1.0, true, false},
        {Alignment::Center, true, true, false, -1.0, true, false},
        {Alignment::Right, true, false, false, 10.0 - 2.0, false, true},
        {Alignment::Right, true, true, false, 5.0 - 2.0, false, true},
        {Alignment::Right, true, false, true, -2.0, false, true},
        {Alignment::Left, true, true, false, -5.0, false, false},
        {Alignment::Left, true, false, true, -10.0, false, false},
        {Alignment::Justify, true, false, true, 0.0, false, true},
        // Without an alignment of its own the paragraph keeps the flags and moves by its indents.
        {Alignment::Right, false, true, false, -1.0, true, false},
        {Alignment::Right, false, false, true, -2.0, false, true},
        {Alignment::Right, false, false, false, 0.0, false, false},
    };
    for (const auto& c : cases) {
        const ParagraphProps props{.rightIndent = 2.0, .alignment = c.alignment, .alignmentSet = c.set};
        double x = 0.0;
        bool centred = c.centred, right = c.right;
        props.alignOffset(x, centred, right, 10.0);
        EXPECT_NEAR(x, c.expectedX, kTolerance) << int(c.alignment) << c.centred << c.right;
        EXPECT_EQ(centred, c.expectedCentred);
        EXPECT_EQ(right, c.expectedRight);
    }

    // Right alignment twice moves by the width once, by the right indent both times.
    const ParagraphProps right{.rightIndent = 2.0, .alignment = Alignment::Right, .alignmentSet = true};
    double x = 0.0;
    bool centred = false, isRight = false;
    right.alignOffset(x, centred, isRight, 10.0);
    right.alignOffset(x, centred, isRight, 10.0);
    EXPECT_NEAR(x, 10.0 - 2.0 - 2.0, kTolerance);

    // A hanging indent leaves an unaligned paragraph where it is.
    const ParagraphProps hanging{.firstIndent = -1.0, .rightIndent = 2.0};
    x = 0.0;
    centred = true;
    hanging.alignOffset(x, centred, isRight, 10.0);
    EXPECT_EQ(x, 0.0);
}

TEST(ParagraphProps, ReadsThePlainAndTheExtendedForm)
{
    using Alignment = PvMTextParagraphAlignment;
    using Spacing = PvMTextParagraphSpacing;
    ParagraphProps plain;
    plain.readFormatCode(u"i-2,l1,t4,8", 2.0);
    EXPECT_EQ(plain.firstIndent, -2.0);
    EXPECT_EQ(plain.leftIndent, 1.0);
    EXPECT_EQ(plain.tabStops, (PvArray<double>{4.0, 8.0}));
    EXPECT_FALSE(plain.extendedForm);

    // Numbers of the extended form count in base heights, except the line spacing factor.
    ParagraphProps extended;
    extended.readFormatCode(u"xi-1,l1.5,r2,qc,b1,a0.5,sa1.5,t2,4", 2.0);
    EXPECT_TRUE(extended.extendedForm);
    EXPECT_EQ(extended.firstIndent, -2.0);
    EXPECT_EQ(extended.leftIndent, 3.0);
    EXPECT_EQ(extended.rightIndent, 4.0);
    EXPECT_EQ(extended.alignment, Alignment::Center);
    EXPECT_TRUE(extended.alignmentSet);
    EXPECT_EQ(extended.spaceBefore, 2.0);
    EXPECT_EQ(extended.spaceAfter, 1.0);
    EXPECT_TRUE(extended.spacingSet);
    EXPECT_EQ(extended.lineSpacingStyle, Spacing::AtLeast);
    EXPECT_EQ(extended.lineSpacingFactor, 1.5);
    EXPECT_TRUE(extended.lineSpacingSet);
    EXPECT_EQ(extended.tabStops, (PvArray<double>{4.0, 8.0}));

    // An unknown letter after "q" or "s" clears what it would set.
    extended.readFormatCode(u"qz,sz", 2.0);
    EXPECT_FALSE(extended.alignmentSet);
    EXPECT_FALSE(extended.lineSpacingSet);
}

TEST(MTextLineSpacing, SpacingFromTheLinesHeights)
{
    const struct {
        std::int16_t style;
        double width;
        double spacing;
    } cases[] = {{1, 0.0, 1.0 + 1.0 / 3 + 2.0 / 3}, {1, 1.0, 2.0 + 1.0 + 0.0}, {2, 0.0, 2.0}};
    for (const auto& c : cases) {
        const MTextLineSpacing spacing(c.style, 1.0, 2.0, 1.0, c.width, 1.0);
        EXPECT_NEAR(spacing.spacing(), c.spacing, kTolerance) << c.style << " " << c.width;
        EXPECT_EQ(spacing.width(), c.width);
        EXPECT_EQ(spacing.maxHeight(), 2.0);
    }
}

TEST(MTextLineMetrics, FragmentsAddTheirMeasures)
{
    MTextLineMetrics line;
    line.addFragment({.textHeight = 1.0,
                      .advance = 3.0,
                      .trailingSpaceAdvance = 0.5,
                      .inkRight = 2.5,
                      .bottom = -0.3,
                      .top = 1.2,
                      .hasContent = true});
    EXPECT_EQ(line.inkRight, 2.5);
    EXPECT_EQ(line.highest, 1.2);
    EXPECT_EQ(line.heightAtHighest, 1.0);
    EXPECT_EQ(line.lowest, -0.3);
    EXPECT_EQ(line.trailingBlank, 0.5);

    // Only spaces: the advance grows, the ink does not.
    line.addFragment({.textHeight = 1.0, .advance = 1.0, .trailingSpaceAdvance = 1.0, .hasContent = true});
    EXPECT_EQ(line.advance, 4.0);
    EXPECT_EQ(line.inkRight, 2.5);

    // A stacked fraction ends the ink at its own right and leaves the lowest bottom alone.
    line.addFragment({.textHeight = 2.0,
                      .advance = 2.0,
                      .bottom = -5.0,
                      .top = 1.8,
                      .measuredHeight = 3.0,
                      .isStacked = true,
                      .stackRight = 1.5,
                      .hasContent = true,
                      .columnBreakFollows = true});
    EXPECT_EQ(line.inkRight, 4.0 + 1.5);
    EXPECT_EQ(line.lowest, -0.3);
    EXPECT_EQ(line.maxStackHeight, 3.0);
    EXPECT_EQ(line.maxTextHeight, 2.0);
    EXPECT_EQ(line.highest, 2.0);
    EXPECT_EQ(line.heightAtHighest, 2.0);
    EXPECT_EQ(line.lastTextHeight, 2.0);
    EXPECT_TRUE(line.endsWithColumnBreak);
}

class MTextPitchTest : public testing::Test
{
protected:
    /// The baselines of the paragraphs of one-word lines, from the top.
    std::vector<double> baselines(PvStringView contents, PvMTextLayoutSettings settings)
    {
        std::vector<double> ys;
        for (const PvMTextFragment& fragment : pvMTextLayOut(contents, settings, m_style, m_context).fragments)
            ys.push_back(fragment.position.y);
        return ys;
    }

    PvGiDefaultContext m_context;
    PvGiTextStyle m_style;
};

TEST_F(MTextPitchTest, LinesOfOneHeightAdvanceFiveThirdsOfItTimesTheFactor)
{
    const struct {
        double factor;
        bool exactly;
        std::vector<double> expected;
    } cases[] = {
        {1.0, false, {-1.0, -1.0 - 5.0 / 3, -1.0 - 10.0 / 3}},
        {2.0, false, {-1.0, -1.0 - 10.0 / 3, -1.0 - 20.0 / 3}},
        {1.0, true, {-1.0, -1.0 - 5.0 / 3, -1.0 - 10.0 / 3}},
        {1.5, true, {-1.0, -1.0 - 2.5, -1.0 - 5.0}},
    };
    for (const auto& c : cases) {
        const std::vector<double> ys =
            baselines(u"A\\PB\\PC", {.textHeight = 1.0, .lineSpacingFactor = c.factor, .exactSpacing = c.exactly});
        ASSERT_EQ(ys.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(ys[i], c.expected[i], kTolerance) << c.factor << c.exactly << i;
    }
}

TEST_F(MTextPitchTest, TallerLinesTakeTheirOwnRoomUnlessSpacingIsExact)
{
    // After a line of height 2 the next line of height 1 sits H/3 + 2/3 + 1 = 2 lower; under exact spacing the
    // text height alone counts: the first baseline one text height down.
    const std::vector<double> atLeast = baselines(u"{\\H2;A}\\PB", {.textHeight = 1.0});
    ASSERT_EQ(atLeast.size(), 2u);
    EXPECT_NEAR(atLeast[0], -2.0, kTolerance);
    EXPECT_NEAR(atLeast[1], -4.0, kTolerance);
    const std::vector<double> exactly = baselines(u"{\\H2;A}\\PB", {.textHeight = 1.0, .exactSpacing = true});
    EXPECT_NEAR(exactly[0], -1.0, kTolerance);
    EXPECT_NEAR(exactly[1], -1.0 - 5.0 / 3, kTolerance);
}

TEST_F(MTextPitchTest, AParagraphsOwnSpacingAndSpaceBeforeMoveItsLines)
{
    // "Exactly" of the paragraph: g·H, plus the room the previous line leaves (H/3 + h/3 at factor 1).
    const std::vector<double> exact = baselines(u"A\\P\\pxse2;B", {.textHeight = 1.0});
    ASSERT_EQ(exact.size(), 2u);
    EXPECT_NEAR(exact[1] - exact[0], -(2.0 + 2.0 / 3), kTolerance);
    // Space before drops the paragraph's lines without changing the pitch.
    const std::vector<double> before = baselines(u"A\\P\\pxb1.5;B", {.textHeight = 1.0});
    EXPECT_NEAR(before[1] - before[0], -(5.0 / 3 + 1.5), kTolerance);
}

TEST_F(MTextPitchTest, IndentsMoveTheLinesStart)
{
    const PvMTextLayout layout = pvMTextLayOut(u"\\pxi1,l2;A\\PB", {.textHeight = 1.0}, m_style, m_context);
    ASSERT_EQ(layout.fragments.size(), 2u);
    EXPECT_NEAR(layout.fragments[0].position.x, 3.0, kTolerance);
    EXPECT_NEAR(layout.fragments[1].position.x, 3.0, kTolerance); // The next paragraph keeps the code's indents.
    const PvMTextLayout right =
        pvMTextLayOut(u"\\pxr2,qr;A", {.textHeight = 1.0, .referenceWidth = 10.0}, m_style, m_context);
    ASSERT_EQ(right.fragments.size(), 1u);
    PvGiTextStyle style = m_style;
    style.setTextSize(1.0);
    const double width = m_context.textExtentsBox(style, u"A", PvGiTextFlags(PvGiTextFlag::Measuring)).endPosition.x;
    EXPECT_NEAR(right.fragments[0].position.x, 10.0 - 2.0 - width, kTolerance);
}

/// Tabs go to the paragraph's own stops at every size of text: those of a text a billionth high were taken for none,
/// and its tabs went to the multiples of the interval instead.
TEST_F(MTextPitchTest, TabsGoToTheParagraphsOwnStopsAtEverySize)
{
    for (const double height : {1.0, 1e-9, 1e9}) {
        SCOPED_TRACE(height);
        const PvMTextLayout layout = pvMTextLayOut(u"\\pxt3,7;A\tB\tC", {.textHeight = height}, m_style, m_context);
        ASSERT_EQ(layout.fragments.size(), 3u);
        EXPECT_NEAR(layout.fragments[1].position.x / height, 3.0, kTolerance);
        EXPECT_NEAR(layout.fragments[2].position.x / height, 7.0, kTolerance);
    }
}

class MTextVerticalTest : public MTextPitchTest
{
protected:
    PvMTextLayout layOutVertically(PvStringView contents, PvMTextLayoutSettings settings)
    {
        settings.vertical = true;
        PvGiTextStyle style = m_style;
        style.setVertical(true);
        return pvMTextLayOut(contents, settings, style, m_context);
    }
};

TEST_F(MTextVerticalTest, ColumnsFollowOneAnotherToTheRight)
{
    // Under exact spacing the columns lie two text heights apart.
    const PvMTextLayout exact = layOutVertically(u"A\\PA\\PA", {.textHeight = 1.0, .exactSpacing = true});
    ASSERT_EQ(exact.fragments.size(), 3u);
    EXPECT_TRUE(exact.vertical);
    EXPECT_NEAR(exact.fragments[1].position.x - exact.fragments[0].position.x, 2.0, kTolerance);
    EXPECT_NEAR(exact.fragments[2].position.x - exact.fragments[1].position.x, 2.0, kTolerance);
    EXPECT_NEAR(exact.fragments[0].position.y, exact.fragments[1].position.y, kTolerance);

    // At least: half the widest ink across, a third of the widest height and two thirds of the text height.
    PvGiTextStyle style = m_style;
    style.setTextSize(1.0);
    style.setVertical(true);
    const PvGiTextExtents a = m_context.textExtentsBox(style, u"A", PvGiTextFlags(PvGiTextFlag::Measuring));
    const double across = a.max.x - a.min.x;
    const PvMTextLayout atLeast = layOutVertically(u"A\\PA", {.textHeight = 1.0});
    ASSERT_EQ(atLeast.fragments.size(), 2u);
    EXPECT_NEAR(atLeast.fragments[1].position.x - atLeast.fragments[0].position.x, across / 2 + 1.0 / 3 + 2.0 / 3,
                kTolerance);
    EXPECT_NEAR(atLeast.width, across / 2 + 1.0 + across, kTolerance);
}

TEST_F(MTextVerticalTest, AColumnEndsWhereItWouldGrowPastTheWidth)
{
    PvGiTextStyle style = m_style;
    style.setTextSize(1.0);
    style.setVertical(true);
    const PvGiTextExtents a = m_context.textExtentsBox(style, u"A", PvGiTextFlags(PvGiTextFlag::Measuring));
    const double down = a.max.y - a.min.y;
    // Each word goes below the last, as one text with it, while the column stays shorter than the width.
    const PvMTextLayout wrapped = layOutVertically(u"A A A", {.textHeight = 1.0, .referenceWidth = 2.5 * down});
    ASSERT_EQ(wrapped.fragments.size(), 2u);
    EXPECT_EQ(wrapped.fragments[0].text, u"A A ");
    EXPECT_EQ(wrapped.fragments[1].text, u"A");
    EXPECT_GT(wrapped.fragments[1].position.x, wrapped.fragments[0].position.x);
    EXPECT_NEAR(wrapped.fragments[1].position.y, wrapped.fragments[0].position.y, kTolerance);
    // A width of a twentieth of the height does not wrap at all.
    const PvMTextLayout unwrapped = layOutVertically(u"A A A", {.textHeight = 1.0, .referenceWidth = 0.05});
    ASSERT_EQ(unwrapped.fragments.size(), 1u);
    EXPECT_EQ(unwrapped.fragments[0].text, u"A A A");
}

} // namespace
