// Drawings of 2D fills at several heights, beside and under 3D faces, seen straight down, from below, tilted and from
// a corner, in the model and through a floating viewport that asks for its hidden lines removed: a plan seen straight
// down hides nothing and keeps its fills, whatever the heights; what holds a face turned from the eye is drawn with its
// hidden lines removed.
#include "app/convert/DrawingFile.h"
#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/hatch/PvDbHatch.h"
#include "kernel/db/tables/views/PvDbViewportTable.h"
#include "kernel/db/tables/views/PvDbViewportTableRecord.h"
#include "kernel/geometry/PvGePoint2d.h"
#include "kernel/geometry/PvGeVector2d.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/PictureInk.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kRed = 1;
constexpr int kBlue = 5;
constexpr std::uint32_t kRedPixel = 0xFF0000;
constexpr std::uint32_t kBluePixel = 0x0000FF;

/// A filled square of the side at that height, corner first; its corners run 0, 1, 3, 2 round it.
std::string solid(double x, double y, double z, double side, int color)
{
    return groups("0|SOLID|8|0|62", color, "100|AcDbEntity|100|AcDbTrace|10", x, 20, y, 30, z, 11, x + side, 21, y, 31,
                  z, 12, x, 22, y + side, 32, z, 13, x + side, 23, y + side, 33, z);
}

/// A solid hatch of a square at that elevation.
std::string solidHatch(double x, double y, double z, double side, int color)
{
    return groups("0|HATCH|8|0|62", color, "100|AcDbEntity|100|AcDbHatch|10|0|20|0|30", z,
                  "210|0|220|0|230|1|2|SOLID|70|1|71|0|91|1|92|3|72|0|73|1|93|4|10", x, 20, y, 10, x + side, 20, y, 10,
                  x + side, 20, y + side, 10, x, 20, y + side, "97|0|75|0|76|1|98|0");
}

std::string circle(double x, double y, double z, double radius, int color)
{
    return groups("0|CIRCLE|8|0|62", color, "100|AcDbEntity|100|AcDbCircle|10", x, 20, y, 30, z, 40, radius);
}

std::string line(const PvGePoint3d& from, const PvGePoint3d& to, int color)
{
    return groups("0|LINE|8|0|62", color, "100|AcDbEntity|100|AcDbLine|10", from.x, 20, from.y, 30, from.z, 11, to.x,
                  21, to.y, 31, to.z);
}

std::string face(const PvGePoint3d (&corners)[4], int color)
{
    std::string text = groups("0|3DFACE|8|0|62", color, "100|AcDbEntity|100|AcDbFace");
    for (int corner = 0; corner < 4; ++corner)
        text += groups(10 + corner, corners[corner].x, 20 + corner, corners[corner].y, 30 + corner, corners[corner].z);
    return text;
}

/// A blue box of six faces, 40 a side unless given, its lowest corner there.
std::string box(double x, double y, double z, double s = 40)
{
    const PvGePoint3d p[] = {{x, y, z},     {x + s, y, z},     {x + s, y + s, z},     {x, y + s, z},
                             {x, y, z + s}, {x + s, y, z + s}, {x + s, y + s, z + s}, {x, y + s, z + s}};
    return face({p[0], p[1], p[2], p[3]}, kBlue) + face({p[4], p[5], p[6], p[7]}, kBlue) +
           face({p[0], p[1], p[5], p[4]}, kBlue) + face({p[1], p[2], p[6], p[5]}, kBlue) +
           face({p[2], p[3], p[7], p[6]}, kBlue) + face({p[3], p[0], p[4], p[7]}, kBlue);
}

/// A wide polyline with a thickness: a closed square ring 40 a side in the plane of the normal, its corner there, in
/// the normal's coordinates, where a normal of -z turns x round.
std::string thickWideSquare(double x, double y, double elevation, double thickness, const PvGeVector3d& normal,
                            int color)
{
    std::string text = groups("0|LWPOLYLINE|8|0|62", color, "100|AcDbEntity|100|AcDbPolyline|90|4|70|1|43|6|38",
                              elevation, 39, thickness);
    constexpr double kCorners[][2] = {{0, 0}, {40, 0}, {40, 40}, {0, 40}};
    for (const auto& [dx, dy] : kCorners)
        text += groups(10, x + dx, 20, y + dy);
    return text + groups(210, normal.x, 220, normal.y, 230, normal.z);
}

