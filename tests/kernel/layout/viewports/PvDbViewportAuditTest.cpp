#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

TEST(PvDbViewportAudit, ASizeOfNoneAndASavedUcsWithoutAxesAreReportedAndMendedWhenAsked)
{
    TestDatabase drawing;
    drawing.database->initialize();
    struct Case {
        PvUcsAxes saved;
        PvUcsAxes mended;
    };
    const PvUcsAxes none{PvGePoint3d::kOrigin, PvGeVector3d::kZero, PvGeVector3d::kZero};
    const PvUcsAxes noY{PvGePoint3d::kOrigin, PvGeVector3d::kZAxis, PvGeVector3d::kZero};
    const Case cases[] = {
        {none, {}},
        {noY, {PvGePoint3d::kOrigin, PvGeVector3d::kZAxis, PvGeVector3d::kZAxis.perpVector()}},
    };
    for (const Case& c : cases) {
        const auto viewport = pvCreate<PvDbViewport>();
        drawing.database->addPvDbObject(viewport.get());
        viewport->setUcsPerViewport(true);
        viewport->editViewInfo().ucs.axes = c.saved;

        PvDbAuditInfo looking;
        viewport->audit(looking);
        EXPECT_EQ(looking.numErrors(), 3);
        EXPECT_DOUBLE_EQ(viewport->width(), 0);

        PvDbAuditInfo mending;
        mending.setFixErrors(true);
        viewport->audit(mending);
        EXPECT_EQ(mending.numErrors(), 3);
        EXPECT_DOUBLE_EQ(viewport->width(), 1);
        EXPECT_DOUBLE_EQ(viewport->height(), 1);
        EXPECT_EQ(viewport->viewInfo().ucs.axes, c.mended);
    }
}

} // namespace
