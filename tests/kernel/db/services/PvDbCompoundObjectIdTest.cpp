#include "kernel/db/services/PvDbCompoundObjectId.h"

#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/cloning/PvDbCloneObjects.h"
#include "kernel/db/cloning/PvDbIdMapping.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/geometry/PvGeAngles.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

using Mode = PvDbOpenMode;

/// Model space holds a reference to "Outer", which holds a rotated reference to "Inner", which holds a line.
struct NestedDrawing {
    NestedDrawing()
    {
        for (PvDbDatabase* drawing : {database.get(), other.get()})
            drawing->initialize();
        const PvDbObjectId inner = addBlock(u"Inner");
        const PvDbObjectId outer = addBlock(u"Outer");
        const auto line = pvCreate<PvDbLine>(PvGePoint3d(1, 0, 0), PvGePoint3d(2, 0, 0));
        line->applyDatabaseDefaults(database.get());
        leaf = inner.safeOpenObject<PvDbBlockTableRecord>(Mode::Write)->appendEntity(line);
        innerReference = insert(outer, inner, {5, 0, 0}, kPvPi / 2, 1);
        outerReference = insert(database->getModelSpaceId(), outer, {0, 10, 0}, 0, 2);
    }

    PvDbObjectId addBlock(PvStringView name) const
    {
        const auto block = pvCreate<PvDbBlockTableRecord>();
        block->setName(PvString(name));
        return database->getBlockTableId().safeOpenObject<PvDbBlockTable>(Mode::Write)->add(block.get());
    }

    PvDbObjectId insert(PvDbObjectId into, PvDbObjectId block, const PvGePoint3d& at, double rotation,
                        double scale) const
    {
        const auto reference = pvCreate<PvDbBlockReference>();
        reference->applyDatabaseDefaults(database.get());
        reference->setBlockTableRecord(block);
        reference->setPosition(at);
        reference->setRotation(rotation);
        reference->setScaleFactors({scale, scale, scale});
        return into.safeOpenObject<PvDbBlockTableRecord>(Mode::Write)->appendEntity(reference);
    }

    PvSmartPtr<PvDbImpBlockRefPathObjectId> path() const
    {
        auto path = pvCreate<PvDbImpBlockRefPathObjectId>();
        path->setLeafWithContainers(leaf, {outerReference, innerReference}, database.get());
        return path;
    }

    RunningKernel kernel;
    RecordingHost host;
    PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
    PvDbDatabasePtr other = pvCreate<PvDbDatabase>(&host);
    PvDbObjectId leaf, innerReference, outerReference;
};

} // namespace

TEST(CompoundObjectId, CarriesTheLeafsBlockCoordinatesOutThroughTheReferences)
{
    NestedDrawing drawing;
    const auto path = drawing.path();
    EXPECT_FALSE(path->isSingleId());
    EXPECT_EQ(path->firstId(), drawing.outerReference);
    EXPECT_EQ(path->lastId(), drawing.leaf);
    EXPECT_EQ(path->containerIds(), (PvDbObjectIdArray{drawing.outerReference, drawing.innerReference}));
    // (1, 0) in Inner is (5, 1) in Outer after the quarter turn, and (10, 12) in model space after the scale of 2.
    const PvGePoint3d world = PvGePoint3d(1, 0, 0).transformBy(path->containerTransform());
    EXPECT_TRUE(world.isEqualTo({10, 12, 0}, PvGeTolerance{1e-9, 1e-9})) << world.x << ", " << world.y;

    const auto single = pvCreate<PvDbImpBlockRefPathObjectId>();
    single->setSingleId(drawing.leaf);
    EXPECT_TRUE(single->isSingleId());
    EXPECT_EQ(single->containerTransform(), PvGeMatrix3d());
    EXPECT_EQ(errorOf([&] { pvCreate<PvDbImpBlockRefPathObjectId>()->lastId(); }), PvResult::InvalidIndex);
    const auto notAReference = pvCreate<PvDbImpBlockRefPathObjectId>();
    notAReference->setFromIds({drawing.leaf, drawing.leaf}, nullptr);
    EXPECT_EQ(errorOf([&] { notAReference->containerTransform(); }), PvResult::NotThatKindOfClass);
}

