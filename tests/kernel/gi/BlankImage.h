/// A raster image that has nothing but a size.
#pragma once

#include "kernel/gi/raster/PvGiRasterImage.h"

struct BlankImage : PvGiRasterImage {
    BlankImage(std::uint32_t widthValue, std::uint32_t heightValue) : width(widthValue), height(heightValue) {}

    std::uint32_t width;
    std::uint32_t height;

    std::uint32_t widthInPixels() const override { return width; }
    std::uint32_t heightInPixels() const override { return height; }
    std::uint32_t bitsPerPixel() const override { return 24; }
    PvGiPixelLayout pixelLayout() const override { return PvGiPixelLayout::bgr(); }
    std::uint32_t scanLineAlignment() const override { return 4; }
    void copyScanLines(std::span<std::uint8_t>, std::uint32_t, std::uint32_t) const override {}
};
