/// An offscreen device for tests, OpenGL, GDI or software, which draws test drawables and answers the colour of its
/// pixels.
#pragma once

#include "devices/opengl/ExGsOpenGLBitmapVectorizeDevice.h"
#include "kernel/gi/raster/PvGiMemoryImage.h"
#include "kernel/gi/traits/PvGiBackgroundTraits.h"
#include "kernel/gi/traits/PvGiLinetypeTraits.h"
#include "kernel/gi/traits/PvGiViewportTraits.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/runtime/modules/PvRxModule.h"
#include "tests/kernel/gi/TestDrawables.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

/// Colours as 0xRRGGBB.
constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kGreen = 0x00FF00;
constexpr std::uint32_t kBlue = 0x0000FF;
constexpr std::uint32_t kWhite = 0xFFFFFF;

/// Plots colour 1 with the plot style given, and every other colour as it is.
struct PlotStyleContext final : TestContext {
    PvPsPlotStyleData style;

    PlotStyleType plotStyleType() const override { return PlotStyleType::ByColor; }
    PvPsPlotStyleData plotStyleOfColor(int colorIndex) const override
    {
        return colorIndex == 1 ? style : PvPsPlotStyleData{};
    }
};

/// Dashes of 7 units and gaps of 3, pixels in a picture's own view. The record outlives the views, which open it as
/// they draw.
struct DashedLinetype final : TestDrawable {
    PvGiAttributes doSetAttributes(PvGiDrawableTraits* target) const override
    {
        if (auto* traits = pvGiTraitsCast<PvGiLinetypeTraits>(target)) {
            traits->linetype.dashes().push_back({.length = 7.0});
            traits->linetype.dashes().push_back({.length = -3.0});
        }
        return {};
    }
};

/// A device of `width` by `height` pixels on a black background, with one view that shows the world one unit to a
/// pixel: the world point (x, y) is the pixel x across and y up from the lower left corner, plus `origin`.
class OffscreenPicture
{
public:
    /// `yDown` gives the device the rectangle of a window, whose Y axis points down.
    enum class Device { OpenGL, Software, GDI };

    OffscreenPicture(int width, int height, bool yDown = false, const PvGePoint3d& origin = {},
                     PvGiContext* context = nullptr, Device kind = Device::OpenGL);
    ~OffscreenPicture();

    /// Throws NotThatKindOfClass for the other devices.
    ExGsOpenGLBitmapVectorizeDevice& device() const { return *pvStrictCast<ExGsOpenGLBitmapVectorizeDevice>(m_device); }
    PvGsDevice& gsDevice() const { return *m_device; }
    /// The picture of the last render.
    PvSmartPtr<GsDIBSection> picture() const;
    PvGsView& view() const { return *m_view; }
    /// The world point that is shown x pixels across and y up.
    PvGePoint3d at(double x, double y) const { return m_origin + PvGeVector3d(x, y, 0.0); }

    /// The view becomes one of the viewport object, whose background it shows, with the same camera.
    void showViewportObject(PvDbStub* viewportObjectId);
    /// Keeps the drawable, and adds it to the view: cached in the model, if one is given.
    TestDrawable& add(TestDrawable::Draw draw, PvGsModel* model = nullptr);
    void render();

    /// 0xRRGGBB of the pixel x across and y up from the lower left corner.
    std::uint32_t pixel(int x, int y) const;
    /// 0xRRGGBB of every pixel, row by row from the lower left corner.
    std::vector<std::uint32_t> pixels() const;
    /// How many pixels of the column or row have the colour.
    int countInColumn(int x, std::uint32_t color) const;
    int countInRow(int y, std::uint32_t color) const;

private:
    TestContext m_context;
    PvSmartPtr<PvRxModule> m_module;
    PvSmartPtr<PvGsDevice> m_device;
    PvSmartPtr<PvGsView> m_view;
    std::vector<std::unique_ptr<TestDrawable>> m_drawables;
    PvGePoint3d m_origin;
    int m_width;
    int m_height;
};

/// The device's name, for the names of tests run on each device.
std::string deviceName(const testing::TestParamInfo<OffscreenPicture::Device>& info);

/// A drawable's colour, lineweight and fill, set before it draws.
void setPen(PvGiCommonDraw& draw, std::uint32_t rgb, PvLineWeight weight = PvLineWeight::W000, bool filled = false);

/// Adds a line from `from` to `to` in the colour and lineweight given.
void addLine(OffscreenPicture& picture, std::uint32_t rgb, PvLineWeight weight, PvGePoint3d from, PvGePoint3d to);

/// Pixel (x, y) from the bottom left of a 2 by 2 image: red, green along the bottom row, blue, white above.
PvSmartPtr<PvGiMemoryImage> fourColorImage();
/// Places the image, `scale` world units to its pixel, in screen space with its first pixel at `origin`.
void placeImage(OffscreenPicture& picture, const PvGiRasterImage& image, PvGePoint3d origin, double scale);

/// A solid green background, and a viewport that shows it.
struct GreenBackground final : TestDrawable {
    GreenBackground()
    {
        type = PvGiDrawableType::SolidBackground;
        persistent = true;
    }
    PvGiAttributes doSetAttributes(PvGiDrawableTraits* target) const override
    {
        if (auto* solid = pvGiTraitsCast<PvGiSolidBackgroundTraits>(target))
            solid->data.color = PvCmEntityColor(0, 255, 0);
        return {};
    }
};

struct ViewportShowing final : TestDrawable {
    explicit ViewportShowing(const TestDrawable& shown) : background(shown) { persistent = true; }
    PvGiAttributes doSetAttributes(PvGiDrawableTraits* target) const override
    {
        if (auto* viewport = pvGiTraitsCast<PvGiViewportTraits>(target))
            viewport->data.background = background.id();
        return {};
    }

    const TestDrawable& background;
};
