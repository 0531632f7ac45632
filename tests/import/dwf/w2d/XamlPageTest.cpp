#include "import/dwf/w2d/images/EmbeddedImageDef.h"
#include "import/dwf/w2d/xaml/XamlPathData.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbSpatialFilter.h"
#include "kernel/db/entities/hatch/PvDbHatch.h"
#include "kernel/db/entities/images/PvDbRasterImage.h"
#include "kernel/db/entities/polylines/PvDbPolyline.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/summary/PvDbDatabaseSummaryInfo.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/runtime/streams/PvFlatMemStream.h"
#include "tests/import/dwf/w2d/W2dSheetFixture.h"
#include "tests/import/dwf/w2d/W2dStreamWriter.h"

#include <map>

namespace {

/// The parts of a package, by the paths that its pages give.
class PartsInMemory : public PvDwfPartSource
{
public:
    PvSmartPtr<PvStreamBuf> openPart(std::u16string_view path) override
    {
        const auto found = parts.find(PvString(path).toUtf8());
        if (found == parts.end())
            return nullptr;
        return pvCreate<PvFlatMemStream>(std::span<const std::uint8_t>(found->second));
    }
    std::map<std::string, std::vector<std::uint8_t>> parts;
};

/// A PNG header of the given size; the raster services are not part of these tests, so no pixels need follow.
std::vector<std::uint8_t> pngOfSize(std::uint32_t width, std::uint32_t height)
{
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (const std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            png.push_back(static_cast<std::uint8_t>(v >> shift));
    png.insert(png.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
    return png;
}

class XamlPage : public W2dSheet
{
protected:
    PvDwfSheetReport readPage(const std::string& xaml, const std::vector<std::uint8_t>* extension = nullptr)
    {
        if (!reader)
            reader = std::make_unique<PvDwfSheetReader>(*database, options);
        reader->setTargetLayout(pvDbFindLayoutNamed(*database, u"Layout1"));
        const auto stream = [&] {
            return pvCreate<PvFlatMemStream>(
                std::span(reinterpret_cast<const std::uint8_t*>(xaml.data()), xaml.size()));
        };
        PvSmartPtr<PvStreamBuf> w2d =
            extension ? pvCreate<PvFlatMemStream>(std::span<const std::uint8_t>(*extension)) : nullptr;
        auto measured = stream();
        PvDwfXamlPage page{measured.get(), w2d.get(), &parts, {1, 0, 0, 1, 0, 0}, 297, 210};
        reader->measure(page);
        reader->applyPaperPlotSettings(297, 210, PvDwfPaperUnits::Millimetres);
        reader->computeSheetTransform();
        auto built = stream();
        page.xaml = built.get();
        const PvDwfSheetReport report = reader->build(page);
        reader->endSheet();
        return report;
    }

    PartsInMemory parts;
};

TEST_F(XamlPage, PathsGlyphsAndImageBrushesBecomeTheSameEntitiesAsW2dObjects)
{
    parts.parts["/Resources/plan.png"] = pngOfSize(40, 30);
    const std::string xaml = R"(<FixedPage xmlns="http://schemas.microsoft.com/xps/2005/06" Width="816" Height="1056">
  <Canvas RenderTransform="2,0,0,2,10,10">
    <Path Data="M 0,0 L 100,0 100,50 0,50 Z" Fill="#FF0000" />
    <Path Data="M 0,0 L 100,50" Stroke="#FF00FF00" StrokeThickness="1" />
    <Path Stroke="#000000"><Path.Data><PathGeometry><PathFigure StartPoint="0,0" IsClosed="true">
      <PolyLineSegment Points="10,0 10,10" /></PathFigure></PathGeometry></Path.Data></Path>
    <Glyphs OriginX="10" OriginY="80" FontRenderingEmSize="12" UnicodeString="Plan" FontUri="/Resources/arial.ttf" Fill="#000000" />
    <Path Data="M 0,100 L 40,100 40,130 0,130 Z">
      <Path.Fill><ImageBrush ImageSource="/Resources/plan.png" Viewbox="0,0,40,30" Viewport="0,100,40,30" /></Path.Fill>
    </Path>
  </Canvas>
</FixedPage>)";
    const PvDwfSheetReport report = readPage(xaml);
    EXPECT_TRUE(report.complete) << PvString(report.reason).toUtf8();

    const auto hatches = entitiesOf<PvDbHatch>();
    ASSERT_EQ(hatches.size(), 1u);
    EXPECT_EQ(hatches[0]->entityColor().rgb(), 0xFF0000u);
    ASSERT_EQ(hatches[0]->numLoops(), 1u);
    const auto& loop = hatches[0]->loopAt(0).vertices;
    ASSERT_GE(loop.size(), 4u);
    // Twice as wide as high on the page, and y up the sheet as on paper.
    const double width = std::abs(loop[1].x - loop[0].x), height = std::abs(loop[2].y - loop[1].y);
    EXPECT_NEAR(width, 2 * height, 1e-6 * width);

    const auto lines = entitiesOf<PvDbPolyline>();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->entityColor().rgb(), 0x00FF00u);
    EXPECT_LT(lines[0]->getPointAt(1).y, lines[0]->getPointAt(0).y); // down the page is down the sheet
    EXPECT_EQ(lines[1]->numVerts(), 4u);                             // a closed figure comes back to its start

    const auto texts = entitiesOf<PvDbMText>();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->contents(), u"Plan");

