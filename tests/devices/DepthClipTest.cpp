// Views cut at their front and back clipping planes, on every device, in the flat mode.

#include "kernel/gs/model/PvGsModel.h"
#include "tests/devices/OffscreenPicture.h"

#include <array>

namespace {

using Device = OffscreenPicture::Device;

class DepthClip : public testing::TestWithParam<Device>
{};

/// The devices that draw in software project a perspective view themselves.
class SoftwareDepthClip : public testing::TestWithParam<Device>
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
        double frontAt = 2.0;
        double backAt = -2.0;
    };
    const Case cases[] = {
        {false, false, {20, 20, 20}},
        {true, false, {20, 20, 0}},
        {false, true, {0, 20, 20}},
        {true, true, {0, 20, 0}},
        {true, true, {0, 20, 0}, true},
        // A front plane behind the back one leaves nothing between them.
        {true, true, {0, 0, 0}, false, -6.0, 6.0},
        {true, true, {0, 0, 0}, true, -6.0, 6.0},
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
        view.setFrontClip(c.frontAt);
        view.setEnableBackClip(c.back);
        view.setBackClip(c.backAt);
        picture.render();
        picture.render();
        EXPECT_EQ(picture.countInRow(5, kWhite), c.lines[0]) << c.front << c.back << c.cached;
        EXPECT_EQ(picture.countInRow(10, kWhite), c.lines[1]) << c.front << c.back << c.cached;
        EXPECT_EQ(picture.countInRow(15, kWhite), c.lines[2]) << c.front << c.back << c.cached;
    }
}

/// A viewport's background lies behind all, whatever the planes cut of what it shows: here a front plane behind the
/// target, a back plane before it, and both, which leave nothing of the target's plane; and a perspective view.
TEST_P(DepthClip, ShowsAllOfTheViewportsBackground)
{
    for (const int kind : {0, 1, 2, 3}) {
        SCOPED_TRACE(kind);
        const GreenBackground background;
        const ViewportShowing viewport(background);
        OffscreenPicture picture(20, 20, false, {}, nullptr, GetParam());
        picture.showViewportObject(viewport.id());
        PvGsView& view = picture.view();
        view.setMode(PvGiRenderMode::Wireframe);
        if (kind == 0 || kind == 3) {
            view.setEnableFrontClip(true);
            view.setFrontClip(-1.0);
        }
        if (kind == 1 || kind == 3) {
            view.setEnableBackClip(true);
            view.setBackClip(1.0);
        }
        if (kind == 2) {
            view.setView(picture.at(10, 10) + PvGeVector3d(0, 0, 30), picture.at(10, 10), PvGeVector3d::kYAxis, 20, 20,
                         PvGsProjection::Perspective);
        }
        picture.render();
        EXPECT_EQ(picture.countInRow(3, kGreen), 20);
        EXPECT_EQ(picture.countInRow(17, kGreen), 20);
    }
}

/// A perspective view whose eye lies millions of units from its target still shows what lies at the target.
TEST_P(DepthClip, KeepsTheTargetOfAPerspectiveViewFromAfar)
{
    for (const double distance : {10.0, 2e6}) {
        OffscreenPicture picture(20, 20, false, {}, nullptr, GetParam());
        picture.view().setView({0, 0, distance}, PvGePoint3d::kOrigin, PvGeVector3d::kYAxis, distance, distance,
                               PvGsProjection::Perspective);
        picture.add([distance](PvGiWorldDraw& draw) {
            setPen(draw, kWhite);
            const std::array line{PvGePoint3d(-distance, distance / 40, 0), PvGePoint3d(distance, distance / 40, 0)};
            draw.geometry().polyline(line);
        });
        picture.render();
        int drawn = 0;
        for (int y = 0; y < 20; ++y)
            drawn += picture.countInRow(y, kWhite);
        EXPECT_EQ(drawn, 20) << distance;
    }
}

/// In perspective what lies nearer the eye than nine tenths of the focal length from the target is cut: of two
/// lines across that the eye sees as long, the one at 0.95 of it is gone, the one at 0.85 stays.
TEST_P(SoftwareDepthClip, CutsAPerspectiveViewNearTheEye)
{
    OffscreenPicture picture(20, 20, false, {}, nullptr, GetParam());
    PvGsView& view = picture.view();
    view.setView({0, 0, 10}, PvGePoint3d::kOrigin, PvGeVector3d::kYAxis, 20, 20, PvGsProjection::Perspective);
    const double focalLength = view.focalLength();
    picture.add([focalLength](PvGiWorldDraw& draw) {
        setPen(draw, kWhite);
        // Seen from the eye, each reaches five units either side of the middle, at 0 and 5 units up.
        for (const auto& [share, up] : {std::pair{0.95, 0.0}, std::pair{0.85, 5.0}}) {
            const double scale = 1.0 - share;
            const std::array line{PvGePoint3d(-5 * scale, up * scale, share * focalLength),
                                  PvGePoint3d(5 * scale, up * scale, share * focalLength)};
            draw.geometry().polyline(line);
        }
    });
    picture.render();
    int nearest = 0;
    int nearer = 0;
    for (int y = 8; y < 12; ++y)
        nearest += picture.countInRow(y, kWhite);
    for (int y = 13; y < 18; ++y)
        nearer += picture.countInRow(y, kWhite);
    EXPECT_EQ(nearest, 0);
    EXPECT_GE(nearer, 9);
}

INSTANTIATE_TEST_SUITE_P(Devices, DepthClip, testing::Values(Device::OpenGL, Device::Software, Device::GDI),
                         deviceName);
INSTANTIATE_TEST_SUITE_P(SoftwareDevices, SoftwareDepthClip, testing::Values(Device::Software, Device::GDI),
                         deviceName);

} // namespace
