#include "kernel/gs/properties/PvGsViewportProperties.h"
#include "kernel/gi/raster/PvGiMemoryImage.h"
#include "kernel/gi/raster/PvGiRasterImageLoader.h"
#include "kernel/gi/traits/PvGiBackgroundTraits.h"
#include "kernel/gi/traits/PvGiRenderSettingsTraits.h"
#include "kernel/gi/traits/PvGiViewportTraits.h"
#include "kernel/gi/traits/PvGiVisualStyle.h"
#include "kernel/gi/traits/PvGiVisualStyleTraits.h"
#include "kernel/gs/properties/PvGsBackgroundProperties.h"
#include "kernel/gs/properties/PvGsRenderSettingsProperties.h"
#include "kernel/gs/properties/PvGsVisualStyleProperties.h"
#include "tests/kernel/gi/TestDrawables.h"
#include "tests/kernel/gs/RecordingDevice.h"

#include <gmock/gmock.h>

namespace {

using Kind = RecordedPrimitive::Kind;

/// Fills the traits of its kind from what it holds, and counts how often it was asked.
template <class Traits, class Data>
struct SceneDrawable : TestDrawable {
    explicit SceneDrawable(PvGiDrawableType kind) { type = kind; }

    Data data;
    mutable int reports = 0;

    bool isPersistent() const override { return true; }

    PvGiAttributes doSetAttributes(PvGiDrawableTraits* target) const override
    {
        if (Traits* traits = pvGiTraitsCast<Traits>(target)) {
            ++reports;
            traits->data = data;
        }
        return {};
    }
};

using Viewport = SceneDrawable<PvGiViewportTraits, PvGiViewportTraitsData>;
using SolidBackground = SceneDrawable<PvGiSolidBackgroundTraits, PvGiSolidBackgroundTraitsData>;
using GradientBackground = SceneDrawable<PvGiGradientBackgroundTraits, PvGiGradientBackgroundTraitsData>;
using RenderSettings = SceneDrawable<PvGiMentalRayRenderSettingsTraits, PvGiMentalRayRenderSettingsTraitsData>;

struct VisualStyleDrawable : TestDrawable {
    PvGiVisualStyle style;

    bool isPersistent() const override { return true; }
    PvGiAttributes doSetAttributes(PvGiDrawableTraits* target) const override
    {
        if (auto* traits = pvGiTraitsCast<PvGiVisualStyleTraits>(target))
            traits->visualStyleData = &style;
        return {};
    }
};

class ViewportProperties : public testing::Test
{
protected:
    ViewportProperties()
    {
        device->setUserGiContext(&context);
        const PvSmartPtr<PvGsView> made = device->createView({.viewportObjectId = viewport.id()});
        made->setView({0, 0, 1}, {}, PvGeVector3d::kYAxis, 100, 100);
        device->addView(*made);
        device->onSize({{0, 100}, {100, 0}});
        view = &device->recordingView();
        view->add(line);
    }

    std::vector<RecordedPrimitive> draw()
    {
        view->drawn.primitives.clear();
        device->invalidate();
        device->update();
        return view->drawn.primitives;
    }

    TestContext context;
    Viewport viewport{PvGiDrawableType::Geometry};
    TestDrawable line{[](PvGiWorldDraw& draw) {
        draw.geometry().polyline(std::array{PvGePoint3d(-10, 0, 0), PvGePoint3d(10, 0, 0)});
    }};
    PvSmartPtr<RecordingDevice> device = pvCreate<RecordingDevice>();
    RecordingView* view = nullptr;
};

TEST_F(ViewportProperties, ASolidBackgroundFillsTheViewBehindTheGeometry)
{
    SolidBackground background(PvGiDrawableType::SolidBackground);
    background.data.color = {200, 0, 0};
    viewport.data.background = background.id();

    const std::vector<RecordedPrimitive> drawn = draw();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].kind, Kind::Polygon);
    EXPECT_EQ(drawn[0].traits.color, background.data.color);
    EXPECT_EQ(drawn[0].points, (std::vector<PvGePoint3d>{{-50, -50, 0}, {50, -50, 0}, {50, 50, 0}, {-50, 50, 0}}));
    EXPECT_EQ(drawn[1].kind, Kind::Polyline) << "the geometry comes after";
    EXPECT_EQ(view->background(), background.id());
}

