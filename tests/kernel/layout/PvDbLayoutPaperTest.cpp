#include "kernel/layout/PvDbLayoutPaper.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/gs/RecordingDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

struct PaperCase {
    const char* name;
    PvPlotRotation rotation;
    PvPlotPaperUnits units;
    PvPaperSize paper;
    double scale;
    PvGePoint2d imageOrigin;
    /// The sheet's lower left and upper right corners.
    PvGePoint2d low, high;
};

// Without margins or plot origin the sheet starts at minus the image origin.
const PaperCase kPaperCases[] = {
    {"A4 turned on its side",
     PvPlotRotation::Degrees90,
     PvPlotPaperUnits::Millimeters,
     {210, 297},
     1,
     {},
     {0, 0},
     {297, 210}},
    {"letter in inches", PvPlotRotation::Degrees0, PvPlotPaperUnits::Inches, {279.4, 215.9}, 1, {}, {0, 0}, {11, 8.5}},
    {"half scale", PvPlotRotation::Degrees0, PvPlotPaperUnits::Millimeters, {100, 50}, 0.5, {}, {0, 0}, {200, 100}},
    // A sheet a trillion units across plots at a scale of a trillionth, and one a trillionth across at a trillion.
    {"a trillionth of scale",
     PvPlotRotation::Degrees0,
     PvPlotPaperUnits::Millimeters,
     {100, 50},
     1e-12,
     {},
     {0, 0},
     {1e14, 5e13}},
    {"a trillion of scale",
     PvPlotRotation::Degrees0,
     PvPlotPaperUnits::Millimeters,
     {100, 50},
     1e12,
     {},
     {0, 0},
     {1e-10, 5e-11}},
    {"scale of nothing",
     PvPlotRotation::Degrees0,
     PvPlotPaperUnits::Millimeters,
     {210, 297},
     0,
     {3, 4},
     {-3, -4},
     {-3, -4}},
};

TEST(LayoutPaper, TheSheetIsWhereThePlotSettingsPutIt)
{
    RunningKernel kernel;
    for (const PaperCase& c : kPaperCases) {
        SCOPED_TRACE(c.name);
        const PvSmartPtr<PvDbLayout> layout = pvCreate<PvDbLayout>();
        PvPageSetup& setup = layout->editPageSetup();
        setup.rotation = c.rotation;
        setup.paperUnits = c.units;
        setup.paperSize = c.paper;
        setup.margins = {};
        setup.flags.set(PvPageSetup::Flag::UseStandardScale);
        setup.stdScale = c.scale;
        setup.paperImageOrigin = c.imageOrigin;
        const PvDbLayoutPaper sheet = pvLayoutPaperGeometry(*layout);
        // Within a billionth of the sheet's size.
        const double near =
            1e-9 * std::max({std::abs(c.low.x), std::abs(c.low.y), std::abs(c.high.x), std::abs(c.high.y)});
        EXPECT_NEAR(sheet.paper[0].x, c.low.x, near);
        EXPECT_NEAR(sheet.paper[0].y, c.low.y, near);
        EXPECT_NEAR(sheet.paper[2].x, c.high.x, near);
        EXPECT_NEAR(sheet.paper[2].y, c.high.y, near);
    }
}

TEST(LayoutPaper, TheMarginsTurnWithTheSheet)
{
    RunningKernel kernel;
    const PvSmartPtr<PvDbLayout> layout = pvCreate<PvDbLayout>();
    PvPageSetup& setup = layout->editPageSetup();
    setup.paperUnits = PvPlotPaperUnits::Millimeters;
    setup.paperSize = {200, 100};
    setup.margins = {1, 2, 3, 4}; // left, bottom, right, top of the unturned paper
    setup.flags.set(PvPageSetup::Flag::UseStandardScale);
    setup.stdScale = 1;
    setup.rotation = PvPlotRotation::Degrees270;
    const PvDbLayoutPaper sheet = pvLayoutPaperGeometry(*layout);
    // Turned by 270 degrees: the bottom margin is on the left, the top on the right, the right below, the left above.
    EXPECT_EQ(sheet.paper[0], PvGePoint3d(-2, -3, 0));
    EXPECT_EQ(sheet.paper[2], PvGePoint3d(98, 197, 0));
    EXPECT_EQ(sheet.margins[0], PvGePoint3d(0, 0, 0));
    EXPECT_EQ(sheet.margins[2], PvGePoint3d(94, 196, 0));
}

TEST(LayoutPaper, TheSheetIsDrawnUnderItsContentsOnTheScreenOnly)
{
    using Kind = RecordedPrimitive::Kind;
    RunningKernel kernel;
    const PvSmartPtr<PvDbLayout> layout = pvCreate<PvDbLayout>();
    PvPageSetup& setup = layout->editPageSetup();
    setup.paperUnits = PvPlotPaperUnits::Millimeters;
    setup.paperSize = {200, 100};
    setup.margins = {1, 2, 3, 4};
    setup.flags.set(PvPageSetup::Flag::UseStandardScale);
    setup.stdScale = 1;
    const PvDbLayoutPaper sheet = pvLayoutPaperGeometry(*layout);
    const auto context = pvCreate<PvGiContextForDbDatabase>();
    const auto device = pvCreate<RecordingDevice>();
    RecordingView& view = device->addTopView();
    view.setUserGiContext(context.get());
    view.add(*layout);

    device->update();
    ASSERT_EQ(view.drawn.kinds(), std::vector({Kind::Polygon, Kind::Polygon, Kind::Polygon}));
    const std::vector<RecordedPrimitive>& drawn = view.drawn.primitives;
    const std::vector<PvGePoint3d> paper(sheet.paper.begin(), sheet.paper.end());
    EXPECT_EQ(drawn[0].points, paper);
    EXPECT_EQ(drawn[0].traits.fillType, PvGiFillType::Always);
    EXPECT_EQ(drawn[0].traits.color, PvCmEntityColor(0, 0, 0)) << "the background of the context";
    EXPECT_EQ(drawn[1].points, paper);
    EXPECT_EQ(drawn[1].traits.fillType, PvGiFillType::Never);
    EXPECT_EQ(drawn[1].traits.color, PvCmEntityColor::fromIndex(7));
    EXPECT_EQ(drawn[2].points, std::vector<PvGePoint3d>(sheet.margins.begin(), sheet.margins.end()));
    EXPECT_TRUE(drawn[2].traits.drawFlags.has(PvGiDrawFlag::NoPlotStyle));

    context->setPlotGeneration(true);
    view.drawn.primitives.clear();
    device->invalidate();
    device->update();
    EXPECT_TRUE(view.drawn.primitives.empty()) << "a plot shows no paper";
}

} // namespace
