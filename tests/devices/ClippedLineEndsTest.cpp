// A clip only shortens a line: what it keeps of it lights the pixels that the whole line lights there, on the devices
// that place its points on their pixels themselves, whatever the line's angle, width or pattern and whatever the shape
// of the clip.

#include "kernel/gi/PvGiClipBoundary.h"
#include "tests/devices/OffscreenPicture.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using Device = OffscreenPicture::Device;

constexpr int kSide = 120;
/// Lineweights of 0.50 mm and 1.00 mm are two and four pixels wide.
constexpr double kPixelsPerHundredthMillimetre = 4.0 / 100.0;
/// How far in from a clip's edges its cut ends can no longer change a pixel.
constexpr double kCutEndReach = 2.5;

/// Lines across the picture at 25 angles, each a fraction of a pixel off the last, ending within it.
std::vector<std::pair<PvGePoint3d, PvGePoint3d>> lattice(const OffscreenPicture& picture)
{
    std::vector<std::pair<PvGePoint3d, PvGePoint3d>> lines;
    constexpr int kAngles = 25;
    for (int i = 0; i < kAngles; ++i) {
        const double angle = std::numbers::pi * i / kAngles + 0.013;
        const PvGeVector3d along(std::cos(angle), std::sin(angle), 0.0);
        const PvGeVector3d across(-along.y, along.x, 0.0);
        const PvGePoint3d middle = picture.at(kSide / 2.0 + 0.37 * i, kSide / 2.0 - 0.29 * i) + across * (2.3 * i - 28);
        lines.emplace_back(middle - along * 52.17, middle + along * 49.71);
    }
    return lines;
}

struct Clip {
    const char* name;
    std::vector<PvGePoint2d> points;
};

/// Whether the point lies inside the polygon (or the rectangle of two corners), `margin` away from its edges.
bool isWellInside(const std::vector<PvGePoint2d>& clip, PvGePoint2d p, double margin)
{
    std::vector<PvGePoint2d> polygon = clip;
    if (polygon.size() == 2)
        polygon = {clip[0], {clip[1].x, clip[0].y}, clip[1], {clip[0].x, clip[1].y}};
    bool inside = false;
    for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const PvGePoint2d a = polygon[j];
        const PvGePoint2d b = polygon[i];
        if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y))
            inside = !inside;
        const PvGeVector2d edge = b - a;
        const double t = std::clamp((p - a).dotProduct(edge) / edge.dotProduct(edge), 0.0, 1.0);
        if ((p - (a + edge * t)).length() < margin)
            return false;
    }
    return inside;
}

struct Pen {
    PvLineWeight weight;
    bool dashed;
};

struct Counts {
    int lit = 0;
    int moved = 0;
};

Counts countMoved(Device device, const Clip& clip, Pen pen)
{
    static const DashedLinetype dashes;
    std::vector<std::uint32_t> drawn[2];
    for (const int cut : {0, 1}) {
        OffscreenPicture picture(kSide, kSide, false, {}, nullptr, device);
        picture.view().setLineweightToDcScale(kPixelsPerHundredthMillimetre);
        const auto lines = lattice(picture);
        picture.add([&](PvGiWorldDraw& draw) {
            setPen(draw, kWhite, pen.weight);
            if (pen.dashed)
                draw.subEntityTraits().setLineType(dashes.id());
            if (cut)
                draw.geometry().pushClipBoundary(
                    {.points = PvArray<PvGePoint2d>(clip.points.begin(), clip.points.end())});
            for (const auto& [from, to] : lines) {
                const PvGePoint3d ends[] = {from, to};
                draw.geometry().polyline(ends);
            }
            if (cut)
                draw.geometry().popClipBoundary();
        });
        picture.render();
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                drawn[cut].push_back(picture.pixel(x, y));
    }
    Counts counts;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            if (!isWellInside(clip.points, {x + 0.5, y + 0.5}, kCutEndReach))
                continue;
            const std::size_t i = std::size_t(y * kSide + x);
            counts.lit += drawn[0][i] != kBlack;
            counts.moved += drawn[0][i] != drawn[1][i];
        }
    }
    return counts;
}

class ClippedLineEnds : public testing::TestWithParam<Device>
{};

/// Inside a rectangle, a turned square and a pentagon, away from their edges, the lines cut by them light the pixels
/// that they light uncut: thin and wide, solid and dashed. Rounding the cut ends to pixels and stepping between them
/// moved 565, 611 and 718 of about 1,500 pixels of the thin lines on both devices.
TEST_P(ClippedLineEnds, ACutLineLightsWhatTheWholeLineLights)
{
    const Clip clips[] = {
        {"a rectangle", {{20.3, 17.6}, {97.4, 101.2}}},
        {"a turned square", {{60.2, 8.7}, {111.3, 59.8}, {60.4, 110.6}, {9.1, 60.1}}},
        {"a pentagon", {{30.5, 10.2}, {95.3, 14.7}, {110.8, 70.4}, {58.1, 108.6}, {12.2, 66.9}}},
    };
    const Pen pens[] = {{PvLineWeight::W000, false},
                        {PvLineWeight::W000, true},
                        {PvLineWeight::W050, false},
                        {PvLineWeight::W050, true},
                        {PvLineWeight::W100, false}};
    for (const Pen& pen : pens) {
        for (const Clip& clip : clips) {
            SCOPED_TRACE(testing::Message()
                         << clip.name << ", weight " << int(pen.weight) << (pen.dashed ? ", dashed" : ""));
            const Counts counts = countMoved(GetParam(), clip, pen);
            EXPECT_GT(counts.lit, 500);
            EXPECT_EQ(counts.moved, 0);
        }
    }
}

/// The devices that place the points of lines on their pixels themselves; OpenGL rasterizes lines from where their
/// ends lie.
INSTANTIATE_TEST_SUITE_P(Devices, ClippedLineEnds, testing::Values(Device::Software, Device::GDI), deviceName);

} // namespace
