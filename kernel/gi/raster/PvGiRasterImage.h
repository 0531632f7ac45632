/// The way every raster image is read: a picture in a drawing, a texture, the frame that a device rendered.
#pragma once

#include "kernel/runtime/PvFlags.h"
#include "kernel/runtime/PvRxObject.h"

#include <array>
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

class PvGiRasterImageDesc;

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
    /// The same padded to whole 32-bit words, as devices lay out their bitmaps.
    static std::size_t dwordAlignedScanLineBytes(std::uint32_t width, std::uint32_t bitsPerPixel);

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

    /// The rectangle of this image, cut down to it, as an image that shows this one.
    virtual PvSmartPtr<PvGiRasterImage> cropped(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                                std::uint32_t height);

    /// This image when it reports the kind already or can be told it, else one that shows this image and reports it.
    PvSmartPtr<PvGiRasterImage> withSourceKind(SourceKind kind);

    /// The picture of this image in the layout of `destination`, by the conversion extension that the module
    /// "RasterProcessor" gives. Throws NotThatKindOfClass when the image's class has none.
    PvSmartPtr<PvGiRasterImage> convertedCopy(const struct PvGiRasterConversion& conversion,
                                              const PvGiRasterImage& destination) const;
};

/// What convertedCopy asks of the conversion besides the layout. The conversion module gives the flags their
/// meaning; they are passed on unchanged.
struct PvGiRasterConversion {
    bool adjust = false;
    /// Percentages, by default those of an image entity.
    double brightness = 50.0;
    double contrast = 50.0;
    double fade = 0.0;
    std::uint32_t backgroundColor = 0; ///< 0xAABBGGRR.
    std::array<bool, 3> options{};
    bool finalOption = false;
};

/// An image that can be told what it is, besides being asked.
class PvGiRasterImageParam : public PvGiRasterImage
{
    PV_DECLARE_CLASS(PvGiRasterImageParam, PvGiRasterImage);

    enum class Parameter : std::uint32_t {
        SourceKind = 0x1,
        TransparencyKind = 0x2,
    };

    /// Which of the two setters the image honours; it ignores the others.
    virtual PvFlags<Parameter> supportedParameters() const = 0;
    virtual void setSourceKind(SourceKind kind) = 0;
    virtual void setTransparencyKind(int kind) = 0;
};

/// What an image is, without its pixels: what a conversion is to produce, and an image in its own right that has
/// no scan lines. Answers as PvGiRasterImageParam.
class PvGiRasterImageDesc final : public PvGiRasterImageParam
{
public:
    /// Everything 0, scan lines aligned to 1 byte, kinds -1.
    PvGiRasterImageDesc() = default;
    PvGiRasterImageDesc(std::uint32_t width, std::uint32_t height, Resolution resolution)
        : m_width(width), m_height(height), m_resolution(resolution)
    {}
    PvGiRasterImageDesc(std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel, Resolution resolution)
        : m_width(width), m_height(height), m_bitsPerPixel(bitsPerPixel), m_resolution(resolution)
    {}

    void setWidth(std::uint32_t width) { m_width = width; }
    void setHeight(std::uint32_t height) { m_height = height; }
    void setBitsPerPixel(std::uint32_t bits) { m_bitsPerPixel = bits; }
    void setScanLineAlignment(std::uint32_t alignment) { m_scanLineAlignment = alignment; }
    void setPixelLayout(const PvGiPixelLayout& layout) { m_layout = layout; }
    void setResolution(const Resolution& resolution) { m_resolution = resolution; }
    /// The bytes are not copied: whoever gives them keeps them for as long as the description, and its clones, live.
    void setPalette(std::span<const std::uint8_t> palette) { m_palette = palette; }

    std::uint32_t widthInPixels() const override { return m_width; }
    std::uint32_t heightInPixels() const override { return m_height; }
    std::uint32_t bitsPerPixel() const override { return m_bitsPerPixel; }
    PvGiPixelLayout pixelLayout() const override { return m_layout; }
    Resolution resolution() const override { return m_resolution; }
    std::span<const std::uint8_t> paletteData() const override { return m_palette; }
    std::uint32_t scanLineAlignment() const override { return m_scanLineAlignment; }
    /// A description has no pixels: no bytes of scan lines, none to expose, and NotApplicable for a copy.
    std::size_t scanLineBytes() const override { return 0; }
    void copyScanLines(std::span<std::uint8_t> buffer, std::uint32_t first, std::uint32_t count) const override;
    SourceKind sourceKind() const override { return m_sourceKind; }
    int transparencyKind() const override { return m_transparencyKind; }

    PvFlags<Parameter> supportedParameters() const override
    {
        return {Parameter::SourceKind, Parameter::TransparencyKind};
    }
    void setSourceKind(SourceKind kind) override { m_sourceKind = kind; }
    void setTransparencyKind(int kind) override { m_transparencyKind = kind; }

    /// Shares the palette bytes.
    PvSmartPtr<PvRxObject> clone() const override;

private:
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::uint32_t m_bitsPerPixel = 0;
    std::uint32_t m_scanLineAlignment = 1;
    PvGiPixelLayout m_layout;
    Resolution m_resolution;
    std::span<const std::uint8_t> m_palette;
    SourceKind m_sourceKind = SourceKind::Unknown;
    int m_transparencyKind = -1;
};

/// Converts images between pixel layouts. The module "RasterProcessor" attaches it to the image classes it knows.
class PvRasterConvertPE : public PvRxObject
{
    PV_DECLARE_CLASS(PvRasterConvertPE, PvRxObject);

    virtual PvSmartPtr<PvGiRasterImage> convertImage(const PvGiRasterImage& image,
                                                     const PvGiRasterConversion& conversion,
                                                     const PvGiRasterImage& destination) = 0;
};
