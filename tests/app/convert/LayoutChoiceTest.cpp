#include "app/convert/DrawingFile.h"
#include "app/convert/LayoutExport.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbLine.h"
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

/// A new drawing has its layouts, but nothing in their blocks; an entity in any of them, a sheet's too, is enough.
TEST(LayoutChoice, ADrawingIsEmptyUntilALayoutsBlockHoldsAnEntityThatIsNotErased)
{
    ApplicationHost host;
    const auto drawingWithLine = [&](PvDbObjectId (PvDbDatabase::*space)() const) {
        PvDbDatabasePtr drawing = pvCreate<PvDbDatabase>(&host);
        drawing->initialize();
        const auto block = ((*drawing).*space)().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
        const PvDbObjectId line = block->appendEntity(pvCreate<PvDbLine>(PvGePoint3d(0, 0, 0), PvGePoint3d(1, 1, 0)));
        return std::pair{drawing, line};
    };

    PvDbDatabasePtr fresh = pvCreate<PvDbDatabase>(&host);
    fresh->initialize();
    EXPECT_TRUE(isDrawingEmpty(*fresh));

    for (const auto space : {&PvDbDatabase::getModelSpaceId, &PvDbDatabase::getPaperSpaceId}) {
        const auto [drawing, line] = drawingWithLine(space);
        EXPECT_FALSE(isDrawingEmpty(*drawing));
        line.safeOpenObject<PvDbEntity>(PvDbOpenMode::Write)->erase();
        EXPECT_TRUE(isDrawingEmpty(*drawing));
    }
}

} // namespace
