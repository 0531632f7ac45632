#include "app/convert/DrawingFile.h"
#include "app/convert/LayoutExport.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "tests/support/RealDrawings.h"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;

/// Sheets that share a tab, as a sloppy file may give them, are all chosen, in the order of the layout dictionary,
/// after the model layout.
TEST(LayoutChoice, KeepsEveryLayoutOfOneTab)
{
    REQUIRE_REAL_DRAWINGS();
    ApplicationHost host;
    const PvDbDatabasePtr drawing = readDrawing(host, realDrawingsFolder() / "dxf/other/viewports.dxf");
    const PvDbObjectId model = pvDbFindLayoutNamed(*drawing, u"Model");
    const PvDbObjectId first = pvDbFindLayoutNamed(*drawing, u"Layout1");
    const PvDbObjectId second = pvDbCreateLayout(*drawing, u"Layout2");
    const int tab = first.safeOpenObject<PvDbLayout>()->getTabOrder();
    second.safeOpenObject<PvDbLayout>(PvDbOpenMode::Write)->setTabOrder(tab);
    model.safeOpenObject<PvDbLayout>(PvDbOpenMode::Write)->setTabOrder(tab + 1);

    EXPECT_THAT(chosenLayouts(*drawing, LayoutChoice::All), ElementsAre(model, first, second));
    EXPECT_THAT(chosenLayouts(*drawing, LayoutChoice::ModelSpace), ElementsAre(model));
    EXPECT_THAT(chosenLayouts(*drawing, LayoutChoice::PaperSpace), ElementsAre(first, second));
}

} // namespace
