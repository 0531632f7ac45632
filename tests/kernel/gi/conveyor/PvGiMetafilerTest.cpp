#include "kernel/gi/conveyor/PvGiMetafiler.h"

#include "kernel/geometry/curves/PvGeEllipArc3d.h"
#include "kernel/geometry/splines/PvGeNurbCurve3d.h"

#include "kernel/gi/raster/PvGiMemoryImage.h"
#include "kernel/gi/vectorizer/PvGiBaseVectorizer.h"
#include "kernel/runtime/PvScopeExit.h"
#include "tests/kernel/gi/RecordingGeometry.h"

#include <gmock/gmock.h>

#include <functional>
#include <numbers>

namespace {

using Points = std::vector<PvGePoint3d>;
const Points kLine{{0, 0, 0}, {1, 0, 0}};
const PvGeVector3d kZ = PvGeVector3d::kZAxis;

/// The records of a metafile in short: P2 a run of two polylines, C a circle, S a shell, A a run of shells, I an image,
/// G a polygon, B the whole set of traits for ByBlock, T another trait record.
std::string shorthand(const PvGiGeometryMetafile& metafile)
{
    std::string kinds;
    for (const PvGiGeometryMetafile::Record* r = metafile.firstRecord(); r; r = r->next()) {
        if (const auto* run = dynamic_cast<const RecPolylineArray*>(r))
            kinds += "P" + std::to_string(run->polylineCount());
        else if (dynamic_cast<const RecCircle*>(r))
            kinds += "C";
        else if (dynamic_cast<const RecShell*>(r))
            kinds += "S";
        else if (dynamic_cast<const RecShellArray*>(r))
            kinds += "A";
        else if (dynamic_cast<const RecRasterImage*>(r))
            kinds += "I";
        else if (dynamic_cast<const RecPolygon*>(r))
            kinds += "G";
        else if (dynamic_cast<const RecByLayerTraits*>(r))
            kinds += "B";
        else
            kinds += "T";
        kinds += ' ';
    }
    return kinds;
}

/// Records each primitive with the colour its context's traits had then.
struct ColorGeometry : RecordingGeometry {
    PvGiSubEntityTraits* traits = nullptr;
    std::vector<PvCmEntityColor> colors;

    void polylineProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal, const PvGeVector3d* extrusion,
                      PvGiMarker marker) override
    {
        RecordingGeometry::polylineProc(points, normal, extrusion, marker);
        colors.push_back(traits->trueColor());
    }
    void shellProc(const PvGiShell& shell) override
    {
        RecordingGeometry::shellProc(shell);
        colors.push_back(traits->trueColor());
    }
};

class Metafiler : public testing::Test
{
protected:
    PvGiMetafiler metafiler;
    PvGiBaseVectorizer context;
    PvSmartPtr<PvGiGeometryMetafile> metafile = pvCreate<PvGiGeometryMetafile>();

    void SetUp() override
    {
        metafiler.setDrawContext(&context);
        metafiler.setMetafile(metafile);
    }
    /// Ends the recording and plays it.
    ColorGeometry played()
    {
        metafiler.setMetafile(nullptr);
        ColorGeometry geometry;
        geometry.traits = &context;
        context.resetTraitsData();
        metafile->play(geometry, context);
        return geometry;
    }
};

TEST_F(Metafiler, MergesRunsOfLikePolylinesIntoOneRecord)
{
    PvGiConveyorGeometry& input = metafiler;
    input.polylineProc(kLine, &kZ, nullptr, 3);
    input.polylineProc(Points{{2, 0, 0}, {3, 0, 0}, {4, 1, 0}}, &kZ, nullptr, 3);
    input.polylineProc(Points{}, &kZ);
    input.polylineProc(kLine, &kZ, nullptr, 4);
    input.circleProc({}, 1, kZ);
    input.polylineProc(kLine);
    input.xlineProc({}, PvGeVector3d::kXAxis);
    input.rayProc({}, PvGeVector3d::kXAxis);
    input.polygonProc(Points{});
    metafiler.setMetafile(nullptr);

    EXPECT_EQ(shorthand(*metafile), "P2 P1 C P1 ");
    const ColorGeometry geometry = played();
    ASSERT_EQ(geometry.primitives.size(), 5u);
    EXPECT_EQ(geometry.primitives[1].points.size(), 3u);
    EXPECT_EQ(geometry.primitives[1].baseMarker, 3);
    EXPECT_EQ(geometry.primitives[2].baseMarker, 4);
}

