#include "kernel/gi/raster/PvGiRasterImage.h"

#include "kernel/runtime/PvError.h"

#include <algorithm>

namespace {

constexpr std::uint32_t kWordBits = 32;

std::uint32_t component(std::uint32_t word, std::uint32_t shift, std::uint32_t bits)
{
    return shift < kWordBits ? (word >> shift) & ((1u << std::min(bits, 8u)) - 1) : 0;
}

} // namespace

PV_DEFINE_CLASS(PvGiRasterImage);

std::size_t PvGiRasterImage::alignedScanLineBytes(std::uint32_t width, std::uint32_t bitsPerPixel,
                                                  std::uint32_t alignment)
{
    const std::size_t bytes = (std::size_t{width} * bitsPerPixel + 7) / 8;
    const std::size_t unit = std::max(alignment, 1u);
    return (bytes + unit - 1) / unit * unit;
}

std::size_t PvGiRasterImage::scanLineBytes() const
{
    return alignedScanLineBytes(widthInPixels(), bitsPerPixel(), scanLineAlignment());
}

std::uint32_t PvGiRasterImage::paletteSize() const
{
    const std::uint32_t entryBits = pixelLayout().bitsPerPixel;
    return entryBits == 0 ? 0 : static_cast<std::uint32_t>(paletteData().size() * 8 / entryBits);
}

std::uint32_t PvGiRasterImage::paletteColor(std::uint32_t index) const
{
    const PvGiPixelLayout layout = pixelLayout();
    const std::span<const std::uint8_t> palette = paletteData();
    const std::size_t offset = std::size_t{index} * layout.bitsPerPixel / 8;
    if (index >= paletteSize() || offset >= palette.size())
        throw PvError(PvResult::InvalidIndex);

    // The last entry of a palette of three-byte entries has no fourth byte to read.
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < sizeof word && offset + i < palette.size(); ++i)
        word |= std::uint32_t{palette[offset + i]} << (8 * i);

    return component(word, layout.redShift, layout.redBits) |
           component(word, layout.greenShift, layout.greenBits) << 8 |
           component(word, layout.blueShift, layout.blueBits) << 16 |
           component(word, layout.alphaShift, layout.alphaBits) << 24;
}
