#include "kernel/layout/viewports/PvDbViewportUcs.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

class SheetViewports : public testing::Test
{
protected:
    SheetViewports()
    {
        database->initialize();
        pvDbSetCurrentLayout(*database, u"Layout1");
    }

    PvSmartPtr<PvDbLayout> sheet() const
    {
        return pvDbFindLayoutNamed(*database, u"Layout1").safeOpenObject<PvDbLayout>(PvDbOpenMode::Write);
    }

    RunningKernel kernel;
    RecordingHost host;
    PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
};

TEST_F(SheetViewports, ASheetsViewportThatIsNotInPlanIsPutBackAndShownInPlan)
{
    const auto overall = sheet()->overallVportId().safeOpenObject<PvDbViewport>(PvDbOpenMode::Write);
    EXPECT_FALSE(pvDbOverallViewportNonPlanFlags(overall.get()).any());
    overall->setRenderMode(PvGiRenderMode::GouraudShaded);
    overall->setViewDirection({1, 1, 1});
    const PvFlags<PvDbNonPlanView> flags = pvDbOverallViewportNonPlanFlags(overall.get());
    EXPECT_EQ(flags, PvFlags<PvDbNonPlanView>({PvDbNonPlanView::Turned, PvDbNonPlanView::Shaded}));
    EXPECT_FALSE(pvDbOverallViewportNonPlanFlags(pvCreate<PvDbViewport>().get()).any());

    const auto view = pvCreate<PvGsView>();
    view->setMode(PvGiRenderMode::GouraudShaded);
    pvDbApplyPlanViewToGsView(view.get(), *overall);
    EXPECT_EQ(view->mode(), PvGiRenderMode::Optimized2d);
    EXPECT_TRUE((view->position() - view->target()).normal().isEqualTo(PvGeVector3d::kZAxis));

    pvDbSyncPaperUcsFromViewport(*overall);
    EXPECT_FALSE(pvDbOverallViewportNonPlanFlags(overall.get()).any());
}

TEST_F(SheetViewports, TheCurrentViewportGivesTheModelItsUcsAndFollowersLookDownOnIt)
{
    auto layout = sheet();
    const auto block = layout->getBlockTableRecordId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
    const auto current = pvCreate<PvDbViewport>();
    const auto follower = pvCreate<PvDbViewport>();
    const auto locked = pvCreate<PvDbViewport>();
    for (const auto& viewport : {current, follower, locked}) {
        viewport->setWidth(20);
        viewport->setHeight(10);
        block->appendEntity(viewport);
        layout->addViewport(*viewport);
    }
    follower->setUcsFollowModeOn();
    locked->setUcsFollowModeOn();
    locked->setStatus(PvDbViewport::Status::Locked, true);
    layout.reset();
    current->setUcsPerViewport(true);
    current->setUcs(PvUcsAxes{{1, 2, 3}, PvGeVector3d::kXAxis, PvGeVector3d::kZAxis});
    current->setElevation(7);

    pvDbSyncModelUcsFromViewport(*current, false);
    EXPECT_EQ(database->header().getUCSORG(), PvGePoint3d(1, 2, 3));
    EXPECT_EQ(database->header().getUCSYDIR(), PvGeVector3d::kZAxis);
    EXPECT_DOUBLE_EQ(database->header().getELEVATION(), 7);
    EXPECT_TRUE(follower->viewDirection().isEqualTo(-PvGeVector3d::kYAxis));
    EXPECT_EQ(locked->viewDirection(), PvGeVector3d::kZAxis);
}

TEST_F(SheetViewports, AChangedSheetViewportThatIsCurrentIsPutBackInPlanWhenClosed)
{
    const PvDbObjectId overallId = sheet()->overallVportId();
    overallId.safeOpenObject<PvDbViewport>(PvDbOpenMode::Write)->setRenderMode(PvGiRenderMode::GouraudShaded);

    const auto overall = overallId.safeOpenObject<PvDbViewport>();
    EXPECT_EQ(overall->renderMode(), PvGiRenderMode::Optimized2d);
}

TEST_F(SheetViewports, MakingAViewportActiveOnTheCurrentSheetGivesTheModelItsUcs)
{
    PvDbObjectId currentId;
    {
        auto layout = sheet();
        const auto block = layout->getBlockTableRecordId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
        const auto viewport = pvCreate<PvDbViewport>();
        viewport->setWidth(20);
        viewport->setHeight(10);
        block->appendEntity(viewport);
        layout->addViewport(*viewport);
        viewport->setUcsPerViewport(true);
        viewport->setUcs(PvUcsAxes{{4, 5, 6}, PvGeVector3d::kXAxis, PvGeVector3d::kZAxis});
        currentId = viewport->objectId();
    }
    EXPECT_NE(database->header().getUCSORG(), PvGePoint3d(4, 5, 6));

    sheet()->setActiveViewport(currentId);
    EXPECT_EQ(database->header().getUCSORG(), PvGePoint3d(4, 5, 6));
    EXPECT_EQ(database->header().getUCSYDIR(), PvGeVector3d::kZAxis);
}

} // namespace
