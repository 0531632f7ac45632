#include "kernel/gi/linetypes/PvGiLinetyper.h"
#include "kernel/geometry/curves/PvGeLineSeg3d.h"
#include "kernel/gi/traits/PvGiTextStyleTraits.h"
#include "kernel/gi/vectorizer/PvGiBaseVectorizer.h"
#include "tests/kernel/gi/RecordingGeometry.h"
#include "tests/kernel/gi/TestDrawables.h"

#include <gmock/gmock.h>

#include <functional>

namespace {

using testing::DoubleNear;
using testing::Pointwise;
using Kind = RecordedPrimitive::Kind;

/// Plays a linetype, and the text style of its symbols too.
struct TestLinetype : TestDrawable {
    PvGiLinetype linetype;

    PvGiAttributes doSetAttributes(PvGiDrawableTraits* target) const override
    {
        if (auto* traits = pvGiTraitsCast<PvGiLinetypeTraits>(target))
            traits->linetype = linetype;
        if (auto* traits = pvGiTraitsCast<PvGiTextStyleTraits>(target))
            traits->textStyle.setTextSize(0);
        return {};
    }
};

class Linetyper : public testing::Test
{
protected:
    Linetyper()
    {
        vectorizer.setGiContext(&context);
        stage.setDrawContext(&vectorizer);
        stage.setDeviation(PvGiDeviationTable{1e-5, 1e-5, 1e-5, 1e-5, 1e-5});
        stage.setDestGeometry(output);
        stage.addSourceNode(entry);
    }

    void usePattern(const std::vector<double>& lengths, double scale = 1, double minLength = 0)
    {
        record.linetype.dashes().clear();
        for (const double length : lengths)
            record.linetype.dashes().push_back({.length = length});
        stage.clearCache();
        stage.setLinetype(record.id(), scale, minLength);
        output.primitives.clear();
    }

    PvGiConveyorGeometry& input() { return entry.destGeometry(); }
    void line(double from, double to)
    {
        input().polylineProc(std::array{PvGePoint3d(from, 0, 0), PvGePoint3d(to, 0, 0)});
    }

    /// Of each piece: a polyline's, an arc's or a circle's, and for an outline that of its centre line.
    std::vector<double> lengths() const
    {
        std::vector<double> all;
        for (const RecordedPrimitive& piece : output.primitives) {
            double& length = all.emplace_back(piece.radius * (piece.kind == Kind::Circle ? kPvTwoPi : piece.sweep));
            const std::vector<PvGePoint3d>& points = piece.points;
            const bool outline = piece.kind == Kind::Polygon;
            const auto at = [&](std::size_t i) {
                return outline ? pvMidpoint(points[i], points.rbegin()[i]) : points[i];
            };
            for (std::size_t i = 1; i < points.size() / (outline ? 2 : 1); ++i)
                length += at(i).distanceTo(at(i - 1));
        }
        return all;
    }

