/// Compares pictures by their ink, as a reader sees them: a pixel of one that lies within a small reach of the
/// other's ink matches. Counts the pixels of a colour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

class PvGiRasterImage;

/// Which pixels are not the white background, row by row from the bottom.
struct PictureInk {
    /// Ink of one picture counts as matched within this many pixels of the other's.
    static constexpr int kReach = 2;

    int width = 0;
    int height = 0;
    std::vector<bool> pixels;

    static PictureInk of(const PvGiRasterImage& picture);

    bool at(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height && pixels[y * width + x]; }
    bool near(int x, int y) const;
    /// The share of this ink that lies near the other's; 1 when there is none.
    double shareNear(const PictureInk& other) const;
    /// The harmonic mean of the shares both ways: 1 for pictures that a reader cannot tell apart.
    double likeness(const PictureInk& other) const;
};

/// The pixels of a 24-bit picture in another colour than its upper right corner's, off its outer rows and columns,
/// as (x, y) from the top left.
std::set<std::pair<int, int>> pixelsOffBackground(const PvGiRasterImage& picture);

/// How many pixels of a 24-bit picture have the colour 0xRRGGBB.
std::size_t pixelsOfColor(const PvGiRasterImage& picture, std::uint32_t rgb);
