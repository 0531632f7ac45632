#include "kernel/db/entities/dimrecompute/PvRadialDimRecomputor.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/dimrecompute/PvRadialDimLargeRecomputor.h"
#include "kernel/db/entities/meshes/PvDbSolid.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "tests/kernel/db/entities/dimrecompute/ArcDimensionBuilds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;

/// A radius of 10 from the origin to (10, 0), or a diameter from (-10, 0) to it.
template <class Recomputor = PvRadialDimRecomputor>
PvSmartPtr<Recomputor> circle()
{
    auto recomputor = pvCreate<Recomputor>();
    recomputor->dimLinePoint =
        std::is_same_v<Recomputor, PvDiametricDimRecomputor> ? PvGePoint3d(-10, 0, 0) : PvGePoint3d(0, 0, 0);
    recomputor->chordPoint = {10, 0, 0};
    return recomputor;
}

PvSmartPtr<PvRadialDimLargeRecomputor> jogged()
{
    auto recomputor = pvCreate<PvRadialDimLargeRecomputor>();
    recomputor->center = {0, 0, 0};
    recomputor->chordPoint = {100, 0, 0};
    recomputor->overrideCenter = {60, 10, 0};
    recomputor->jogPoint = {80, 5, 0};
    recomputor->jogAngle = kPi / 4;
    return recomputor;
}

/// The lines of a block that are `length` long.
std::size_t linesOfLength(const BuiltBlock& block, double length)
{
    std::size_t count = 0;
    for (const PvDbLine* line : block.all<PvDbLine>())
        count += std::abs(line->startPoint().distanceTo(line->endPoint()) - length) < 1e-9;
    return count;
}

} // namespace

/// "R" or the diameter's sign before a value whose pattern has no placeholder of its own; a jogged radius tests
/// "<>" alone. An override without "<>" stands as it is.
TEST(PvRadialDimRecomputor, PrefixesTheValue)
{
    ArcDimensionDrawing drawing;
    drawing.style->setDimdec(0);
    drawing.style->setDimtolj(0);
    struct Case {
        PvStringView post, override;
        const char* radius;
        const char* diameter;
        const char* jogged;
    };
    const Case cases[] = {
        {u"", u"", "R10", "%%c20", "R100"},
        {u"<> mm", u"", "10 mm", "20 mm", "100 mm"},
        {u" mm", u"", "R10 mm", "%%c20 mm", "R100 mm"},
        {u"[]", u"", "10", "20", "R100"},
        {u"", u"<> deep", "R10 deep", "%%c20 deep", "R100 deep"},
        {u"", u"abc", "abc", "abc", "abc"},
    };
    for (const Case& c : cases) {
        drawing.style->setDimpost(PvString(c.post));
        const auto radius = circle();
        const auto diameter = circle<PvDiametricDimRecomputor>();
        const auto jog = jogged();
        for (PvDimRecomputor* recomputor :
             {static_cast<PvDimRecomputor*>(radius.get()), static_cast<PvDimRecomputor*>(diameter.get()),
              static_cast<PvDimRecomputor*>(jog.get())}) {
            recomputor->dimText = PvString(c.override);
            recomputor->dimlfac = 1;
            recomputor->calcMeasurement(*drawing.style);
        }
        EXPECT_EQ(radius->formatMeasurement(*drawing.style).toUtf8(), c.radius);
        EXPECT_EQ(diameter->formatMeasurement(*drawing.style).toUtf8(), c.diameter);
        EXPECT_EQ(jog->formatMeasurement(*drawing.style).toUtf8(), c.jogged);
    }
    // The alternate value, in its brackets, gets a prefix of its own.
    drawing.style->setDimpost(u"");
    drawing.style->setDimalt(true);
    drawing.style->setDimaltd(0);
    const auto radius = circle();
    radius->dimlfac = 1;
    radius->calcMeasurement(*drawing.style);
    EXPECT_EQ(radius->formatMeasurement(*drawing.style).toUtf8(), "R10 [R254]");
}

/// DIMCEN 0 draws no centre mark, a positive one a cross, a negative one the cross and four centre lines; DIMTOFL
/// draws none.
TEST(PvRadialDimRecomputor, CentreMarkByDimcen)
{
    ArcDimensionDrawing drawing;
    const auto build = [&](double dimcen, bool dimtofl) {
        drawing.style->setDimcen(dimcen);
        drawing.style->setDimtofl(dimtofl);
        const auto recomputor = circle();
        return drawing.build(*recomputor);
    };
    // With DIMCEN -0.25, a cross of half-length 0.25 and lines from 0.5 to R + 0.25.
    EXPECT_EQ(linesOfLength(build(0, false), 0.5), 0u);
    const BuiltBlock lines = build(-0.25, false);
    EXPECT_EQ(linesOfLength(lines, 0.5), 2u);
    EXPECT_EQ(linesOfLength(lines, 10 + 0.25 - 0.5), 4u);
    EXPECT_EQ(linesOfLength(build(0.25, false), 10 + 0.25 - 0.5), 0u);
    EXPECT_EQ(linesOfLength(build(-0.25, true), 0.5), 0u);
}

