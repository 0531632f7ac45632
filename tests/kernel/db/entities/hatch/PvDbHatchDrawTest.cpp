#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/hatch/PvDbHatch.h"
#include "kernel/db/entities/meshes/PvDbSolid.h"
#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/gi/PvGiClipBoundary.h"
#include "kernel/gi/vectorizer/PvGiNullDraw.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/gi/TestDrawables.h"
#include "tests/kernel/gs/RecordingDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

namespace {

using Mode = PvGiContextForDbDatabase::HatchPolygonMode;

/// What a hatch emits, each with the draw flags it was emitted under, in order.
class HatchRecorder : public PvGiNullDraw
{
public:
    struct Emitted {
        enum Kind { kStroke, kPolygon, kShell } kind;
        PvGiDrawFlags flags;
        std::size_t points = 0;
        bool shaded = false;
        /// A shell's edges that a view which shows edges draws: all of them without edge data.
        std::vector<std::array<PvGePoint3d, 2>> seenEdges;
        /// Of a stroke, a polygon or a shell.
        std::vector<PvGePoint3d> vertices;
        PvGiMarker marker = 0;
    };

    explicit HatchRecorder(PvGiRegenType regen = PvGiRegenType::StandardDisplay) : m_regen(regen)
    {
        setGiContext(&context);
    }
    PvGiRegenType regenType() const override { return m_regen; }
    double deviation(PvGiDeviationKind, const PvGePoint3d&) const override { return viewDeviation; }
    bool measuresForFit() const override { return isMeasuring; }
    void setExtents(const PvGeExtents3d& box) override { declared.push_back(box); }
    PvGeMatrix3d getModelToWorldTransform() const override { return PvGeMatrix3d::scaling(modelScale); }
    std::optional<PvGiShownWindow> peekShownWindow() const override
    {
        if (!shownPicture)
            return std::nullopt;
        return PvGiShownWindow{.modelToPicture = {}, .picture = *shownPicture};
    }

    void polyline(std::span<const PvGePoint3d> points, const PvGeVector3d*, PvGiMarker) override
    {
        emitted.push_back({Emitted::kStroke, drawFlags(), points.size()});
        emitted.back().vertices.assign(points.begin(), points.end());
        emitted.back().marker = marker;
    }
    void setSelectionMarker(PvGiMarker value) override { marker = value; }
    void polygon(std::span<const PvGePoint3d> points) override
    {
        emitted.push_back({Emitted::kPolygon, drawFlags(), points.size()});
        emitted.back().vertices.assign(points.begin(), points.end());
    }
    void shell(const PvGiShell& shell) override
    {
        const bool shaded = shell.vertexData && !shell.vertexData->trueColors.empty();
        emitted.push_back({Emitted::kShell, drawFlags(), shell.vertices.size(), shaded, seenEdgesOf(shell)});
        emitted.back().vertices.assign(shell.vertices.begin(), shell.vertices.end());
    }
    /// Of all that was emitted, in order.
    std::vector<PvGePoint3d> vertices() const
    {
        std::vector<PvGePoint3d> result;
        for (const Emitted& one : emitted)
            result.insert(result.end(), one.vertices.begin(), one.vertices.end());
        return result;
    }
    void pushClipBoundary(const PvGiClipBoundary& boundary) override
    {
        pushed.push_back(boundary);
        flagsAtPush = drawFlags();
        if (clipsOut)
            setDrawFlag(PvGiDrawFlag::ClippedOut);
        ++depth;
    }
    void popClipBoundary() override
    {
        setDrawFlag(PvGiDrawFlag::ClippedOut, false);
        --depth;
    }

    std::vector<Emitted::Kind> kinds() const
    {
        std::vector<Emitted::Kind> result;
        for (const Emitted& one : emitted)
            result.push_back(one.kind);
        return result;
    }

    PvGiContextForDbDatabase context;
    std::vector<Emitted> emitted;
    std::vector<PvGiClipBoundary> pushed;
    PvGiDrawFlags flagsAtPush;
    bool clipsOut = false;
    bool isMeasuring = false;
    std::vector<PvGeExtents3d> declared;
    int depth = 0;
    double viewDeviation = 0.0;
    double modelScale = 1.0;
    PvGiMarker marker = 0;
    /// The picture of the view, in model units, where it shows one.
    std::optional<PvGeExtents2d> shownPicture;

private:
    static std::vector<std::array<PvGePoint3d, 2>> seenEdgesOf(const PvGiShell& shell)
    {
        const std::span<const PvGiVisibility> visibility =
            shell.edgeData ? shell.edgeData->visibility : std::span<const PvGiVisibility>();
        std::vector<std::array<PvGePoint3d, 2>> seen;
        std::size_t edge = 0;
        for (std::size_t at = 0; at < shell.faceList.size(); at += 1 + std::abs(shell.faceList[at])) {
            const std::int32_t corners = std::abs(shell.faceList[at]);
            for (std::int32_t k = 0; k < corners; ++k, ++edge) {
                if (edge < visibility.size() && visibility[edge] == PvGiVisibility::Invisible)
                    continue;
                seen.push_back({shell.vertices[shell.faceList[at + 1 + k]],
                                shell.vertices[shell.faceList[at + 1 + (k + 1) % corners]]});
            }
        }
        return seen;
    }

