// A filled face or an image fills the pixels whose centres it covers, and only those, on every device: one whose edges
// lie on the boundaries of pixels fills as many rows and columns as it spans, and so does one whose edges pass through
// the middles of pixels, whichever side takes them; however its corners are ordered, turned or mirrored.

#include "tests/devices/OffscreenPicture.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Device = OffscreenPicture::Device;

constexpr int kSide = 24;

/// A point of the picture, in pixels from its lower left corner: pixel (x, y) spans x to x + 1 and y to y + 1.
struct Point {
    double x, y;
};

/// A convex face, its corners anticlockwise.
struct Face {
    const char* name;
    std::vector<Point> corners;
    /// Whether its edges pass through the middles of pixels, which one device takes to one side and another to the
    /// other: it then fills as many rows and columns as it spans, up to half a pixel from where it lies.
    bool isOnMiddles = false;
};

std::vector<Point> box(double left, double bottom, double right, double top)
{
    return {{left, bottom}, {right, bottom}, {right, top}, {left, top}};
}

const Face kFaces[] = {
    {"a square on the boundaries of pixels", box(4, 3, 16, 15)},
    {"a wide and low box", box(3, 5, 20, 9)},
    {"a narrow and tall box", box(7, 2, 9, 21)},
    {"a box over the whole picture", box(0, 0, kSide, kSide)},
    {"a box a pixel a side", box(11, 11, 12, 12)},
    // Turned and slanted faces whose corners lie on the corners of pixels, as some devices place them, and whose
    // edges step an odd number of pixels one way for an even number the other: they pass through no pixel's centre.
    {"a square turned by a half across to one up", {{8, 2}, {16, 6}, {12, 14}, {4, 10}}},
    {"a triangle with a level bottom", {{3, 2}, {19, 2}, {7, 18}}},
    {"a triangle with a level top", {{12, 3}, {20, 21}, {4, 21}}},
    {"a box through the middles of pixels", box(4.5, 3.5, 16.5, 15.5), true},
    {"a box across on boundaries, up through middles", box(4, 3.5, 16, 15.5), true},
};

/// The ways the corners are handed to the device: from each corner, anticlockwise, and mirrored, clockwise.
std::vector<std::vector<Point>> orders(const std::vector<Point>& corners)
{
    std::vector<std::vector<Point>> all;
    const std::size_t count = corners.size();
    for (const bool mirrored : {false, true}) {
        for (std::size_t first = 0; first < count; ++first) {
            std::vector<Point> order;
            for (std::size_t i = 0; i < count; ++i)
                order.push_back(corners[(first + (mirrored ? count - i : i)) % count]);
            all.push_back(order);
        }
    }
    return all;
}

/// How far a point lies inside each edge of the face, the least of them: below 0 outside it.
double depthWithin(const std::vector<Point>& corners, Point p)
{
    double least = INFINITY;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const Point a = corners[i];
        const Point b = corners[(i + 1) % corners.size()];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        least = std::min(least, ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / length);
    }
    return least;
}

Point centreOf(int x, int y)
{
    return {x + 0.5, y + 0.5};
}

/// The pixels that a picture fills, as a row of text each from the top: '#' for those of the colour.
struct Lit {
    std::vector<bool> filled = std::vector<bool>(kSide * kSide);
    bool at(int x, int y) const { return filled[std::size_t(y * kSide + x)]; }
    std::string drawn() const
    {
        std::string text;
        for (int y = kSide - 1; y >= 0; --y) {
            for (int x = 0; x < kSide; ++x)
                text += at(x, y) ? '#' : '.';
            text += '\n';
        }
        return text;
    }
    bool operator==(const Lit&) const = default;
};

Lit litPixels(const OffscreenPicture& picture, std::uint32_t color)
{
    Lit lit;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x)
            lit.filled[std::size_t(y * kSide + x)] = picture.pixel(x, y) == color;
    }
    return lit;
}

