// Placing and moving the camera and its viewport.

#include "kernel/gs/PvGsCamera.h"

#include "kernel/geometry/PvGeKeepsAxes.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kLeastPixels = 0.5;

/// Whether a point or vector moved by `change` is where it was: to the bit, so that no change is lost however far the
/// view is zoomed in. A tolerance of 1e-100 took the widening of a field 1e-99 across to the picture's margins for
/// none.
template <class Vector>
bool isUnchanged(const Vector& change)
{
    return change.isZeroLength(PvGeGlobals::zeroTolerance);
}

bool isSame(const PvGsDCRectDouble& a, const PvGsDCRectDouble& b, const PvGeTolerance& tolerance)
{
    return a.min.isEqualTo(b.min, tolerance) && a.max.isEqualTo(b.max, tolerance);
}
bool isSame(const PvGsDCRectDouble& a, const PvGsDCRectDouble& b)
{
    return isUnchanged(a.min - b.min) && isUnchanged(a.max - b.max);
}

bool isSideways(int rotation)
{
    return rotation == 90 || rotation == 270;
}

} // namespace

void PvGsCamera::setView(const PvGePoint3d& position, const PvGePoint3d& target, const PvGeVector3d& upVector,
                         double fieldWidth, double fieldHeight, PvGsProjection projection)
{
    const PvGeVector2d field(fieldWidth, fieldHeight);
    if (isUnchanged(position - m_position) && keeps(target, upVector, field, projection))
        return;
    place(position, target, position - target, upVector, field, projection);
}

void PvGsCamera::setViewAlong(const PvGePoint3d& target, const PvGeVector3d& toPosition, const PvGeVector3d& upVector,
                              double fieldWidth, double fieldHeight, PvGsProjection projection)
{
    const PvGeVector2d field(fieldWidth, fieldHeight);
    if (isUnchanged(toPosition - m_toPosition) && keeps(target, upVector, field, projection))
        return;
    place(target + toPosition, target, toPosition, upVector, field, projection);
}

bool PvGsCamera::keeps(const PvGePoint3d& target, const PvGeVector3d& upVector, const PvGeVector2d& field,
                       PvGsProjection projection) const
{
    return isUnchanged(target - m_target) && isUnchanged(upVector - m_upVector) && isUnchanged(field - m_field) &&
           projection == m_projection;
}

void PvGsCamera::place(const PvGePoint3d& position, const PvGePoint3d& target, const PvGeVector3d& toPosition,
                       const PvGeVector3d& upVector, const PvGeVector2d& field, PvGsProjection projection)
{
    m_position = position;
    m_target = target;
    m_upVector = upVector;
    m_toPosition = toPosition;
    m_eyeVector = toPosition;
    m_eyeDistance = m_eyeVector.normalizeGetLength();
    m_xAxis = upVector.crossProduct(m_eyeVector);
    m_field = field;
    m_fieldCentre = {};
    m_projection = projection;
    onCameraChanged();
}

PvGeVector2d PvGsCamera::rawField() const
{
    const PvGeVector2d asked = isSideways(rotation()) ? PvGeVector2d(m_field.y, m_field.x) : m_field;
    const double aspect = pixelAspect();
    if (asked.x > aspect * asked.y)
        return {asked.x, asked.x / aspect};
    return {aspect * asked.y, asked.y};
}

PvGeVector2d PvGsCamera::field() const
{
    const PvGeVector2d raw = rawField();
    return isSideways(rotation()) ? PvGeVector2d(raw.y, raw.x) : raw;
}

PvGeExtents2d PvGsCamera::viewportEyeCorners() const
{
    const PvGeVector2d half = field() / 2.0;
    const PvGePoint2d middle = PvGePoint2d::kOrigin + m_fieldCentre;
    return {middle - half, middle + half};
}

double PvGsCamera::focalLength() const
{
    return m_lensLength / kPvFrameDiagonal * rawField().length();
}

void PvGsCamera::dolly(const PvGeVector3d& offset)
{
    const PvGeVector3d inWorld = m_eyeToWorld * offset;
    m_position += inWorld;
    m_target += inWorld;
    onCameraChanged();
}

void PvGsCamera::roll(double angle)
{
    m_upVector.rotateBy(angle, m_eyeVector);
    m_xAxis.rotateBy(angle, m_eyeVector);
    onCameraChanged();
}

