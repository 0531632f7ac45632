#include "kernel/db/entities/dimrecompute/PvAngularDimRecomputor.h"
#include "kernel/db/entities/curves/PvDbArc.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/curves/PvDbPoint.h"
#include "kernel/db/entities/dimrecompute/PvRecomputorEngine.h"
#include "kernel/db/entities/meshes/PvDbSolid.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "tests/kernel/db/entities/dimrecompute/ArcDimensionBuilds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

PvGePoint3d polar(double radius, double degrees)
{
    const double angle = degrees * kPi / 180;
    return {radius * std::cos(angle), radius * std::sin(angle), 0};
}

/// A 3-point angle about the origin between legs at `leg1` and `leg2` degrees, its arc at radius 10 through
/// `arcAt`.
PvSmartPtr<Pv3PointAngularDimRecomputor> threePoint(double leg1, double leg2, double arcAt)
{
    auto recomputor = pvCreate<Pv3PointAngularDimRecomputor>();
    recomputor->extLine1Point = polar(5, leg1);
    recomputor->extLine2Point = polar(5, leg2);
    recomputor->dimLinePoint = polar(10, arcAt);
    return recomputor;
}

/// The angle between a line from `a1` to `a2` and one from `b1` to `b2`, the arc through `arcPoint`.
PvSmartPtr<Pv2LineAngularDimRecomputor> twoLine(const PvGePoint3d& a1, const PvGePoint3d& a2, const PvGePoint3d& b1,
                                                const PvGePoint3d& b2, const PvGePoint3d& arcPoint)
{
    auto recomputor = pvCreate<Pv2LineAngularDimRecomputor>();
    recomputor->extLine1Point = a1;
    recomputor->extLine2Point = a2;
    recomputor->angleVertex = b1;
    recomputor->dimLinePoint = b2;
    recomputor->arcPoint = arcPoint;
    return recomputor;
}

} // namespace

/// The text of an angle: the measured angle in its unit, an override as it stands, "<>" standing for the angle, and
/// every "\X" a paragraph break.
TEST(PvAngularDimRecomputor, FormatsTheAngleAndItsOverride)
{
    ArcDimensionDrawing drawing;
    drawing.style->setDimadec(0);
    struct Case {
        PvStringView override;
        std::int16_t unit;
        const char* expected;
    };
    const Case cases[] = {
        {u"", 0, "\\A1;45%%d"}, {u"about <> here", 0, "about \\A1;45%%d here"},
        {u"A\\XB", 0, "A\\PB"}, {u"", 2, "\\A1;50g"},
        {u"", 3, "\\A1;1r"},    {u"", 4, "\\A1;45%%d"},
        {u"", 1, "\\A1;45%%d"},
    };
    for (const Case& c : cases) {
        const auto recomputor = threePoint(0, 90, 45);
        recomputor->measurement = kPi / 4;
        recomputor->dimText = PvString(c.override);
        drawing.style->setDimaunit(c.unit);
        EXPECT_EQ(recomputor->formatMeasurement(*drawing.style).toUtf8(), c.expected) << c.unit;
    }
}

/// DIMADEC -1 takes DIMDEC's precision; degrees, minutes and seconds at precision 0 are whole degrees.
TEST(PvAngularDimRecomputor, PrecisionOfTheAngle)
{
    ArcDimensionDrawing drawing;
    PvDbDimVars vars = drawing.style->dimVars();
    vars.dimadec = -1;
    vars.dimdec = 2;
    vars.dimtolj = 0;
    drawing.style->setDimVars(vars);
    const auto recomputor = threePoint(0, 90, 45);
    recomputor->measurement = 30.6 * kPi / 180;
    EXPECT_EQ(recomputor->formatMeasurement(*drawing.style).toUtf8(), "30.60%%d");
    drawing.style->setDimaunit(1);
    EXPECT_EQ(recomputor->formatMeasurement(*drawing.style).toUtf8(), "30%%d36'");
    drawing.style->setDimadec(0);
    EXPECT_EQ(recomputor->formatMeasurement(*drawing.style).toUtf8(), "31%%d");
}

/// Tolerances are stored in degrees or gradians for those units, and as they stand for radians and surveyor's
/// units.
TEST(PvAngularDimRecomputor, ToleranceInTheAngularUnit)
{
    ArcDimensionDrawing drawing;
    drawing.style->setDimtol(true);
    drawing.style->setDimtp(0.5);
    drawing.style->setDimtm(0.5);
    drawing.style->setDimadec(2);
    drawing.style->setDimtolj(0);
    const auto recomputor = threePoint(0, 90, 45);
    recomputor->measurement = kPi / 4;
    drawing.style->setDimaunit(0);
    EXPECT_NE(recomputor->formatMeasurement(*drawing.style).toUtf8().find("0.50"), std::string::npos);
    // 0.5 radians are 28.65 degrees.
    drawing.style->setDimaunit(4);
    EXPECT_NE(recomputor->formatMeasurement(*drawing.style).toUtf8().find("28.65"), std::string::npos);
}

