// Where the projection of a camera whose device keeps depth places a scene in the depth buffer.
#include "kernel/gs/PvGsCamera.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class DepthCamera final : public PvGsCamera
{
public:
    void invalidate() override {}
    /// As OpenGL's.
    std::optional<PvGsDepthRange> depthRange() const override { return PvGsDepthRange{.farZ = -1e20, .nearZ = 1e20}; }
};

/// The depth in the buffer, 0 nearest and 1 farthest, at which the projection places a point of the eye.
double bufferDepth(const PvGsCamera& camera, const PvGePoint3d& eyePoint)
{
    return (camera.projectionMatrix() * eyePoint).z;
}

struct SceneDepths {
    double nearest;
    double farthest;
};

/// A box 3.5 units a side about the origin, scaled, seen from a corner in a field of 6 units a side scaled alike: the
/// depths of its corners nearest the eye and farthest from it.
SceneDepths depthsOfBoxScaledBy(double scale, PvGsProjection projection, bool measuresDepthInView)
{
    DepthCamera camera;
    const PvGeVector3d toEye(1, -2, 3);
    camera.setViewAlong(PvGePoint3d::kOrigin, toEye * scale, PvGeVector3d(2, 1, 0).normal(), 6 * scale, 6 * scale,
                        projection);
    const PvGeVector3d corner(1.75 * scale, 1.75 * scale, 1.75 * scale);
    camera.setViewExtents({PvGePoint3d::kOrigin - corner, PvGePoint3d::kOrigin + corner});
    // The corners nearest the eye and farthest from it lie on the line of sight.
    const double reach = 1.75 * scale * (1 + 2 + 3) / toEye.length();
    if (measuresDepthInView)
        camera.setDepthInView(PvGsDepthRange{.farZ = -reach, .nearZ = reach});
    return {bufferDepth(camera, {0, 0, reach}), bufferDepth(camera, {0, 0, -reach})};
}

} // namespace

/// A scene scaled by any factor lies in the depth buffer at the depths of the scene at a unit's scale, well within it,
/// in parallel and in perspective: a margin of one unit before and behind every scene took a scene a millionth of a
/// unit across to a third of the buffer and one a billion units across to within a ten-billionth of its ends, and the
/// same drawing, scaled, rounded to other depths at every scale.
TEST(PvGsCameraDepth, AScaledSceneLiesAtTheDepthsOfTheSceneAtAUnitsScale)
{
    constexpr double kScales[] = {1e-9, 1e-6, 1.0 / (1 << 20), 1 << 20, 1e6, 1e9};
    for (const PvGsProjection projection : {PvGsProjection::Parallel, PvGsProjection::Perspective}) {
        for (const bool measuresDepthInView : {false, true}) {
            const SceneDepths atUnit = depthsOfBoxScaledBy(1, projection, measuresDepthInView);
            EXPECT_GT(atUnit.nearest, 0.01);
            EXPECT_LT(atUnit.farthest, 0.99);
            EXPECT_LT(atUnit.nearest, atUnit.farthest);
            for (const double scale : kScales) {
                SCOPED_TRACE(testing::Message()
                             << "scaled by " << scale << (measuresDepthInView ? ", in view" : "")
                             << (projection == PvGsProjection::Perspective ? ", in perspective" : ""));
                const SceneDepths scaled = depthsOfBoxScaledBy(scale, projection, measuresDepthInView);
                EXPECT_NEAR(scaled.nearest, atUnit.nearest, 1e-9);
                EXPECT_NEAR(scaled.farthest, atUnit.farthest, 1e-9);
            }
        }
    }
}
