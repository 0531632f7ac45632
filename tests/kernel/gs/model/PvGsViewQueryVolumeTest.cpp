#include "kernel/gs/model/PvGsViewQueryVolume.h"

#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/modules/PvRuntime.h"
#include "tests/kernel/gs/RecordingDevice.h"

#include <gtest/gtest.h>

namespace {

using Relation = PvGsCullingVolume::Relation;

/// A top view of 100 by 100 units on as many pixels, whose device rows run downwards from y = 50.
class PvGsViewQueryVolumeTest : public testing::Test
{
protected:
    PvGsViewQueryVolumeTest() { pvRuntimeInitialize(services); }
    ~PvGsViewQueryVolumeTest() override
    {
        device.reset();
        pvRuntimeUninitialize();
    }

    static PvGeExtents3d dotAt(double x, double y, double z = 0)
    {
        return {{x - 0.01, y - 0.01, z - 0.01}, {x + 0.01, y + 0.01, z + 0.01}};
    }

    PvRxSystemServices services;
    PvSmartPtr<RecordingDevice> device = pvCreate<RecordingDevice>();
    RecordingView& view = device->addTopView();
};

TEST_F(PvGsViewQueryVolumeTest, AParallelViewFindsWhatLiesBehindThePointsRectangleAndAPixelAroundIt)
{
    // Pixels (10, 10) to (20, 20) show x from -40 to -30 and y from 40 down to 30; a pixel more is a unit more.
    const PvGsDCPoint points[] = {{10, 20}, {20, 10}, {15, 15}};
    const std::optional<PvGsCullingVolume> volume = pvGsViewQueryVolume(view, points);
    ASSERT_TRUE(volume);
    struct Case {
        PvGePoint3d at;
        bool isFound;
    };
    const Case cases[] = {
        {{-35, 35, 0}, true},    {{-35, 35, -500}, true}, {{-40.5, 35, 0}, true}, {{-29.5, 29.5, 0}, true},
        {{-41.5, 35, 0}, false}, {{-35, 28.5, 0}, false}, {{35, 35, 0}, false},   {{-35, -35, 0}, false},
    };
    for (const Case& c : cases) {
        const PvGeExtents3d dot = dotAt(c.at.x, c.at.y, c.at.z);
        EXPECT_EQ(volume->intersectWith(dot) != Relation::Outside, c.isFound) << c.at.x << " " << c.at.y;
    }
}

TEST_F(PvGsViewQueryVolumeTest, PointsBesideTheViewFindNothingAndThoseHalfInsideAreCutToIt)
{
    const PvGsDCPoint beside[] = {{150, 10}, {160, 20}};
    EXPECT_FALSE(pvGsViewQueryVolume(view, beside));
    EXPECT_FALSE(pvGsViewQueryVolume(view, std::span<const PvGsDCPoint>()));

    const PvGsDCPoint across[] = {{90, 10}, {160, 20}};
    const std::optional<PvGsCullingVolume> volume = pvGsViewQueryVolume(view, across);
    ASSERT_TRUE(volume);
    EXPECT_NE(volume->intersectWith(dotAt(45, 35)), Relation::Outside);
    EXPECT_EQ(volume->intersectWith(dotAt(60, 35)), Relation::Outside) << "beyond the view's right side and a pixel";
}

TEST_F(PvGsViewQueryVolumeTest, APerspectiveViewFindsWhatThePyramidThroughTheRectangleHoldsEvenWhenItHasNoHeight)
{
    view.setView({0, 0, 100}, {0, 0, 0}, PvGeVector3d::kYAxis, 100, 100, PvGsProjection::Perspective);
    const PvGsDCPoint line[] = {{48, 50}, {52, 50}};
    const std::optional<PvGsCullingVolume> volume = pvGsViewQueryVolume(view, line);
    ASSERT_TRUE(volume);
    EXPECT_NE(volume->intersectWith(dotAt(0, 0)), Relation::Outside) << "a pixel high around the row";
    EXPECT_NE(volume->intersectWith(dotAt(0, 0, -1000)), Relation::Outside) << "far behind the target, on the axis";
    EXPECT_EQ(volume->intersectWith(dotAt(0, 5)), Relation::Outside);
    EXPECT_EQ(volume->intersectWith(dotAt(10, 0)), Relation::Outside);
    const double behindEye = view.focalLength() + 10;
    EXPECT_EQ(volume->intersectWith(dotAt(0, 0, behindEye)), Relation::Outside) << "behind the eye";
}

TEST_F(PvGsViewQueryVolumeTest, ClipPlanesThatMeetOrCrossShowNothingEvenOfWhatReachesPastBoth)
{
    // A wall through the whole depth straddles both planes on its own, so plane by plane it would be found.
    const PvGeExtents3d wall{{-10, -10, -1000}, {10, 10, 1000}};
    const PvGsDCPoint points[] = {{40, 40}, {60, 60}};
    struct Case {
        double front, back;
        bool showsSomething;
    };
    const Case cases[] = {{10, -10, true}, {-5, 5, false}, {3, 3, false}, {3, 3 - 1e-13, false}, {3, 2.9, true}};
    for (const Case& c : cases) {
        view.setEnableFrontClip(true);
        view.setEnableBackClip(true);
        view.setFrontClip(c.front);
        view.setBackClip(c.back);
        const std::optional<PvGsCullingVolume> whole = pvGsViewQueryVolume(view, 1.0);
        ASSERT_TRUE(whole);
        EXPECT_EQ(whole->holdsNothing(), !c.showsSomething) << c.front << " " << c.back;
        EXPECT_EQ(whole->intersectWith(wall) != Relation::Outside, c.showsSomething) << c.front << " " << c.back;
        const std::optional<PvGsCullingVolume> picked = pvGsViewQueryVolume(view, points);
        EXPECT_EQ(picked && picked->intersectWith(wall) != Relation::Outside, c.showsSomething);

        std::optional<PvGsCullingVolume> nested;
        const PvGsCullingVolume* moved =
            pvGsTransformQueryShape(&*whole, nested, PvGeMatrix3d::translation({0, 0, 500}));
        EXPECT_EQ(moved->intersectWith(wall) != Relation::Outside, c.showsSomething) << "under a transform";
    }
}

} // namespace
