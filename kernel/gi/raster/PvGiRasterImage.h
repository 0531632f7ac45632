/// The way every raster image is read: a picture in a drawing, a texture, the frame that a device rendered.
#pragma once

#include "kernel/runtime/PvRxObject.h"

#include <cstddef>
#include <cstdint>
#include <span>

/// Where the components sit in the little-endian word of a pixel or, in an image with a palette, of a palette entry.
struct PvGiPixelLayout {
    std::uint8_t redShift = 0;
    std::uint8_t redBits = 0;
    std::uint8_t greenShift = 0;
    std::uint8_t greenBits = 0;
    std::uint8_t blueShift = 0;
    std::uint8_t blueBits = 0;
    std::uint8_t alphaShift = 0;
    std::uint8_t alphaBits = 0;
    std::uint8_t bitsPerPixel = 0;

    /// These are named by the order of the bytes in memory.
    static constexpr PvGiPixelLayout bgr() { return {16, 8, 8, 8, 0, 8, 0, 0, 24}; }
    static constexpr PvGiPixelLayout bgra() { return {16, 8, 8, 8, 0, 8, 24, 8, 32}; }
    static constexpr PvGiPixelLayout rgb() { return {0, 8, 8, 8, 16, 8, 0, 0, 24}; }
    static constexpr PvGiPixelLayout rgba() { return {0, 8, 8, 8, 16, 8, 24, 8, 32}; }

    bool operator==(const PvGiPixelLayout&) const = default;
};

/// Scan line 0 is the bottom one. Palette colours are 0xAABBGGRR.
class PvGiRasterImage : public PvRxObject
{
    PV_DECLARE_CLASS(PvGiRasterImage, PvRxObject);

    struct Resolution {
        int unit = 0; ///< As in image definitions; 0 when unknown.
        double xPixelsPerUnit = 0.0;
        double yPixelsPerUnit = 0.0;
    };

    enum class SourceKind {
        Unknown = -1,
        File = 0,
        Bitmap = 1,
        Snapshot = 2,
    };

    /// The bytes of a scan line of `width` pixels, padded to a multiple of `alignment`.
    static std::size_t alignedScanLineBytes(std::uint32_t width, std::uint32_t bitsPerPixel, std::uint32_t alignment);

    virtual std::uint32_t widthInPixels() const = 0;
    virtual std::uint32_t heightInPixels() const = 0;
    virtual std::uint32_t bitsPerPixel() const = 0;
    virtual PvGiPixelLayout pixelLayout() const = 0;
    virtual Resolution resolution() const { return {}; }

    /// The palette as stored, in the pixel layout; empty for a true-colour image.
    virtual std::span<const std::uint8_t> paletteData() const { return {}; }
    virtual std::uint32_t paletteSize() const;
    /// Throws InvalidIndex beyond the palette.
    virtual std::uint32_t paletteColor(std::uint32_t index) const;
    /// -1 when no colour is transparent.
    virtual int transparentIndex() const { return -1; }

    virtual std::uint32_t scanLineAlignment() const = 0;
    virtual std::size_t scanLineBytes() const;
    /// `buffer` has room for `count` times scanLineBytes().
    virtual void copyScanLines(std::span<std::uint8_t> buffer, std::uint32_t first, std::uint32_t count) const = 0;
    /// All the scan lines, or empty when the image does not keep them in memory in this form.
    virtual std::span<const std::uint8_t> scanLineData() const { return {}; }

    virtual SourceKind sourceKind() const { return SourceKind::Unknown; }
    virtual int transparencyKind() const { return -1; }
    /// Not zero for an image that changes over time, which devices must not cache.
    virtual std::uint32_t imageFlags() const { return 0; }
};
