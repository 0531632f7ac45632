#include "kernel/layout/rendering/PvAbstractViewPE.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/tables/views/PvDbViewTable.h"
#include "kernel/db/tables/views/PvDbViewportTableRecord.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "kernel/runtime/PvError.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/gs/RecordingDevice.h"

#include <gtest/gtest.h>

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

} // namespace
