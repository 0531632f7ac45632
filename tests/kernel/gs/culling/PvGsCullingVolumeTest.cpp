#include "kernel/gs/culling/PvGsCullingVolume.h"

#include <gtest/gtest.h>

namespace {

using enum PvGsCullingVolume::Relation;

TEST(CullingVolume, TellsBoxesAndSpheresApartBeforeAndAfterATransform)
{
    const PvGsCullingVolume::Pose lookingDown{{0, 0, 10}, {0, 0, -1}, {0, 1, 0}};
    const PvGsCullingVolume ortho = PvGsCullingVolume::ortho(lookingDown, 20, 10);
    const PvGsCullingVolume frustum = PvGsCullingVolume::frustum(lookingDown, 20, 10, 10, 100);
    const struct {
        const PvGsCullingVolume& volume;
        PvGePoint3d center;
        PvGsCullingVolume::Relation relation;
    } cases[] = {
        {ortho, {8, 3, 1e6}, Inside},    {ortho, {10.5, 0, 0}, Intersects},   {ortho, {0, 7, 0}, Outside},
        {frustum, {15, 0, -20}, Inside}, {frustum, {0, 15, -20}, Intersects}, {frustum, {0, 19, -20}, Outside},
        {frustum, {0, 0, 5}, Outside},   {frustum, {0, 0, -90}, Intersects},
    };
    const PvGeMatrix3d motion = PvGeMatrix3d::rotation(1, {1, 2, 3}, {4, 5, 6}) * PvGeMatrix3d::scaling({1, -3, 2});
    for (const auto& test : cases) {
        const PvGeExtents3d box(test.center - PvGeVector3d(1, 1, 1), test.center + PvGeVector3d(1, 1, 1));
        EXPECT_EQ(test.volume.intersectWith(box), test.relation) << &test - cases;
        EXPECT_EQ(test.volume.intersectWith(PvGsCullingSphere{test.center, 1}), test.relation) << &test - cases;

        PvGsCullingVolume moved = test.volume;
        PvGeBoundBlock3d block(box);
        moved.transformBy(motion);
        block.transformBy(motion);
        EXPECT_EQ(moved.intersectWith(block), test.relation) << &test - cases;
    }
}

} // namespace
