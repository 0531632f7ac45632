/// The raster services' own writer of BMP files.
#pragma once

#include "kernel/gi/raster/PvGiRasterImage.h"

class PvStreamBuf;

/// An uncompressed BMP with a 40-byte header, rows from the bottom, each padded to whole words; red and blue in the
/// file's order whatever the image's, and the resolution per metre. Throws what the stream throws.
void pvWriteBmp(const PvGiRasterImage& image, PvStreamBuf& stream);

/// The bytes of one scan line, in blue, green, red order where the image keeps red first. `line` holds the line.
void pvPutRedLast(const PvGiRasterImage& image, std::span<std::uint8_t> line);
