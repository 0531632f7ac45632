// A square seen in a saved perspective, fitted: from every side, through every lens, from a target on the drawing, far
// before or behind it or beside it, with the front plane at the eye, tiny and huge, each device shows all of it, its
// corners and the middles of its near and far edges, from as near as the lens lets it see them.
#include "app/convert/DrawingFile.h"
#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/layout/PvDbLayouts.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/PictureInk.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace {

constexpr int kPictureSide = 400;

/// The colours of the markers, by their colour numbers 1 to 6: red, yellow, green, cyan, blue and magenta.
constexpr std::array<std::uint32_t, 6> kMarkerColours = {0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x0000FF, 0xFF00FF};

/// A square of this side from the origin, with a marker of its own colour at each corner and at the middle of the
/// edges along x: three rings a hundredth of a side apart.
std::string markedSquare(double side)
{
    const double corners[][2] = {{0, 0}, {side, 0}, {side, side}, {0, side}};
    std::string entities;
    for (int corner = 0; corner < 4; ++corner) {
        const double* from = corners[corner];
        const double* to = corners[(corner + 1) % 4];
        entities += groups(0, "LINE", 8, 0, 100, "AcDbEntity", 100, "AcDbLine", 10, from[0], 20, from[1], 30, 0, 11,
                           to[0], 21, to[1], 31, 0);
    }
    const double marks[][2] = {{0, 0}, {side, 0}, {side, side}, {0, side}, {side / 2, 0}, {side / 2, side}};
    for (std::size_t mark = 0; mark < kMarkerColours.size(); ++mark) {
        for (const double share : {0.01, 0.02, 0.03})
            entities += groups(0, "CIRCLE", 8, 0, 62, mark + 1, 100, "AcDbEntity", 100, "AcDbCircle", 10,
                               marks[mark][0], 20, marks[mark][1], 30, 0, 40, side * share);
    }
    return entities;
}

/// Bits of the view mode, group 71.
enum ViewMode { kPerspective = 1, kFrontClip = 2, kBackClip = 4, kFrontClipNotAtEye = 16 };

struct SavedView {
    const char* name;
    double direction[3];
    double lens = 50;
    /// The target, in sides of the square from its middle.
    double target[3] = {0, 0, 0};
    /// The view's height, in sides.
    double height = 1;
    int mode = kPerspective;
    /// The clipping planes, in sides from the target along the direction.
    double front = 0, back = 0;
    /// The field's width over its height, group 41.
    double aspect = 1;
};

std::string activeView(const SavedView& view, double side)
{
    return groups(0, "TABLE", 2, "VPORT", 70, 1, 0, "VPORT", 100, "AcDbSymbolTableRecord", 100,
                  "AcDbViewportTableRecord", 2, "*ACTIVE", 70, 0, 10, 0, 20, 0, 11, 1, 21, 1, 12, 0, 22, 0, 16,
                  view.direction[0], 26, view.direction[1], 36, view.direction[2], 17, side * (0.5 + view.target[0]),
                  27, side * (0.5 + view.target[1]), 37, side * view.target[2], 40, side * view.height, 41, view.aspect,
                  42, view.lens, 43, side * view.front, 44, side * view.back, 71, view.mode, 0, "ENDTAB");
}

/// The columns and rows that the ink spans, as shares of the picture's width and height.
std::array<double, 2> inkSpan(const PictureInk& ink)
{
    int left = ink.width, right = -1, bottom = ink.height, top = -1;
    for (int y = 0; y < ink.height; ++y) {
        for (int x = 0; x < ink.width; ++x) {
            if (ink.at(x, y)) {
                left = std::min(left, x), right = std::max(right, x);
                bottom = std::min(bottom, y), top = std::max(top, y);
            }
        }
    }
    return {double(right - left + 1) / ink.width, double(top - bottom + 1) / ink.height};
}

} // namespace