/// Red wide polylines that rise from their plan and fall from it, one drawn upside down, beside a blue one that lies
/// flat.
std::string thickWidePolylines()
{
    return thickWideSquare(0, 0, 0, 10, {0, 0, 1}, kRed) + thickWideSquare(-90, 0, 5, 10, {0, 0, -1}, kRed) +
           thickWideSquare(0, 50, 0, -20, {0, 0, 1}, kRed) + thickWideSquare(50, 50, 3, 0, {0, 0, 1}, kBlue);
}

/// Red fills at three heights, a blue circle over one of them and a blue line that climbs across the drawing.
std::string fillsAtSeveralHeights()
{
    return solid(0, 0, 2, 40, kRed) + solidHatch(50, 0, -3, 40, kRed) + circle(20, 20, 6, 10, kBlue) +
           solid(0, 50, 0, 40, kRed) + line({0, 100, 0}, {90, 100, 9}, kBlue);
}

/// A red solid and a red hatch side by side at height 0, under a blue face that spans both at height 10, or that
/// climbs from 10 to 20 across them.
std::string fillsUnderAFace(bool isSlanting)
{
    const double far = isSlanting ? 20 : 10;
    return solid(0, 0, 0, 40, kRed) + solidHatch(50, 0, 0, 40, kRed) +
           face({{-5, -5, 10}, {95, -5, 10}, {95, 45, far}, {-5, 45, far}}, kBlue);
}

/// A red solid, wide polyline and solid hatch side by side in the plane of that normal, in its coordinates.
std::string fillsInThePlaneOf(const PvGeVector3d& normal)
{
    const std::string extrusion = groups(210, normal.x, 220, normal.y, 230, normal.z);
    return solid(0, 0, 0, 40, kRed) + extrusion + solidHatch(50, 0, 0, 40, kRed) + extrusion +
           groups("0|LWPOLYLINE|8|0|62", kRed,
                  "100|AcDbEntity|100|AcDbPolyline|90|2|70|0|43|8|10|0|20|60|10|90|20|60") +
           extrusion;
}

/// The normal of a plan drawn in a plane that leans a little from the world's, and of one that leans far.
const PvGeVector3d kSlightLean = PvGeVector3d(0, 0.1, 0.995).normal();
const PvGeVector3d kSteepLean = PvGeVector3d(0.303, -0.505, 0.808).normal();

/// The fills leaning far, in a block placed by a reference that stretches it unevenly and mirrors it, and by one
/// that leans it back.
std::string leaningFillsInReferences()
{
    return groups("0|INSERT|8|0|100|AcDbEntity|100|AcDbBlockReference|2|F|10|0|20|0|30|0|41|-0.5|42|2|43|1|50|20") +
           groups("0|INSERT|8|0|100|AcDbEntity|100|AcDbBlockReference|2|F|10|100|20|0|30|0|41|1|42|1|43|1|210",
                  -kSteepLean.x, 220, -kSteepLean.y, 230, kSteepLean.z);
}

const double kDegree = std::acos(-1.0) / 180;

struct Case {
    const char* name;
    std::string entities;
    PvGeVector3d viewDirection;
    /// Whether anything in it can hide anything: then hidden lines are removed, and in that picture a fill is a face
    /// like any other, which the hidden-line mode draws in the background's colour inside its edges. A fill of a
    /// plan seen along the z axis that leans from the eye hides nothing that the plan's other fills do not: it covers
    /// what lies under it in the flat mode.
    bool hides;
    std::string blocks = {};
};

void PrintTo(const Case& drawing, std::ostream* out)
{
    *out << drawing.name;
}

