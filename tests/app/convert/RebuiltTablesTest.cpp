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
#include "kernel/db/proxies/PvDbProxyEntity.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/layout/PvDbLayouts.h"
#include "tests/app/convert/PictureInk.h"
#include "tests/support/RealDrawings.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>

namespace {

/// Drawings with tables of each version whose files keep their contents, with the table or beside it.
constexpr const char* kTabledDrawings[] = {
    "twins/example-AC1018.dwg",  "twins/example-AC1021.dwg",  "twins/example-AC1027.dwg",
    "twins/showcase-AC1021.dwg", "twins/showcase-AC1027.dwg",
};

/// Every drawing with tables.
constexpr const char* kAllTabledDrawings[] = {
    "twins/ts1-AC1015.dwg",
    "twins/ts1-AC1015.dxf",
    "twins/example-AC1015.dwg",
    "twins/example-AC1015.dxf",
    "twins/example-AC1018.dwg",
    "twins/example-AC1018.dxf",
    "twins/example-AC1021.dwg",
    "twins/example-AC1021.dxf",
    "twins/example-AC1027.dwg",
    "twins/example-AC1027.dxf",
    "twins/showcase-AC1015.dwg",
    "twins/showcase-AC1015.dxf",
    "twins/showcase-AC1021.dwg",
    "twins/showcase-AC1021.dxf",
    "twins/showcase-AC1024.dwg",
    "twins/showcase-AC1024.dxf",
    "twins/showcase-AC1027.dwg",
    "twins/showcase-AC1027.dxf",
    "twins/example-AC1012.dwg",
    "twins/example-AC1014.dwg",
    "dwg/showcase-AC1014.dwg",
    "dxf/other/showcase-AC1015-binary.dxf",
    "dxf/other/showcase-AC1027-binary.dxf",
};

constexpr double kLeastLikeness = 0.9;
/// Drawn from its stored block, a table looks as the graphics that its file recorded for programs without tables.
constexpr double kLeastLikenessToRecordedGraphics = 0.98;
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

/// Each table of the drawings, alone in model space, drawn from its stored block: how like that picture are the
/// table with its block built anew from its data, and the graphics that its file recorded with it.
void measureEveryTable(const std::function<void(double rebuilt, double recorded)>& check)
{
    int tables = 0;
    for (const char* name : kAllTabledDrawings) {
        ApplicationHost host;
        const PvDbDatabasePtr drawing = readDrawing(host, realDrawingsFolder() / name);
        std::vector<PvDbObjectId> tableIds;
        {
            const auto model = drawing->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>();
            for (PvDbObjectIterator it = model->newIterator(); !it.done(); it.step()) {
                if (it.objectId().openObject<PvDbTable>())
                    tableIds.push_back(it.objectId());
            }
        }
        for (std::size_t i = 0; i < tableIds.size(); ++i) {
            SCOPED_TRACE(testing::Message() << name << " table " << i);
            const PvDbDatabasePtr alone = readDrawing(host, realDrawingsFolder() / name);
            const PvDbObjectId tableId = alone->getObjectId(tableIds[i].getHandle());
            {
                const auto model = alone->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
                for (PvDbObjectIterator it = model->newIterator(); !it.done(); it.step()) {
                    if (it.objectId() != tableId)
                        it.objectId().safeOpenObject<PvDbEntity>(PvDbOpenMode::Write)->erase();
                }
            }
            const std::unique_ptr<LayoutPicture> picture = modelPicture(*alone);
            const PictureInk stored = PictureInk::of(*picture->take());

            PvBinaryData graphics;
            {
                const auto table = tableId.safeOpenObject<PvDbTable>(PvDbOpenMode::Write);
                const std::span<const std::uint8_t> bytes = table->graphicsBuffer();
                graphics.assign(bytes.begin(), bytes.end());
                ASSERT_EQ(table->regenerateTableBlock(true), PvResult::Ok);
            }
            const double rebuilt = PictureInk::of(*picture->take()).likeness(stored);

            {
                const auto model = alone->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
                tableId.safeOpenObject<PvDbEntity>(PvDbOpenMode::Write)->erase();
                auto proxy = pvCreate<PvDbProxyEntity>();
                proxy->setGraphicsBuffer(std::move(graphics));
                model->appendEntity(proxy);
            }
            const double recorded = PictureInk::of(*picture->take()).likeness(stored);
            std::cout << name << " table " << i << ": likeness to the recorded graphics " << recorded
                      << ", of the rebuilt block " << rebuilt << "\n";
            check(rebuilt, recorded);
            ++tables;
        }
    }
    EXPECT_EQ(tables, 34);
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

// A drawing whose tables draw their stored blocks looks as it did when they drew the graphics that their files
// recorded for programs without tables, as proxies.
TEST(RebuiltTables, DrawingsLookAsWithTheirTablesRecordedGraphics)
{
    REQUIRE_REAL_DRAWINGS();
    for (const char* name : kAllTabledDrawings) {
        SCOPED_TRACE(name);
        ApplicationHost host;
        const PvDbDatabasePtr drawing = readDrawing(host, realDrawingsFolder() / name);
        const std::unique_ptr<LayoutPicture> picture = modelPicture(*drawing);
        const PictureInk withTables = PictureInk::of(*picture->take());
        const auto model = drawing->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
        std::vector<PvDbObjectId> tableIds;
        for (PvDbObjectIterator it = model->newIterator(); !it.done(); it.step()) {
            if (it.objectId().openObject<PvDbTable>())
                tableIds.push_back(it.objectId());
        }
        ASSERT_FALSE(tableIds.empty());
        for (const PvDbObjectId id : tableIds) {
            const auto table = id.safeOpenObject<PvDbTable>(PvDbOpenMode::Write);
            const std::span<const std::uint8_t> bytes = table->graphicsBuffer();
            auto proxy = pvCreate<PvDbProxyEntity>();
            proxy->copyPropertiesFrom(*table);
            proxy->setGraphicsBuffer(PvBinaryData(bytes.begin(), bytes.end()));
            table->erase();
            model->appendEntity(proxy);
        }
        const double likeness = PictureInk::of(*picture->take()).likeness(withTables);
        std::cout << name << ": likeness to the drawing with recorded graphics " << likeness << "\n";
        EXPECT_GE(likeness, kLeastLikenessToRecordedGraphics);
    }
}

// Built anew from its data, the block of every table of the drawings looks like the one that its file stores.
TEST(RebuiltTables, EveryTableRebuildsToLookAsItsStoredBlock)
{
    REQUIRE_REAL_DRAWINGS();
    measureEveryTable([](double rebuilt, double) { EXPECT_GE(rebuilt, kLeastLikeness); });
}

// Drawn from its stored block, every table looks as the graphics that its file recorded with it.
// Off where the drawings' fonts are missing, as they are on the machines that run the tests: their texts were laid
// out by the writer in "txt" and Arial, and the stand-ins measure otherwise. The stroke font that stands in for
// "txt" has narrower letters, so ts1's centred texts start further right (0.974 against its recorded graphics);
// Liberation Sans has Arial's advances but a lower capital A, so at the same height its letters are 4% wider, and a
// text of the showcase's table of 4 x 5 cells breaks its first line a word earlier than in Arial (0.944; the table
// rebuilds at 0.948). Drawn with a stand-in scaled to Arial's capital height, that table scores 1.0.
TEST(RebuiltTables, DISABLED_EveryTableLooksAsItsRecordedGraphics)
{
    REQUIRE_REAL_DRAWINGS();
    measureEveryTable([](double, double recorded) { EXPECT_GE(recorded, kLeastLikenessToRecordedGraphics); });
}
