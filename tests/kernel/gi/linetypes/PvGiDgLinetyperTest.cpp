#include "kernel/gi/linetypes/PvGiDgLinetyperImpl.h"

#include "kernel/gi/vectorizer/PvGiBaseVectorizer.h"
#include "kernel/runtime/PvError.h"
#include "tests/kernel/gi/RecordingGeometry.h"
#include "tests/kernel/gi/TestDrawables.h"

#include <gmock/gmock.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <span>

namespace {

using Kind = RecordedPrimitive::Kind;
using Stroke = PvGiDgLinetypeStroke;
using Component = PvGiDgLinetypeComponent;
using Points = std::vector<PvGePoint3d>;
using testing::DoubleNear;
using testing::ElementsAre;

/// A line style's drawable: it describes the components it holds, and may change the scale.
struct DgnStyle : TestDrawable {
    PvArray<Component> components;
    double patternLength = 0.0;
    std::optional<double> scale;
    PvGiAttributes answer = PvGiAttribute::LinetypeDgn;
    mutable int described = 0;

    PvGiAttributes doSetAttributes(PvGiDrawableTraits* target) const override
    {
        ++described;
        if (auto* traits = pvGiTraitsCast<PvGiDgLinetypeTraits>(target)) {
            traits->setComponents(components);
            traits->setPatternLength(patternLength);
            if (scale)
                traits->setScale(*scale);
        }
        return answer;
    }
};

Stroke dash(double length)
{
    return {.flags = Stroke::kDash, .length = length};
}
Stroke gap(double length)
{
    return {.length = length};
}

class DgLinetyper : public testing::Test
{
protected:
    DgLinetyper()
    {
        vectorizer.setGiContext(&context);
        stage.setDrawContext(&vectorizer);
        stage.setDeviation(PvGiDeviationTable{1e-4, 1e-4, 1e-4, 1e-4, 1e-4});
        stage.setDestGeometry(output);
        output.setContext(&vectorizer);
    }

    /// Makes the style current with one component of these strokes.
    void use(Component component, double scale = 1.0)
    {
        style.components = {std::move(component)};
        stage.clearCache();
        stage.setLinetype(style.id(), scale, 0.0);
        output.primitives.clear();
    }
    void line(double length) { polyline({{0, 0, 0}, {length, 0, 0}}); }
    void polyline(const Points& points) { stage.activeGeometry().polylineProc(points, nullptr, nullptr, -1); }

    /// Where each polyline that reached the destination starts and ends along X.
    std::vector<std::pair<double, double>> spans() const
    {
        std::vector<std::pair<double, double>> found;
        for (const RecordedPrimitive& primitive : output.primitives) {
            if (primitive.kind == Kind::Polyline)
                found.emplace_back(primitive.points.front().x, primitive.points.back().x);
        }
        return found;
    }