class PlanHiddenLines : public testing::TestWithParam<Case>
{
protected:
    /// The model, with the layout's hidden-line plot flag as given, or the sheet through one floating viewport that
    /// looks as the case looks and asks for its hidden lines removed as given; the view saved that way of drawing.
    PvSmartPtr<PvGiRasterImage> picture(bool throughViewport, bool removeHiddenLines,
                                        PvGiRenderMode saved = PvGiRenderMode::Optimized2d)
    {
        const PvDbDatabasePtr drawing =
            readDrawing(host, folder.write("drawing.dxf", dxfFile(GetParam().blocks, GetParam().entities)));
        PvDbObjectId layoutId = pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId());
        if (throughViewport) {
            layoutId = pvDbFindLayoutNamed(*drawing, u"Layout1");
            pvDbSetCurrentLayout(*drawing, layoutId);
            const PvSmartPtr<PvDbViewport> viewport = pvCreate<PvDbViewport>();
            viewport->applyDatabaseDefaults(drawing.get());
            viewport->setCenterPoint({100, 100, 0});
            viewport->setWidth(180);
            viewport->setHeight(180);
            viewport->setViewTarget({45, 50, 0});
            viewport->setViewDirection(GetParam().viewDirection);
            viewport->setViewHeight(160);
            viewport->setHiddenLinesRemoved(removeHiddenLines);
            viewport->setRenderMode(saved);
            layoutId.safeOpenObject<PvDbLayout>()
                ->getBlockTableRecordId()
                .safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)
                ->appendEntity(viewport);
        } else {
            const PvSmartPtr<PvDbViewportTableRecord> active =
                drawing->getViewportTableId()
                    .safeOpenObject<PvDbViewportTable>()
                    ->getActiveViewportId()
                    .safeOpenObject<PvDbViewportTableRecord>(PvDbOpenMode::Write);
            active->setViewDirection(GetParam().viewDirection);
            active->setRenderMode(saved);
        }
        ConversionOptions options;
        options.size = {300, 300};
        options.removeHiddenLines = removeHiddenLines;
        prepareLayoutForExport(*drawing, layoutId, options);
        return renderCurrentLayout(*drawing, options);
    }

    ApplicationHost host;
    TemporaryFolder folder;
};

TEST_P(PlanHiddenLines, AreRemovedOnlyWhereAnythingCanHideAnything)
{
    const PvSmartPtr<PvGiRasterImage> kept = picture(false, false);
    const PvSmartPtr<PvGiRasterImage> removed = picture(false, true);
    const std::size_t keptRed = pixelsOfColor(*kept, kRedPixel);
    ASSERT_GT(keptRed, 2000U) << "the fills";
    if (!GetParam().hides) {
        EXPECT_EQ(pixelsOfColor(*removed, kRedPixel), keptRed);
        EXPECT_EQ(pixelsOfColor(*removed, kBluePixel), pixelsOfColor(*kept, kBluePixel));
        EXPECT_EQ(PictureInk::of(*removed).likeness(PictureInk::of(*kept)), 1.0);
    } else {
        EXPECT_LT(pixelsOfColor(*removed, kRedPixel), keptRed / 2) << "the fills are faces";
    }
}

/// A floating viewport that asks for its hidden lines removed decides as the model does.
TEST_P(PlanHiddenLines, AreRemovedThroughAViewportThatAsksAsInTheModel)
{
    const PvSmartPtr<PvGiRasterImage> kept = picture(true, false);
    const PvSmartPtr<PvGiRasterImage> removed = picture(true, true);
    const std::size_t keptRed = pixelsOfColor(*kept, kRedPixel);
    ASSERT_GT(keptRed, 2000U) << "the fills";
    if (!GetParam().hides)
        EXPECT_EQ(pixelsOfColor(*removed, kRedPixel), keptRed);
    else
        EXPECT_LT(pixelsOfColor(*removed, kRedPixel), keptRed / 2) << "the fills are faces";
}

