// Lines and circles far below a pixel, thin or of a lineweight that makes them dots of its width, light the same
// pixels on every device, wherever in a pixel they lie off the ties that each device's rounding breaks its own way.
#include "app/convert/ConversionOptions.h"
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
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

/// The picture's side, in pixels. The drawing's extents span as many units less one: a unit is a pixel and a whole
/// number of units the middle of one.
constexpr int kSide = 400;
constexpr double kReach = kSide - 1;
/// Each case about the middle of its own cell of this many pixels a side.
constexpr int kPitch = 20;
constexpr int kCellsPerRow = 18;

using Pixel = std::pair<int, int>;

struct Point {
    double x, y;
};

/// Sizes of the detail, in pixels.
constexpr double kSizes[] = {1e-2, 1e-4, 1e-6};
/// Where each case lies off the middle of its pixel: nowhere near a tie of any device.
constexpr Point kOffsets[] = {{0.13, -0.41}, {0.3, 0.2}, {-0.27, 0.36}, {0.44, -0.07}};
/// Lineweights in hundredths of a millimetre, none for a thin line.
constexpr std::optional<int> kWeights[] = {std::nullopt, 30, 50, 100, 140};

std::string lineweight(std::optional<int> weight)
{
    return weight ? groups(370, *weight) : std::string();
}

std::string line(Point from, Point to, std::optional<int> weight = {})
{
    return groups(0, "LINE", 8, 0) + lineweight(weight) +
           groups(100, "AcDbEntity", 100, "AcDbLine", 10, from.x, 20, from.y, 30, 0, 11, to.x, 21, to.y, 31, 0);
}

std::string circle(Point middle, double radius, std::optional<int> weight)
{
    return groups(0, "CIRCLE", 8, 0) + lineweight(weight) +
           groups(100, "AcDbEntity", 100, "AcDbCircle", 10, middle.x, 20, middle.y, 30, 0, 40, radius);
}

/// Every size, offset and weight, as a line along x and as a circle, each about the middle of its own cell.
std::string family()
{
    std::string entities = line({0, 0}, {kReach, 0}) + line({0, 0}, {0, kReach});
    int cell = 0;
    const auto next = [&](Point offset) {
        const Point middle{kPitch + (cell % kCellsPerRow) * kPitch + offset.x,
                           kPitch + (cell / kCellsPerRow) * kPitch + offset.y};
        ++cell;
        return middle;
    };
    for (const double size : kSizes) {
        for (const Point& offset : kOffsets) {
            for (const std::optional<int> weight : kWeights) {
                const Point middle = next(offset);
                entities += line({middle.x - size / 2, middle.y}, {middle.x + size / 2, middle.y}, weight);
                entities += circle(next(offset), size / 2, weight);
            }
        }
    }
    return entities;
}

/// The pixels in another colour than the picture's upper right corner, by cell.
std::map<int, std::set<Pixel>> litPixels(const PvGiRasterImage& picture)
{
    std::map<int, std::set<Pixel>> lit;
    for (const auto& [x, y] : pixelsOffBackground(picture)) {
        const int column = (x + kPitch / 2) / kPitch - 1;
        const int row = (y + kPitch / 2) / kPitch - 1;
        lit[row * kCellsPerRow + column].emplace(x, y);
    }
    return lit;
}

/// Of 120 lines and circles from a hundredth to a millionth of a pixel, thin or 0.30 to 1.40 mm wide, OpenGL lit 148
/// pixels apart from the software device: a wide circle whose points its floats held as one drew nothing, and the
/// polygons of its round dots cut inside their circles by up to 0.08 of their radius, where a pixel's middle lay.
TEST(SubpixelDetail, LightsThePixelsOfTheSoftwareDeviceOnEveryDevice)
{
    ApplicationHost host;
    const TemporaryFolder folder;
    const std::filesystem::path file = folder.write("detail.dxf", dxfFile("", family()));
    const PvDbDatabasePtr drawing = readDrawing(host, file);
    std::map<PvString, std::map<int, std::set<Pixel>>> lit;
    for (const PvStringView device : {u"WinBitmap.pvd", u"WinOpenGL.pvd", u"WinGDI.pvd"}) {
        ConversionOptions options;
        options.size = {kSide, kSide};
        options.deviceModule = PvString(device);
        options.lineweights = true;
        prepareLayoutForExport(*drawing, pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId()), options);
        const PvSmartPtr<PvGiRasterImage> picture = renderCurrentLayout(*drawing, options);
        ASSERT_EQ(picture->widthInPixels(), std::uint32_t{kSide});
        lit[PvString(device)] = litPixels(*picture);
    }
    const std::map<int, std::set<Pixel>>& software = lit[PvString(u"WinBitmap.pvd")];
    EXPECT_EQ(software.size(), std::size(kSizes) * std::size(kOffsets) * std::size(kWeights) * 2);
    for (const PvStringView device : {u"WinOpenGL.pvd", u"WinGDI.pvd"}) {
        SCOPED_TRACE(PvString(device).toUtf8());
        std::size_t unlike = 0;
        for (const auto& [cell, pixels] : software) {
            const std::set<Pixel>& drawn = lit[PvString(device)][cell];
            std::vector<Pixel> apart;
            std::ranges::set_symmetric_difference(drawn, pixels, std::back_inserter(apart));
            EXPECT_TRUE(apart.empty()) << "cell " << cell << ": " << drawn.size() << " pixels lit, the software device "
                                       << pixels.size();
            unlike += apart.size();
        }
        EXPECT_EQ(unlike, 0U) << "pixels lit on one device alone";
        EXPECT_EQ(lit[PvString(device)].size(), software.size());
    }
}

} // namespace
