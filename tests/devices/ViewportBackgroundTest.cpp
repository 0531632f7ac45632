// A viewport's background on the devices that draw in software.

#include "tests/devices/OffscreenPicture.h"

namespace {

using Device = OffscreenPicture::Device;

class ViewportBackground : public testing::TestWithParam<Device>
{};

/// A flat view shows no background of its viewport. Any other shows it beneath its lines, filled as a flat view
/// fills, and not hidden by the faces in a hidden-line view.
TEST_P(ViewportBackground, ShowsOutsideTheFlatMode)
{
    const struct {
        PvGiRenderMode mode;
        bool removesHiddenLines;
        std::uint32_t shown;
    } cases[] = {
        {PvGiRenderMode::Optimized2d, false, kBlack},
        {PvGiRenderMode::Wireframe, false, kGreen},
        {PvGiRenderMode::HiddenLine, true, kGreen},
        {PvGiRenderMode::GouraudShaded, false, kGreen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        const GreenBackground background;
        const ViewportShowing viewport(background);
        OffscreenPicture picture(20, 20, false, {}, nullptr, GetParam());
        picture.gsDevice().properties()->putAt(u"EnableSoftwareHLR", pvCreate<PvRxVariant>(c.removesHiddenLines));
        picture.showViewportObject(viewport.id());
        picture.view().setMode(c.mode);
        addLine(picture, kRed, PvLineWeight::W000, picture.at(0, 10.5), picture.at(20, 10.5));
        picture.render();
        EXPECT_EQ(picture.pixel(5, 3), c.shown);
        EXPECT_EQ(picture.pixel(5, 10), kRed);
    }
}

INSTANTIATE_TEST_SUITE_P(SoftwareDevices, ViewportBackground, testing::Values(Device::Software, Device::GDI),
                         deviceName);

} // namespace