/// The pixels whose centres the face covers; for a face through the middles of pixels, as many rows and columns as
/// its box spans, each side of the centres on its edges allowed.
void expectFills(const Lit& lit, const Face& face)
{
    if (!face.isOnMiddles) {
        Lit covered;
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                const double depth = depthWithin(face.corners, centreOf(x, y));
                ASSERT_GT(std::abs(depth), 1e-6) << "the table's faces pass through no pixel's centre";
                covered.filled[std::size_t(y * kSide + x)] = depth > 0;
            }
        }
        EXPECT_EQ(lit, covered) << "filled:\n" << lit.drawn() << "covered:\n" << covered.drawn();
        return;
    }
    const auto [left, right] = std::ranges::minmax(face.corners, {}, &Point::x);
    const auto [bottom, top] = std::ranges::minmax(face.corners, {}, &Point::y);
    int count = 0, first = kSide, last = -1, low = kSide, high = -1;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            if (!lit.at(x, y))
                continue;
            ++count;
            first = std::min(first, x), last = std::max(last, x), low = std::min(low, y), high = std::max(high, y);
        }
    }
    const int columns = int(right.x - left.x), rows = int(top.y - bottom.y);
    EXPECT_EQ(last - first + 1, columns) << lit.drawn();
    EXPECT_EQ(high - low + 1, rows) << lit.drawn();
    EXPECT_EQ(count, columns * rows) << lit.drawn();
    EXPECT_NEAR(first, left.x, 0.5);
    EXPECT_NEAR(low, bottom.y, 0.5);
}

std::string traceOf(const Face& face, const std::vector<Point>& order)
{
    std::ostringstream trace;
    trace << face.name << ", corners";
    for (const Point& corner : order)
        trace << " (" << corner.x << ", " << corner.y << ")";
    return trace.str();
}

class FaceEdges : public testing::TestWithParam<Device>
{};

/// The corners, given in pixels, where they lie in the picture's world.
std::vector<PvGePoint3d> cornersOn(const OffscreenPicture& picture, const std::vector<Point>& order)
{
    std::vector<PvGePoint3d> corners;
    for (const Point& corner : order)
        corners.push_back(picture.at(corner.x, corner.y));
    return corners;
}

/// Each face in each order of its corners fills the pixels of its centres, and the same pixels in every order.
TEST_P(FaceEdges, FillThePixelsWhoseCentresTheyCover)
{
    for (const Face& face : kFaces) {
        std::optional<Lit> firstOrder;
        for (const std::vector<Point>& order : orders(face.corners)) {
            SCOPED_TRACE(traceOf(face, order));
            OffscreenPicture picture(kSide, kSide, false, {}, nullptr, GetParam());
            const std::vector<PvGePoint3d> corners = cornersOn(picture, order);
            picture.add([&](PvGiWorldDraw& draw) {
                setPen(draw, kWhite, PvLineWeight::W000, true);
                draw.geometry().polygon(corners);
            });
            picture.render();
            const Lit lit = litPixels(picture, kWhite);
            expectFills(lit, face);
            if (!firstOrder)
                firstOrder = lit;
            EXPECT_EQ(lit, *firstOrder) << lit.drawn() << "in its first order:\n" << firstOrder->drawn();
        }
    }
}

/// An image of one white pixel stretched over each four-cornered face, placed from each of its corners: turned a
/// quarter at a time, and mirrored.
TEST_P(FaceEdges, ImagesFillThePixelsWhoseCentresTheyCover)
{
    auto image = pvCreate<PvGiMemoryImage>(PvGiMemoryImage::Format{.width = 1, .height = 1});
    std::fill_n(image->scanLine(0).begin(), 3, std::uint8_t(0xFF));
    for (const Face& face : kFaces) {
        if (face.corners.size() != 4)
            continue;
        for (const std::vector<Point>& order : orders(face.corners)) {
            SCOPED_TRACE(traceOf(face, order));
            OffscreenPicture picture(kSide, kSide, false, {}, nullptr, GetParam());
            const std::vector<PvGePoint3d> corners = cornersOn(picture, order);
            TestDrawable& drawable = picture.add({});
            drawable.drawViewport = [&](PvGiViewportDraw& draw) {
                draw.geometry().rasterImageDc({.origin = corners[0],
                                               .u = corners[1] - corners[0],
                                               .v = corners[3] - corners[0],
                                               .image = image.get()});
            };
            picture.render();
            expectFills(litPixels(picture, kWhite), face);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, FaceEdges, testing::Values(Device::Software, Device::GDI, Device::OpenGL),
                         deviceName);

} // namespace
