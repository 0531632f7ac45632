#include "app/host/DeviceAreaSnapshot.h"
#include "tests/devices/OffscreenPicture.h"

#include <array>

namespace {

/// A picture of 40 by 30 pixels with a red mark at (25, 15) and a green one at (5, 5).
class DeviceAreaSnapshotTest : public testing::TestWithParam<bool>
{
protected:
    DeviceAreaSnapshotTest()
    {
        for (const auto& mark : {std::tuple{25, 15, kRed}, {5, 5, kGreen}}) {
            picture.add([this, mark](PvGiWorldDraw& draw) {
                const auto [x, y, color] = mark;
                setPen(draw, color, PvLineWeight::W000, true);
                const std::array square{picture.at(x, y), picture.at(x + 1, y), picture.at(x + 1, y + 1),
                                        picture.at(x, y + 1)};
                draw.geometry().polygon(square);
            });
        }
    }

    bool yDown() const { return GetParam(); }
    /// The rectangle from (x0, y0) to (x1, y1), up from the bottom of the picture, as the device's axes run.
    PvGsDCRect area(int x0, int y0, int x1, int y1) const
    {
        return yDown() ? PvGsDCRect{{x0, kHeight - y0}, {x1, kHeight - y1}} : PvGsDCRect{{x0, y0}, {x1, y1}};
    }

    static constexpr int kWidth = 40;
    static constexpr int kHeight = 30;
    OffscreenPicture picture{kWidth, kHeight, GetParam()};
};

TEST_P(DeviceAreaSnapshotTest, TheWholeOutputIsThePictureAsItIs)
{
    DeviceAreaSnapshot snapshot(picture.device(), area(0, 0, kWidth, kHeight));
    const PvSmartPtr<PvGiRasterImage> image = snapshot.takeSnapshot(area(0, 0, kWidth, kHeight));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->widthInPixels(), 40U);
    EXPECT_EQ(image->heightInPixels(), 30U);
    EXPECT_EQ(picture.pixel(25, 15), kRed);
    EXPECT_EQ(picture.pixel(5, 5), kGreen);
}

TEST_P(DeviceAreaSnapshotTest, APartOfTheOutputLandsAtTheOrigin)
{
    DeviceAreaSnapshot snapshot(picture.device(), area(0, 0, kWidth, kHeight));
    const PvSmartPtr<PvGiRasterImage> image = snapshot.takeSnapshot(area(20, 10, 30, 20));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->widthInPixels(), 10U);
    EXPECT_EQ(image->heightInPixels(), 10U);
    EXPECT_EQ(picture.pixel(5, 5), kRed);
    EXPECT_EQ(picture.countInRow(5, kRed), 1);
    EXPECT_EQ(picture.countInRow(6, kRed), 0);
}

INSTANTIATE_TEST_SUITE_P(BothAxes, DeviceAreaSnapshotTest, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "YDown" : "YUp"; });

} // namespace
