// A wide polyline that leaves the picture and comes back lights there what its pieces within the picture's reach light:
// the devices cut it far beyond the picture, however far out it goes, and keep the joins and ends on this side of the
// cut as they are.

#include "tests/devices/WideLinePicture.h"

#include <cmath>
#include <vector>

namespace {

using Device = OffscreenPicture::Device;
using Polyline = std::vector<PvGePoint3d>;

constexpr int kSide = kWideLinePictureSide;
constexpr double kMiddle = kSide / 2.0;
/// What lies this far from the middle of the picture lies beyond its reach, whatever the line's width, end or join: a
/// line 40 pixels wide reaches 20 pixels beside its path, a miter at the turns below a little more, and a corner of the
/// picture lies 113 pixels from its middle.
constexpr double kReach = 400.0;

/// Polylines in pixels of the picture that go `depth` beyond it and come back: out of the bottom and back, out of the
/// top in a loop that closes where it starts, within the picture, and out past a corner, turning a little as it leaves
/// and coming back beside itself.
std::vector<Polyline> excursions(double depth)
{
    return {
        {{20, 120, 0}, {45, 70, 0}, {45, -depth, 0}, {75, -depth, 0}, {75, 55, 0}, {100, 30, 0}},
        {{120, 90, 0}, {150, 130, 0}, {150, kSide + depth, 0}, {100, kSide + depth, 0}, {100, 130, 0}, {120, 90, 0}},
        {{100, 60, 0},
         {140, 30, 0},
         {140 + 0.6 * depth, 30 - 0.8 * depth, 0},
         {120 + 0.6 * depth, 10 - 0.8 * depth, 0},
         {125, 15, 0},
         {95, 25, 0}},
    };
}

bool isWithinReach(const PvGePoint3d& p)
{
    return std::hypot(p.x - kMiddle, p.y - kMiddle) <= kReach;
}

/// Where the segment from `from` (within reach) to `to` (beyond it) leaves the reach: the root of
/// |from + t (to - from) - middle| = reach in [0, 1].
PvGePoint3d leavesReach(const PvGePoint3d& from, const PvGePoint3d& to)
{
    const PvGeVector3d along = to - from;
    const PvGeVector3d fromMiddle(from.x - kMiddle, from.y - kMiddle, 0.0);
    const double a = along.dotProduct(along);
    const double b = 2.0 * along.dotProduct(fromMiddle);
    const double c = fromMiddle.dotProduct(fromMiddle) - kReach * kReach;
    const double t = (-b + std::sqrt(b * b - 4.0 * a * c)) / (2.0 * a);
    return from + along * t;
}

/// The stretches of the polyline within reach, each from or to where it crosses the reach's edge; a closed one that
/// starts within reach is one stretch through its first point, as it is drawn whole. Every excursion above goes out and
/// comes back through the reach's edge once, beyond which its segments stay.
std::vector<Polyline> stretchesWithinReach(const Polyline& line)
{
    std::vector<Polyline> stretches(1);
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const PvGePoint3d& from = line[i];
        const PvGePoint3d& to = line[i + 1];
        if (isWithinReach(from) && isWithinReach(to)) {
            if (stretches.back().empty())
                stretches.back().push_back(from);
            stretches.back().push_back(to);
        } else if (isWithinReach(from)) {
            if (stretches.back().empty())
                stretches.back().push_back(from);
            stretches.back().push_back(leavesReach(from, to));
            stretches.emplace_back();
        } else if (isWithinReach(to)) {
            stretches.back() = {leavesReach(to, from), to};
        }
    }
    const bool isClosed = line.size() > 3 && line.front().isEqualTo(line.back());
    if (isClosed && stretches.size() > 1) {
        stretches.back().insert(stretches.back().end(), stretches.front().begin() + 1, stretches.front().end());
        stretches.erase(stretches.begin());
    }
    std::erase_if(stretches, [](const Polyline& stretch) { return stretch.empty(); });
    return stretches;
}

