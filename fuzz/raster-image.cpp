// An image file of any format, read by the raster services from a stream, every scan line and palette entry read
// back. Seeds: small images of each format that the raster services read, which seeds.sh writes.
#include "kernel/raster/ExRasterModule.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/streams/PvFlatMemStream.h"

#include <algorithm>

namespace {

/// A file of a few bytes may describe millions of blank lines: read back this many of them, spread evenly.
constexpr std::uint32_t kLinesReadBack = 4096;

/// FreeImage's plug-ins are set up once for the run, as the module does on first load.
ExRasterModule& services()
{
    static const PvSmartPtr<ExRasterModule> module = [] {
        auto created = pvCreate<ExRasterModule>();
        created->initApp();
        return created;
    }();
    return *module;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        PvFlatMemStream stream(std::span(data, size));
        const PvSmartPtr<PvGiRasterImage> image = services().loadRasterImage(stream);
        if (!image)
            return 0;
        PvBinaryData line(image->scanLineBytes());
        volatile std::uint32_t sum = 0;
        const std::uint32_t step = std::max(1U, image->heightInPixels() / kLinesReadBack);
        // The copy lets the sanitizer check the whole line; its ends stand for the bytes between, which an
        // instrumented sum of every byte would spend seconds on for a large image.
        for (std::uint32_t row = 0; row < image->heightInPixels(); row += step) {
            image->copyScanLines(line, row, 1);
            if (!line.empty())
                sum = sum + line.front() + line.back();
        }
        for (std::uint32_t entry = 0; entry < image->paletteSize(); ++entry)
            sum = sum + image->paletteColor(entry);
    } catch (const PvError&) {
    }
    return 0;
}