/// A view that saved shading, with its hidden lines removed, is drawn as the same view saved as a wireframe: a plan
/// in which nothing can hide anything keeps its fills, where the hidden-line mode drew them in the background's
/// colour; the rest hides its lines as the wireframe does.
TEST_P(PlanHiddenLines, AreRemovedFromAViewThatSavedShadingAsFromAWireframe)
{
    for (const bool throughViewport : {false, true}) {
        SCOPED_TRACE(throughViewport ? "through a viewport" : "in the model");
        const PvSmartPtr<PvGiRasterImage> wireframe = picture(throughViewport, true);
        const PvSmartPtr<PvGiRasterImage> shaded = picture(throughViewport, true, PvGiRenderMode::GouraudShaded);
        ASSERT_TRUE(wireframe && shaded);
        EXPECT_EQ(pixelsOfColor(*shaded, kRedPixel), pixelsOfColor(*wireframe, kRedPixel));
        EXPECT_EQ(PictureInk::of(*shaded).likeness(PictureInk::of(*wireframe)), 1.0);
    }
}

const Case kCases[] = {
    {"FillsAtSeveralHeightsFromAbove", fillsAtSeveralHeights(), {0, 0, 1}, false},
    {"FillsAtSeveralHeightsFromBelow", fillsAtSeveralHeights(), {0, 0, -1}, false},
    {"FillsAtSeveralHeightsTiltedADegree", fillsAtSeveralHeights(), {0, -std::sin(kDegree), std::cos(kDegree)}, true},
    {"FillsBesideABoxFromACorner",
     solid(0, 0, 0, 40, kRed) + solidHatch(0, 50, 0, 40, kRed) + box(60, 0, 0),
     {1, -1, 1},
     true},
    {"FillsBesideABoxFromAbove",
     solid(0, 0, 0, 40, kRed) + solidHatch(0, 50, 0, 40, kRed) + box(60, 0, 0),
     {0, 0, 1},
     true},
    {"FillsUnderAFaceSquareToTheView", fillsUnderAFace(false), {0, 0, 1}, false},
    // The sides of a thickness seen along it stand edge on over the outline of its plan.
    {"WidePolylinesWithThicknessFromAbove", thickWidePolylines(), {0, 0, 1}, false},
    {"WidePolylinesWithThicknessFromBelow", thickWidePolylines(), {0, 0, -1}, false},
    {"WidePolylinesWithThicknessTiltedADegree", thickWidePolylines(), {0, -std::sin(kDegree), std::cos(kDegree)}, true},
    {"FillsUnderASlantingFace", fillsUnderAFace(true), {0, 0, 1}, true},
    {"FillsLeaningALittleFromAbove", fillsInThePlaneOf(kSlightLean), {0, 0, 1}, false},
    {"FillsLeaningFarFromAbove", fillsInThePlaneOf(kSteepLean), {0, 0, 1}, false},
    {"FillsLeaningInReferencesFromAbove",
     leaningFillsInReferences(),
     {0, 0, 1},
     false,
     block("F", fillsInThePlaneOf(kSteepLean))},
    // Away from a plan's view, fills that lean from the eye hide as faces do.
    {"FillsLeaningTiltedADegree", fillsInThePlaneOf(kSlightLean), {0, -std::sin(kDegree), std::cos(kDegree)}, true},
    {"FillsLeaningBesideABoxFromAbove", fillsInThePlaneOf(kSlightLean) + box(100, 0, 0), {0, 0, 1}, true},
};

INSTANTIATE_TEST_SUITE_P(Drawings, PlanHiddenLines, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

/// The picture of the model's saved view in the drawing's file, `side` pixels a side, as the options ask.
PvSmartPtr<PvGiRasterImage> savedViewPicture(ApplicationHost& host, const std::filesystem::path& file, int side,
                                             ConversionOptions options)
{
    const PvDbDatabasePtr drawing = readDrawing(host, file);
    options.size = {side, side};
    options.area = ExportArea::LastSavedView;
    prepareLayoutForExport(*drawing, pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId()), options);
    return renderCurrentLayout(*drawing, options);
}