    TestContext context;
    PvGiBaseVectorizer vectorizer;
    PvGiDgLinetyperImpl stage;
    RecordingGeometry output;
    DgnStyle style;
};

using Spans = std::vector<std::pair<double, double>>;

/// The same style at the same scale is not described again; one that does not open, or that has no components, is
/// drawn continuous and lets geometry pass; a pattern too fine for the view is drawn continuous too.
TEST_F(DgLinetyper, DefinitionsAreDescribedOnceAndContinuousWhereTheyMustBe)
{
    style.components = {{.length = 1, .strokes = {dash(1), gap(1)}}};
    EXPECT_TRUE(stage.setLinetype(style.id(), 1.0, 0.0).has(PvGiAttribute::LinetypeDgn));
    stage.setLinetype(style.id(), 1.0, 0.0);
    EXPECT_EQ(style.described, 1);
    EXPECT_TRUE(stage.isDashing());

    context.gone.insert(style.id());
    stage.setLinetype(style.id(), 2.0, 0.0);
    EXPECT_TRUE(stage.setLinetype(style.id(), 2.0, 0.0).has(PvGiAttribute::LinetypeContinuous));
    EXPECT_EQ(&stage.activeGeometry(), &output);
    context.gone.clear();

    style.components.clear();
    EXPECT_TRUE(stage.setLinetype(style.id(), 3.0, 0.0).has(PvGiAttribute::LinetypeContinuous));

    style.components = {{.length = 1, .strokes = {dash(1), gap(1)}}};
    style.patternLength = 2;
    stage.setLinetype(style.id(), 0.001, 0.01);
    EXPECT_FALSE(stage.isDashing()) << "a pattern of 0.002 is finer than 0.01";
}

/// With the cache on, a style that changed the scale keeps the ratio, which applies to the next scale asked for.
TEST_F(DgLinetyper, ACachedStyleKeepsTheScaleItChose)
{
    stage.enableCache();
    style.components = {{.length = 1, .strokes = {dash(1)}}};
    style.scale = 4.0;
    stage.setLinetype(style.id(), 2.0, 0.0);
    EXPECT_EQ(stage.effectiveScale(), 4.0);
    EXPECT_EQ(stage.currentDefinition().scaleRatio, 2.0);
    stage.setLinetype(style.id(), 3.0, 0.0);
    EXPECT_EQ(stage.effectiveScale(), 6.0);
    EXPECT_EQ(style.described, 1);
}

/// The layouts of the Parts' examples, along a line of length 10.
TEST_F(DgLinetyper, ComponentsLayTheirStrokesAsTheirModesSay)
{
    const struct {
        const char* name;
        Component component;
        Spans expected;
    } cases[] = {
        {"stretch without a stretchable stroke: the ordinary layout",
         {.flags = Component::kStretch, .length = 1, .strokes = {dash(1)}},
         {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 10}}},
        {"centred with one plain dash: the whole curve",
         {.flags = Component::kCentered, .length = 1, .strokes = {dash(1)}},
         {{0, 10}}},
        {"centred: partial strokes at both ends",
         {.flags = Component::kCentered, .length = 1, .strokes = {dash(1), gap(2)}},
         {{0, 1}, {3, 4}, {6, 7}, {9, 10}}},
        {"a phase starts into the first dash",
         {.length = 1, .phase = 0.5, .strokes = {dash(1), gap(1)}},
         {{0, 0.5}, {1.5, 2.5}, {3.5, 4.5}, {5.5, 6.5}, {7.5, 8.5}, {9.5, 10}}},
        {"a phase into the gap: the repetitions still reach the end of the curve",
         {.length = 1, .phase = 1.5, .strokes = {dash(1), gap(1)}},
         {{0.5, 1.5}, {2.5, 3.5}, {4.5, 5.5}, {6.5, 7.5}, {8.5, 9.5}}},
        {"no length: one stroke", {.length = 0, .strokes = {dash(1), gap(1)}}, {{0, 10}}},
        {"stretching: the stretchable gap takes what is left",
         {.flags = Component::kStretch,
          .length = 1,
          .strokes = {dash(1), {.flags = Stroke::kStretchable, .length = 2}}},
         {{0, 1}, {10.0 / 3, 10.0 / 3 + 1}, {20.0 / 3, 20.0 / 3 + 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        use(c.component);
        line(10);
        const Spans found = spans();
        ASSERT_EQ(found.size(), c.expected.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_NEAR(found[i].first, c.expected[i].first, 1e-9) << i;
            EXPECT_NEAR(found[i].second, c.expected[i].second, 1e-9) << i;
        }
    }
}

/// Segment mode starts the pattern again at every vertex of a polyline, but not around a polygon.
TEST_F(DgLinetyper, SegmentModeStartsAgainAtEachVertex)
{
    use({.flags = Component::kSegmentMode, .length = 1, .strokes = {dash(2), gap(2)}});
    polyline({{0, 0, 0}, {3, 0, 0}, {6, 0, 0}});
    EXPECT_EQ(spans(), (Spans{{0, 2}, {3, 5}}));

    output.primitives.clear();
    use({.length = 1, .strokes = {dash(2), gap(2)}});
    polyline({{0, 0, 0}, {3, 0, 0}, {6, 0, 0}});
    EXPECT_EQ(spans(), (Spans{{0, 2}, {4, 6}}));
}

/// A component scaled by the view takes the effective scale without the block's: in a block drawn twice as large the
/// others' dashes are twice as long, its own are not.
TEST_F(DgLinetyper, AViewScaledComponentDoesNotGrowWithTheBlock)
{
    struct TwiceAsLarge : PvGiViewport {
        PvGeMatrix3d getModelToEyeTransform() const override { return PvGeMatrix3d::scaling(2.0); }
    };
    struct InABlock : PvGiBaseVectorizer {
        TwiceAsLarge twice;
        const PvGiViewport& viewport() const override { return twice; }
    } inBlock;
    inBlock.setGiContext(&context);
    stage.setDrawContext(&inBlock);

    // The effective scale of 2 comes of the block, as the vectorizer multiplies it in.
    for (const std::uint32_t flags : {0u, Component::kViewScaled}) {
        style.components = {{.flags = flags, .length = 1, .strokes = {dash(1), gap(1)}}, {.length = 1}};
        stage.clearCache();
        stage.setLinetype(style.id(), 2.0, 0.0);
        output.primitives.clear();
        line(8);
        EXPECT_EQ(spans(), flags ? (Spans{{0, 1}, {2, 3}, {4, 5}, {6, 7}}) : (Spans{{0, 2}, {4, 6}})) << flags;
    }
    stage.setDrawContext(&vectorizer);
}

/// A lightweight polyline with an arc is laid as one path: its straight runs do not start the pattern again.
TEST_F(DgLinetyper, SegmentModeIsOffOnAPolylineWithAnArc)
{
    use({.flags = Component::kSegmentMode, .length = 1, .strokes = {dash(2), gap(2)}});
    TestPolyline polyline;
    polyline.vertices = {{{0, 0}}, {{3, 0}}, {{6, 0}}};
    stage.activeGeometry().plineProc(polyline, nullptr, 0, 0);
    EXPECT_EQ(spans(), (Spans{{0, 2}, {3, 5}})) << "without an arc, each run starts again";

    output.primitives.clear();
    polyline.vertices.push_back({{6, 4}});
    polyline.vertices[2].bulge = 1.0;
    stage.activeGeometry().plineProc(polyline, nullptr, 0, 0);
    const Spans found = spans();
    ASSERT_GE(found.size(), 2u);
    EXPECT_EQ(Spans(found.begin(), found.begin() + 2), (Spans{{0, 2}, {4, 6}}));
}

/// A destination that fails in the middle of a segment-mode layout leaves the stage as it was for the next curve.
TEST_F(DgLinetyper, AFailedLayoutKeepsSegmentMode)
{
    struct FailingOnce : RecordingGeometry {
        bool armed = true;
        void polylineProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal,
                          const PvGeVector3d* extrusion, PvGiMarker marker) override
        {
            if (std::exchange(armed, false))
                throw PvError(PvResult::OutOfMemory);
            RecordingGeometry::polylineProc(points, normal, extrusion, marker);
        }
    } failing;
    failing.setContext(&vectorizer);
    stage.setDestGeometry(failing);
    use({.flags = Component::kSegmentMode, .length = 1, .strokes = {dash(2), gap(2)}});
    const Points points{{0, 0, 0}, {3, 0, 0}, {6, 0, 0}};
    EXPECT_THROW(polyline(points), PvError);
    polyline(points);
    std::vector<std::pair<double, double>> found;
    for (const RecordedPrimitive& primitive : failing.primitives)
        found.emplace_back(primitive.points.front().x, primitive.points.back().x);
    EXPECT_EQ(found, (Spans{{0, 2}, {3, 5}}));
    stage.setDestGeometry(output);
}

/// An offset path turns its corners on the bisector, at the offset times √2 from the corner.
TEST_F(DgLinetyper, AnOffsetPathMitresItsCorners)
{
    use({.length = 0, .offset = 1, .strokes = {dash(1)}});
    polyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    ASSERT_EQ(output.primitives.size(), 1u);
    const std::vector<PvGePoint3d>& path = output.only().points;
    const auto corner = std::find_if(path.begin(), path.end(), [](const PvGePoint3d& p) {
        return p.isEqualTo({9, 1, 0});
    });
    EXPECT_NE(corner, path.end());
    EXPECT_NEAR(corner->distanceTo({10, 0, 0}), std::sqrt(2.0), 1e-9);
    EXPECT_TRUE(path.front().isEqualTo({0, 1, 0}));
    EXPECT_TRUE(path.back().isEqualTo({9, 10, 0}));
}

/// A wide stroke is a filled outline that tapers only as its flags allow; one that would only grow without leave
/// to is thin; open caps give the two sides alone, and round ones add an arc of their count of points.
TEST_F(DgLinetyper, WideStrokesTaperAndCapAsTheyAsk)
{
    const auto wide = [](double start, double end, std::uint32_t flags, std::uint32_t cap) {
        Stroke stroke = dash(1);
        stroke.flags |= flags;
        stroke.startWidth = start;
        stroke.endWidth = end;
        stroke.widthMode = Stroke::kBoth;
        stroke.capMode = cap;
        return Component{.length = 0, .strokes = {stroke}};
    };
    const auto widthAtEnd = [&](const RecordedPrimitive& outline) {
        // The right side runs first, so the end's two points are the middle ones of a square outline.
        const std::size_t half = outline.points.size() / 2;
        return outline.points[half - 1].distanceTo(outline.points[half]);
    };

    use(wide(1, 0, Stroke::kWidthShrinks, Stroke::kClosed), 2.0);
    line(10);
    ASSERT_EQ(output.only().kind, Kind::Polygon);
    EXPECT_NEAR(output.only().points.front().y, -1.0, 1e-12) << "half of 1 at scale 2";
    EXPECT_NEAR(widthAtEnd(output.only()), 0.0, 1e-12);
    EXPECT_EQ(output.only().traits.fillType, PvGiFillType::Always);

    use(wide(1, 0, 0, Stroke::kClosed), 2.0);
    line(10);
    EXPECT_NEAR(widthAtEnd(output.only()), 2.0, 1e-12) << "without leave to shrink it keeps its width";

    use(wide(0, 1, 0, Stroke::kClosed));
    line(10);
    EXPECT_EQ(output.only().kind, Kind::Polyline);

    use(wide(1, 1, 0, Stroke::kOpen));
    line(10);
    EXPECT_THAT(output.kinds(), ElementsAre(Kind::Polyline, Kind::Polyline));

    use(wide(1, 1, 0, Stroke::kArc8));
    line(10);
    EXPECT_EQ(output.only().points.size(), 2u * 2 + 2u * 8);

    use(wide(1, 1, 0, Stroke::kExtended));
    line(10);
    EXPECT_NEAR(output.only().points.front().x, -0.5, 1e-12);
}

/// A round cap sweeps half a turn about the end where both sides are drawn and a quarter where one is, from the right
/// side (or the front) to the left (or the front), in its count of points; by the deviation, in the fewest points
/// whose chords stay within it.
TEST_F(DgLinetyper, RoundCapsSweepAsTheSidesAskInTheirCountOfPoints)
{
    constexpr double kDeviation = 1e-4;
    constexpr double kHalfWidth = 0.5;
    const PvGePoint3d end{10, 0, 0};
    const auto sagOf = [&](double sweep, std::size_t count) {
        return kHalfWidth * (1.0 - std::cos(sweep / static_cast<double>(count - 1) / 2.0));
    };
    const struct {
        std::uint32_t cap;
        std::uint32_t widthMode;
        std::size_t count; // 0: by the deviation
    } cases[] = {
        {Stroke::kArc16, Stroke::kBoth, 16},         {Stroke::kArc8, Stroke::kBoth, 8},
        {Stroke::kArc10, Stroke::kBoth, 10},         {Stroke::kArcByDeviation, Stroke::kBoth, 0},
        {Stroke::kArc8, Stroke::kLeft, 8},           {Stroke::kArc10, Stroke::kRight, 10},
        {Stroke::kArcByDeviation, Stroke::kLeft, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "cap " << c.cap << ", width mode " << c.widthMode);
        Stroke stroke = dash(1);
        stroke.startWidth = stroke.endWidth = 2 * kHalfWidth;
        stroke.widthMode = c.widthMode;
        stroke.capMode = c.cap;
        use({.length = 0, .strokes = {stroke}});
        line(10);
        ASSERT_EQ(output.primitives.size(), 1u);
        const std::vector<PvGePoint3d>& outline = output.only().points;
        // The right points, the end's cap, the left points, the start's cap: the line's two ends on each side.
        ASSERT_GT(outline.size(), 4u);
        const std::size_t count = (outline.size() - 4) / 2;
        const bool both = c.widthMode == Stroke::kBoth;
        const double sweep = both ? std::numbers::pi : std::numbers::pi / 2;
        if (c.count != 0) {
            EXPECT_EQ(count, c.count);
        } else {
            EXPECT_LE(sagOf(sweep, count), kDeviation);
            EXPECT_GT(sagOf(sweep, count - 1), kDeviation) << "no more points than the deviation needs";
        }
        const std::span<const PvGePoint3d> cap = std::span(outline).subspan(2, count);
        for (const PvGePoint3d& p : cap) {
            EXPECT_NEAR(p.distanceTo(end), kHalfWidth, 1e-12);
            EXPECT_GE(p.x, end.x - 1e-12) << "round the end, not back over the stroke";
        }
        const PvGePoint3d front = end + PvGeVector3d::kXAxis * kHalfWidth;
        const PvGePoint3d right = end - PvGeVector3d::kYAxis * kHalfWidth;
        const PvGePoint3d left = end + PvGeVector3d::kYAxis * kHalfWidth;
        EXPECT_TRUE(cap.front().isEqualTo(c.widthMode == Stroke::kLeft ? front : right));
        EXPECT_TRUE(cap.back().isEqualTo(c.widthMode == Stroke::kRight ? front : left));
    }
}

/// However many iterations a definition asks for, a curve is laid out within the bound, and drawn as it came.
TEST_F(DgLinetyper, AHugeIterationCountEndsWithinTheBound)
{
    use({.flags = Component::kIterations,
         .length = 1,
         .iterations = 1'000'000'000,
         .strokes = {dash(1), {.flags = Stroke::kStretchable, .length = 1}}});
    const auto start = std::chrono::steady_clock::now();
    line(1e10);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(spans(), (Spans{{0, 1e10}})) << "drawn as it came";

    // Stretched to whole patterns, the same length needs as many.
    output.primitives.clear();
    use({.flags = Component::kStretch,
         .length = 1,
         .strokes = {dash(1), {.flags = Stroke::kStretchable, .length = 1}}});
    line(1e10);
    EXPECT_EQ(spans(), (Spans{{0, 1e10}}));
}

/// A symbol drawn red: without leave to keep its colours it takes the entity's, with it it is red and the entity's
/// colour comes back afterwards. At the middle of its dash, scaled by nothing, and cut where its dash is cut.
class DgSymbols : public DgLinetyper
{
protected:
    DgSymbols()
    {
        symbol.drawWorld = [](PvGiWorldDraw& draw) {
            draw.subEntityTraits().setColor(1);
            draw.geometry().polyline(Points{{-0.5, 0, 0}, {0.5, 0, 0}});
        };
    }

    Component withSymbol(std::uint32_t flags, std::uint32_t position = Stroke::kAtDashMiddle, double scale = 1.0)
    {
        Stroke carrying = dash(2);
        carrying.symbolId = symbol.id();
        carrying.symbolFlags = flags;
        carrying.symbolPosition = position;
        carrying.symbolScale = scale;
        return {.length = 1, .strokes = {carrying, gap(2)}};
    }
    /// The primitives that the symbol drew: those of colour index 1 or, taking the entity's, the one-unit lines.
    std::vector<const RecordedPrimitive*> symbolLines() const
    {
        std::vector<const RecordedPrimitive*> found;
        for (const RecordedPrimitive& primitive : output.primitives) {
            if (primitive.kind == Kind::Polyline && primitive.points.size() == 2 &&
                std::abs(primitive.points[0].distanceTo(primitive.points[1]) - 1.0) < 1e-9 &&
                std::abs(primitive.points[0].y) < 1e-9 && primitive.points[0].x != 0.0)
                found.push_back(&primitive);
        }
        return found;
    }

    TestDrawable symbol;
};

TEST_F(DgSymbols, ASymbolTakesTheEntitysColourUnlessItKeepsItsOwn)
{
    vectorizer.setColor(3);
    use(withSymbol(0));
    line(3);
    const auto taken = symbolLines();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken.front()->traits.color.colorIndex(), 3);
    EXPECT_NEAR(taken.front()->points[0].x, 0.5, 1e-9) << "centred on the dash's middle, at 1";

    use(withSymbol(Stroke::kSymbolKeepsColors));
    line(3);
    ASSERT_EQ(symbolLines().size(), 1u);
    EXPECT_EQ(symbolLines().front()->traits.color.colorIndex(), 1);
    EXPECT_EQ(vectorizer.trueColor().colorIndex(), 3) << "the entity's colour is back";
}

/// A style that draws continuous records none of its symbols.
TEST_F(DgSymbols, AContinuousStyleRecordsNoSymbol)
{
    int drawn = 0;
    symbol.drawWorld = [&](PvGiWorldDraw&) { ++drawn; };
    style.answer = PvGiAttributes(PvGiAttribute::LinetypeDgn) | PvGiAttribute::LinetypeContinuous;
    use(withSymbol(0));
    EXPECT_TRUE(stage.currentDefinition().symbols.empty());
    EXPECT_EQ(drawn, 0);
    EXPECT_FALSE(stage.isDashing());
}

/// A symbol that draws nothing, or that throws while it is recorded, is not kept, and its strokes place nothing.
TEST_F(DgSymbols, ASymbolWithoutExtentsOrThatThrowsIsNotKept)
{
    for (const bool throws : {false, true}) {
        symbol.drawWorld = [throws](PvGiWorldDraw&) {
            if (throws)
                throw PvError(PvResult::InvalidInput);
        };
        use(withSymbol(0));
        ASSERT_EQ(stage.currentDefinition().symbols.size(), 1u);
        EXPECT_EQ(stage.currentDefinition().symbols.begin()->second, nullptr) << throws;
        line(3);
        EXPECT_EQ(output.primitives.size(), 1u) << "the dash alone";
    }
}

TEST_F(DgSymbols, ASymbolScaledByNothingIsNotPlaced)
{
    use(withSymbol(0, Stroke::kAtDashMiddle, 0.0));
    line(3);
    EXPECT_TRUE(symbolLines().empty());
    EXPECT_EQ(spans().size(), 1u) << "the dash is still drawn";
}

/// A dash cut by the end of the curve cuts its symbol there too.
TEST_F(DgSymbols, ACutDashCutsItsSymbol)
{
    use(withSymbol(0, Stroke::kAtDashEnd));
    line(1.5);
    // The dash runs from 0 to 2 and is cut at 1.5; its symbol at 2 reaches from 1.5 to 2.5 and is cut at 1.5.
    bool cut = false;
    for (const RecordedPrimitive& primitive : output.primitives) {
        for (const PvGePoint3d& p : primitive.points)
            EXPECT_LE(p.x, 1.5 + 1e-9);
        cut = cut || (primitive.points.size() == 2 && std::abs(primitive.points[0].x - 1.5) < 1e-9 &&
                      std::abs(primitive.points[1].x - 1.5) < 1e-9);
    }
    EXPECT_FALSE(cut) << "nothing of the symbol is left but the point at the cut";
}

/// A symbol four times its size on a dash that the end cuts: cut at the cut, and kept whole before the dash's start,
/// which is not cut, however far the symbol reaches.
TEST_F(DgSymbols, AnUncutStartLeavesALargeSymbolWhole)
{
    use(withSymbol(0, Stroke::kAtDashMiddle, 0.25));
    line(1.5);
    // The dash runs from 0 to 2; its symbol, 4 long about 1, from -1 to 3.
    std::vector<std::pair<double, double>> pieces;
    for (const RecordedPrimitive& primitive : output.primitives) {
        if (primitive.points.size() == 2 && primitive.points[0].x < 0)
            pieces.emplace_back(primitive.points[0].x, primitive.points[1].x);
    }
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_NEAR(pieces[0].first, -1.0, 1e-9);
    EXPECT_NEAR(pieces[0].second, 1.5, 1e-9);
}

/// A vertex symbol at a right-angled corner follows the bisector of the corner.
TEST_F(DgSymbols, AVertexSymbolFollowsTheBisector)
{
    Component component = withSymbol(Stroke::kSymbolAtVertices, Stroke::kNowhere);
    component.length = 0;
    use(component);
    polyline({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}});
    bool onBisector = false;
    for (const RecordedPrimitive& primitive : output.primitives) {
        if (primitive.points.size() != 2)
            continue;
        const PvGeVector3d along = primitive.points[1] - primitive.points[0];
        onBisector = onBisector || (along.isParallelTo(PvGeVector3d(1, 1, 0)) && std::abs(along.length() - 1.0) < 1e-9);
    }
    EXPECT_TRUE(onBisector);
}

} // namespace
