#include "kernel/db/entities/dimrecompute/PvRecomputorEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

TEST(RecomputorEngine, ANegativeGapFramesTheTextAndAFrameKeepsIt)
{
    PvRecomputorEngine engine;
    engine.setTextParams(0, 0, -0.09);
    EXPECT_DOUBLE_EQ(engine.textGap, 0.09);
    EXPECT_TRUE(engine.textFramed);
    engine.setInspectionParams(true, false, false);
    EXPECT_TRUE(engine.textFramed);
    engine.setTextParams(0, 0, 0.09);
    EXPECT_FALSE(engine.textFramed);
    engine.setInspectionParams(false, false, true);
    EXPECT_TRUE(engine.textFramed);
}

// Without a text the box is the text position; its width with the gap is the two gaps.
TEST(RecomputorEngine, NoTextMeasuresAPoint)
{
    PvRecomputorEngine engine;
    engine.setTextParams(0, 0, 0.5);
    EXPECT_EQ(engine.textHeight(true), 0.0) << "nothing measured yet has no height, not even the gaps";
    engine.textPosition = {3, 4, 0};
    engine.calcTextExtents(nullptr, false);
    EXPECT_EQ(engine.textExtents.minPoint(), PvGePoint3d(3, 4, 0));
    EXPECT_EQ(engine.textExtents.maxPoint(), PvGePoint3d(3, 4, 0));
    EXPECT_DOUBLE_EQ(engine.textWidth(true), 1.0);
    engine.calcTextBox();
    EXPECT_DOUBLE_EQ(engine.textWidth(true), 1.0);

    // Measured once, the box stays unless forced.
    engine.textPosition = {5, 5, 0};
    engine.calcTextExtents(nullptr, false);
    EXPECT_EQ(engine.textExtents.minPoint(), PvGePoint3d(3, 4, 0));
    engine.calcTextExtents(nullptr, true);
    EXPECT_EQ(engine.textExtents.minPoint(), PvGePoint3d(5, 5, 0));
}

TEST(RecomputorEngine, TheFitRuleDecidesWhatStaysInside)
{
    const struct {
        int dimatfit;
        bool textFits;
        bool arrowsFit;
        bool textWiderThanArrows;
        bool dimLineInside;
        bool textInside;
    } cases[] = {
        {0, true, true, true, false, false},
        {1, true, true, true, false, true},
        {2, true, true, true, true, false},
        // Both fit alone: the wider keeps its place.
        {3, true, true, true, false, true},
        {3, true, true, false, true, false},
        {3, false, true, true, true, false},
        {7, false, false, false, true, true},
    };
    for (const auto& c : cases) {
        PvRecomputorEngine engine;
        engine.textFits = c.textFits;
        engine.arrowsFit = c.arrowsFit;
        engine.textWiderThanArrows = c.textWiderThanArrows;
        engine.applyFit(c.dimatfit);
        EXPECT_EQ(engine.dimLineInside, c.dimLineInside) << c.dimatfit;
        EXPECT_EQ(engine.textInside, c.textInside) << c.dimatfit;
        EXPECT_EQ(engine.splitCount, c.textInside ? 2 : 1) << c.dimatfit;
    }
    PvRecomputorEngine both;
    both.textAndArrowsFit = true;
    both.applyFit(0);
    EXPECT_TRUE(both.dimLineInside && both.textInside);
}

// The angle of a chord, 2·asin(c / 2r), stays just short of a half turn for a chord as long as the diameter or longer.
TEST(RecomputorEngine, ChordAngles)
{
    EXPECT_NEAR(PvRecomputorEngine::chordAngle(1.0, 1.0), 2.0 * std::asin(0.5), 1e-12);
    EXPECT_DOUBLE_EQ(PvRecomputorEngine::chordAngle(2.0, 1.0), std::acos(-0.9999999999));
    EXPECT_DOUBLE_EQ(PvRecomputorEngine::chordAngle(5.0, 1.0), std::acos(-0.9999999999));
    EXPECT_DOUBLE_EQ(PvRecomputorEngine::chordAngle(1.0, 0.0), std::numbers::pi);
}