/// A 3-point dimension measures up to a whole turn, through its arc point; a 2-line one the sector between its
/// lines that holds the arc point, up to a half turn.
TEST(PvAngularDimRecomputor, MeasuresTheSectorOfTheArcPoint)
{
    ArcDimensionDrawing drawing;
    const auto reflex = threePoint(0, 90, 225);
    drawing.build(*reflex);
    EXPECT_NEAR(reflex->measurement, 3 * kPi / 2, 1e-12);

    struct Case {
        PvGePoint3d arcPoint;
        double angle;
    };
    // Lines along the X axis and along the diagonal, crossing at the origin.
    const Case cases[] = {{polar(10, 20), kPi / 4},
                          {polar(10, 100), 3 * kPi / 4},
                          {polar(10, 200), kPi / 4},
                          {polar(10, 300), 3 * kPi / 4}};
    for (const Case& c : cases) {
        const auto lines = twoLine({1, 0, 0}, {8, 0, 0}, polar(8, 45), polar(1, 45), c.arcPoint);
        drawing.build(*lines);
        EXPECT_NEAR(lines->measurement, c.angle, 1e-9);
    }
}

/// Parallel lines measure 0 or a half turn, and their block holds their definition points alone.
TEST(PvAngularDimRecomputor, ParallelLinesGiveDefinitionPointsOnly)
{
    ArcDimensionDrawing drawing;
    const auto parallel = twoLine({0, 0, 0}, {10, 0, 0}, {0, 5, 0}, {10, 5, 0}, {5, 8, 0});
    const BuiltBlock block = drawing.build(*parallel);
    EXPECT_TRUE(parallel->measurement == 0 || std::abs(parallel->measurement - kPi) < 1e-12);
    EXPECT_EQ(block.count<PvDbPoint>(), 5u);
    EXPECT_EQ(block.entities.size(), 5u);
    EXPECT_TRUE(block.isFinite());
}

/// A 2-line dimension whose arc ends on its lines has no extension lines; one whose arc lies beyond them has two.
TEST(PvAngularDimRecomputor, ExtensionLinesOnlyWhereTheArcLeavesTheLines)
{
    ArcDimensionDrawing drawing;
    drawing.style->setDimtad(0);
    const auto onLines = twoLine({0, 0, 0}, {20, 0, 0}, polar(20, 60), {0, 0, 0}, polar(10, 30));
    EXPECT_EQ(drawing.build(*onLines).count<PvDbLine>(), 0u);
    const auto beyond = twoLine({0, 0, 0}, {5, 0, 0}, polar(5, 60), {0, 0, 0}, polar(10, 30));
    EXPECT_EQ(drawing.build(*beyond).count<PvDbLine>(), 2u);
}

/// DIMSD1 and DIMSD2 with the text on the arc draw no arc; DIMSD1 alone draws only the part from the text to the
/// second leg.
TEST(PvAngularDimRecomputor, SuppressedArrowheadsTakeTheirPartOfTheArc)
{
    ArcDimensionDrawing drawing;
    drawing.style->setDimtad(0);
    drawing.style->setDimsd1(true);
    drawing.style->setDimsd2(true);
    const auto both = threePoint(0, 90, 45);
    EXPECT_EQ(drawing.build(*both).count<PvDbArc>(), 0u);

    drawing.style->setDimsd2(false);
    const auto first = threePoint(0, 90, 45);
    const BuiltBlock block = drawing.build(*first);
    ASSERT_EQ(block.count<PvDbArc>(), 1u);
    const PvDbArc& arc = *block.all<PvDbArc>()[0];
    EXPECT_GT(arc.startAngle(), kPi / 4);
    EXPECT_NEAR(arc.endAngle(), kPi / 2 - PvRecomputorEngine::chordAngle(0.18, 10), 1e-9);
}

/// Arrowheads that do not fit go outside with DIMTOFL drawing the arc whole between the legs; DIMSOXD then draws no
/// arrowheads at all.
TEST(PvAngularDimRecomputor, ArrowheadsThatDoNotFit)
{
    ArcDimensionDrawing drawing;
    drawing.style->setDimasz(3);
    drawing.style->setDimtofl(true);
    const auto narrow = threePoint(0, 10, 5);
    const BuiltBlock outside = drawing.build(*narrow);
    EXPECT_EQ(outside.count<PvDbArc>(), 3u) << "the two outer arcs and the whole arc";
    EXPECT_EQ(outside.count<PvDbSolid>(), 2u);

    drawing.style->setDimsoxd(true);
    const auto suppressed = threePoint(0, 10, 5);
    const BuiltBlock none = drawing.build(*suppressed);
    EXPECT_EQ(none.count<PvDbSolid>(), 0u);
    EXPECT_EQ(none.count<PvDbArc>(), 1u);
}