/// A perspective from above, as high as the picture is wide, seen along the thickness of a blue circle beside red fills
/// near the corners of the picture: it draws the drawing as a plan where it places the two ends of the thickness less
/// than half a pixel apart in the picture asked for, and removes its hidden lines where the sides of the thickness show
/// wider. The sides were measured against a view not yet given the picture's size, a pixel across, which placed the
/// ends of every thickness within half a pixel.
TEST(PlanHiddenLinesInPerspective, AreRemovedWhereThePictureShowsTheSidesOfAThickness)
{
    constexpr int kSide = 300;
    const struct {
        double thickness;
        bool hides;
    } cases[] = {{0.5, false}, {50, true}};
    ApplicationHost host;
    const TemporaryFolder folder;
    for (const auto& [thickness, hides] : cases) {
        SCOPED_TRACE(testing::Message() << "a thickness of " << thickness);
        const std::string entities =
            solid(10, 10, 0, 40, kRed) + solid(250, 10, 0, 40, kRed) + solid(10, 250, 0, 40, kRed) +
            solidHatch(250, 250, 0, 40, kRed) +
            groups("0|CIRCLE|8|0|62", kBlue, "100|AcDbEntity|39", thickness, "100|AcDbCircle|10|230|20|150|30|0|40|20");
        const std::filesystem::path file =
            folder.write("drawing.dxf", dxfFile("", entities, perspectiveViewFromAbove(kSide)));
        const auto picture = [&](bool removeHiddenLines) {
            ConversionOptions options;
            options.removeHiddenLines = removeHiddenLines;
            return pixelsOfColor(*savedViewPicture(host, file, kSide, options), kRedPixel);
        };
        const std::size_t keptRed = picture(false);
        ASSERT_GT(keptRed, 4000U) << "the fills";
        if (hides)
            EXPECT_LT(picture(true), keptRed / 2) << "the fills are faces";
        else
            EXPECT_EQ(picture(true), keptRed);
    }
}

/// A perspective from above, as high as the picture is wide, shows the sides of a circle and a line of some thickness
/// beside their outlines away from the middle of the picture: OpenGL, which applies the perspective after the
/// simplifier, draws them as GDI and the software device do, where it left them out as though they stood edge on over
/// the outlines, as they do seen along them in a parallel view.
TEST(ThicknessInPerspective, ShowsItsSidesOnEveryDevice)
{
    constexpr int kSide = 300;
    /// Of a picture as alike as two devices draw it; one that leaves out the sides is two thirds alike.
    constexpr double kLeastLikeness = 0.95;
    ApplicationHost host;
    const TemporaryFolder folder;
    const std::string entities =
        groups("0|CIRCLE|8|0|62", kBlue, "100|AcDbEntity|39|50|100|AcDbCircle|10|230|20|150|30|0|40|20") +
        groups("0|LINE|8|0|62", kBlue, "100|AcDbEntity|39|50|100|AcDbLine|10|30|20|30|30|0|11|100|21|30|31|0");
    const std::filesystem::path file =
        folder.write("drawing.dxf", dxfFile("", entities, perspectiveViewFromAbove(kSide)));
    const auto pictureOn = [&](PvStringView device) {
        ConversionOptions options;
        options.removeHiddenLines = false;
        options.deviceModule = PvString(device);
        return PictureInk::of(*savedViewPicture(host, file, kSide, options));
    };
    const PictureInk software = pictureOn(u"WinBitmap.pvd");
    for (const PvStringView device : {u"WinOpenGL.pvd", u"WinGDI.pvd"})
        EXPECT_GT(pictureOn(device).likeness(software), kLeastLikeness) << PvString(device).toUtf8();
}

