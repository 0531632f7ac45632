#include "kernel/gi/raster/PvGiRasterImage.h"

#include "kernel/gi/raster/PvGiRasterImageWrapper.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"

#include <algorithm>

namespace {

constexpr std::uint32_t kWordBits = 32;

std::uint32_t component(std::uint32_t word, std::uint32_t shift, std::uint32_t bits)
{
    return shift < kWordBits ? (word >> shift) & ((1u << std::min(bits, 8u)) - 1) : 0;
}

} // namespace

PV_DEFINE_CLASS(PvGiRasterImage);
PV_DEFINE_CLASS(PvGiRasterImageParam);
PV_DEFINE_CLASS(PvRasterConvertPE);

std::size_t PvGiRasterImage::alignedScanLineBytes(std::uint32_t width, std::uint32_t bitsPerPixel,
                                                  std::uint32_t alignment)
{
    const std::size_t bytes = (std::size_t{width} * bitsPerPixel + 7) / 8;
    const std::size_t unit = std::max(alignment, 1u);
    return (bytes + unit - 1) / unit * unit;
}

std::size_t PvGiRasterImage::dwordAlignedScanLineBytes(std::uint32_t width, std::uint32_t bitsPerPixel)
{
    return alignedScanLineBytes(width, bitsPerPixel, sizeof(std::uint32_t));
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

PvSmartPtr<PvGiRasterImage> PvGiRasterImage::cropped(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                                     std::uint32_t height)
{
    return pvCreate<PvGiRasterImageCropWrapper>(PvSmartPtr<PvGiRasterImage>(this), x, y, width, height);
}

PvSmartPtr<PvGiRasterImage> PvGiRasterImage::withSourceKind(SourceKind kind)
{
    if (sourceKind() == kind)
        return PvSmartPtr<PvGiRasterImage>(this);
    if (auto* parameters = pvCast<PvGiRasterImageParam>(this);
        parameters && parameters->supportedParameters().has(PvGiRasterImageParam::Parameter::SourceKind)) {
        parameters->setSourceKind(kind);
        return PvSmartPtr<PvGiRasterImage>(this);
    }
    return pvCreate<PvGiRasterImageSourceWrapper>(PvSmartPtr<PvGiRasterImage>(this), kind);
}

PvSmartPtr<PvGiRasterImage> PvGiRasterImage::convertedCopy(const PvGiRasterConversion& conversion,
                                                           const PvGiRasterImage& destination) const
{
    // Loading the module attaches the extension; the module stays loaded for as long as the gi module holds it.
    pvDynamicLinker().loadModule(u"RasterProcessor");
    auto* converter = pvQuery<PvRasterConvertPE>(this);
    if (!converter)
        pvThrowNotThatKindOfClass(*this, PvRasterConvertPE::classDescriptor());
    return converter->convertImage(*this, conversion, destination);
}

void PvGiRasterImageDesc::copyScanLines(std::span<std::uint8_t>, std::uint32_t, std::uint32_t) const
{
    pvThrowError(PvResult::NotApplicable);
}

PvSmartPtr<PvRxObject> PvGiRasterImageDesc::clone() const
{
    return pvCreate<PvGiRasterImageDesc>(*this);
}
