// Points, and solids too small to cover the middle of any pixel, which each device draws as the point at their
// middle, light the pixel that holds that point on every device: one that lies half way between two pixels lights the
// one to the right, or the one below, drawn of their own or as a block's recording placed turned or mirrored, through
// the node cache and without it.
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
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

/// The picture's side, in pixels. The drawing's extents span as many units less one: a unit is a pixel and a whole
/// number of units the middle of one.
constexpr int kSide = 400;
constexpr double kReach = kSide - 1;

using Pixel = std::pair<int, int>;

struct Point {
    double x, y;
};

/// Where each case lies against the pixels: on a corner, half way between two across or up, on a middle, and a 256th
/// of a pixel off those.
constexpr double kSubpixel = 1.0 / 256;
constexpr Point kOffsets[] = {
    {0.5, 0.5},
    {0.5, 0},
    {0, 0.5},
    {0, 0},
    {-0.5, -0.5},
    {0.5 + kSubpixel, 0.5},
    {0.5 - kSubpixel, 0.5 + kSubpixel},
    {0.5, 0.5 - kSubpixel},
    {kSubpixel, -0.5 + kSubpixel},
};

/// Sides of solid squares, none of which covers the middle of a pixel wherever it lies.
constexpr double kSolidSides[] = {0.01, 0.27, 0.6};

/// Where a placement puts a point of its block, and back.
struct Placing {
    const char* name;
    Placement placement;
    Point (*toBlock)(Point);
};

const Placing kPlacings[] = {
    {"as recorded", {}, [](Point p) { return p; }},
    {"turned a right angle",
     {.x = kReach, .rotation = 90},
     [](Point p) {
         return Point{p.y, kReach - p.x};
     }},
    {"turned half round",
     {.x = kReach, .y = kReach, .rotation = 180},
     [](Point p) {
         return Point{kReach - p.x, kReach - p.y};
     }},
    {"mirrored",
     {.x = kReach, .xScale = -1},
     [](Point p) {
         return Point{kReach - p.x, p.y};
     }},
};

std::string line(double x1, double y1, double x2, double y2)
{
    return groups(0, "LINE", 8, 0, 100, "AcDbEntity", 100, "AcDbLine", 10, x1, 20, y1, 30, 0, 11, x2, 21, y2, 31, 0);
}

std::string point(Point at)
{
    return groups(0, "POINT", 8, 0, 100, "AcDbEntity", 100, "AcDbPoint", 10, at.x, 20, at.y, 30, 0);
}

std::string solidSquare(Point middle, double side, Point (*toBlock)(Point))
{
    const double half = side / 2;
    const Point a = toBlock({middle.x - half, middle.y - half});
    const Point b = toBlock({middle.x + half, middle.y - half});
    const Point c = toBlock({middle.x - half, middle.y + half});
    const Point d = toBlock({middle.x + half, middle.y + half});
    return groups(0, "SOLID", 8, 0, 100, "AcDbEntity", 100, "AcDbTrace", 10, a.x, 20, a.y, 30, 0, 11, b.x, 21, b.y, 31,
                  0, 12, c.x, 22, c.y, 32, 0, 13, d.x, 23, d.y, 33, 0);
}

/// The pixel that holds a point of the drawing, a tie going to the right and down, by column and row from the lower
/// left.
Pixel pixelHolding(Point at)
{
    return {static_cast<int>(std::floor(at.x + 0.5)), static_cast<int>(std::ceil(at.y - 0.5))};
}

struct Cases {
    std::string entities;
    std::set<Pixel> lit;
};

/// Each case about the middle of its own cell of ten pixels, from (40, 40) on.
Cases cases(bool withSolids, Point (*toBlock)(Point))
{
    constexpr double kPitch = 10;
    constexpr double kFirst = 40;
    Cases all;
    int cell = 0;
    const auto next = [&](Point offset) {
        const Point middle{kFirst + (cell % 30) * kPitch + offset.x, kFirst + (cell / 30) * kPitch + offset.y};
        ++cell;
        all.lit.insert(pixelHolding(middle));
        return middle;
    };
    for (const Point& offset : kOffsets) {
        all.entities += point(toBlock(next(offset)));
        if (!withSolids)
            continue;
        for (const double side : kSolidSides)
            all.entities += solidSquare(next(offset), side, toBlock);
    }
    return all;
}

TEST(SubpixelPoints, LightThePixelThatHoldsThemOnEveryDeviceHoweverPlaced)
{
    ApplicationHost host;
    const TemporaryFolder folder;
    const std::string extents = line(0, 0, kReach, 0) + line(0, 0, 0, kReach);
    const struct {
        PvStringView name;
        bool drawsSolids;
    } kDevices[] = {{u"WinOpenGL.pvd", true}, {u"WinGDI.pvd", true}, {u"WinBitmap.pvd", false}};
    for (const auto& [device, drawsSolids] : kDevices) {
        SCOPED_TRACE(PvString(device).toUtf8());
        for (const Placing& placing : kPlacings) {
            SCOPED_TRACE(placing.name);
            const Cases drawn = cases(drawsSolids, placing.toBlock);
            const std::filesystem::path file = folder.write(
                "points.dxf", dxfFile(block("P", drawn.entities), extents + insert("P", placing.placement)));
            const PvDbDatabasePtr drawing = readDrawing(host, file);
            for (const bool throughCache : {false, true}) {
                SCOPED_TRACE(throughCache ? "through the cache" : "without the cache");
                ConversionOptions options;
                options.size = {kSide, kSide};
                options.deviceModule = PvString(device);
                options.drawsThroughCache = throughCache;
                options.sharesBlocks = true;
                prepareLayoutForExport(*drawing, pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId()), options);
                const PvSmartPtr<PvGiRasterImage> picture = renderCurrentLayout(*drawing, options);
                ASSERT_EQ(picture->widthInPixels(), std::uint32_t{kSide});
                const std::set<Pixel> lit = pixelsOffBackground(*picture);
                std::vector<Pixel> missed, stray;
                std::ranges::set_difference(drawn.lit, lit, std::back_inserter(missed));
                std::ranges::set_difference(lit, drawn.lit, std::back_inserter(stray));
                EXPECT_TRUE(missed.empty()) << missed.size() << " pixels left unlit, the first at column "
                                            << missed.front().first << ", row " << missed.front().second;
                EXPECT_TRUE(stray.empty()) << stray.size() << " other pixels lit, the first at column "
                                           << stray.front().first << ", row " << stray.front().second;
            }
        }
    }
}

} // namespace
