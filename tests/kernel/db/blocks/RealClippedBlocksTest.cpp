#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/blocks/PvDbSpatialFilter.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/gi/PvGiClipBoundary.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/support/RealDrawings.h"

/// The drawings of clipped blocks: every reference has its filter, and the corners of its boundary, carried to the
/// world as the reference stands, lie within the extents that the file's header gives for what it shows.
TEST(RealClippedBlocks, EachReferenceFindsItsClip)
{
    REQUIRE_REAL_DRAWINGS();
    RunningKernel kernel;
    int clipped = 0;
    for (const auto& path : realDrawings("dxf/geometry", ".dxf")) {
        if (!path.filename().string().starts_with("BlockClipped"))
            continue;
        SCOPED_TRACE(path.filename().string());
        RecordingHost host;
        const auto database = pvCreate<PvDbDatabase>(&host);
        pvDbReadFile(*database, pvSystemServices().createFile(PvString::fromUtf8(path.string())));
        const auto modelSpace = database->getModelSpaceId().openObject<PvDbBlockTableRecord>();
        ASSERT_TRUE(modelSpace);
        for (const auto& reference : modelSpace->entities<PvDbBlockReference>()) {
            const auto filter = pvDbSpatialFilterOf(*reference);
            ASSERT_TRUE(filter) << reference->handle().toString().toUtf8();
            PvGiClipBoundary boundary;
            filter->fillClipBoundary(boundary, false);
            ASSERT_GE(boundary.points.size(), 2u);
            EXPECT_FALSE(boundary.clipsFront);
            EXPECT_FALSE(boundary.clipsBack);
            const PvGeMatrix3d toWorld = reference->blockTransform() * boundary.clipToModel();
            PvGeExtents3d shown(database->header().getEXTMIN(), database->header().getEXTMAX());
            shown.expandBy({1e-6, 1e-6, 1e-6});
            for (const PvGePoint2d& point : boundary.points)
                EXPECT_TRUE(shown.contains(toWorld * PvGePoint3d(point, 0)));
            ++clipped;
        }
    }
    EXPECT_GT(clipped, 5);
}
