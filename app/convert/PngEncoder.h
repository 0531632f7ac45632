/// Encodes a picture as a PNG file in memory, its compressed stream deflated in independent pieces on several threads.
#pragma once

#include "kernel/runtime/PvArray.h"

#include <cstddef>
#include <cstdint>

/// How the bytes of one pixel are laid out in the rows that the encoder reads.
enum class PngSamples {
    Grey,         ///< One byte.
    BlueGreenRed, ///< Three bytes, blue first, as FreeImage keeps them on this machine.
};

/// Rows of a picture in memory, read and not kept. `top` is the first byte of the top row; `rowStep` the bytes from
/// one row to the next one down, negative for a picture whose first row in memory is the bottom one.
struct PngPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    PngSamples samples = PngSamples::BlueGreenRed;
    const std::uint8_t* top = nullptr;
    std::ptrdiff_t rowStep = 0;
};

/// A whole PNG file: a grey or true-colour image of 8 bits per sample, at zlib's default compression, each row's
/// filter chosen by the smallest sum of its filtered bytes. The bytes do not depend on how many threads the machine
/// has. Throws OutOfMemory when zlib cannot allocate, InvalidInput for an empty picture.
PvBinaryData encodePng(const PngPicture& picture);
