#include "kernel/layout/rendering/PvAbstractViewPE.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbCircle.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/hatch/PvDbHatch.h"
#include "kernel/db/tables/views/PvDbViewTable.h"
#include "kernel/db/tables/views/PvDbViewportTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "kernel/runtime/PvError.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/gs/RecordingDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double kTolerance = 1e-9;

void expectNear(const PvGePoint3d& actual, const PvGePoint3d& expected)
{
    EXPECT_NEAR(actual.x, expected.x, kTolerance);
    EXPECT_NEAR(actual.y, expected.y, kTolerance);
    EXPECT_NEAR(actual.z, expected.z, kTolerance);
}

void expectNear(const PvGeVector3d& actual, const PvGeVector3d& expected)
{
    expectNear(PvGePoint3d::kOrigin + actual, PvGePoint3d::kOrigin + expected);
}

class AbstractView : public testing::Test
{
protected:
    PvGsView& gsView() { return device->recordingView(); }

    RunningKernel kernel;
    /// Twice as wide as high, as the views below, so that it keeps their fields as they are.
    PvSmartPtr<RecordingDevice> device = [] {
        auto made = pvCreate<RecordingDevice>();
        made->addTopView(200, 100);
        return made;
    }();
};

TEST_F(AbstractView, ATiledViewportGivesAViewItsPannedTwistedCameraItsRectangleAndItsClipping)
{
    const auto record = pvCreate<PvDbViewportTableRecord>();
    record->setTarget({10, 20, 0});
    record->setCenterPoint({3, 4});
    record->setViewTwist(std::numbers::pi / 2);
    record->setHeight(40);
    record->setWidth(80);
    record->setLowerLeftCorner({0.5, 0});
    record->setUpperRightCorner({1, 0.5});
    record->setFrontClipEnabled(true);
    record->setFrontClipAtEye(false);
    record->setFrontClipDistance(7);
    record->setLensLength(35);

    PvAbstractViewPE::of(gsView()).setView(gsView(), *record);

    // Turned a quarter clockwise, the view's x axis is the world's -y and its up vector the world's x.
    expectNear(gsView().upVector(), PvGeVector3d::kXAxis);
    expectNear(gsView().target(), {10 + 4, 20 - 3, 0});
    EXPECT_DOUBLE_EQ(gsView().fieldWidth(), 80);
    EXPECT_DOUBLE_EQ(gsView().fieldHeight(), 40);
    EXPECT_EQ(gsView().viewport().min, PvGePoint2d(0.5, 0));
    EXPECT_EQ(gsView().viewport().max, PvGePoint2d(1, 0.5));
    EXPECT_TRUE(gsView().isFrontClipped());
    EXPECT_DOUBLE_EQ(gsView().frontClip(), 7);
    EXPECT_DOUBLE_EQ(gsView().lensLength(), 35);

    // At the eye, the front plane lies as far from the target as the eye does.
    record->setFrontClipAtEye(true);
    record->setViewDirection({0, 0, 250});
    PvAbstractViewPE::of(gsView()).setView(gsView(), *record);
    EXPECT_DOUBLE_EQ(gsView().frontClip(), 250);

    // A perspective's eye lies its focal length from the target, whatever the direction's length: a plane at the eye
    // cuts nothing that its own near plane leaves.
    record->setPerspectiveEnabled(true);
    PvAbstractViewPE::of(gsView()).setView(gsView(), *record);
    EXPECT_FALSE(gsView().isFrontClipped());
}

TEST_F(AbstractView, AViewportEntityGivesItsFieldInItsProportionsAndLeavesTheRectangleAlone)
{
    gsView().setViewport({0.25, 0.25}, {0.75, 0.75});
    const auto viewport = pvCreate<PvDbViewport>();
    viewport->setWidth(200);
    viewport->setHeight(100);
    viewport->setViewHeight(30);
    viewport->setViewCenter({5, 0});
    viewport->setRenderMode(PvGiRenderMode::HiddenLine);

    PvAbstractViewPE::of(gsView()).setView(gsView(), *viewport);

    EXPECT_DOUBLE_EQ(gsView().fieldWidth(), 60);
    EXPECT_DOUBLE_EQ(gsView().fieldHeight(), 30);
    expectNear(gsView().target(), {5, 0, 0});
    EXPECT_EQ(gsView().mode(), PvGiRenderMode::HiddenLine);
    EXPECT_EQ(gsView().viewport().min, PvGePoint2d(0.25, 0.25));
}

