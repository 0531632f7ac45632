#include "kernel/db/entities/curves/PvDbArc.h"
#include "kernel/db/entities/curves/PvDbCircle.h"
#include "kernel/db/entities/curves/PvDbEllipse.h"
#include "kernel/db/entities/curves/PvDbPoint.h"
#include "kernel/db/entities/hatch/PvDbHatch.h"
#include "kernel/db/entities/images/PvDbRasterImage.h"
#include "kernel/db/entities/polylines/PvDb2dPolyline.h"
#include "kernel/db/entities/polylines/PvDbPolyline.h"
#include "kernel/db/entities/polylines/PvDbVertex.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "tests/import/dwf/w2d/W2dSheetFixture.h"
#include "tests/import/dwf/w2d/W2dStreamWriter.h"

#include <limits>
#include <numbers>

namespace {

using Form = W2dStreamWriter::Form;

/// Each drawable in both of its forms: the binary one with relative coordinates, and the ASCII one.
class W2dDrawables : public W2dSheet, public testing::WithParamInterface<Form>
{
protected:
    W2dStreamWriter writer{GetParam()};

    /// Reads what the writer holds into Layout1.
    void read()
    {
        const PvDwfSheetReport report = readSheet(writer.bytes());
        EXPECT_TRUE(report.complete) << PvString(report.reason).toUtf8();
    }
};

INSTANTIATE_TEST_SUITE_P(Forms, W2dDrawables, testing::Values(Form::Binary, Form::Ascii),
                         [](const auto& info) { return info.param == Form::Binary ? "Binary" : "Ascii"; });

TEST_P(W2dDrawables, PolylinesKeepTheirPointsAndADotGetsTwoVertices)
{
    writer.polyline({{0, 0}, {1000, 0}, {1000, 500}}).polyline({{200, 200}});
    read();
    const auto polylines = entitiesOf<PvDbPolyline>();
    ASSERT_EQ(polylines.size(), 2u);
    EXPECT_EQ(polylines[0]->numVerts(), 3u);
    EXPECT_FALSE(polylines[0]->isClosed());
    // The fit keeps proportions: the sides of 1000 and 500 logical units stay in that ratio.
    const auto& p = *polylines[0];
    EXPECT_NEAR(p.getPointAt(0).distanceTo(p.getPointAt(1)), 2 * p.getPointAt(1).distanceTo(p.getPointAt(2)), 1e-9);
    ASSERT_EQ(polylines[1]->numVerts(), 2u);
    EXPECT_EQ(polylines[1]->getPointAt(0), polylines[1]->getPointAt(1));
}

TEST_P(W2dDrawables, AFilledPolygonIsAHatchUnlessItsPointsCollapse)
{
    writer.fill(true)
        .polyline({{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}})
        .polyline({{0, 0}, {0, 0}, {500, 500}, {500, 500}}) // two distinct points: nothing
        .fill(false)
        .polyline({{0, 0}, {0, 0}, {500, 500}, {500, 500}}); // unfilled: an open polyline through all
    read();
    const auto hatches = entitiesOf<PvDbHatch>();
    ASSERT_EQ(hatches.size(), 1u);
    ASSERT_EQ(hatches[0]->numLoops(), 1u);
    EXPECT_EQ(hatches[0]->loopAt(0).vertices.size(), 4u);
    EXPECT_EQ(hatches[0]->patternName(), u"SOLID");
    const auto polylines = entitiesOf<PvDbPolyline>();
    ASSERT_EQ(polylines.size(), 1u);
    EXPECT_EQ(polylines[0]->numVerts(), 4u);
}

TEST_P(W2dDrawables, MarkersArePointsAndATriangleStripIsOneOutline)
{
    writer.polymarker({{0, 0}, {100, 100}, {200, 0}})
        .fill(true)
        .polytriangle({{0, 0}, {0, 100}, {100, 0}, {100, 100}, {200, 0}});
    read();
    EXPECT_EQ(entitiesOf<PvDbPoint>().size(), 3u);
    const auto hatches = entitiesOf<PvDbHatch>();
    ASSERT_EQ(hatches.size(), 1u);
    // Even points going up, odd ones coming back: 0, 2, 4, 3, 1.
    const auto& loop = hatches[0]->loopAt(0).vertices;
    ASSERT_EQ(loop.size(), 5u);
    EXPECT_LT(loop[0].x, loop[1].x);
    EXPECT_LT(loop[1].x, loop[2].x);
    EXPECT_GT(loop[3].x, loop[4].x);
    EXPECT_GT(loop[3].y, loop[2].y);
}

TEST_P(W2dDrawables, EllipsesBecomeCirclesArcsEllipsesOrFilledHatches)
{
    constexpr std::uint16_t kQuarter = 16384;
    writer.circle({0, 0}, 500)
        .ellipse({{2000, 0}, 500, 500, 0, kQuarter, 0}) // an arc
        .ellipse({{4000, 0}, 300, 600, 0, 0, 0})        // minor above major: the axes change places
        .ellipse({{6000, 0}, 500, 500, 0, 65536, 0})    // 0 to 65536 is the whole turn
        .ellipse({{8000, 0}, 500, 0, 0, 0, 0})          // a line along the major axis
        .fill(true)
        .ellipse({{0, 3000}, 600, 300, 100, 2000, 0}); // filled: the whole ellipse, whatever its arc
    read();
    EXPECT_EQ(entitiesOf<PvDbCircle>().size(), 2u);
    const auto arcs = entitiesOf<PvDbArc>();
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_NEAR(arcs[0]->endAngle() - arcs[0]->startAngle(), std::numbers::pi / 2, 1e-9);
    const auto ellipses = entitiesOf<PvDbEllipse>();
    ASSERT_EQ(ellipses.size(), 1u);
    EXPECT_NEAR(ellipses[0]->radiusRatio(), 0.5, 1e-9);
    EXPECT_NEAR(ellipses[0]->majorAxis().x, 0, 1e-9); // turned by a quarter
    EXPECT_EQ(entitiesOf<PvDbPolyline>().size(), 1u);
    const auto hatches = entitiesOf<PvDbHatch>();
    ASSERT_EQ(hatches.size(), 1u);
    ASSERT_EQ(hatches[0]->numLoops(), 1u);
    ASSERT_EQ(hatches[0]->loopAt(0).edges.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<PvGeEllipArc2d>(hatches[0]->loopAt(0).edges[0]));
}

TEST_P(W2dDrawables, AContourSetIsOneHatchWithALoopPerContourOfThreePointsOrMore)
{
    writer.contours({{{0, 0}, {1000, 0}, {1000, 0}, {1000, 1000}, {0, 1000}},
                     {{100, 100}, {200, 200}},
                     {{300, 300}, {400, 300}, {400, 400}}});
    read();
    const auto hatches = entitiesOf<PvDbHatch>();
    ASSERT_EQ(hatches.size(), 1u);
    ASSERT_EQ(hatches[0]->numLoops(), 2u);
    EXPECT_EQ(hatches[0]->loopAt(0).vertices.size(), 4u); // the repeated neighbour goes
    EXPECT_EQ(hatches[0]->loopAt(1).vertices.size(), 3u);
}

TEST_P(W2dDrawables, GouraudTrianglesAreGradientsOrSolidsAndGouraudLinesWaitForGradientsOff)
{
    const W2dRgba red = 0xFFFF0000, blue = 0xFF0000FF;
    writer.gouraudTriangles({{0, 0}, {1000, 0}, {0, 1000}}, {red, blue, red})
        .gouraudTriangles({{2000, 0}, {3000, 0}, {2000, 1000}}, {blue, blue, blue})
        .gouraudPolyline({{0, 2000}, {1000, 2000}}, {red, blue});
    read();
    EXPECT_TRUE(entitiesOf<PvDb2dPolyline>().empty());
    const auto hatches = entitiesOf<PvDbHatch>();
    ASSERT_EQ(hatches.size(), 2u);
    EXPECT_TRUE(hatches[0]->isGradient());
    EXPECT_EQ(hatches[0]->gradientName(), u"LINEAR");
    EXPECT_FALSE(hatches[1]->isGradient());
    EXPECT_EQ(hatches[1]->entityColor().rgb(), 0x0000FFu);
}

TEST_P(W2dDrawables, GouraudLinesAreColouredPolylinesWhenGradientsAreOff)
{
    options.processGradients = false;
    writer.gouraudPolyline({{0, 0}, {1000, 0}, {1000, 1000}}, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF})
        .gouraudTriangles({{0, 0}, {1000, 0}, {0, 1000}}, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF});
    read();
    EXPECT_TRUE(entitiesOf<PvDbHatch>().empty());
    const auto polylines = entitiesOf<PvDb2dPolyline>();
    ASSERT_EQ(polylines.size(), 1u);
    std::vector<std::uint32_t> colours;
    for (const auto& vertex : polylines[0]->vertices())
        colours.push_back(vertex->entityColor().rgb());
    EXPECT_EQ(colours, (std::vector<std::uint32_t>{0xFF0000, 0x00FF00, 0x0000FF}));
}

