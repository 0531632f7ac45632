#include "kernel/raster/PvExGiRasterImage.h"

#include "kernel/runtime/PvError.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int kMetres = 3;
constexpr std::uint8_t kOpaque = 255;

bool isDrawableDepth(unsigned bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32;
}

/// Of FreeImage's other kinds: 16 bits a pixel, 16 bits a channel, floating point, greys of more than 8 bits.
FIBITMAP* drawableCopy(FIBITMAP* bitmap)
{
    switch (FreeImage_GetImageType(bitmap)) {
    case FIT_BITMAP:
        return FreeImage_IsTransparent(bitmap) ? FreeImage_ConvertTo32Bits(bitmap) : FreeImage_ConvertTo24Bits(bitmap);
    // Each 16-bit channel keeps its high byte, as the colours of 16 bits do: a scan's greys are not stretched to
    // span black to white.
    case FIT_UINT16: return FreeImage_ConvertTo8Bits(bitmap);
    case FIT_RGB16: return FreeImage_ConvertTo24Bits(bitmap);
    case FIT_RGBA16: return FreeImage_ConvertTo32Bits(bitmap);
    case FIT_RGBF:
    case FIT_RGBAF: return FreeImage_ToneMapping(bitmap, FITMO_DRAGO03, 0, 0);
    default: return FreeImage_ConvertToStandardType(bitmap, TRUE);
    }
}

/// The entries of a palette that its transparency table makes partly or wholly clear; none without a table.
std::vector<unsigned> clearEntries(FIBITMAP* bitmap)
{
    std::vector<unsigned> clear;
    if (FreeImage_GetBPP(bitmap) > 8 || !FreeImage_IsTransparent(bitmap))
        return clear;
    const BYTE* alpha = FreeImage_GetTransparencyTable(bitmap);
    const unsigned entries = std::min(FreeImage_GetTransparencyCount(bitmap), FreeImage_GetColorsUsed(bitmap));
    for (unsigned index = 0; alpha && index < entries; ++index)
        if (alpha[index] != kOpaque)
            clear.push_back(index);
    return clear;
}

/// Devices clear one entry of a palette, the transparent index, and draw the others opaque: a palette that clears
/// more, or only in part, is drawn from 32 bits a pixel. Two colours keep their palette, since an image of two
/// colours draws its lighter one clear whatever its file says.
bool needsAlphaChannel(FIBITMAP* bitmap)
{
    constexpr unsigned kBitonal = 1;
    if (FreeImage_GetBPP(bitmap) == kBitonal)
        return false;
    const std::vector<unsigned> clear = clearEntries(bitmap);
    return clear.size() > 1 || (clear.size() == 1 && FreeImage_GetTransparencyTable(bitmap)[clear.front()] != 0);
}

bool isDrawable(FIBITMAP* image)
{
    return FreeImage_GetImageType(image) == FIT_BITMAP && isDrawableDepth(FreeImage_GetBPP(image));
}

} // namespace

unsigned PvExGiRasterImage::heldBitsPerPixel(FIBITMAP* header)
{
    constexpr unsigned kConvertedBits = 32;
    const unsigned bits = FreeImage_GetBPP(header);
    return isDrawable(header) && !needsAlphaChannel(header) ? bits : std::max(bits, kConvertedBits);
}

/// Devices take palettes of up to 8 bits, and true colour of 24 or 32: the other kinds are converted.
PvSmartPtr<PvGiRasterImage> PvExGiRasterImage::fromBitmap(Bitmap bitmap)
{
    if (bitmap && !isDrawable(bitmap.get()))
        bitmap.reset(drawableCopy(bitmap.get()));
    if (bitmap && isDrawable(bitmap.get()) && needsAlphaChannel(bitmap.get()))
        bitmap.reset(FreeImage_ConvertTo32Bits(bitmap.get()));
    if (!bitmap || !isDrawable(bitmap.get()) || FreeImage_GetWidth(bitmap.get()) == 0 ||
        FreeImage_GetHeight(bitmap.get()) == 0)
        return nullptr;
    return pvCreate<PvExGiRasterImage>(std::move(bitmap));
}

PvExGiRasterImage::PvExGiRasterImage(Bitmap bitmap) : m_bitmap(std::move(bitmap))
{
    const unsigned colors = FreeImage_GetColorsUsed(m_bitmap.get());
    const RGBQUAD* palette = FreeImage_GetPalette(m_bitmap.get());
    if (!palette || colors == 0)
        return;
    const BYTE* alpha =
        FreeImage_IsTransparent(m_bitmap.get()) ? FreeImage_GetTransparencyTable(m_bitmap.get()) : nullptr;
    const unsigned alphas = alpha ? FreeImage_GetTransparencyCount(m_bitmap.get()) : 0;
    if (const std::vector<unsigned> clear = clearEntries(m_bitmap.get()); clear.size() == 1)
        m_transparentIndex = int(clear.front());
    m_palette.reserve(std::size_t{colors} * 4);
    for (unsigned index = 0; index < colors; ++index) {
        const RGBQUAD& entry = palette[index];
        m_palette.insert(m_palette.end(),
                         {entry.rgbBlue, entry.rgbGreen, entry.rgbRed, index < alphas ? alpha[index] : kOpaque});
    }
}

PvGiPixelLayout PvExGiRasterImage::pixelLayout() const
{
    switch (bitsPerPixel()) {
    case 24: return PvGiPixelLayout::bgr();
    default: return PvGiPixelLayout::bgra(); // Of the palette, for indexed images.
    }
}

PvGiRasterImage::Resolution PvExGiRasterImage::resolution() const
{
    return {kMetres, double(FreeImage_GetDotsPerMeterX(m_bitmap.get())),
            double(FreeImage_GetDotsPerMeterY(m_bitmap.get()))};
}

/// FreeImage keeps its lines bottom first, padded to whole words, one after another.
std::span<const std::uint8_t> PvExGiRasterImage::scanLineData() const
{
    return {FreeImage_GetBits(m_bitmap.get()), std::size_t{FreeImage_GetPitch(m_bitmap.get())} * heightInPixels()};
}

void PvExGiRasterImage::copyScanLines(std::span<std::uint8_t> buffer, std::uint32_t first, std::uint32_t count) const
{
    const std::size_t lineBytes = scanLineBytes();
    if (first > heightInPixels() || count > heightInPixels() - first || buffer.size() < lineBytes * count)
        pvThrowError(PvResult::InvalidIndex);
    for (std::uint32_t line = 0; line < count; ++line)
        std::copy_n(FreeImage_GetScanLine(m_bitmap.get(), static_cast<int>(first + line)), lineBytes,
                    buffer.begin() + static_cast<std::ptrdiff_t>(line * lineBytes));
}