/// Arrowheads and text that do not fit and no DIMTOFL leave the arc out, unless DIMTMOVE 1 led the text away on a
/// landing.
TEST(PvAngularDimRecomputor, CrowdedArcWithoutDimtofl)
{
    ArcDimensionDrawing drawing;
    drawing.style->setDimasz(3);
    drawing.style->setDimtxt(2);
    drawing.style->setDimtofl(false);
    const auto plain = threePoint(0, 10, 5);
    EXPECT_EQ(drawing.build(*plain).count<PvDbArc>(), 2u) << "the outer arcs alone";
    drawing.style->setDimtmove(1);
    drawing.style->setDimtih(false);
    drawing.style->setDimtoh(false);
    const auto landing = threePoint(0, 10, 5);
    const BuiltBlock block = drawing.build(*landing);
    EXPECT_EQ(block.count<PvDbArc>(), 3u);
}

/// A 2-line dimension whose legs the engine swaps keeps each line's extension line style with the line it belongs
/// to: DIMSE1 takes away the one that the first line's order made first.
TEST(PvAngularDimRecomputor, SwappedLegsKeepTheirExtensionLineStyles)
{
    ArcDimensionDrawing drawing;
    drawing.style->setDimse1(true);
    for (const double arcAt : {30.0, 210.0}) {
        const auto lines = twoLine({0, 0, 0}, {5, 0, 0}, polar(5, 60), {0, 0, 0}, polar(10, arcAt));
        const BuiltBlock block = drawing.build(*lines);
        EXPECT_EQ(block.count<PvDbLine>(), 1u) << arcAt;
    }
}

/// User text with DIMTMOVE 0 takes the arc through it, and the arc point with it.
TEST(PvAngularDimRecomputor, UserTextMovesTheArc)
{
    ArcDimensionDrawing drawing;
    const auto recomputor = threePoint(0, 90, 45);
    recomputor->userTextPosition = true;
    recomputor->textPosition = polar(15, 50);
    const BuiltBlock block = drawing.build(*recomputor);
    EXPECT_NEAR(recomputor->dimLinePoint.distanceTo({0, 0, 0}), 15, 1e-9);
    for (const PvDbArc* arc : block.all<PvDbArc>())
        EXPECT_NEAR(arc->radius(), 15, 1e-9);
}

/// Text that the user placed on the arc stands inside the angle wherever the angle lies, also where its arc crosses
/// the x axis: with DIMSD1 only the part of the arc from the text to the second leg is drawn.
TEST(PvAngularDimRecomputor, UserTextOnAnArcAcrossTheXAxisIsInside)
{
    ArcDimensionDrawing drawing;
    drawing.style->setDimtad(0);
    drawing.style->setDimsd1(true);
    for (const double leg1 : {0.0, -1e-3, -20.0, 300.0, 150.0}) {
        SCOPED_TRACE(leg1);
        const auto recomputor = threePoint(leg1, leg1 + 60, leg1 + 30);
        recomputor->userTextPosition = true;
        recomputor->textPosition = polar(10, leg1 + 25);
        const BuiltBlock block = drawing.build(*recomputor);
        ASSERT_EQ(block.count<PvDbArc>(), 1u);
        // The arc ends short of the second leg by its arrowhead, as an angle in [0, 2π).
        const double arcEnd = (leg1 + 60) * kPi / 180 - PvRecomputorEngine::chordAngle(0.18, 10);
        EXPECT_NEAR(block.all<PvDbArc>()[0]->endAngle(), std::fmod(arcEnd + 4 * kPi, 2 * kPi), 1e-9);
    }
}

/// Coinciding, opposite and undefined points give a block of numbers, or an error that leaves the dimension as it
/// was, never a NaN.
TEST(PvAngularDimRecomputor, DamagedPointsGiveNoNaN)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const PvGePoint3d origin{0, 0, 0}, undefined{nan, nan, 0};
    ArcDimensionDrawing drawing;
    const auto expectNumbers = [&](PvDimRecomputor& recomputor) {
        try {
            const BuiltBlock block = drawing.build(recomputor);
            EXPECT_TRUE(block.isFinite());
        } catch (const PvError&) {
            // The protocol extension leaves the dimension as it was.
        }
    };
    auto allAtOnePoint = pvCreate<Pv3PointAngularDimRecomputor>();
    expectNumbers(*allAtOnePoint);
    // Text beside a leg turns from the arc's end by the gap over the radius.
    drawing.style->setDimjust(1);
    auto arcAtVertex = threePoint(0, 90, 45);
    arcAtVertex->dimLinePoint = origin;
    expectNumbers(*arcAtVertex);
    drawing.style->setDimjust(0);
    expectNumbers(*threePoint(0, 180, 90));
    auto legsAtVertex = threePoint(0, 90, 45);
    legsAtVertex->extLine1Point = legsAtVertex->extLine2Point = origin;
    expectNumbers(*legsAtVertex);
    auto nanVertex = threePoint(0, 90, 45);
    nanVertex->angleVertex = undefined;
    expectNumbers(*nanVertex);
    expectNumbers(*twoLine(origin, origin, origin, origin, origin));
    expectNumbers(*twoLine(origin, {5, 0, 0}, origin, {5, 0, 0}, {3, 3, 0}));
    expectNumbers(*twoLine(undefined, {5, 0, 0}, origin, {0, 5, 0}, {3, 3, 0}));
}