PvGeVector3d PvGsCamera::turn(double xAngle, double yAngle)
{
    PvGeVector3d toPosition = m_toPosition;
    if (toPosition.isZeroLength())
        toPosition = m_eyeVector * m_eyeDistance;

    toPosition.rotateBy(xAngle, m_xAxis);
    m_upVector.rotateBy(xAngle, m_xAxis);
    toPosition.rotateBy(yAngle, m_upVector);

    m_toPosition = toPosition;
    m_eyeVector = toPosition;
    m_eyeDistance = m_eyeVector.normalizeGetLength();
    m_xAxis = m_upVector.crossProduct(m_eyeVector);
    return toPosition;
}

void PvGsCamera::pan(double xAngle, double yAngle)
{
    if (xAngle == 0.0 && yAngle == 0.0)
        return;
    m_target = m_position - turn(xAngle, yAngle);
    onCameraChanged();
}

void PvGsCamera::orbit(double xAngle, double yAngle)
{
    if (xAngle == 0.0 && yAngle == 0.0)
        return;
    m_position = m_target + turn(xAngle, yAngle);
    onCameraChanged();
}

void PvGsCamera::zoom(double factor)
{
    if (!(factor > 0.0))
        return;
    if (isPerspective())
        zoomPerspective(factor);
    else
        m_field /= factor;
    onCameraChanged();
}

/// Closes in on the target until the lens would touch it, and from there on pushes the target ahead.
void PvGsCamera::zoomPerspective(double factor)
{
    const double distance = std::max(m_position.distanceTo(m_target), focalLength() + m_lensLength);
    if (factor * m_lensLength > distance) {
        m_target -= m_eyeVector * ((factor - 1.0) * distance);
        m_eyeDistance = distance;
    } else {
        m_field /= factor;
        m_eyeDistance = distance / factor;
    }
    m_toPosition = m_eyeVector * m_eyeDistance;
    m_position = m_target + m_toPosition;
}

PvGiFrontAndBackClip PvGsCamera::frontAndBackClip() const
{
    return {m_isFrontClipped ? std::optional(m_frontClip) : std::nullopt,
            m_isBackClipped ? std::optional(m_backClip) : std::nullopt};
}

bool PvGsCamera::clipsAllDepth() const
{
    // Depths closer than this count as one.
    constexpr double kDepthTolerance = 1e-12;
    if (!m_isBackClipped)
        return false;
    std::optional<double> front = m_isFrontClipped ? std::optional(m_frontClip) : std::nullopt;
    if (isPerspective())
        front = std::min(front.value_or(focalLength()), focalLength());
    return front && !(m_backClip < *front - kDepthTolerance);
}

void PvGsCamera::setViewport(const PvGePoint2d& lowerLeft, const PvGePoint2d& upperRight)
{
    if (isSame(m_viewport, {lowerLeft, upperRight}))
        return;
    m_viewport = {lowerLeft, upperRight};
    onViewportChanged();
}

void PvGsCamera::setScreenRect(const PvGsDCRectDouble& rect)
{
    if (isSame(m_screenRect, rect, PvGeGlobals::tolerance))
        return;
    m_screenRect = rect;
    onViewportChanged();
}

void PvGsCamera::fitToDevice(const PvGsDCRect& deviceRect)
{
    m_isXInverted = deviceRect.max.x < deviceRect.min.x;
    m_isYInverted = deviceRect.max.y < deviceRect.min.y;
    m_screenRect = PvGsDCRectDouble::from(deviceRect);
    onViewportChanged();
}

int PvGsCamera::rotation() const
{
    const PvGeVector2d size = m_screenRect.size();
    const bool xAgrees = (size.x > 0.0) != m_isXInverted;
    const bool yAgrees = (size.y > 0.0) != m_isYInverted;
    if (xAgrees)
        return yAgrees ? 0 : 270;
    return yAgrees ? 90 : 180;
}

PvGeVector2d PvGsCamera::viewportPixels() const
{
    const PvGeVector2d fraction = m_viewport.size();
    const PvGeVector2d screen = m_screenRect.size();
    return {std::abs(fraction.x * screen.x), std::abs(fraction.y * screen.y)};
}

double PvGsCamera::pixelAspect() const
{
    const PvGeVector2d pixels = viewportPixels();
    return std::max(pixels.x, kLeastPixels) / std::max(pixels.y, kLeastPixels);
}

void PvGsCamera::setViewportClipRegion(PvArray<PvGeRing> contours)
{
    change(m_clipRegion, std::move(contours));
}