TEST(CompoundObjectId, ANestedPathTurnsIntoTheSamePathOfTheClones)
{
    NestedDrawing drawing;
    const auto path = drawing.path();
    const PvGeMatrix3d transform = path->containerTransform();
    PvDbIdMapping mapping;
    const PvDbObjectId ids[] = {drawing.outerReference};
    pvDbWriteBlockCloneObjects(*drawing.database, ids, drawing.other->getModelSpaceId(), mapping,
                               PvDbMergeStyle::Ignore);

    EXPECT_TRUE(path->remapIds(mapping));
    const PvDbObjectIdArray clones = path->allIds();
    ASSERT_EQ(clones.size(), 3u);
    for (std::size_t i = 0; i < clones.size(); ++i) {
        EXPECT_EQ(clones[i].database(), drawing.other.get()) << i;
        EXPECT_EQ(clones[i], mapping.valueOf(drawing.path()->allIds()[i])) << i;
    }
    EXPECT_EQ(path->containerTransform(), transform);
    EXPECT_EQ(clones.back().safeOpenObject<PvDbLine>()->startPoint(), PvGePoint3d(1, 0, 0));

    PvDbIdMapping toItself;
    toItself.assign({.key = clones[0], .value = clones[0], .isCloned = true});
    EXPECT_FALSE(path->remapIds(toItself));
}

TEST(CompoundObjectId, FilesItsPathThroughDwgAndDxf)
{
    NestedDrawing drawing;
    const auto path = drawing.path();
    PvDbDwgCopyFiler dwg(drawing.database.get());
    path->writeDwgPath(dwg);
    dwg.seek(0);
    const auto fromDwg = pvCreate<PvDbImpBlockRefPathObjectId>();
    fromDwg->readDwgPath(dwg);
    EXPECT_TRUE(fromDwg->isEqualPath(*path));

    PvBagFiler dxf(drawing.database.get());
    path->writeDxfPath(dxf);
    EXPECT_EQ(groupsIn(dxf.head()).size(), 2u + 3 * 3);
    PvBagFiler reader(drawing.database.get(), dxf.head());
    const auto fromDxf = pvCreate<PvDbImpBlockRefPathObjectId>();
    EXPECT_EQ(fromDxf->readDxfPath(reader), PvResult::Ok);
    EXPECT_TRUE(fromDxf->isEqualPath(*path));

    PvResBufChain swapped;
    swapped.append(90, 0).append(91, 1).append(280, 1).append(281, 0).append(332, drawing.leaf);
    PvBagFiler bad(drawing.database.get(), swapped.head());
    EXPECT_EQ(pvCreate<PvDbImpBlockRefPathObjectId>()->readDxfPath(bad), PvResult::BadDxfSequence);
}

TEST(CompoundObjectId, TellsIdsOfOtherDatabasesApart)
{
    NestedDrawing drawing;
    const auto path = pvCreate<PvDbImpBlockRefPathObjectId>();
    path->setFromIds({drawing.outerReference, drawing.other->getModelSpaceId(), drawing.leaf}, nullptr);
    std::vector<PvDbPathDatabase> kinds;
    for (const PvDbPathElement& element : path->path())
        kinds.push_back(element.database);
    EXPECT_EQ(kinds, (std::vector{PvDbPathDatabase::Own, PvDbPathDatabase::Other, PvDbPathDatabase::Own}));

    const auto compound = pvCreate<PvDbCompoundObjectId>();
    EXPECT_FALSE(compound->impl());
    compound->setImpl(path);
    const auto copy = pvCreate<PvDbImpBlockRefPathObjectId>();
    copy->copyPath(*compound, nullptr);
    EXPECT_TRUE(copy->isEqualPath(*path));
}
