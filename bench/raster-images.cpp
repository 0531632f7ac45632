/// What raster images cost: the raster processor's brightness, contrast and fade of a 6000 by 4000 24-bit image against
/// a plain copy of its bytes, and the memory that one 8000 by 8000 JPEG placed 200 times in a drawing takes from its
/// file to the picture. Measure with the release preset:
///
///     bench-raster-images
///
/// It writes the JPEG and the drawing into a temporary folder first; that does not count.

#include "app/convert/DrawingFile.h"
#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "bench/BenchSupport.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/images/PvDbRasterImage.h"
#include "kernel/db/entities/images/PvDbRasterImageDef.h"
#include "kernel/gi/raster/PvGiMemoryImage.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/raster/PvRasterProcessingServicesImpl.h"

#include <FreeImage.h>
#include <sys/resource.h>

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

namespace {

using bench::timed;

constexpr std::uint32_t kAdjustedWidth = 6000;
constexpr std::uint32_t kAdjustedHeight = 4000;
constexpr std::uint32_t kPlacedSide = 8000;
constexpr int kPlacements = 200;
/// The fastest of this many runs counts, so that a busy moment of the machine does not.
constexpr int kRuns = 5;

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

template <class Work>
double fastest(Work&& work)
{
    double best = std::numeric_limits<double>::max();
    for (int run = 0; run < kRuns; ++run)
        best = std::min(best, timed(work));
    return best;
}

/// The raster processor's conversion of a 24-bit image to its own layout, every pixel through brightness, contrast
/// and fade, into an image of its own.
void adjustmentAgainstCopy()
{
    auto source =
        pvCreate<PvGiMemoryImage>(PvGiMemoryImage::Format{.width = kAdjustedWidth, .height = kAdjustedHeight});
    for (std::size_t at = 0; at < source->pixels().size(); ++at)
        source->pixels()[at] = static_cast<std::uint8_t>(at * 7 + at / 4099);
    PvBinaryData target(source->pixels().size());
    const double copy = fastest([&] { std::memcpy(target.data(), source->pixels().data(), target.size()); });
    PvGiRasterImageDesc layout(kAdjustedWidth, kAdjustedHeight, 24, {});
    layout.setPixelLayout(PvGiPixelLayout::bgr());
    layout.setScanLineAlignment(4);
    const PvGiRasterConversion conversion{.brightness = 60, .contrast = 40, .fade = 20, .backgroundColor = 0xFFFFFF};
    const double adjusted = fastest([&] { pvConvertRaster(*source, conversion, layout); });
    std::cout << "brightness 60, contrast 40, fade 20 of " << kAdjustedWidth << " x " << kAdjustedHeight
              << " pixels: " << adjusted * 1000 << " ms, a copy of its bytes " << copy * 1000
              << " ms: " << adjusted / copy << " times\n";
}

void writeJpeg(const std::filesystem::path& path)
{
    FIBITMAP* bitmap = FreeImage_Allocate(kPlacedSide, kPlacedSide, 24);
    for (std::uint32_t line = 0; line < kPlacedSide; ++line) {
        BYTE* pixel = FreeImage_GetScanLine(bitmap, int(line));
        for (std::uint32_t x = 0; x < kPlacedSide; ++x, pixel += 3) {
            pixel[FI_RGBA_RED] = static_cast<BYTE>(x / 32);
            pixel[FI_RGBA_GREEN] = static_cast<BYTE>(line / 32);
            pixel[FI_RGBA_BLUE] = static_cast<BYTE>((x ^ line) / 64);
        }
    }
    if (!FreeImage_Save(FIF_JPEG, bitmap, path.c_str(), JPEG_QUALITYNORMAL))
        throw std::runtime_error("cannot write " + path.string());
    FreeImage_Unload(bitmap);
}

/// A drawing of one image definition and that many images of it, side by side in a grid.
void writeDrawing(const std::filesystem::path& path, const std::string& imageName)
{
    std::ostringstream dxf;
    const auto group = [&](int code, const auto& value) { dxf << code << '\n' << value << '\n'; };
    group(0, "SECTION");
    group(2, "HEADER");
    group(9, "$ACADVER");
    group(1, "AC1015");
    group(0, "ENDSEC");
    group(0, "SECTION");
    group(2, "ENTITIES");
    constexpr int kColumns = 20;
    for (int placed = 0; placed < kPlacements; ++placed) {
        std::ostringstream handle;
        handle << std::hex << std::uppercase << 0x100 + placed;
        group(0, "IMAGE");
        group(5, handle.str());
        group(8, "0");
        group(100, "AcDbEntity");
        group(100, "AcDbRasterImage");
        group(10, placed % kColumns * 12.0);
        group(20, placed / kColumns * 12.0);
        group(30, 0.0);
        group(11, 10.0 / kPlacedSide);
        group(21, 0.0);
        group(31, 0.0);
        group(12, 0.0);
        group(22, 10.0 / kPlacedSide);
        group(32, 0.0);
        group(13, kPlacedSide);
        group(23, kPlacedSide);
        group(340, "FF");
        group(70, 3);
    }
    group(0, "ENDSEC");
    group(0, "SECTION");
    group(2, "OBJECTS");
    group(0, "IMAGEDEF");
    group(5, "FF");
    group(100, "AcDbRasterImageDef");
    group(1, imageName);
    group(10, kPlacedSide);
    group(20, kPlacedSide);
    group(11, 1.0);
    group(21, 1.0);
    group(280, 1);
    group(0, "ENDSEC");
    group(0, "EOF");
    std::ofstream(path) << dxf.str();
}

void placedImageMemory()
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "bench-raster-images";
    std::filesystem::create_directories(folder);
    writeJpeg(folder / "large.jpg");
    writeDrawing(folder / "placed.dxf", "large.jpg");

    ApplicationHost host;
    const double before = peakMegabytes();
    const PvDbDatabasePtr drawing = readDrawing(host, folder / "placed.dxf");
    ConversionOptions options;
    options.size = {1200, 1200};
    double spent = 0;
    spent = timed([&] {
        prepareLayoutForExport(*drawing, pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId()), options);
        renderCurrentLayout(*drawing, options);
    });
    std::set<const PvGiRasterImage*> decoded;
    const auto model = drawing->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>();
    for (const auto& entity : model->entities())
        if (const auto image = pvCast<PvDbRasterImage>(entity))
            if (const auto definition = image->imageDefId().openObject<PvDbRasterImageDef>())
                decoded.insert(definition->loadedImage(false).get());
    const double pixelMegabytes = double(kPlacedSide) * kPlacedSide * 3 / (1024.0 * 1024.0);
    const double growth = peakMegabytes() - before;
    std::cout << kPlacements << " placements of one " << kPlacedSide << " x " << kPlacedSide
              << " JPEG: " << decoded.size() << " decoded image(s), drawn in " << spent << " s; the peak grew by "
              << growth << " MB, " << growth / pixelMegabytes << " times its " << pixelMegabytes << " MB of pixels\n";
    std::filesystem::remove_all(folder);
}

} // namespace

int main()
{
    return bench::reportingFailures([] {
        FreeImage_Initialise(FALSE);
        adjustmentAgainstCopy();
        placedImageMemory();
        FreeImage_DeInitialise();
        return 0;
    });
}
