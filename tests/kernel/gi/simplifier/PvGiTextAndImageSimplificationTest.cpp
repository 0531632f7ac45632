#include "kernel/gi/conveyor/PvGiConveyorEmbranchment.h"
#include "kernel/gi/conveyor/PvGiPerspectivePreprocessor.h"
#include "tests/kernel/gi/BlankImage.h"
#include "tests/kernel/gi/RecordingGeometry.h"
#include "tests/kernel/gi/SimplifiedGeometry.h"
#include "tests/kernel/gi/TestDrawables.h"
#include "tests/support/ExpectError.h"

namespace {

using Points = std::vector<PvGePoint3d>;
using enum PvGiRenderMode;
constexpr PvGeVector3d kX = PvGeVector3d::kXAxis, kY = PvGeVector3d::kYAxis, kZ = PvGeVector3d::kZAxis;

/// Draws every text as one triangle.
struct GlyphContext : TestContext {
    bool quick = false;
    bool fills = true;

    bool quickTextMode() const override { return quick; }
    bool fillTtf() const override { return fills; }
    using TestContext::drawText;
    void drawText(PvGiConveyorGeometry& destination, const PvGiText& text) override
    {
        if (text.characters.empty())
            throw PvError(PvResult::InvalidInput);
        destination.polygonProc(std::array{text.position, text.position + text.u, text.position + text.v});
    }
};

TEST(PvGiGeometrySimplifier, TheFontAndNotTheEntityDecidesWhetherTextIsFilled)
{
    const struct {
        bool isShx, fillTtf;
        PvGiFillType entityFill;
        std::size_t triangles;
    } cases[] = {{true, true, PvGiFillType::Always, 0},
                 {false, true, PvGiFillType::Never, 1},
                 {false, false, PvGiFillType::Always, 0}};
    for (const auto& test : cases) {
        GlyphContext context;
        context.fills = test.fillTtf;
        PvGiTextStyle style;
        style.setShxFont(test.isShx);
        SimplifiedGeometry device(Optimized2d, test.entityFill);
        device.draw.setGiContext(&context);
        const PvGiSubEntityTraitsData before = device.draw.effectiveTraits();

        device.draw.text({}, kZ, kX, u"a", true, style);
        EXPECT_EQ(device.triangles.size(), test.triangles);
        EXPECT_EQ(device.lines.size(), 1 - test.triangles);
        EXPECT_EQ(device.draw.takenTraits, before);
        EXPECT_PV_ERROR(device.draw.text({}, kZ, kX, u"", true, style), PvResult::InvalidInput);
        EXPECT_EQ(device.draw.effectiveTraits(), before);
    }
}

/// Draws every text as a stroke font draws a character it lacks: its decoration as a stroke, and the glyph that an
/// installed face lends it as a shell of one triangle.
struct LentGlyphContext : GlyphContext {
    using TestContext::drawText;
    void drawText(PvGiConveyorGeometry& destination, const PvGiText& text) override
    {
        const PvGePoint3d glyph[] = {text.position, text.position + text.u, text.position + text.v};
        const std::int32_t faces[] = {3, 0, 1, 2};
        destination.shellProc({glyph, faces});
        destination.polylineProc(std::array{text.position - text.v, text.position + text.u - text.v});
    }
};

TEST(PvGiGeometrySimplifier, AGlyphThatAShapeTextTakesFromAnOutlineFontIsFilledAsTrueTypeText)
{
    const struct {
        bool fillTtf;
        PvGiFillType entityFill;
        std::size_t triangles;
    } cases[] = {{true, PvGiFillType::Never, 1}, {true, PvGiFillType::Always, 1}, {false, PvGiFillType::Always, 0}};
    for (const auto& test : cases) {
        LentGlyphContext context;
        context.fills = test.fillTtf;
        PvGiTextStyle style;
        style.setShxFont(true);
        SimplifiedGeometry device(Optimized2d, test.entityFill);
        device.draw.setGiContext(&context);
        const PvGiSubEntityTraitsData before = device.draw.effectiveTraits();

        device.draw.text({}, kZ, kX, u"\u03B1", true, style);
        EXPECT_EQ(device.triangles.size(), test.triangles);
        // The stroke, and the glyph's outline where it is not filled.
        EXPECT_EQ(device.lines.size(), 2 - test.triangles);
        EXPECT_EQ(device.draw.effectiveTraits(), before);
    }
}

TEST(PvGiGeometrySimplifier, AGlyphsFacesTakeTheTrianglesOfItsFontWhereTheyArriveAsItsFontMadeThem)
{
    // A square of 10 with a square hole of 2 in its middle: an area of 96. The font's triangles cover the hole too,
    // an area of 100, so that a picture tells whose triangles were drawn.
    const Points vertices{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {4, 4, 0}, {4, 6, 0}, {6, 6, 0}, {6, 4, 0}};
    const std::int32_t faces[] = {4, 0, 1, 2, 3, -4, 4, 5, 6, 7};
    const PvGiGlyphTriangles::Face cutFaces[] = {{.faceListOffset = 0, .firstTriangle = 0, .triangleCount = 2}};
    const std::array<std::int32_t, 3> cut[] = {{0, 1, 2}, {0, 2, 3}};
    const PvGiGlyphTriangles glyph{cutFaces, cut};
    // A mirror turns the faces over, so that they face as before, and the font's triangles with them: each winds as
    // its face does, counter-clockwise seen from +Z.
    const struct {
        const char* placement;
        PvGeMatrix3d transform;
    } cases[] = {
        {"as the font made it", PvGeMatrix3d::kIdentity},
        {"moved and turned", PvGeMatrix3d::translation({5, 7, 0}) * PvGeMatrix3d::rotation(0.5, kZ)},
        {"mirrored", PvGeMatrix3d::scaling(PvGeScale3d(-1, 1, 1))},
        {"mirrored and turned", PvGeMatrix3d::rotation(2.5, kZ) * PvGeMatrix3d::scaling(PvGeScale3d(1, -3, 1))},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.placement);
        SimplifiedGeometry device(Optimized2d, PvGiFillType::Always);
        PvGiXform placed;
        placed.setDestGeometry(device);
        placed.setTransform(test.transform);
        placed.glyphProc({vertices, faces}, glyph);
        EXPECT_NEAR(device.filledArea(), 100 * std::abs(test.transform.det()), 1e-9);
        for (const SimplifiedGeometry::Piece& triangle : device.triangles)
            EXPECT_GT(triangle.areaVector().z, 0);
    }
    // A shell like any other is cut where it is drawn.
    SimplifiedGeometry device(Optimized2d, PvGiFillType::Always);
    device.shellProc({vertices, faces});
    EXPECT_NEAR(device.filledArea(), 96, 1e-9);
}

