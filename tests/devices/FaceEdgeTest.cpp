// A filled face or an image fills the pixels whose centres it covers, and only those: one whose edges lie on the
// boundaries of pixels fills as many rows and columns as it spans, however its corners are ordered, turned or
// mirrored, and one whose edges lie on the middles of pixels as many too, on every device.

#include "tests/devices/OffscreenPicture.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using Device = OffscreenPicture::Device;

constexpr int kSide = 24;

/// An axis-aligned box of the picture, in pixels from its lower left corner.
struct Box {
    double left, bottom, right, top;
};

/// The pixels of a colour: the box that holds them, its corners both included, and how many there are.
struct Lit {
    int left = kSide, bottom = kSide, right = -1, top = -1;
    int count = 0;
    int width() const { return right - left + 1; }
    int height() const { return top - bottom + 1; }
};

Lit litPixels(const OffscreenPicture& picture, std::uint32_t color)
{
    Lit lit;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            if (picture.pixel(x, y) != color)
                continue;
            lit.left = std::min(lit.left, x);
            lit.right = std::max(lit.right, x);
            lit.bottom = std::min(lit.bottom, y);
            lit.top = std::max(lit.top, y);
            ++lit.count;
        }
    }
    return lit;
}

/// How the box's corners are handed to the device: from which corner, and which way round.
struct Order {
    const char* name;
    int first;
    bool mirrored;
};

constexpr Order kOrders[] = {
    {"from the lower left, anticlockwise", 0, false},  {"from the lower right, anticlockwise", 1, false},
    {"from the upper right, anticlockwise", 2, false}, {"from the upper left, anticlockwise", 3, false},
    {"from the lower left, clockwise", 0, true},       {"from the upper right, clockwise", 2, true},
};

const Box kBoxes[] = {
    {4, 3, 16, 15},         // edges on the boundaries of pixels
    {3, 5, 20, 9},          // wide and low
    {7, 2, 9, 21},          // narrow and tall
    {0, 0, 24, 24},         // the whole picture
    {4.5, 3.5, 16.5, 15.5}, // edges through the middles of pixels
    {4, 3.5, 16, 15.5},     // columns on boundaries, rows through middles
};

bool liesOnBoundaries(const Box& box)
{
    return box.left == std::floor(box.left) && box.bottom == std::floor(box.bottom) &&
           box.right == std::floor(box.right) && box.top == std::floor(box.top);
}

std::vector<PvGePoint3d> cornersOf(const OffscreenPicture& picture, const Box& box, const Order& order)
{
    const PvGePoint3d corners[] = {picture.at(box.left, box.bottom), picture.at(box.right, box.bottom),
                                   picture.at(box.right, box.top), picture.at(box.left, box.top)};
    std::vector<PvGePoint3d> points;
    for (int i = 0; i < 4; ++i) {
        const int step = order.mirrored ? -i : i;
        points.push_back(corners[(order.first + step + 4) % 4]);
    }
    return points;
}

/// The box that a face or an image of `box` should fill: the pixels whose centres lie within it, and where a
/// centre lies on an edge, as many pixels as the box spans, on one side or the other.
void expectFills(const Lit& lit, const Box& box)
{
    const int width = static_cast<int>(box.right - box.left);
    const int height = static_cast<int>(box.top - box.bottom);
    EXPECT_EQ(lit.width(), width);
    EXPECT_EQ(lit.height(), height);
    EXPECT_EQ(lit.count, width * height);
    EXPECT_NEAR(lit.left, box.left, 0.5);
    EXPECT_NEAR(lit.bottom, box.bottom, 0.5);
}

class FaceEdges : public testing::TestWithParam<Device>
{};

TEST_P(FaceEdges, FillThePixelsWhoseCentresTheyCover)
{
    for (const Box& box : kBoxes) {
        for (const Order& order : kOrders) {
            SCOPED_TRACE(testing::Message() << box.left << ", " << box.bottom << " to " << box.right << ", " << box.top
                                            << ", " << order.name);
            OffscreenPicture picture(kSide, kSide, false, {}, nullptr, GetParam());
            picture.add([&](PvGiWorldDraw& draw) {
                setPen(draw, kWhite, PvLineWeight::W000, true);
                draw.geometry().polygon(cornersOf(picture, box, order));
            });
            picture.render();
            expectFills(litPixels(picture, kWhite), box);
        }
    }
}

/// An image of one white pixel stretched over the box, placed from each of its corners: turned a quarter at a time,
/// and mirrored.
TEST_P(FaceEdges, ImagesFillThePixelsWhoseCentresTheyCover)
{
    auto image = pvCreate<PvGiMemoryImage>(PvGiMemoryImage::Format{.width = 1, .height = 1});
    std::fill_n(image->scanLine(0).begin(), 3, std::uint8_t(0xFF));
    for (const Box& box : kBoxes) {
        // GDI stretches an image whose edges lie through the middles of pixels over a pixel less.
        if (GetParam() == Device::GDI && !liesOnBoundaries(box))
            continue;
        for (const Order& order : kOrders) {
            SCOPED_TRACE(testing::Message() << box.left << ", " << box.bottom << " to " << box.right << ", " << box.top
                                            << ", " << order.name);
            OffscreenPicture picture(kSide, kSide, false, {}, nullptr, GetParam());
            const std::vector<PvGePoint3d> corners = cornersOf(picture, box, order);
            TestDrawable& drawable = picture.add({});
            drawable.drawViewport = [&](PvGiViewportDraw& draw) {
                draw.geometry().rasterImageDc({.origin = corners[0],
                                               .u = corners[1] - corners[0],
                                               .v = corners[3] - corners[0],
                                               .image = image.get()});
            };
            picture.render();
            expectFills(litPixels(picture, kWhite), box);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, FaceEdges, testing::Values(Device::Software, Device::GDI, Device::OpenGL),
                         deviceName);

} // namespace
