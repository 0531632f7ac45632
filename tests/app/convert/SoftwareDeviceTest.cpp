#include "app/convert/DrawingFile.h"
#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "devices/bitmap/BitmapModule.h"
#include "devices/gdi/WinGDIModule.h"
#include "devices/opengl/WinOpenGLModule.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/layout/PvDbLayouts.h"
#include "tests/support/RealDrawings.h"

#include <gtest/gtest.h>

namespace {

constexpr PixelSize kSize{600, 600};
/// Ink of one picture counts as matched within this many pixels of the other's, as a reader sees no difference.
constexpr int kReach = 2;
constexpr double kLeastLikeness = 0.97;

/// Which pixels are not the white background, row by row from the bottom.
struct Ink {
    int width = 0;
    int height = 0;
    std::vector<bool> pixels;

    bool at(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height && pixels[y * width + x]; }
    bool near(int x, int y) const
    {
        for (int dy = -kReach; dy <= kReach; ++dy) {
            for (int dx = -kReach; dx <= kReach; ++dx) {
                if (at(x + dx, y + dy))
                    return true;
            }
        }
        return false;
    }
    /// The share of this ink that lies near the other's; 1 when there is none.
    double shareNear(const Ink& other) const
    {
        std::size_t ink = 0;
        std::size_t matched = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (!at(x, y))
                    continue;
                ++ink;
                matched += other.near(x, y) ? 1 : 0;
            }
        }
        return ink == 0 ? 1.0 : double(matched) / double(ink);
    }
};

Ink inkOf(const PvGiRasterImage& picture)
{
    Ink ink{int(picture.widthInPixels()), int(picture.heightInPixels()), {}};
    ink.pixels.resize(std::size_t(ink.width) * std::size_t(ink.height));
    std::vector<std::uint8_t> row(picture.scanLineBytes());
    for (int y = 0; y < ink.height; ++y) {
        picture.copyScanLines(row, std::uint32_t(y), 1);
        for (int x = 0; x < ink.width; ++x) {
            const std::uint8_t* bgr = &row[3 * std::size_t(x)];
            ink.pixels[std::size_t(y * ink.width + x)] = bgr[0] != 0xFF || bgr[1] != 0xFF || bgr[2] != 0xFF;
        }
    }
    return ink;
}

Ink modelPicture(PvDbDatabase& drawing, PvStringView deviceModule, bool throughCache)
{
    ConversionOptions options;
    options.size = kSize;
    options.deviceModule = PvString(deviceModule);
    options.drawsThroughCache = throughCache;
    prepareLayoutForExport(drawing, pvDbGetLayoutIdOfBlock(drawing.getModelSpaceId()), options);
    return inkOf(*renderCurrentLayout(drawing, options));
}

/// The software and GDI devices draw every geometry drawing as the OpenGL device does, with the node cache and without.
TEST(SoftwareDevice, DrawsTheGeometryDrawingsAsOpenGLDoes)
{
    REQUIRE_REAL_DRAWINGS();
    for (const std::filesystem::path& file : realDrawings("dxf/geometry", ".dxf")) {
        for (const bool throughCache : {false, true}) {
            ApplicationHost host;
            const PvDbDatabasePtr drawing = readDrawing(host, file);
            const Ink hardware = modelPicture(*drawing, WinOpenGLModule::kName, throughCache);
            for (const PvStringView device : {BitmapModule::kName, WinGDIModule::kName}) {
                SCOPED_TRACE(file.filename().string() + " on " + PvString(device).toUtf8() +
                             (throughCache ? " through the cache" : ""));
                const Ink other = modelPicture(*drawing, device, throughCache);
                ASSERT_EQ(other.width, hardware.width);
                ASSERT_EQ(other.height, hardware.height);
                const double ours = other.shareNear(hardware);
                const double theirs = hardware.shareNear(other);
                EXPECT_GE(2 * ours * theirs / (ours + theirs), kLeastLikeness) << ours << " " << theirs;
            }
        }
    }
}

} // namespace
