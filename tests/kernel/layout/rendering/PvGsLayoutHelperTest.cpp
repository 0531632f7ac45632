#include "kernel/layout/rendering/PvGsLayoutHelper.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/gs/RecordingDevice.h"

#include <gtest/gtest.h>

namespace {

class PaperLayoutViews : public testing::Test
{
protected:
    /// The first paper layout, with its viewports erased.
    PvDbObjectId sheetWithoutViewports(bool isMetric)
    {
        drawing->initialize(isMetric);
        const PvDbObjectId layoutId = pvDbFindLayoutNamed(*drawing, u"Layout1");
        const auto layout = layoutId.safeOpenObject<PvDbLayout>();
        for (PvDbObjectId id = layout->overallVportId(); !id.isNull(); id = layout->overallVportId())
            id.safeOpenObject<PvDbViewport>(PvDbOpenMode::Write)->erase();
        return layoutId;
    }

    PvSmartPtr<PvDbViewport> overallViewport(PvDbObjectId layoutId) const
    {
        return layoutId.safeOpenObject<PvDbLayout>()->overallVportId().safeOpenObject<PvDbViewport>();
    }

    RunningKernel kernel;
    RecordingHost host;
    PvDbDatabasePtr drawing = pvCreate<PvDbDatabase>(&host);
    PvGiContextForDbDatabase context{drawing.get()};
    PvSmartPtr<RecordingDevice> device = pvCreate<RecordingDevice>();
};

TEST_F(PaperLayoutViews, ASheetThatLostItsOverallViewportGetsOneSizedForItsUnits)
{
    struct Case {
        bool isMetric;
        double width;
        double height;
    };
    for (const Case& c : {Case{true, 205.6, 156.0}, Case{false, 8.4, 6.4}}) {
        SCOPED_TRACE(c.isMetric ? "metric" : "imperial");
        // A device's views hold ids of the drawing they show, so each drawing gets a device of its own.
        device = pvCreate<RecordingDevice>();
        drawing = pvCreate<PvDbDatabase>(&host);
        context.setDatabase(drawing.get());
        const PvDbObjectId layoutId = sheetWithoutViewports(c.isMetric);
        const PvSmartPtr<PvGsLayoutHelper> helper = pvSetupPaperLayoutViews(*device, layoutId, context);

        const PvSmartPtr<PvDbViewport> overall = overallViewport(layoutId);
        EXPECT_EQ(overall->ownerId(), layoutId.safeOpenObject<PvDbLayout>()->getBlockTableRecordId());
        EXPECT_DOUBLE_EQ(overall->width(), c.width);
        EXPECT_DOUBLE_EQ(overall->height(), c.height);
        EXPECT_DOUBLE_EQ(overall->viewHeight(), c.height);
        EXPECT_EQ(PvGsLayoutHelper::viewportIdOf(*pvCast<PvGsPaperLayoutHelper>(helper)->overallView()),
                  overall->objectId());
    }
}

TEST_F(PaperLayoutViews, ANewOverallViewportShowsAllThatLiesOnTheSheet)
{
    const PvDbObjectId layoutId = sheetWithoutViewports(true);
    {
        const auto sheet =
            layoutId.safeOpenObject<PvDbLayout>()->getBlockTableRecordId().safeOpenObject<PvDbBlockTableRecord>(
                PvDbOpenMode::Write);
        const PvSmartPtr<PvDbLine> line = pvCreate<PvDbLine>(PvGePoint3d(0, 0, 0), PvGePoint3d(1000, 500, 0));
        line->applyDatabaseDefaults(drawing.get());
        sheet->appendEntity(line);
    }
    pvSetupPaperLayoutViews(*device, layoutId, context);

    const PvSmartPtr<PvDbViewport> overall = overallViewport(layoutId);
    EXPECT_EQ(overall->viewCenter(), PvGePoint2d(500, 250));
    // The line is wider than the viewport's proportions: its width decides, with a margin.
    EXPECT_DOUBLE_EQ(overall->viewHeight(), 1000 / (205.6 / 156.0) * 1.02);
}

TEST_F(PaperLayoutViews, ASheetWithItsOverallViewportKeepsIt)
{
    const PvDbObjectId layoutId = sheetWithoutViewports(true);
    pvSetupPaperLayoutViews(*device, layoutId, context);
    const PvDbObjectId first = layoutId.safeOpenObject<PvDbLayout>()->overallVportId();
    pvSetupPaperLayoutViews(*device, layoutId, context);
    EXPECT_EQ(layoutId.safeOpenObject<PvDbLayout>()->overallVportId(), first);
}

} // namespace
