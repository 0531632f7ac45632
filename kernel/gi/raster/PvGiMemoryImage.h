/// A raster image that holds its own pixels.
#pragma once

#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/runtime/PvArray.h"

/// An image without its pixels.
struct PvGiRasterImageDesc {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bitsPerPixel = 24;
    PvGiPixelLayout layout = PvGiPixelLayout::bgr();
    std::uint32_t scanLineAlignment = 4;
    PvBinaryData palette;
    PvGiRasterImage::Resolution resolution;
    PvGiRasterImage::SourceKind sourceKind = PvGiRasterImage::SourceKind::Unknown;
    int transparencyKind = -1;
};

class PvGiMemoryImage final : public PvGiRasterImage
{
public:
    /// All its bytes start as zero.
    explicit PvGiMemoryImage(PvGiRasterImageDesc description);

    std::span<std::uint8_t> pixels() { return m_pixels; }
    /// Throws InvalidIndex above the top.
    std::span<std::uint8_t> scanLine(std::uint32_t row);

    std::uint32_t widthInPixels() const override { return m_description.width; }
    std::uint32_t heightInPixels() const override { return m_description.height; }
    std::uint32_t bitsPerPixel() const override { return m_description.bitsPerPixel; }
    PvGiPixelLayout pixelLayout() const override { return m_description.layout; }
    Resolution resolution() const override { return m_description.resolution; }
    std::span<const std::uint8_t> paletteData() const override { return m_description.palette; }
    std::uint32_t scanLineAlignment() const override { return m_description.scanLineAlignment; }
    void copyScanLines(std::span<std::uint8_t> buffer, std::uint32_t first, std::uint32_t count) const override;
    std::span<const std::uint8_t> scanLineData() const override { return m_pixels; }
    SourceKind sourceKind() const override { return m_description.sourceKind; }
    int transparencyKind() const override { return m_description.transparencyKind; }

private:
    PvGiRasterImageDesc m_description;
    PvBinaryData m_pixels;
};
