// Tables whose blocks are built anew from their data, held against the blocks that the real drawings store.
#include "app/convert/DrawingFile.h"
#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/PvDbObjectIterator.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/table/PvDbTable.h"
#include "kernel/db/entities/table/PvDbTableBlock.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/layout/PvDbLayouts.h"
#include "tests/app/convert/PictureInk.h"
#include "tests/support/RealDrawings.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

namespace {

/// Drawings with tables of each version whose files keep their contents, with the table or beside it.
constexpr const char* kTabledDrawings[] = {
    "twins/example-AC1018.dwg",  "twins/example-AC1021.dwg",  "twins/example-AC1027.dwg",
    "twins/showcase-AC1021.dwg", "twins/showcase-AC1027.dwg",
};

constexpr double kLeastLikeness = 0.9;
constexpr PixelSize kPictureSize{800, 800};

std::unique_ptr<LayoutPicture> modelPicture(PvDbDatabase& drawing)
{
    ConversionOptions options;
    options.size = kPictureSize;
    prepareLayoutForExport(drawing, pvDbGetLayoutIdOfBlock(drawing.getModelSpaceId()), options);
    auto picture = std::make_unique<LayoutPicture>(drawing, options);
    picture->fit(kPictureSize);
    return picture;
}

/// The first "*T" block whose texts include the content's first non-empty cell text.
PvDbObjectId storedBlockOf(PvDbDatabase& drawing, const PvDbTableContent& content)
{
    PvString first;
    for (std::int32_t r = 0; r < content.rowCount() && first.isEmpty(); ++r) {
        for (std::int32_t c = 0; c < content.columnCount() && first.isEmpty(); ++c)
            first = content.text(r, c);
    }
    const auto table = drawing.getBlockTableId().safeOpenObject<PvDbBlockTable>();
    for (PvDbSymbolTableIterator it(*table); !it.done(); it.step()) {
        const auto block = it.getRecordId().safeOpenObject<PvDbBlockTableRecord>();
        if (!block->getName().toUtf8().starts_with("*T"))
            continue;
        for (PvDbObjectIterator entity = block->newIterator(); !entity.done(); entity.step()) {
            if (const auto text = pvCast<PvDbMText>(entity.entity()); text && text->contents() == first)
                return block->objectId();
        }
    }
    return {};
}

} // namespace

// Model space shows only a reference to the table's stored block; that block then takes the entities built from
// the table's data, and the picture of the same area looks like the first.
TEST(RebuiltTables, PicturesOfRebuiltBlocksLookLikeThoseOfTheStoredOnes)
{
    REQUIRE_REAL_DRAWINGS();
    for (const char* name : kTabledDrawings) {
        SCOPED_TRACE(name);
        ApplicationHost host;
        const PvDbDatabasePtr drawing = readDrawing(host, realDrawingsFolder() / name);
        // A copy of the first table's content, which building a block may grow.
        PvDbTableContentPtr content;
        const std::uint64_t last = drawing->nextHandle().value();
        for (std::uint64_t handle = 1; handle < last && !content; ++handle) {
            if (const auto table = drawing->getObjectId(PvDbHandle(handle)).openObject<PvDbTable>()) {
                content = pvCreate<PvDbTableContent>();
                content->copyFrom(table->content());
            }
        }
        ASSERT_TRUE(content);
        const PvDbObjectId blockId = storedBlockOf(*drawing, *content);
        ASSERT_TRUE(blockId);
        {
            const auto model = drawing->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
            for (PvDbObjectIterator it = model->newIterator(); !it.done(); it.step())
                it.objectId().safeOpenObject<PvDbEntity>(PvDbOpenMode::Write)->erase();
            auto reference = pvCreate<PvDbBlockReference>();
            reference->applyDatabaseDefaults(drawing.get());
            reference->setBlockTableRecord(blockId);
            model->appendEntity(reference);
        }
        const std::unique_ptr<LayoutPicture> picture = modelPicture(*drawing);
        const PictureInk stored = PictureInk::of(*picture->take());
        {
            const auto properties = pvCreate<PvDbLine>();
            properties->applyDatabaseDefaults(drawing.get());
            const PvDbEntityPtrArray entities =
                PvDbTableBlockBuilder(*content, *properties, drawing.get(), drawing->getLayerDefpointsId(true), {})
                    .build();
            pvDbTableFillBlock(*blockId.safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write), entities,
                               PvGeMatrix3d());
        }
        const PictureInk rebuilt = PictureInk::of(*picture->take());
        const double likeness = rebuilt.likeness(stored);
        std::cout << name << ": likeness " << likeness << "\n";
        EXPECT_GE(likeness, kLeastLikeness);
    }
}