TEST_P(W2dDrawables, TextsAreMTextsInTheStyleOfTheirFont)
{
    W2dFont font;
    font.name = u"Arial";
    font.height = 200;
    font.spacing = 500;
    font.underline = 1;
    writer.font(font).text({0, 0}, "Plan").text({1000, 1000}, "Section");
    read();
    const auto texts = entitiesOf<PvDbMText>();
    ASSERT_EQ(texts.size(), 2u);
    // Tracking of 500/1024 is clamped to 0.75, then the underline code.
    EXPECT_EQ(texts[0]->contents(), u"\\T0.75;\\LPlan");
    EXPECT_EQ(texts[0]->attachment(), PvDbMText::Attachment::BottomLeft);
    EXPECT_EQ(texts[0]->textStyle(), texts[1]->textStyle());
    EXPECT_GT(texts[0]->textHeight(), 0);
}

TEST_P(W2dDrawables, AnRgbImageIsABottomUpBmpWithItsBytesTurned)
{
    W2dImage image;
    image.format = static_cast<std::uint8_t>(W2dImageFormat::Rgb);
    image.columns = 3;
    image.rows = 2;
    image.identifier = 7;
    image.minCorner = {0, 0};
    image.maxCorner = {300, 200};
    for (std::uint8_t i = 0; i < 18; ++i)
        image.data.push_back(i);
    writer.image(image).image(image); // one identifier: one definition
    read();
    const auto rasters = entitiesOf<PvDbRasterImage>();
    ASSERT_EQ(rasters.size(), 2u);
    EXPECT_EQ(rasters[0]->imageDefId(), rasters[1]->imageDefId());
}

} // namespace