    TestContext context;
    TestLinetype record;
    PvGiBaseVectorizer vectorizer;
    RecordingGeometry output{&vectorizer};
    PvGiConveyorOutput entry;
    PvGiLinetyper stage;
};

TEST_F(Linetyper, CentresThePatternOnALine)
{
    const struct {
        std::vector<double> pattern;
        double scale, length;
        std::vector<double> ends; ///< Both ends of every piece.
    } cases[] = {
        {{2, -1}, 1, 10, {0, 1.5, 2.5, 4.5, 5.5, 7.5, 8.5, 10}},
        {{1, -.5, 0, -.5}, 2, 9, {0, 1.5, 2.5, 2.5, 3.5, 5.5, 6.5, 6.5, 7.5, 9}},
        {{0, -3}, 1, 10, {0, 0, 3.5, 3.5, 6.5, 6.5, 10, 10}},
        {{2, -1}, 1, 2.5, {0, 2.5}},
        {{0, -3}, 1, 2, {0, 0, 2, 2}},
        {{2, -1}, 1e-5, 10, {0, 10}},
        {{2, -1}, NAN, 10, {0, 10}},
    };
    for (const auto& test : cases) {
        usePattern(test.pattern, test.scale);
        line(0, test.length);
        std::vector<double> ends;
        for (const RecordedPrimitive& piece : output.primitives)
            ends.insert(ends.end(), {piece.points.front().x, piece.points.back().x});
        EXPECT_THAT(ends, Pointwise(DoubleNear(1e-12), test.ends)) << &test - cases;
    }
}

// Files written elsewhere store pattern lengths that their elements do not add up to, longer or shorter. The walk lays
// the elements as they are, so a line is dashed as though no length were stored: neither cut short nor drawn solid.
TEST_F(Linetyper, DashesByThePatternsElementsWhateverLengthTheFileStoresForIt)
{
    usePattern({2, -1});
    line(0, 10);
    const std::vector<RecordedPrimitive> unstored = output.primitives;
    ASSERT_EQ(unstored.size(), 4U);
    // Longer than the line, longer than the elements, shorter than them, and so short that the line would need more
    // patterns than are laid on one curve.
    for (const double stored : {20.0, 6.0, 2.0, 1e-4}) {
        record.linetype.setPatternLength(stored);
        stage.clearCache();
        stage.setLinetype(record.id(), 1, 0);
        output.primitives.clear();
        line(0, 10);
        ASSERT_EQ(output.primitives.size(), unstored.size()) << stored;
        for (std::size_t piece = 0; piece < unstored.size(); ++piece) {
            EXPECT_THAT(output.primitives[piece].points, Pointwise(testing::Eq(), unstored[piece].points))
                << stored << " piece " << piece;
        }
    }
}

/// A glyph that is filled goes on with its font's triangles while lines are dashed; one that is outlined has its
/// outline dashed here and its faces are not drawn.
TEST_F(Linetyper, PassesAFilledGlyphOnWithItsFontsTriangles)
{
    struct GlyphSink : RecordingGeometry {
        using RecordingGeometry::RecordingGeometry;
        std::size_t triangles = 0;
        void glyphProc(const PvGiShell&, const PvGiGlyphTriangles& cut) override { triangles += cut.triangles.size(); }
    };
    const std::vector<PvGePoint3d> square{{0, 0, 0}, {20, 0, 0}, {20, 20, 0}, {0, 20, 0}};
    const std::int32_t faces[] = {4, 0, 1, 2, 3};
    const PvGiGlyphTriangles::Face cutFaces[] = {{.faceListOffset = 0, .firstTriangle = 0, .triangleCount = 2}};
    const std::array<std::int32_t, 3> cut[] = {{0, 1, 2}, {0, 2, 3}};
    for (const bool filled : {true, false}) {
        SCOPED_TRACE(filled);
        GlyphSink sink(&vectorizer);
        stage.setDestGeometry(sink);
        vectorizer.setFillType(filled ? PvGiFillType::Always : PvGiFillType::Never);
        usePattern({2, -1});
        input().glyphProc({.vertices = square, .faceList = faces}, {.faces = cutFaces, .triangles = cut});
        EXPECT_EQ(sink.triangles, filled ? 2u : 0u);
        EXPECT_EQ(sink.primitives.empty(), filled);
    }
    stage.setDestGeometry(output);
    vectorizer.setFillType(PvGiFillType::Always);
}

TEST_F(Linetyper, LeavesTheChainWhenThereIsNothingToDash)
{
    usePattern({2, -1}, 1, 3.5);
    EXPECT_EQ(&input(), &output);
    usePattern({});
    EXPECT_EQ(&input(), &output);
    usePattern({2, -1});
    EXPECT_EQ(&input(), &stage);
    stage.enable(false);
    EXPECT_EQ(&input(), &output);
}

/// Through a screen that squashes y a hundredfold, the pattern of 3, seen where it shows a tenth of a unit long, shows
/// along x and not along y or the depth: each curve is drawn solid where it shows the pattern too fine, a circle by
/// how long it shows. Squashed every way, the stage leaves the chain.
TEST_F(Linetyper, DrawsSolidEachCurveAlongWhichTheScreenShowsThePatternTooFine)
{
    constexpr double kFinest = 0.1;
    const auto segment = [&](const PvGePoint3d& end) { input().polylineProc(std::array{PvGePoint3d(), end}); };
    const struct {
        const char* name;
        std::function<void()> draw;
        std::vector<double> pieces;
    } kCases[] = {
        {"along x",
         [&] {
             segment({10, 0, 0});
         },
         {1.5, 2, 2, 1.5}},
        {"along y",
         [&] {
             segment({0, 10, 0});
         },
         {10}},
        {"along the depth",
         [&] {
             segment({0, 0, 10});
         },
         {10}},
        {"slanting, shown at a fiftieth of its length",
         [&] {
             segment({0.2, 9.998, 0});
         },
         {10}},
        {"a circle across y and the depth", [&] { input().circleProc({}, 3, PvGeVector3d::kXAxis); }, {3 * kPvTwoPi}},
        {"a circle across x and y", [&] { input().circleProc({}, 3, PvGeVector3d::kZAxis); },
         std::vector(6, kPvPi * 2 / 3)},
        {"a circle across x and the depth", [&] { input().circleProc({}, 3, PvGeVector3d::kYAxis); },
         std::vector(6, kPvPi * 2 / 3)},
    };
    stage.setScreenStretch(PvGiScreenStretch(PvGeMatrix3d::scaling(PvGeScale3d{1, 0.01, 1})));
    for (const bool analytic : {false, true}) {
        stage.setAnalyticCircles(analytic);
        for (const auto& [name, draw, pieces] : kCases) {
            SCOPED_TRACE(testing::Message() << name << (analytic ? ", circles as arcs" : ""));
            usePattern({2, -1}, 1, kFinest);
            draw();
            EXPECT_THAT(lengths(), Pointwise(DoubleNear(1e-3), pieces));
        }
    }

    stage.setScreenStretch(PvGiScreenStretch(PvGeMatrix3d::scaling(0.01)));
    usePattern({2, -1}, 1, kFinest);
    EXPECT_EQ(&input(), &output);
}

/// A perspective shows what lies nearer its eye larger: a line that runs from near the eye away from it was judged
/// by its length in the plane of depth 0, where the pattern shows too fine, and drawn solid where its near end shows
/// the dashes. It is judged where it shows longest, and dashes as where nothing is too fine; one that lies far beyond
/// that plane all along is drawn solid, as in a parallel view.
TEST_F(Linetyper, JudgesThePatternOfAPerspectiveWhereItShowsLongest)
{
    // The eye 20 in front of the plane of depth 0. Slanting away from a point 15 in front of that plane, which the
    // perspective shows 4 times as large, the line shows 2.8 times as long there: its pattern of 3 shows 8.5 long.
    constexpr double kFocalLength = 20;
    constexpr double kFinest = 4;
    const PvGeVector3d slant(30, 0, -30);
    const auto drawn = [&](const PvGeVector3d& from, double finest) {
        usePattern({2, -1}, 1, finest);
        input().polylineProc(std::array{PvGePoint3d::kOrigin + from, PvGePoint3d::kOrigin + from + slant});
        return lengths();
    };
    stage.setScreenStretch(PvGiScreenStretch());
    const std::vector<double> dashed = drawn({0, 0, 15}, 0);
    ASSERT_GT(dashed.size(), 10u);
    EXPECT_THAT(drawn({0, 0, 15}, kFinest), Pointwise(DoubleNear(1e-9), {slant.length()})) << "in parallel";

    stage.setScreenStretch(PvGiScreenStretch(PvGeMatrix3d(), -1 / kFocalLength));
    EXPECT_THAT(drawn({0, 0, 15}, kFinest), Pointwise(DoubleNear(1e-9), dashed)) << "from near the eye";
    EXPECT_THAT(drawn({0, 0, -85}, kFinest), Pointwise(DoubleNear(1e-9), {slant.length()})) << "far beyond";
}

/// A line a trillionth of a unit long is judged by its own length: through the screen that squashes y, the line along
/// y of a drawing a trillionth across shows its pattern too fine and is drawn solid, where it was taken for a dot, and
/// the line along x shows its dashes.
TEST_F(Linetyper, JudgesThePatternAlongTheCurvesOfATinyDrawingByTheirOwnLengths)
{
    constexpr double kTiny = 1e-12;
    stage.setScreenStretch(PvGiScreenStretch(PvGeMatrix3d::scaling(PvGeScale3d{1, 0.01, 1})));
    usePattern({2, -1}, kTiny, 0.1 * kTiny);
    input().polylineProc(std::array{PvGePoint3d(), PvGePoint3d(0, 10 * kTiny, 0)});
    EXPECT_THAT(lengths(), Pointwise(DoubleNear(1e-3 * kTiny), {10 * kTiny}));

    output.primitives.clear();
    input().polylineProc(std::array{PvGePoint3d(), PvGePoint3d(10 * kTiny, 0, 0)});
    EXPECT_THAT(lengths(), Pointwise(DoubleNear(1e-3 * kTiny), {1.5 * kTiny, 2 * kTiny, 2 * kTiny, 1.5 * kTiny}));
}

TEST_F(Linetyper, OpensALinetypeOnceOnlyWhileTheCacheIsOn)
{
    usePattern({2, -1});
    record.linetype.dashes().clear();
    stage.setLinetype(record.id(), 1);
    EXPECT_EQ(&input(), &output) << "without the cache the changed record is read again";

    stage.enableCache();
    EXPECT_TRUE(stage.isCacheEnabled());
    record.linetype.dashes() = {{.length = 2}, {.length = -1}};
    stage.setLinetype(record.id(), 1);
    EXPECT_EQ(&input(), &stage);
    record.linetype.dashes().clear();
    stage.setLinetype(record.id(), 1);
    EXPECT_EQ(&input(), &stage) << "the cached pattern is kept";

    stage.disableCache();
    stage.setLinetype(record.id(), 1);
    EXPECT_EQ(&input(), &output) << "turning the cache off empties it";
}

/// Given by its centre or by three points, alike.
TEST_F(Linetyper, FitsWholePatternsRoundACircleAndCentresThemOnAnArc)
{
    const auto at = [](double radius, double angle) {
        return PvGePoint3d(radius * std::cos(angle), radius * std::sin(angle), 0);
    };
    for (const bool analytic : {false, true}) {
        stage.setAnalyticCircles(analytic);
        for (const bool byPoints : {false, true}) {
            SCOPED_TRACE(testing::Message() << analytic << byPoints);
            usePattern({2, -1});
            if (byPoints)
                input().circleProc(at(2, 0.3), at(2, 2), at(2, 4));
            else
                input().circleProc({}, 2, PvGeVector3d::kZAxis);
            EXPECT_THAT(lengths(), Pointwise(DoubleNear(1e-3), std::vector(4, kPvPi * 2 / 3)));

            usePattern({2, -1});
            if (byPoints)
                input().circularArcProc(at(5, 0), at(5, -1), at(5, -2));
            else
                input().circularArcProc({}, 5, PvGeVector3d::kZAxis, PvGeVector3d::kXAxis, -2);
            EXPECT_THAT(lengths(), Pointwise(DoubleNear(1e-3), std::vector{1.5, 2., 2., 1.5}));
        }
    }
}

// Asked to, the stage dashes an ellipse or a spline into pieces of itself, and on an open spline the pattern is centred
// as on a line.
TEST_F(Linetyper, DashesEllipsesAndSplinesIntoPiecesOfThemselvesWhenAsked)
{
    stage.setAnalyticCurves(true);
    usePattern({2, -1});
    input().nurbsProc(PvGeNurbCurve3d(PvGeLineSeg3d(PvGePoint3d(0, 0, 0), PvGePoint3d(10, 0, 0))));
    std::vector<double> ends;
    for (const RecordedPrimitive& piece : output.primitives) {
        EXPECT_EQ(piece.kind, Kind::Nurbs);
        ends.insert(ends.end(), {piece.samples.front().x, piece.samples.back().x});
    }
    EXPECT_THAT(ends, Pointwise(DoubleNear(1e-9), std::vector<double>{0, 1.5, 2.5, 4.5, 5.5, 7.5, 8.5, 10}));

    stage.setAnalyticCurves(false);
    usePattern({2, -1});
    input().ellipArcProc(PvGeEllipArc3d({}, PvGeVector3d::kXAxis, PvGeVector3d::kYAxis, 4, 2));
    for (const RecordedPrimitive& piece : output.primitives)
        EXPECT_EQ(piece.kind, Kind::Polyline);
}

// Round a closed ellipse or spline, as round a circle, the dashes are whole patterns, dashed as curves or as polylines:
// centred, two part dashes would meet where the curve starts.
TEST_F(Linetyper, FitsWholePatternsRoundAClosedEllipseOrSpline)
{
    const double a = 4, b = 2;
    const PvGeEllipArc3d ellipse({}, PvGeVector3d::kXAxis, PvGeVector3d::kYAxis, a, b);
    // Ramanujan's perimeter, of which the dashes of whole patterns take two thirds.
    const double perimeter = kPvPi * (3 * (a + b) - std::sqrt((3 * a + b) * (a + 3 * b)));
    const auto count = static_cast<std::size_t>(std::round(perimeter / 3));
    const double dash = perimeter * 2 / 3 / static_cast<double>(count);
    const auto sampledLength = [](const RecordedPrimitive& piece) {
        double length = 0;
        for (std::size_t i = 1; i < piece.samples.size(); ++i)
            length += piece.samples[i].distanceTo(piece.samples[i - 1]);
        return length;
    };
    const std::function<void()> draws[] = {
        [&] { input().ellipArcProc(ellipse); },
        [&] { input().nurbsProc(PvGeNurbCurve3d(ellipse)); },
    };
    for (const bool analytic : {true, false}) {
        stage.setAnalyticCurves(analytic);
        for (const auto& draw : draws) {
            usePattern({2, -1});
            draw();
            const std::size_t which = &draw - draws;
            ASSERT_EQ(output.primitives.size(), count) << analytic << which;
            const std::vector<double> polylineLengths = lengths();
            for (std::size_t i = 0; i < count; ++i) {
                const RecordedPrimitive& piece = output.primitives[i];
                const double length = piece.kind == Kind::Polyline ? polylineLengths[i] : sampledLength(piece);
                EXPECT_NEAR(length, dash, 1e-2) << analytic << which << ' ' << i;
            }
        }
    }
}

// Filled in the secondary colour and outlined, a circle sampled into a polygon keeps the whole patterns of one drawn
// unfilled, given by its centre or through three points, laid the same way round: centred, two part dashes met where
// it starts. A polygon of the caller's own stays centred.
TEST_F(Linetyper, FitsWholePatternsRoundTheOutlineOfAFilledCircle)
{
    const auto at = [](double radius, double angle) {
        return PvGePoint3d(radius * std::cos(angle), radius * std::sin(angle), 0);
    };
    vectorizer.setFillType(PvGiFillType::Always);
    vectorizer.setDrawFlags(PvGiDrawFlags(PvGiDrawFlag::SecondaryColorFill));
    const std::function<void()> circles[] = {
        [&] { input().circleProc({}, 2, PvGeVector3d::kZAxis); },
        [&] { input().circleProc(at(2, 0.3), at(2, 2), at(2, 4)); },
    };
    const auto outline = [&] {
        EXPECT_EQ(output.primitives.at(0).kind, Kind::Polygon);
        output.primitives.erase(output.primitives.begin());
        return lengths();
    };
    for (const auto& circle : circles) {
        usePattern({2, -1});
        circle();
        EXPECT_THAT(outline(), Pointwise(DoubleNear(1e-3), std::vector(4, kPvPi * 2 / 3))) << &circle - circles;
    }

    // Where the face of the fill winds the other way than the ring, about a normal that faces away, the outline still
    // runs the way of the ring.
    std::vector<PvGePoint3d> ends[2];
    for (const bool filled : {false, true}) {
        vectorizer.setFillType(filled ? PvGiFillType::Always : PvGiFillType::Never);
        usePattern({2, -1, 0.5, -1});
        input().circleProc({}, 2, -PvGeVector3d::kZAxis);
        if (filled) {
            EXPECT_EQ(output.primitives.at(0).kind, Kind::Polygon);
        }
        for (const RecordedPrimitive& piece : std::span(output.primitives).subspan(filled ? 1 : 0))
            ends[filled].insert(ends[filled].end(), {piece.points.front(), piece.points.back()});
    }
    ASSERT_EQ(ends[0].size(), 12u);
    ASSERT_EQ(ends[1].size(), ends[0].size());
    for (std::size_t i = 0; i < ends[0].size(); ++i)
        EXPECT_NEAR(ends[1][i].distanceTo(ends[0][i]), 0, 1e-9) << i;
    vectorizer.setFillType(PvGiFillType::Always);

    // 11 + √101 = 21.05 long: seven patterns, centred, the 0.05 left over shared by the part dashes at either end.
    usePattern({2, -1});
    input().polygonProc(std::array{PvGePoint3d(0, 0, 0), PvGePoint3d(10, 0, 0), PvGePoint3d(10, 1, 0)});
    const std::vector<double> pieces = outline();
    ASSERT_EQ(pieces.size(), 8u);
    const double end = (11 + std::hypot(10, 1) - 21 + 2) / 2;
    EXPECT_NEAR(pieces.front(), end, 1e-9);
    EXPECT_NEAR(pieces.back(), end, 1e-9);
}

// Sampled coarsely, a curve's chords fall short of it: the dots of a pattern lie where they lie on the curve, as many
// as fit on it, where the chords' length fitted one less round a circle that holds a half pattern over ten and one
// less along an arc a fiftieth of a pattern over ten. A circle or an arc through three points is laid as one of its
// centre and radius, and a wide polyline's arc as an arc.
TEST_F(Linetyper, LaysThePatternOfASampledCurveAlongTheCurvesOwnLength)
{
    const double coarse = 0.05;
    stage.setDeviation(PvGiDeviationTable{coarse, coarse, 1e-5, 1e-5, 1e-5});
    const double ringRadius = 10.503 / kPvTwoPi, arcRadius = 5, arcLength = 10.02, a = 3, b = 1.5;
    const PvGeEllipArc3d ellipse({}, PvGeVector3d::kXAxis, PvGeVector3d::kYAxis, a, b, 0, 2);
    const double ellipseLength = ellipse.length(0, 2);
    // Whole patterns: floor(10.503 + 0.5) = 11 dots, the last at the start.
    std::vector<double> ringDots;
    for (int i = 0; i < 11; ++i)
        ringDots.push_back(i * 10.503 / 11);
    // Centred: 10 whole patterns, the ends (10.02 - 10) / 2 plus a gap from their neighbours.
    std::vector<double> arcDots{0};
    for (int i = 0; i < 10; ++i)
        arcDots.push_back(1.01 + i);
    arcDots.back() = 10.02;
    const double repetitions = std::floor(ellipseLength);
    const double ellipseEnd = (ellipseLength - repetitions + 2) / 2;
    std::vector<double> ellipseDots{0};
    for (int i = 0; i < repetitions - 1; ++i)
        ellipseDots.push_back(ellipseEnd + i);
    ellipseDots.push_back(ellipseLength);
    const auto at = [](double radius, double angle) {
        return PvGePoint3d(radius * std::cos(angle), radius * std::sin(angle), 0);
    };
    const double sweep = arcLength / arcRadius;
    // A wide half ring whose pattern runs on from one segment to the next, and so is laid along the ring as a whole.
    const double halfRingRadius = arcLength / kPvPi;
    TestPolyline halfRing;
    halfRing.vertices = {{{halfRingRadius, 0}, 1, {0.2, 0.2}}, {{-halfRingRadius, 0}}};
    halfRing.continuousLinetype = true;
    const struct {
        std::function<void(PvGiConveyorGeometry&)> draw;
        double radius;                    ///< Of a circle or an arc; 0 for the ellipse.
        const std::vector<double>& along; ///< Where each dot lies along the curve, by the applier's rule.
    } cases[] = {
        {[&](PvGiConveyorGeometry& in) { in.circleProc({}, ringRadius, PvGeVector3d::kZAxis); }, ringRadius, ringDots},
        {[&](PvGiConveyorGeometry& in) {
             in.circularArcProc({}, arcRadius, PvGeVector3d::kZAxis, PvGeVector3d::kXAxis, sweep);
         },
         arcRadius, arcDots},
        {[&](PvGiConveyorGeometry& in) { in.ellipArcProc(ellipse); }, 0, ellipseDots},
        {[&](PvGiConveyorGeometry& in) { in.circleProc(at(ringRadius, 0), at(ringRadius, 2), at(ringRadius, 4)); },
         ringRadius, ringDots},
        {[&](PvGiConveyorGeometry& in) {
             in.circularArcProc(at(arcRadius, 0), at(arcRadius, 1), at(arcRadius, sweep));
         },
         arcRadius, arcDots},
        {[&](PvGiConveyorGeometry& in) { in.plineProc(halfRing); }, halfRingRadius, arcDots},
    };
    for (const auto& test : cases) {
        usePattern({0, -1});
        test.draw(input());
        const std::size_t which = &test - cases;
        ASSERT_EQ(output.primitives.size(), test.along.size()) << which;
        // Where a dot lies along the curve, measured on the curve from the first, which is its start.
        const PvGePoint3d start = output.primitives.front().points.front();
        for (std::size_t i = 1; i < test.along.size(); ++i) {
            const PvGePoint3d dot = output.primitives[i].points.front();
            double along = 0;
            if (test.radius == 0) {
                const double angle = std::atan2(dot.y / b, dot.x / a);
                along = ellipse.length(0, angle);
            } else {
                double angle = std::atan2(dot.y, dot.x) - std::atan2(start.y, start.x);
                if (angle < 1e-9)
                    angle += kPvTwoPi;
                along = angle * test.radius;
            }
            EXPECT_NEAR(along, test.along[i], coarse) << which << ' ' << i;
        }
    }
}

TEST_F(Linetyper, RestartsAtEachVertexOfAPolylineUnlessItIsContinuous)
{
    TestPolyline corner;
    corner.vertices = {{{0, 0}}, {{5, 0}}, {{5, 5}}};
    usePattern({2, -1});
    input().plineProc(corner);
    EXPECT_THAT(lengths(), Pointwise(DoubleNear(1e-12), std::vector(4, 2.)));

    corner.continuousLinetype = true;
    usePattern({2, -1});
    input().plineProc(corner);
    EXPECT_THAT(lengths(), Pointwise(DoubleNear(1e-12), std::vector{1.5, 2., 2., 1.5}));
}

TEST_F(Linetyper, GivesEachDashThePolylinesWidthThere)
{
    vectorizer.setFillType(PvGiFillType::Always);
    TestPolyline taper;
    taper.vertices = {{{0, 0}, 0, {0, 1}}, {{5, 0}}};
    const PvGeMatrix3d doubling = PvGeMatrix3d::scaling(2);
    usePattern({2, -1});
    input().plineProc(taper, &doubling);
    EXPECT_THAT(lengths(), Pointwise(DoubleNear(1e-12), std::vector{1.5, 2., 2., 1.5}));
    EXPECT_THAT(output.primitives[1].points,
                testing::ElementsAre(PvGePoint3d(2.5, .25, 0), PvGePoint3d(4.5, .45, 0), PvGePoint3d(4.5, -.45, 0),
                                     PvGePoint3d(2.5, -.25, 0)));

    TestPolyline halfRing;
    halfRing.vertices = {{{4, 0}, 1, {2, 2}}, {{-4, 0}}};
    usePattern({2, -1});
    input().plineProc(halfRing);
    ASSERT_EQ(output.primitives.size(), 6u);
    EXPECT_NEAR(lengths()[2] * 5 / 4, 2, 1e-3);
    for (const PvGePoint3d& point : output.primitives[2].points)
        EXPECT_NEAR(std::abs(point.asVector().length() - 4), 1, 1e-3);
    EXPECT_EQ(output.primitives[2].traits.fillType, PvGiFillType::Always);
}

TEST_F(Linetyper, AnUprightTextReadsFromLeftToRightEitherWay)
{
    using enum PvGiLinetypeDash::Flag;
    record.linetype.dashes() = {
        {.length = 2},
        {-1, .5, 0, PvFlags(Text) | Upright, 0, {0, -.25}, u"AB", record.id()},
        {.length = -2},
    };
    stage.setLinetype(record.id(), 2);
    line(0, 10);
    line(10, 0);

    ASSERT_THAT(output.kinds(), testing::ElementsAre(Kind::Polyline, Kind::Text, Kind::Polyline, Kind::Polyline,
                                                     Kind::Text, Kind::Polyline));
    for (const RecordedPrimitive& text : {output.primitives[1], output.primitives[4]}) {
        EXPECT_EQ(text.u, PvGeVector3d::kXAxis);
        EXPECT_EQ(text.v, PvGeVector3d::kYAxis);
        EXPECT_EQ(text.points[0], PvGePoint3d(4, -.5, 0));
    }
}

/// A fit measures again where a picture fitted to what it measured shows the texts of a linetype that it left out:
/// the stage tells the longest that the screen showed a pattern with texts or shapes where it drew that solid, as a
/// whole linetype or along one curve, and nothing of one that it dashed or that has no texts.
TEST_F(Linetyper, TellsHowLongItShowedAPatternWithTextsThatItDrewSolid)
{
    using enum PvGiLinetypeDash::Flag;
    // 5 long at scale 1: a dash of 2, a gap of 1 with a text, a gap of 2.
    const std::vector<PvGiLinetypeDash> withText = {
        {.length = 2},
        {-1, .5, 0, PvFlags(Text), 0, {0, -.25}, u"AB", record.id()},
        {.length = -2},
    };
    const std::vector<PvGiLinetypeDash> dashesOnly = {{.length = 2}, {.length = -3}};
    // The screen shows y at a hundredth of its length.
    const PvGiScreenStretch squashed(PvGeMatrix3d::scaling(PvGeScale3d{1, 0.01, 1}));
    const struct {
        const char* name;
        std::vector<PvGiLinetypeDash> dashes;
        double scale;
        double finest;
        PvGeVector3d along;
        double leftSolid;
    } kCases[] = {
        {"too fine as a whole", withText, 2, 20, {10, 0, 0}, 5 * 2},
        {"dashed", withText, 2, 5, {10, 0, 0}, 0},
        {"too fine along y alone", withText, 2, 5, {0, 10, 0}, 5 * 2 * 0.01},
        {"without texts, too fine as a whole", dashesOnly, 2, 20, {10, 0, 0}, 0},
        {"without texts, too fine along y", dashesOnly, 2, 5, {0, 10, 0}, 0},
    };
    stage.setScreenStretch(squashed);
    for (const auto& [name, dashes, scale, finest, along, leftSolid] : kCases) {
        SCOPED_TRACE(name);
        record.linetype.dashes() = dashes;
        stage.clearCache();
        stage.forgetSymbolPatternsLeftSolid();
        stage.setLinetype(record.id(), scale, finest);
        input().polylineProc(std::array{PvGePoint3d(), PvGePoint3d::kOrigin + along});
        EXPECT_NEAR(stage.longestSymbolPatternLeftSolid(), leftSolid, 1e-12);
    }
    stage.forgetSymbolPatternsLeftSolid();
    EXPECT_EQ(stage.longestSymbolPatternLeftSolid(), 0);
}

} // namespace