bool PvGsCamera::pointInViewport(const PvGePoint2d& devicePoint) const
{
    if (m_clipRegion.empty()) {
        const auto box = PvGsDCRectDouble::from(viewportDeviceCorners().rounded().normalized());
        return PvGeExtents2d(box.min, box.max).contains(devicePoint);
    }

    bool isInside = false;
    for (const PvGeRing& contour : m_clipRegion)
        isInside ^= pvgePointInPolygon(devicePoint, contour) != PvGeContainment::Outside;
    return isInside;
}

void PvGsCamera::setViewExtents(const PvGeExtents3d& extents, const PvGePoint3d& origin)
{
    m_extentsFromOrigin = extents;
    m_extentsOrigin = origin;
    m_viewExtents = extents;
    if ((origin.x != 0 || origin.y != 0 || origin.z != 0) && extents.isValidExtents())
        m_viewExtents.set(extents.minPoint() + origin.asVector(), extents.maxPoint() + origin.asVector());
    m_extentsInEyeChange.reset();
    m_depthInView.reset();
    m_worldToDevice.reset();
}

std::optional<PvGeExtents2d> PvGsCamera::depthWindow() const
{
    const PvGeExtents2d field = viewportEyeCorners();
    const PvGeVector2d size = field.maxPoint() - field.minPoint();
    const PvGeVector2d grown(fieldSize(), fieldSize());
    if (!(size.x >= 0.0 && size.y >= 0.0 && std::isfinite(fieldSize())))
        return std::nullopt;
    return PvGeExtents2d(field.minPoint() - grown, field.maxPoint() + grown);
}

std::optional<double> PvGsCamera::depthWindowFocalLength() const
{
    return isPerspective() ? std::optional(focalLength()) : std::nullopt;
}

void PvGsCamera::setDepthInView(const std::optional<PvGsDepthRange>& depth)
{
    m_depthInView = depth;
    m_depthInViewChange = m_changeCount;
    m_worldToDevice.reset();
}

bool PvGsCamera::keepsWorldAxes() const
{
    return pvGeKeepsAxes(m_eyeToWorld);
}

void PvGsCamera::setViewExtentsInEye(const PvGeExtents3d& inEye)
{
    // Far out, the world box too is measured from the eye's origin, and keeps the digits of its size.
    PvGeMatrix3d toWorld = m_eyeToWorld;
    if (isFarFromOrigin())
        toWorld.setTranslation({});
    PvGeExtents3d world = inEye;
    world.transformBy(toWorld);
    setViewExtents(world, eyeOrigin());
    m_extentsInEye = inEye;
    m_extentsInEyeChange = m_changeCount;
}

std::optional<PvGeExtents3d> PvGsCamera::extentsMeasuredInEye() const
{
    if (m_extentsInEyeChange != m_changeCount)
        return std::nullopt;
    return m_extentsInEye;
}

void PvGsCamera::copyCamera(const PvGsCamera& source)
{
    const PvGeExtents3d ownExtents = m_viewExtents, ownFromOrigin = m_extentsFromOrigin, ownInEye = m_extentsInEye;
    const std::optional<PvGsDepthRange> ownDepthInView = m_depthInView;
    const std::uint64_t ownDepthInViewChange = m_depthInViewChange;
    const PvGePoint3d ownOrigin = m_extentsOrigin;
    const std::optional<std::uint64_t> ownInEyeChange = m_extentsInEyeChange;
    const std::uint64_t ownChanges = m_changeCount;
    PvGsCamera::operator=(source);
    m_viewExtents = ownExtents;
    m_extentsFromOrigin = ownFromOrigin;
    m_extentsOrigin = ownOrigin;
    m_extentsInEye = ownInEye;
    m_extentsInEyeChange = ownInEyeChange;
    m_depthInView = ownDepthInView;
    m_depthInViewChange = ownDepthInViewChange;
    m_changeCount = ownChanges;
    onViewportChanged();
}

void PvGsCamera::onProjectionChanged()
{
    ++m_changeCount;
    m_worldToDevice.reset();
    invalidate();
}

void PvGsCamera::onViewportChanged()
{
    ++m_changeCount;
    m_worldToDevice.reset();
    onWorldToEyeChanged();
    invalidate();
}

void PvGsCamera::onCameraChanged()
{
    m_eyeToWorld.setCoordSystem(m_target, m_xAxis, m_upVector, m_eyeVector);
    m_worldToEye.reset();
    onViewportChanged();
}
