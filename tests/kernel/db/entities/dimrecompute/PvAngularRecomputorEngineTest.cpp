#include "kernel/db/entities/dimrecompute/PvAngularRecomputorEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

PvGePoint3d polar(double radius, double degrees)
{
    const double angle = degrees * kPi / 180;
    return {radius * std::cos(angle), radius * std::sin(angle), 0};
}

/// A 3-point engine about the origin with legs at the two angles and its arc point at `arcAt`, all at radius 10.
Pv3PointAngularRecomputorEngine threePoint(double leg1, double leg2, double arcAt)
{
    Pv3PointAngularRecomputorEngine engine;
    engine.dimLineStart = polar(10, leg1);
    engine.dimLineEnd = polar(10, leg2);
    engine.arcPoint = polar(10, arcAt);
    return engine;
}

/// The arc laid out, with the text of that size standing at `text`.
Pv3PointAngularRecomputorEngine laidOut(double leg1, double leg2, double arcAt)
{
    Pv3PointAngularRecomputorEngine engine = threePoint(leg1, leg2, arcAt);
    engine.computeArcGeometry();
    engine.computeArcAngles();
    return engine;
}

/// The text reads along the arc at its middle.
void setTextBox(PvAngularRecomputorEngine& engine, const PvGePoint3d& at, double width, double height)
{
    engine.textAngle = std::atan2(engine.bisector.y, engine.bisector.x) - kPi / 2;
    engine.textPosition = at;
    engine.textExtents.set(at - PvGeVector3d(width / 2, height / 2, 0), at + PvGeVector3d(width / 2, height / 2, 0));
}

} // namespace