/// Fills that lean from a plan seen from above, asked to be drawn with hidden lines removed, are filled alike by every
/// device. OpenGL took the leaning fills for faces that might hide something, and drew every fill of the drawing
/// hollow, where GDI and the software device, which remove no hidden lines in a picture, filled them.
TEST(LeaningFills, AreFilledAlikeOnEveryDevice)
{
    constexpr int kSide = 300;
    /// Of pictures as alike as two devices draw them; the outlines alone are half as alike as the fills.
    constexpr double kLeastLikeness = 0.95;
    ApplicationHost host;
    const TemporaryFolder folder;
    const std::filesystem::path file =
        folder.write("drawing.dxf", dxfFile(block("F", fillsInThePlaneOf(kSteepLean)),
                                            fillsInThePlaneOf(kSlightLean) + leaningFillsInReferences()));
    const auto pictureOn = [&](PvStringView device) {
        const PvDbDatabasePtr drawing = readDrawing(host, file);
        ConversionOptions options;
        options.size = {kSide, kSide};
        options.deviceModule = PvString(device);
        prepareLayoutForExport(*drawing, pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId()), options);
        return PictureInk::of(*renderCurrentLayout(*drawing, options));
    };
    const PictureInk software = pictureOn(u"WinBitmap.pvd");
    for (const PvStringView device : {u"WinOpenGL.pvd", u"WinGDI.pvd"})
        EXPECT_GT(pictureOn(device).likeness(software), kLeastLikeness) << PvString(device).toUtf8();
}

/// A red hatch of a square at height 0 with one family of lines at 45 degrees, `spacing` apart, without dashes.
std::string patternHatch(double x, double y, double side, double spacing)
{
    const double offset = spacing / std::sqrt(2.0);
    return groups("0|HATCH|8|0|62", kRed, "100|AcDbEntity|100|AcDbHatch|10|0|20|0|30|0|210|0|220|0|230|1|2|ANSI31|70|0",
                  "71|0|91|1|92|1|93|4|72|1|10", x, 20, y, 11, x + side, 21, y, "72|1|10", x + side, 20, y, 11,
                  x + side, 21, y + side, "72|1|10", x + side, 20, y + side, 11, x, 21, y + side, "72|1|10", x, 20,
                  y + side, 11, x, 21, y, "97|0|75|0|76|1|52|0|41|1|77|0|78|1|53|45|43|0|44|0|45", -offset, 46, offset,
                  "79|0|98|0");
}

/// A pattern whose lines lie closer together than a pixel shows as the area they cover wherever hidden lines are
/// removed, as where they are kept, with the node cache or without: it was filled in place of its lines, and the
/// hidden-line mode draws such a fill as a face in the background's colour, so that it vanished at the sizes at which
/// its lines crowd a pixel and showed, stroked, at a size just larger, or through the cache, which draws at a finer
/// deviation.
TEST(CrowdedPatternLines, ShowAsTheyCoverWhereHiddenLinesAreRemoved)
{
    constexpr int kSide = 300;
    /// The drawing is 140 units across and shows about two pixels to a unit.
    constexpr double kUnitsPerPixel = 140.0 / kSide;
    /// Of the pixels that the pattern inks where hidden lines are kept: lines two pixels apart ink as many either way,
    /// and lines a fraction of a pixel apart fill the square, where a hollow square inks a tenth of it.
    constexpr double kLeastShare = 0.9;
    ApplicationHost host;
    const TemporaryFolder folder;
    for (const double pixelsApart : {0.2, 0.5, 0.9, 2.0}) {
        const std::filesystem::path file = folder.write(
            "drawing.dxf", dxfFile("", patternHatch(0, 0, 40, pixelsApart * kUnitsPerPixel) + box(100, 0, 0)));
        const auto redPixels = [&](bool removeHiddenLines, bool throughCache) {
            const PvDbDatabasePtr drawing = readDrawing(host, file);
            ConversionOptions options;
            options.size = {kSide, kSide};
            options.removeHiddenLines = removeHiddenLines;
            options.drawsThroughCache = throughCache;
            prepareLayoutForExport(*drawing, pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId()), options);
            return pixelsOfColor(*renderCurrentLayout(*drawing, options), kRedPixel);
        };
        const std::size_t kept = redPixels(false, false);
        ASSERT_GT(kept, 1000U) << "the pattern";
        for (const bool throughCache : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "lines " << pixelsApart << " pixels apart" << (throughCache ? " through the cache" : ""));
            EXPECT_GT(static_cast<double>(redPixels(true, throughCache)), kLeastShare * static_cast<double>(kept));
        }
    }
}

