#include "kernel/layout/rendering/PvDbViewCamera.h"

#include "kernel/db/tables/views/PvViInfo.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/gs/PvGsView.h"

namespace {

/// A centre offset smaller than this is no pan.
constexpr double kNoOffset = 1e-10;

bool isPan(const PvGePoint2d& offset)
{
    return std::abs(offset.x) > kNoOffset || std::abs(offset.y) > kNoOffset;
}

} // namespace

PvGeVector3d pvViewUpVector(const PvGeVector3d& direction, double twist)
{
    const PvGeVector3d axis = direction.normal();
    PvGeVector3d up = PvGeMatrix3d::planeToWorld(axis).getCsYAxis();
    return up.rotateBy(-twist, axis);
}

PvDbViewCamera PvDbViewCamera::of(const PvViInfo& view, double fieldWidth, bool isPerspective)
{
    PvDbViewCamera camera;
    camera.direction = view.viewDirection;
    camera.upVector = pvViewUpVector(view.viewDirection, view.twistAngle);
    camera.target = view.viewTarget;
    if (isPan(view.viewCenter)) {
        const PvGeVector3d xAxis = camera.upVector.crossProduct(camera.direction).normal();
        camera.target += xAxis * view.viewCenter.x + camera.upVector * view.viewCenter.y;
    }
    camera.fieldWidth = fieldWidth;
    camera.fieldHeight = view.viewHeight;
    camera.isPerspective = isPerspective;
    camera.lensLength = view.lensLength;
    camera.renderMode = view.renderMode;
    return camera;
}

void PvDbViewCamera::applyTo(PvGsView& view) const
{
    view.setView(target + direction, target, upVector, fieldWidth, fieldHeight,
                 isPerspective ? PvGsProjection::Perspective : PvGsProjection::Parallel);
    view.setLensLength(lensLength);
    view.setMode(renderMode);
}