TEST_F(AbstractView, AnEyeCloseToAFarTargetMovesBackSoThatRoundingKeepsIt)
{
    struct Case {
        PvGePoint3d target;
        PvGeVector3d direction;
        double eyeDistance;
    };
    for (const Case& c : {Case{{1e9, 0, 0}, {0, 0, 1e-3}, 1e9}, Case{{0.5, 0, 0}, {0, 0, 1e-3}, 1e-3}}) {
        PvAbstractViewPE::of(gsView()).setView(gsView(), c.target, c.direction, PvGeVector3d::kYAxis, 10, 10, false);
        EXPECT_NEAR((gsView().position() - gsView().target()).length(), c.eyeDistance, c.eyeDistance * 1e-9);
    }
}

TEST_F(AbstractView, AFloatingViewportKeepsItsProportionsAndARecordTheOnesItHad)
{
    const auto viewport = pvCreate<PvDbViewport>();
    viewport->setWidth(200);
    viewport->setHeight(100);
    const PvAbstractViewPE& entity = PvAbstractViewPE::of(*viewport);
    // Wider than the viewport: the height grows until the width fits.
    entity.setView(*viewport, {1, 2, 3}, PvGeVector3d::kZAxis, PvGeVector3d::kYAxis, 100, 10, false);
    EXPECT_DOUBLE_EQ(viewport->viewHeight(), 50);
    expectNear(entity.target(*viewport), {1, 2, 3});

    const auto record = pvCreate<PvDbViewTableRecord>();
    record->setWidth(40);
    record->setHeight(20);
    const PvAbstractViewPE& named = PvAbstractViewPE::of(*record);
    named.setView(*record, PvGePoint3d::kOrigin, PvGeVector3d::kZAxis, PvGeVector3d::kYAxis, 0, 5, true);
    EXPECT_DOUBLE_EQ(record->width(), 10);
    EXPECT_DOUBLE_EQ(record->height(), 5);
    EXPECT_TRUE(record->isPerspectiveEnabled());
    try {
        named.setView(*record, PvGePoint3d::kOrigin, PvGeVector3d::kZAxis, PvGeVector3d::kYAxis, 0, 0, false);
        ADD_FAILURE() << "a view of no size";
    } catch (const PvError& error) {
        EXPECT_EQ(error.code(), PvResult::InvalidInput);
    }
}

TEST_F(AbstractView, AnObjectThatKeepsNoViewHasNoViewProtocol)
{
    const auto line = pvCreate<PvDbLine>();
    try {
        PvAbstractViewPE::of(*line);
        ADD_FAILURE() << "a line has no view";
    } catch (const PvError& error) {
        EXPECT_EQ(error.code(), PvResult::NotThatKindOfClass);
    }
}

TEST_F(AbstractView, AViewThatLooksTheSameWayKeepsItsTargetAndTakesThePanAsItsOffset)
{
    const auto viewport = pvCreate<PvDbViewport>();
    viewport->setWidth(200);
    viewport->setHeight(100);
    viewport->setViewHeight(10);
    viewport->setViewTarget({100, 50, 0});
    viewport->setViewDirection({0, 0, 5});
    struct Case {
        PvGePoint3d panned;
        PvGePoint2d centre;
    };
    // A pan below the least there is leaves the stored target where the middle is.
    for (const Case& c : {Case{{103, 46, 0}, {3, -4}}, Case{{100 + 1e-11, 50, 0}, {0, 0}}}) {
        viewport->setViewTarget({100, 50, 0});
        viewport->setViewCenter({0, 0});
        gsView().setView(c.panned + PvGeVector3d(0, 0, 5), c.panned, PvGeVector3d::kYAxis, 20, 10);
        PvAbstractViewPE::of(*viewport).setView(*viewport, gsView());
        const PvGePoint3d stored = c.centre == PvGePoint2d::kOrigin ? c.panned : PvGePoint3d{100, 50, 0};
        expectNear(viewport->viewTarget(), stored);
        EXPECT_NEAR(viewport->viewCenter().x, c.centre.x, kTolerance);
        EXPECT_NEAR(viewport->viewCenter().y, c.centre.y, kTolerance);
        expectNear(PvAbstractViewPE::of(*viewport).target(*viewport), c.panned);
    }

    // Looking another way, the view takes the graphics system's target as it is.
    gsView().setView({7, 8, 0}, {7, 8, 5}, PvGeVector3d::kYAxis, 20, 10);
    PvAbstractViewPE::of(*viewport).setView(*viewport, gsView());
    expectNear(viewport->viewTarget(), {7, 8, 5});
    EXPECT_EQ(viewport->viewCenter(), PvGePoint2d::kOrigin);
}

