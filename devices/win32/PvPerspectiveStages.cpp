#include "devices/win32/PvPerspectiveStages.h"

#include "devices/win32/PvFramebufferBox.h"
#include "devices/win32/PvGuardBox.h"
#include "kernel/gs/PvGsDevice.h"
#include "kernel/gs/PvGsView.h"

#include <cmath>
#include <utility>

namespace {

/// What lies nearer the eye than this share of the focal length, the distance from the eye to the target, is cut
/// away: it would be projected towards infinity.
constexpr double kNearestShareOfFocalLength = 0.1;

} // namespace

void PvPerspectiveStages::insertBetween(PvGiConveyorOutput& source, PvGiGeometrySimplifier& destination,
                                        PvGiConveyorContext& context, const PvGiDeviation& deviation,
                                        const PvGsView& view)
{
    remove(source);
    source.setDestGeometry(destination);
    m_destination = &destination;
    // Eye space has the target at its origin and the eye at the focal length along z; the clipping planes lie at
    // their distances from the target.
    PvGiFrontAndBackClip planes = view.frontAndBackClip();
    m_isPerspective = view.isPerspective();
    if (m_isPerspective) {
        const double nearest = view.focalLength() * (1.0 - kNearestShareOfFocalLength);
        planes.front = std::min(planes.front.value_or(nearest), nearest);
    }
    if (!planes.front && !planes.back)
        return;
    m_beforeTheEye.setBoundary({}, planes.back, planes.front);
    m_beforeTheEye.setDeviation(deviation);
    // A curve that crosses a plane is sampled to be cut, as finely as the view asks where it shows.
    const std::optional<PvGiSamplingWindow> window = pvViewSamplingWindow(view);
    m_beforeTheEye.setSamplingWindow(window);
    setDrawContext(context);
    if (m_isPerspective) {
        m_preprocessor.setDeviation(deviation);
        m_preprocessor.setSamplingWindow(window);
        m_preprocessor.drawTextsFor(&destination);
        m_preprocessor.enable(true);
        m_projection.setTransform(view.perspectiveMatrix());
        m_projection.setDestGeometry(destination);
        m_preprocessor.setDestGeometry(m_projection);
        m_beforeTheEye.setDestGeometry(m_preprocessor);
    } else {
        m_beforeTheEye.setDestGeometry(destination);
    }
    m_beforeTheEye.addSourceNode(source);
    m_isInserted = true;
}

void PvPerspectiveStages::setDrawContext(PvGiConveyorContext& context)
{
    m_beforeTheEye.setDrawContext(&context);
    m_preprocessor.setDrawContext(&context);
}

void PvPerspectiveStages::remove(PvGiConveyorOutput& source)
{
    if (!m_isInserted)
        return;
    if (!std::exchange(m_isBypassed, false))
        m_beforeTheEye.removeSourceNode(source);
    m_isInserted = false;
}

void PvPerspectiveStages::bypass(PvGiConveyorOutput& source)
{
    if (!m_isInserted || m_isBypassed)
        return;
    m_beforeTheEye.removeSourceNode(source);
    source.setDestGeometry(*m_destination);
    m_isBypassed = true;
}

void PvPerspectiveStages::rejoin(PvGiConveyorOutput& source)
{
    if (!std::exchange(m_isBypassed, false))
        return;
    m_beforeTheEye.addSourceNode(source);
}

PvGeMatrix3d PvPerspectiveStages::projectedToScreenMatrix(const PvGsView& view)
{
    // The perspective acts on depth alone, so it can be taken off the end where it was applied first.
    PvGeMatrix3d projected = view.eyeToScreenMatrix();
    if (view.isPerspective())
        projected = projected * view.perspectiveMatrix().inverse();
    return projected;
}

std::optional<PvGiSamplingWindow> pvViewSamplingWindow(const PvGsView& view)
{
    const PvGsDevice* const device = view.device();
    if (!device)
        return std::nullopt;
    const std::optional<PvGeExtents2d> picture =
        pvPictureInEye(pvDeviceToFramebufferMatrix(device->deviceRect(), device->width(), device->height()) *
                           PvPerspectiveStages::projectedToScreenMatrix(view),
                       device->width(), device->height());
    if (!picture)
        return std::nullopt;
    if (!view.isPerspective())
        return PvGiSamplingWindow{.inTargetPlane = *picture};
    const double focalLength = view.focalLength();
    if (!(focalLength > 0.0 && std::isfinite(focalLength)))
        return std::nullopt;
    return PvGiSamplingWindow{.inTargetPlane = *picture, .focalLength = focalLength};
}
