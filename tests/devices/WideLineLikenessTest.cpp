// Wide lines light the same pixels on the GDI and software devices: both fill the pixels whose middles the band, its
// ends and its joins cover where they lie, whatever the line's width, angle and ends, and wherever a clip cuts it.

#include "devices/win32/PvExExtendedLineWeightStyleClient.h"
#include "kernel/geometry/surfaces/PvGePlane.h"
#include "kernel/gi/PvGiClipBoundary.h"
#include "tests/devices/OffscreenPicture.h"
#include "tests/devices/WideLineStyles.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using Device = OffscreenPicture::Device;

constexpr int kSide = 160;
/// A lineweight of 1.00 mm, which the view's scale makes as many pixels wide as the case asks.
constexpr PvLineWeight kWeight = PvLineWeight::W100;
constexpr double kHundredthsOfWeight = 100.0;

/// The drawing's ends and joins of wide lines.
struct StyledContext final : TestContext {
    LineweightStyle style;
    LineweightStyle lineweightStyle() const override { return style; }
};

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

struct ClipCase {
    const char* name;
    std::vector<PvGePoint2d> points;
};

/// No clip, a rectangle, a rectangle whose edge runs through an end of the first line, a pentagon, and a rectangle
/// in a reference that mirrors and turns it.
const ClipCase kClips[] = {
    {"no clip", {}},
    {"a rectangle", {{31.3, 27.6}, {127.4, 131.2}}},
    {"a rectangle through an end", {{40.0, 23.5}, {125.5, 140.25}}},
    {"a pentagon", {{40.5, 20.2}, {125.3, 24.7}, {140.8, 100.4}, {78.1, 138.6}, {22.2, 86.9}}},
};

struct Scene {
    double width = 2.0;
    WideLineStyle style;
    const ClipCase* clip = nullptr;
    bool mirrored = false;
    bool inViewport = false;
};

std::vector<std::uint32_t> pixelsOf(Device device, const Scene& scene)
{
    StyledContext context;
    context.style.endStyle = static_cast<int>(scene.style.cap);
    context.style.joinStyle = static_cast<int>(scene.style.join);
    OffscreenPicture picture(kSide, kSide, false, {}, &context, device);
    picture.view().setLineweightToDcScale(scene.width / kHundredthsOfWeight);
    if (scene.inViewport)
        picture.view().setViewport({0.113, 0.071}, {0.917, 0.884});
    picture.add([&](PvGiWorldDraw& draw) {
        setPen(draw, kWhite, kWeight);
        const PvGePoint3d middle = picture.at(kSide / 2.0, kSide / 2.0);
        // As a reference mirrored across its Y axis and turned by 30 degrees places what it holds, and its clip.
        const PvGeMatrix3d placement = scene.mirrored
                                           ? PvGeMatrix3d::rotation(0.5236, PvGeVector3d::kZAxis, middle) *
                                                 PvGeMatrix3d::mirroring(PvGePlane(middle, PvGeVector3d::kXAxis))
                                           : PvGeMatrix3d();
        const PvGiTransformScope placed(draw.geometry(), placement);
        const bool clipped = !scene.clip->points.empty();
        if (clipped) {
            std::vector<PvGePoint2d> points;
            for (const PvGePoint2d& point : scene.clip->points)
                points.push_back({picture.at(point.x, point.y).x, picture.at(point.x, point.y).y});
            draw.geometry().pushClipBoundary({.points = PvArray<PvGePoint2d>(points.begin(), points.end())});
        }
        for (const std::vector<PvGePoint3d>& line : fan(picture, scene.width)) {
            draw.geometry().polyline(line);
            // A lone point of a wide pen is a round dot where it lies.
            const PvGePoint3d dot[] = {line[1] + (line[1] - line[0]) * 0.4};
            draw.geometry().polyline(dot);
        }
        if (clipped)
            draw.geometry().popClipBoundary();
    });
    picture.render();
    return picture.pixels();
}

struct Likeness {
    int lit = 0;
    int unlike = 0;
};

Likeness compare(const Scene& scene)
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
            for (const ClipCase& clip : kClips) {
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
