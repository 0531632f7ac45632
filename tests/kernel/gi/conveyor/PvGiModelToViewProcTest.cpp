#include "kernel/gi/conveyor/PvGiModelToViewProc.h"

#include "kernel/gi/PvGiClipBoundary.h"
#include "kernel/runtime/PvError.h"
#include "tests/kernel/gi/ExactOffset.h"
#include "tests/kernel/gi/SimplifiedGeometry.h"

#include <gtest/gtest.h>

#include <functional>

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

/// A pop gives back the transform below under the boundaries that stand at the pop, whichever stood when that transform
/// was pushed: the boundary that a block pushed, the unit square of its space, which lies at (10, 0) twice as large,
/// still cuts what is drawn about the block once the block's own scale is popped, and cuts nothing once it is popped.
TEST(PvGiModelToViewProc, APopGivesBackTheTransformBelowUnderTheBoundariesThatStand)
{
    using Points = std::vector<PvGePoint3d>;
    const Points across{{-10, 0.5, 0}, {10, 0.5, 0}};
    const struct {
        const char* name;
        bool popsBoundaryFirst;
        Points drawn;
    } cases[] = {
        {"with the boundary", false, {{10, 0.5, 0}, {12, 0.5, 0}}},
        {"after it", true, {{0, 0.5, 0}, {20, 0.5, 0}}},
    };
    for (const auto& test : cases) {
        SimplifiedGeometry device;
        device.draw.pushModelTransform(PvGeMatrix3d::translation({10, 0, 0}) * PvGeMatrix3d::scaling(2.0));
        device.draw.pushModelTransform(PvGeMatrix3d::scaling(0.5));
        device.draw.polyline(across);
        device.draw.pushModelTransform(PvGeMatrix3d::scaling(2.0));
        device.draw.pushClipBoundary({.points = {{0, 0}, {1, 1}}});
        if (test.popsBoundaryFirst)
            device.draw.popClipBoundary();
        device.draw.popModelTransform();
        device.lines.clear();
        device.draw.polyline(across);
        ASSERT_EQ(device.lines.size(), 1u) << test.name;
        EXPECT_EQ(device.lines[0].points, test.drawn) << test.name;
    }
}

/// A vectorizer's stage gives its model input each transform only when a primitive comes: through a nest of turned,
/// scaled, mirrored and far transforms, boundaries and a view that moves between them, with lines drawn at some depths
/// and none at others, it answers the matrices and draws the points of a stage that takes each transform at once, to
/// the last bit.
TEST(PvGiModelToViewProc, AStageThatTakesEachTransformAsItIsDrawnDrawsAsOneThatTakesItAtOnce)
{
    using Matrix = PvGeMatrix3d;
    using Points = std::vector<PvGePoint3d>;
    SimplifiedGeometry onDemand;
    SimplifiedGeometry atOnce;
    atOnce.draw.modelToView().setSettlesModelSideOnDemand(false);
    const Points across{{-3, 0.25, 1}, {7, 0.5, -2}, {1e-3, 9, 4}};
    const Matrix turned = Matrix::rotation(0.7, PvGeVector3d(1, 2, 3).normal(), {4, -1, 2});
    const Matrix far = Matrix::translation({3e9, -7e8, 12}) * Matrix::scaling(PvGeScale3d(2, 0.5, 1));
    const Matrix mirrored = Matrix::mirroring(PvGePlane({1, 1, 0}, PvGeVector3d(1, -1, 0.5)));
    const PvGiClipBoundary square{.points = {{-5, -5}, {5, 5}}};
    const std::function<void(PvGiBaseVectorizer&)> steps[] = {
        [&](PvGiBaseVectorizer& draw) { draw.pushModelTransform(turned); },
        [&](PvGiBaseVectorizer& draw) { draw.pushModelTransform(far); },
        [&](PvGiBaseVectorizer& draw) { draw.polyline(across); },
        [&](PvGiBaseVectorizer& draw) { draw.pushModelTransform(mirrored); },
        [&](PvGiBaseVectorizer& draw) { draw.popModelTransform(); },
        [&](PvGiBaseVectorizer& draw) { draw.pushModelTransform(mirrored * turned); },
        [&](PvGiBaseVectorizer& draw) {
            static_cast<SimplifiedGeometry::Vectorizer&>(draw).modelToView().setWorldToEyeMatrix(
                Matrix::rotation(0.3, PvGeVector3d::kXAxis), {3e9, -7e8, 0});
        },
        [&](PvGiBaseVectorizer& draw) { draw.polyline(across); },
        [&](PvGiBaseVectorizer& draw) { draw.pushClipBoundary(square); },
        [&](PvGiBaseVectorizer& draw) { draw.pushModelTransform(Matrix::scaling(0.25)); },
        [&](PvGiBaseVectorizer& draw) { draw.polyline(across); },
        [&](PvGiBaseVectorizer& draw) { draw.popModelTransform(); },
        [&](PvGiBaseVectorizer& draw) { draw.popClipBoundary(); },
        [&](PvGiBaseVectorizer& draw) { draw.popModelTransform(); },
        [&](PvGiBaseVectorizer& draw) { draw.polyline(across); },
        [&](PvGiBaseVectorizer& draw) { draw.popModelTransform(); },
        [&](PvGiBaseVectorizer& draw) { draw.popModelTransform(); },
        [&](PvGiBaseVectorizer& draw) { draw.polyline(across); },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << "step " << &step - steps);
        step(onDemand.draw);
        step(atOnce.draw);
        const PvGiModelToViewProc& lazy = onDemand.draw.modelToView();
        const PvGiModelToViewProc& eager = atOnce.draw.modelToView();
        EXPECT_EQ(lazy.modelToWorldMatrix(), eager.modelToWorldMatrix());
        EXPECT_EQ(lazy.modelToEyeMatrix(), eager.modelToEyeMatrix());
        EXPECT_EQ(lazy.eyeToModelMatrix(), eager.eyeToModelMatrix());
        EXPECT_EQ(lazy.modelToEyeFromEyeOrigin(), eager.modelToEyeFromEyeOrigin());
    }
    ASSERT_EQ(onDemand.lines.size(), atOnce.lines.size());
    EXPECT_GE(atOnce.lines.size(), 4u) << "the lines inside the boundary are drawn";
    for (std::size_t line = 0; line < atOnce.lines.size(); ++line)
        EXPECT_EQ(onDemand.lines[line].points, atOnce.lines[line].points) << "line " << line;
}

