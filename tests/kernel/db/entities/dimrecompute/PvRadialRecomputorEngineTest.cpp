#include "kernel/db/entities/dimrecompute/PvRadialRecomputorEngine.h"
#include "kernel/db/entities/dimrecompute/PvRadialLargeRecomputorEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

/// A circle of radius `radius` about the origin, its chord point on +X, and a text box of that size.
PvRadialRecomputorEngine circle(double radius, bool isRadial, double textWidth, double textHeight)
{
    PvRadialRecomputorEngine engine;
    engine.isRadial = isRadial;
    engine.dimLineStart = isRadial ? PvGePoint3d(0, 0, 0) : PvGePoint3d(-radius, 0, 0);
    engine.dimLineEnd = {radius, 0, 0};
    engine.radialDir = PvGeVector3d::kXAxis;
    engine.computeCircle();
    engine.radius = engine.circleCenter.distanceTo(engine.dimLineEnd);
    engine.textExtents.set({-textWidth / 2, -textHeight / 2, 0}, {textWidth / 2, textHeight / 2, 0});
    return engine;
}

} // namespace

/// DIMATFIT 3 puts a radius's text and line outside; DIMATFIT 0 without DIMTIX keeps both where they are; a diameter
/// keeps both inside exactly when the text with its gaps and two arrowheads spans no more than the diameter.
TEST(PvRadialRecomputorEngine, FitsTextAndLineByDimatfit)
{
    PvRadialRecomputorEngine bestFit = circle(10, true, 2, 1);
    bestFit.fitDefault(0, 3, false, false);
    EXPECT_FALSE(bestFit.textInside || bestFit.dimLineInside);

    PvRadialRecomputorEngine kept = circle(10, true, 2, 1);
    kept.fitDefault(0, 0, false, false);
    EXPECT_TRUE(kept.textInside && kept.dimLineInside);

    struct Case {
        double width;
        bool inside;
    };
    // textWidth(true) + 2g + 2f against 2R = 20, with g = 0.5 and f = 1, where textWidth(true) = w + 2g.
    const Case cases[] = {{15.9, true}, {16, true}, {16.1, false}};
    for (const Case& c : cases) {
        PvRadialRecomputorEngine diameter = circle(10, false, c.width, 1);
        diameter.textGap = 0.5;
        diameter.arrowFitSize = 1;
        diameter.fitDefault(0, 1, false, false);
        EXPECT_EQ(diameter.textInside, c.inside) << c.width;
        EXPECT_EQ(diameter.dimLineInside, c.inside) << c.width;
    }
}

/// Horizontal default text with DIMTAD 1 is laid out on the line below DIMATFIT 3, and keeps DIMTAD with DIMATFIT 3
/// or DIMTMOVE 1.
TEST(PvRadialRecomputorEngine, HorizontalTextDropsDimtadBelowBestFit)
{
    struct Case {
        std::int16_t dimtmove, dimatfit, dimtadAfter;
    };
    const Case cases[] = {{0, 1, 0}, {0, 3, 1}, {1, 1, 1}};
    for (const Case& c : cases) {
        PvRadialRecomputorEngine engine = circle(10, true, 2, 1);
        engine.dimtad = 1;
        engine.dimtih = engine.dimtoh = true;
        engine.fitDefault(c.dimtmove, c.dimatfit, false, false);
        EXPECT_EQ(engine.dimtad, c.dimtadAfter) << c.dimtmove << " " << c.dimatfit;
    }
}

/// DIMTVP 0.5 with DIMTAD 0 lifts aligned text by half its height; horizontal text under best fit stays.
TEST(PvRadialRecomputorEngine, DimtvpLiftsAlignedText)
{
    PvRadialRecomputorEngine aligned = circle(10, true, 2, 1);
    aligned.dimtvp = 0.5;
    aligned.textInside = false;
    aligned.computeTextDirection();
    aligned.offsetTextFromLine();
    EXPECT_NEAR(aligned.textPosition.y, 0.5, 1e-12);

    PvRadialRecomputorEngine horizontal = circle(10, true, 2, 1);
    horizontal.dimtvp = 0.5;
    horizontal.horizontalText = true;
    horizontal.offsetTextFromLine();
    EXPECT_EQ(horizontal.textPosition.y, 0);
}

