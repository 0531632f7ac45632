#include "kernel/db/entities/dimrecompute/PvArcLenRecomputorEngine.h"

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

/// An arc of radius 10 about the origin from 0 to `sweep` degrees, its dimension arc through a point at `arcRadius`.
PvArcLenRecomputorEngine arcOf(double sweep, double arcRadius)
{
    PvArcLenRecomputorEngine engine;
    engine.dimLineStart = polar(10, 0);
    engine.dimLineEnd = polar(10, sweep);
    engine.arcPoint = polar(arcRadius, sweep / 2);
    return engine;
}

} // namespace

/// The measured value is the arc's length, from the first point's radius; a point at the centre is rebuilt from the
/// other by three times its angle to the arc point, and both at the centre measure nothing.
TEST(PvArcLenRecomputorEngine, MeasuresTheLengthOfTheArc)
{
    EXPECT_NEAR(arcOf(90, 12).measureAngle(), 10 * kPi / 2, 1e-9);
    EXPECT_NEAR(arcOf(270, 12).measureAngle(), 10 * 3 * kPi / 2, 1e-9);

    PvArcLenRecomputorEngine atCenter;
    atCenter.dimLineEnd = polar(10, 0);
    atCenter.arcPoint = polar(12, 20);
    // The rebuilt leg comes first once ordered, so the radius is the second point's.
    EXPECT_NEAR(atCenter.measureAngle(), 10 * 3 * 20 * kPi / 180, 1e-9);

    PvArcLenRecomputorEngine bothAtCenter;
    bothAtCenter.arcPoint = polar(12, 20);
    EXPECT_EQ(bothAtCenter.measureAngle(), 0);
}

/// A quarter turn or more lays the dimension arc out about the centre; less, parallel to the bisector, through the
/// arc point, keeping the measured radius when that point lies inside the measured arc.
TEST(PvArcLenRecomputorEngine, LaysShortArcsOutParallelToTheBisector)
{
    PvArcLenRecomputorEngine quarter = arcOf(90, 12);
    quarter.computeArcGeometry();
    EXPECT_TRUE(quarter.splitPoint1.isEqualTo(polar(12, 0)));
    EXPECT_TRUE(quarter.arcCenter.isEqualTo({0, 0, 0}));

    PvArcLenRecomputorEngine shortArc = arcOf(60, 12);
    shortArc.computeArcGeometry();
    // Both extension lines run along the bisector, at 30 degrees.
    const PvGeVector3d along = polar(1, 30).asVector();
    EXPECT_TRUE((shortArc.splitPoint1 - polar(10, 0)).isCodirectionalTo(along));
    EXPECT_TRUE((shortArc.splitPoint2 - polar(10, 60)).isCodirectionalTo(along));
    EXPECT_NEAR(shortArc.splitPoint1.distanceTo(shortArc.arcCenter), 12, 1e-9);

    PvArcLenRecomputorEngine inside = arcOf(60, 8);
    inside.computeArcGeometry();
    EXPECT_NEAR(inside.radius, 10, 1e-9);
    EXPECT_NEAR(inside.arcPoint.distanceTo(inside.arcCenter), 10, 1e-9);
    EXPECT_TRUE((inside.arcCenter - PvGePoint3d::kOrigin).isCodirectionalTo(-along));
}

/// An arc of a quarter turn is laid out radially whichever way it lies, though its points in their digits span a
/// little more or less than a quarter turn, and it is not one of more than a quarter turn.
TEST(PvArcLenRecomputorEngine, AQuarterTurnIsOneWhereverItLies)
{
    for (const double turn : {1e-5, 1e-3, 10.0, 37.0, 123.4, 200.0, 291.7}) {
        SCOPED_TRACE(turn);
        PvArcLenRecomputorEngine quarter;
        quarter.dimLineStart = polar(10, turn);
        quarter.dimLineEnd = polar(10, turn + 90);
        quarter.arcPoint = polar(12, turn + 45);
        quarter.computeArcGeometry();
        EXPECT_TRUE(quarter.spansAQuarterTurn());
        EXPECT_FALSE(quarter.spansMoreThanAQuarterTurn());
        EXPECT_TRUE(quarter.arcCenter.isEqualTo({0, 0, 0}));
        EXPECT_NEAR(quarter.splitPoint1.distanceTo(polar(12, turn)), 0, 1e-9);
    }
}