/// A plane turned from the world's, and a place far out in it, pushed one after the other: a model point measured
/// from the model's point at a far eye origin arrives at its exact distance from that origin, where the product's
/// far placement, a world point, lies apart from the exact one by its rounding, 1.2e15 out as much as an eighth of
/// a unit. The exact distances come from the plane's axes in long double, whose 64 bits keep them to a
/// ten-thousandth there.
TEST(PvGiModelToViewProc, AFarPlacementInATurnedPlaneKeepsItsRounding)
{
    constexpr double kTolerance = 1e-3;
    constexpr double kFar = 1234567890123456.25;
    const PvGePoint3d inPlane(kFar + 0.25, -kFar + 0.25, 0.75 * kFar);
    for (const PvGeVector3d& normal : {PvGeVector3d(0.6, 0, 0.8), PvGeVector3d(1, -2, 3).normal()}) {
        const PvGeMatrix3d planeToWorld = PvGeMatrix3d::planeToWorld(normal);
        const auto exactlyFrom = [&](const PvGePoint3d& point, const PvGePoint3d& origin) {
            return exactOffsetOf(planeToWorld, point, origin);
        };
        // The eye's origin: the world point nearest the plane's point.
        const PvGePoint3d eyeOrigin = PvGePoint3d::kOrigin + exactlyFrom(inPlane, PvGePoint3d::kOrigin);
        PvGiModelToViewProc stage;
        stage.setWorldToEyeMatrix(PvGeMatrix3d(), eyeOrigin);
        stage.pushModelTransform(planeToWorld);
        stage.pushModelTransform(PvGeMatrix3d::translation(inPlane.asVector()));
        const auto& [toEye, modelOrigin] = stage.modelToEyeFromEyeOrigin();
        for (const PvGePoint3d& point :
             {PvGePoint3d(0, 0, 0), PvGePoint3d(2.75, -1.75, 0), PvGePoint3d(-2.25, 1.5, 0)}) {
            const PvGeVector3d expected = exactlyFrom(inPlane + point.asVector(), eyeOrigin);
            const PvGePoint3d arrived = toEye * (point - modelOrigin.asVector());
            EXPECT_NEAR(arrived.x, expected.x, kTolerance);
            EXPECT_NEAR(arrived.y, expected.y, kTolerance);
            EXPECT_NEAR(arrived.z, expected.z, kTolerance);
        }
    }
}

} // namespace
