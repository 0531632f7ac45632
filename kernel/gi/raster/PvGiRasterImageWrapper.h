/// Raster images that show another one, changed in one respect.
#pragma once

#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/runtime/PvCmEntityColor.h"

#include <array>

/// Answers every question by asking its source.
class PvGiRasterImageWrapper : public PvGiRasterImage
{
public:
    explicit PvGiRasterImageWrapper(PvSmartPtr<const PvGiRasterImage> source) : m_source(std::move(source)) {}

    const PvGiRasterImage& sourceImage() const { return *m_source; }

    std::uint32_t widthInPixels() const override { return m_source->widthInPixels(); }
    std::uint32_t heightInPixels() const override { return m_source->heightInPixels(); }
    std::uint32_t bitsPerPixel() const override { return m_source->bitsPerPixel(); }
    PvGiPixelLayout pixelLayout() const override { return m_source->pixelLayout(); }
    Resolution resolution() const override { return m_source->resolution(); }
    std::span<const std::uint8_t> paletteData() const override { return m_source->paletteData(); }
    int transparentIndex() const override { return m_source->transparentIndex(); }
    std::uint32_t scanLineAlignment() const override { return m_source->scanLineAlignment(); }
    std::size_t scanLineBytes() const override { return m_source->scanLineBytes(); }
    void copyScanLines(std::span<std::uint8_t> buffer, std::uint32_t first, std::uint32_t count) const override
    {
        m_source->copyScanLines(buffer, first, count);
    }
    std::span<const std::uint8_t> scanLineData() const override { return m_source->scanLineData(); }
    SourceKind sourceKind() const override { return m_source->sourceKind(); }
    int transparencyKind() const override { return m_source->transparencyKind(); }
    std::uint32_t imageFlags() const override { return m_source->imageFlags(); }

private:
    PvSmartPtr<const PvGiRasterImage> m_source;
};

/// Shows a rectangle of its source.
class PvGiRasterImageCropWrapper final : public PvGiRasterImageWrapper
{
public:
    /// The rectangle is cut down to the source.
    PvGiRasterImageCropWrapper(PvSmartPtr<const PvGiRasterImage> source, std::uint32_t x, std::uint32_t y,
                               std::uint32_t width, std::uint32_t height);

    std::uint32_t widthInPixels() const override { return m_width; }
    std::uint32_t heightInPixels() const override { return m_height; }
    std::size_t scanLineBytes() const override { return PvGiRasterImage::scanLineBytes(); }
    void copyScanLines(std::span<std::uint8_t> buffer, std::uint32_t first, std::uint32_t count) const override;
    std::span<const std::uint8_t> scanLineData() const override;

private:
    std::uint32_t m_x, m_y, m_width, m_height;
};

/// Tells where its source came from.
class PvGiRasterImageSourceWrapper final : public PvGiRasterImageWrapper
{
public:
    PvGiRasterImageSourceWrapper(PvSmartPtr<const PvGiRasterImage> source, SourceKind kind)
        : PvGiRasterImageWrapper(std::move(source)), m_kind(kind)
    {}

    SourceKind sourceKind() const override { return m_kind; }

private:
    SourceKind m_kind;
};

/// Shows an image of two colours in two others. The brighter of its own is the background.
class PvGiBitonalRasterTransformer final : public PvGiRasterImageWrapper
{
public:
    /// Throws NotApplicable unless the source has two palette colours.
    PvGiBitonalRasterTransformer(PvSmartPtr<const PvGiRasterImage> source, PvColorRef foreground, PvColorRef background,
                                 bool transparentBackground);

    PvGiPixelLayout pixelLayout() const override { return PvGiPixelLayout::bgra(); }
    std::span<const std::uint8_t> paletteData() const override { return m_palette; }
    int transparentIndex() const override { return m_transparentIndex; }

private:
    std::array<std::uint8_t, 8> m_palette{};
    int m_transparentIndex = -1;
};
