#include "kernel/db/entities/dimrecompute/PvArcDimRecomputor.h"
#include "kernel/db/entities/curves/PvDbArc.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/meshes/PvDbSolid.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/variables/PvDbHeader.h"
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

/// An arc of radius 10 about the origin from 0 to `sweep` degrees, its dimension arc at radius 12.
PvSmartPtr<PvArcDimRecomputor> arcOf(double sweep)
{
    auto recomputor = pvCreate<PvArcDimRecomputor>();
    recomputor->xLine1Point = polar(10, 0);
    recomputor->xLine2Point = polar(10, sweep);
    recomputor->arcPoint = polar(12, sweep / 2);
    return recomputor;
}

/// The arcs of a block that are not the dimension's: the symbol's, whose radius is a factor of the text's height.
std::vector<const PvDbArc*> symbolArcs(const BuiltBlock& block)
{
    std::vector<const PvDbArc*> symbols;
    for (const PvDbArc* arc : block.all<PvDbArc>()) {
        if (arc->radius() < 1)
            symbols.push_back(arc);
    }
    return symbols;
}

} // namespace

/// The measured length ignores DIMARCSYM; the symbol takes the text's colour and no linetype, and DIMARCSYM 2 draws
/// none.
TEST(PvArcDimRecomputor, MeasuresTheArcAndDrawsItsSymbol)
{
    ArcDimensionDrawing drawing;
    drawing.style->setDimclrt(PvCmColor::fromIndex(3));
    for (const std::int16_t symbol : {0, 1, 2}) {
        const auto recomputor = arcOf(90);
        recomputor->dimarcsym = symbol;
        const BuiltBlock block = drawing.build(*recomputor);
        EXPECT_NEAR(recomputor->measurement, 10 * kPi / 2, 1e-9);
        const auto symbols = symbolArcs(block);
        ASSERT_EQ(symbols.size(), symbol == 2 ? 0u : 1u) << symbol;
        if (symbol != 2) {
            EXPECT_EQ(symbols[0]->color().colorIndex(), 3);
            EXPECT_FALSE(symbols[0]->linetypeId());
        }
    }
}

/// With a filled background, the text's box reaches over the symbol by the scale codes of the symbol's place and
/// the drawing's units.
TEST(PvArcDimRecomputor, BackgroundReachesOverTheSymbol)
{
    struct Case {
        std::int16_t symbol;
        bool metric;
        double scale;
    };
    const Case cases[] = {{0, true, -1.1}, {0, false, -1.25}, {1, true, -2.2}, {1, false, -2.5}};
    for (const Case& c : cases) {
        ArcDimensionDrawing drawing;
        drawing.database->header().resetHeaderDefaults(c.metric);
        const auto recomputor = arcOf(90);
        recomputor->dimarcsym = c.symbol;
        recomputor->dimtfill = 1;
        const BuiltBlock block = drawing.build(*recomputor);
        ASSERT_EQ(block.count<PvDbMText>(), 1u);
        EXPECT_EQ(block.all<PvDbMText>()[0]->backgroundScale(), c.scale) << c.symbol << " " << c.metric;
    }
}

/// A leader from the text to the arc only for arcs of more than a quarter turn whose dimension arc lies outside.
TEST(PvArcDimRecomputor, LeaderOnlyBeyondAQuarterTurn)
{
    ArcDimensionDrawing drawing;
    drawing.style->setDimse1(true);
    drawing.style->setDimse2(true);
    for (const double sweep : {90.0, 120.0}) {
        const auto recomputor = arcOf(sweep);
        recomputor->withLeader = true;
        const BuiltBlock block = drawing.build(*recomputor);
        const auto lines = block.all<PvDbLine>();
        ASSERT_EQ(lines.size(), sweep > 90 ? 1u : 0u) << sweep;
        if (sweep > 90) {
            // From the side of the text box that faces the centre, to the measured arc.
            EXPECT_NEAR(lines[0]->endPoint().distanceTo({0, 0, 0}), 10, 0.5);
            EXPECT_LT(lines[0]->endPoint().distanceTo({0, 0, 0}), lines[0]->startPoint().distanceTo({0, 0, 0}));
        }
    }
}

/// Points at the centre or undefined give a block of numbers, or an error that leaves the dimension as it was.
TEST(PvArcDimRecomputor, DamagedPointsGiveNoNaN)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ArcDimensionDrawing drawing;
    const auto expectNumbers = [&](PvArcDimRecomputor& recomputor) {
        try {
            EXPECT_TRUE(drawing.build(recomputor).isFinite());
            EXPECT_TRUE(std::isfinite(recomputor.measurement));
        } catch (const PvError&) {
            // The protocol extension leaves the dimension as it was.
        }
    };
    expectNumbers(*pvCreate<PvArcDimRecomputor>());
    drawing.style->setDimjust(2);
    const auto arcAtCenter = arcOf(60);
    arcAtCenter->arcPoint = {0, 0, 0};
    expectNumbers(*arcAtCenter);
    drawing.style->setDimjust(0);
    const auto atCenter = arcOf(60);
    atCenter->xLine1Point = {0, 0, 0};
    expectNumbers(*atCenter);
    const auto inside = arcOf(30);
    inside->arcPoint = polar(2, 15);
    expectNumbers(*inside);
    const auto undefined = arcOf(60);
    undefined->arcPoint = {nan, nan, 0};
    expectNumbers(*undefined);
}