TEST_F(ViewportProperties, AnUnchangedViewportIsReadOnceAndAChangedOneAgain)
{
    SolidBackground background(PvGiDrawableType::SolidBackground);
    viewport.data.background = background.id();
    draw();
    const PvGsProperties* first = view->viewportPropertiesOf(PvGsPropertiesKind::Background).get();
    const int backgroundReports = background.reports;
    draw();
    EXPECT_EQ(view->viewportPropertiesOf(PvGsPropertiesKind::Background).get(), first) << "kept";
    EXPECT_EQ(background.reports, backgroundReports + 1) << "asked only whether it changed";

    viewport.data.toneOperatorParameters.setMode(0);
    draw();
    EXPECT_EQ(view->viewportPropertiesOf(PvGsPropertiesKind::Background).get(), first)
        << "the exposure does not rebuild the copy";

    viewport.data.background = nullptr;
    EXPECT_EQ(draw().size(), 1u);
    EXPECT_EQ(view->viewportPropertiesOf(PvGsPropertiesKind::Background), nullptr);
    EXPECT_EQ(view->background(), nullptr);
}

TEST_F(ViewportProperties, AnUpdateWithoutTheViewportKindChangesNothing)
{
    SolidBackground background(PvGiDrawableType::SolidBackground);
    viewport.data.background = background.id();
    view->updateViewportProperties(PvGsPropertiesKind::Background);
    EXPECT_FALSE(view->viewportProperties()->viewportData().has_value());
    view->updateViewportProperties();
    ASSERT_TRUE(view->viewportProperties()->viewportData().has_value());
    EXPECT_NE(view->viewportPropertiesOf(PvGsPropertiesKind::Background), nullptr);
    EXPECT_EQ(view->viewportPropertiesOf(PvGsPropertiesKind::Viewport).get(), view->viewportProperties());
    EXPECT_EQ(view->viewportPropertiesOf(PvGsPropertiesKind::RenderSettings), nullptr);
}

TEST_F(ViewportProperties, AVisualStyleThatHidesBackgroundsHidesThem)
{
    SolidBackground background(PvGiDrawableType::SolidBackground);
    VisualStyleDrawable style;
    viewport.data.background = background.id();
    viewport.data.visualStyle = style.id();
    EXPECT_EQ(draw().size(), 2u);

    style.style.displayStyle().setDisplaySettingsFlag(PvGiVisualStyle::DisplaySetting::kBackgrounds, false);
    EXPECT_EQ(draw().size(), 1u);
    PvGiVisualStyle copy;
    ASSERT_TRUE(view->visualStyle(copy));
    EXPECT_EQ(copy, style.style);
}

TEST_F(ViewportProperties, APlotShowsNoBackground)
{
    SolidBackground background(PvGiDrawableType::SolidBackground);
    viewport.data.background = background.id();
    context.plotting = true;
    EXPECT_EQ(draw().size(), 1u);
}

struct GradientCase {
    double height;
    std::vector<std::vector<PvCmEntityColor>> shells;
};

TEST_F(ViewportProperties, AGradientRunsFromBottomToTopThroughTheMiddleColour)
{
    GradientBackground background(PvGiDrawableType::GradientBackground);
    const PvCmEntityColor top(0, 0, 255), middle(0, 255, 0), bottom(255, 0, 0);
    background.data = {.colorTop = top, .colorMiddle = middle, .colorBottom = bottom, .horizon = 0.5};
    viewport.data.background = background.id();

    const GradientCase cases[] = {
        {0.0, {{bottom, bottom, top, top}}},
        {0.25,
         {{bottom, bottom, middle, middle},
          {middle, middle, top, top},
          {top, top, top, top},
          {bottom, bottom, bottom, bottom}}},
    };
    for (const GradientCase& gradient : cases) {
        background.data.height = gradient.height;
        std::vector<std::vector<PvCmEntityColor>> shells;
        double lowest = 0, highest = 0;
        for (const RecordedPrimitive& primitive : draw()) {
            if (primitive.kind != Kind::Shell)
                continue;
            shells.push_back(primitive.vertexColors);
            for (const PvGePoint3d& point : primitive.points) {
                lowest = std::min(lowest, point.y);
                highest = std::max(highest, point.y);
            }
        }
        EXPECT_EQ(shells, gradient.shells) << gradient.height;
        EXPECT_LE(lowest, -50) << "covers the view";
        EXPECT_GE(highest, 50);
    }
}

