#include "kernel/gi/conveyor/PvGiPlotGenerator.h"

#include "kernel/gi/vectorizer/PvGiBaseVectorizer.h"
#include "tests/kernel/gi/RecordingGeometry.h"
#include "tests/support/ExpectError.h"

#include <gmock/gmock.h>

namespace {

using Kind = RecordingGeometry::Kind;
using Points = std::vector<PvGePoint3d>;

/// At 100 dots per inch the patterns' hundredths of an inch are device units.
constexpr double kDotsPerInch = 100.0;
/// Millimetres of lineweight that make this many device units at that resolution.
constexpr double millimetresFor(double units)
{
    return units / kDotsPerInch * 25.4;
}

struct PlotGenerator : testing::Test {
    PlotGenerator()
    {
        PvGiDeviationTable deviations;
        deviations.fill(0.5);
        stage.setDeviation(deviations);
        stage.setDotsPerInch(kDotsPerInch);
        stage.addSourceNode(entry);
        stage.setDestGeometry(recorder);
    }

    void setStyle(int linetype, double lineweight, int fill = 73, int end = 4, int join = 5, bool adaptive = false)
    {
        PvPsPlotStyleData style;
        style.linetype = static_cast<std::int16_t>(linetype);
        style.lineweight = lineweight;
        style.fillStyle = static_cast<std::int16_t>(fill);
        style.endStyle = static_cast<std::int16_t>(end);
        style.joinStyle = static_cast<std::int16_t>(join);
        style.adaptiveLinetype = adaptive;
        stage.setPlotStyle(style);
    }
    std::size_t count(Kind kind) const
    {
        const std::vector<Kind> kinds = recorder.kinds();
        return static_cast<std::size_t>(std::count(kinds.begin(), kinds.end(), kind));
    }
    /// The summed length of the polylines drawn.
    double drawnLength() const
    {
        double length = 0.0;
        for (const RecordedPrimitive& p : recorder.primitives)
            for (std::size_t i = 1; p.kind == Kind::Polyline && i < p.points.size(); ++i)
                length += p.points[i].distanceTo(p.points[i - 1]);
        return length;
    }

