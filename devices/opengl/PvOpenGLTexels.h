/// The pixels of a raster image as an OpenGL texture takes them: red, green, blue and alpha bytes, bottom row first.
#pragma once

#include "kernel/gi/PvGiPrimitives.h"
#include "kernel/runtime/PvArray.h"

#include <optional>
#include <span>

class PvGiSubEntityTraits;

struct PvOpenGLTexels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    /// Four bytes a texel, rows unpadded.
    PvBinaryData rgba;
    /// Whether any texel is not opaque.
    bool hasAlpha = false;
};

inline constexpr std::size_t kPvOpenGLBytesPerTexel = 4;

/// Two neighbouring texels along one side of a texture, and the share of the second: what the texture shows along
/// that side at a point, as OpenGL filters it.
struct PvOpenGLTexelBlend {
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    double secondShare = 0.0;
};

/// How the texels along one side of the texels of a window of an image's pixels lie under that side of the whole
/// image: `texels` of them, made of the `count` pixels from `first` of the image's `imagePixels`.
struct PvOpenGLTexelSampling {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    std::uint32_t imagePixels = 0;
    std::uint32_t texels = 0;
    /// The texel under a point, in place of the blend of the two between whose middles it lies; beyond the middles
    /// of the first and last texels, the blend is that texel, as a texture clamped to its edges is.
    bool keepsEdges = false;

    /// At a fraction of the whole image's side, from its start.
    PvOpenGLTexelBlend at(double fraction) const;
};

/// Writes the four bytes of the texels blended across a row and up a column as the blends give them.
void pvBlendTexels(const PvOpenGLTexels& texels, const PvOpenGLTexelBlend& across, const PvOpenGLTexelBlend& up,
                   std::uint8_t* to);

/// A block of an image's pixels: columns from the left, rows as its scan lines count them, from the bottom.
struct PvOpenGLPixelWindow {
    std::uint32_t column = 0;
    std::uint32_t row = 0;
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;

    bool operator==(const PvOpenGLPixelWindow&) const = default;
};

/// What an image is drawn with besides its own pixels.
struct PvOpenGLTexelSettings {
    /// At most this many texels on either side: an image with a longer side is reduced, both sides in its
    /// proportion, each texel the mean of the pixels that it covers.
    std::uint32_t largestSide = 1;
    /// The pixels that the texels are made of, where not all the image's: the part of a large image that a view
    /// shows, which keeps more of its detail than the whole reduced would. Cut to the image.
    std::optional<PvOpenGLPixelWindow> window;
    /// Whether both sides must be powers of two: the smallest not below the image's, within the largest.
    bool powersOfTwo = false;
    /// 0xRRGGBB of the darker colour of an image of two colours; the lighter stays, or is clear when transparent.
    std::uint32_t foreground = 0;
    /// 0xRRGGBB that fading blends towards.
    std::uint32_t background = 0xFFFFFF;
    /// 0xRRGGBB that the lighter colour of an image of two colours takes where it is not clear; without it, that
    /// colour stays.
    std::optional<std::uint32_t> twoColorBackground;
    /// Whether brightness, contrast and fade change an image of two colours.
    bool adjustsTwoColors = true;
    /// Whether a texel that covers both clear pixels and pixels that show is opaque, in place of as clear as their
    /// share. (A pixel of a transparent image that is not wholly clear shows whole on every device.)
    bool opaqueUnlessClear = false;
    /// Whether the texture is filtered between its texels and reduced to smaller levels, which blend a clear texel's
    /// colour with its neighbours': each wholly clear texel then takes the colour of the nearest that is not, so that
    /// none lends its black to the edges of what shows.
    bool isFiltered = false;

    bool operator==(const PvOpenGLTexelSettings&) const = default;
};

/// The two-colour background of a device that draws the lighter colour of an image of two colours in its
/// background colour: the secondary colour of traits that fill in it, when the image is not drawn transparent, else
/// the background. Colours as 0xRRGGBB; an indexed colour takes its entry of the palette (0x00BBGGRR entries).
std::uint32_t pvTwoColorBackground(const PvGiPlacedImage& image, const PvGiSubEntityTraits& traits,
                                   std::span<const std::uint32_t> palette, std::uint32_t background);

/// Reads the image through its scan lines, one row at a time, and never beyond them. Applies the brightness,
/// contrast and fade of the placement; drawn transparent, its transparent colour and its wholly clear pixels are
/// clear, and its partly clear ones opaque.
PvOpenGLTexels pvOpenGLTexelsOf(const PvGiPlacedImage& placed, const PvOpenGLTexelSettings& settings);

/// The pixels of an image, `columns` by `rows`, under the part of it from `from` to `to` in fractions of its sides
/// (up from its bottom): whole pixels and one more on each side, within the image.
PvOpenGLPixelWindow pvPixelsBetween(const PvGePoint2d& from, const PvGePoint2d& to, std::uint32_t columns,
                                    std::uint32_t rows);

/// The pixels of an image, `columns` by `rows`, whose corners lie at `origin`, `origin + across`, `origin + up` in a
/// picture `pictureWidth` by `pictureHeight` pixels (its x across, its y either way), that the picture may show: a
/// pixel more on every side than the picture reaches, within the image: a magnified image costs the texels of what
/// shows, not those of all its pixels. Nullopt where the window is the whole image, and where the image lies edge on
/// or wholly beyond the picture.
std::optional<PvOpenGLPixelWindow> pvPixelWindowInPicture(const PvGePoint3d& origin, const PvGeVector3d& across,
                                                          const PvGeVector3d& up, std::uint32_t columns,
                                                          std::uint32_t rows, double pictureWidth,
                                                          double pictureHeight);

/// The largest side of texels for an image whose longer side covers so many pixels where it is drawn: about two texels
/// a pixel, so that it samples well, but never beyond a limit, so that a scanned sheet seen whole does not take
/// gigabytes.
std::uint32_t pvTexelSideToCover(double coveredPixels);

/// The share of the texel at (column, row), in texels across and up, that a convex quadrilateral given in texels
/// covers: the area of the part of it within the texel's cell.
double pvAreaInTexel(std::span<const PvGePoint2d, 4> quadrilateral, double column, double row);

/// How many samples a side of a pixel takes of texels that it spans so many of, when the pixel is to show their mean:
/// one for each texel, rounded up, within a limit beyond which the mean hardly changes; one (the texel at its
/// centre) for a pixel that spans hardly more than a texel.
int pvTexelSamplesFor(double texelsSpanned);