/// A family of pattern lines at `angle` degrees, `spacing` apart, each shifted along by `shift` from the one before, as
/// a hatch files it: its offset in the drawing's axes.
struct PatternFamily {
    double angle;
    double spacing;
    double shift = 0;
    std::vector<double> dashes = {};
};

using Loop = std::vector<PvGePoint2d>;

/// A red hatch at height 0 of closed polyline loops, the first the outer one, in the pattern of those families.
std::string familiesHatch(const std::vector<Loop>& loops, const std::vector<PatternFamily>& families)
{
    // Group 92: a polyline loop, the outer one or an island.
    constexpr int kPolylineLoop = 2, kExternalLoop = 1, kOutermostLoop = 16;
    std::string text = groups("0|HATCH|8|0|62", kRed, "100|AcDbEntity|100|AcDbHatch|10|0|20|0|30|0|210|0|220|0|230|1",
                              "2|FAMILIES|70|0|71|0|91", loops.size());
    for (std::size_t i = 0; i < loops.size(); ++i) {
        text += groups(92, kPolylineLoop | (i == 0 ? kExternalLoop : kOutermostLoop), "72|0|73|1|93", loops[i].size());
        for (const PvGePoint2d& point : loops[i])
            text += groups(10, point.x, 20, point.y);
        text += "97|0|";
    }
    text += groups("75|0|76|1|52|0|41|1|77|0|78", families.size());
    for (const PatternFamily& family : families) {
        const double angle = family.angle * kDegree;
        const PvGeVector2d along(std::cos(angle), std::sin(angle)), across(-along.y, along.x);
        const PvGeVector2d offset = along * family.shift + across * family.spacing;
        text += groups(53, family.angle, "43|0|44|0|45", offset.x, 46, offset.y, 79, family.dashes.size());
        for (const double dash : family.dashes)
            text += groups(49, dash);
    }
    return text + "98|0|";
}

/// A square 60 across, an L of that size with a square island, steps of that size and a disc.
const std::vector<Loop> kSquare = {{{0, 0}, {60, 0}, {60, 60}, {0, 60}}};
const std::vector<Loop> kLWithIsland = {{{0, 0}, {60, 0}, {60, 25}, {25, 25}, {25, 60}, {0, 60}},
                                        {{5, 5}, {15, 5}, {15, 15}, {5, 15}}};
/// Steps 5 wide and a little over 5 high, whose edges lie at every phase of a family of lines along the axes.
std::vector<Loop> staircase()
{
    constexpr int kSteps = 12;
    Loop ring = {{0, 0}, {60, 0}};
    for (int step = 1; step <= kSteps; ++step) {
        const double x = 60 - 5.0 * (step - 1), y = 5.0 * step + 0.037 * step * step;
        ring.insert(ring.end(), {{x, y}, {x - 5, y}});
    }
    return {ring};
}

std::vector<Loop> disc()
{
    Loop ring;
    constexpr int kSides = 64;
    for (int i = 0; i < kSides; ++i) {
        const double angle = i * 360.0 / kSides * kDegree;
        ring.emplace_back(30 + 30 * std::cos(angle), 30 + 30 * std::sin(angle));
    }
    return {ring};
}

/// The pixels that are of that colour in one picture and not in the other, of the same size.
std::size_t pixelsOfColorInOneOnly(const PvGiRasterImage& one, const PvGiRasterImage& other, std::uint32_t rgb)
{
    std::size_t count = 0;
    std::vector<std::uint8_t> oneRow(one.scanLineBytes()), otherRow(other.scanLineBytes());
    const auto isOfColorAt = [&](const std::vector<std::uint8_t>& bgr, std::uint32_t x) {
        return (std::uint32_t{bgr[3 * x + 2]} << 16 | std::uint32_t{bgr[3 * x + 1]} << 8 | bgr[3 * x]) == rgb;
    };
    for (std::uint32_t y = 0; y < one.heightInPixels(); ++y) {
        one.copyScanLines(oneRow, y, 1);
        other.copyScanLines(otherRow, y, 1);
        for (std::uint32_t x = 0; x < one.widthInPixels(); ++x)
            count += isOfColorAt(oneRow, x) != isOfColorAt(otherRow, x);
    }
    return count;
}

