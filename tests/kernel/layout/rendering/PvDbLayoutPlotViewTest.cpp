#include "kernel/layout/rendering/PvDbLayoutPlotView.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"
#include "kernel/layout/rendering/PvGsLayoutHelper.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/gs/RecordingDevice.h"
#include "tests/kernel/layout/plot/A4Sheet.h"

#include <gtest/gtest.h>

namespace {

/// The model layout of a new metric drawing, plotted on an A4 sheet lying on its side, with no margins.
class LayoutPlotView : public testing::Test
{
protected:
    LayoutPlotView()
    {
        drawing->initialize(true);
        setA4LayoutPlot(layout(PvDbOpenMode::Write)->editPageSetup());
    }

    PvSmartPtr<PvDbLayout> layout(PvDbOpenMode mode = PvDbOpenMode::Read) const
    {
        return pvDbCurrentLayoutId(*drawing).safeOpenObject<PvDbLayout>(mode);
    }

    PvPageSetup& edit() { return layout(PvDbOpenMode::Write)->editPageSetup(); }

    /// The clip rectangle; the device then has its rectangle.
    PvGsDCRect apply()
    {
        const PvSmartPtr<PvGsLayoutHelper> helper = pvSetupModelLayoutViews(*device, context);
        view = helper->activeView();
        return pvApplyLayoutSettings(*helper, *drawing).clip;
    }