/// DIMARCSYM 0 widens the text box to the symbol's left end, 1 raises its top to the height of the symbol's ends,
/// 2 adds nothing.
TEST(PvArcLenRecomputorEngine, TextBoxTakesTheSymbolIn)
{
    const auto boxWith = [](std::int16_t symbol) {
        PvArcLenRecomputorEngine engine = arcOf(90, 12);
        engine.dimarcsym = symbol;
        engine.textPosition = {0, 0, 0};
        engine.textExtents.set({-2, -0.5, 0}, {2, 0.5, 0});
        engine.buildArcSymbol();
        engine.calcTextBox();
        return engine;
    };
    const PvArcLenRecomputorEngine before = boxWith(0), above = boxWith(1), none = boxWith(2);
    // The half circle before the text ends 0.2 of the text's height left of it, and has a radius of 0.8 of it.
    EXPECT_NEAR(before.arcSymbol.startPoint().x, -2 - 0.2, 1e-9);
    EXPECT_NEAR(before.textBox.minPoint().x, -2 - 0.2 - 1.6, 1e-9);
    EXPECT_NEAR(above.textBox.maxPoint().y, above.arcSymbol.startPoint().y, 1e-12);
    EXPECT_LT(above.textBox.maxPoint().y, above.arcSymbol.center().y + above.arcSymbol.radius());
    EXPECT_EQ(none.textBox.minPoint().x, -2);
    EXPECT_EQ(none.textBox.maxPoint().y, 0.5);
}

/// User text across the arrowheads' chord turns arrowheads that lack room round; text clear of it leaves them.
TEST(PvArcLenRecomputorEngine, UserTextAcrossTheArrowChordTurnsCrowdedArrowheads)
{
    for (const bool across : {true, false}) {
        PvArcLenRecomputorEngine engine = arcOf(10, 12);
        engine.computeArcGeometry();
        engine.setArrowParams(2, 2, 2, false, false);
        engine.textPosition = across ? pvMidpoint(engine.arrowTip1, engine.arrowTip2) : polar(30, 5);
        engine.textExtents.set(engine.textPosition - PvGeVector3d(1, 0.5, 0),
                               engine.textPosition + PvGeVector3d(1, 0.5, 0));
        engine.checkTextAgainstArrows();
        EXPECT_EQ(engine.dimLineInside, !across);
    }
}

/// A level text moved beyond the arc's middle on a leader reads on from the landing's end, the symbol before it
/// clear of the landing by the text's gap; a text that reads towards the landing ends a gap short of it.
TEST(PvArcLenRecomputorEngine, TextMovedOnALeaderStartsWithItsSymbolBeyondTheLanding)
{
    constexpr double kGap = 0.5, kTextWidth = 4;
    struct Case {
        double from;
        std::int16_t symbol;
        bool readsOn;
    };
    // A short arc from 40 degrees has its middle to the right, one from 130 degrees to the left.
    const Case cases[] = {{40, 0, true}, {40, 2, true}, {130, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " " << c.symbol);
        PvArcLenRecomputorEngine engine;
        engine.dimLineStart = polar(10, c.from);
        engine.dimLineEnd = polar(10, c.from + 10);
        engine.arcPoint = polar(12, c.from + 5);
        engine.computeArcGeometry();
        engine.computeArcAngles();
        engine.dimarcsym = c.symbol;
        engine.horizontalText = true;
        engine.textXAxis = PvGeVector3d::kXAxis;
        engine.arrowFitSize = 1;
        engine.textGap = kGap;
        engine.textExtents.set({-kTextWidth / 2, -0.5, 0}, {kTextWidth / 2, 0.5, 0});
        engine.placeTextBeyondArcMiddle(1);
        engine.buildArcSymbol();
        const double landingEnd = engine.leaderStart.x;
        if (!c.readsOn) {
            EXPECT_NEAR(engine.textPosition.x + kTextWidth / 2, landingEnd - kGap, 1e-9);
            continue;
        }
        const double start = c.symbol == 0 ? engine.arcSymbol.endPoint().x : engine.textPosition.x - kTextWidth / 2;
        EXPECT_NEAR(start, landingEnd + kGap, 1e-9);
    }
}
