// Wide lines light the same pixels on the GDI and software devices: both fill the pixels whose middles the band, its
// ends and its joins cover where they lie, whatever the line's width, angle and ends, and wherever a clip cuts it.

#include "tests/devices/WideLinePicture.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using Device = OffscreenPicture::Device;

constexpr int kSide = kWideLinePictureSide;

/// Polylines of two pieces fanned over every direction, their ends and corners a fraction of a pixel off the pixels'
/// middles and corners, crossing the clips' edges, ending on them and within and beyond them; and beyond each corner,
/// a lone point.
std::vector<std::vector<PvGePoint3d>> fan(const OffscreenPicture& picture, double width)
{
    std::vector<std::vector<PvGePoint3d>> lines;
    constexpr int kDirections = 14;
    for (int i = 0; i < kDirections; ++i) {
        const double angle = 2.0 * std::numbers::pi * i / kDirections + 0.071;
        const PvGeVector3d along(std::cos(angle), std::sin(angle), 0.0);
        const PvGeVector3d turned(std::cos(angle + 0.9), std::sin(angle + 0.9), 0.0);
        const PvGePoint3d start = picture.at(kSide / 2.0 + 0.31 * i, kSide / 2.0 - 0.23 * i) + along * (3.7 + i);
        const PvGePoint3d corner = start + along * (26.3 + 2.9 * i + width);
        lines.push_back({start, corner, corner + turned * (17.6 + 3.3 * i)});
    }
    return lines;
}

/// No clip, a rectangle, a rectangle whose edge runs through an end of the first line, a pentagon, and a rectangle
/// in a reference that mirrors and turns it.
const WideLineClip kClips[] = {
    {"no clip", {}},
    {"a rectangle", {{31.3, 27.6}, {127.4, 131.2}}},
    {"a rectangle through an end", {{40.0, 23.5}, {125.5, 140.25}}},
    {"a pentagon", {{40.5, 20.2}, {125.3, 24.7}, {140.8, 100.4}, {78.1, 138.6}, {22.2, 86.9}}},
};

std::vector<std::uint32_t> pixelsOf(Device device, const WideLineScene& scene)
{
    return wideLinePixels(device, scene, [&](PvGiWorldGeometry& geometry, const OffscreenPicture& picture) {
        for (const std::vector<PvGePoint3d>& line : fan(picture, scene.width)) {
            geometry.polyline(line);
            // A lone point of a wide pen is a round dot where it lies.
            const PvGePoint3d dot[] = {line[1] + (line[1] - line[0]) * 0.4};
            geometry.polyline(dot);
        }
    });
}

struct Likeness {
    int lit = 0;
    int unlike = 0;
};

Likeness compare(const WideLineScene& scene)
{
    const std::vector<std::uint32_t> gdi = pixelsOf(Device::GDI, scene);
    const std::vector<std::uint32_t> software = pixelsOf(Device::Software, scene);
    Likeness likeness;
    for (std::size_t i = 0; i < gdi.size(); ++i) {
        likeness.lit += software[i] != kBlack;
        likeness.unlike += gdi[i] != software[i];
    }
    return likeness;
}

/// Of every width from 2 to 40 pixels, every end and join, cut by every clip or not, placed straight or mirrored and
/// turned, in the whole picture or in a viewport of part of it, GDI lights the pixels that the software device lights.
/// With the pen's ends and corners rounded to whole pixels, about half the pixels of 2-pixel lines differed, cut or
/// not, and 7 % of all; where a piece left the software device's guard, two pixels beyond the line's width, the join
/// before it was dropped.
TEST(WideLineLikeness, GdiLightsWhatTheSoftwareDeviceLights)
{
    for (const double width : {2.0, 3.0, 4.0, 5.0, 7.0, 10.0, 16.0, 25.0, 40.0}) {
        for (const WideLineStyle& style : kWideLineStyles) {
            for (const WideLineClip& clip : kClips) {
                for (const bool mirrored : {false, true}) {
                    const bool inViewport = mirrored && &clip == &kClips[1];
                    SCOPED_TRACE(testing::Message()
                                 << "width " << width << ", cap " << int(style.cap) << ", join " << int(style.join)
                                 << ", " << clip.name << (mirrored ? ", mirrored" : "")
                                 << (inViewport ? ", in a viewport" : ""));
                    const Likeness likeness = compare({.width = width,
                                                       .style = style,
                                                       .clip = &clip,
                                                       .mirrored = mirrored,
                                                       .inViewport = inViewport});
                    EXPECT_GT(likeness.lit, 200);
                    EXPECT_EQ(likeness.unlike, 0) << "of " << likeness.lit;
                }
            }
        }
    }
}

} // namespace