TEST(PvGiGeometrySimplifier, QuickTextIsAnEmptyBoxIn2dOnly)
{
    GlyphContext context;
    context.quick = true;
    PvGiTextStyle style;
    style.setTextSize(2);
    SimplifiedGeometry flat(Optimized2d, PvGiFillType::Always), wireframe(Wireframe);
    for (SimplifiedGeometry* device : {&flat, &wireframe}) {
        device->draw.setGiContext(&context);
        device->draw.text({1, 1, 0}, kZ, kX, u"abc", true, style);
    }
    EXPECT_EQ(flat.lines.at(0).points, Points({{1, 1, 0}, {1, 3, 0}, {7, 3, 0}, {7, 1, 0}, {1, 1, 0}}));
    EXPECT_EQ(wireframe.triangles.size(), 1u);
}

TEST(PvGiConveyorEmbranchment, SimplifiesTextForBothDestinationsWhenAskedTo)
{
    GlyphContext context;
    PvGiBaseVectorizer vectorizer;
    PvGiConveyorEmbranchment branch;
    RecordingGeometry first, second;
    vectorizer.setGiContext(&context);
    vectorizer.setDrawContextFlags(PvGiDrawContextFlag::BranchTextAsGeometry);
    branch.setDrawContext(&vectorizer);
    branch.addSourceNode(vectorizer.output());
    branch.setDestGeometry(first);
    branch.secondOutput().setDestGeometry(second);
    vectorizer.text({}, kZ, kX, u"a", true, {});
    EXPECT_EQ(first.only().kind, RecordingGeometry::Kind::Polygon);
    EXPECT_EQ(second.only().points, first.only().points);
}

