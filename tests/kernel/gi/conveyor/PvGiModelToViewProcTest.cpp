#include "kernel/gi/conveyor/PvGiModelToViewProc.h"

#include "kernel/gi/PvGiClipBoundary.h"
#include "kernel/runtime/PvError.h"

#include <gtest/gtest.h>

namespace {

TEST(PvGiModelToViewProc, ComposesTheInnermostTransformFirst)
{
    PvGiModelToViewProc stage;
    stage.setEyeCoordinateSystem({0, 0, 5}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    stage.pushModelTransform(PvGeMatrix3d::translation({10, 0, 0}));
    EXPECT_EQ(stage.eyeToModelMatrix() * PvGePoint3d(), PvGePoint3d(-10, 0, 5));
    stage.pushModelTransform(PvGeMatrix3d::scaling(2.0));
    EXPECT_EQ(stage.modelToEyeMatrix() * PvGePoint3d(1, 1, 0), PvGePoint3d(12, 2, -5));
    EXPECT_EQ(stage.eyeToModelMatrix() * PvGePoint3d(12, 2, -5), PvGePoint3d(1, 1, 0));

    stage.popModelTransform();
    EXPECT_EQ(stage.worldToModelMatrix() * PvGePoint3d(), PvGePoint3d(-10, 0, 0));
    stage.popModelTransform();
    EXPECT_THROW(stage.popModelTransform(), PvError);
    EXPECT_THROW(stage.popClipBoundary(), PvError);
}

TEST(PvGiModelToViewProc, AnEnlargedBlockIsTessellatedMoreFinely)
{
    struct GrowsWithX : PvGiDeviation {
        double deviation(PvGiDeviationKind, const PvGePoint3d& near) const override { return near.x; }
    } perspective;

    PvGiModelToViewProc stage;
    stage.pushModelTransform(PvGeMatrix3d::scaling(10.0));
    stage.setDeviation(perspective);
    EXPECT_DOUBLE_EQ(stage.modelDeviation().deviation(PvGiDeviationKind::Curve, {3, 0, 0}), 3);
    stage.setDeviation(PvGiDeviationTable{1, 2, 3, 4, 5});
    EXPECT_DOUBLE_EQ(stage.modelDeviation().deviation(PvGiDeviationKind::Curve, {}), 0.2);
    EXPECT_DOUBLE_EQ(stage.eyeDeviation().deviation(PvGiDeviationKind::Curve, {}), 2);
}

TEST(PvGiModelToViewProc, IsClippedOutOnlyByAParallelBoundaryThatMisses)
{
    const auto away = PvGeMatrix3d::translation({5, 0, 0});
    const std::pair<PvGeMatrix3d, bool> cases[] = {
        {away, true},
        {PvGeMatrix3d::translation({1, 0, 0}), false},
        {away * PvGeMatrix3d::rotation(0.1, PvGeVector3d::kYAxis), false},
        // Only a corner that the two points do not name reaches the outer boundary.
        {PvGeMatrix3d::translation({1.5, 0, 0}) * PvGeMatrix3d::rotation(0.785, PvGeVector3d::kZAxis), false},
    };
    const PvGiClipBoundary square{.points = {{0, 0}, {1, 1}}};
    for (const auto& [placement, expected] : cases) {
        PvGiModelToViewProc stage;
        stage.pushClipBoundary(square);
        stage.pushModelTransform(placement);
        stage.pushClipBoundary(square);
        EXPECT_EQ(stage.isClippedOut(), expected);
    }
}

} // namespace
