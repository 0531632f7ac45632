#include "kernel/db/annotation/PvDbCannoscale.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/db/variables/PvDbSysVarError.h"
#include "kernel/db/variables/PvDbVarResBuf.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

struct Drawing : TestDatabase {
    Drawing() { database->initialize(); }

    void setByName(PvStringView name) const
    {
        pvDbSetSysVar(*database, PvDbVar::CANNOSCALE, *PvResBuf::create(1, PvString(name)));
    }

    PvDbObjectId activeViewportId() const
    {
        return pvDbCurrentLayoutId(*database).safeOpenObject<PvDbLayout>()->activeViewportId();
    }
};

} // namespace

TEST(Cannoscale, ByNameItTakesOnlyTheNamesOfScalesAndInModelSpaceNamesTheModelScale)
{
    Drawing drawing;
    EXPECT_EQ(pvDbGetCannoscale(*drawing.database)->name(), u"1:1");
    drawing.setByName(u"1:50");
    EXPECT_EQ(pvDbGetCannoscale(*drawing.database)->name(), u"1:50");
    EXPECT_EQ(drawing.database->header().getCANNOSCALE(), u"1:50");
    EXPECT_EQ(pvDbAnnotationScales(*drawing.database).currentContext(nullptr)->name(), u"1:50");

    try {
        drawing.setByName(u"1:51");
        ADD_FAILURE() << "a name that no scale has";
    } catch (const PvError_InvalidSysvarValue& error) {
        EXPECT_EQ(error.name(), u"CANNOSCALE");
    }
    EXPECT_EQ(pvDbGetCannoscale(*drawing.database)->name(), u"1:50");
}

TEST(Cannoscale, APaperLayoutKeepsItsScaleOnItsActiveViewport)
{
    Drawing drawing;
    pvDbSetTileMode(*drawing.database, false);
    const PvDbObjectId viewportId = drawing.activeViewportId();
    ASSERT_FALSE(viewportId.isErased());
    EXPECT_EQ(pvDbGetCannoscale(*drawing.database)->name(), u"1:1") << "a viewport without a record: the unit scale";

    drawing.setByName(u"1:20");
    EXPECT_EQ(pvDbGetCannoscale(*drawing.database)->name(), u"1:20");
    EXPECT_EQ(pvDbModelCannoscale(*drawing.database)->name(), u"1:1") << "model space keeps its own";
    const auto viewport = viewportId.safeOpenObject<PvDbViewport>();
    const auto record = viewport->findXrecord(kViewportAnnotationScaleKey);
    ASSERT_TRUE(record);
    const std::vector<std::string> groups = groupsIn(record->resBufChain());
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0], "90=1");

    pvDbSetTileMode(*drawing.database, true);
    EXPECT_EQ(pvDbGetCannoscale(*drawing.database)->name(), u"1:1");
}
