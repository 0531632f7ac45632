// Snapshots of an area of a device or of a view, as every raster device takes them.

#include "tests/devices/OffscreenPicture.h"

#include "tests/support/ExpectError.h"

#include <array>

namespace {

using Device = OffscreenPicture::Device;

class Snapshots : public testing::TestWithParam<Device>
{};

constexpr int kWidth = 20;
constexpr int kHeight = 10;

/// A red line along the bottom row but one, a blue one along the top row but one.
void drawTopAndBottom(OffscreenPicture& picture)
{
    picture.add([&picture](PvGiWorldDraw& draw) {
        setPen(draw, kRed);
        const std::array line{picture.at(2, 1.5), picture.at(kWidth - 2, 1.5)};
        draw.geometry().polyline(line);
    });
    picture.add([&picture](PvGiWorldDraw& draw) {
        setPen(draw, kBlue);
        const std::array line{picture.at(2, kHeight - 1.5), picture.at(kWidth - 2, kHeight - 1.5)};
        draw.geometry().polyline(line);
    });
}

/// 0xRRGGBB of a pixel of a 24-bit snapshot, x across and y up from its lower left corner.
std::uint32_t pixelOf(const PvGiRasterImage& image, int x, int y)
{
    PvBinaryData row(image.scanLineBytes());
    image.copyScanLines(row, static_cast<std::uint32_t>(y), 1);
    const std::uint8_t* bgr = row.data() + 3 * x;
    return std::uint32_t{bgr[2]} << 16 | std::uint32_t{bgr[1]} << 8 | bgr[0];
}

TEST_P(Snapshots, CopyAnAreaOfThePictureAsTheDevicesAxesRun)
{
    for (const bool yDown : {false, true}) {
        OffscreenPicture picture(kWidth, kHeight, yDown, {}, nullptr, GetParam());
        drawTopAndBottom(picture);
        // The lower right quarter.
        const PvGsDCRect area = yDown ? PvGsDCRect{{10, 10}, {20, 5}} : PvGsDCRect{{10, 0}, {20, 5}};
        const PvSmartPtr<PvGiRasterImage> snapshot = picture.gsDevice().getSnapShot(area);
        ASSERT_EQ(snapshot->widthInPixels(), 10U) << yDown;
        ASSERT_EQ(snapshot->heightInPixels(), 5U) << yDown;
        EXPECT_EQ(pixelOf(*snapshot, 4, 1), kRed) << yDown;
        EXPECT_EQ(pixelOf(*snapshot, 4, 3), kBlack) << yDown;
    }
}

/// Beyond the device the snapshot is 0 (black here, as is the background: the lines tell the copied part from the
/// rest).
TEST_P(Snapshots, KeepTheSizeAskedForAndAreZeroBeyondTheDevice)
{
    OffscreenPicture picture(kWidth, kHeight, false, {}, nullptr, GetParam());
    drawTopAndBottom(picture);

    // The left half of it lies to the left of the device.
    const PvSmartPtr<PvGiRasterImage> overEdge = picture.gsDevice().getSnapShot(PvGsDCRect{{-10, 0}, {10, 10}});
    ASSERT_EQ(overEdge->widthInPixels(), 20U);
    ASSERT_EQ(overEdge->heightInPixels(), 10U);
    EXPECT_EQ(pixelOf(*overEdge, 14, 1), kRed);
    EXPECT_EQ(pixelOf(*overEdge, 14, 8), kBlue);
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(pixelOf(*overEdge, x, 1), kBlack) << x;

    const PvSmartPtr<PvGiRasterImage> beyond = picture.gsDevice().getSnapShot(PvGsDCRect{{30, 0}, {40, 5}});
    ASSERT_EQ(beyond->widthInPixels(), 10U);
    ASSERT_EQ(beyond->heightInPixels(), 5U);
    EXPECT_THAT(beyond->scanLineData(), testing::Each(0));

    EXPECT_PV_ERROR(picture.gsDevice().getSnapShot(PvGsDCRect{{5, 5}, {5, 8}}), PvResult::InvalidInput);
}

/// A view's snapshot is also 0 beyond the view's viewport.
TEST_P(Snapshots, OfAViewAreZeroBeyondItsViewport)
{
    OffscreenPicture picture(kWidth, kHeight, false, {}, nullptr, GetParam());
    picture.view().setViewport({0.0, 0.0}, {0.5, 1.0});
    drawTopAndBottom(picture);
    picture.render();

    const PvSmartPtr<PvGiRasterImage> ofView = picture.view().getSnapShot(PvGsDCRect{{0, 0}, {20, 10}});
    ASSERT_EQ(ofView->widthInPixels(), 20U);
    ASSERT_EQ(ofView->heightInPixels(), 10U);
    int drawn = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const std::uint32_t shown = picture.pixel(x, y);
            drawn += shown != kBlack;
            EXPECT_EQ(pixelOf(*ofView, x, y), x < kWidth / 2 ? shown : kBlack) << x << ", " << y;
        }
    }
    EXPECT_GT(drawn, 0);
    EXPECT_EQ(picture.view().getSnapShot(PvGsDCRect{{15, 0}, {20, 10}})->widthInPixels(), 5U);
}

INSTANTIATE_TEST_SUITE_P(EachDevice, Snapshots, testing::Values(Device::OpenGL, Device::GDI, Device::Software),
                         deviceName);

} // namespace
