// Perspective views, as each device draws them.

#include "kernel/gi/raster/PvGiMemoryImage.h"
#include "tests/devices/OffscreenPicture.h"

#include <array>
#include <cmath>

namespace {

using Device = OffscreenPicture::Device;

constexpr int kSide = 200;

/// A wire box of side 2 about the origin, a circle about it on the ground and one that the eye looks through, seen
/// in perspective from a corner.
std::vector<std::uint32_t> drawScene(Device device)
{
    OffscreenPicture picture(kSide, kSide, false, {}, nullptr, device);
    picture.add([](PvGiWorldDraw& draw) {
        setPen(draw, kWhite);
        const auto corner = [](int bits) {
            return PvGePoint3d(bits & 1 ? 1.0 : -1.0, bits & 2 ? 1.0 : -1.0, bits & 4 ? 1.0 : -1.0);
        };
        for (int a = 0; a < 8; ++a) {
            for (const int axis : {1, 2, 4}) {
                if (!(a & axis)) {
                    const std::array edge{corner(a), corner(a | axis)};
                    draw.geometry().polyline(edge);
                }
            }
        }
        draw.geometry().circle({0, 0, -1}, 2.5, PvGeVector3d::kZAxis);
        draw.geometry().circle({0, 0, 0}, 1.0, PvGeVector3d(1, 1, 1).normal());
    });
    picture.view().setView({6, 4, 3}, PvGePoint3d::kOrigin, PvGeVector3d::kZAxis, 7, 7, PvGsProjection::Perspective);
    picture.render();
    return picture.pixels();
}

/// The share of the lit pixels of `one` that have a lit pixel of `other` at most a pixel away.
double shareNear(const std::vector<std::uint32_t>& one, const std::vector<std::uint32_t>& other)
{
    int lit = 0, near = 0;
    for (int y = 1; y + 1 < kSide; ++y) {
        for (int x = 1; x + 1 < kSide; ++x) {
            if (one[std::size_t(y * kSide + x)] == kBlack)
                continue;
            ++lit;
            bool found = false;
            for (int dy = -1; dy <= 1 && !found; ++dy)
                for (int dx = -1; dx <= 1 && !found; ++dx)
                    found = other[std::size_t((y + dy) * kSide + x + dx)] != kBlack;
            near += found ? 1 : 0;
        }
    }
    return lit == 0 ? 0.0 : double(near) / lit;
}

class PerspectiveView : public testing::TestWithParam<Device>
{};

/// The software devices project lines and curves as the OpenGL device does: the box shrinks into the distance and the
/// circles become the ellipses a camera sees.
TEST_P(PerspectiveView, DrawsWhatTheOpenGLDeviceDraws)
{
    const std::vector<std::uint32_t> hardware = drawScene(Device::OpenGL);
    const std::vector<std::uint32_t> drawn = drawScene(GetParam());
    ASSERT_GT(std::count(hardware.begin(), hardware.end(), kWhite), 4 * kSide);
    EXPECT_GE(shareNear(drawn, hardware), 0.97);
    EXPECT_GE(shareNear(hardware, drawn), 0.97);
}

/// An image on the ground in eight stripes from left to right, red and green in turn, seen in perspective.
struct ImageScene {
    const char* name;
    std::uint32_t side; ///< In pixels.
    PvGePoint3d origin;
    double pixel; ///< The side of a pixel on the ground.
};

enum class Shown { Background, Red, Green, Other };

std::vector<Shown> drawImageScene(Device device, const ImageScene& scene)
{
    auto stripes = pvCreate<PvGiMemoryImage>(PvGiMemoryImage::Format{.width = scene.side, .height = scene.side});
    for (std::uint32_t row = 0; row < scene.side; ++row)
        for (std::uint32_t column = 0; column < scene.side; ++column)
            stripes->scanLine(row)[column * 3 + (column / (scene.side / 8) % 2 == 0 ? 2 : 1)] = 0xFF;
    OffscreenPicture picture(kSide, kSide, false, {}, nullptr, device);
    TestDrawable& drawable = picture.add({});
    drawable.drawViewport = [&](PvGiViewportDraw& draw) {
        draw.geometry().rasterImageDc(
            {.origin = scene.origin, .u = {scene.pixel, 0, 0}, .v = {0, scene.pixel, 0}, .image = stripes.get()});
    };
    picture.view().setView({6, 4, 3}, PvGePoint3d::kOrigin, PvGeVector3d::kZAxis, 7, 7, PvGsProjection::Perspective);
    picture.render();
    std::vector<Shown> shown;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const std::uint32_t colour = picture.pixel(x, y);
            const std::uint32_t red = colour >> 16 & 0xFF;
            const std::uint32_t green = colour >> 8 & 0xFF;
            shown.push_back(colour == kBlack             ? Shown::Background
                            : red > 0x80 && green < 0x80 ? Shown::Red
                            : green > 0x80 && red < 0x80 ? Shown::Green
                                                         : Shown::Other);
        }
    }
    return shown;
}