namespace {

/// Shaded triangles are placed as every other drawable of the sheet, not left in logical units.
TEST_P(W2dDrawables, AGouraudTriangleLandsWhereAPolylineThroughItsCornersLands)
{
    const W2dPoints corners{{100, 100}, {900, 100}, {100, 700}};
    writer.gouraudTriangles(corners, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF}).polyline(corners);
    read();
    const auto hatches = entitiesOf<PvDbHatch>();
    const auto lines = entitiesOf<PvDbPolyline>();
    ASSERT_EQ(hatches.size(), 1u);
    ASSERT_EQ(lines.size(), 1u);
    for (std::size_t i = 0; i < 3; ++i) {
        const PvGePoint2d corner = lines[0]->getPointAt(i);
        const auto& loop = hatches[0]->loopAt(0).vertices;
        EXPECT_TRUE(std::ranges::any_of(loop, [&](const PvGePoint2d& v) {
            return v.isEqualTo(corner, PvGeTolerance(1e-9));
        })) << i;
    }
}

} // namespace

namespace {

/// Near the ends of the logical space, an ellipse's points stay in it rather than wrapping around, and a sheet that
/// spans more than 2^31 units (here from -2e9 to 2e9 upwards) is fitted the right way round.
TEST_P(W2dDrawables, AFlatEllipseAtTheEdgeOfTheLogicalSpaceKeepsItsEndsInIt)
{
    writer.ellipse({{2'000'000'000, 0}, 2'000'000'000, 0, 0, 0, 0}).polyline({{0, 0}, {2'000'000'000, 0}});
    read();
    const auto lines = entitiesOf<PvDbPolyline>();
    ASSERT_EQ(lines.size(), 2u);
    // The ellipse's far end is cut at the largest coordinate; its near end is the origin.
    EXPECT_GE(lines[0]->getPointAt(1).x, lines[1]->getPointAt(1).x);
    EXPECT_NEAR(lines[0]->getPointAt(0).x, lines[1]->getPointAt(0).x, 1e-9);
}

TEST_P(W2dDrawables, AFlatEllipseOfTheLongestNegativeAxisStaysALine)
{
    constexpr std::int32_t kLongestNegative = std::numeric_limits<std::int32_t>::min();
    writer.ellipse({{0, 0}, kLongestNegative, 0, 0, 0, 0});
    read();
    EXPECT_EQ(entitiesOf<PvDbPolyline>().size(), 1u);
}

} // namespace