TEST_F(AbstractView, ZoomingToExtentsCentresTheViewAndWidensAParallelFieldByTheFactor)
{
    const auto record = pvCreate<PvDbViewportTableRecord>();
    record->setWidth(1);
    record->setHeight(1);
    const PvAbstractViewPE& tiled = PvAbstractViewPE::of(*record);
    // Eye coordinates start at the middle of the view.
    const auto lookAtOrigin = [&] { record->setCenterPoint(PvGePoint2d::kOrigin); };
    struct Case {
        double factor;
        double width;
        double height;
    };
    for (const Case& c : {Case{1.02, 40.8, 20.4}, Case{1 + 1e-11, 40, 20}}) {
        lookAtOrigin();
        const PvGeBoundBlock3d box({-10, 5, -3}, {30, 25, 3});
        ASSERT_TRUE(tiled.zoomExtents(*record, &box, c.factor));
        expectNear(tiled.target(*record), {10, 15, 0});
        EXPECT_NEAR(record->width(), c.width, kTolerance);
        EXPECT_NEAR(record->height(), c.height, kTolerance);
        // The target stays on the axis through the origin; the pan is the centre.
        expectNear(record->target(), PvGePoint3d::kOrigin);
    }

    // Boxes beyond the farthest coordinate are cut to it before their middle is found.
    lookAtOrigin();
    const PvGeBoundBlock3d endless({-1e300, -1, 0}, {1e101, 1, 0});
    ASSERT_TRUE(tiled.zoomExtents(*record, &endless, 1));
    EXPECT_DOUBLE_EQ(tiled.target(*record).x, 0);
    EXPECT_DOUBLE_EQ(record->width(), 2e101);

    // A named view measures nothing, so it has nothing to zoom to.
    const auto named = pvCreate<PvDbViewTableRecord>();
    named->setWidth(3);
    named->setHeight(3);
    EXPECT_FALSE(PvAbstractViewPE::of(*named).zoomExtents(*named, nullptr, 1.02));
    EXPECT_DOUBLE_EQ(named->width(), 3);
}

TEST_F(AbstractView, APerspectiveZoomPutsTheEyeWhereItsConeJustHoldsTheBox)
{
    const auto record = pvCreate<PvDbViewportTableRecord>();
    record->setWidth(42);
    record->setHeight(42);
    record->setLensLength(42 / std::numbers::sqrt2);
    record->setPerspectiveEnabled(true);
    record->setCenterPoint(PvGePoint2d::kOrigin);
    const PvAbstractViewPE& tiled = PvAbstractViewPE::of(*record);
    // The focal length is 42: the cone widens by a half either side. A box 10 wide seen from 10 beyond its near face.
    const PvGeBoundBlock3d box({-5, -5, -10}, {5, 5, 0});
    ASSERT_TRUE(tiled.zoomExtents(*record, &box, 1.02));
    EXPECT_NEAR(record->width(), 42 * 10 / 42.0, kTolerance);
    EXPECT_NEAR(record->height(), 10, kTolerance);
    expectNear(tiled.target(*record), PvGePoint3d::kOrigin);
}