/// A horizontal box clears an inclined line by its corner; an empty box without a gap needs no offset at all.
TEST(PvRadialRecomputorEngine, HorizontalTextOffsetOfAnEmptyBoxIsZero)
{
    PvRadialRecomputorEngine empty = circle(10, true, 0, 0);
    empty.textExtents.set({0, 0, 0}, {0, 0, 0});
    EXPECT_EQ(empty.horizontalTextOffset(), 0);

    PvRadialRecomputorEngine level = circle(10, true, 4, 1);
    // On a horizontal line the box clears it by half its height.
    EXPECT_NEAR(level.horizontalTextOffset(), 0.5, 1e-12);
}

/// A chord point on the arc needs no extension arc; one at chord 0.3 beyond its end, with DIMEXO 0.1 and DIMEXE 0.2,
/// gets one from DIMEXO short of the end's chord angle to DIMEXE beyond the chord point.
TEST(PvRadialRecomputorEngine, ExtensionArcJoinsTheChordPointToTheArc)
{
    PvRadialRecomputorEngine onArc = circle(10, true, 2, 1);
    onArc.arrowTip1 = {10, 0, 0};
    EXPECT_FALSE(onArc.computeExtensionArc(-0.5, 0.5, 0.2, 0.1));
    EXPECT_FALSE(onArc.computeExtensionArc(1, 1, 0.2, 0.1));

    PvRadialRecomputorEngine beyond = circle(10, true, 2, 1);
    const double end = 1.0;
    const double toChord = PvRecomputorEngine::chordAngle(0.3, 10);
    beyond.arrowTip1 = {10 * std::cos(end + toChord), 10 * std::sin(end + toChord), 0};
    ASSERT_TRUE(beyond.computeExtensionArc(0, end, 0.2, 0.1));
    EXPECT_NEAR(beyond.extArcStart, end + PvRecomputorEngine::chordAngle(0.1, 10), 1e-9);
    EXPECT_NEAR(beyond.extArcEnd, end + toChord + PvRecomputorEngine::chordAngle(0.2, 10), 1e-9);
}

/// A line through a corner of the text box meets two of its sides there and one more: it counts as no crossing. One
/// through two opposite corners crosses it at those two.
TEST(PvRadialRecomputorEngine, ALineThroughACornerCrossesNoTextBox)
{
    // The box runs from (4, 0) to (6, 2).
    PvRadialRecomputorEngine engine = circle(10, true, 2, 2);
    engine.textPosition = {5, 1, 0};
    PvGePoint3d first, second;
    // Through the corner (4, 0) and the middle of the right side (6, 1).
    engine.arrowTip1 = {2, -1, 0};
    engine.arrowTip2 = {8, 2, 0};
    EXPECT_EQ(engine.intersectTextBox(first, second, true), 0);
    engine.arrowTip1 = {3, -1, 0};
    engine.arrowTip2 = {7, 3, 0};
    ASSERT_EQ(engine.intersectTextBox(first, second, true), 2);
    EXPECT_NEAR(first.distanceTo(second), std::sqrt(8.0), 1e-9);
}

/// The jog: its segment perpendicular to the line at π/2, turned to the side of the override centre, and the
/// chord-side line halfway between the arrowhead and the jog for the default text.
TEST(PvRadialLargeRecomputorEngine, PlacesTheJogTowardsTheOverrideCenter)
{
    for (const double side : {1.0, -1.0}) {
        PvRadialLargeRecomputorEngine engine;
        engine.center = {0, 0, 0};
        engine.chordPoint = {100, 0, 0};
        engine.overrideCenter = {60, 10 * side, 0};
        engine.jogPoint = {80, 5 * side, 0};
        engine.jogAngle = kPi / 2;
        engine.arrowSize1 = 2;
        engine.placeJog();
        EXPECT_TRUE(engine.lineDir.isEqualTo({-1, 0, 0}));
        EXPECT_TRUE(engine.chordJogCorner.isEqualTo({80, 0, 0}));
        EXPECT_TRUE(engine.overrideJogCorner.isEqualTo({80, 10 * side, 0}));
        EXPECT_TRUE(engine.arrowBase.isEqualTo({98, 0, 0}));
        engine.placeTextDefaultLarge(0);
        EXPECT_TRUE(engine.textPosition.isEqualTo({89, 0, 0}));
    }
}