TEST_F(ViewportProperties, DiagnosticRenderSettingsDrawACheckerboard)
{
    RenderSettings settings(PvGiDrawableType::Geometry);
    viewport.data.renderSettings = settings.id();
    EXPECT_EQ(draw().size(), 1u) << "nothing without the diagnostic background";

    settings.data.diagnosticBackground = true;
    const std::vector<RecordedPrimitive> drawn = draw();
    ASSERT_EQ(drawn.size(), 65u);
    const auto cell = [&](int row, int column) { return drawn[static_cast<std::size_t>(row * 8 + column)]; };
    EXPECT_EQ(cell(0, 0).traits.color, PvCmEntityColor(128, 128, 128));
    EXPECT_EQ(cell(0, 1).traits.color, PvCmEntityColor(128, 0, 0));
    EXPECT_EQ(cell(1, 0).traits.color, PvCmEntityColor(128, 0, 0));
    EXPECT_EQ(cell(2, 5).traits.color, cell(3, 4).traits.color) << "one colour along a diagonal";
    EXPECT_EQ(cell(0, 0).traits.color, cell(0, 5).traits.color) << "every five cells";
    EXPECT_EQ(cell(0, 0).points.front(), PvGePoint3d(-50, -50, 0));
    EXPECT_EQ(cell(7, 7).points[2], PvGePoint3d(50, 50, 0));

    settings.data.extendedValue4 = 3;
    const PvGsRenderSettingsProperties* before = static_cast<const PvGsRenderSettingsProperties*>(
        view->viewportPropertiesOf(PvGsPropertiesKind::RenderSettings).get());
    draw();
    EXPECT_EQ(before->settings()->extendedValue4, 0) << "the last settings do not rebuild the copy";
    settings.data.tileSize = 64;
    draw();
    EXPECT_EQ(before->settings()->tileSize, 64);
}

/// Gives an image of 10 by 20 pixels for every name.
struct TestImageLoader final : PvGiRasterImageLoaderPE {
    int loads = 0;
    PvSmartPtr<PvGiRasterImage> loadRasterImage(const PvString&, PvRxObject*, int) override
    {
        ++loads;
        return pvCreate<PvGiMemoryImage>(PvGiMemoryImage::Format{.width = 10, .height = 20});
    }
};

using ImageBackground = SceneDrawable<PvGiImageBackgroundTraits, PvGiImageBackgroundTraitsData>;

class ImageBackgrounds : public ViewportProperties
{
protected:
    ImageBackgrounds()
    {
        PvGiRasterImageLoader::classDescriptor()->addExtension(PvGiRasterImageLoaderPE::classDescriptor(), loader);
        background.data.imageFileName = u"sky.png";
        viewport.data.background = background.id();
    }
    ~ImageBackgrounds() override
    {
        PvGiRasterImageLoader::classDescriptor()->removeExtension(PvGiRasterImageLoaderPE::classDescriptor());
    }

    std::vector<RecordedPrimitive> images()
    {
        std::vector<RecordedPrimitive> found;
        for (const RecordedPrimitive& primitive : draw()) {
            if (primitive.kind == Kind::Image)
                found.push_back(primitive);
        }
        return found;
    }

    PvSmartPtr<TestImageLoader> loader = pvCreate<TestImageLoader>();
    ImageBackground background{PvGiDrawableType::ImageBackground};
};

TEST_F(ImageBackgrounds, AnImageFitToTheViewKeepsItsAspectAndOverflowsTwoSides)
{
    background.data.fitToScreen = true;
    background.data.maintainAspectRatio = true;
    const std::vector<RecordedPrimitive> drawn = images();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].points.front(), PvGePoint3d(-50, -100, 0)) << "twice the view's height, centred";
    EXPECT_EQ(drawn[0].u, PvGeVector3d(10, 0, 0));
    EXPECT_EQ(drawn[0].v, PvGeVector3d(0, 10, 0));
    images();
    EXPECT_EQ(loader->loads, 1) << "loaded once";
}

TEST_F(ImageBackgrounds, TilesAreWholeAndBounded)
{
    background.data.useTiling = true;
    background.data.xScale = background.data.yScale = 1;
    const std::size_t tiles = images().size();
    EXPECT_EQ(tiles, 11u * 6u) << "ceil(100 / 10) + 1 across, ceil(100 / 20) + 1 up";

    background.data.xScale = background.data.yScale = 1e-9;
    EXPECT_EQ(images().size(), std::size_t{kPvGsMostBackgroundTiles} * kPvGsMostBackgroundTiles);
}

} // namespace