TEST_F(Metafiler, RecordsTraitsOnlyWhenGeometryFollowsAndKeepsHatchStrokesOneRun)
{
    PvGiSubEntityTraitsData red;
    red.color = PvCmEntityColor::fromIndex(1);
    red.drawFlags = PvGiDrawFlag::HatchStrokes;
    PvGiSubEntityTraitsData blue = red;
    blue.color = PvCmEntityColor::fromIndex(5);

    ASSERT_TRUE(metafiler.setTraits(red));
    metafiler.polylineProc(kLine);
    metafiler.setTraits(red);
    metafiler.polylineProc(kLine);
    metafiler.setTraits(blue);
    metafiler.setTraits(blue);
    metafiler.polylineProc(kLine);
    PvGiSubEntityTraitsData plainBlue = blue;
    plainBlue.drawFlags = {};
    metafiler.setTraits(plainBlue);
    metafiler.polylineProc(kLine);

    metafiler.setMetafile(nullptr);
    EXPECT_EQ(shorthand(*metafile), "T P2 T P1 T P1 ");
    const ColorGeometry geometry = played();
    EXPECT_EQ(geometry.colors, (std::vector{red.color, red.color, blue.color, blue.color}));
    EXPECT_FALSE(metafiler.setTraits(red)) << "no metafile to record into";
}

/// The test of whether hatch strokes stay one run sees a new fill plane or secondary colour first; the recording
/// that follows records it all the same.
TEST_F(Metafiler, RecordsAFillPlaneOrSecondaryColourThatChangesBetweenHatchStrokes)
{
    PvGiSubEntityTraitsData strokes;
    strokes.drawFlags = PvGiDrawFlag::HatchStrokes;
    const PvGeVector3d tilted = PvGeVector3d(0, 1, 1).normal();
    const PvCmEntityColor green = PvCmEntityColor::fromIndex(3);
    const struct {
        const char* name;
        std::function<void()> change;
        std::function<bool()> played;
    } cases[] = {
        {"fill plane", [&] { context.setFillPlane(&tilted); },
         [&] { return context.fillPlane() && *context.fillPlane() == tilted; }},
        {"secondary colour",
         [&] {
             context.setDrawFlags(PvGiDrawFlag::SecondaryColorFill);
             context.setSecondaryTrueColor(green);
         },
         [&] { return context.secondaryTrueColor() == green; }},
    };
    const auto forget = [&] {
        context.resetTraitsData();
        context.setFillPlane(nullptr);
        context.setSecondaryTrueColor({});
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        forget();
        metafile = pvCreate<PvGiGeometryMetafile>();
        metafiler.setMetafile(metafile);
        metafiler.setTraits(strokes);
        metafiler.polylineProc(kLine);
        test.change();
        metafiler.setTraits(strokes);
        metafiler.polylineProc(kLine);
        metafiler.setMetafile(nullptr);

        EXPECT_EQ(shorthand(*metafile), "T P1 T P1 ");
        forget();
        metafile->play(PvGiEmptyGeometry::instance(), context);
        EXPECT_TRUE(test.played());
    }
}

