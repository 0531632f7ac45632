#include "kernel/layout/rendering/PvDbViewCamera.h"

#include "kernel/geometry/PvGeAccurateSum.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/layout/rendering/PvAbstractViewPE.h"

#include <algorithm>
#include <cmath>

PvDbViewCamera PvDbViewCamera::of(const PvRxObject& view)
{
    const PvAbstractViewPE& protocol = PvAbstractViewPE::of(view);
    PvDbViewCamera camera;
    camera.target = protocol.target(view);
    camera.direction = protocol.direction(view);
    camera.upVector = protocol.upVector(view);
    camera.fieldWidth = protocol.fieldWidth(view);
    camera.fieldHeight = protocol.fieldHeight(view);
    camera.isPerspective = protocol.isPerspective(view);
    camera.lensLength = protocol.lensLength(view);
    camera.renderMode = protocol.renderMode(view);
    return camera;
}

void PvDbViewCamera::setViewOf(PvGsView& view) const
{
    view.setViewAlong(target, direction, upVector, fieldWidth, fieldHeight,
                      isPerspective ? PvGsProjection::Perspective : PvGsProjection::Parallel);
    view.setFieldCentre(fieldCentre);
}

bool PvDbViewCamera::isFarFromOrigin() const
{
    return PvGsCamera::isFarFromOrigin(target, fieldWidth, fieldHeight);
}

void PvDbViewCamera::moveIntoPlaneOf(const PvGePoint3d& point)
{
    // As long as the eye is far from the target: in a view a trillionth across, that small.
    const PvGeVector3d sight = direction.normal(PvGeTolerance(kPvTiny));
    const double toward = -sight.dotProduct(target - point);
    if (isPerspective && !keepsEyeOnMove(toward))
        return;
    const PvGeVector3d rest = pvGeMoveAlong(target, sight, toward);
    if (isFarFromOrigin()) {
        const PvGeVector3d xAxis = upVector.crossProduct(sight).normal();
        fieldCentre += {rest.dotProduct(xAxis), rest.dotProduct(upVector)};
    }
}

void PvDbViewCamera::applyTo(PvGsView& view) const
{
    setViewOf(view);
    view.setLensLength(lensLength);
    view.setMode(renderMode);
}

bool PvDbViewCamera::fitTo(PvGsView& content, const PvViewMeasure& measure)
{
    const std::optional<PvGeBoundBlock3d> extents = measureIn(content, measure);
    if (!extents) {
        // What lies in one point, the measure's pass has left in the view: it is looked at in the field it had.
        const PvGeExtents3d& drawn = content.cachedViewExtents();
        if (!drawn.isValidExtents())
            return false;
        target = drawn.minPoint();
        fieldCentre = {};
        // A drawing smaller than the last place of the target it was measured from, as one a hundred-trillionth across
        // seen from a unit away is, measures as one point there, and as a box from a target of its own.
        if (const std::optional<PvGeBoundBlock3d> again = measureIn(content, measure))
            lookAt(*again, content);
        return true;
    }
    lookAt(*extents, content);
    // A box measured far from the eye's origin has lost the digits of its size and middle to that distance: about
    // the target that it gave, where the view measures from the target, they are kept.
    if (isFarFromEye(*extents)) {
        if (const std::optional<PvGeBoundBlock3d> again = measureIn(content, measure))
            lookAt(*again, content);
    }
    return true;
}

std::optional<PvGeBoundBlock3d> PvDbViewCamera::measureIn(PvGsView& content, const PvViewMeasure& measure) const
{
    setViewOf(content);
    return measure ? measure(content) : content.viewExtents();
}

bool PvDbViewCamera::keepsEyeOnMove(double toward)
{
    // The eye lies a focal length from the target, which the lens takes from the field's diagonal.
    const double distance = lensLength / kPvFrameDiagonal * std::hypot(fieldWidth, fieldHeight);
    const double moved = distance - toward;
    if (!(moved > 0))
        return false;
    fieldWidth *= moved / distance;
    fieldHeight *= moved / distance;
    return true;
}

void PvDbViewCamera::lookAt(const PvGeBoundBlock3d& extents, const PvGsView& content)
{
    if (isPerspective) {
        lookInPerspectiveAt(extents, content);
        return;
    }
    const PvGePoint3d low = extents.minPoint(), high = extents.maxPoint();
    aimAt(low + (high - low) / 2, content);
    fieldWidth = std::abs(high.x - low.x);
    fieldHeight = std::abs(high.y - low.y);
}

void PvDbViewCamera::lookInPerspectiveAt(const PvGeBoundBlock3d& extents, const PvGsView& content)
{
    const PvPerspectiveFit fit = pvFitPerspective(extents, lensLength, fieldWidth, fieldHeight);
    // The target stays in the plane across the line of sight that it was measured from, as long as the eye lies before
    // that plane; else it goes to the plane through the middle of the box's depth, which lies before the eye.
    const double depth = fit.eye.z > 0 ? 0.0 : (extents.minPoint().z + extents.maxPoint().z) / 2;
    const double distance = fit.eye.z - depth;
    if (!(distance > 0 && fit.focalLength > 0))
        return;
    aimAt({fit.eye.x, fit.eye.y, depth}, content);
    fieldWidth = fit.field.x * distance / fit.focalLength;
    fieldHeight = fit.field.y * distance / fit.focalLength;
}

void PvDbViewCamera::aimAt(const PvGePoint3d& middle, const PvGsView& content)
{
    fieldCentre = {};
    if (content.isFarFromOrigin()) {
        // Far out, a world point holds the middle to half its last place: the target is the one nearest it, and the
        // rest goes to the centre of the field, which in perspective moves the eye across the line of sight with it.
        const PvGeVector3d fromTarget = content.eyeToWorldMatrix() * (middle - PvGePoint3d::kOrigin);
        target = content.target();
        const PvGeVector3d rest = pvGeMoveAlong(target, fromTarget, 1.0);
        fieldCentre = {rest.dotProduct(content.xAxis()), rest.dotProduct(content.upVector())};
    } else {
        target = PvGePoint3d(middle).transformBy(content.eyeToWorldMatrix());
    }
}

bool PvDbViewCamera::isFarFromEye(const PvGeBoundBlock3d& extents)
{
    const PvGePoint3d low = extents.minPoint(), high = extents.maxPoint();
    const PvGeVector3d size = high - low;
    // Across the line of sight or along it: the turn into the eye takes the digits of its depth to its other axes.
    const double reach = std::max(
        {std::abs(low.x), std::abs(low.y), std::abs(low.z), std::abs(high.x), std::abs(high.y), std::abs(high.z)});
    return reach > PvGsCamera::kFarFromOriginFields * std::max(std::abs(size.x), std::abs(size.y));
}