/// DIMSD2 takes a radius's line pieces and its arrowhead away; ticks stay.
TEST(PvRadialDimRecomputor, SuppressedLineKeepsTicks)
{
    ArcDimensionDrawing drawing;
    drawing.style->setDimsd2(true);
    drawing.style->setDimatfit(0);
    const auto plain = circle();
    const BuiltBlock noLine = drawing.build(*plain);
    EXPECT_EQ(noLine.count<PvDbLine>(), 0u);
    EXPECT_EQ(noLine.count<PvDbSolid>(), 0u);

    drawing.style->setDimtsz(0.2);
    const auto ticked = circle();
    const BuiltBlock ticks = drawing.build(*ticked);
    EXPECT_EQ(linesOfLength(ticks, 2 * 0.2 / std::cos(kPi / 4)), 1u);
}

/// A stored leader length puts the text that far beyond the chord point, and leaves the dimension with its text
/// placed by the user and no leader length.
TEST(PvRadialDimRecomputor, LeaderLengthBecomesAUserTextPosition)
{
    ArcDimensionDrawing drawing;
    const auto recomputor = circle();
    recomputor->leaderLength = 2.5;
    const BuiltBlock block = drawing.build(*recomputor);
    EXPECT_EQ(recomputor->leaderLength, 0);
    EXPECT_TRUE(recomputor->userTextPosition);
    EXPECT_TRUE(recomputor->textPlacedByBuild);
    EXPECT_GT(recomputor->textPosition.x, 10);
    EXPECT_TRUE(block.isFinite());
}

/// Text outside a radius or diameter stands as far from the end of its line with ticks as with arrowheads, which take
/// room that ticks do not: the line reaches the text, horizontal or aligned, on the line or above it.
TEST(PvRadialDimRecomputor, TextOutsideMeetsItsLineWithTicks)
{
    ArcDimensionDrawing drawing;
    drawing.style->setDimatfit(3);
    drawing.style->setDimasz(0.5);
    const auto gapToLine = [&](bool isDiameter, double dimtsz) {
        drawing.style->setDimtsz(dimtsz);
        const BuiltBlock block =
            isDiameter ? drawing.build(*circle<PvDiametricDimRecomputor>()) : drawing.build(*circle());
        double lineEnd = -std::numeric_limits<double>::infinity();
        for (const PvDbLine* line : block.all<PvDbLine>())
            lineEnd = std::max({lineEnd, line->startPoint().x, line->endPoint().x});
        const auto texts = block.all<PvDbMText>();
        return texts.size() == 1 ? texts[0]->location().x - lineEnd : std::numeric_limits<double>::quiet_NaN();
    };
    for (const bool isDiameter : {false, true}) {
        for (const bool isHorizontal : {true, false}) {
            for (const std::int16_t dimtad : {0, 1}) {
                SCOPED_TRACE(testing::Message()
                             << "diameter " << isDiameter << ", horizontal " << isHorizontal << ", dimtad " << dimtad);
                drawing.style->setDimtoh(isHorizontal);
                drawing.style->setDimtad(dimtad);
                EXPECT_NEAR(gapToLine(isDiameter, 0.4), gapToLine(isDiameter, 0), 1e-9);
            }
        }
    }
}

/// A diameter's far arrowhead shows with the text inside.
TEST(PvRadialDimRecomputor, DiameterWithTextInsideHasBothArrowheads)
{
    ArcDimensionDrawing drawing;
    drawing.style->setDimatfit(0);
    drawing.style->setDimtix(true);
    const auto recomputor = circle<PvDiametricDimRecomputor>();
    const BuiltBlock block = drawing.build(*recomputor);
    EXPECT_EQ(block.count<PvDbSolid>(), 2u);
    ASSERT_EQ(block.count<PvDbMText>(), 1u);
    EXPECT_NEAR(block.all<PvDbMText>()[0]->location().y, 0, 1e-9);
}

/// A jogged radius: its jog segment at DIMJOGANG to the line, and lines from the override centre to the arrowhead.
TEST(PvRadialDimLargeRecomputor, BuildsTheJog)
{
    ArcDimensionDrawing drawing;
    const auto recomputor = jogged();
    const BuiltBlock block = drawing.build(*recomputor);
    EXPECT_NEAR(recomputor->measurement, 100, 1e-12);
    const auto lines = block.all<PvDbLine>();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_TRUE(lines[0]->startPoint().isEqualTo({60, 10, 0}));
    const PvGeVector3d jog = lines[1]->endPoint() - lines[1]->startPoint();
    EXPECT_NEAR(jog.angleTo(PvGeVector3d::kXAxis), kPi / 4, 1e-9);
    EXPECT_EQ(block.count<PvDbSolid>(), 1u);
    EXPECT_TRUE(block.isFinite());
}

