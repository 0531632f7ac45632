// A saved view that clips at its front and back planes shows what lies between them and nothing else, in the way of
// drawing that it saved: the model's active viewport and a sheet's viewport, in parallel and in perspective, on each
// device; on OpenGL in every shaded mode, on one thread or on four, whose picture is the one thread's to the byte.
#include "app/convert/DrawingFile.h"
#include "app/host/ApplicationHost.h"
#include "devices/bitmap/BitmapModule.h"
#include "devices/gdi/WinGDIModule.h"
#include "devices/opengl/WinOpenGLModule.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/gi/PvGiFlags.h"
#include "kernel/layout/PvDbLayouts.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/RenderedBytes.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <string>

namespace {

/// Square faces of this side, one of each colour number 1 to 6 (red, yellow, green, cyan, blue and magenta), side by
/// side along x, the first at the height of the target less 2.5 and each next one a unit higher.
constexpr int kSquares = 6;
constexpr double kSide = 2;
constexpr double kStep = 3;
constexpr double kLowest = -2.5;
/// Each square is drawn this many times, a hundred-thousandth above the one before, so that the model holds enough
/// faces to be drawn in runs on several threads.
constexpr int kCopies = 100;
constexpr double kCopyRise = 1e-5;
/// The eye looks straight down at the middle of the row, from the length of its direction above it.
constexpr double kTarget[3] = {(kSquares - 1) * kStep / 2 + kSide / 2, kSide / 2, 0};
constexpr double kDirectionLength = 2;
/// The view is this high, and five times as wide, which holds the row in perspective too.
constexpr double kViewHeight = 5;
constexpr double kViewAspect = 5;
/// A square shows where it has at least this many pixels of its colour.
constexpr int kLeastPixels = 20;

/// The bits of the view mode of a viewport table record, group 71, and of a viewport's status, group 90. In a DXF file
/// bit 16 of either marks a front plane that is not at the eye.
enum ViewBits { kPerspective = 1, kFrontClip = 2, kBackClip = 4, kFrontClipNotAtEye = 16 };
/// A viewport's status bit for one that is on.
constexpr int kViewportOn = 0x8000;

struct Planes {
    const char* name;
    int bits;
    /// From the target towards the eye.
    double front = 0, back = 0;
};

std::string squares()
{
    std::string faces;
    for (int copy = 0; copy < kCopies; ++copy) {
        for (int square = 0; square < kSquares; ++square) {
            const double x = square * kStep, z = kLowest + square + copy * kCopyRise;
            faces += groups(0, "3DFACE", 8, 0, 62, square + 1, 100, "AcDbEntity", 100, "AcDbFace", 10, x, 20, 0, 30, z,
                            11, x + kSide, 21, 0, 31, z, 12, x + kSide, 22, kSide, 32, z, 13, x, 23, kSide, 33, z);
        }
    }
    return faces;
}

/// The groups of a view looking straight down at the target, after its centre.
std::string camera(const Planes& planes, PvGiRenderMode mode)
{
    return groups(16, 0, 26, 0, 36, kDirectionLength, 17, kTarget[0], 27, kTarget[1], 37, kTarget[2], 42, 50, 43,
                  planes.front, 44, planes.back, 281, static_cast<int>(mode));
}

/// The model seen through its active viewport.
std::string modelView(const Planes& planes, PvGiRenderMode mode)
{
    const std::string table = groups(0, "TABLE", 2, "VPORT", 70, 1, 0, "VPORT", 100, "AcDbSymbolTableRecord", 100,
                                     "AcDbViewportTableRecord", 2, "*ACTIVE", 70, 0, 10, 0, 20, 0, 11, 1, 21, 1, 12, 0,
                                     22, 0, 40, kViewHeight, 41, kViewAspect, 71, planes.bits) +
                              camera(planes, mode) + groups(0, "ENDTAB");
    return dxfFile({}, squares(), table);
}

/// The model seen through a viewport of the first sheet, that shows as much of it as the model's view does.
std::string sheetView(const Planes& planes, PvGiRenderMode mode)
{
    constexpr double kHeight = 50, kWidth = kHeight * kViewAspect;
    const std::string sheet = groups(0, "VIEWPORT", 8, 0, 67, 1, 100, "AcDbEntity", 100, "AcDbViewport", 10, kWidth / 2,
                                     20, kHeight / 2, 30, 0, 40, kWidth + 10, 41, kHeight + 10, 68, 1, 69, 1);
    const std::string viewport =
        groups(0, "VIEWPORT", 8, 0, 67, 1, 100, "AcDbEntity", 100, "AcDbViewport", 10, kWidth / 2, 20, kHeight / 2, 30,
               0, 40, kWidth, 41, kHeight, 68, 2, 69, 2, 12, 0, 22, 0, 45, kViewHeight, 90, kViewportOn | planes.bits) +
        camera(planes, mode);
    return dxfFile({}, squares() + sheet + viewport);
}

/// Which squares lie between the planes that are on. A front plane at the eye lies the length of the direction
/// before the target of a parallel view; a perspective view shows nothing nearer than its eye all the same.
std::array<bool, kSquares> squaresBetween(const Planes& planes)
{
    constexpr double kNowhere = std::numeric_limits<double>::infinity();
    const bool isPerspective = planes.bits & kPerspective;
    const double atEye = isPerspective ? kNowhere : kDirectionLength;
    const double front = !(planes.bits & kFrontClip)        ? kNowhere
                         : planes.bits & kFrontClipNotAtEye ? planes.front
                                                            : atEye;
    const double back = planes.bits & kBackClip ? planes.back : -kNowhere;
    std::array<bool, kSquares> between{};
    for (int square = 0; square < kSquares; ++square) {
        const double height = kLowest + square;
        between[square] = height >= back && height <= front;
    }
    return between;
}

/// Which squares show their colour, shaded or not: a pixel counts for the colour whose channels are its bright ones.
std::array<bool, kSquares> squaresShown(const RenderedBytes& picture)
{
    // Red, green and blue of each colour number 1 to 6, by whether each is bright.
    constexpr std::array<std::array<bool, 3>, kSquares> kChannels = {{{true, false, false},
                                                                      {true, true, false},
                                                                      {false, true, false},
                                                                      {false, true, true},
                                                                      {false, false, true},
                                                                      {true, false, true}}};
    constexpr int kDarkest = 64;
    std::array<int, kSquares> pixels{};
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t* pixel = &picture.bytes[y * picture.scanLineBytes + x * picture.bytesPerPixel];
            const int red = pixel[2], green = pixel[1], blue = pixel[0];
            const int brightest = std::max({red, green, blue});
            if (brightest < kDarkest)
                continue;
            const std::array<bool, 3> bright = {2 * red > brightest, 2 * green > brightest, 2 * blue > brightest};
            const auto colour = std::ranges::find(kChannels, bright);
            if (colour != kChannels.end())
                ++pixels[colour - kChannels.begin()];
        }
    }
    std::array<bool, kSquares> shown{};
    for (int square = 0; square < kSquares; ++square)
        shown[square] = pixels[square] >= kLeastPixels;
    return shown;
}