/// A leg of no length is rebuilt from the other and the arc point: the first turned by three times its angle to the
/// arc point, the second by one and a half times.
TEST(PvAngularRecomputorEngine, RebuildsALegOfNoLengthFromTheArcPoint)
{
    struct Case {
        PvGePoint3d leg1, leg2, arcPoint;
        double angle;
    };
    const Case cases[] = {
        {{0, 0, 0}, polar(10, 0), polar(10, 20), 3 * 20 * kPi / 180},
        {polar(10, 0), {0, 0, 0}, polar(10, 20), 1.5 * 20 * kPi / 180},
        // Both legs, or a leg and the arc point, at the vertex: both legs run along Y and nothing is measured.
        {{0, 0, 0}, {0, 0, 0}, polar(10, 20), 0},
        {{0, 0, 0}, polar(10, 0), {0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        Pv3PointAngularRecomputorEngine engine;
        engine.dimLineStart = c.leg1;
        engine.dimLineEnd = c.leg2;
        engine.arcPoint = c.arcPoint;
        const double measured = engine.measureAngle();
        EXPECT_NEAR(measured, c.angle, 1e-9);
        EXPECT_TRUE(std::isfinite(engine.radius));
    }
}

/// The legs are ordered so that the arc runs counter-clockwise through the arc point, their origins with them, and
/// an arc point in the reflex part measures more than a half turn.
TEST(PvAngularRecomputorEngine, OrdersTheLegsThroughTheArcPoint)
{
    Pv3PointAngularRecomputorEngine clockwise = threePoint(90, 0, 45);
    EXPECT_NEAR(clockwise.measureAngle(), kPi / 2, 1e-12);
    EXPECT_TRUE(clockwise.dimLineStart.isEqualTo(polar(10, 0)));
    EXPECT_TRUE(clockwise.extLine2Dir.isEqualTo({0, 1, 0}));

    Pv3PointAngularRecomputorEngine reflex = threePoint(0, 90, 200);
    EXPECT_NEAR(reflex.measureAngle(), 3 * kPi / 2, 1e-12);
    reflex.computeArcGeometry();
    // The arc's middle lies on the long side.
    EXPECT_TRUE(reflex.arcMidPoint.isEqualTo(polar(10, 225))) << reflex.arcMidPoint.x << " " << reflex.arcMidPoint.y;
}

/// Opposite legs take the arc's middle from the chord's perpendicular.
TEST(PvAngularRecomputorEngine, OppositeLegsHaveTheirMiddleAcrossTheChord)
{
    Pv3PointAngularRecomputorEngine engine = laidOut(0, 180, 90);
    EXPECT_NEAR(engine.angle, kPi, 1e-12);
    EXPECT_NEAR(engine.arcMidPoint.distanceTo({0, 0, 0}), 10, 1e-9);
    EXPECT_NEAR(std::abs(engine.arcMidPoint.y), 10, 1e-9);
    EXPECT_NEAR(engine.bisector.length(), 1, 1e-12);
}

/// The arc point that the dimension keeps lies a third of the arc from the leg farther from the text; a tie goes
/// to the leg 1 side.
TEST(PvAngularRecomputorEngine, KeepsTheArcPointAwayFromTheText)
{
    struct Case {
        double textAt;
        double expected;
    };
    const Case cases[] = {{80, 30}, {10, 60}, {45, 30}};
    for (const Case& c : cases) {
        Pv3PointAngularRecomputorEngine engine = laidOut(0, 90, 45);
        engine.textPosition = polar(10, c.textAt);
        engine.finalArcPoint();
        EXPECT_TRUE(engine.arcPoint.isEqualTo(polar(10, c.expected))) << c.textAt;
    }
}

/// Arrowheads of no size, outside and without DIMSOXD, get no outer arc; of some size, arcs of the arrowhead's
/// chord beyond them.
TEST(PvAngularRecomputorEngine, OuterArcsCarryArrowheadsPlacedOutside)
{
    Pv3PointAngularRecomputorEngine none = laidOut(0, 30, 15);
    none.dimLineInside = false;
    none.setArrowParams(0, 0, 0, false, false);
    none.setArrowSides();
    none.computeOuterArcs(1, false);
    EXPECT_FALSE(none.hasOuterArc1 || none.hasOuterArc2);

    Pv3PointAngularRecomputorEngine sized = laidOut(0, 30, 15);
    sized.dimLineInside = false;
    sized.setArrowParams(1, 1, 1, false, false);
    sized.setArrowSides();
    sized.computeOuterArcs(1, false);
    ASSERT_TRUE(sized.hasOuterArc1 && sized.hasOuterArc2);
    const double chord = PvRecomputorEngine::chordAngle(1, 10);
    EXPECT_NEAR(std::abs(sized.outerArc1.sweep()), chord, 1e-12);
    EXPECT_NEAR(sized.outerArc2.xAxisStartAng(), 30 * kPi / 180 + chord, 1e-12);
}

/// The text box cuts the arc where two of its sides cross it; a box that crosses it once, or not at all, leaves it
/// whole, and a cut too near an end leaves no room for the arrowhead there.
TEST(PvAngularRecomputorEngine, SplitsTheArcWhereTheTextBoxCrossesIt)
{
    Pv3PointAngularRecomputorEngine engine = laidOut(0, 90, 45);
    setTextBox(engine, polar(10, 45), 2, 1);
    engine.setArrowParams(1, 1, 1, false, false);
    engine.splitArcAroundText();
    EXPECT_EQ(engine.splitCount, 2);
    EXPECT_LT(engine.gapStartAngle, kPi / 4);
    EXPECT_GT(engine.gapEndAngle, kPi / 4);
    EXPECT_TRUE(engine.dimLineInside);

    Pv3PointAngularRecomputorEngine nearEnd = laidOut(0, 90, 45);
    setTextBox(nearEnd, polar(10, 8), 2, 1);
    nearEnd.setArrowParams(1, 1, 1, false, false);
    nearEnd.splitArcAroundText();
    EXPECT_FALSE(nearEnd.dimLineInside);

    Pv3PointAngularRecomputorEngine away = laidOut(0, 90, 45);
    setTextBox(away, polar(20, 45), 2, 1);
    away.splitArcAroundText();
    EXPECT_EQ(away.splitCount, 1);
}

/// DIMTAD 0 keeps the text on the arc and cuts the arc at it; text above it cuts nothing.
TEST(PvAngularRecomputorEngine, TextOnTheArcOrOffItByDimtad)
{
    for (std::int16_t dimtad : {0, 1, 2, 3, 4}) {
        Pv3PointAngularRecomputorEngine engine = laidOut(0, 90, 45);
        setTextBox(engine, engine.arcMidPoint, 2, 1);
        engine.dimtad = dimtad;
        engine.clipAtText = dimtad != 0;
        engine.placeTextDefault(0);
        engine.offsetTextByDimtad();
        EXPECT_EQ(engine.clipAtText, dimtad == 0) << dimtad;
        const double lift = engine.textPosition.distanceTo({0, 0, 0}) - 10;
        if (dimtad == 0)
            EXPECT_NEAR(lift, 0, 1e-9);
        else
            EXPECT_GT(std::abs(lift), 0.4) << dimtad;
    }
}

/// Text along a leg stands beyond the arc's end, reading along the leg, and towards the centre when the leg's origin
/// lies outside the arc.
TEST(PvAngularRecomputorEngine, TextAlongALegStandsBeyondTheArc)
{
    for (const double originRadius : {5.0, 20.0}) {
        Pv3PointAngularRecomputorEngine engine;
        engine.dimLineStart = polar(originRadius, 0);
        engine.dimLineEnd = polar(originRadius, 90);
        engine.arcPoint = polar(10, 45);
        engine.computeArcGeometry();
        engine.computeArcAngles();
        setTextBox(engine, engine.arcMidPoint, 2, 1);
        engine.dimjust = 3;
        engine.placeTextDefault(0.5);
        EXPECT_NEAR(std::abs(engine.textPosition.y), 0, 1e-9);
        EXPECT_NEAR(engine.textPosition.x, originRadius > 10 ? 10 - 1.5 : 10 + 1.5, 1e-9) << originRadius;
        EXPECT_TRUE(engine.textDirection.isParallelTo(PvGeVector3d::kXAxis));
        EXPECT_EQ(engine.splitCount, 1);
    }
}

/// DIMTMOVE 1 draws a leader from text off the arc's circle, and none from text standing on it; DIMTMOVE 2 at the
/// centre reads horizontally.
TEST(PvAngularRecomputorEngine, UserTextWithALeaderOrAlone)
{
    Pv3PointAngularRecomputorEngine onCircle = laidOut(0, 90, 45);
    setTextBox(onCircle, polar(10, 120), 2, 1);
    onCircle.moveTextAddLeader(0.5, 0);
    EXPECT_FALSE(onCircle.hasLeader);

    Pv3PointAngularRecomputorEngine away = laidOut(0, 90, 45);
    setTextBox(away, polar(20, 45), 2, 1);
    away.moveTextAddLeader(0.5, 0);
    ASSERT_TRUE(away.hasLeader);
    EXPECT_TRUE(away.leaderEnd.isEqualTo(away.arcMidPoint));
    EXPECT_NEAR(away.leaderBend.y, away.leaderStart.y, 1e-12);

    Pv3PointAngularRecomputorEngine atCenter = laidOut(0, 90, 45);
    setTextBox(atCenter, {0, 0, 0}, 2, 1);
    atCenter.moveTextNoLeader(0);
    EXPECT_TRUE(atCenter.horizontalText);
    EXPECT_TRUE(atCenter.textDirection.isEqualTo(atCenter.textXAxis));
}

/// Text placed beyond the arc's end joins it with an extension arc that stops short of the text's box; text whose
/// foot lies on the arc needs none.
TEST(PvAngularRecomputorEngine, ExtensionArcReachesTextBeyondTheEnds)
{
    Pv3PointAngularRecomputorEngine beyond = laidOut(0, 90, 45);
    setTextBox(beyond, polar(10, 120), 2, 1);
    beyond.userPositioned = true;
    ASSERT_TRUE(beyond.computeExtensionArc(0));
    EXPECT_NEAR(beyond.extArcStartAngle, kPi / 2, 1e-12);
    EXPECT_GT(beyond.extArcEndAngle, kPi / 2);
    EXPECT_LT(beyond.extArcEndAngle, 120 * kPi / 180);

    Pv3PointAngularRecomputorEngine onArc = laidOut(0, 90, 45);
    setTextBox(onArc, polar(10, 60), 2, 1);
    onArc.userPositioned = true;
    EXPECT_FALSE(onArc.computeExtensionArc(0));
}

/// The fit test: both arrowheads and the text between the legs, the gap counted twice together but once at each
/// end alone; legs whose ends coincide never let the text fit.
TEST(PvAngularRecomputorEngine, FitsTextAndArrowheadsBetweenTheLegs)
{
    Pv3PointAngularRecomputorEngine wide = laidOut(0, 90, 45);
    setTextBox(wide, wide.arcMidPoint, 2, 1);
    wide.setArrowParams(1, 1, 1, false, false);
    wide.checkFit(true, true, true);
    EXPECT_TRUE(wide.textAndArrowsFit && wide.arrowsFit && wide.textFits);

    Pv3PointAngularRecomputorEngine narrow = laidOut(0, 10, 5);
    setTextBox(narrow, narrow.arcMidPoint, 4, 1);
    narrow.setArrowParams(1, 1, 1, false, false);
    narrow.checkFit(true, true, true);
    EXPECT_FALSE(narrow.textAndArrowsFit || narrow.textFits || narrow.arrowsFit);

    // Arrowheads of 1 take chordAngle(1, 10) each, together just over 10 degrees.
    Pv3PointAngularRecomputorEngine arrowsOnly = laidOut(0, 12, 6);
    setTextBox(arrowsOnly, arrowsOnly.arcMidPoint, 4, 1);
    arrowsOnly.setArrowParams(1, 1, 1, false, false);
    arrowsOnly.checkFit(true, true, true);
    EXPECT_TRUE(arrowsOnly.arrowsFit);
    EXPECT_FALSE(arrowsOnly.textFits);

    Pv3PointAngularRecomputorEngine closed = laidOut(0, 0, 0);
    setTextBox(closed, closed.arcMidPoint, 0.1, 0.1);
    EXPECT_FALSE(closed.textBoxClearOfLines(closed.splitPoint1, closed.splitPoint2));
}

/// Of an arc of nearly a whole turn, the lines that stand for its ends reach out from its gap, not across the circle
/// to its middle: a level text there fits whichever way the arc is turned, and one over an end does not.
TEST(PvAngularRecomputorEngine, TheEndsOfANearlyWholeTurnLeaveItsMiddleFree)
{
    for (int turn = 0; turn < 360; turn += 30) {
        SCOPED_TRACE(turn);
        Pv3PointAngularRecomputorEngine engine = laidOut(turn, turn + 350, turn + 175);
        engine.dimtih = true;
        setTextBox(engine, engine.arcMidPoint, 8, 1);
        engine.setArrowParams(1, 1, 1, false, false);
        engine.checkFit(true, true, true);
        EXPECT_TRUE(engine.textAndArrowsFit && engine.arrowsFit && engine.textFits);

        setTextBox(engine, engine.splitPoint1, 8, 1);
        EXPECT_FALSE(engine.textBoxClearOfLines(engine.splitPoint1, engine.splitPoint2));
    }
}

/// DIMTIX keeps the text inside; DIMJUST 3 and 4 count it outside once placed; text that does not fit moves beyond
/// the arc's middle with DIMTMOVE 1 and 2 and then counts as inside.
TEST(PvAngularRecomputorEngine, DefaultPlacementByDimtixDimjustAndDimtmove)
{
    Pv3PointAngularRecomputorEngine forced = laidOut(0, 10, 5);
    setTextBox(forced, forced.arcMidPoint, 4, 1);
    forced.setArrowParams(1, 1, 1, false, false);
    forced.applyAtFit(3, true);
    EXPECT_TRUE(forced.textInside);

    Pv3PointAngularRecomputorEngine alongLeg = laidOut(0, 90, 45);
    setTextBox(alongLeg, alongLeg.arcMidPoint, 2, 1);
    alongLeg.dimjust = 4;
    alongLeg.applyAtFit(3, false);
    alongLeg.placeTextInDefaultPosition(0, 0.5);
    EXPECT_FALSE(alongLeg.textInside);

    for (std::int16_t dimtmove : {1, 2}) {
        Pv3PointAngularRecomputorEngine moved = laidOut(0, 10, 5);
        setTextBox(moved, moved.arcMidPoint, 4, 1);
        moved.setArrowParams(1, 1, 1, false, false);
        moved.applyAtFit(3, false);
        ASSERT_FALSE(moved.textInside);
        moved.placeTextInDefaultPosition(dimtmove, 0.5);
        EXPECT_TRUE(moved.textInside) << dimtmove;
        EXPECT_GT(moved.textPosition.distanceTo({0, 0, 0}), 10) << dimtmove;
        EXPECT_EQ(moved.hasLanding, dimtmove == 1) << dimtmove;
    }
}

/// With DIMTMOVE 1, horizontal text and DIMTAD 2, the text goes below its landing only when the first extension
/// line's origin lies at or beyond the arc.
TEST(PvAngularRecomputorEngine, HorizontalTextBelowItsLandingOnlyOutsideTheArc)
{
    for (const double originRadius : {5.0, 10.0, 20.0}) {
        Pv3PointAngularRecomputorEngine engine;
        engine.dimLineStart = polar(originRadius, 0);
        engine.dimLineEnd = polar(originRadius, 10);
        engine.arcPoint = polar(10, 5);
        engine.computeArcGeometry();
        engine.computeArcAngles();
        setTextBox(engine, engine.arcMidPoint, 4, 1);
        engine.horizontalText = true;
        engine.dimtad = 2;
        engine.arrowFitSize = 1;
        engine.placeTextBeyondArcMiddle(1);
        ASSERT_TRUE(engine.hasLeader);
        const bool below = engine.textPosition.y < engine.leaderBend.y;
        EXPECT_EQ(below, originRadius >= 10) << originRadius;
    }
}