/// The pixels of a stripe's colour that touch no other pixel of it: the stripes meet along straight lines, so that
/// every pixel of one has a neighbour of its colour.
std::ptrdiff_t specksOf(const std::vector<Shown>& shown)
{
    std::ptrdiff_t specks = 0;
    for (int y = 1; y + 1 < kSide; ++y) {
        for (int x = 1; x + 1 < kSide; ++x) {
            const Shown colour = shown[std::size_t(y * kSide + x)];
            if (colour != Shown::Red && colour != Shown::Green)
                continue;
            bool isAlone = true;
            for (int dy = -1; dy <= 1 && isAlone; ++dy)
                for (int dx = -1; dx <= 1 && isAlone; ++dx)
                    isAlone = (dx == 0 && dy == 0) || shown[std::size_t((y + dy) * kSide + x + dx)] != colour;
            specks += isAlone ? 1 : 0;
        }
    }
    return specks;
}

/// The software devices bend an image as a perspective bends its plane, as the OpenGL device does: its pixels fill
/// the quadrilateral that its corners project to, where a parallelogram from one corner overhung one side and fell
/// short of the other. An image of a few pixels seen close is bent as finely as one of many, and the tiles that bend
/// an image far off, small there, meet without gaps between them; each shows its pixels where they lie, and where
/// the edges of the tiles round apart, no pixel of one stripe shows among those of the next.
TEST_P(PerspectiveView, BendsAnImageAsTheOpenGLDeviceDoes)
{
    const ImageScene scenes[] = {
        {"under the box", 8, {-2, -2, -1}, 0.5},
        {"of a few pixels, on the ground under the eye", 8, {-2, -2, -1}, 4},
        {"of many pixels, on the ground up to the eye", 64, {-3, -3, -1}, 0.12},
    };
    for (const ImageScene& scene : scenes) {
        SCOPED_TRACE(scene.name);
        const std::vector<Shown> hardware = drawImageScene(Device::OpenGL, scene);
        const std::vector<Shown> drawn = drawImageScene(GetParam(), scene);
        ASSERT_GT(std::ranges::count(hardware, Shown::Red), kSide * kSide / 20);
        ASSERT_GT(std::ranges::count(hardware, Shown::Green), kSide * kSide / 20);
        const auto lit = double(hardware.size() - std::ranges::count(hardware, Shown::Background));
        std::ptrdiff_t unlike = 0;
        for (std::size_t i = 0; i < hardware.size(); ++i)
            unlike += (hardware[i] == Shown::Background) != (drawn[i] == Shown::Background);
        // Only pixels along the edges, which the two may round either way: about as many as the sides of a square of
        // that many pixels.
        EXPECT_LT(double(unlike), 4 * std::sqrt(lit));
        // Within a pixel of where OpenGL shows the same, but for a few where the stripes meet.
        std::ptrdiff_t astray = 0;
        for (int y = 1; y + 1 < kSide; ++y) {
            for (int x = 1; x + 1 < kSide; ++x) {
                bool isNear = false;
                for (int dy = -1; dy <= 1 && !isNear; ++dy)
                    for (int dx = -1; dx <= 1 && !isNear; ++dx)
                        isNear = hardware[std::size_t((y + dy) * kSide + x + dx)] == drawn[std::size_t(y * kSide + x)];
                astray += isNear ? 0 : 1;
            }
        }
        EXPECT_LT(double(astray), std::sqrt(lit) / 2);
        EXPECT_EQ(specksOf(drawn), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, PerspectiveView, testing::Values(Device::Software, Device::GDI), deviceName);

} // namespace