    RunningKernel kernel;
    RecordingHost host;
    PvDbDatabasePtr drawing = pvCreate<PvDbDatabase>(&host);
    PvGiContextForDbDatabase context{drawing.get()};
    PvSmartPtr<RecordingDevice> device = pvCreate<RecordingDevice>();
    PvGsView* view = nullptr;
};

constexpr PvGsDCRect kWholeSheet{{0, 0}, {841, 595}};

TEST_F(LayoutPlotView, ALayoutPlotCoversThePrintableSheet)
{
    EXPECT_EQ(apply(), kWholeSheet);
    EXPECT_EQ(device->deviceRect(), kWholeSheet);
    ASSERT_NE(view, nullptr);
    EXPECT_NEAR(view->target().x, 148.5, 1e-9);
    EXPECT_NEAR(view->target().y, 105, 1e-9);
    // A little more, for the whole points of the device.
    EXPECT_NEAR(view->fieldHeight(), 210, 0.2);
}

TEST_F(LayoutPlotView, TheRotationTurnsTheDevice)
{
    struct Turn {
        PvPlotRotation rotation;
        PvGsDCRect device;
    };
    const Turn turns[] = {
        {PvPlotRotation::Degrees180, {{841, 595}, {0, 0}}},
        {PvPlotRotation::Degrees90, {{0, 0}, {595, 841}}},
    };
    for (const Turn& turn : turns) {
        edit().rotation = turn.rotation;
        apply();
        EXPECT_EQ(device->deviceRect(), turn.device) << static_cast<int>(turn.rotation);
    }
}

/// A sheet turned by 270 degrees trades its margins round and its origin's x and y, and draws its window from the far
/// corner of what may be printed, the plot origin taken back, turned over in both directions: the figures worked by
/// hand from margins of 10, 20, 30 and 40 millimetres (left, bottom, right, top), an origin of (5, 7) and a window 100
/// by 50.
TEST_F(LayoutPlotView, ATurnedSheetPlotsItsWindowFromItsFarCornerWithTheOriginTakenBack)
{
    PvPageSetup& setup = edit();
    setup.rotation = PvPlotRotation::Degrees270;
    setup.margins = {10, 20, 30, 40};
    setup.plotOrigin = {5, 7};
    setup.plotType = PvPlotType::Window;
    setup.window = {{0, 0}, {100, 50}};
    // Turned, the sheet is 210 by 297 with margins of 40 left, 20 right, 10 below and 30 above; the origin is (7, 5).
    // Its printable part, in points, is trunc(40k), trunc(10k), trunc(210k - 20k), trunc(297k - 30k).
    const PvGsDCRect printable{{113, 28}, {538, 756}};
    // The window lies in the printable part's upper right, from x = 190 - 100 and y = 267 - 50, and the origin moves it
    // by (-7, -5): trunc(83k) to trunc(183k) across, trunc(212k) to trunc(262k) up. The clip takes the window's
    // corner from the printable one, whole points: trunc(538 - 100k) - 19, trunc(756 - 50k) - 14, 538 - 19, 756 - 14.
    const PvGsDCRect clip = apply();
    EXPECT_EQ(device->deviceRect(), PvGsDCRect({{518, 742}, {235, 600}}));
    EXPECT_EQ(clip, PvGsDCRect({{235, 600}, {519, 742}}));
    EXPECT_GE(clip.min.x, printable.min.x);
    EXPECT_LE(clip.max.y, printable.max.y);
    EXPECT_NEAR(view->target().x, 50, 1e-9);
    EXPECT_NEAR(view->target().y, 25, 1e-9);
}

TEST_F(LayoutPlotView, AWindowScaledToFitAndCentredFillsTheNarrowerWay)
{
    PvPageSetup& setup = edit();
    setup.plotType = PvPlotType::Window;
    setup.window = {{0, 0}, {100, 50}};
    setup.stdScaleType = PvStdScaleType::ScaledToFit;
    setup.flags.set(PvPageSetup::Flag::Centered);
    const PvGsDCRect clip = apply();
    // A scale of 2.97 makes the window 297 by 148.5 millimetres, 30.75 above the bottom of the sheet.
    const double k = kPvPointsPerMillimetre;
    EXPECT_EQ(device->deviceRect(), PvGsDCRect({{0, int(30.75 * k)}, {841, int((30.75 + 148.5) * k)}}));
    EXPECT_EQ(clip.min.y, int(30.75 * k));
    EXPECT_NEAR(view->target().x, 50, 1e-9);
    EXPECT_NEAR(view->target().y, 25, 1e-9);
}

/// A sheet a trillion units across plots at a scale of a trillionth, which was taken for none and so for 1.
TEST_F(LayoutPlotView, ALayoutPlotOfAnyScaleShowsThePrintableSheetAtThatScale)
{
    for (const double scale : {1e-12, 1.0, 1e12}) {
        SCOPED_TRACE(testing::Message() << "at a scale of " << scale);
        edit().stdScale = scale;
        EXPECT_EQ(apply(), kWholeSheet);
        EXPECT_NEAR(view->target().x, 148.5 / scale, 1e-9 / scale);
        EXPECT_NEAR(view->target().y, 105 / scale, 1e-9 / scale);
        EXPECT_NEAR(view->fieldHeight(), 210 / scale, 0.2 / scale);
    }
}

/// A layout plotted on letter paper measured in inches shows the sheet in inches: its middle, less the image origin and
/// the plot origin, which the paper keeps in millimetres, divided by 25.4; the device still covers the whole sheet.
TEST_F(LayoutPlotView, ALayoutPlotInInchesShowsTheSheetInInchesAndCoversThePaper)
{
    PvPageSetup& setup = edit();
    setup.paperSize = {279.4, 215.9};
    setup.paperUnits = PvPlotPaperUnits::Inches;
    setup.paperImageOrigin = {2, 3};
    setup.plotOrigin = {25.4, 12.7};
    EXPECT_EQ(apply(), PvGsDCRect({{0, 0}, {792, 612}}));
    EXPECT_EQ(device->deviceRect(), PvGsDCRect({{0, 0}, {792, 612}}));
    EXPECT_NEAR(view->target().x, (279.4 / 2 - 2 - 25.4) / 25.4, 1e-9);
    EXPECT_NEAR(view->target().y, (215.9 / 2 - 3 - 12.7) / 25.4, 1e-9);
    EXPECT_NEAR(view->fieldHeight(), 8.5, 0.01);
}

TEST_F(LayoutPlotView, AScaleOfNothingCountsAsOne)
{
    edit().stdScale = 0;
    EXPECT_EQ(apply(), kWholeSheet);
    EXPECT_NEAR(view->fieldHeight(), 210, 0.2);
}

/// Sheets from hostile files: points beyond 32 bits saturate, and a plot far off the sheet leaves nothing of it.
TEST_F(LayoutPlotView, MarginsAndOriginsBeyondThirtyTwoBitsOfPointsSaturate)
{
    constexpr std::int32_t kLow = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kHigh = std::numeric_limits<std::int32_t>::max();
    constexpr double kHuge = 1e155;
    edit().margins = {-kHuge, -kHuge, -kHuge, -kHuge};
    EXPECT_EQ(apply(), PvGsDCRect({{kLow, kLow}, {kHigh, kHigh}}));
    EXPECT_EQ(device->deviceRect(), PvGsDCRect({{kLow, kLow}, {kHigh, kHigh}}));

    PvPageSetup& setup = edit();
    setup.margins = {};
    setup.plotType = PvPlotType::Window;
    setup.window = {{0, 0}, {100, 50}};
    setup.plotOrigin = {1e300, -1e300};
    const PvGsDCRect clip = apply();
    EXPECT_TRUE(clip.min.x >= clip.max.x || clip.min.y >= clip.max.y) << "the plot lies off the sheet";
    EXPECT_EQ(device->deviceRect(), PvGsDCRect({{kHigh, kLow}, {kHigh, kLow}}));
}

} // namespace