/// The test context measures a text of n characters from (0, 0) to (n, 1) in units of its size.
TEST(PvGiGeometrySimplifier, ATextBelowAPixelIsThePointsAtTheCornersOfItsBox)
{
    const PvGeVector3d diagonal = (kX + kY).normal();
    const struct {
        const char* name;
        double pixelSize, textSize;
        PvGeVector3d direction;
        bool isPoints;
    } cases[] = {
        {"a box 0.6 by 0.2 pixels", 1, 0.2, kX, true},
        {"a box 1.2 by 0.4 pixels", 1, 0.4, kX, false},
        {"a box 0.6 by 0.2 pixels turned by 45 degrees", 1, 0.2, diagonal, true},
        {"a box 3 by 1 pixels", 1, 1, kX, false},
        {"a box 0.9 by 0.3 pixels turned by 45 degrees, 0.85 across", 1, 0.3, diagonal, true},
        {"a box a millionth of a pixel", 1e6, 0.2, kX, true},
        {"no pixels", 0, 0.2, kX, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        GlyphContext context;
        PvGiTextStyle style;
        style.setTextSize(test.textSize);
        SimplifiedGeometry device(Optimized2d, PvGiFillType::Always);
        device.setPixelSize(test.pixelSize);
        device.draw.setGiContext(&context);
        const PvGiSubEntityTraitsData before = device.draw.effectiveTraits();
        device.draw.text({5, 7, 0}, kZ, test.direction, u"abc", true, style);
        if (!test.isPoints) {
            EXPECT_EQ(device.triangles.size(), 1u);
            continue;
        }
        EXPECT_TRUE(device.triangles.empty());
        const PvGeVector3d up = kZ.crossProduct(test.direction) * test.textSize;
        const PvGePoint3d corner(5, 7, 0);
        const PvGeVector3d along = test.direction * (3 * test.textSize);
        const Points expected{corner, corner + up, corner + along + up, corner + along};
        ASSERT_EQ(device.lines.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            ASSERT_EQ(device.lines[i].points.size(), 1u);
            EXPECT_LT(device.lines[i].points[0].distanceTo(expected[i]), 1e-12) << i;
        }
        EXPECT_EQ(device.draw.effectiveTraits(), before);
    }
}

/// A perspective view whose eye looks down from this far above the target, as eye space has it.
struct PerspectiveViewport : PvGiViewport {
    static constexpr double kFocalLength = 100;

    bool isPerspective() const override { return true; }
    std::optional<PvGePoint3d> applyPerspective(const PvGePoint3d& point) const override
    {
        if (point.z >= kFocalLength)
            return std::nullopt;
        const double scale = kFocalLength / (kFocalLength - point.z);
        return PvGePoint3d(point.x * scale, point.y * scale, point.z);
    }
};

/// In perspective a text's box is measured as it projects: far from the eye it shrinks, near it it grows, and the
/// eye's side of a box that leans into the depth shows it longer than the far side. A text with a corner by or behind
/// the eye has no box on the pixels, and is drawn as its characters, which the view cuts.
TEST(PvGiGeometrySimplifier, InPerspectiveATextIsMeasuredAsItsBoxProjects)
{
    const PvGeVector3d diagonal = (kX + kY).normal();
    constexpr double kFocal = PerspectiveViewport::kFocalLength;
    const struct {
        const char* name;
        double textSize;
        double depth; ///< Of the text's position, towards the eye.
        PvGeVector3d normal, direction;
        bool isPoints;
    } cases[] = {
        {"0.6 by 0.2 pixels at the target", 0.2, 0, kZ, kX, true},
        {"6 by 2 pixels, ten times as far", 2, -9 * kFocal, kZ, kX, true},
        {"6 by 2 pixels, ten times as far, mirrored", 2, -9 * kFocal, -kZ, -kX, true},
        {"6 by 2 pixels, ten times as far, turned by 45 degrees", 2, -9 * kFocal, kZ, diagonal, true},
        {"0.6 by 0.2 pixels, ten times as near", 0.2, 0.9 * kFocal, kZ, kX, false},
        {"3 by 1 pixels, twice as far", 1, -kFocal, kZ, kX, false},
        {"leaning into the depth from the eye's plane", 0.2, kFocal, kY, kX, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        GlyphContext context;
        PerspectiveViewport viewport;
        PvGiTextStyle style;
        style.setTextSize(test.textSize);
        SimplifiedGeometry device(Optimized2d, PvGiFillType::Always);
        device.setPixelSize(1);
        device.draw.setGiContext(&context);
        device.draw.shownThrough = &viewport;
        const PvGePoint3d position(5, 7, test.depth);
        device.draw.text(position, test.normal, test.direction, u"abc", true, style);
        if (!test.isPoints) {
            EXPECT_EQ(device.triangles.size(), 1u);
            continue;
        }
        EXPECT_TRUE(device.triangles.empty());
        const PvGeVector3d up = test.normal.crossProduct(test.direction) * test.textSize;
        const PvGeVector3d along = test.direction * (3 * test.textSize);
        const Points expected{position, position + up, position + along + up, position + along};
        ASSERT_EQ(device.lines.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            ASSERT_EQ(device.lines[i].points.size(), 1u);
            EXPECT_LT(device.lines[i].points[0].distanceTo(expected[i]), 1e-9) << i;
        }
    }
}

/// The stage in front of a perspective projection draws a text as the device's geometry behind it shows it.
TEST(PvGiPerspectivePreprocessor, DrawsATextAsTheDeviceGeometryBehindItShowsIt)
{
    GlyphContext context;
    PerspectiveViewport viewport;
    SimplifiedGeometry device;
    device.setPixelSize(1);
    device.draw.setGiContext(&context);
    device.draw.shownThrough = &viewport;
    PvGiPerspectivePreprocessor preprocessor;
    preprocessor.setDrawContext(&device.draw);
    device.draw.output().setDestGeometry(preprocessor);
    preprocessor.setDestGeometry(device);
    PvGiTextStyle style;
    style.setTextSize(2);
    const PvGePoint3d far(5, 7, -9 * PerspectiveViewport::kFocalLength);
    // For no device geometry, the characters.
    device.draw.text(far, kZ, kX, u"abc", true, style);
    EXPECT_FALSE(device.lines.empty());
    EXPECT_GT(device.lines.front().points.size(), 1u);
    device.lines.clear();
    preprocessor.drawTextsFor(&device);
    device.draw.text(far, kZ, kX, u"abc", true, style);
    ASSERT_EQ(device.lines.size(), 4u);
    for (const SimplifiedGeometry::Piece& corner : device.lines)
        EXPECT_EQ(corner.points.size(), 1u);
}

TEST(PvGiConveyorEmbranchment, DrawsATextAsTheDeviceGeometryItIsDrawnForShowsIt)
{
    GlyphContext context;
    PvGiBaseVectorizer vectorizer;
    PvGiConveyorEmbranchment branch;
    RecordingGeometry second;
    SimplifiedGeometry device;
    device.setPixelSize(1);
    device.draw.setGiContext(&context);
    vectorizer.setGiContext(&context);
    vectorizer.setDrawContextFlags(PvGiDrawContextFlag::BranchTextAsGeometry);
    branch.setDrawContext(&vectorizer);
    branch.addSourceNode(vectorizer.output());
    branch.setDestGeometry(device);
    branch.secondOutput().setDestGeometry(second);
    PvGiTextStyle small;
    small.setTextSize(0.2);
    // Drawn for no device geometry, the branch draws the characters.
    vectorizer.text({}, kZ, kX, u"abc", true, small);
    EXPECT_EQ(second.only().kind, RecordingGeometry::Kind::Polygon);
    second.primitives.clear();
    const std::size_t drawnBefore = device.lines.size() + device.triangles.size();
    branch.drawTextsFor(&device);
    vectorizer.text({}, kZ, kX, u"abc", true, small);
    EXPECT_EQ(device.lines.size() + device.triangles.size(), drawnBefore + 4);
    EXPECT_EQ(second.kinds(), std::vector(4, RecordingGeometry::Kind::Polyline));
}

TEST(PvGiGeometrySimplifier, AGlyphKeepsItsCurveAndItsHoleEvenWhenMirrored)
{
    using namespace PvGiOutlinePoint;
    // The cubic is the parabola y = x (6 - x), under which lies an area of 36.
    const Points vertices{{0, 0, 0}, {2, 12, 0}, {4, 12, 0}, {6, 0, 0}, {0, 0, 0},
                          {2, 1, 0}, {4, 1, 0},  {2, 3, 0},  {2, 1, 0}};
    const std::uint8_t kinds[] = {kMoveTo, kBezierTo, kBezierTo, kBezierTo,       kLineTo | kClose,
                                  kMoveTo, kLineTo,   kLineTo,   kLineTo | kClose};
    const std::int32_t contours[] = {5, 0, 1, 2, 3, 4, -4, 5, 6, 7, 8};
    SimplifiedGeometry device(FlatShadedWithWireframe, PvGiFillType::Always);
    device.setUniformDeviation(0.01);
    PvGiXform mirror;
    mirror.setDestGeometry(device);
    mirror.setTransform(PvGeMatrix3d::scaling(PvGeScale3d(-1, 1, 1)));
    mirror.ttfPolyDrawProc({vertices, contours}, kinds);

    EXPECT_NEAR(device.filledArea(), 36 - 2, 0.01);
    EXPECT_EQ(device.lines.at(0).points.size(), 88u) << "0.05 * sqrt(300) / 0.01 makes 87 chords";
    EXPECT_EQ(device.lines.back().points.size(), 4u);
    EXPECT_PV_ERROR(device.ttfPolyDrawProc({vertices, contours}, std::span(kinds).first(8)), PvResult::InvalidIndex);
}

TEST(PvGiGeometrySimplifier, AnImageIsAWhiteFaceBetweenItsHooks)
{
    struct Device : SimplifiedGeometry {
        using SimplifiedGeometry::SimplifiedGeometry;
        std::vector<std::size_t> trianglesAtHooks;
        void beginRasterImage(const PvGiPlacedImage&) override { trianglesAtHooks.push_back(triangles.size()); }
        void endRasterImage() override { trianglesAtHooks.push_back(triangles.size()); }
    };
    const struct {
        std::vector<PvGePoint2d> boundary;
        double area;
        PvGeExtents3d box;
    } cases[] = {
        {{}, 5000, {{0, 0, 0}, {100, 50, 0}}},
        {{{-0.5, -0.5}, {9.5, 19.5}}, 200, {{0, 30, 0}, {10, 50, 0}}},
        {{{0, 0}, {10, 0}, {0, 10}}, 50, {{0.5, 39.5, 0}, {10.5, 49.5, 0}}},
        {{{0, 0}, {10, 10}, {10, 0}, {0, 10}, {0, 0}}, 50, {{0.5, 39.5, 0}, {10.5, 49.5, 0}}},
    };
    const BlankImage image(100, 50), empty(0, 0);
    for (const auto& test : cases) {
        Device device(Wireframe);
        device.draw.rasterImageDc({{}, kX, kY, &empty});
        device.draw.rasterImageDc({{}, kX, kY, &image, test.boundary});
        PvGeExtents3d box;
        for (const auto& triangle : device.triangles) {
            box.addPoints(triangle.points);
            EXPECT_EQ(triangle.traits.color, PvCmEntityColor::fromRgb(0xFFFFFF));
            EXPECT_GT(triangle.areaVector().z, 0);
        }
        EXPECT_EQ(box, test.box);
        EXPECT_DOUBLE_EQ(device.filledArea(), test.area);
        EXPECT_EQ(device.trianglesAtHooks, (std::vector<std::size_t>{0, device.triangles.size()}));
        EXPECT_EQ(device.draw.takenTraits.fillType, PvGiFillType::Never);
        EXPECT_EQ(device.simplifierRenderMode(), Wireframe);
    }
}

} // namespace
