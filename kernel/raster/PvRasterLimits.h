/// How large an image the raster services decode: what a file claims beyond it is refused before anything is sized.
#pragma once

#include <cstddef>
#include <cstdint>

/// The pixels of a 8192 by 8192 image of 32 bits, which is also the largest texture that the OpenGL device takes.
inline constexpr std::uint64_t kLargestImageBytes = std::uint64_t{256} << 20;

/// Whether an image of this size fits within kLargestImageBytes, with its scan lines padded to whole words.
constexpr bool pvRasterFits(std::uint64_t width, std::uint64_t height, std::uint64_t bitsPerPixel)
{
    if (width == 0 || height == 0 || bitsPerPixel == 0)
        return false;
    const std::uint64_t lineBytes = (width * bitsPerPixel + 31) / 32 * 4;
    return lineBytes <= kLargestImageBytes / height;
}