TEST(PerspectiveFit, ShowsAllOfTheDrawingFromAsNearAsTheLensLets)
{
    const SavedView kViews[] = {
        {"along (0, -1, 1)", {0, -1, 1}},
        {"through a 10 mm lens", {0, -1, 1}, 10},
        {"through a 24 mm lens", {0, -1, 1}, 24},
        {"through a 200 mm lens", {0, -1, 1}, 200},
        {"from the corner of +x +y +z", {1, 1, 1}},
        {"from the corner of -x +y -z", {-1, 1, -1}},
        {"from the corner of +x -y -z", {1, -1, -1}},
        {"from the corner of -x -y +z", {-1, -1, 1}},
        {"at a target on the near corner", {0, -1, 1}, 50, {-0.5, -0.5, 0}},
        // The target far before the drawing: the eye of the fit lies behind the plane across the line of sight through
        // it, which cannot then hold the target.
        {"at a target far before it", {0, -1, 1}, 50, {0, -5, 5}},
        {"at a target far behind it", {0, -1, 1}, 50, {0, 5, -5}},
        {"at a target beside it", {0, -1, 1}, 50, {4, 0, 0}},
        {"in a field a twentieth of it", {0, -1, 1}, 50, {0, 0, 0}, 0.05},
        {"in a field twenty times it", {0, -1, 1}, 50, {0, 0, 0}, 20},
        // A front plane at the eye of a direction a unit long, a fraction of the drawing, cut it at the target.
        {"with the front plane at the eye", {0, -1, 1}, 50, {0, 0, 0}, 1, kPerspective | kFrontClip, 0.1},
        {"between planes beyond it",
         {0, -1, 1},
         50,
         {0, 0, 0},
         1,
         kPerspective | kFrontClip | kFrontClipNotAtEye | kBackClip,
         2,
         -2},
        // A field of no width or height has no proportions to keep: the drawing's are taken. A width below zero
        // counts as its size.
        {"in a field of no width", {0, -1, 1}, 50, {0, 0, 0}, 1, kPerspective, 0, 0, 0},
        {"in a field of a width below zero", {0, -1, 1}, 50, {0, 0, 0}, 1, kPerspective, 0, 0, -1},
        {"in a field of no height", {0, -1, 1}, 50, {0, 0, 0}, 0},
    };
    // Ink spans all but a few pixels of the picture across one way: the edges of the view touch the drawing. The fit
    // sees the corners of the box of the drawing, which through a lens of 10 mm lie some way outside it.
    constexpr double kTightSpan = 0.95;
    const TemporaryFolder folder;
    ApplicationHost host;
    for (const PvStringView device : {u"WinOpenGL.pvd", u"WinGDI.pvd", u"WinBitmap.pvd"}) {
        for (const double side : {400.0, 1e-3, 1e6}) {
            for (const SavedView& view : kViews) {
                SCOPED_TRACE(testing::Message()
                             << view.name << ", of side " << side << ", on " << PvString(device).toUtf8());
                ConversionOptions options;
                options.size = {kPictureSide, kPictureSide};
                options.deviceModule = PvString(device);
                options.area = ExportArea::ZoomFit;
                const PvDbDatabasePtr drawing = readDrawing(
                    host, folder.write("drawing.dxf", dxfFile("", markedSquare(side), activeView(view, side))));
                prepareLayoutForExport(*drawing, pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId()), options);
                const PvSmartPtr<PvGiRasterImage> picture = renderCurrentLayout(*drawing, options);
                for (std::size_t mark = 0; mark < kMarkerColours.size(); ++mark)
                    EXPECT_GT(pixelsOfColor(*picture, kMarkerColours[mark]), 0u) << "marker " << mark + 1;
                const auto [across, up] = inkSpan(PictureInk::of(*picture));
                EXPECT_GE(std::max(across, up), kTightSpan);
            }
        }
    }
}

namespace {

constexpr std::uint32_t kRedPixel = 0xFF0000;

/// A box 8 wide, 2 deep and 4 high, a solid with a thickness from y = 0 to 2, standing on a red line along y at height
/// 0 that runs `reach` each way, or only the line's stretches before and behind the box.
std::string lineUnderABox(double reach, bool leavesOutTheStretchUnderIt)
{
    std::string entities = groups(0, "SOLID", 8, 0, 62, 2, 100, "AcDbEntity", 39, 4, 100, "AcDbTrace", 10, -4, 20, 0,
                                  30, 0, 11, 4, 21, 0, 31, 0, 12, -4, 22, 2, 32, 0, 13, 4, 23, 2, 33, 0);
    const auto line = [&](double from, double to) {
        entities += groups(0, "LINE", 8, 0, 62, 1, 100, "AcDbEntity", 100, "AcDbLine", 10, 0, 20, from, 30, 0, 11, 0,
                           21, to, 31, 0);
    };
    if (leavesOutTheStretchUnderIt) {
        line(-reach, 0);
        line(2, reach);
    } else {
        line(-reach, reach);
    }
    return entities;
}

} // namespace

/// Seen in perspective from above its front, the box hides the stretch of the line that runs under it, however far the
/// line reaches. A line that passed under the eye and on behind it took OpenGL's near plane to a millionth of the
/// lens's length from the eye, which gave the box and the line about the target one depth, and showed the line through
/// the box.
TEST(PerspectiveDepth, KeepsWhatLiesBeforeTheTargetApartFromWhatLiesBehindIt)
{
    const SavedView view{"from above the front", {0, -1, 0.3}, 50, {-0.5, -0.5, 0}, 20};
    const TemporaryFolder folder;
    ApplicationHost host;
    ConversionOptions options;
    options.size = {kPictureSide, kPictureSide};
    options.area = ExportArea::LastSavedView;
    options.removeHiddenLines = true;
    const auto redPixels = [&](double reach, bool leavesOutTheStretchUnderIt) {
        const PvDbDatabasePtr drawing =
            readDrawing(host, folder.write("drawing.dxf", dxfFile("", lineUnderABox(reach, leavesOutTheStretchUnderIt),
                                                                  activeView(view, 1))));
        prepareLayoutForExport(*drawing, pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId()), options);
        return pixelsOfColor(*renderCurrentLayout(*drawing, options), kRedPixel);
    };
    // The box's front edge may take a pixel of the line either way.
    constexpr std::size_t kEdgePixels = 2;
    for (const double reach : {10.0, 1000.0}) {
        SCOPED_TRACE(testing::Message() << "the line reaching " << reach << " each way");
        const std::size_t beside = redPixels(reach, true);
        EXPECT_GT(beside, 50u);
        EXPECT_LE(redPixels(reach, false), beside + kEdgePixels);
    }
}