    PvGiRegenType m_regen;
};

using Kind = HatchRecorder::Emitted::Kind;

constexpr PvGePoint2d kSquare[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
constexpr PvGePoint2d kHole[] = {{4, 4}, {6, 4}, {6, 6}, {4, 6}};

/// Horizontal lines one unit apart over the square from (0, 0) to (10, 10), with a hole of the given type, if any.
PvSmartPtr<PvDbHatch> stripedSquare(std::optional<PvFlags<PvHatchLoopType>> hole = std::nullopt)
{
    const auto hatch = pvCreate<PvDbHatch>();
    hatch->appendLoop(PvFlags(PvHatchLoopType::kPolyline) | PvFlags(PvHatchLoopType::kExternal), kSquare);
    if (hole)
        hatch->appendLoop(*hole, kHole);
    const PvHatchPatternLine line{.angle = 0, .basePoint = {0, 0.5}, .offset = {0, 1}, .dashes = {}};
    hatch->setPattern(PvDbHatch::HatchPatternType::kUserDefined, u"_USER", {&line, 1});
    return hatch;
}

PvSmartPtr<PvDbHatch> gradientSquare(PvStringView name = u"LINEAR",
                                     std::optional<PvFlags<PvHatchLoopType>> hole = std::nullopt)
{
    const auto hatch = stripedSquare(hole);
    hatch->setHatchObjectType(PvDbHatch::HatchObjectType::kGradientObject);
    const PvCmColor colors[] = {PvCmColor::fromRGB(0, 0, 0), PvCmColor::fromRGB(200, 100, 0)};
    constexpr double kEnds[] = {0.0, 1.0};
    hatch->setGradientColors(colors, kEnds);
    hatch->setGradientName(name);
    return hatch;
}

HatchRecorder drawn(const PvDbHatch& hatch, Mode mode = Mode::kFill,
                    PvGiRegenType regen = PvGiRegenType::StandardDisplay)
{
    HatchRecorder draw(regen);
    draw.context.setHatchPolygonMode(mode);
    hatch.worldDraw(draw);
    return draw;
}

} // namespace

TEST(PvDbHatchDraw, StrokesGoToTheGraphicsUnderTheirDrawFlagAndFillsUnderThoseTheyFind)
{
    RunningKernel kernel;
    const auto solid = stripedSquare();
    solid->setSolidFill(true);
    const struct {
        PvSmartPtr<PvDbHatch> hatch;
        Kind kind;
        PvGiDrawFlags flags;
    } kCases[] = {
        {stripedSquare(), Kind::kStroke, PvGiDrawFlag::HatchStrokes},
        {solid, Kind::kShell, PvGiDrawFlag::NoPlotStyle},
        {gradientSquare(), Kind::kShell, PvGiDrawFlag::NoPlotStyle},
    };
    for (const auto& test : kCases) {
        HatchRecorder draw;
        draw.setDrawFlag(PvGiDrawFlag::NoPlotStyle);
        test.hatch->worldDraw(draw);
        ASSERT_FALSE(draw.emitted.empty());
        for (const auto& emitted : draw.emitted) {
            EXPECT_EQ(emitted.kind, test.kind);
            EXPECT_EQ(emitted.flags, test.flags);
        }
        EXPECT_EQ(draw.drawFlags(), PvGiDrawFlags(PvGiDrawFlag::NoPlotStyle)) << "the flags are given back";
    }
}

TEST(PvDbHatchDraw, UnderAClipBoundaryAHatchThatItLeavesNothingOfIsNotDrawn)
{
    RunningKernel kernel;
    const auto hatch = stripedSquare();
    HatchRecorder draw;
    hatch->worldDraw(draw);
    EXPECT_TRUE(draw.pushed.empty()) << "outside clip boundaries nothing is pushed";

    for (const bool clipsOut : {false, true}) {
        HatchRecorder clipped;
        clipped.clipsOut = clipsOut;
        clipped.setDrawFlag(PvGiDrawFlag::InsideClipBoundary);
        hatch->worldDraw(clipped);
        ASSERT_EQ(clipped.pushed.size(), 1u);
        const PvGiClipBoundary& box = clipped.pushed[0];
        EXPECT_EQ(box.points, (PvArray<PvGePoint2d>{{0, 0}, {10, 10}}));
        EXPECT_TRUE(clipped.flagsAtPush.has(PvGiDrawFlag::HideClipOutline)) << "its outline is not drawn";
        EXPECT_FALSE(clipped.drawFlags().has(PvGiDrawFlag::HideClipOutline));
        EXPECT_EQ(clipped.depth, 0);
        EXPECT_EQ(clipped.emitted.size(), clipsOut ? 0u : 10u);
    }
}

/// A view that only measures, to fit itself, hears the box of the loops and gets nothing drawn: the fill and strokes
/// are made for the draw that shows them, which made them anew at its own deviation. Under a clip boundary, which does
/// not cut that box, what is drawn is measured.
TEST(PvDbHatchDraw, AViewThatOnlyMeasuresHearsTheBoxOfTheLoops)
{
    RunningKernel kernel;
    const auto hatch = stripedSquare();
    HatchRecorder measuring;
    measuring.isMeasuring = true;
    hatch->worldDraw(measuring);
    EXPECT_TRUE(measuring.emitted.empty());
    ASSERT_EQ(measuring.declared.size(), 1u);
    EXPECT_EQ(measuring.declared[0].minPoint(), PvGePoint3d(0, 0, 0));
    EXPECT_EQ(measuring.declared[0].maxPoint(), PvGePoint3d(10, 10, 0));

    HatchRecorder clipped;
    clipped.isMeasuring = true;
    clipped.setDrawFlag(PvGiDrawFlag::InsideClipBoundary);
    hatch->worldDraw(clipped);
    EXPECT_TRUE(clipped.declared.empty());
    EXPECT_EQ(clipped.emitted.size(), 10u);
}

TEST(PvDbHatchDraw, ExplodedAGradientIsAPlainFillAndStaysShadedInTheDrawing)
{
    TestDatabase test;
    const auto hatch = gradientSquare();
    test.database->addPvDbObject(hatch.get());
    ASSERT_TRUE(drawn(*hatch).emitted.at(0).shaded);

    const HatchRecorder exploding = drawn(*hatch, Mode::kFill, PvGiRegenType::Explode);
    ASSERT_EQ(exploding.kinds(), std::vector{Kind::kShell});
    EXPECT_FALSE(exploding.emitted[0].shaded);
    EXPECT_EQ(exploding.emitted[0].points, 4u) << "the square's two triangles, not the shading's";
    PvDbEntityPtrArray pieces;
    ASSERT_EQ(hatch->explode(pieces), PvResult::Ok);
    EXPECT_EQ(pieces.size(), 2u);
    EXPECT_TRUE(std::ranges::all_of(pieces, [](const auto& piece) { return piece->template isKindOf<PvDbSolid>(); }));

    EXPECT_TRUE(drawn(*hatch).emitted.at(0).shaded);
}

TEST(PvDbHatchDraw, TheContextsPolygonModeDrawsTheBoundaryInPlaceOfTheFillOrBeforeIt)
{
    RunningKernel kernel;
    const auto single = stripedSquare();
    single->setSolidFill(true);
    const auto holed = stripedSquare(PvHatchLoopType::kPolyline);
    holed->setSolidFill(true);
    const auto boxed = stripedSquare(PvFlags(PvHatchLoopType::kPolyline) | PvFlags(PvHatchLoopType::kTextbox));
    boxed->setSolidFill(true);
    const auto shaded = gradientSquare();
    // Several loops make one shell, unless a text box is among them: the fill is then drawn alone.
    const struct {
        const PvDbHatch* hatch;
        Mode mode;
        std::vector<Kind> kinds;
    } kCases[] = {
        {single.get(), Mode::kFill, {Kind::kShell}},
        {single.get(), Mode::kBoundary, {Kind::kPolygon}},
        {single.get(), Mode::kBoundaryThenFill, {Kind::kPolygon, Kind::kShell}},
        {holed.get(), Mode::kBoundary, {Kind::kShell}},
        {holed.get(), Mode::kBoundaryThenFill, {Kind::kShell, Kind::kShell}},
        {boxed.get(), Mode::kBoundaryThenFill, {Kind::kShell}},
        {shaded.get(), Mode::kBoundary, {Kind::kShell}},
    };
    for (const auto& test : kCases) {
        const HatchRecorder draw = drawn(*test.hatch, test.mode);
        EXPECT_EQ(draw.kinds(), test.kinds) << static_cast<int>(test.mode) << " " << test.hatch->numLoops();
    }
    EXPECT_EQ(drawn(*single, Mode::kBoundary).emitted[0].points, 4u);
    EXPECT_TRUE(drawn(*shaded, Mode::kBoundary).emitted[0].shaded) << "a gradient is always shaded";
}

TEST(PvDbHatchDraw, ASolidFillLeavesOutALoopThatOnlyBridgesToAClosedCurve)
{
    RunningKernel kernel;
    const PvGeCircArc2d circle({5, 5}, 2, 0, 2 * std::numbers::pi);
    const PvGeLineSeg2d bridge(PvGePoint2d(7, 5), PvGePoint2d(10, 5));
    for (const bool bridged : {true, false}) {
        const auto hatch = stripedSquare();
        hatch->setSolidFill(true);
        hatch->appendLoop({},
                          bridged ? PvArray<PvDbHatchEdge>{bridge, circle, bridge} : PvArray<PvDbHatchEdge>{circle});
        const HatchRecorder draw = drawn(*hatch);
        ASSERT_EQ(draw.kinds(), std::vector{Kind::kShell});
        if (bridged)
            EXPECT_EQ(draw.emitted[0].points, 4u) << "the square alone";
        else
            EXPECT_GT(draw.emitted[0].points, 4u) << "the circle alone is a hole";
    }
}

TEST(PvDbHatchDraw, CurvesAreCutFinerWhereTheHatchIsDrawnLarger)
{
    RunningKernel kernel;
    const auto disc = pvCreate<PvDbHatch>();
    disc->appendLoop(PvHatchLoopType::kExternal,
                     PvArray<PvDbHatchEdge>{PvGeCircArc2d({0, 0}, 5, 0, 2 * std::numbers::pi)});
    disc->setSolidFill(true);
    const auto verticesAt = [&](double scale) {
        HatchRecorder draw;
        draw.viewDeviation = 0.01;
        draw.modelScale = scale;
        disc->worldDraw(draw);
        return draw.emitted.at(0).points;
    };
    const std::size_t drawnAsIs = verticesAt(1.0);
    EXPECT_GT(verticesAt(10.0), 2 * drawnAsIs);
}

/// A draw cuts the curved loops of a hatch at its own deviation, whichever draws came before: strokes made for a finer
/// one end at other points of a circle, and a fill made for it has more corners. The references of a block at several
/// scales draw it at several deviations, and on threads in any order; the coarser took what the finer had made.
TEST(PvDbHatchDraw, ADrawCutsCurvesAtItsOwnDeviationWhicheverDrewBefore)
{
    RunningKernel kernel;
    const auto disc = [](bool isSolid) {
        const auto hatch = pvCreate<PvDbHatch>();
        hatch->appendLoop(PvHatchLoopType::kExternal,
                          PvArray<PvDbHatchEdge>{PvGeCircArc2d({0, 0}, 5, 0, 2 * std::numbers::pi)});
        const PvHatchPatternLine line{.angle = std::numbers::pi / 4, .basePoint = {0, 0}, .offset = {0, 0.7}};
        hatch->setPattern(PvDbHatch::HatchPatternType::kUserDefined, u"_USER", {&line, 1});
        hatch->setSolidFill(isSolid);
        return hatch;
    };
    const auto drawnAt = [](const PvDbHatch& hatch, double scale) {
        HatchRecorder draw;
        draw.viewDeviation = 0.01;
        draw.modelScale = scale;
        hatch.worldDraw(draw);
        return draw.vertices();
    };
    // Drawn ten times larger, and half as large: a finer deviation and a coarser one.
    constexpr double kScalesBefore[] = {10, 0.5};
    for (const bool isSolid : {false, true}) {
        const std::vector<PvGePoint3d> alone = drawnAt(*disc(isSolid), 1);
        ASSERT_FALSE(alone.empty());
        for (const double before : kScalesBefore) {
            SCOPED_TRACE(testing::Message() << (isSolid ? "solid" : "pattern") << " after a draw at scale " << before);
            const auto hatch = disc(isSolid);
            EXPECT_NE(drawnAt(*hatch, before), alone);
            EXPECT_EQ(drawnAt(*hatch, 1), alone);
        }
    }
}

/// A pattern of two lines, one dashed ten times as finely as the other, drawn by a view that can tell apart the dashes
/// of the second line alone and then by one that can tell apart neither: the second view draws both lines whole, as it
/// does when it draws first, where it kept the strokes of the first view, which had joined the dashes of one line too.
TEST(PvDbHatchDraw, WhatAViewJoinsOfEachLineDoesNotDependOnWhichViewDrewFirst)
{
    RunningKernel kernel;
    // Lines farther apart than either view can tell apart: neither view fills the pattern.
    constexpr double kFineDashes = 0.1, kCoarseDashes = 1, kLinesApart = 3;
    const auto dashedSquare = [&] {
        const auto hatch = pvCreate<PvDbHatch>();
        hatch->appendLoop(PvFlags(PvHatchLoopType::kPolyline) | PvFlags(PvHatchLoopType::kExternal), kSquare);
        const PvHatchPatternLine lines[] = {
            {.angle = 0,
             .basePoint = {0, 0.5},
             .offset = {0, kLinesApart},
             .dashes = {kFineDashes / 2, -kFineDashes / 2}},
            {.angle = std::numbers::pi / 2,
             .basePoint = {0.5, 0},
             .offset = {-kLinesApart, 0},
             .dashes = {kCoarseDashes / 2, -kCoarseDashes / 2}},
        };
        hatch->setPattern(PvDbHatch::HatchPatternType::kUserDefined, u"_USER", lines);
        return hatch;
    };
    const auto strokesAt = [](const PvDbHatch& hatch, double deviation) {
        HatchRecorder draw;
        draw.viewDeviation = deviation;
        hatch.worldDraw(draw);
        return std::ranges::count(draw.kinds(), Kind::kStroke);
    };
    // Between the two periods the fine line's dashes join; beyond both, all do.
    const double between = (kFineDashes + kCoarseDashes) / 2, beyond = 2 * kCoarseDashes;
    const auto drawnFirst = strokesAt(*dashedSquare(), beyond);
    const auto hatch = dashedSquare();
    const auto finer = strokesAt(*hatch, between);
    EXPECT_GT(finer, drawnFirst);
    EXPECT_EQ(strokesAt(*hatch, beyond), drawnFirst);
}

/// A dashed pattern with far more strokes than a hatch may have, drawn at one deviation through windows of every size
/// and none: one that shows a few of its strokes draws them, one that shows more than the limit and a draw without a
/// window fill the area, whichever drew first. A small window after a large one, or after none, drew the fill.
TEST(PvDbHatchDraw, WhatAWindowShowsOfAPatternOfTooManyStrokesDoesNotDependOnWhichDrewFirst)
{
    RunningKernel kernel;
    // Lines a unit apart over a square of a thousand, dashed each unit: a million strokes, ten times the limit.
    const auto dashedSquare = [] {
        constexpr PvGePoint2d kLarge[] = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
        const auto hatch = pvCreate<PvDbHatch>();
        hatch->appendLoop(PvFlags(PvHatchLoopType::kPolyline) | PvFlags(PvHatchLoopType::kExternal), kLarge);
        const PvHatchPatternLine line{.angle = 0, .basePoint = {0, 0.5}, .offset = {0, 1}, .dashes = {0.5, -0.5}};
        hatch->setPattern(PvDbHatch::HatchPatternType::kUserDefined, u"_USER", {&line, 1});
        return hatch;
    };
    using Window = std::optional<PvGeExtents2d>;
    const Window small = PvGeExtents2d({100, 100}, {110, 110});
    const Window otherSmall = PvGeExtents2d({500, 500}, {512, 510});
    const Window large = PvGeExtents2d({0, 0}, {600, 600});
    const auto kindsThrough = [](const PvDbHatch& hatch, const Window& window) {
        HatchRecorder draw;
        draw.viewDeviation = 0.01;
        draw.shownPicture = window;
        hatch.worldDraw(draw);
        return std::pair(std::ranges::count(draw.kinds(), Kind::kStroke),
                         std::ranges::count(draw.kinds(), Kind::kShell));
    };
    const auto alone = [&](const Window& window) { return kindsThrough(*dashedSquare(), window); };
    const auto strokesOfSmall = alone(small);
    ASSERT_GT(strokesOfSmall.first, 50);
    ASSERT_EQ(strokesOfSmall.second, 0);
    const auto filled = std::pair(std::ptrdiff_t{0}, std::ptrdiff_t{1});
    ASSERT_EQ(alone(large), filled);
    ASSERT_EQ(alone(std::nullopt), filled);
    const Window orders[][3] = {
        {large, small, large},        {std::nullopt, small, std::nullopt}, {small, large, small},
        {small, std::nullopt, small}, {small, otherSmall, small},          {large, std::nullopt, small},
    };
    for (std::size_t i = 0; i < std::size(orders); ++i) {
        const auto hatch = dashedSquare();
        for (std::size_t at = 0; at < std::size(orders[i]); ++at) {
            SCOPED_TRACE(testing::Message() << "order " << i << ", draw " << at);
            EXPECT_EQ(kindsThrough(*hatch, orders[i][at]), alone(orders[i][at]));
        }
    }
}

/// Lines closer together than a view can tell apart cover the square as a fill does: a view that draws fills as ink
/// fills it, and one that removes hidden lines, which draws a fill as a face in the background's colour, strokes as few
/// of the lines as lie no farther apart than it can tell, and those next to the square's corners, whichever view drew
/// first. It drew the fill, which showed hollow.
TEST(PvDbHatchDraw, LinesTooCloseToTellApartCoverTheAreaAsTheViewDrawsInk)
{
    RunningKernel kernel;
    using enum PvGiRegenType;
    // The striped square has ten lines one unit apart. Seen at 2.5, every second line lies within what the view
    // tells apart: five of them, from 0.5 to 8.5, and 9.5, next to the top corners, as 0.5 is next to the bottom ones.
    constexpr double kTellsApart = 0.5, kCrowded = 2.5;
    constexpr std::size_t kAllLines = 10, kEverySecondLine = 5 + 1;
    const struct {
        std::vector<std::pair<PvGiRegenType, double>> drawnBefore;
        PvGiRegenType regen;
        double deviation;
        std::size_t strokes;
        bool filled;
    } cases[] = {
        {{}, StandardDisplay, kTellsApart, kAllLines, false},
        {{}, StandardDisplay, kCrowded, 0, true},
        {{}, HideOrShade, kTellsApart, kAllLines, false},
        {{}, HideOrShade, kCrowded, kEverySecondLine, false},
        {{{StandardDisplay, kCrowded}}, HideOrShade, kCrowded, kEverySecondLine, false},
        {{{HideOrShade, kCrowded}}, StandardDisplay, kCrowded, 0, true},
        {{{HideOrShade, kTellsApart}}, HideOrShade, kCrowded, kEverySecondLine, false},
    };
    for (const auto& [drawnBefore, regen, deviation, strokes, filled] : cases) {
        SCOPED_TRACE(testing::Message() << "regeneration " << static_cast<int>(regen) << " at " << deviation
                                        << " after " << drawnBefore.size() << " draws");
        const auto hatch = stripedSquare();
        for (const auto& [before, at] : drawnBefore) {
            HatchRecorder earlier(before);
            earlier.viewDeviation = at;
            hatch->worldDraw(earlier);
        }
        HatchRecorder draw(regen);
        draw.viewDeviation = deviation;
        hatch->worldDraw(draw);
        EXPECT_EQ(static_cast<std::size_t>(std::ranges::count(draw.kinds(), Kind::kStroke)), strokes);
        EXPECT_EQ(std::ranges::count(draw.kinds(), Kind::kShell) == 1, filled);
    }
}

TEST(PvDbHatchDraw, AViewDrawsAHatchUnderAClipBoundaryWhereTheBoundaryLetsItShow)
{
    RunningKernel kernel;
    TestContext context;
    const auto device = pvCreate<RecordingDevice>();
    device->setUserGiContext(&context);
    RecordingView& view = device->addTopView();
    for (const double shift : {0.0, 20.0}) {
        const auto hatch = stripedSquare();
        hatch->transformBy(PvGeMatrix3d::translation({shift, 0, 0}));
        // A clip boundary round the square's lower-left quarter, as a clipped block reference pushes one.
        const auto clipped = pvCreate<TestDrawable>([&](PvGiWorldDraw& draw) {
            draw.geometry().pushClipBoundary({.points = {{0, 0}, {5, 5}}});
            draw.geometry().draw(*hatch);
            draw.geometry().popClipBoundary();
        });
        view.eraseAll();
        view.drawn.primitives.clear();
        view.add(*clipped);
        view.invalidate();
        device->update();
        std::size_t strokes = 0;
        for (const RecordedPrimitive& piece : view.drawn.primitives)
            strokes += piece.kind == RecordedPrimitive::Kind::Polyline ? 1 : 0;
        EXPECT_EQ(strokes, shift == 0.0 ? 5u : 0u) << shift;
    }
}

/// A fill is cut into triangles, which a view that shows the edges of faces, as one that removes hidden lines does,
/// must not show: only the edges along the loops are seen, halves of them where a gradient cuts them. The seen edges
/// then add up to the length of the loops, and none of them runs inside the square or the hole.
TEST(PvDbHatchDraw, AFillShowsTheEdgesOfItsLoopsAndNotTheCutsBetweenItsTriangles)
{
    RunningKernel kernel;
    constexpr double kSquarePerimeter = 4 * 10;
    constexpr double kHolePerimeter = 4 * 2;
    const auto solid = [](std::optional<PvFlags<PvHatchLoopType>> hole) {
        const auto hatch = stripedSquare(hole);
        hatch->setSolidFill(true);
        return hatch;
    };
    const struct {
        const char* name;
        PvSmartPtr<PvDbHatch> hatch;
        double perimeter;
    } kCases[] = {
        {"solid", solid(std::nullopt), kSquarePerimeter},
        {"solid with a hole", solid(PvHatchLoopType::kPolyline), kSquarePerimeter + kHolePerimeter},
        {"linear gradient", gradientSquare(), kSquarePerimeter},
        {"spherical gradient with a hole", gradientSquare(u"SPHERICAL", PvHatchLoopType::kPolyline),
         kSquarePerimeter + kHolePerimeter},
    };
    const auto isOnALoop = [](const std::array<PvGePoint3d, 2>& edge) {
        const PvGePoint3d middle = edge[0] + (edge[1] - edge[0]) / 2;
        const auto onSquare = [&](double low, double high) {
            const bool within =
                middle.x >= low - 1e-9 && middle.x <= high + 1e-9 && middle.y >= low - 1e-9 && middle.y <= high + 1e-9;
            return within && (std::abs(middle.x - low) < 1e-9 || std::abs(middle.x - high) < 1e-9 ||
                              std::abs(middle.y - low) < 1e-9 || std::abs(middle.y - high) < 1e-9);
        };
        return onSquare(0, 10) || onSquare(4, 6);
    };
    for (const auto& test : kCases) {
        SCOPED_TRACE(test.name);
        HatchRecorder draw(PvGiRegenType::HideOrShade);
        draw.viewDeviation = 0.01;
        test.hatch->worldDraw(draw);
        ASSERT_EQ(draw.kinds(), std::vector{Kind::kShell});
        double seenLength = 0;
        for (const std::array<PvGePoint3d, 2>& edge : draw.emitted.front().seenEdges) {
            EXPECT_TRUE(isOnALoop(edge)) << "from " << edge[0].x << ", " << edge[0].y << " to " << edge[1].x << ", "
                                         << edge[1].y;
            seenLength += edge[0].distanceTo(edge[1]);
        }
        EXPECT_NEAR(seenLength, test.perimeter, 1e-9);
    }
}

/// A view that shows little of a hatch of many lines gets the strokes that reach into what it shows alone, each with
/// the very ends that the whole pattern gives it, so that it draws them as it draws the whole pattern's; another window
/// gets its own, the hatch still counts all of its strokes, and a view without a window gets them all. A pattern of a
/// few hundred lines is made whole, which serves every window.
TEST(PvDbHatchDraw, AViewThatShowsLittleOfAPatternGetsTheWholePatternsStrokesThatReachIntoIt)
{
    RunningKernel kernel;
    // Lines half a unit apart, or five units apart.
    const auto largeSquare = [](double apart = 1) {
        const auto hatch = pvCreate<PvDbHatch>();
        constexpr PvGePoint2d kLarge[] = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
        hatch->appendLoop(PvFlags(PvHatchLoopType::kPolyline) | PvFlags(PvHatchLoopType::kExternal), kLarge);
        const PvHatchPatternLine line{.angle = 0.5,
                                      .basePoint = {0.25, 0.125},
                                      .offset = {-0.3 * apart, 0.4 * apart},
                                      .dashes = {60, -20, 0, -20}};
        hatch->setPattern(PvDbHatch::HatchPatternType::kUserDefined, u"_USER", {&line, 1});
        return hatch;
    };
    using Stroke = std::array<PvGePoint3d, 2>;
    const auto before = [](const Stroke& a, const Stroke& b) {
        return std::tie(a[0].x, a[0].y, a[1].x, a[1].y) < std::tie(b[0].x, b[0].y, b[1].x, b[1].y);
    };
    const auto strokesThrough = [&](const PvDbHatch& hatch, const std::optional<PvGeExtents2d>& window) {
        HatchRecorder draw;
        draw.viewDeviation = 0.01;
        draw.shownPicture = window;
        hatch.worldDraw(draw);
        std::vector<Stroke> strokes;
        for (const HatchRecorder::Emitted& one : draw.emitted) {
            if (one.kind == Kind::kStroke)
                strokes.push_back({one.vertices.at(0), one.vertices.at(1)});
        }
        std::ranges::sort(strokes, before);
        return strokes;
    };
    // Whether a stroke passes through the window: its part between the window's sides across x and across y.
    const auto reaches = [](const Stroke& stroke, const PvGeExtents2d& window) {
        double from = 0, to = 1;
        const PvGeVector3d run = stroke[1] - stroke[0];
        for (const auto& [rate, at, low, high] :
             {std::array{run.x, stroke[0].x, window.minPoint().x, window.maxPoint().x},
              std::array{run.y, stroke[0].y, window.minPoint().y, window.maxPoint().y}}) {
            if (rate == 0) {
                if (at < low || at > high)
                    return false;
                continue;
            }
            from = std::max(from, std::min((low - at) / rate, (high - at) / rate));
            to = std::min(to, std::max((low - at) / rate, (high - at) / rate));
        }
        return to > from;
    };
    const std::vector<Stroke> whole = strokesThrough(*largeSquare(), std::nullopt);
    ASSERT_FALSE(whole.empty());
    const auto hatch = largeSquare();
    // Inside the square, and across its corner, where the strokes stop at its edges.
    for (const PvGeExtents2d window : {PvGeExtents2d({400, 500}, {430, 520}), PvGeExtents2d({990, -10}, {1030, 15})}) {
        SCOPED_TRACE(testing::Message() << "through " << window.minPoint().x << ", " << window.minPoint().y);
        const std::vector<Stroke> shown = strokesThrough(*hatch, window);
        ASSERT_FALSE(shown.empty());
        EXPECT_LT(shown.size(), whole.size() / 100);
        EXPECT_TRUE(std::ranges::includes(whole, shown, before));
        EXPECT_EQ(std::ranges::count_if(shown, [&](const Stroke& stroke) { return reaches(stroke, window); }),
                  std::ranges::count_if(whole, [&](const Stroke& stroke) { return reaches(stroke, window); }));
    }
    EXPECT_EQ(static_cast<std::size_t>(hatch->strokeCount()), whole.size());
    EXPECT_EQ(strokesThrough(*hatch, std::nullopt), whole);
    // A window that shows the whole hatch gets the whole pattern, and so does one that shows little of few lines.
    EXPECT_EQ(strokesThrough(*largeSquare(), PvGeExtents2d({-10, -10}, {1010, 1010})), whole);
    EXPECT_EQ(strokesThrough(*largeSquare(10), PvGeExtents2d({400, 500}, {430, 520})),
              strokesThrough(*largeSquare(10), std::nullopt));

    // A stroke picked by its marker, in a view of the whole or of a little, is the stroke that carries it: the strokes
    // made for a window alone carry their numbers among the whole pattern's. So they do where the view joins dashes
    // closer than it shows, as the lookup then does too.
    const auto dotted = [] {
        const auto hatch = pvCreate<PvDbHatch>();
        constexpr PvGePoint2d kLarge[] = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
        hatch->appendLoop(PvFlags(PvHatchLoopType::kPolyline) | PvFlags(PvHatchLoopType::kExternal), kLarge);
        const PvHatchPatternLine line{
            .angle = 0.5, .basePoint = {0.25, 0.125}, .offset = {-0.3, 0.4}, .dashes = {0.002, -0.002}};
        hatch->setPattern(PvDbHatch::HatchPatternType::kUserDefined, u"_USER", {&line, 1});
        return hatch;
    };
    for (const bool dashesJoined : {false, true}) {
        for (const std::optional<PvGeExtents2d> window :
             {std::optional<PvGeExtents2d>(), std::optional(PvGeExtents2d({400, 500}, {430, 520}))}) {
            SCOPED_TRACE(testing::Message()
                         << (window ? "through a window" : "whole") << (dashesJoined ? ", dashes joined" : ""));
            const auto picked = dashesJoined ? dotted() : largeSquare();
            HatchRecorder draw;
            draw.viewDeviation = 0.01;
            draw.shownPicture = window;
            picked->worldDraw(draw);
            std::size_t strokes = 0;
            std::set<PvGiMarker> named;
            for (const HatchRecorder::Emitted& one : draw.emitted) {
                if (one.kind != Kind::kStroke)
                    continue;
                ++strokes;
                named.insert(one.marker);
                const auto line = pvCast<PvDbLine>(
                    picked->subentPtr({.objectIds = {}, .subentId = {PvDbSubentType::Edge, one.marker}}));
                ASSERT_TRUE(line) << "marker " << one.marker;
                ASSERT_TRUE(line->startPoint().isEqualTo(one.vertices.at(0)) &&
                            line->endPoint().isEqualTo(one.vertices.at(1)))
                    << "marker " << one.marker;
            }
            EXPECT_GT(strokes, 0);
            EXPECT_EQ(named.size(), strokes);
            if (window) {
                EXPECT_LT(strokes, static_cast<std::size_t>(picked->strokeCount()) / 10);
            }
        }
    }
}

/// The strokes of a window of a pattern with more strokes than the hatch may have are numbered among none, and a pick
/// there finds the hatch as a whole.
TEST(PvDbHatchDraw, AWindowOfAPatternOverTheLimitNamesNoStroke)
{
    RunningKernel kernel;
    const auto hatch = pvCreate<PvDbHatch>();
    constexpr PvGePoint2d kLarge[] = {{0, 0}, {10000, 0}, {10000, 10000}, {0, 10000}};
    hatch->appendLoop(PvFlags(PvHatchLoopType::kPolyline) | PvFlags(PvHatchLoopType::kExternal), kLarge);
    const PvHatchPatternLine line{.angle = 0.5, .basePoint = {}, .offset = {-0.3, 0.4}, .dashes = {60, -20}};
    hatch->setPattern(PvDbHatch::HatchPatternType::kUserDefined, u"_USER", {&line, 1});
    HatchRecorder draw;
    draw.viewDeviation = 0.01;
    draw.shownPicture = PvGeExtents2d({400, 500}, {430, 520});
    hatch->worldDraw(draw);
    std::size_t strokes = 0;
    for (const HatchRecorder::Emitted& one : draw.emitted) {
        if (one.kind == Kind::kStroke) {
            ++strokes;
            EXPECT_EQ(one.marker, 0);
        }
    }
    EXPECT_GT(strokes, 0);
    EXPECT_EQ(hatch->strokeCount(), 0);
}