std::string listed(const std::array<bool, kSquares>& squares)
{
    std::string list;
    for (int square = 0; square < kSquares; ++square)
        list += squares[square] ? char('1' + square) : '.';
    return list;
}

/// The layout of the drawing drawn as saved, hidden lines kept, on the device and threads.
RenderedBytes drawn(const std::filesystem::path& file, bool onSheet, PvStringView device, int threads)
{
    ApplicationHost host;
    host.setThreadCount(threads);
    const PvDbDatabasePtr drawing = readDrawing(host, file);
    ConversionOptions options;
    options.size = {500, 100};
    options.removeHiddenLines = false;
    options.deviceModule = PvString(device);
    options.threads = threads;
    const PvDbObjectId layoutId =
        onSheet ? pvDbFindLayoutNamed(*drawing, u"Layout1") : pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId());
    return renderLayoutBytes(*drawing, layoutId, options);
}

} // namespace

TEST(ClippingPlanes, KeepWhatLiesBetweenThemShadedOnEachDeviceAndThread)
{
    const Planes kPlanes[] = {
        {"the front plane", kFrontClip | kFrontClipNotAtEye, 1.0},
        {"the back plane", kBackClip, 0, -2.0},
        {"both planes", kFrontClip | kFrontClipNotAtEye | kBackClip, 1.0, -2.0},
        {"the front plane at the eye", kFrontClip | kBackClip, 1.0, -2.0},
        {"a front plane behind the back one", kFrontClip | kFrontClipNotAtEye | kBackClip, -2.2, -1.0},
    };
    constexpr PvGiRenderMode kShaded[] = {PvGiRenderMode::FlatShaded, PvGiRenderMode::GouraudShaded,
                                          PvGiRenderMode::FlatShadedWithWireframe,
                                          PvGiRenderMode::GouraudShadedWithWireframe};
    const TemporaryFolder folder;
    for (const bool onSheet : {false, true}) {
        for (const bool isPerspective : {false, true}) {
            for (Planes planes : kPlanes) {
                planes.bits |= isPerspective ? kPerspective : 0;
                const std::string between = listed(squaresBetween(planes));
                for (const PvGiRenderMode mode : kShaded) {
                    SCOPED_TRACE(testing::Message() << (onSheet ? "a sheet's viewport, " : "the model's view, ")
                                                    << (isPerspective ? "in perspective, " : "parallel, ")
                                                    << planes.name << ", mode " << static_cast<int>(mode));
                    const std::filesystem::path file =
                        folder.write("clipped.dxf", onSheet ? sheetView(planes, mode) : modelView(planes, mode));
                    const RenderedBytes alone = drawn(file, onSheet, WinOpenGLModule::kName, 1);
                    EXPECT_EQ(listed(squaresShown(alone)), between);
                    const RenderedBytes spread = drawn(file, onSheet, WinOpenGLModule::kName, 4);
                    if (!onSheet) {
                        EXPECT_GE(spread.threadsSeen, 2U);
                    }
                    EXPECT_TRUE(alone.bytes == spread.bytes);
                    // The other devices draw the shaded modes as wireframe, the one way for all.
                    if (mode != PvGiRenderMode::GouraudShaded)
                        continue;
                    for (const PvStringView device : {WinGDIModule::kName, BitmapModule::kName}) {
                        SCOPED_TRACE(PvString(device).toUtf8());
                        EXPECT_EQ(listed(squaresShown(drawn(file, onSheet, device, 1))), between);
                    }
                }
            }
        }
    }
}
