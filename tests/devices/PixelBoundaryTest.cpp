// What lies on the boundary of two pixels, up to the round-off of the transforms that placed it, takes the side of that
// boundary that it would take lying on it exactly: a fitted picture of an even size has its middle there, and a line
// across it, a circle seen edge on or the edge of a face, comes out of them some units in the last place either side.

#include "tests/devices/OffscreenPicture.h"

#include <algorithm>
#include <vector>

namespace {

using Device = OffscreenPicture::Device;

constexpr int kSide = 20;
/// The boundary between the pixel rows 9 and 10, and between the columns 9 and 10.
constexpr double kBoundary = 10.0;
/// Far less than a pixel and far more than the last place of a double: what transforms composed in another order put
/// between two points that they should place alike.
constexpr double kRoundOff = 1e-10;

/// Points along the boundary at the middles of the pixels across the picture, each `roundOff` above it, below it or
/// on it in turn.
std::vector<PvGePoint3d> alongBoundary(const OffscreenPicture& picture, bool acrossRows, double roundOff)
{
    const double offsets[] = {roundOff, -roundOff, 0.0};
    std::vector<PvGePoint3d> points;
    for (int step = 0; step < kSide; ++step) {
        const double along = step + 0.5;
        const double off = kBoundary + offsets[step % std::size(offsets)];
        points.push_back(acrossRows ? picture.at(along, off) : picture.at(off, along));
    }
    return points;
}

/// What lies along the boundary, drawn of the points that it is given.
struct Shape {
    const char* name;
    void (*draw)(PvGiWorldDraw& draw, const OffscreenPicture& picture, double roundOff);
};

const Shape kShapes[] = {
    {"a polyline along a row",
     [](PvGiWorldDraw& draw, const OffscreenPicture& picture, double roundOff) {
         setPen(draw, kWhite);
         draw.geometry().polyline(alongBoundary(picture, true, roundOff));
     }},
    {"a polyline along a column",
     [](PvGiWorldDraw& draw, const OffscreenPicture& picture, double roundOff) {
         setPen(draw, kWhite);
         draw.geometry().polyline(alongBoundary(picture, false, roundOff));
     }},
    {"a face whose left edge runs along a column",
     [](PvGiWorldDraw& draw, const OffscreenPicture& picture, double roundOff) {
         setPen(draw, kWhite, PvLineWeight::W000, true);
         std::vector<PvGePoint3d> outline = alongBoundary(picture, false, roundOff);
         outline.push_back(picture.at(kSide - 0.5, kSide - 0.5));
         outline.push_back(picture.at(kSide - 0.5, 0.5));
         draw.geometry().polygon(outline);
     }},
};

class PixelBoundary : public testing::TestWithParam<Device>
{};

/// Points a round-off either side of the boundary light the pixels that they light on it.
TEST_P(PixelBoundary, RoundOffAcrossItChangesNoPixel)
{
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        std::vector<std::uint32_t> drawn[2];
        for (const int i : {0, 1}) {
            OffscreenPicture picture(kSide, kSide, false, {}, nullptr, GetParam());
            const double roundOff = i == 0 ? 0.0 : kRoundOff;
            picture.add([&](PvGiWorldDraw& draw) { shape.draw(draw, picture, roundOff); });
            picture.render();
            drawn[i] = picture.pixels();
        }
        EXPECT_GT(std::count(drawn[0].begin(), drawn[0].end(), kWhite), kSide - 2);
        EXPECT_EQ(drawn[1], drawn[0]);
    }
}

/// A line along the boundary of two rows, between the middles of pixels, takes the lower row, as the device's halves go
/// up along its rows from the top of the picture; one along the boundary of two columns takes the right one, and a
/// point on the corner of four pixels the lower right one.
TEST_P(PixelBoundary, ALineOrPointOnItTakesThePixelBelowOrRightOfIt)
{
    struct Case {
        const char* name;
        /// Where the line runs, or where the point lies, in pixels from the lower left corner.
        std::vector<PvGePoint3d> points;
        /// The pixels lit, from the lower left corner: (x, y) up to (xEnd, yEnd), both included.
        int x, y, xEnd, yEnd;
    };
    constexpr int kLast = kSide - 3;
    const Case cases[] = {
        {"a line along a row", {{2.5, kBoundary, 0}, {kLast + 0.5, kBoundary, 0}}, 2, 9, kLast, 9},
        {"a line along a column", {{kBoundary, 2.5, 0}, {kBoundary, kLast + 0.5, 0}}, 10, 2, 10, kLast},
        {"a point on a corner", {{kBoundary, kBoundary, 0}}, 10, 9, 10, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OffscreenPicture picture(kSide, kSide, false, {}, nullptr, GetParam());
        picture.add([&](PvGiWorldDraw& draw) {
            setPen(draw, kWhite);
            draw.geometry().polyline(c.points);
        });
        picture.render();
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                const bool lit = x >= c.x && x <= c.xEnd && y >= c.y && y <= c.yEnd;
                EXPECT_EQ(picture.pixel(x, y), lit ? kWhite : kBlack) << x << ", " << y;
            }
        }
    }
}

/// A slanted line whose ends lie on the corners of pixels, one of them on the left or top edge of the picture, lights
/// the pixels that it lights moved a few pixels in: what lies off the picture takes the same side of a boundary as
/// what lies on it.
TEST_P(PixelBoundary, ALineEndingOnTheEdgeOfThePictureLightsWhatItLightsWithin)
{
    constexpr int kIn = 3;
    const struct {
        const char* name;
        PvGePoint3d start, end;
    } kLines[] = {
        {"from the left edge", {0, 15, 0}, {12, 5, 0}},
        {"from the left edge, steep", {0, 16, 0}, {5, 4, 0}},
        {"from the top edge", {3, kSide, 0}, {15, 8, 0}},
        {"from the top edge, steep", {12, kSide, 0}, {6, 6, 0}},
    };
    const PvGeVector3d inward(kIn, -kIn, 0);
    for (const auto& line : kLines) {
        SCOPED_TRACE(line.name);
        std::vector<std::uint32_t> drawn[2];
        for (const int moved : {0, 1}) {
            OffscreenPicture picture(kSide, kSide, false, {}, nullptr, GetParam());
            const std::vector<PvGePoint3d> points = {line.start + inward * moved, line.end + inward * moved};
            picture.add([&](PvGiWorldDraw& draw) {
                setPen(draw, kWhite);
                draw.geometry().polyline(points);
            });
            picture.render();
            drawn[moved] = picture.pixels();
        }
        for (int y = kIn; y < kSide; ++y) {
            for (int x = 0; x + kIn < kSide; ++x) {
                EXPECT_EQ(drawn[0][std::size_t(y * kSide + x)], drawn[1][std::size_t((y - kIn) * kSide + x + kIn)])
                    << x << ", " << y;
            }
        }
    }
}

/// The devices that place each point on a pixel themselves, in double. OpenGL hands its points over in floats, in eye
/// space, to a rasterizer of its own rules: along a row it takes the lower one too but for the pixels of the ends,
/// along a column the left one, and of four pixels about a point the upper right one.
INSTANTIATE_TEST_SUITE_P(Devices, PixelBoundary, testing::Values(Device::Software, Device::GDI), deviceName);

} // namespace
