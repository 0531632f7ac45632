/// Writes a picture in one of the image formats.
#pragma once

#include "app/convert/ConversionOptions.h"

#include <string_view>

class PvGiRasterImage;

/// With its dot.
std::string_view extensionOf(ImageFormat format);
/// The flags of FreeImage's encoder for the format: the compression and quality that the pictures are written with. PNG
/// files are encoded by Plotvane's own encoder, at the level that these flags give FreeImage's: zlib's default.
int encoderFlagsOf(ImageFormat format);

/// Throws PvError when the format cannot hold a picture of that size in that mode: JPEG, GIF and TGA hold no more than
/// about 65,000 pixels a side, and a BMP file no more than 4 GB.
void requireFormatHolds(ImageFormat format, ColorMode mode, std::int64_t width, std::int64_t height);

/// How the picture's colours are kept: as they are, as greys, or as the background and one ink that stands out from it.
struct ImageColors {
    ColorMode mode = ColorMode::TrueColor;
    RgbColor background = kWhite;
};

/// Takes a raster of 24 bits per pixel whose first scan line is the bottom one. The file appears whole or not at all:
/// a failure throws and leaves an earlier file of that name as it was, and so does a picture that the format cannot
/// hold.
void writeImageFile(const PvGiRasterImage& raster, ImageFormat format, ImageColors colors,
                    const std::filesystem::path& path);

/// The colour in which index 7 draws on that background, black on a light one and white on a dark one: what stands
/// out from the background in a picture of true colour stands out as ink too.
RgbColor inkOn(RgbColor background);