TEST_F(Metafiler, RecordsTheTraitsAgainAfterAShellWithColoursOfItsOwn)
{
    PvGiSubEntityTraitsData green;
    green.color = PvCmEntityColor::fromIndex(3);
    const Points square{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const std::int32_t faces[] = {4, 0, 1, 2, 3};
    const std::uint16_t colors[] = {1};
    const PvGiFaceAttributes faceData{.colors = colors};

    metafiler.setTraits(green);
    metafiler.shellProc({.vertices = square, .faceList = faces, .faceData = &faceData});
    metafiler.setTraits(green);
    metafiler.polylineProc(kLine);
    metafiler.setTraits(green);
    metafiler.polylineProc(kLine);
    metafiler.setMetafile(nullptr);
    EXPECT_EQ(shorthand(*metafile), "T B S T P1 P1 ") << "the colour is repeated once after the shell, not twice";
}

/// A context that answers the metafiler as a device's view does: with the traits of the moment, and, when `byBlock`
/// is set, those that ByBlock stands for.
struct AnsweringContext : PvGiBaseVectorizer {
    PvGiMetafiler* metafiler = nullptr;
    const PvGiSubEntityTraitsData* byBlock = nullptr;
    PvGiSubEntityTraits playedByBlock;
    void onTraitsModified() override
    {
        if (metafiler && metafiler->metafile())
            byBlock ? metafiler->takeContextTraits(byBlock) : metafiler->takeContextTraits();
    }
    PvGiSubEntityTraits* playbackByBlockTraits() override { return &playedByBlock; }
};

/// Before a shell with colours of its own, the traits that its ByBlock colours stand for are recorded, and play into
/// the traits the player keeps for ByBlock. A view that has none to give records none, and then its traits need not
/// be repeated after the shell.
TEST(MetafilerByBlock, RecordsWhatByBlockStandsForBeforeAShellWithColoursOfItsOwn)
{
    const Points square{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const std::int32_t faces[] = {4, 0, 1, 2, 3};
    const std::uint16_t colors[] = {0};
    const PvGiFaceAttributes faceData{.colors = colors};
    PvGiSubEntityTraitsData red;
    red.color = PvCmEntityColor::fromIndex(1);

    for (const bool answersWithByBlock : {true, false}) {
        SCOPED_TRACE(answersWithByBlock ? "with traits for ByBlock" : "without");
        PvGiMetafiler metafiler;
        AnsweringContext context;
        context.metafiler = &metafiler;
        context.byBlock = answersWithByBlock ? &red : nullptr;
        const auto metafile = pvCreate<PvGiGeometryMetafile>();
        metafiler.setDrawContext(&context);
        metafiler.setMetafile(metafile);
        metafiler.takeContextTraits();
        metafiler.shellProc({.vertices = square, .faceList = faces, .faceData = &faceData});
        metafiler.takeContextTraits();
        metafiler.polylineProc(kLine);
        metafiler.setMetafile(nullptr);

        EXPECT_EQ(shorthand(*metafile), answersWithByBlock ? "T B S T P1 " : "T S P1 ");
        metafile->play(PvGiEmptyGeometry::instance(), context);
        EXPECT_EQ(context.playedByBlock.trueColor(),
                  answersWithByBlock ? red.color : PvGiSubEntityTraits().trueColor());
    }
}

/// A spline that the view that records holds only part of is recorded as its samples, which keep within the
/// deviation asked where that view shows it: a circle of a radius of 5,000 seen through a window a unit across on its
/// rim, cut to 0.01 there where its whole asks for a hundred-thousandth of its size, 0.1. Without the window it is
/// recorded as the samples of the whole. Either way its play samples nothing.
TEST_F(Metafiler, RecordsASplineAsItsSamplesFineWhereTheViewThatRecordsItShowsIt)
{
    constexpr double kRadius = 5000;
    constexpr double kAsked = 0.01;
    const PvGeExtents2d window({kRadius - 0.5, -0.5}, {kRadius + 0.5, 0.5});
    const PvGeNurbCurve3d circle(PvGeEllipArc3d({}, PvGeVector3d::kXAxis, PvGeVector3d::kYAxis, kRadius, kRadius));
    /// The most that a chord that reaches the window strays from the circle: its sagitta at its middle.
    const auto strayInWindow = [&](const std::vector<PvGePoint3d>& points) {
        double most = 0;
        for (std::size_t i = 1; i < points.size(); ++i) {
            PvGeExtents2d chord;
            chord.addPoint(points[i - 1].convert2d());
            chord.addPoint(points[i].convert2d());
            if (!chord.isDisjoint(window))
                most = std::max(most, kRadius - (points[i - 1] + (points[i] - points[i - 1]) / 2).asVector().length());
        }
        return most;
    };
    metafiler.setDeviation(PvGiDeviationTable{kAsked, kAsked, kAsked, kAsked, kAsked});
    for (const bool seesPart : {true, false}) {
        SCOPED_TRACE(seesPart ? "seen through the window" : "without a window");
        metafile->clear();
        metafiler.setMetafile(metafile);
        metafiler.setWindowOfView(seesPart ? std::optional(PvGiSamplingWindow{.inTargetPlane = window}) : std::nullopt);
        metafiler.nurbsProc(circle);
        metafiler.setMetafile(nullptr);
        EXPECT_EQ(shorthand(*metafile), "P1 ");
        const ColorGeometry geometry = played();
        ASSERT_EQ(geometry.kinds(), std::vector{RecordedPrimitive::Kind::Polyline});
        if (seesPart)
            EXPECT_LE(strayInWindow(geometry.only().points), kAsked);
        else
            EXPECT_GT(strayInWindow(geometry.only().points), 2 * kAsked);
    }
}

TEST_F(Metafiler, GivesAnImageFourCornersForTwoAndForNone)
{
    auto image = pvCreate<PvGiMemoryImage>(PvGiMemoryImage::Format{.width = 4, .height = 2});
    const std::array corners{PvGePoint2d(0, 0), PvGePoint2d(3, 1)};
    metafiler.rasterImageProc(
        {.u = PvGeVector3d::kXAxis, .v = PvGeVector3d::kYAxis, .image = image.get(), .boundary = corners});
    metafiler.rasterImageProc({.u = PvGeVector3d::kXAxis, .v = PvGeVector3d::kYAxis, .image = image.get()});
    const ColorGeometry geometry = played();
    ASSERT_EQ(geometry.primitives.size(), 2u);
    EXPECT_EQ(geometry.primitives[0].boundary,
              (std::vector{PvGePoint2d(0, 0), PvGePoint2d(0, 1), PvGePoint2d(3, 1), PvGePoint2d(3, 0)}));
    EXPECT_EQ(geometry.primitives[1].boundary, (std::vector{PvGePoint2d(-0.5, -0.5), PvGePoint2d(-0.5, 1.5),
                                                            PvGePoint2d(3.5, 1.5), PvGePoint2d(3.5, -0.5)}));
}

/// Stands for the conversion module: it answers an image of 1 by 1 pixel and remembers what it was asked.
struct AdjustingConverter final : PvRasterConvertPE {
    PvGiRasterConversion asked;
    int conversions = 0;

    PvSmartPtr<PvGiRasterImage> convertImage(const PvGiRasterImage&, const PvGiRasterConversion& conversion,
                                             const PvGiRasterImage&) override
    {
        asked = conversion;
        ++conversions;
        return pvCreate<PvGiMemoryImage>(PvGiMemoryImage::Format{.width = 1, .height = 1});
    }
};

/// Takes what an image is played with.
struct ImageGeometry : PvGiEmptyGeometry {
    std::vector<PvGiPlacedImage> images;
    void rasterImageProc(const PvGiPlacedImage& image) override { images.push_back(image); }
};

/// An image whose brightness, contrast or fade change it is recorded adjusted, and plays as it then is: at brightness
/// and contrast 50 and fade 0. Two-colour images, neutral ones, and any image without a conversion keep their values.
TEST_F(Metafiler, StoresAnImageAdjustedByItsBrightnessContrastAndFadeAndPlaysItNeutral)
{
    auto converter = pvCreate<AdjustingConverter>();
    const PvRxClass* imageClass = PvGiMemoryImage::classDescriptor();
    imageClass->addExtension(PvRasterConvertPE::classDescriptor(), converter);
    const PvScopeExit detach([&] { imageClass->removeExtension(PvRasterConvertPE::classDescriptor()); });
    auto colored = pvCreate<PvGiMemoryImage>(PvGiMemoryImage::Format{.width = 4, .height = 2, .bitsPerPixel = 24});
    auto twoColors = pvCreate<PvGiMemoryImage>(PvGiMemoryImage::Format{.width = 4, .height = 2, .bitsPerPixel = 1});
    const PvGiPlacedImage brighter{.image = colored.get(), .brightness = 70.0, .contrast = 40.0, .fade = 10.0};
    metafiler.rasterImageProc(brighter);
    metafiler.rasterImageProc({.image = colored.get()});
    metafiler.rasterImageProc({.image = twoColors.get(), .brightness = 70.0});
    metafiler.setMetafile(nullptr);

    ImageGeometry geometry;
    metafile->play(geometry, context);
    ASSERT_EQ(geometry.images.size(), 3U);
    EXPECT_EQ(converter->conversions, 1);
    EXPECT_TRUE(converter->asked.adjust);
    EXPECT_EQ(converter->asked.brightness, 70.0);
    EXPECT_EQ(converter->asked.contrast, 40.0);
    EXPECT_EQ(converter->asked.fade, 10.0);
    const PvGiPlacedImage& adjusted = geometry.images[0];
    EXPECT_EQ(adjusted.image->widthInPixels(), 1U) << "the converted image";
    EXPECT_EQ(std::tuple(adjusted.brightness, adjusted.contrast, adjusted.fade), std::tuple(50.0, 50.0, 0.0));
    EXPECT_EQ(geometry.images[1].image, colored.get());
    EXPECT_EQ(geometry.images[2].image, twoColors.get());
    EXPECT_EQ(geometry.images[2].brightness, 70.0) << "two colours are coloured by the device";
}

TEST_F(Metafiler, KeepsTheValuesOfAnImageThatNothingCanAdjust)
{
    auto image = pvCreate<PvGiMemoryImage>(PvGiMemoryImage::Format{.width = 4, .height = 2, .bitsPerPixel = 24});
    metafiler.rasterImageProc({.image = image.get(), .brightness = 70.0});
    metafiler.setMetafile(nullptr);
    ImageGeometry geometry;
    metafile->play(geometry, context);
    ASSERT_EQ(geometry.images.size(), 1U);
    EXPECT_EQ(geometry.images[0].image, image.get());
    EXPECT_EQ(geometry.images[0].brightness, 70.0);
}

/// A view that shows one drawing unit as `pixels` device units.
struct ScaledViewport : PvGiViewport {
    double pixels = 1.0;
    std::optional<PvGeMatrix3d> getWorldToDeviceTransform() const override { return PvGeMatrix3d::scaling(pixels); }
};

struct ViewContext : PvGiBaseVectorizer {
    ScaledViewport scaled;
    const PvGiViewport& viewport() const override { return scaled; }
};

TEST_F(Metafiler, MergesSimpleShellsIntoRunsThatPlayAsOneQuadWhenTooSmallToSee)
{
    const Points square{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const Points far{{10, 10, 0}, {12, 10, 0}, {12, 11, 0}};
    const std::int32_t quad[] = {4, 0, 1, 2, 3};
    const std::int32_t triangle[] = {3, 0, 1, 2};
    const PvGeVector3d normals[] = {kZ};
    const PvGiFaceAttributes withNormals{.normals = normals};
    const std::uint16_t colors[] = {2};
    const PvGiFaceAttributes withColors{.colors = colors};
    const std::uint8_t kinds[] = {PvGiOutlinePoint::kMoveTo, PvGiOutlinePoint::kLineTo, PvGiOutlinePoint::kLineTo};

    ViewContext view;
    metafiler.setDrawContext(&view);
    metafiler.setExtentsMode(PvGiExtentsMode::World);
    metafiler.polylineProc(kLine);
    metafiler.shellProc({.vertices = square, .faceList = quad, .faceData = &withNormals});
    metafiler.ttfPolyDrawProc({.vertices = far, .faceList = triangle}, kinds);
    metafiler.shellProc({.vertices = square, .faceList = quad, .faceData = &withColors});
    metafiler.ttfPolyDrawProc({.vertices = far, .faceList = triangle}, kinds);
    metafiler.polylineProc(kLine);
    metafiler.setMetafile(nullptr);
    EXPECT_EQ(shorthand(*metafile), "P1 A S A P1 ") << "the coloured shell stands alone";

    const auto* run = dynamic_cast<const RecShellArray*>(metafile->firstRecord()->next());
    ASSERT_TRUE(run);
    EXPECT_EQ(run->worldExtents(), PvGeExtents3d(PvGePoint3d(0, 0, 0), PvGePoint3d(12, 11, 0)));

    struct OutlineGeometry : RecordingGeometry {
        std::size_t outlines = 0;
        std::size_t shellsWithNormals = 0;
        void shellProc(const PvGiShell& shell) override
        {
            RecordingGeometry::shellProc(shell);
            shellsWithNormals += shell.faceData && !shell.faceData->normals.empty();
        }
        void ttfPolyDrawProc(const PvGiShell& outline, std::span<const std::uint8_t>) override
        {
            ++outlines;
            RecordingGeometry::shellProc(outline);
        }
    };
    OutlineGeometry seen;
    view.scaled.pixels = 1.0;
    run->play(seen, view);
    ASSERT_EQ(seen.primitives.size(), 2u) << "12 by 11 device units: every shell";
    EXPECT_EQ(seen.outlines, 1u);
    EXPECT_EQ(seen.shellsWithNormals, 1u);
    EXPECT_EQ(seen.primitives[1].points, far);

    OutlineGeometry tiny;
    view.scaled.pixels = 0.3;
    run->play(tiny, view);
    ASSERT_EQ(tiny.primitives.size(), 1u) << "3.6 by 3.3 device units: one quad";
    EXPECT_EQ(tiny.primitives[0].points, (Points{{0, 0, 0}, {0, 11, 0}, {12, 11, 0}, {12, 0, 0}}));
    EXPECT_EQ(tiny.primitives[0].faceList, (std::vector<std::int32_t>{4, 0, 1, 2, 3}));
}

/// A glyph keeps the triangles that its font cut it into: played, the stages after the recording cut its faces as the
/// font did, however it is placed, as they do a glyph drawn at once. A glyph without them plays as a shell.
TEST_F(Metafiler, AGlyphPlaysWithTheTrianglesOfItsFontInARunOfShells)
{
    // A square with a square hole in its middle, which the font's triangles cover too, and a triangle.
    const Points ring{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {4, 4, 0}, {4, 6, 0}, {6, 6, 0}, {6, 4, 0}};
    const std::int32_t ringFaces[] = {4, 0, 1, 2, 3, -4, 4, 5, 6, 7, 3, 0, 1, 2};
    const PvGiGlyphTriangles::Face cutFaces[] = {{.faceListOffset = 0, .firstTriangle = 0, .triangleCount = 2},
                                                 {.faceListOffset = 10, .firstTriangle = 2, .triangleCount = 1}};
    const std::array<std::int32_t, 3> cut[] = {{0, 1, 2}, {0, 2, 3}, {0, 1, 2}};
    const std::int32_t triangle[] = {3, 0, 1, 2};

    metafiler.glyphProc({.vertices = ring, .faceList = ringFaces}, {.faces = cutFaces, .triangles = cut});
    metafiler.shellProc({.vertices = ring, .faceList = triangle});
    metafiler.glyphProc({.vertices = ring, .faceList = triangle}, {});
    metafiler.glyphProc({.vertices = ring, .faceList = ringFaces}, {.faces = cutFaces, .triangles = cut});
    metafiler.setMetafile(nullptr);
    EXPECT_EQ(shorthand(*metafile), "A ");

    struct GlyphGeometry : RecordingGeometry {
        std::vector<std::vector<PvGiGlyphTriangles::Face>> faces;
        std::vector<std::vector<std::array<std::int32_t, 3>>> triangles;
        void glyphProc(const PvGiShell& outline, const PvGiGlyphTriangles& cut) override
        {
            RecordingGeometry::shellProc(outline);
            faces.emplace_back(cut.faces.begin(), cut.faces.end());
            triangles.emplace_back(cut.triangles.begin(), cut.triangles.end());
        }
    };
    GlyphGeometry seen;
    metafile->play(seen, context);
    ASSERT_EQ(seen.primitives.size(), 4u);
    ASSERT_EQ(seen.faces.size(), 2u) << "the shell and the glyph without triangles play as shells";
    for (std::size_t glyph = 0; glyph < 2; ++glyph) {
        EXPECT_EQ(seen.triangles[glyph], std::vector(std::begin(cut), std::end(cut)));
        ASSERT_EQ(seen.faces[glyph].size(), std::size(cutFaces));
        for (std::size_t face = 0; face < std::size(cutFaces); ++face) {
            EXPECT_EQ(seen.faces[glyph][face].faceListOffset, cutFaces[face].faceListOffset);
            EXPECT_EQ(seen.faces[glyph][face].firstTriangle, cutFaces[face].firstTriangle);
            EXPECT_EQ(seen.faces[glyph][face].triangleCount, cutFaces[face].triangleCount);
        }
    }
    EXPECT_EQ(seen.primitives[3].points, ring);
    EXPECT_EQ(seen.primitives[3].faceList, std::vector(std::begin(ringFaces), std::end(ringFaces)));
}

/// A fill's edges say only which of them are seen, those that bound it: such a shell is still a simple one, which
/// joins a run and plays them back; edges of colours of their own keep a shell apart.
TEST_F(Metafiler, AShellWhoseEdgesOnlySayWhichAreSeenJoinsARunAndPlaysThemBack)
{
    const Points square{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    const std::int32_t twoTriangles[] = {3, 0, 1, 2, 3, 0, 2, 3};
    using enum PvGiVisibility;
    const PvGiVisibility seen[] = {Visible, Visible, Invisible, Invisible, Visible, Visible};
    const PvGiEdgeAttributes fillEdges{.visibility = seen};
    const std::uint16_t colors[] = {1, 2, 3, 4, 5, 6};
    const PvGiEdgeAttributes colouredEdges{.colors = colors};

    ViewContext view;
    metafiler.setDrawContext(&view);
    metafiler.setExtentsMode(PvGiExtentsMode::World);
    metafiler.shellProc({.vertices = square, .faceList = twoTriangles, .edgeData = &fillEdges});
    metafiler.shellProc({.vertices = square, .faceList = twoTriangles});
    metafiler.shellProc({.vertices = square, .faceList = twoTriangles, .edgeData = &colouredEdges});
    metafiler.setMetafile(nullptr);
    EXPECT_EQ(shorthand(*metafile), "A S ");

    struct EdgeGeometry : RecordingGeometry {
        std::vector<std::vector<PvGiVisibility>> visibility;
        void shellProc(const PvGiShell& shell) override
        {
            RecordingGeometry::shellProc(shell);
            visibility.emplace_back();
            if (shell.edgeData)
                visibility.back().assign(shell.edgeData->visibility.begin(), shell.edgeData->visibility.end());
        }
    };
    EdgeGeometry played;
    view.scaled.pixels = 1.0;
    metafile->firstRecord()->play(played, view);
    ASSERT_EQ(played.visibility.size(), 2u);
    EXPECT_EQ(played.visibility[0], std::vector(std::begin(seen), std::end(seen)));
    EXPECT_TRUE(played.visibility[1].empty()) << "a shell that said nothing of its edges";
}

/// Eye space turned against the world, and a device that shows an eye unit as `pixels` device units, from the eye
/// along Z in perspective where `focalLength` is not 0.
struct TurnedViewport : PvGiViewport {
    PvGeMatrix3d eyeToWorld;
    double pixels = 1.0;
    double focalLength = 0.0;

    PvGeMatrix3d getEyeToWorldTransform() const override { return eyeToWorld; }
    PvGeMatrix3d getWorldToEyeTransform() const override { return eyeToWorld.inverse(); }
    std::optional<PvGeMatrix3d> getWorldToDeviceTransform() const override
    {
        PvGeMatrix3d perspective;
        if (focalLength != 0.0)
            perspective(3, 2) = -1.0 / focalLength;
        return PvGeMatrix3d::scaling(pixels) * perspective * getWorldToEyeTransform();
    }
};

/// Plays recordings placed in the world by `placement`.
struct PlacingContext : PvGiBaseVectorizer {
    TurnedViewport turned;
    PvGeMatrix3d placement;
    const PvGiViewport& viewport() const override { return turned; }
    PvGeMatrix3d playbackPlacement() const override { return placement; }
};

/// A run recorded in eye space is measured where it plays, as the view and the placement show it, by the box of its
/// vertices; where it plays as one quad, the quad is that box, in eye space, as the shells were. Placed, the box is
/// that of the vertices as the placement lays them in the eye, and the quad goes back to where the shells arrived: a
/// turned reference to a block draws the quad of a recording of its own.
TEST_F(Metafiler, ARunOfShellsInEyeSpaceIsMeasuredAndBoxedByItsOwnBoxWhereItPlays)
{
    const PvGeMatrix3d mirrored = PvGeMatrix3d::scaling({-1, 1, 1});
    const PvGeMatrix3d turned30 = PvGeMatrix3d::rotation(std::numbers::pi / 6, kZ);
    const PvGeMatrix3d turned45 = PvGeMatrix3d::rotation(std::numbers::pi / 4, kZ);
    struct Case {
        const char* name;
        PvGeMatrix3d eyeToWorld;
        double pixels;
        double focalLength;
        PvGeMatrix3d placement;
        /// The depth of the run in eye space.
        double z;
        bool isOneQuad;
    };
    // The run covers 3 by 2 eye units; a box about it turned 30 degrees would cover 3.6 by 3.2, and 45 degrees 3.5 a
    // side, so that a box taken through the world, and back, would grow to 4.9 by 4.6 and to 5 a side.
    const Case cases[] = {
        {"seen as it lies, a pixel a unit", {}, 1.0, 0, {}, 0, true},
        {"turned 45 degrees against the world, a pixel a unit", turned45, 1.0, 0, {}, 0, true},
        {"turned 30 degrees, 1.5 pixels a unit: 4.5 by 3", turned30, 1.5, 0, {}, 0, true},
        {"mirrored and turned 30 degrees, 1.5 pixels a unit", mirrored * turned30, 1.5, 0, {}, 0, true},
        {"turned 45 degrees, 2.5 pixels a unit: 7.5 by 5", turned45, 2.5, 0, {}, 0, false},
        {"placed 10 times as large", {}, 1.0, 0, PvGeMatrix3d::scaling(10), 0, false},
        {"placed mirrored and turned, at a tenth of its size, 10 pixels a unit",
         {},
         10.0,
         0,
         PvGeMatrix3d::scaling(0.1) * mirrored * turned45,
         0,
         true},
        // Turned 30 degrees, the vertices reach from x -1 to 2.6 and y 0 to 2.37, where the corners of their box would
        // reach to y 3.23.
        {"placed turned 30 degrees, 1.5 pixels a unit: 5.4 by 3.5, a box about its box 5.4 by 4.8",
         {},
         1.5,
         0,
         turned30,
         0,
         true},
        {"in perspective half way to the eye, which shows it twice as large: 9 by 6", {}, 1.5, 10.0, {}, 5.0, false},
        {"in perspective, as far behind the target as the eye is before it: 4.5 by 3", {}, 3.0, 10.0, {}, -10.0, true},
        {"in perspective, reaching behind the eye", {}, 1.0, 10.0, {}, 9.0, false},
    };
    const std::int32_t triangle[] = {3, 0, 1, 2};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double far = c.z + (c.z == 9.0 ? 2.0 : 0.0);
        const Points lower{{0, 0, c.z}, {3, 0, c.z}, {3, 1, c.z}};
        const Points upper{{0, 0, c.z}, {1, 2, far}, {0, 2, far}};
        PlacingContext view;
        view.turned.eyeToWorld = c.eyeToWorld;
        view.turned.pixels = c.pixels;
        view.turned.focalLength = c.focalLength;
        view.placement = c.placement;
        PvGiMetafiler recorder;
        const PvSmartPtr<PvGiGeometryMetafile> recording = pvCreate<PvGiGeometryMetafile>();
        recorder.setDrawContext(&view);
        recorder.setExtentsMode(PvGiExtentsMode::Eye);
        recorder.setMetafile(recording);
        recorder.shellProc({.vertices = lower, .faceList = triangle});
        recorder.shellProc({.vertices = upper, .faceList = triangle});
        recorder.setMetafile(nullptr);
        ASSERT_EQ(shorthand(*recording), "A ");

        RecordingGeometry seen;
        recording->play(seen, view);
        if (!c.isOneQuad) {
            EXPECT_EQ(seen.primitives.size(), 2u) << "every shell";
            continue;
        }
        if (seen.primitives.size() != 1u) {
            ADD_FAILURE() << "every shell, where one quad was expected";
            continue;
        }
        if (c.placement.isIdentity()) {
            EXPECT_EQ(seen.primitives[0].points, (Points{{0, 0, c.z}, {0, 2, c.z}, {3, 2, far}, {3, 0, far}}));
            continue;
        }
        const PvGeMatrix3d arrivedToEye = c.eyeToWorld.inverse() * c.placement * c.eyeToWorld;
        PvGeExtents3d placed(PvGePoint3d(1e20, 1e20, 1e20), PvGePoint3d(-1e20, -1e20, -1e20));
        for (const Points* shell : {&lower, &upper})
            for (const PvGePoint3d& vertex : *shell)
                placed.addPoint(arrivedToEye * vertex);
        const PvGePoint3d lo = placed.minPoint(), hi = placed.maxPoint();
        const Points box{{lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}};
        ASSERT_EQ(seen.primitives[0].points.size(), box.size());
        for (std::size_t corner = 0; corner < box.size(); ++corner)
            EXPECT_TRUE((arrivedToEye * seen.primitives[0].points[corner]).isEqualTo(box[corner]))
                << "corner " << corner;
    }
}

} // namespace
