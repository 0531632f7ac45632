// Views cut at their front and back clipping planes, as the devices that draw in software draw them.

#include "kernel/gs/model/PvGsModel.h"
#include "tests/devices/OffscreenPicture.h"

#include <array>

namespace {

using Device = OffscreenPicture::Device;

class DepthClip : public testing::TestWithParam<Device>
{};

/// Three lines across, at heights 5, 10 and 15 of the picture, lie 5 behind the target, on it and 5 before it; the
/// eye looks down the Z axis. What lies beyond a plane that is on is gone.
TEST_P(DepthClip, CutsWhatLiesBeyondThePlanesThatAreOn)
{
    struct Case {
        bool front;
        bool back;
        int lines[3];        ///< The pixels of each line that are drawn, behind first.
        bool cached = false; ///< Drawn twice through a node cache: the second time plays what the first recorded.
    };
    const Case cases[] = {
        {false, false, {20, 20, 20}}, {true, false, {20, 20, 0}},     {false, true, {0, 20, 20}},
        {true, true, {0, 20, 0}},     {true, true, {0, 20, 0}, true},
    };
    for (const Case& c : cases) {
        OffscreenPicture picture(20, 20, false, {}, nullptr, GetParam());
        const PvSmartPtr<PvGsModel> cache = c.cached ? picture.gsDevice().createModel() : nullptr;
        picture.add(
            [&picture](PvGiWorldDraw& draw) {
                setPen(draw, kWhite);
                for (const int depth : {-5, 0, 5}) {
                    const PvGeVector3d off(0.0, 0.0, depth);
                    const double y = 10.5 + depth;
                    const std::array line{picture.at(0, y) + off, picture.at(20, y) + off};
                    draw.geometry().polyline(line);
                }
            },
            cache.get());
        PvGsView& view = picture.view();
        view.setEnableFrontClip(c.front);
        view.setFrontClip(2.0);
        view.setEnableBackClip(c.back);
        view.setBackClip(-2.0);
        picture.render();
        picture.render();
        EXPECT_EQ(picture.countInRow(5, kWhite), c.lines[0]) << c.front << c.back << c.cached;
        EXPECT_EQ(picture.countInRow(10, kWhite), c.lines[1]) << c.front << c.back << c.cached;
        EXPECT_EQ(picture.countInRow(15, kWhite), c.lines[2]) << c.front << c.back << c.cached;
    }
}

std::string deviceName(const testing::TestParamInfo<Device>& info)
{
    constexpr const char* kNames[] = {"OpenGL", "Software", "GDI"};
    return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(SoftwareDevices, DepthClip, testing::Values(Device::Software, Device::GDI), deviceName);

} // namespace
