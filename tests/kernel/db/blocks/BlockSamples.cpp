#include "kernel/db/blocks/PvDbBlockBegin.h"
#include "kernel/db/blocks/PvDbBlockEnd.h"
#include "kernel/db/blocks/PvDbIndex.h"
#include "kernel/db/blocks/PvDbLayerFilter.h"
#include "kernel/db/blocks/PvDbMInsertBlock.h"
#include "kernel/db/blocks/PvDbSortentsTable.h"
#include "kernel/db/blocks/PvDbSpatialFilter.h"
#include "kernel/db/entities/PvDbCamera.h"
#include "kernel/db/objects/PvDbIdBuffer.h"
#include "kernel/db/proxies/PvDbProxyEntity.h"
#include "kernel/db/proxies/PvDbProxyEntityData.h"
#include "kernel/db/proxies/PvDbProxyObject.h"
#include "kernel/db/values/PvCmColor.h"
#include "tests/kernel/db/ClassSamples.h"
#include "tests/kernel/db/entities/TestEntities.h"

namespace {

void fillReference(PvDbBlockReference& reference, TestDatabase& drawing)
{
    fillEntity(reference, drawing);
    reference.setBlockTableRecord(addRecord(drawing.database->getBlockTableId(), u"Door"));
    reference.setNormal({0, 0, -1});
    reference.setPosition({1, 2, 3});
    reference.setScaleFactors({-2, 3, 4});
    reference.setRotation(0.5);
}

} // namespace

void addBlockSamples(ClassSamples& samples)
{
    samples.add<PvDbSequenceEnd>(fillEntity);
    samples.add<PvDbProxyEntity>([](PvDbProxyEntity& proxy, TestDatabase& drawing) {
        fillEntity(proxy, drawing);
        proxy.setGraphicsBuffer({16, 0, 0, 0, 1, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0});
    });
    samples.addWithoutFields<PvDbProxyObject>();
    samples
        .add<PvDbProxyEntityData>([](PvDbProxyEntityData& data, TestDatabase&) {
            data.setTransform(PvGeMatrix3d::rotation(0.5, PvGeVector3d::kZAxis, {1, 2, 3}));
        })
        .dxfKeepsEverything = false; // Half the entries pass through degrees.
    samples.add<PvDbLayerFilter>([](PvDbLayerFilter& filter, TestDatabase&) {
        filter.addLayer(u"Walls");
        filter.addLayer(u"Doors");
    });
    const auto stamp = [](PvDbIndex& index, TestDatabase&) { index.setLastUpdated({2451545, 43200000}); };
    samples.add<PvDbIndex>(stamp);
    samples.add<PvDbSpatialIndex>(stamp);
    samples.add<PvDbLayerIndex>(stamp);
    samples.add<PvDbSpatialFilter>([](PvDbSpatialFilter& filter, TestDatabase&) {
        const PvGePoint2d points[] = {{0, 0}, {4, 0}, {2, 3}};
        filter.setClipBoundary(points, {0, 0, 1}, 2, 5, PvDbSpatialFilter::kNoPlane, false);
        filter.setInverseBlockMatrix(PvGeMatrix3d::translation({-5, -5, 0}));
    });
    samples.add<PvDbCamera>([](PvDbCamera& camera, TestDatabase& drawing) { camera.setView(drawing.add()); });
    samples.add<PvDbBlockBegin>(fillEntity);
    samples.add<PvDbBlockEnd>(fillEntity);
    samples.add<PvDbBlockReference>(fillReference);
    samples.add<PvDbMInsertBlock>([](PvDbMInsertBlock& grid, TestDatabase& drawing) {
        fillReference(grid, drawing);
        grid.setColumns(3);
        grid.setRows(4);
        grid.setColumnSpacing(5);
        grid.setRowSpacing(-6);
    });
    samples.add<PvDbBlockTableRecord>([](PvDbBlockTableRecord& block, TestDatabase& drawing) {
        block.setName(u"Door");
        block.setLayoutId(drawing.add());
        block.setPreviewBitmap({1, 2, 3});
        block.setInsertUnits(4);
        block.setExplodable(false);
        block.setScaleMode(PvDbBlockScaling::Uniform);
    });
    samples.add<PvDbSortentsTable>([](PvDbSortentsTable& table, TestDatabase& drawing) {
        const PvDbObjectId first = drawing.add();
        const PvDbObjectId order[] = {drawing.add(), first};
        table.setBlockId(drawing.add());
        table.applyRelativeDrawOrder(order);
    });
    samples.add<PvDbIdBuffer>([](PvDbIdBuffer& buffer, TestDatabase& drawing) {
        buffer.addId(drawing.add());
        buffer.addId(drawing.add());
    });
}
