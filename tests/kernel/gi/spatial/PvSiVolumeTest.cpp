#include "kernel/gi/spatial/PvSiVolume.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

constexpr double kRightAngle = std::numbers::pi / 2;
const PvGePoint3d kApex(0, 0, 10);
const PvGeVector3d kDown(0, 0, -1);

/// Looks down on the XY plane from z = 10 with a right angle's view: at z = 0 it sees from -10 to 10 both ways.
PvSiVolume downwardView(bool frontOn = false, double front = 0, bool backOn = false, double back = 0)
{
    return PvSiVolume(kApex, kDown, PvGeVector3d::kYAxis, PvGeVector3d::kXAxis, {1, true}, {kRightAngle, false},
                      frontOn, front, backOn, back);
}

PvGeExtents3d box(double x0, double y0, double z0, double x1, double y1, double z1)
{
    return PvGeExtents3d({x0, y0, z0}, {x1, y1, z1});
}

TEST(PvSiVolumeTest, BoxesInsideAcrossAndOutsideTheFrustum)
{
    const struct {
        const char* name;
        PvGeExtents3d box;
        bool intersects;
        bool contains;
    } cases[] = {
        {"in the middle", box(-1, -1, -1, 1, 1, 1), true, true},
        {"across a side plane", box(9, -1, -1, 11, 1, 1), true, false},
        {"beside it", box(20, -1, -1, 21, 1, 1), false, false},
        {"behind the apex, beyond the side planes", box(-1, -1, 20, 1, 1, 21), false, false},
    };
    const PvSiVolume volume = downwardView(true, 2, true, 15);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(volume.intersects(test.box, false, {}), test.intersects);
        EXPECT_EQ(volume.contains(test.box, false, {}), test.contains);
    }
    EXPECT_FALSE(volume.intersects(box(-1, -1, -10, 1, 1, -8), false, {})) << "beyond the back plane";
    EXPECT_FALSE(volume.intersects(box(-0.1, -0.1, 9, 0.1, 0.1, 9.5), false, {})) << "before the front plane";
}

TEST(PvSiVolumeTest, ANearFrontPlaneLeavesTheSidePlanesAtOneFromTheApex)
{
    const PvSiVolume volume = downwardView(true, 0.5);
    EXPECT_EQ(volume.planeCount(), 5u);
    EXPECT_TRUE(volume.plane(PvSiVolume::kFront).point.isEqualTo({0, 0, 9.5}));
    EXPECT_NEAR(volume.plane(0).point.z, 9, 1e-12);
    EXPECT_NEAR(volume.plane(0).point.y, -1, 1e-12) << "half the height at distance 1 under a right angle";
}

TEST(PvSiVolumeTest, ABackPlaneAloneTakesTheSixthSlot)
{
    const PvSiVolume volume = downwardView(false, 0, true, 5);
    EXPECT_EQ(volume.planeCount(), 6u);
    EXPECT_FALSE(volume.isActive(PvSiVolume::kFront));
    EXPECT_TRUE(volume.isActive(PvSiVolume::kBack));
    EXPECT_FALSE(volume.intersects(box(-1, -1, -1, 1, 1, 1), false, {}));
}

TEST(PvSiVolumeTest, AFlatFrustumDropsThePlanesOfItsZeroLengthEdges)
{
    const PvSiVolume volume(kApex, kDown, PvGeVector3d::kYAxis, PvGeVector3d::kXAxis, {0, false}, {kRightAngle, false},
                            false, 0, false, 0);
    EXPECT_FALSE(volume.isActive(0));
    EXPECT_TRUE(volume.isActive(1));
    EXPECT_FALSE(volume.isActive(2));
    EXPECT_TRUE(volume.isActive(3));
    EXPECT_TRUE(volume.intersects(box(-0.5, -0.5, 9, 0.5, 0.5, 10), false, {}));
}

TEST(PvSiVolumeTest, AMovedCopyTestsWhereItWasMoved)
{
    PvSiVolume volume = downwardView();
    const auto copy = volume.clone();
    volume.transformBy(PvGeMatrix3d::translation({100, 0, 0}));
    const PvGeExtents3d atOrigin = box(-1, -1, -1, 1, 1, 1);
    EXPECT_FALSE(volume.intersects(atOrigin, false, {}));
    EXPECT_TRUE(volume.contains(box(99, -1, -1, 101, 1, 1), false, {}));
    EXPECT_TRUE(copy->contains(atOrigin, false, {}));
}

} // namespace
