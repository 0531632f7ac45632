#include "kernel/gs/culling/PvGsCullingVolume.h"

#include <gtest/gtest.h>

#include <numbers>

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

TEST(CullingVolume, AnOrthoVolumeIsAnEndlessRectangleAndCullsSpheresOffItsCorners)
{
    const PvGsCullingVolume::Pose lookingDown{{0, 0, 10}, {0, 0, -1}, {0, 1, 0}};
    const PvGsCullingVolume ortho = PvGsCullingVolume::ortho(lookingDown, 20, 10);
    EXPECT_EQ(ortho.type(), PvGsCullingVolume::Type::Ortho);

    // Touching the border from outside is crossing, not outside.
    const PvGeExtents3d touching({10, -1, -1e9}, {12, 1, 1e9});
    EXPECT_EQ(ortho.intersectWith(touching), Intersects);
    EXPECT_TRUE(ortho.intersectWithOpt(touching));

    const struct {
        PvGePoint3d center;
        double radius;
        PvGsCullingVolume::Relation relation;
    } spheres[] = {
        {{9, 0, 0}, 1.5, Intersects}, // inside, nearer than its radius to the right border
        {{8, 0, -1e9}, 1.5, Inside},  // farther from every border, whatever its height
        {{11, 6, 0}, 1.2, Outside},   // beyond a corner by the square root of two
        {{11, 6, 0}, 1.5, Intersects}, {{12, 0, 0}, 1.5, Outside},
    };
    for (const auto& test : spheres) {
        const PvGsCullingSphere sphere{test.center, test.radius};
        EXPECT_EQ(ortho.intersectWith(sphere), test.relation) << &test - spheres;
        EXPECT_EQ(ortho.intersectWithOpt(sphere), test.relation != Outside) << &test - spheres;
    }

    // Turned about Z it is still a rectangle, and still culls off its corners.
    PvGsCullingVolume turned = ortho;
    turned.transformBy(PvGeMatrix3d::rotation(std::numbers::pi / 2, PvGeVector3d::kZAxis));
    EXPECT_EQ(turned.type(), PvGsCullingVolume::Type::Ortho);
    EXPECT_EQ(turned.intersectWith(PvGsCullingSphere{{-6, 11, 0}, 1.2}), Outside);
    EXPECT_EQ(turned.intersectWith(PvGsCullingSphere{{-6, 11, 0}, 1.5}), Intersects);
}

TEST(CullingVolume, AFrustumTakesItsFieldFromAnglesAndTestsOnlyItsFirstPlanes)
{
    const PvGsCullingVolume::Pose lookingDown{{0, 0, 10}, {0, 0, -1}, {0, 1, 0}};
    constexpr double kRightAngle = std::numbers::pi / 2;
    using Field = PvGsCullingVolume;
    // At 10 below the position: half a width of 10 and half a height of 5 (across and aspect), or 20 and 10.
    const Field byAngles = Field::frustum(lookingDown, kRightAngle, Field::FieldAngle{2 * std::atan(0.5)}, 4, 1, 0);
    const Field byAspectAcross = Field::frustum(lookingDown, kRightAngle, Field::FieldAspect{2}, 6, 1, 20);
    const Field byAspect = Field::frustumByAspect(lookingDown, kRightAngle, 2, 5, 1, 20);
    const Field flat = Field::frustum(lookingDown, 0, Field::FieldAngle{kRightAngle}, 6, 1, 20);
    EXPECT_EQ(byAngles.type(), PvGsCullingVolume::Type::Frustum);

    const struct {
        const PvGsCullingVolume& volume;
        PvGePoint3d point;
        PvGsCullingVolume::Relation relation;
    } cases[] = {
        {byAngles, {9.5, 4.5, 0}, Inside},
        {byAngles, {10.5, 0, 0}, Outside},
        {byAngles, {0, 5.5, 0}, Outside},
        {byAngles, {0, 0, 9.5}, Inside}, // nearer than the near distance: four planes hold no near one
        {byAngles, {0, 0, -1e6}, Inside},
        {byAspectAcross, {9.5, 4.5, 0}, Inside},
        {byAspectAcross, {0, 0, 9.5}, Outside},
        {byAspectAcross, {0, 0, -11}, Outside},
        {byAspect, {19.5, 9.5, 0}, Inside},
        {byAspect, {0, 10.5, 0}, Outside},
        {byAspect, {0, 0, 9.5}, Outside}, // five planes: the near one, not the far one
        {byAspect, {0, 0, -1e6}, Inside},
        {flat, {0, 50, 0}, Inside}, // a field of no width leaves its top and bottom out
        {flat, {1, 0, 0}, Outside},
    };
    for (const auto& test : cases)
        EXPECT_EQ(test.volume.intersectWith(PvGsCullingSphere{test.point, 0}), test.relation) << &test - cases;

    const PvGsCullingVolume nothing = Field::frustum(lookingDown, kRightAngle, Field::FieldAspect{1}, 0, 1, 20);
    EXPECT_EQ(nothing.intersectWith(PvGeExtents3d({1e9, 1e9, 1e9}, {2e9, 2e9, 2e9})), Inside);
}

} // namespace

namespace {

/// A query shape carried into nested content moves with the content's transform into the holder; the shape that
/// stands for everything stays that shape and leaves the holder as it was.
TEST(TransformQueryShape, MovesAVolumeIntoTheHolderAndLeavesEverythingAsItIs)
{
    const PvGsCullingVolume volume = PvGsCullingVolume::ortho({{0, 0, 10}, {0, 0, -1}, {0, 1, 0}}, 2, 2);
    std::optional<PvGsCullingVolume> holder;
    const PvGeMatrix3d shift = PvGeMatrix3d::translation({100, 0, 0});
    const PvGsCullingVolume* moved = pvGsTransformQueryShape(&volume, holder, shift);
    ASSERT_EQ(moved, &*holder);
    const PvGeExtents3d nearShifted({99.5, -0.5, 0}, {100.5, 0.5, 1});
    EXPECT_EQ(moved->intersectWith(nearShifted), Inside);
    EXPECT_EQ(volume.intersectWith(nearShifted), Outside) << "the shape itself does not move";

    EXPECT_EQ(pvGsTransformQueryShape(nullptr, holder, shift), nullptr);
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->intersectWith(nearShifted), Inside);
}

} // namespace
