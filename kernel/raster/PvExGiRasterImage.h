/// An image that FreeImage decoded, kept in FreeImage's own bitmap so that its pixels exist once.
#pragma once

#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/runtime/PvArray.h"

#include <FreeImage.h>

#include <memory>

class PvExGiRasterImage final : public PvGiRasterImage
{
public:
    struct BitmapDeleter {
        void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
    };
    using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

    /// Null for a bitmap of a kind that no device draws and FreeImage cannot convert to 8, 24 or 32 bits.
    static PvSmartPtr<PvGiRasterImage> fromBitmap(Bitmap bitmap);
    /// The bits a pixel that a decoded bitmap of the kind that `header` describes takes: its own where fromBitmap
    /// keeps it, else the most of its own and those of the copy that fromBitmap makes.
    static unsigned heldBitsPerPixel(FIBITMAP* header);

    explicit PvExGiRasterImage(Bitmap bitmap);

    std::uint32_t widthInPixels() const override { return FreeImage_GetWidth(m_bitmap.get()); }
    std::uint32_t heightInPixels() const override { return FreeImage_GetHeight(m_bitmap.get()); }
    std::uint32_t bitsPerPixel() const override { return FreeImage_GetBPP(m_bitmap.get()); }
    PvGiPixelLayout pixelLayout() const override;
    /// Per metre, as FreeImage keeps it.
    Resolution resolution() const override;
    std::span<const std::uint8_t> paletteData() const override { return m_palette; }
    /// The one palette entry that the file's transparency table clears.
    int transparentIndex() const override { return m_transparentIndex; }
    std::uint32_t scanLineAlignment() const override { return sizeof(std::uint32_t); }
    void copyScanLines(std::span<std::uint8_t> buffer, std::uint32_t first, std::uint32_t count) const override;
    std::span<const std::uint8_t> scanLineData() const override;
    SourceKind sourceKind() const override { return SourceKind::File; }

private:
    Bitmap m_bitmap;
    /// Blue, green, red and alpha a colour: FreeImage's entries, with the alpha of its transparency table.
    PvBinaryData m_palette;
    int m_transparentIndex = -1;
};