/// A flipped arrowhead reaches the chord point from outside, on a line of DIMASZ of its own.
TEST(PvRadialDimLargeRecomputor, FlippedArrowheadHasALineOutside)
{
    ArcDimensionDrawing drawing;
    const auto recomputor = jogged();
    recomputor->flipArrow1 = true;
    const BuiltBlock block = drawing.build(*recomputor);
    const auto lines = block.all<PvDbLine>();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines[0]->startPoint().isEqualTo({100.18, 0, 0}));
    EXPECT_TRUE(lines[0]->endPoint().isEqualTo({100.36, 0, 0}));
}

/// Coinciding or undefined points and a jog along the line give a block of numbers, or an error that leaves the
/// dimension as it was.
TEST(PvRadialDimRecomputor, DamagedPointsGiveNoNaN)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ArcDimensionDrawing drawing;
    const auto expectNumbers = [&](PvDimRecomputor& recomputor) {
        try {
            EXPECT_TRUE(drawing.build(recomputor).isFinite());
        } catch (const PvError&) {
            // The protocol extension leaves the dimension as it was.
        }
    };
    for (const bool diametric : {false, true}) {
        const auto atCenter =
            diametric ? PvSmartPtr<PvRadialDimRecomputor>(circle<PvDiametricDimRecomputor>()) : circle();
        atCenter->chordPoint = atCenter->dimLinePoint;
        expectNumbers(*atCenter);
        const auto undefined = circle();
        undefined->chordPoint = {nan, 0, 0};
        expectNumbers(*undefined);
        const auto userText = circle();
        userText->userTextPosition = true;
        userText->textPosition = userText->chordPoint;
        userText->chordPoint = userText->dimLinePoint;
        expectNumbers(*userText);
    }
    for (const double angle : {0.0, kPi}) {
        const auto alongLine = jogged();
        alongLine->jogAngle = angle;
        expectNumbers(*alongLine);
    }
    const auto allAtOnePoint = pvCreate<PvRadialDimLargeRecomputor>();
    expectNumbers(*allAtOnePoint);
}

namespace {

/// Each entity of a block as its class and its extents, in order.
std::vector<std::string> layoutOf(const BuiltBlock& block)
{
    std::vector<std::string> layout;
    for (const PvDbEntityPtr& entity : block.entities) {
        std::ostringstream line;
        line.precision(9);
        line << PvString(entity->rxClass()->name()).toUtf8();
        if (const std::optional<PvGeExtents3d> extents = entity->getGeomExtents())
            line << " " << extents->minPoint().x << "," << extents->minPoint().y << " " << extents->maxPoint().x << ","
                 << extents->maxPoint().y;
        layout.push_back(line.str());
    }
    return layout;
}

} // namespace

/// Text that the user placed keeps the block that a build gave it when a build runs again from the position that
/// the first one kept: horizontal text on a horizontal diameter stays where it stands, and text set beside the line
/// close to the centre keeps its side.
TEST(PvRadialDimRecomputor, PlacedTextStaysAsBuiltWhenBuiltAgain)
{
    ArcDimensionDrawing drawing;
    struct Case {
        const char* name;
        bool diametric;
        PvGePoint3d chord;
        PvGePoint3d text;
        std::int16_t dimtmove;
        std::int16_t dimtad;
    };
    const Case cases[] = {
        {"on a horizontal diameter, with a leader", true, {10, 0, 0}, {1, 0, 0}, 1, 0},
        {"on a horizontal diameter, with the line", true, {10, 0, 0}, {1, 0, 0}, 0, 0},
        {"above a horizontal radius, with a leader", false, {10, 0, 0}, {4, 1, 0}, 1, 1},
        {"on a sloped radius by the centre, with the line", false, {7, 7, 0}, {0.3, 0.3, 0}, 0, 1},
        {"on a sloped radius by the chord, with the line", false, {7, 7, 0}, {6.8, 6.8, 0}, 0, 1},
        {"on a sloped diameter, with a leader", true, {7, 7, 0}, {1, 1, 0}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drawing.style->setDimtmove(c.dimtmove);
        drawing.style->setDimtad(c.dimtad);
        const auto placed = [&](const PvGePoint3d& text) {
            const PvSmartPtr<PvRadialDimRecomputor> recomputor =
                c.diametric ? PvSmartPtr<PvRadialDimRecomputor>(circle<PvDiametricDimRecomputor>()) : circle();
            recomputor->chordPoint = c.chord;
            if (c.diametric)
                recomputor->dimLinePoint = {-c.chord.x, -c.chord.y, 0};
            recomputor->userTextPosition = true;
            recomputor->textPosition = text;
            return recomputor;
        };
        const auto first = placed(c.text);
        const std::vector<std::string> built = layoutOf(drawing.build(*first));
        const auto again = placed(first->textPosition);
        EXPECT_EQ(layoutOf(drawing.build(*again)), built);
        EXPECT_TRUE(again->textPosition.isEqualTo(first->textPosition));
    }
}
