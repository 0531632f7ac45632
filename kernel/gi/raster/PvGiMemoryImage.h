/// A raster image that holds its own pixels.
#pragma once

#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/runtime/PvArray.h"

class PvGiMemoryImage final : public PvGiRasterImage
{
public:
    /// What the image is to be. By default a device's picture: 24 bits in blue, green, red, lines of whole words.
    struct Format {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint32_t bitsPerPixel = 24;
        PvGiPixelLayout layout = PvGiPixelLayout::bgr();
        std::uint32_t scanLineAlignment = 4;
        PvBinaryData palette;
        Resolution resolution;
        SourceKind sourceKind = SourceKind::Unknown;
        int transparencyKind = -1;
    };

    /// All its bytes start as zero.
    explicit PvGiMemoryImage(Format format);

    std::span<std::uint8_t> pixels() { return m_pixels; }
    /// Throws InvalidIndex above the top.
    std::span<std::uint8_t> scanLine(std::uint32_t row);

    std::uint32_t widthInPixels() const override { return m_format.width; }
    std::uint32_t heightInPixels() const override { return m_format.height; }
    std::uint32_t bitsPerPixel() const override { return m_format.bitsPerPixel; }
    PvGiPixelLayout pixelLayout() const override { return m_format.layout; }
    Resolution resolution() const override { return m_format.resolution; }
    std::span<const std::uint8_t> paletteData() const override { return m_format.palette; }
    std::uint32_t scanLineAlignment() const override { return m_format.scanLineAlignment; }
    void copyScanLines(std::span<std::uint8_t> buffer, std::uint32_t first, std::uint32_t count) const override;
    std::span<const std::uint8_t> scanLineData() const override { return m_pixels; }
    SourceKind sourceKind() const override { return m_format.sourceKind; }
    int transparencyKind() const override { return m_format.transparencyKind; }

private:
    Format m_format;
    PvBinaryData m_pixels;
};