/// A pattern of several families whose lines lie closer together than a pixel shows, where hidden lines are removed,
/// inks what every line of it inks, up to the edges of its area: the view stroked one line in so many of the first
/// such family alone, which stopped short of an edge along it, so that a square hatched along its sides, or in courses
/// of bricks, lost the row of pixels that its top edge lit.
TEST(CrowdedPatternFamilies, InkWhatEveryLineInksWhereHiddenLinesAreRemoved)
{
    constexpr int kSide = 400;
    /// The drawing is 100 units across, its hatch under a face and beside a box; its lines lie a fifth of a pixel
    /// apart.
    constexpr double s = 0.05;
    /// Of the pixels that every line inks: where an edge crosses the lines at a slant, the ends of the lines kept light
    /// most of the pixels along it that the others light, all but one in some thousands of the area's pixels; where the
    /// edges run along the axes, or across them, they light the same.
    constexpr double kMostOffAcrossTheLines = 0.001;
    const struct {
        const char* name;
        std::vector<Loop> loops;
        std::vector<PatternFamily> families;
        double mostOff = 0;
    } cases[] = {
        {"one family along the sides", kSquare, {{0, s}}, 0},
        {"courses of long bricks", kSquare, {{0, s}, {90, s, 20 * s, {40 * s, -s / 2}}}, 0},
        {"one family along steps", staircase(), {{0, s}}, 0},
        {"lines crossed at 30 degrees", kLWithIsland, {{30, s}, {120, s}}, 0},
        {"dense lines under coarse dashes", kLWithIsland, {{90, 10 * s, 0, {5 * s, -3 * s}}, {0, s}}, 0},
        {"a disc of lines along the axes", disc(), {{0, s}, {90, s}}, kMostOffAcrossTheLines},
    };
    ApplicationHost host;
    const TemporaryFolder folder;
    const std::string faceAndBox =
        face({{40, 40, 10}, {80, 40, 10}, {80, 80, 10}, {40, 80, 10}}, kBlue) + box(70, 0, 0, 30);
    for (const auto& [name, loops, families, mostOff] : cases) {
        const std::filesystem::path file =
            folder.write("drawing.dxf", dxfFile("", familiesHatch(loops, families) + faceAndBox));
        const auto picture = [&](bool exploded, bool throughCache) {
            const PvDbDatabasePtr drawing = readDrawing(host, file);
            // Exploded, each hatch is every line of its pattern, as a draw at no view's fineness strokes it.
            if (exploded)
                explodeInModel(*drawing,
                               [](const PvDbEntity& entity) { return pvCast<PvDbHatch>(&entity) != nullptr; });
            ConversionOptions options;
            options.size = {kSide, kSide};
            options.drawsThroughCache = throughCache;
            prepareLayoutForExport(*drawing, pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId()), options);
            return renderCurrentLayout(*drawing, options);
        };
        const PvSmartPtr<PvGiRasterImage> everyLine = picture(true, false);
        const auto everyLineRed = static_cast<double>(pixelsOfColor(*everyLine, kRedPixel));
        ASSERT_GT(everyLineRed, 10000) << name;
        for (const bool throughCache : {false, true}) {
            SCOPED_TRACE(testing::Message() << name << (throughCache ? " through the cache" : ""));
            const PvSmartPtr<PvGiRasterImage> hatched = picture(false, throughCache);
            EXPECT_LE(static_cast<double>(pixelsOfColorInOneOnly(*hatched, *everyLine, kRedPixel)),
                      mostOff * everyLineRed);
        }
    }
}
} // namespace
