#include "kernel/layout/rendering/PvDbViewCamera.h"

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

void PvDbViewCamera::applyTo(PvGsView& view) const
{
    view.setView(target + direction, target, upVector, fieldWidth, fieldHeight,
                 isPerspective ? PvGsProjection::Perspective : PvGsProjection::Parallel);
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
    content.setView(target + direction, target, upVector, fieldWidth, fieldHeight,
                    isPerspective ? PvGsProjection::Perspective : PvGsProjection::Parallel);
    return measure ? measure(content) : content.viewExtents();
}

void PvDbViewCamera::lookAt(const PvGeBoundBlock3d& extents, const PvGsView& content)
{
    const PvGePoint3d low = extents.minPoint(), high = extents.maxPoint();
    PvGePoint3d middle = low + (high - low) / 2;
    target = middle.transformBy(content.eyeToWorldMatrix());
    fieldWidth = std::abs(high.x - low.x);
    fieldHeight = std::abs(high.y - low.y);
}

bool PvDbViewCamera::isFarFromEye(const PvGeBoundBlock3d& extents)
{
    const PvGePoint3d low = extents.minPoint(), high = extents.maxPoint();
    const PvGeVector3d size = high - low;
    const double reach = std::max({std::abs(low.x), std::abs(low.y), std::abs(high.x), std::abs(high.y)});
    return reach > PvGsCamera::kFarFromOriginFields * std::max(std::abs(size.x), std::abs(size.y));
}
