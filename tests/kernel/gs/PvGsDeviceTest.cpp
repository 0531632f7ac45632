#include "kernel/gs/PvGsDevice.h"

#include "kernel/gs/PvGsView.h"
#include "kernel/gs/culling/PvGsCullingVolume.h"
#include "tests/kernel/gi/TestDrawables.h"
#include "tests/kernel/gs/RecordingDevice.h"
#include "tests/support/ExpectError.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

/// A device that takes rectangles of its own, of 100 by 100 pixels.
struct PartialDevice : RecordingDevice {
    bool supportPartialUpdate() const override { return true; }
};

TEST(PvGsDevice, MergesInvalidRectanglesThatLieNearEachOther)
{
    using Rects = std::vector<PvGsDCRect>;
    const struct {
        Rects invalidated;
        Rects kept;
    } cases[] = {
        {{{{0, 0}, {10, 10}}, {{20, 0}, {30, 10}}}, {{{0, 0}, {30, 10}}}},
        {{{{0, 0}, {10, 10}}, {{20, 20}, {30, 30}}}, {{{0, 0}, {10, 10}}, {{20, 20}, {30, 30}}}},
        {{{{0, 0}, {10, 10}}, {{19, 19}, {30, 30}}}, {{{0, 0}, {30, 30}}}},
        {{{{0, 0}, {10, 10}}, {{40, 40}, {50, 50}}, {{15, 15}, {35, 35}}}, {{{0, 0}, {50, 50}}}},
        {{{{10, 10}, {0, 0}}}, {{{0, 0}, {10, 10}}}},
        {{{{200, 200}, {300, 300}}}, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(&test - cases);
        const auto device = pvCreate<PartialDevice>();
        device->addTopView();
        device->setValid(true);
        for (const PvGsDCRect& rect : test.invalidated)
            device->invalidate(rect);
        EXPECT_EQ(Rects(device->invalidRects().begin(), device->invalidRects().end()), test.kept);
        EXPECT_FALSE(device->isWhollyInvalid());
    }

    const auto device = pvCreate<PartialDevice>();
    device->addTopView();
    device->setValid(true);
    device->invalidate({{0, 0}, {100, 100}});
    EXPECT_TRUE(device->isWhollyInvalid()) << "a rectangle over all of it";
    EXPECT_TRUE(device->invalidRects().empty());

    const auto whole = pvCreate<RecordingDevice>();
    whole->addTopView();
    whole->setValid(true);
    whole->invalidate({{0, 0}, {10, 10}});
    EXPECT_TRUE(whole->isWhollyInvalid()) << "a device that cannot draw a part of itself";
}

TEST(PvGsDevice, HoldsEachViewOnceAndAnswersForTheirIndices)
{
    const auto device = pvCreate<RecordingDevice>();
    RecordingView& view = device->addTopView();
    device->addView(view);
    EXPECT_EQ(device->numViews(), 1u);
    EXPECT_EQ(device->viewAt(1), nullptr);
    EXPECT_FALSE(device->eraseView(1));

    const auto other = pvCreate<RecordingDevice>();
    EXPECT_PV_ERROR(other->addView(view), PvResult::InvalidInput);

    const PvSmartPtr<PvGsView> second = device->createView();
    EXPECT_EQ(view.viewportNumber(), 0);
    EXPECT_EQ(second->viewportNumber(), 1);
    EXPECT_TRUE(device->eraseView(0));
    EXPECT_PV_ERROR(device->eraseView(view), PvResult::InvalidIndex);
}

TEST(PvGsDevice, AViewThatGoesGivesItsNumberBackUnlessItBroughtItsOwn)
{
    const auto device = pvCreate<RecordingDevice>();
    const auto numberOf = [](const PvSmartPtr<PvGsView>& view) { return view->viewportNumber(); };
    PvSmartPtr<PvGsView> first = device->createView();
    PvSmartPtr<PvGsView> second = device->createView();
    EXPECT_EQ(std::pair(numberOf(first), numberOf(second)), std::pair(0, 1));

    second.reset();
    second = device->createView();
    EXPECT_EQ(numberOf(second), 1) << "the last number is taken again";

    first.reset();
    EXPECT_FALSE(device->isViewportNumberInUse(0));
    const PvSmartPtr<PvGsView> third = device->createView();
    EXPECT_EQ(numberOf(third), 0) << "a free number is taken before a new one";

    using Flag = PvGsClientViewInfo::Flag;
    PvSmartPtr<PvGsView> own = device->createView({.viewportId = 7, .flags = Flag::OwnViewportId});
    EXPECT_EQ(numberOf(own), 7);
    own.reset();
    EXPECT_EQ(numberOf(device->createView()), 2) << "7 was never the device's to give";
}

TEST(PvGsDevice, SettingWhatItHasAlreadyLeavesItValid)
{
    const auto device = pvCreate<RecordingDevice>();
    device->addTopView();
    device->update();
    ASSERT_TRUE(device->isValid());

    device->setBackgroundColor(device->getBackgroundColor());
    const PvArray<PvColorRef> palette = device->logicalPalette();
    device->setLogicalPalette(palette);
    EXPECT_TRUE(device->isValid());
    device->setBackgroundColor(0x123456);
    EXPECT_FALSE(device->isValid());
}

TEST(PvGsDevice, AnAbortedUpdateLeavesTheDeviceInvalid)
{
    TestContext context;
    const auto device = pvCreate<RecordingDevice>();
    device->setUserGiContext(&context);
    RecordingView& view = device->addTopView();
    const auto line = pvCreate<TestDrawable>([](PvGiWorldDraw& draw) {
        draw.geometry().polyline(std::array{PvGePoint3d(0, 0, 0), PvGePoint3d(1, 1, 0)});
    });
    view.add(*line);

    context.aborted = true;
    EXPECT_FALSE(device->update());
    EXPECT_FALSE(device->isValid());
    EXPECT_TRUE(view.drawn.primitives.empty());

    context.aborted = false;
    EXPECT_TRUE(device->update());
    EXPECT_TRUE(device->isValid());
    EXPECT_EQ(view.drawn.primitives.size(), 1u);
}

/// The area is the device box of the world box, widened by half the line's width in pixels and by one pixel more, out
/// to whole pixels.
TEST(PvGsView, InvalidatesTheDeviceAreaOfABoxWidenedByHalfItsLineweightAndAPixel)
{
    const auto device = pvCreate<PartialDevice>();
    RecordingView& view = device->addTopView();
    view.setLineweightToDcScale(0.1);
    device->update();
    ASSERT_TRUE(view.isValid());

    const PvGeExtents3d box({0.2, 0.3, 0}, {10.6, 20.5, 0});
    const PvGePoint3d ends[] = {view.worldToDeviceMatrix() * box.minPoint(),
                                view.worldToDeviceMatrix() * box.maxPoint()};
    const struct {
        PvLineWeight weight;
        double halfWidth;
    } cases[] = {
        {PvLineWeight::W000, 0.0},
        {PvLineWeight::W050, 50 * 0.1 / 2}, // hundredths of a millimetre times pixels for each
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(static_cast<int>(test.weight));
        device->setValid(true);
        view.invalidateExtents(box, test.weight);
        const auto low = [&](double a, double b) {
            return static_cast<int>(std::floor(std::min(a, b) - test.halfWidth)) - 1;
        };
        const auto high = [&](double a, double b) {
            return static_cast<int>(std::ceil(std::max(a, b) + test.halfWidth)) + 1;
        };
        const PvGsDCRect expected{{low(ends[0].x, ends[1].x), low(ends[0].y, ends[1].y)},
                                  {high(ends[0].x, ends[1].x), high(ends[0].y, ends[1].y)}};
        EXPECT_EQ(std::vector<PvGsDCRect>(device->invalidRects().begin(), device->invalidRects().end()),
                  std::vector{expected});
    }
}

TEST(PvGsView, APerspectiveViewInvalidatesNothingForABoxBehindItsEyeAndCutsOneThatReachesBehindIt)
{
    const auto device = pvCreate<PartialDevice>();
    RecordingView& view = device->addTopView();
    view.setView({0, 0, 10}, {}, PvGeVector3d::kYAxis, 10, 10, PvGsProjection::Perspective);
    device->update();
    ASSERT_TRUE(view.isValid());

    view.invalidateExtents(PvGeExtents3d({-1, -1, 1000}, {1, 1, 2000}));
    EXPECT_TRUE(device->invalidRects().empty()) << "behind the eye";

    // Right of the line of sight, it runs out to the right edge of the device as it nears the eye; what lies behind
    // the eye, were it projected, would reach to the left.
    view.invalidateExtents(PvGeExtents3d({5, -1, -1}, {6, 1, 2000}));
    ASSERT_FALSE(device->isWhollyInvalid());
    ASSERT_EQ(device->invalidRects().size(), 1u);
    const PvGsDCRect area = device->invalidRects().front();
    EXPECT_GT(area.min.x, 50);
    EXPECT_EQ(area.max.x, 100);
}

/// A perspective shows the depth of a box once it draws the ends of a line along the line of sight within it half a
/// pixel apart or more, at the pixels per unit asked: at the box's side farthest from the line of sight.
TEST(PvGsView, APerspectiveShowsTheDepthOfABoxWhereItDrawsTheEndsOfALineAlongItHalfAPixelApart)
{
    const auto device = pvCreate<PartialDevice>();
    RecordingView& view = device->addTopView();
    view.setView({0, 0, 10}, {}, PvGeVector3d::kYAxis, 10, 10, PvGsProjection::Perspective);
    device->update();
    const double focal = view.focalLength();
    const double pixels = view.getNumPixelsInUnitSquare(view.target(), false).x;
    constexpr double kReach = 5;
    // The depth in front of the target that places its end so many pixels from the end on the target's plane.
    const auto depthFor = [&](double apart) { return focal * apart / (kReach * pixels + apart); };
    const struct {
        const char* what;
        PvGeExtents3d box;
        bool showsDepth;
    } cases[] = {
        {"a flat box", PvGeExtents3d({-kReach, -1, 0}, {kReach, 1, 0}), false},
        {"0.4 pixels apart", PvGeExtents3d({-kReach, -1, 0}, {kReach, 1, depthFor(0.4)}), false},
        {"0.6 pixels apart", PvGeExtents3d({-kReach, -1, 0}, {kReach, 1, depthFor(0.6)}), true},
        {"0.6 pixels apart were it beside the line of sight", PvGeExtents3d({0, 0, 0}, {1, 1, depthFor(0.6)}), false},
        {"about the eye", PvGeExtents3d({-1, -1, 0}, {1, 1, 2 * focal}), true},
        {"nothing", PvGeExtents3d(), false},
    };
    for (const auto& [what, box, showsDepth] : cases)
        EXPECT_EQ(view.showsDepthWithin(box, pixels), showsDepth) << what;
    EXPECT_TRUE(view.showsDepthWithin(cases[1].box, 2 * pixels)) << "0.8 pixels apart in a picture twice as fine";

    view.setView({0, 0, 10}, {}, PvGeVector3d::kYAxis, 10, 10);
    EXPECT_FALSE(view.showsDepthWithin(PvGeExtents3d({-1, -1, -1}, {1, 1, 9}), pixels)) << "in a parallel view";
}

TEST(PvGsView, FreezingAFrozenLayerLeavesTheViewValidAndThawingAnyLayerAsksForAnUpdate)
{
    const auto device = pvCreate<RecordingDevice>();
    RecordingView& view = device->addTopView();
    int layers[2];
    PvDbStub* const walls = reinterpret_cast<PvDbStub*>(&layers[0]);
    PvDbStub* const notes = reinterpret_cast<PvDbStub*>(&layers[1]);
    device->update();

    view.freezeLayer(walls);
    EXPECT_FALSE(view.isValid());
    device->update();
    EXPECT_TRUE(view.isValid());

    view.freezeLayer(walls);
    EXPECT_TRUE(view.isValid()) << "frozen already";
    EXPECT_EQ(view.frozenLayers().size(), 1u);

    view.thawLayer(notes);
    EXPECT_FALSE(view.isValid()) << "even a layer that was not frozen";
    device->update();
    EXPECT_TRUE(view.isValid());
    EXPECT_EQ(std::vector(view.frozenLayers().begin(), view.frozenLayers().end()), std::vector{walls});
}

TEST(PvGsView, FitsItsFieldToTheShapeOfItsViewportAndZoomsOnlyByAPositiveFactor)
{
    const auto device = pvCreate<RecordingDevice>();
    RecordingView& view = device->addTopView(200, 100);
    view.setView({0, 0, 1}, {}, PvGeVector3d::kYAxis, 10, 10);
    EXPECT_DOUBLE_EQ(view.fieldWidth(), 20);
    EXPECT_DOUBLE_EQ(view.fieldHeight(), 10);

    view.zoom(0);
    view.zoom(-2);
    EXPECT_DOUBLE_EQ(view.fieldHeight(), 10);
    view.zoom(2);
    EXPECT_DOUBLE_EQ(view.fieldWidth(), 10);
    EXPECT_DOUBLE_EQ(view.fieldHeight(), 5);

    device->update();
    view.pan(0, 0);
    view.setView(view.position(), view.target(), view.upVector(), 5, 5);
    EXPECT_TRUE(view.isValid()) << "nothing changed";
}

} // namespace

