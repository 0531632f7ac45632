// A live section cuts the solids of the block that holds it, whether the picture is drawn through the node cache or
// not.
#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/sections/PvDbSection.h"
#include "kernel/db/entities/solids/PvDbModelerEntity.h"
#include "kernel/db/tables/views/PvDbViewportTable.h"
#include "kernel/db/tables/views/PvDbViewportTableRecord.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/runtime/streams/PvFlatMemStream.h"
#include "tests/app/convert/PictureInk.h"
#include "tests/kernel/modeler/TestSolids.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

/// A box of side 2 seen askew, and a section through its middle, live or not.
std::size_t inkOfSectionedBox(bool live, bool throughCache)
{
    ApplicationHost host;
    const auto drawing = pvCreate<PvDbDatabase>(&host);
    drawing->initialize(true);
    drawing->getViewportTableId()
        .safeOpenObject<PvDbViewportTable>()
        ->getActiveViewportId()
        .safeOpenObject<PvDbViewportTableRecord>(PvDbOpenMode::Write)
        ->setViewDirection({1, -2, 1.5});
    const auto append = [&](const PvSmartPtr<PvDbEntity>& entity) {
        entity->applyDatabaseDefaults(drawing.get());
        drawing->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)->appendEntity(entity);
    };
    {
        const std::string sat = TestSolids::box({0, 0, 0}, 2, 2, 2);
        const auto solid = pvCreate<PvDb3dSolid>();
        drawing->addPvDbObject(solid.get());
        PvFlatMemStream text({reinterpret_cast<const std::uint8_t*>(sat.data()), sat.size()});
        EXPECT_EQ(solid->acisIn(text), PvResult::Ok);
        append(solid);
        // The plane y = 1, which the section's manager learns of as the section closes.
        const auto section = pvCreate<PvDbSection>();
        section->setVertices({PvGePoint3d(-1, 1, 1), PvGePoint3d(3, 1, 1)}, 2);
        section->setVerticalDirection({0, 0, 1});
        section->setLive(live);
        append(section);
    }
    ConversionOptions options;
    options.size = {300, 300};
    options.drawsThroughCache = throughCache;
    prepareLayoutForExport(*drawing, pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId()), options);
    const PictureInk ink = PictureInk::of(*renderCurrentLayout(*drawing, options));
    return static_cast<std::size_t>(std::ranges::count(ink.pixels, true));
}

/// The cut adds the outline of the section and its fill to the box's edges, which its two halves still show.
TEST(LiveSection, CutsTheSolidsOfItsBlock)
{
    for (const bool throughCache : {true, false}) {
        SCOPED_TRACE(throughCache ? "through the node cache" : "without it");
        EXPECT_GT(inkOfSectionedBox(true, throughCache), inkOfSectionedBox(false, throughCache) + 100);
    }
}

} // namespace
