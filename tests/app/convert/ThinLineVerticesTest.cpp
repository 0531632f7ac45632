// The vertices of thin polylines light their pixels on OpenGL and GDI as on the software device, wherever within a few
// 256ths of a pixel of its middle each lies, at the corners of segments at 45 degrees and along an axis, drawn of their
// own or as a block's recording placed turned or mirrored.
#include "app/convert/ConversionOptions.h"
#include "app/convert/DrawingFile.h"
#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/layout/PvDbLayouts.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

/// The picture's side, in pixels. The drawing's extents span as many units less one, from a line along its bottom to
/// one up its left: a fit puts their ends on the middles of the outer pixels, so that a unit is a pixel and a whole
/// number of units the middle of one.
constexpr int kSide = 400;
constexpr double kReach = kSide - 1;

std::string line(double x1, double y1, double x2, double y2)
{
    return groups(0, "LINE", 8, 0, 100, "AcDbEntity", 100, "AcDbLine", 10, x1, 20, y1, 30, 0, 11, x2, 21, y2, 31, 0);
}

/// A zigzag about a pixel's middle, each vertex off the middle of its pixel by the same amount: segments at 45
/// degrees that turn by right angles, one along an axis, and one each three pixels along an axis for one across.
std::string zigzag(double x, double y)
{
    constexpr double kCorners[][2] = {{0, 0}, {2, 2}, {4, 0}, {2, -2}, {0, -2}, {-3, -1}, {-2, 2}};
    std::ostringstream record;
    record.precision(17);
    record << "0|LWPOLYLINE|8|0|100|AcDbEntity|100|AcDbPolyline|90|" << std::size(kCorners) << "|70|0|";
    for (const auto& [across, up] : kCorners)
        record << "10|" << x + across << "|20|" << y + up << "|";
    return record.str();
}

/// Zigzags ten pixels apart, their vertices off the middles of their pixels by each 1024th of a pixel up to a 64th,
/// either way on each axis: the block's extents from (37, 38) to (374, 372).
std::string zigzagsOffMiddles()
{
    constexpr int kMostOff = 16;
    constexpr double kPitch = 10;
    constexpr double kFirst = 40;
    std::string entities;
    for (int across = -kMostOff; across <= kMostOff; ++across) {
        for (int up = -kMostOff; up <= kMostOff; ++up)
            entities += zigzag(kFirst + (across + kMostOff) * kPitch + across / 1024.0,
                               kFirst + (up + kMostOff) * kPitch + up / 1024.0);
    }
    return entities;
}

PvSmartPtr<PvGiRasterImage> modelPictureOn(PvDbDatabase& drawing, PvStringView device)
{
    ConversionOptions options;
    options.size = {kSide, kSide};
    options.deviceModule = PvString(device);
    options.drawsThroughCache = true;
    options.sharesBlocks = true;
    prepareLayoutForExport(drawing, pvDbGetLayoutIdOfBlock(drawing.getModelSpaceId()), options);
    return renderCurrentLayout(drawing, options);
}

std::vector<std::uint8_t> bytesOf(const PvGiRasterImage& picture)
{
    std::vector<std::uint8_t> bytes(picture.scanLineBytes() * picture.heightInPixels());
    picture.copyScanLines(bytes, 0, picture.heightInPixels());
    return bytes;
}

/// The pixels of two pictures of one size that differ, as column and row from the lower left.
std::vector<std::pair<std::uint32_t, std::uint32_t>> pixelsApart(const PvGiRasterImage& picture,
                                                                 const PvGiRasterImage& other)
{
    const std::vector<std::uint8_t> bytes = bytesOf(picture);
    const std::vector<std::uint8_t> others = bytesOf(other);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> apart;
    for (std::uint32_t y = 0; y < picture.heightInPixels(); ++y) {
        for (std::uint32_t x = 0; x < picture.widthInPixels(); ++x) {
            const std::size_t at = y * picture.scanLineBytes() + 3 * x;
            if (!std::equal(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + 3),
                            others.begin() + std::ptrdiff_t(at)))
                apart.emplace_back(x, y);
        }
    }
    return apart;
}

/// The software device rounds the vertices to the middles of their pixels and lights every pixel that holds one.
/// OpenGL lights a vertex's pixel as a segment leaves it from within the diamond inscribed in the pixel, which it takes
/// from where it lies as given and from where it places it at 256ths of a pixel, and at 45 degrees from which axis the
/// floats of the placement say the segment runs most along.
TEST(ThinLineVertices, LightThePixelsOfTheSoftwareDeviceOnEveryDeviceHoweverPlaced)
{
    ApplicationHost host;
    const TemporaryFolder folder;
    const std::string extents = line(0, 0, kReach, 0) + line(0, 0, 0, kReach);
    const struct {
        const char* name;
        Placement placement;
    } kPlacements[] = {
        {"as recorded", {}},
        {"turned a right angle", {.x = kReach, .rotation = 90}},
        {"turned half round", {.x = kReach, .y = kReach, .rotation = 180}},
        {"mirrored", {.x = kReach, .xScale = -1}},
    };
    for (const auto& [name, placement] : kPlacements) {
        SCOPED_TRACE(name);
        const std::filesystem::path file =
            folder.write("zigzags.dxf", dxfFile(block("Z", zigzagsOffMiddles()), extents + insert("Z", placement)));
        const PvDbDatabasePtr drawing = readDrawing(host, file);
        const PvSmartPtr<PvGiRasterImage> software = modelPictureOn(*drawing, u"WinBitmap.pvd");
        ASSERT_EQ(software->widthInPixels(), std::uint32_t{kSide});
        for (const PvStringView device : {u"WinOpenGL.pvd", u"WinGDI.pvd"}) {
            SCOPED_TRACE(PvString(device).toUtf8());
            const PvSmartPtr<PvGiRasterImage> picture = modelPictureOn(*drawing, device);
            ASSERT_EQ(picture->widthInPixels(), software->widthInPixels());
            ASSERT_EQ(picture->heightInPixels(), software->heightInPixels());
            const auto apart = pixelsApart(*picture, *software);
            EXPECT_TRUE(apart.empty()) << apart.size() << " pixels apart, the first at column " << apart.front().first
                                       << ", row " << apart.front().second;
        }
    }
}

} // namespace