    PvGiConveyorOutput entry;
    PvGiPlotGenerator stage;
    RecordingGeometry recorder;
};

const Points kLongLine{{0, 0, 0}, {100, 0, 0}};

/// The object's lineweight, and any width up to 1.25 device units, leaves lines thin and as they came; wider ones
/// become areas.
TEST_F(PlotGenerator, WidensOnlyLinesWiderThanABitOverAUnit)
{
    const struct {
        double millimetres;
        bool isWide;
    } cases[] = {{-1.0, false}, {millimetresFor(1.25), false}, {millimetresFor(1.3), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.millimetres);
        recorder.primitives.clear();
        setStyle(0, c.millimetres, 73, 0, 0);
        entry.destGeometry().polylineProc(kLongLine);
        if (c.isWide) {
            EXPECT_EQ(count(Kind::Polyline), 0u);
            ASSERT_EQ(count(Kind::Polygon), 1u) << "one segment, butt ends";
            EXPECT_NEAR(recorder.only().points[0].y, -0.65, 1e-9);
        } else {
            ASSERT_EQ(recorder.kinds(), std::vector{Kind::Polyline});
            EXPECT_EQ(recorder.only().points, kLongLine);
        }
    }
}

/// Linetype 1 is dashes 16 long with gaps of 9: on a line of 100, four whole patterns.
TEST_F(PlotGenerator, DashesThinLinesByTheTablePatternAtTheResolution)
{
    setStyle(1, -1.0);
    entry.destGeometry().polylineProc(kLongLine);
    EXPECT_EQ(count(Kind::Polyline), 4u);
    EXPECT_NEAR(drawnLength(), 4 * 16.0, 1e-9);
    for (const RecordedPrimitive& dash : recorder.primitives)
        EXPECT_EQ(dash.normal, PvGeVector3d::kZAxis);

    recorder.primitives.clear();
    stage.setDotsPerInch(2 * kDotsPerInch);
    setStyle(1, -1.0);
    entry.destGeometry().polylineProc(kLongLine);
    EXPECT_EQ(count(Kind::Polyline), 2u) << "twice the resolution, twice the pattern";
}

TEST_F(PlotGenerator, DrawsLinetypes28And29Alike)
{
    setStyle(28, -1.0);
    entry.destGeometry().polylineProc(kLongLine);
    const std::vector<RecordedPrimitive> first = recorder.primitives;
    recorder.primitives.clear();
    setStyle(29, -1.0);
    entry.destGeometry().polylineProc(kLongLine);
    ASSERT_EQ(recorder.primitives.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(recorder.primitives[i].points, first[i].points);
}

/// Linetype 2 is dots 9 apart: a line shorter than that has no room for a pattern and is drawn whole. Two segments
/// that go straight on need no join between them.
TEST_F(PlotGenerator, DrawsWholeWhatNoPatternFitsAndJoinsOnlyCorners)
{
    const Points short5{{0, 0, 0}, {5, 0, 0}};
    setStyle(2, -1.0);
    entry.destGeometry().polylineProc(short5);
    ASSERT_EQ(recorder.kinds(), std::vector{Kind::Polyline});
    EXPECT_EQ(recorder.only().points, short5);

    recorder.primitives.clear();
    setStyle(0, millimetresFor(4.0), 73, 0, 0);
    entry.destGeometry().polylineProc(Points{{0, 0, 0}, {10, 0, 0}, {30, 0, 0}});
    EXPECT_EQ(count(Kind::Polygon), 2u) << "two segments, no join, butt ends";
}

/// An adaptive linetype fits one whole pattern into a segment shorter than a pattern, squeezed: linetype 1 is 25
/// long, so on a segment of 10 its dash is 16 / 25 of it.
TEST_F(PlotGenerator, SqueezesOnePatternIntoEachShortSegmentWhenAdaptive)
{
    setStyle(1, -1.0, 73, 4, 5, true);
    const Points twoSegments{{0, 0, 0}, {10, 0, 0}, {10, 5, 0}};
    entry.destGeometry().polylineProc(twoSegments);
    EXPECT_NEAR(drawnLength(), (10 + 5) * 16.0 / 25.0, 1e-6);
    for (const RecordedPrimitive& dash : recorder.primitives) {
        const bool onFirst = dash.points.front().y == 0.0 && dash.points.back().y == 0.0;
        const bool onSecond = dash.points.front().x == 10.0 && dash.points.back().x == 10.0;
        EXPECT_TRUE(onFirst || onSecond) << "no dash turns the corner";
    }
}

/// The wide outline of an area is closed: no caps, and a round join where two segments at least half the width long
/// meet, though not at its first point; segments that go on straight need none.
TEST_F(PlotGenerator, JoinsTheCornersOfAWideOutlineWithoutCaps)
{
    setStyle(0, millimetresFor(4.0), 73, 1, 1);
    const Points area{{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {20, 10, 0}, {0, 10, 0}};
    entry.destGeometry().polygonProc(area);
    ASSERT_EQ(count(Kind::Polygon), 8u) << "five segments and three joins, no caps";
    // A join is a pie about its corner, which it holds; the area of a segment lies beside the line.
    for (const PvGePoint3d& corner : area) {
        const bool isJoined = std::any_of(recorder.primitives.begin(), recorder.primitives.end(), [&](const auto& p) {
            return std::find(p.points.begin(), p.points.end(), corner) != p.points.end();
        });
        EXPECT_EQ(isJoined, corner.x == 20.0 || corner.y == 10.0) << corner.x << ", " << corner.y;
    }
}

/// An open wide line ends in its caps: square ones reach half the width beyond its ends.
TEST_F(PlotGenerator, CapsTheEndsOfAnOpenWideLine)
{
    setStyle(0, millimetresFor(4.0), 73, 1, 1);
    entry.destGeometry().polylineProc(kLongLine);
    ASSERT_EQ(count(Kind::Polygon), 3u);
    double least = 0.0, most = 0.0;
    for (const RecordedPrimitive& p : recorder.primitives)
        for (const PvGePoint3d& point : p.points) {
            least = std::min(least, point.x);
            most = std::max(most, point.x);
        }
    EXPECT_DOUBLE_EQ(least, -2.0);
    EXPECT_DOUBLE_EQ(most, 102.0);
}

/// Fill style 68 strokes a square with horizontal lines a tenth of an inch apart, without its outline.
TEST_F(PlotGenerator, FillsAPolygonWithTheStrokesOfItsFillPattern)
{
    setStyle(0, -1.0, 68);
    const Points square{{0.5, 0.5, 0}, {45.5, 0.5, 0}, {45.5, 45.5, 0}, {0.5, 45.5, 0}};
    entry.destGeometry().polygonProc(square);
    ASSERT_EQ(count(Kind::Polyline), 4u) << "at y = 10, 20, 30 and 40";
    for (const RecordedPrimitive& stroke : recorder.primitives) {
        ASSERT_EQ(stroke.points.size(), 2u);
        EXPECT_DOUBLE_EQ(stroke.points[0].y, stroke.points[1].y);
        EXPECT_NEAR(std::fmod(stroke.points[0].y, 10.0), 0.0, 1e-9);
        EXPECT_NEAR(std::abs(stroke.points[1].x - stroke.points[0].x), 45.0, 1e-9);
    }
}

/// A device that draws wide lines itself is offered solid ones whole; one that declines gets the areas.
TEST_F(PlotGenerator, OffersSolidWideLinesToTheDeviceFirst)
{
    struct Device : PvGiPlotGenerator::PolylineOut {
        bool accepts = true;
        std::vector<double> widths;
        bool drawWidePolyline(std::span<const PvGePoint3d>, int, int, double width) override
        {
            widths.push_back(width);
            return accepts;
        }
    } device;
    stage.setPolylineOut(&device);
    setStyle(0, millimetresFor(3.0), 73, 2, 2);
    entry.destGeometry().polylineProc(kLongLine);
    EXPECT_THAT(device.widths, testing::ElementsAre(testing::DoubleNear(3.0, 1e-9)));
    EXPECT_TRUE(recorder.primitives.empty());

    device.accepts = false;
    entry.destGeometry().polylineProc(kLongLine);
    EXPECT_EQ(count(Kind::Polygon), 3u) << "the segment and two round caps";
}

/// Text is never dashed, and text of a TrueType font goes on whole; the linetype holds again after it.
TEST_F(PlotGenerator, LeavesTextUndashed)
{
    setStyle(1, -1.0);
    PvGiTextStyle style;
    entry.destGeometry().textProc(
        {.position = {}, .u = PvGeVector3d::kXAxis, .v = PvGeVector3d::kYAxis, .characters = u"ABC", .style = &style});
    EXPECT_EQ(recorder.kinds(), std::vector{Kind::Text});
    EXPECT_EQ(stage.plotStyle().linetype, 1);
    entry.destGeometry().polylineProc(kLongLine);
    EXPECT_EQ(count(Kind::Polyline), 4u);
}

/// A polygon that ends where it began is a shell of one face: one that nothing styles goes on as a shell, and a wide
/// one is drawn as the shell's edges are, one line from the first point round to it again, with a cap at either end.
TEST_F(PlotGenerator, DrawsAPolygonThatEndsWhereItBeganAsAShellOfOneFace)
{
    const Points closed{{0, 0, 0}, {40, 0, 0}, {40, 40, 0}, {0, 40, 0}, {0, 0, 0}};
    const Points open(closed.begin(), closed.end() - 1);

    setStyle(0, -1.0);
    entry.destGeometry().polygonProc(closed);
    entry.destGeometry().polygonProc(open);
    ASSERT_THAT(recorder.kinds(), testing::ElementsAre(Kind::Shell, Kind::Polyline));
    EXPECT_EQ(recorder.primitives[0].points, closed);
    EXPECT_EQ(recorder.primitives[0].faceList, (std::vector<std::int32_t>{5, 0, 1, 2, 3, 4}));
    EXPECT_EQ(recorder.primitives[1].points, closed) << "the outline, closed";

    recorder.primitives.clear();
    setStyle(0, millimetresFor(4.0), 73, 1, 1);
    entry.destGeometry().polygonProc(closed);
    EXPECT_EQ(count(Kind::Polygon), 9u) << "four sides, three joins and two caps";
    EXPECT_EQ(recorder.primitives.size(), 9u);
}

/// What it does not style goes on as it came: a TrueType outline keeps the kinds of its points, and a mesh goes on
/// whole, with its wires drawn as lines besides. A styled mesh is filled here, and its wires follow its faces although
/// the fill decision shows no edges.
TEST_F(PlotGenerator, DrawsTheWiresOfEveryMesh)
{
    struct OutlineGeometry : RecordingGeometry {
        std::vector<std::uint8_t> kinds;
        void ttfPolyDrawProc(const PvGiShell& outline, std::span<const std::uint8_t> vertexKinds) override
        {
            kinds.assign(vertexKinds.begin(), vertexKinds.end());
            RecordingGeometry::shellProc(outline);
        }
    } outlines;
    stage.setDestGeometry(outlines);
    setStyle(1, millimetresFor(4.0));
    const Points curved{{0, 0, 0}, {10, 20, 0}, {20, 0, 0}};
    const std::int32_t loop[] = {3, 0, 1, 2};
    const std::uint8_t kinds[] = {PvGiOutlinePoint::kMoveTo, PvGiOutlinePoint::kBezierTo, PvGiOutlinePoint::kBezierTo};
    entry.destGeometry().ttfPolyDrawProc({.vertices = curved, .faceList = loop}, kinds);
    ASSERT_EQ(outlines.kinds, std::vector(std::begin(kinds), std::end(kinds)));
    EXPECT_EQ(outlines.only().points, curved);
    stage.setDestGeometry(recorder);

    const Points grid{{0.5, 0.5, 0}, {45.5, 0.5, 0}, {0.5, 45.5, 0}, {45.5, 45.5, 0}};
    const auto isUpright = [](const RecordedPrimitive& p) {
        return p.kind == Kind::Polyline && p.points.size() == 2 && p.points[0].x == p.points[1].x;
    };
    setStyle(0, -1.0);
    entry.destGeometry().meshProc({.rows = 2, .columns = 2, .vertices = grid});
    ASSERT_EQ(recorder.kinds(),
              (std::vector{Kind::Mesh, Kind::Polyline, Kind::Polyline, Kind::Polyline, Kind::Polyline}));
    EXPECT_DOUBLE_EQ(drawnLength(), 4 * 45.0);

    recorder.primitives.clear();
    PvGiBaseVectorizer context;
    context.setFillType(PvGiFillType::Always);
    stage.setDrawContext(&context);
    setStyle(0, -1.0, 68);
    entry.destGeometry().meshProc({.rows = 2, .columns = 2, .vertices = grid});
    EXPECT_EQ(count(Kind::Mesh), 0u);
    EXPECT_EQ(std::count_if(recorder.primitives.begin(), recorder.primitives.end(), isUpright), 2)
        << "the fill pattern strokes across; the wires at both sides stand upright";
}

TEST_F(PlotGenerator, RefusesALinetypeBeyondTheTable)
{
    PvPsPlotStyleData style;
    style.linetype = 32;
    EXPECT_PV_ERROR(stage.setPlotStyle(style), PvResult::InvalidIndex);
}

TEST_F(PlotGenerator, DisabledItIsNotInTheWay)
{
    setStyle(1, millimetresFor(5.0));
    stage.enable(false);
    EXPECT_EQ(&entry.destGeometry(), &recorder);
    stage.enable(true);
    EXPECT_EQ(&entry.destGeometry(), &stage);
}

} // namespace