/// A lens of no length is damage that an audit sets to the default: a view and its perspective zoom take that one.
TEST_F(AbstractView, ALensOfNoLengthIsTakenAsTheDefaultOne)
{
    for (const double damaged : {0.0, -35.0, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(damaged);
        const auto record = pvCreate<PvDbViewportTableRecord>();
        record->setWidth(42);
        record->setHeight(42);
        record->setPerspectiveEnabled(true);
        record->setLensLength(damaged);
        PvAbstractViewPE::of(gsView()).setView(gsView(), *record);
        EXPECT_DOUBLE_EQ(gsView().lensLength(), PvViInfo::kDefaultLensLength);

        const PvGeBoundBlock3d box({-5, -5, -10}, {5, 5, 0});
        const PvAbstractViewPE& tiled = PvAbstractViewPE::of(*record);
        ASSERT_TRUE(tiled.zoomExtents(*record, &box, 1.02));
        EXPECT_TRUE(std::isfinite(record->height()) && record->height() > 0) << record->height();
    }
}

TEST_F(AbstractView, LayersFrozenInAViewportReachAGraphicsSystemView)
{
    TestDatabase drawing;
    const PvDbObjectId first = drawing.add(), second = drawing.add();
    const auto viewport = pvCreate<PvDbViewport>();
    const PvAbstractViewPE& entity = PvAbstractViewPE::of(*viewport);
    const PvDbObjectIdArray frozen{first, second, first};
    entity.setFrozenLayers(*viewport, frozen);
    PvDbObjectIdArray read;
    entity.frozenLayers(*viewport, read);
    EXPECT_EQ(read, (PvDbObjectIdArray{first, second}));

    PvAbstractViewPE::of(gsView()).setFrozenLayers(gsView(), read);
    EXPECT_FALSE(gsView().isLayerVisible(first.stub()));
    EXPECT_FALSE(gsView().isLayerVisible(second.stub()));
    PvAbstractViewPE::of(gsView()).setFrozenLayers(gsView(), {});
    EXPECT_TRUE(gsView().isLayerVisible(first.stub()));
}

TEST_F(AbstractView, AUcsIsCopiedAsItsSideItsRecordOrItsAxesAndOnlyFromAViewThatHasOne)
{
    const auto from = pvCreate<PvDbViewportTableRecord>();
    from->setUcsPerViewport(true);
    const PvUcsAxes turned{{1, 2, 3}, PvGeVector3d::kYAxis, -PvGeVector3d::kXAxis};
    from->setUcs(turned);
    from->setElevation(4);
    const auto to = pvCreate<PvDbViewport>();
    const PvAbstractViewPE& entity = PvAbstractViewPE::of(*to);
    entity.setUcs(*to, *from);
    EXPECT_EQ(entity.getUcs(*to), turned);
    EXPECT_DOUBLE_EQ(entity.elevation(*to), 4);

    // A named view given no UCS changes nothing, not even the elevation.
    const auto bare = pvCreate<PvDbViewTableRecord>();
    bare->setElevation(9);
    entity.setUcs(*to, *bare);
    EXPECT_DOUBLE_EQ(entity.elevation(*to), 4);
    // Nor does a graphics-system view, which keeps none.
    entity.setUcs(*to, gsView());
    EXPECT_EQ(entity.getUcs(*to), turned);
}

class ViewOfDrawing : public testing::Test
{
protected:
    ViewOfDrawing() { database->initialize(); }

    PvSmartPtr<PvDbBlockTableRecord> modelSpace() const
    {
        return database->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
    }

    RunningKernel kernel;
    RecordingHost host;
    PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
};

TEST_F(ViewOfDrawing, ATiledViewportMeasuresItsDrawingAndFallsBackOnTheLimits)
{
    const auto record = pvCreate<PvDbViewportTableRecord>();
    record->setWidth(10);
    record->setHeight(10);
    const PvDbObjectId recordId = database->addPvDbObject(record.get());
    const PvAbstractViewPE& tiled = PvAbstractViewPE::of(*record);

    // Empty: the limits, unless they are a point.
    database->header().setLIMMIN({0, 0});
    database->header().setLIMMAX({0, 0});
    EXPECT_FALSE(tiled.viewExtents(*record));
    database->header().setLIMMAX({12, 9});
    const std::optional<PvGeBoundBlock3d> limits = tiled.viewExtents(*record);
    ASSERT_TRUE(limits);
    EXPECT_NEAR(limits->maxPoint().x - limits->minPoint().x, 12, kTolerance);
    EXPECT_NEAR(limits->maxPoint().y - limits->minPoint().y, 9, kTolerance);

    modelSpace()->appendEntity(pvCreate<PvDbLine>(PvGePoint3d{100, 100, 0}, PvGePoint3d{140, 130, 0}));
    const std::optional<PvGeBoundBlock3d> line = tiled.viewExtents(*record);
    ASSERT_TRUE(line);
    EXPECT_NEAR(line->maxPoint().x - line->minPoint().x, 40, kTolerance);
    EXPECT_NEAR(line->maxPoint().y - line->minPoint().y, 30, kTolerance);
    ASSERT_TRUE(tiled.zoomExtents(*record, nullptr, 1));
    expectNear(tiled.target(*record), {120, 115, 0});
    EXPECT_NEAR(record->width(), 40, kTolerance);

    // A tiled viewport plots by the page setup of the model layout.
    const PvDbObjectPtr plotData = tiled.plotDataObject(*record, PvDbOpenMode::Read);
    ASSERT_TRUE(plotData);
    EXPECT_EQ(plotData->objectId(), modelSpace()->getLayoutId());
    EXPECT_EQ(errorOf([&] { tiled.viewExtents(*pvCreate<PvDbViewportTableRecord>()); }), PvResult::NoDatabase);
    EXPECT_TRUE(recordId.isValid());
}

/// A circle of radius 2 at (100, 100, 0), and a solid half disc of radius 3 at the origin, below the x axis.
TEST_F(ViewOfDrawing, ATurnedTiledViewportMeasuresWhatItShowsAlongItsOwnAxes)
{
    constexpr double kRadius = 2;
    constexpr double kDiscRadius = 3;
    const auto circle = pvCreate<PvDbCircle>();
    circle->setCenter({100, 100, 0});
    circle->setRadius(kRadius);
    modelSpace()->appendEntity(circle);
    const auto disc = pvCreate<PvDbHatch>();
    const PvGePoint2d diameter[] = {{-kDiscRadius, 0}, {kDiscRadius, 0}};
    // A bulge of 1 runs half a turn anticlockwise, from the left end through (0, -3).
    const double bulges[] = {1, 0};
    disc->appendLoop(PvFlags(PvHatchLoopType::kPolyline) | PvFlags(PvHatchLoopType::kExternal), diameter, bulges);
    disc->setPattern(PvDbHatch::HatchPatternType::kPreDefined, u"SOLID");
    modelSpace()->appendEntity(disc);

    const auto record = pvCreate<PvDbViewportTableRecord>();
    record->setWidth(10);
    record->setHeight(10);
    database->addPvDbObject(record.get());
    const PvAbstractViewPE& tiled = PvAbstractViewPE::of(*record);
    const struct {
        PvGeVector3d direction;
        double twist;
    } kViews[] = {{PvGeVector3d::kZAxis, 0},
                  {PvGeVector3d::kZAxis, 0.5},
                  {PvGeVector3d::kZAxis, 2.4},
                  {{0, 0, -1}, 1},
                  {{1, 1, 1}, 0},
                  {{-1, 2, -3}, 0.3},
                  {{1, -1, 0.2}, 4},
                  {{0, -1, 0}, std::numbers::pi / 2}};
    for (const auto& [direction, twist] : kViews) {
        SCOPED_TRACE(testing::Message() << "along " << direction.x << ", " << direction.y << ", " << direction.z
                                        << " twisted by " << twist);
        record->setViewDirection(direction);
        record->setViewTwist(twist);
        const PvGeVector3d up = tiled.upVector(*record).normal();
        const PvGeVector3d across = up.crossProduct(direction).normal();
        // Along an axis of the eye, a circle in the plane of z reaches r times the length of the axis's share of that
        // plane; the half disc as far as its farthest point, which a fine sampling of its arc finds.
        const auto reachOfCircle = [&](const PvGeVector3d& axis) {
            return kRadius * std::sqrt(std::max(0.0, 1 - axis.z * axis.z));
        };
        constexpr int kSamples = 100'000;
        PvGeExtents3d discBox;
        for (int i = 0; i <= kSamples; ++i) {
            const double angle = std::numbers::pi * (1 + double(i) / kSamples);
            const PvGeVector3d point(kDiscRadius * std::cos(angle), kDiscRadius * std::sin(angle), 0);
            discBox.addPoint({point.dotProduct(across), point.dotProduct(up), 0});
        }
        const PvGeVector3d centre(100, 100, 0);
        const double low = std::min(discBox.minPoint().x, centre.dotProduct(across) - reachOfCircle(across));
        const double high = std::max(discBox.maxPoint().x, centre.dotProduct(across) + reachOfCircle(across));
        const double bottom = std::min(discBox.minPoint().y, centre.dotProduct(up) - reachOfCircle(up));
        const double top = std::max(discBox.maxPoint().y, centre.dotProduct(up) + reachOfCircle(up));

        const std::optional<PvGeBoundBlock3d> measured = tiled.viewExtents(*record);
        ASSERT_TRUE(measured);
        PvGeBoundBlock3d box = *measured;
        box.setToBox(true);
        constexpr double kSampled = 1e-6;
        EXPECT_NEAR(box.maxPoint().x - box.minPoint().x, high - low, kSampled);
        EXPECT_NEAR(box.maxPoint().y - box.minPoint().y, top - bottom, kSampled);
    }
}

TEST_F(ViewOfDrawing, TheSheetPlotsTheFramesOfItsViewportsAndTakesItsLayoutsPlotData)
{
    pvDbSetCurrentLayout(*database, u"Layout1");
    const auto sheet = pvDbFindLayoutNamed(*database, u"Layout1").safeOpenObject<PvDbLayout>(PvDbOpenMode::Write);
    const auto block = sheet->getBlockTableRecordId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
    const auto overall = sheet->overallVportId().safeOpenObject<PvDbViewport>(PvDbOpenMode::Write);
    const PvAbstractViewPE& entity = PvAbstractViewPE::of(*overall);
    block->appendEntity(pvCreate<PvDbLine>(PvGePoint3d{0, 0, 0}, PvGePoint3d{1, 1, 0}));
    const std::optional<PvGeBoundBlock3d> alone = entity.plotExtents(*overall);
    ASSERT_TRUE(alone);

    const auto floating = pvCreate<PvDbViewport>();
    floating->setCenterPoint({50, 40, 0});
    floating->setWidth(20);
    floating->setHeight(10);
    block->appendEntity(floating);
    sheet->addViewport(*floating);
    const std::optional<PvGeBoundBlock3d> frames = entity.plotExtents(*overall);
    ASSERT_TRUE(frames);
    EXPECT_NEAR(frames->maxPoint().x - frames->minPoint().x, 20, kTolerance);
    EXPECT_NEAR(frames->maxPoint().y - frames->minPoint().y, 10, kTolerance);

    EXPECT_EQ(entity.plotDataObject(*overall, PvDbOpenMode::Read)->objectId(), sheet->objectId());
    EXPECT_EQ(entity.plotDataObject(*floating, PvDbOpenMode::Read)->objectId(), floating->objectId());
    EXPECT_FALSE(entity.plotDataObject(*pvCreate<PvDbViewport>(), PvDbOpenMode::Read));
}

TEST_F(AbstractView, DrawingAidsPassBetweenViewportsAndANamedViewAnswersTheDefaults)
{
    const auto viewport = pvCreate<PvDbViewport>();
    viewport->setGridOn(true);
    viewport->setGridAdaptive(false);
    viewport->setSnapIncrement({2, 3});
    viewport->setSnapAngle(0.5);
    viewport->setCircleSides(500);
    viewport->setUcsFollowModeOn(true);
    const auto record = pvCreate<PvDbViewportTableRecord>();
    const PvDbAbstractViewportData& tiled = PvDbAbstractViewportData::of(*record);
    EXPECT_EQ(&tiled, &PvAbstractViewPE::of(*record));
    tiled.copyViewportData(*record, *viewport);
    EXPECT_TRUE(record->gridEnabled());
    EXPECT_FALSE(record->isGridAdaptive());
    EXPECT_EQ(record->snapIncrements(), PvGeVector2d(2, 3));
    EXPECT_DOUBLE_EQ(record->snapAngle(), 0.5);
    EXPECT_EQ(record->circleSides(), 500);
    EXPECT_TRUE(record->ucsFollowMode());

    const auto named = pvCreate<PvDbViewTableRecord>();
    const PvDbAbstractViewportData& view = PvDbAbstractViewportData::of(*named);
    view.copyViewportData(*named, *viewport);
    EXPECT_EQ(view.gridMajor(*named), 5);
    EXPECT_EQ(view.circleSides(*named), 100);
    EXPECT_EQ(view.snapIncrement(*named), PvGeVector2d(1, 1));
    EXPECT_FALSE(view.isGridOn(*named));
    EXPECT_EQ(errorOf([&] { PvDbAbstractViewportData::of(gsView()); }), PvResult::NotThatKindOfClass);
}

} // namespace