/// A clip of the drawing's own, in pixels of the picture: none, a rectangle, or a pentagon, each cutting the
/// excursions within the picture and keeping the corners next to them and the start of the closed one.
const WideLineClip kNoClip{"", {}};
const WideLineClip kRectangle{", clipped by a rectangle", {{8.3, 12.6}, {153.4, 141.2}}};
const WideLineClip kPentagon{", clipped by a pentagon",
                             {{8.5, 20.2}, {135.3, 5.7}, {156.8, 100.4}, {118.1, 148.6}, {3.2, 136.9}}};

std::vector<std::uint32_t> pixelsOf(Device device, const WideLineScene& scene, const std::vector<Polyline>& lines)
{
    return wideLinePixels(device, scene, [&](PvGiWorldGeometry& geometry, const OffscreenPicture& picture) {
        for (const Polyline& line : lines) {
            Polyline inWorld;
            for (const PvGePoint3d& point : line)
                inWorld.push_back(picture.at(point.x, point.y));
            geometry.polyline(inWorld);
        }
    });
}

int countUnlike(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
{
    int unlike = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        unlike += a[i] != b[i];
    return unlike;
}

int countLit(const std::vector<std::uint32_t>& pixels)
{
    int lit = 0;
    for (const std::uint32_t pixel : pixels)
        lit += pixel != kBlack;
    return lit;
}

/// Of every width from 2 to 40 pixels, every end and join, a little beyond the picture and a million and a hundred
/// million pixels beyond it, beyond the guards of GDI and the software device and of OpenGL, placed straight or
/// mirrored and turned, in the whole picture or in a viewport, and cut by a clip of the drawing's own: each device
/// lights what the stretches within reach light, and GDI what the software device lights. A clip cuts the closed
/// polyline into pieces that meet where it closes, where they were not joined.
TEST(WideLinesBeyondThePicture, LightWhatTheirStretchesWithinReachLight)
{
    for (const double depth : {40.0, 1e6, 1e8}) {
        std::vector<Polyline> stretches;
        for (const Polyline& line : excursions(depth)) {
            for (Polyline& stretch : stretchesWithinReach(line))
                stretches.push_back(std::move(stretch));
        }
        for (const double width : {2.0, 3.0, 5.0, 10.0, 16.0, 25.0, 40.0}) {
            for (const WideLineStyle& style : kWideLineStyles) {
                const WideLineScene placements[] = {
                    {.width = width, .style = style, .clip = &kNoClip},
                    {.width = width, .style = style, .clip = &kNoClip, .mirrored = true},
                    {.width = width, .style = style, .clip = &kNoClip, .mirrored = true, .inViewport = true},
                    {.width = width, .style = style, .clip = &kRectangle},
                    {.width = width, .style = style, .clip = &kPentagon, .mirrored = true}};
                for (const WideLineScene& scene : placements) {
                    SCOPED_TRACE(testing::Message()
                                 << depth << " beyond, width " << width << ", cap " << int(style.cap) << ", join "
                                 << int(style.join) << (scene.mirrored ? ", mirrored" : "")
                                 << (scene.inViewport ? ", in a viewport" : "") << scene.clip->name);
                    std::vector<std::uint32_t> software;
                    for (const Device device : {Device::Software, Device::GDI, Device::OpenGL}) {
                        SCOPED_TRACE(deviceName(testing::TestParamInfo<Device>(device, 0)));
                        const std::vector<std::uint32_t> whole = pixelsOf(device, scene, excursions(depth));
                        const std::vector<std::uint32_t> cut = pixelsOf(device, scene, stretches);
                        EXPECT_GT(countLit(whole), 300);
                        EXPECT_EQ(countUnlike(whole, cut), 0) << "of " << countLit(cut);
                        if (device == Device::Software) {
                            software = whole;
                        } else if (device == Device::GDI) {
                            EXPECT_EQ(countUnlike(whole, software), 0)
                                << "unlike the software device's, of " << countLit(software);
                        }
                    }
                }
            }
        }
    }
}

} // namespace
