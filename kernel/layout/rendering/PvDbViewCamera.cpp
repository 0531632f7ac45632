#include "kernel/layout/rendering/PvDbViewCamera.h"

#include "kernel/gs/PvGsView.h"
#include "kernel/layout/rendering/PvAbstractViewPE.h"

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
    content.setView(target + direction, target, upVector, fieldWidth, fieldHeight,
                    isPerspective ? PvGsProjection::Perspective : PvGsProjection::Parallel);
    const std::optional<PvGeBoundBlock3d> extents = measure ? measure(content) : content.viewExtents();
    if (!extents) {
        // What lies in one point, the measure's pass has left in the view: it is looked at in the field it had.
        const PvGeExtents3d& drawn = content.cachedViewExtents();
        if (!drawn.isValidExtents())
            return false;
        target = drawn.minPoint();
        return true;
    }
    const PvGePoint3d low = extents->minPoint(), high = extents->maxPoint();
    PvGePoint3d middle = low + (high - low) / 2;
    target = middle.transformBy(content.eyeToWorldMatrix());
    fieldWidth = std::abs(high.x - low.x);
    fieldHeight = std::abs(high.y - low.y);
    return true;
}