namespace {

TEST(PvGsView, DeviatesByHalfAPixelAndWeighsLinesInPixels)
{
    const auto device = pvCreate<RecordingDevice>();
    RecordingView& view = device->addTopView(100, 100);
    EXPECT_DOUBLE_EQ(view.computeDeviation(PvGiDeviationKind::Curve, {}), 0.5);
    view.zoom(0.5);
    EXPECT_DOUBLE_EQ(view.computeDeviation(PvGiDeviationKind::Curve, {}), 1.0);

    view.setLineweightToDcScale(0.04);
    EXPECT_EQ(view.lineweights().toPixels(PvLineWeight::W025), 1);
    EXPECT_EQ(pvLineweightIndex(PvLineWeight::W211), 23);
    EXPECT_EQ(pvLineweightIndex(static_cast<PvLineWeight>(212)), 0);
    // A pen is a whole number of pixels from one to the widest that an OpenGL recording holds; what is no number, as
    // a plot style's lineweight may be, draws one pixel wide.
    const std::pair<double, int> pens[] = {{-3, 1},   {0, 1},       {1.49, 1},      {1.5, 2},
                                           {7.97, 8}, {1e5, 32767}, {1e300, 32767}, {std::nan(""), 1}};
    for (const auto& [pixels, width] : pens)
        EXPECT_EQ(PvGsLineweights::penWidth(pixels), width) << pixels;

    view.setViewportClipRegion(
        {PvGeRing{{10, 10}, {90, 10}, {90, 90}, {10, 90}}, PvGeRing{{40, 40}, {60, 40}, {60, 60}, {40, 60}}});
    EXPECT_TRUE(view.pointInViewport({20, 20}));
    EXPECT_FALSE(view.pointInViewport({50, 50})) << "inside both contours";
    EXPECT_FALSE(view.pointInViewport({5, 5}));
}

TEST(PvGsView, TurnsWithAScreenRectangleThatRunsAgainstTheDevice)
{
    const struct {
        PvGsDCRectDouble screen;
        int rotation;
    } cases[] = {
        {{{0, 100}, {100, 0}}, 0},
        {{{100, 100}, {0, 0}}, 90},
        {{{0, 0}, {100, 100}}, 270},
        {{{100, 0}, {0, 100}}, 180},
    };
    for (const auto& test : cases) {
        const auto device = pvCreate<RecordingDevice>();
        RecordingView& view = device->addTopView(100, 100);
        view.setScreenRect(test.screen);
        EXPECT_EQ(view.rotation(), test.rotation) << &test - cases;
    }
}

TEST(PvGsView, KeepsACullingVolumeOnlyForADeviceThatAsksForOne)
{
    using enum PvGsCullingVolume::Relation;
    const PvGeExtents3d farOff({30, 0, 0}, {31, 1, 1});
    const auto device = pvCreate<RecordingDevice>();
    RecordingView& plain = device->addTopView(200, 100);
    plain.setView({0, 0, 1}, {}, PvGeVector3d::kYAxis, 20, 10);
    EXPECT_FALSE(plain.hasCullingVolume());
    EXPECT_TRUE(plain.cullingVolumeIntersectWithOpt(farOff));
    EXPECT_EQ(plain.cullingVolumeIntersectWith(farOff), Inside);

    device->setOptions(PvGsDevice::Option::CullingVolumes);
    plain.setView({0, 0, 1}, {}, PvGeVector3d::kYAxis, 10, 10);
    ASSERT_TRUE(plain.hasCullingVolume());
    // The field is fitted to the viewport: 20 across, 10 up.
    EXPECT_EQ(plain.cullingVolumeIntersectWith(PvGeExtents3d({8, 3, -1e9}, {9, 4, 1e9})), Inside);
    EXPECT_EQ(plain.cullingVolumeIntersectWith(PvGeExtents3d({11, 0, 0}, {12, 1, 0})), Outside);
    EXPECT_FALSE(plain.cullingVolumeIntersectWithOpt(farOff));
    plain.cullingVolumeTransformBy(PvGeMatrix3d::translation({25, 0, 0}));
    EXPECT_EQ(plain.cullingVolumeIntersectWith(farOff), Inside);

    // In perspective the field is measured at the focal length, in front of the target.
    plain.setView({0, 0, 10}, {}, PvGeVector3d::kYAxis, 20, 10, PvGsProjection::Perspective);
    const double focal = plain.focalLength();
    const double halfWidthFarther = plain.fieldWidth() / 2 * (focal + 10) / focal;
    EXPECT_EQ(plain.cullingVolumeIntersectWith(PvGsCullingSphere{{halfWidthFarther - 0.1, 0, -10}, 0}), Inside);
    EXPECT_EQ(plain.cullingVolumeIntersectWith(PvGsCullingSphere{{halfWidthFarther + 0.1, 0, -10}, 0}), Outside);

    device->setOptions(PvGsDevice::Option::CullingVolumes, false);
    plain.zoom(2);
    EXPECT_FALSE(plain.hasCullingVolume());
}

TEST(PvGsView, AViewportInTheOverallViewCullsToWhatTheOverallViewShowsOfIt)
{
    using enum PvGsCullingVolume::Relation;
    using Flag = PvGsClientViewInfo::Flag;
    const auto device = pvCreate<RecordingDevice>();
    device->setOptions(PvGsDevice::Option::CullingVolumes);
    const PvSmartPtr<PvGsView> overall = device->createView({.flags = Flag::Overall});
    overall->setView({0, 0, 1}, {}, PvGeVector3d::kYAxis, 20, 10);
    device->addView(*overall);
    // The left half of the device, and a square whose right half lies beyond the device.
    const PvSmartPtr<PvGsView> inside = device->createView({.flags = Flag::Dependent});
    inside->setViewport({0, 0}, {0.5, 1});
    device->addView(*inside);
    const PvSmartPtr<PvGsView> beyond = device->createView({.flags = Flag::Dependent});
    beyond->setViewport({0.75, 0}, {1.25, 1});
    device->addView(*beyond);
    device->onSize({{0, 100}, {200, 0}});
    for (PvGsView* view : {inside.get(), beyond.get()})
        view->setView({1000, 1000, 1}, {1000, 1000, 0}, PvGeVector3d::kYAxis, 10, 10);

    ASSERT_TRUE(inside->hasCullingVolume());
    EXPECT_TRUE(inside->isCullingWholeField());
    // The overall view shows two of the viewport's widths: one of them beyond its right side.
    const auto at = [](double x) { return PvGsCullingSphere{{x, 1000, 0}, 0}; };
    EXPECT_EQ(inside->cullingVolumeIntersectWith(at(1012)), Inside);
    EXPECT_EQ(inside->cullingVolumeIntersectWith(at(1016)), Outside);
    EXPECT_EQ(inside->cullingVolumeIntersectWith(at(994)), Outside);

    ASSERT_TRUE(beyond->hasCullingVolume());
    EXPECT_FALSE(beyond->isCullingWholeField());
    EXPECT_EQ(beyond->cullingVolumeIntersectWith(at(999)), Inside);
    EXPECT_EQ(beyond->cullingVolumeIntersectWith(at(1001)), Outside) << "the device ends at its middle";
}

} // namespace
