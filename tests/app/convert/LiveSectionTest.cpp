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
#include "kernel/gi/PvGiFlags.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/runtime/streams/PvFlatMemStream.h"
#include "tests/app/convert/PictureInk.h"
#include "tests/kernel/modeler/TestSolids.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

/// A box of side 2 seen askew, and a section through its middle, live or not; the plane's normal points to the
/// eye when the box is seen from the front.
PvSmartPtr<PvGiRasterImage> pictureOfSectionedBox(bool live, bool throughCache, bool shadedFromTheFront = false)
{
    ApplicationHost host;
    const auto drawing = pvCreate<PvDbDatabase>(&host);
    drawing->initialize(true);
    drawing->getViewportTableId()
        .safeOpenObject<PvDbViewportTable>()
        ->getActiveViewportId()
        .safeOpenObject<PvDbViewportTableRecord>(PvDbOpenMode::Write)
        ->setViewDirection({1, shadedFromTheFront ? 2.0 : -2.0, 1.5});
    if (shadedFromTheFront) {
        drawing->getViewportTableId()
            .safeOpenObject<PvDbViewportTable>()
            ->getActiveViewportId()
            .safeOpenObject<PvDbViewportTableRecord>(PvDbOpenMode::Write)
            ->setRenderMode(PvGiRenderMode::GouraudShaded);
    }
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
        if (shadedFromTheFront)
            section->setHeights(1, 1);
        append(section);
    }
    ConversionOptions options;
    options.size = {300, 300};
    // Shaded faces show as such only where hidden lines are not removed.
    options.removeHiddenLines = !shadedFromTheFront;
    options.drawsThroughCache = throughCache;
    prepareLayoutForExport(*drawing, pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId()), options);
    return renderCurrentLayout(*drawing, options);
}

std::size_t inkOfSectionedBox(bool live, bool throughCache)
{
    const PictureInk ink = PictureInk::of(*pictureOfSectionedBox(live, throughCache));
    return static_cast<std::size_t>(std::ranges::count(ink.pixels, true));
}

/// How many pixels of two pictures of one size differ.
std::size_t differingPixels(const PvGiRasterImage& one, const PvGiRasterImage& other)
{
    std::vector<std::uint8_t> a(one.scanLineBytes());
    std::vector<std::uint8_t> b(other.scanLineBytes());
    std::size_t count = 0;
    for (std::uint32_t y = 0; y < one.heightInPixels(); ++y) {
        one.copyScanLines(a, y, 1);
        other.copyScanLines(b, y, 1);
        for (std::uint32_t x = 0; x < one.widthInPixels(); ++x)
            count += !std::equal(&a[3 * std::size_t(x)], &a[3 * std::size_t(x) + 3], &b[3 * std::size_t(x)]);
    }
    return count;
}

/// The cut adds the outline of the section and its fill to the box's edges, which its two halves still show.
TEST(LiveSection, CutsTheSolidsOfItsBlock)
{
    for (const bool throughCache : {true, false}) {
        SCOPED_TRACE(throughCache ? "through the node cache" : "without it");
        EXPECT_GT(inkOfSectionedBox(true, throughCache), inkOfSectionedBox(false, throughCache) + 100);
    }
}

/// Shaded, what the section cuts away is seen through, and the cut behind it: much of the box's front changes. Were
/// it drawn opaque, only the cut's line across the box's top would.
TEST(LiveSection, ShowsTheCutThroughWhatItCutsAway)
{
    const PvSmartPtr<PvGiRasterImage> cut = pictureOfSectionedBox(true, false, true);
    const PvSmartPtr<PvGiRasterImage> whole = pictureOfSectionedBox(false, false, true);
    ASSERT_EQ(cut->widthInPixels(), whole->widthInPixels());
    ASSERT_EQ(cut->heightInPixels(), whole->heightInPixels());
    EXPECT_GT(differingPixels(*cut, *whole), 5000u);
}

} // namespace
