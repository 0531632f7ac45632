#include "kernel/raster/PvBmpWriter.h"

#include "kernel/runtime/streams/PvStreamBuf.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::uint32_t kFileHeaderBytes = 14;
constexpr std::uint32_t kInfoHeaderBytes = 40;
constexpr std::uint32_t kPaletteEntryBytes = 4;

/// The image's resolution per metre, which the file keeps; 0 for a unit that is not a length.
std::int32_t pixelsPerMetre(const PvGiRasterImage::Resolution& resolution, double perUnit)
{
    // Millimetres per unit of the units that images carry: millimetre, centimetre, metre, kilometre, inch.
    constexpr double kMillimetresPerUnit[] = {0.0, 1.0, 10.0, 1000.0, 1000000.0, 25.4};
    constexpr double kMillimetresPerMetre = 1000.0;
    if (resolution.unit <= 0 || std::size_t(resolution.unit) >= std::size(kMillimetresPerUnit))
        return 0;
    const double perMetre = perUnit * kMillimetresPerMetre / kMillimetresPerUnit[resolution.unit];
    return static_cast<std::int32_t>(std::clamp(std::trunc(perMetre), 0.0, 2147483647.0));
}

} // namespace

void pvPutRedLast(const PvGiRasterImage& image, std::span<std::uint8_t> line)
{
    const PvGiPixelLayout layout = image.pixelLayout();
    if (image.paletteSize() > 0 || (layout != PvGiPixelLayout::rgb() && layout != PvGiPixelLayout::rgba()))
        return;
    const std::size_t pixelBytes = layout.bitsPerPixel / 8;
    const std::size_t pixels = std::min<std::size_t>(image.widthInPixels(), line.size() / pixelBytes);
    for (std::size_t pixel = 0; pixel < pixels; ++pixel)
        std::swap(line[pixel * pixelBytes], line[pixel * pixelBytes + 2]);
}

void pvWriteBmp(const PvGiRasterImage& image, PvStreamBuf& stream)
{
    const std::uint32_t width = image.widthInPixels();
    const std::uint32_t height = image.heightInPixels();
    const auto bits = static_cast<std::uint16_t>(image.bitsPerPixel());
    const std::uint32_t colors = image.paletteSize();
    const auto fileLine = static_cast<std::uint32_t>(PvGiRasterImage::dwordAlignedScanLineBytes(width, bits));
    const std::uint32_t pixelOffset = kFileHeaderBytes + kInfoHeaderBytes + colors * kPaletteEntryBytes;
    const PvGiRasterImage::Resolution resolution = image.resolution();

    stream.putBytes(std::array<std::uint8_t, 2>{'B', 'M'});
    stream.write<std::uint32_t>(pixelOffset + fileLine * height);
    stream.write<std::uint32_t>(0);
    stream.write<std::uint32_t>(pixelOffset);
    stream.write<std::uint32_t>(kInfoHeaderBytes);
    stream.write<std::int32_t>(static_cast<std::int32_t>(width));
    stream.write<std::int32_t>(static_cast<std::int32_t>(height));
    stream.write<std::uint16_t>(1);
    stream.write<std::uint16_t>(bits);
    stream.write<std::uint32_t>(0); // No compression.
    stream.write<std::uint32_t>(0); // Its size then follows from the others.
    stream.write<std::int32_t>(pixelsPerMetre(resolution, resolution.xPixelsPerUnit));
    stream.write<std::int32_t>(pixelsPerMetre(resolution, resolution.yPixelsPerUnit));
    stream.write<std::uint32_t>(0);
    stream.write<std::uint32_t>(0);
    for (std::uint32_t index = 0; index < colors; ++index) {
        const std::uint32_t color = image.paletteColor(index); // 0xAABBGGRR
        stream.putBytes(std::array<std::uint8_t, 4>{std::uint8_t(color >> 16), std::uint8_t(color >> 8),
                                                    std::uint8_t(color), std::uint8_t(color >> 24)});
    }
    PvBinaryData line(std::max<std::size_t>(image.scanLineBytes(), fileLine));
    for (std::uint32_t row = 0; row < height; ++row) {
        std::fill(line.begin(), line.end(), std::uint8_t{0});
        image.copyScanLines(line, row, 1);
        pvPutRedLast(image, line);
        stream.putBytes(std::span(line).first(fileLine));
    }
}