    const auto images = entitiesOf<PvDbRasterImage>();
    ASSERT_EQ(images.size(), 1u);
    const auto definition = images[0]->imageDefId().safeOpenObject<EmbeddedImageDef>();
    EXPECT_EQ(definition->imageSize().x, 40);
    EXPECT_EQ(definition->imageSize().y, 30);
    EXPECT_EQ(definition->extension(), u".png");
}

TEST_F(XamlPage, TheW2dExtensionAddsWhatXamlCannotSay)
{
    W2dStreamWriter extension(W2dStreamWriter::Form::Ascii);
    extension.raw("(Title 'From the extension')");
    const std::vector<std::uint8_t> bytes = extension.bytes();
    // The extension of a page has no header of its own.
    const std::vector<std::uint8_t> headless(bytes.begin() + 12, bytes.end());
    const PvDwfSheetReport report = readPage(
        R"(<FixedPage Width="100" Height="100"><Path Data="M 0,0 L 10,10" Stroke="#000000"/></FixedPage>)", &headless);
    EXPECT_TRUE(report.complete);
    EXPECT_EQ(entitiesOf<PvDbPolyline>().size(), 1u);
    EXPECT_EQ(pvDbGetSummaryInfo(database.get())->title(), u"From the extension");
}

TEST_F(XamlPage, ADamagedPageIsReportedWithWhatCameBeforeTheDamage)
{
    const struct {
        const char* name;
        std::string xaml;
    } cases[] = {
        {"cut",
         R"(<FixedPage Width="100" Height="100"><Path Data="M 0,0 L 10,10" Stroke="#000000"/><Path Data="M 0,0 L)"},
        {"not XML", "(W2D V06.00)"},
        {"nested too deeply",
         [] {
             std::string deep = "<FixedPage>";
             for (int i = 0; i < 300; ++i)
                 deep += "<Canvas>";
             return deep;
         }()},
    };
    for (const auto& c : cases) {
        host.warnings.clear();
        const PvDwfSheetReport report = readPage(c.xaml);
        EXPECT_FALSE(report.complete) << c.name;
        EXPECT_FALSE(report.reason.isEmpty()) << c.name;
        // The host hears of the damage once, from the build, as it does of a damaged W2D stream.
        EXPECT_EQ(host.warnings, std::vector<std::string>{PvString(report.reason).toUtf8()}) << c.name;
    }
    EXPECT_EQ(entitiesOf<PvDbPolyline>().size(), 1u); // the cut page's first path
}

TEST_F(XamlPage, PathDataOfEveryCommandKeepsItsPoints)
{
    const PvDwfSheetReport report = readPage(
        R"(<FixedPage Width="100" Height="100"><Path Stroke="#000000" Data="F1 M 0,0 h 10 v 10 H 0 V 5 l 2,2 C 3,3 4,4 5,5 Q 6,6 7,7 A 1,1 0 0 1 8,8 z"/></FixedPage>)");
    EXPECT_TRUE(report.complete);
    const auto lines = entitiesOf<PvDbPolyline>();
    ASSERT_EQ(lines.size(), 1u);
    // Start, four sides, a line, sixteen chords of each curve, four of the quarter circle, back to the start.
    EXPECT_EQ(lines[0]->numVerts(), 1u + 4 + 1 + 16 + 16 + 4 + 1);
}

/// A stroked figure closes once, with one stroke back to its start only where it does not end there already, and
/// what follows its close starts a figure of its own at that start, as the pen stands there.
TEST_F(XamlPage, AClosedFigureIsStrokedBackToItsStartOnce)
{
    using Points = std::vector<PvGePoint2d>;
    const struct {
        const char* name;
        std::string path;
        std::vector<Points> polylines; // in page units, y down the page
    } cases[] = {
        {"closed by its data",
         R"(<Path Stroke="#000000" Data="M 0,0 L 10,0 10,10 Z"/>)",
         {{{0, 0}, {10, 0}, {10, 10}, {0, 0}}}},
        {"back at its start before its close",
         R"(<Path Stroke="#000000" Data="M 0,0 L 10,0 10,10 0,0 Z"/>)",
         {{{0, 0}, {10, 0}, {10, 10}, {0, 0}}}},
        {"a line after its close",
         R"(<Path Stroke="#000000" Data="M 0,0 L 10,0 10,10 Z L 0,10"/>)",
         {{{0, 0}, {10, 0}, {10, 10}, {0, 0}}, {{0, 0}, {0, 10}}}},
        {"a figure closed by its element, back at its start",
         R"(<Path Stroke="#000000"><Path.Data><PathGeometry><PathFigure StartPoint="0,0" IsClosed="true">
              <PolyLineSegment Points="10,0 10,10 0,0" /></PathFigure></PathGeometry></Path.Data></Path>)",
         {{{0, 0}, {10, 0}, {10, 10}, {0, 0}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        database = host.createDatabase(true, true);
        reader.reset();
        readPage(R"(<FixedPage Width="100" Height="100">)" + c.path + "</FixedPage>");
        const auto lines = entitiesOf<PvDbPolyline>();
        EXPECT_EQ(lines.size(), c.polylines.size());
        for (std::size_t i = 0; i < std::min(lines.size(), c.polylines.size()); ++i) {
            const Points& want = c.polylines[i];
            EXPECT_EQ(lines[i]->numVerts(), want.size()) << "polyline " << i;
            if (lines[i]->numVerts() != want.size())
                continue;
            // The page's points in the sheet's units, from the first one: x as on the page, y turned up the sheet.
            const PvGePoint2d origin = lines[i]->getPointAt(0);
            const double scale = (lines[0]->getPointAt(1).x - lines[0]->getPointAt(0).x) / 10;
            for (std::size_t v = 0; v < want.size(); ++v) {
                const PvGePoint2d got = lines[i]->getPointAt(v);
                EXPECT_NEAR((got.x - origin.x) / scale, want[v].x - want[0].x, 1e-6) << i << ", " << v;
                EXPECT_NEAR((origin.y - got.y) / scale, want[v].y - want[0].y, 1e-6) << i << ", " << v;
            }
        }
    }
}

TEST(XamlPathData, AnArcPassesThroughItsCentreDistanceOnTheSideItsFlagsChoose)
{
    // A half circle of radius 10 from (0,0) to (20,0): sweeping clockwise on the page goes through (10,-10).
    for (const bool sweep : {false, true}) {
        const XamlFigures figures = parsePathData(sweep ? "M 0,0 A 10,10 0 0 1 20,0" : "M 0,0 A 10,10 0 0 0 20,0");
        ASSERT_EQ(figures.size(), 1u);
        const std::vector<XamlPoint>& points = figures[0].points;
        for (const XamlPoint& p : points)
            EXPECT_NEAR(std::hypot(p.x - 10, p.y), 10, 1e-9);
        const XamlPoint middle = points[points.size() / 2];
        EXPECT_NEAR(middle.y, sweep ? -10 : 10, 1e-9);
    }
}

/// An arc whose radii or ends overflow what numbers hold goes straight to its end, where it counted its chords from a
/// sweep that was not a number, which only the sanitizers' build tells.
TEST(XamlPathData, AnArcBeyondWhatNumbersHoldGoesStraightToItsEnd)
{
    const struct {
        const char* data;
        XamlPoint start, end;
    } cases[] = {
        {"M 0,0 A 1e308,1e-308 1e308 1 0 5,5", {0, 0}, {5, 5}},
        {"M 1e308,1e308 A 1e308,1e308 0 1 1 -1e308,-1e308", {1e308, 1e308}, {-1e308, -1e308}},
        {"M 0,0 A 1e200,1e200 0 0 1 1e-200,0", {0, 0}, {1e-200, 0}},
    };
    for (const auto& c : cases) {
        const XamlFigures figures = parsePathData(c.data);
        ASSERT_EQ(figures.size(), 1u) << c.data;
        const std::vector<XamlPoint>& points = figures[0].points;
        ASSERT_EQ(points.size(), 2u) << c.data;
        EXPECT_EQ(points[0].x, c.start.x) << c.data;
        EXPECT_EQ(points[0].y, c.start.y) << c.data;
        EXPECT_EQ(points[1].x, c.end.x) << c.data;
        EXPECT_EQ(points[1].y, c.end.y) << c.data;
    }
}

/// A smooth curve's first control point mirrors the last one of the curve of its kind before it about the pen, or is
/// the pen after any other segment; a path went no further than its first smooth curve.
TEST(XamlPathData, ASmoothCurveMirrorsTheControlPointBeforeIt)
{
    const struct {
        const char* smooth;
        const char* spelledOut;
    } cases[] = {
        {"M 0,0 C 0,10 10,10 10,0 S 20,-10 20,0 L 30,0", "M 0,0 C 0,10 10,10 10,0 C 10,-10 20,-10 20,0 L 30,0"},
        {"m 0,0 c 0,10 10,10 10,0 s 10,-10 10,0", "M 0,0 C 0,10 10,10 10,0 C 10,-10 20,-10 20,0"},
        {"M 0,0 L 10,0 S 20,10 20,0", "M 0,0 L 10,0 C 10,0 20,10 20,0"},
        {"M 0,0 Q 5,10 10,0 T 20,0 T 30,0", "M 0,0 Q 5,10 10,0 Q 15,-10 20,0 Q 25,10 30,0"},
        {"M 0,0 C 0,10 10,10 10,0 T 20,0", "M 0,0 C 0,10 10,10 10,0 Q 10,0 20,0"},
    };
    for (const auto& c : cases) {
        const XamlFigures smooth = parsePathData(c.smooth), spelledOut = parsePathData(c.spelledOut);
        ASSERT_EQ(smooth.size(), 1u) << c.smooth;
        ASSERT_EQ(spelledOut.size(), 1u) << c.spelledOut;
        ASSERT_EQ(smooth[0].points.size(), spelledOut[0].points.size()) << c.smooth;
        for (std::size_t i = 0; i < smooth[0].points.size(); ++i) {
            EXPECT_NEAR(smooth[0].points[i].x, spelledOut[0].points[i].x, 1e-12) << c.smooth << " at " << i;
            EXPECT_NEAR(smooth[0].points[i].y, spelledOut[0].points[i].y, 1e-12) << c.smooth << " at " << i;
        }
    }
}

} // namespace

namespace {

/// Nested canvases compose their transforms: glyphs in a canvas turned by a quarter, inside one that moves and
/// scales, run up the sheet.
TEST_F(XamlPage, GlyphsTakeTheTurnOfTheCanvasesAroundThem)
{
    const PvDwfSheetReport report = readPage(R"(<FixedPage Width="100" Height="100">
  <Canvas RenderTransform="2,0,0,2,10,10"><Canvas RenderTransform="0,-1,1,0,0,50">
    <Glyphs OriginX="0" OriginY="0" FontRenderingEmSize="5" UnicodeString="up" Fill="#000000" />
    <Path Data="M 0,0 L 20,0" Stroke="#000000" />
  </Canvas></Canvas>
</FixedPage>)");
    EXPECT_TRUE(report.complete);
    const auto texts = entitiesOf<PvDbMText>();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NEAR(texts[0]->rotation(), std::numbers::pi / 2, 1e-6);
    const auto lines = entitiesOf<PvDbPolyline>();
    ASSERT_EQ(lines.size(), 1u);
    // The page's x axis, turned to run up the page and so up the sheet.
    EXPECT_NEAR(lines[0]->getPointAt(0).x, lines[0]->getPointAt(1).x, 1e-6);
    EXPECT_LT(lines[0]->getPointAt(0).y, lines[0]->getPointAt(1).y);
}

} // namespace

namespace {

/// A RenderTransform given as an element after what it places still places it: glyphs, and an image brush.
TEST_F(XamlPage, ARenderTransformElementPlacesWhatComesBeforeIt)
{
    parts.parts["/a.png"] = pngOfSize(4, 4);
    const PvDwfSheetReport report = readPage(R"(<FixedPage Width="100" Height="100">
  <Glyphs OriginX="0" OriginY="50" FontRenderingEmSize="5" UnicodeString="up" Fill="#000000">
    <Glyphs.RenderTransform><MatrixTransform Matrix="0,-1,1,0,0,50" /></Glyphs.RenderTransform>
  </Glyphs>
  <Path Data="M 0,0 L 10,0 10,10 0,10 Z">
    <Path.Fill><ImageBrush ImageSource="/a.png" Viewport="0,0,10,10" /></Path.Fill>
    <Path.RenderTransform><MatrixTransform Matrix="2,0,0,2,0,0" /></Path.RenderTransform>
  </Path>
  <Path Data="M 0,0 L 10,10" Stroke="#000000" />
</FixedPage>)");
    EXPECT_TRUE(report.complete);
    const auto texts = entitiesOf<PvDbMText>();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NEAR(texts[0]->rotation(), std::numbers::pi / 2, 1e-6);
    const auto images = entitiesOf<PvDbRasterImage>();
    const auto lines = entitiesOf<PvDbPolyline>();
    ASSERT_EQ(images.size(), 1u);
    ASSERT_EQ(lines.size(), 1u);
    // The image is scaled twice as the line of the same length on the page.
    PvGePoint3d origin;
    PvGeVector3d u, v;
    images[0]->getOrientation(origin, u, v);
    const double line = lines[0]->getPointAt(1).x - lines[0]->getPointAt(0).x;
    EXPECT_NEAR(u.length(), 2 * line, 1e-6 * line);
}

} // namespace

namespace {

/// The entities of a block itself, without those of the blocks that it references.
std::vector<PvDbEntityPtr> ownEntities(const PvSmartPtr<PvDbBlockTableRecord>& block)
{
    std::vector<PvDbEntityPtr> own;
    for (const auto& entity : block->entities<PvDbEntity>())
        own.emplace_back(entity);
    return own;
}

/// A clip, given as an attribute or as a property element, draws what it clips through a viewport's clipped block;
/// the clip's own figures are no geometry of the path, and what follows unclipped goes back into the layout.
TEST_F(XamlPage, ClipsOfBothFormsDrawThroughClippedBlocks)
{
    const PvDwfSheetReport report = readPage(R"(<FixedPage Width="100" Height="100">
  <Canvas Clip="M 0,0 L 50,0 50,50 0,50 Z"><Path Data="M 0,0 L 100,100" Stroke="#000000" /></Canvas>
  <Path Data="M 0,0 L 100,0" Stroke="#000000">
    <Path.Clip><PathGeometry><PathFigure StartPoint="0,0" IsClosed="true">
      <PolyLineSegment Points="60,0 60,60 0,60" /></PathFigure></PathGeometry></Path.Clip>
  </Path>
  <Path Data="M 0,100 L 100,100" Stroke="#000000" />
</FixedPage>)");
    EXPECT_TRUE(report.complete) << PvString(report.reason).toUtf8();

    const auto references = entitiesOf<PvDbBlockReference>();
    ASSERT_EQ(references.size(), 2u);
    for (const auto& reference : references) {
        const auto block = reference->blockTableRecord().safeOpenObject<PvDbBlockTableRecord>();
        const std::vector<PvDbEntityPtr> inside = allEntities(block->objectId());
        ASSERT_EQ(inside.size(), 1u);
        const auto line = pvCast<PvDbPolyline>(inside[0].get());
        ASSERT_TRUE(line);
        EXPECT_EQ(line->numVerts(), 2u);
        const auto filter = reference->extensionDictionary()
                                .safeOpenObject<PvDbDictionary>()
                                ->getAt<PvDbDictionary>(u"ACAD_FILTER", PvDbOpenMode::Read)
                                ->getAt<PvDbSpatialFilter>(u"SPATIAL", PvDbOpenMode::Read);
        ASSERT_TRUE(filter);
        EXPECT_EQ(filter->points().size(), 4u);
    }
    const std::vector<PvDbEntityPtr> own = ownEntities(layoutBlock(u"Layout1"));
    EXPECT_EQ(std::ranges::count_if(own, [](const PvDbEntityPtr& e) { return pvCast<PvDbPolyline>(e.get()); }), 1);
    EXPECT_EQ(entitiesOf<PvDbPolyline>().size(), 3u);
}

/// What is wholly transparent, by its canvas's opacity, its brush's or its colour's alpha, is made but not seen;
/// what is partly transparent is seen.
TEST_F(XamlPage, WhollyTransparentDrawablesAreInvisible)
{
    const PvDwfSheetReport report = readPage(R"(<FixedPage Width="100" Height="100">
  <Canvas Opacity="0"><Path Data="M 0,0 L 10,10" Stroke="#000000" /></Canvas>
  <Path Data="M 0,0 L 20,20" Stroke="#00000000" />
  <Path Data="M 0,0 L 30,30"><Path.Stroke><SolidColorBrush Color="#FF0000FF" Opacity="0" /></Path.Stroke></Path>
  <Canvas Opacity="0.5"><Path Data="M 0,0 L 40,40"><Path.Stroke><SolidColorBrush Color="#0000FF" /></Path.Stroke></Path></Canvas>
  <Glyphs OriginX="0" OriginY="50" FontRenderingEmSize="5" UnicodeString="gone" Fill="#00000000" Opacity="1" />
</FixedPage>)");
    EXPECT_TRUE(report.complete);
    const auto lines = entitiesOf<PvDbPolyline>();
    ASSERT_EQ(lines.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(lines[i]->visibility(), PvDbVisibility::Invisible) << i;
    EXPECT_EQ(lines[3]->visibility(), PvDbVisibility::Visible);
    EXPECT_EQ(lines[3]->entityColor().rgb(), 0x0000FFu);
    const auto texts = entitiesOf<PvDbMText>();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->visibility(), PvDbVisibility::Invisible);
}

/// Gradient brushes fill their paths with a gradient from the first stop's colour to the last's: along the page's
/// line from the start point to the end point, or out from the centre; a solid brush given as an element fills
/// solid, and a visual brush is left out with a warning.
TEST_F(XamlPage, BrushElementsFillTheirPaths)
{
    const PvDwfSheetReport report = readPage(R"(<FixedPage Width="100" Height="100">
  <Path Data="M 0,0 L 40,0 40,20 0,20 Z">
    <Path.Fill><LinearGradientBrush StartPoint="0,0" EndPoint="0,1"><LinearGradientBrush.GradientStops>
      <GradientStop Color="#0000FF" Offset="1" /><GradientStop Color="#FF0000" Offset="0" />
    </LinearGradientBrush.GradientStops></LinearGradientBrush></Path.Fill>
  </Path>
  <Path Data="M 50,0 L 90,0 90,20 50,20 Z">
    <Path.Fill><RadialGradientBrush Center="0.5,0.5" RadiusX="0.5" RadiusY="0.5">
      <GradientStop Color="#FFFFFF" Offset="0" /><GradientStop Color="#00FF00" Offset="1" />
    </RadialGradientBrush></Path.Fill>
  </Path>
  <Path Data="M 0,50 L 40,50 40,70 0,70 Z"><Path.Fill><SolidColorBrush Color="#FFFF00" /></Path.Fill></Path>
  <Path Data="M 50,50 L 90,50 90,70 50,70 Z"><Path.Fill><VisualBrush /></Path.Fill></Path>
</FixedPage>)");
    EXPECT_TRUE(report.complete);
    const auto hatches = entitiesOf<PvDbHatch>();
    ASSERT_EQ(hatches.size(), 3u);
    const auto colours = [](const PvDbHatch& hatch) {
        std::vector<std::uint32_t> rgb;
        for (const PvCmColor& colour : hatch.gradientColors())
            rgb.push_back(colour.entityColor().rgb());
        return rgb;
    };
    EXPECT_TRUE(hatches[0]->isGradient());
    EXPECT_EQ(hatches[0]->gradientName(), u"LINEAR");
    EXPECT_EQ(colours(*hatches[0]), (std::vector<std::uint32_t>{0xFF0000, 0x0000FF}));
    // Down the page is down the sheet.
    EXPECT_NEAR(hatches[0]->gradientAngle(), -std::numbers::pi / 2, 1e-9);
    EXPECT_TRUE(hatches[1]->isGradient());
    EXPECT_EQ(hatches[1]->gradientName(), u"SPHERICAL");
    EXPECT_EQ(colours(*hatches[1]), (std::vector<std::uint32_t>{0xFFFFFF, 0x00FF00}));
    EXPECT_FALSE(hatches[2]->isGradient());
    EXPECT_EQ(hatches[2]->entityColor().rgb(), 0xFFFF00u);
    EXPECT_TRUE(
        std::ranges::any_of(host.warnings, [](const std::string& w) { return w.find("visual brush") != w.npos; }));
}

/// Without "ProcessGradients", a gradient fills with the colour halfway between its ends.
TEST_F(XamlPage, WithoutGradientsAGradientBrushFillsSolid)
{
    options.processGradients = false;
    const PvDwfSheetReport report = readPage(R"(<FixedPage Width="100" Height="100">
  <Path Data="M 0,0 L 40,0 40,20 0,20 Z"><Path.Fill><LinearGradientBrush StartPoint="0,0" EndPoint="40,0" MappingMode="Absolute">
    <GradientStop Color="#000000" Offset="0" /><GradientStop Color="#FEFEFE" Offset="1" /></LinearGradientBrush></Path.Fill></Path>
</FixedPage>)");
    EXPECT_TRUE(report.complete);
    const auto hatches = entitiesOf<PvDbHatch>();
    ASSERT_EQ(hatches.size(), 1u);
    EXPECT_FALSE(hatches[0]->isGradient());
    EXPECT_EQ(hatches[0]->entityColor().rgb(), 0x7F7F7Fu);
}

} // namespace

namespace {

/// The points of the clip through which a viewport's reference shows its block.
PvArray<PvGePoint2d> clipOf(const PvDbBlockReference& reference)
{
    const auto filter = reference.extensionDictionary()
                            .safeOpenObject<PvDbDictionary>()
                            ->getAt<PvDbDictionary>(u"ACAD_FILTER", PvDbOpenMode::Read)
                            ->getAt<PvDbSpatialFilter>(u"SPATIAL", PvDbOpenMode::Read);
    if (!filter)
        return {};
    const std::span<const PvGePoint2d> points = filter->points();
    return PvArray<PvGePoint2d>(points.begin(), points.end());
}

double widthOf(const PvArray<PvGePoint2d>& points)
{
    const auto [low, high] = std::ranges::minmax(points, {}, &PvGePoint2d::x);
    return high.x - low.x;
}

/// A clip inside another clips to what both leave; one that leaves nothing hides what it clips; what follows in the
/// outer canvas is clipped by that canvas's clip again.
TEST_F(XamlPage, NestedClipsClipToWhatBothLeave)
{
    const PvDwfSheetReport report = readPage(R"(<FixedPage Width="100" Height="100">
  <Canvas Clip="M 0,0 L 50,0 50,50 0,50 Z">
    <Path Data="M 0,0 L 100,100" Stroke="#000000" Clip="M 25,0 L 75,0 75,50 25,50 Z" />
    <Path Data="M 0,0 L 100,50" Stroke="#000000" Clip="M 60,0 L 80,0 80,50 60,50 Z" />
    <Path Data="M 0,0 L 50,100" Stroke="#000000" />
  </Canvas>
</FixedPage>)");
    EXPECT_TRUE(report.complete);
    const auto references = entitiesOf<PvDbBlockReference>();
    ASSERT_EQ(references.size(), 2u);
    const PvArray<PvGePoint2d> both = clipOf(*references[0]);
    const PvArray<PvGePoint2d> outer = clipOf(*references[1]);
    ASSERT_EQ(both.size(), 4u);
    ASSERT_EQ(outer.size(), 4u);
    EXPECT_NEAR(widthOf(both), widthOf(outer) / 2, 1e-6 * widthOf(outer));

    const auto lines = entitiesOf<PvDbPolyline>();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]->visibility(), PvDbVisibility::Visible);
    EXPECT_EQ(lines[1]->visibility(), PvDbVisibility::Invisible);
    EXPECT_EQ(lines[2]->visibility(), PvDbVisibility::Visible);
}

} // namespace
