// Drawings that their fit lays on the boundaries of pixels: a picture of an even size has its middle between two rows
// and two columns, and what runs through the middle of a drawing that is symmetric about it lies there, exactly or a
// writer's round-off either side. The two devices that place points on their pixels themselves, in double, GDI and
// the software device, draw each pixel for pixel alike.
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/RecordingObserver.h"
#include "tests/support/TemporaryFolder.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int kPictureSide = 400;
/// The drawing reaches this far from its middle, the origin, each way.
constexpr double kReach = 10;
/// What a writer's own transforms leave of a zero, as files hold it.
constexpr double kRoundOff = 1e-12;

std::string line(double x1, double y1, double x2, double y2)
{
    return groups(0, "LINE", 8, 0, 100, "AcDbEntity", 100, "AcDbLine", 10, x1, 20, y1, 30, 0, 11, x2, 21, y2, 31, 0);
}

/// The square that holds the drawing to its size, about the origin.
std::string frame()
{
    return line(-kReach, -kReach, kReach, -kReach) + line(kReach, -kReach, kReach, kReach) +
           line(kReach, kReach, -kReach, kReach) + line(-kReach, kReach, -kReach, -kReach);
}

/// A polyline across the middle whose vertices lie a round-off above it, below it or on it in turn.
std::string polylineAcross()
{
    constexpr int kVertices = 21;
    const double offsets[] = {kRoundOff, -kRoundOff, 0.0};
    std::string vertices;
    for (int i = 0; i < kVertices; ++i)
        vertices += groups(10, -kReach + 2 * kReach * i / (kVertices - 1), 20, offsets[i % std::size(offsets)]);
    return groups(0, "LWPOLYLINE", 8, 0, 100, "AcDbEntity", 100, "AcDbPolyline", 90, kVertices, 70, 0) + vertices;
}

/// A circle about the middle in a plane that the view looks along, so that it shows as a line across the middle.
std::string circleSeenEdgeOn()
{
    return groups(0, "CIRCLE", 8, 0, 100, "AcDbEntity", 100, "AcDbCircle", 10, 0, 20, 0, 30, 0, 40, kReach / 2, 210, 0,
                  220, 1, 230, 0);
}

struct Family {
    const char* name;
    std::string entities;
};

std::vector<Family> families()
{
    return {
        {"a line across the middle", line(-kReach, 0, kReach, 0)},
        {"a line up the middle", line(0, -kReach, 0, kReach)},
        {"a polyline across the middle, its vertices a round-off off it", polylineAcross()},
        {"a circle about the middle seen edge on", circleSeenEdgeOn()},
        {"a point in the middle", groups(0, "POINT", 8, 0, 100, "AcDbEntity", 100, "AcDbPoint", 10, 0, 20, 0, 30, 0)},
    };
}

/// Every pixel of the model's picture of the drawing of these entities in the frame, on that device.
std::vector<std::uint32_t> pictureOn(const TemporaryFolder& folder, const std::string& entities, PvStringView device)
{
    ConversionOptions options;
    options.size = {kPictureSide, kPictureSide};
    options.deviceModule = PvString(device);
    const RecordingObserver heard = convertInto(folder, "drawing.dxf", dxfFile("", frame() + entities), options);
    EXPECT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
    const LoadedPicture picture(folder.path() / "out" / "drawing-Model.bmp");
    EXPECT_EQ(picture.width(), kPictureSide);
    EXPECT_EQ(picture.height(), kPictureSide);
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            pixels.push_back(picture.pixel(x, y));
    }
    return pixels;
}

std::ptrdiff_t inkOf(const std::vector<std::uint32_t>& pixels)
{
    constexpr std::uint32_t kWhite = 0xFFFFFF;
    return std::ranges::count_if(pixels, [](std::uint32_t pixel) { return pixel != kWhite; });
}

TEST(PixelBoundaryFamilies, GdiAndTheSoftwareDeviceDrawWhatLiesOnTheMiddleOfAnEvenPictureAlike)
{
    const TemporaryFolder folder;
    const std::ptrdiff_t frameInk = inkOf(pictureOn(folder, "", u"WinGDI.pvd"));
    for (const Family& family : families()) {
        SCOPED_TRACE(family.name);
        const std::vector<std::uint32_t> gdi = pictureOn(folder, family.entities, u"WinGDI.pvd");
        const std::vector<std::uint32_t> software = pictureOn(folder, family.entities, u"WinBitmap.pvd");
        EXPECT_GT(inkOf(gdi), frameInk);
        EXPECT_TRUE(software == gdi);
    }
}

} // namespace
