#include "tests/app/convert/PictureInk.h"

#include "kernel/gi/raster/PvGiRasterImage.h"

#include <algorithm>

PictureInk PictureInk::of(const PvGiRasterImage& picture)
{
    PictureInk ink{int(picture.widthInPixels()), int(picture.heightInPixels()), {}};
    ink.pixels.resize(std::size_t(ink.width) * std::size_t(ink.height));
    std::vector<std::uint8_t> row(picture.scanLineBytes());
    for (int y = 0; y < ink.height; ++y) {
        picture.copyScanLines(row, std::uint32_t(y), 1);
        for (int x = 0; x < ink.width; ++x) {
            const std::uint8_t* bgr = &row[3 * std::size_t(x)];
            ink.pixels[std::size_t(y * ink.width + x)] = bgr[0] != 0xFF || bgr[1] != 0xFF || bgr[2] != 0xFF;
        }
    }
    return ink;
}

bool PictureInk::near(int x, int y) const
{
    for (int dy = -kReach; dy <= kReach; ++dy) {
        for (int dx = -kReach; dx <= kReach; ++dx) {
            if (at(x + dx, y + dy))
                return true;
        }
    }
    return false;
}

double PictureInk::shareNear(const PictureInk& other) const
{
    std::size_t ink = 0;
    std::size_t matched = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!at(x, y))
                continue;
            ++ink;
            matched += other.near(x, y) ? 1 : 0;
        }
    }
    return ink == 0 ? 1.0 : double(matched) / double(ink);
}

double PictureInk::likeness(const PictureInk& other) const
{
    const double ours = shareNear(other);
    const double theirs = other.shareNear(*this);
    return ours + theirs > 0.0 ? 2 * ours * theirs / (ours + theirs) : 0.0;
}

std::set<std::pair<int, int>> pixelsOffBackground(const PvGiRasterImage& picture)
{
    std::vector<std::uint8_t> bytes(picture.scanLineBytes() * picture.heightInPixels());
    picture.copyScanLines(bytes, 0, picture.heightInPixels());
    const auto at = [&](std::uint32_t x, std::uint32_t y) {
        return bytes.begin() + y * picture.scanLineBytes() + 3 * x;
    };
    const auto background = at(picture.widthInPixels() - 1, picture.heightInPixels() - 1);
    std::set<std::pair<int, int>> off;
    for (std::uint32_t y = 1; y + 1 < picture.heightInPixels(); ++y) {
        for (std::uint32_t x = 1; x + 1 < picture.widthInPixels(); ++x) {
            if (!std::equal(background, background + 3, at(x, y)))
                off.emplace(static_cast<int>(x), static_cast<int>(y));
        }
    }
    return off;
}

std::size_t pixelsOfColor(const PvGiRasterImage& picture, std::uint32_t rgb)
{
    std::size_t count = 0;
    std::vector<std::uint8_t> row(picture.scanLineBytes());
    for (std::uint32_t y = 0; y < picture.heightInPixels(); ++y) {
        picture.copyScanLines(row, y, 1);
        for (std::uint32_t x = 0; x < picture.widthInPixels(); ++x) {
            const std::uint8_t* bgr = &row[3 * std::size_t(x)];
            count += (std::uint32_t{bgr[2]} << 16 | std::uint32_t{bgr[1]} << 8 | bgr[0]) == rgb;
        }
    }
    return count;
}
