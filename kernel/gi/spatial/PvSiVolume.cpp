#include "kernel/gi/spatial/PvSiVolume.h"

#include <cmath>

namespace {

/// Side edges shorter than this are no edges: the plane through them is switched off.
constexpr PvGeTolerance kEdgeTolerance(1e-100);
/// The side planes stand no nearer to the apex than this, so that a front plane at the apex still gives them room.
constexpr double kMinSideDistance = 1;

double extentAt(const PvSiVolume::Extent& angle, double distance)
{
    return angle.isRatio ? 1 : 2 * std::tan(angle.value / 2) * distance;
}

} // namespace

PvSiVolume::PvSiVolume(const PvGePoint3d& apex, const PvGeVector3d& direction, const PvGeVector3d& yAxis,
                       const PvGeVector3d& xAxis, Extent width, Extent height, bool frontOn, double frontDistance,
                       bool backOn, double backDistance)
{
    const PvGeVector3d d = direction.normal();
    const PvGeVector3d y = yAxis.normal();
    const PvGeVector3d x = xAxis.normal();
    const double distance = frontDistance > kMinSideDistance ? frontDistance : kMinSideDistance;

    double w = extentAt(width, distance);
    double h = extentAt(height, distance);
    if (width.isRatio)
        w = width.value * h;
    if (height.isRatio)
        h = w / height.value;

    const PvGePoint3d centre = apex + distance * d;
    const std::array<PvGePoint3d, 4> corners = {
        centre - (w / 2) * x - (h / 2) * y,
        centre + (w / 2) * x - (h / 2) * y,
        centre + (w / 2) * x + (h / 2) * y,
        centre - (w / 2) * x + (h / 2) * y,
    };
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const PvGeVector3d toApex = apex - corners[i];
        const PvGeVector3d alongEdge = corners[(i + 1) % corners.size()] - corners[i];
        if (toApex.isZeroLength(kEdgeTolerance) || alongEdge.isZeroLength(kEdgeTolerance))
            continue;
        setPlane(i, corners[i], toApex.normal(kEdgeTolerance).crossProduct(alongEdge.normal(kEdgeTolerance)));
    }

    if (frontOn)
        setPlane(kFront, apex + frontDistance * d, d);
    if (backOn)
        setPlane(kBack, apex + backDistance * d, -d);
    m_planeCount = backOn ? 6 : frontOn ? 5 : 4;
}

void PvSiVolume::setPlane(std::size_t slot, const PvGePoint3d& point, const PvGeVector3d& normal)
{
    Plane& plane = m_planes[slot];
    plane.point = point;
    plane.normal = normal.normal();
    plane.d = -plane.normal.dotProduct(point.asVector());
    m_active[slot] = true;
}

template <bool farthest>
bool PvSiVolume::cornerIsInside(const PvGeExtents3d& box, double tolerance) const
{
    const PvGePoint3d& low = box.minPoint();
    const PvGePoint3d& high = box.maxPoint();
    for (std::size_t slot = 0; slot < m_planeCount; ++slot) {
        if (!m_active[slot])
            continue;
        const Plane& plane = m_planes[slot];
        const auto pick = [](double normal, double lowValue, double highValue) {
            return (normal > 0) == farthest ? highValue : lowValue;
        };
        const PvGeVector3d corner(pick(plane.normal.x, low.x, high.x), pick(plane.normal.y, low.y, high.y),
                                  pick(plane.normal.z, low.z, high.z));
        if (plane.normal.dotProduct(corner) + plane.d < -tolerance)
            return false;
    }
    return true;
}

bool PvSiVolume::intersects(const PvGeExtents3d& box, bool, const PvGeTolerance& tol) const
{
    return cornerIsInside<true>(box, tol.equalPoint);
}

bool PvSiVolume::contains(const PvGeExtents3d& box, bool, const PvGeTolerance& tol) const
{
    return cornerIsInside<true>(box, tol.equalPoint) && cornerIsInside<false>(box, tol.equalPoint);
}

void PvSiVolume::transformBy(const PvGeMatrix3d& matrix)
{
    for (std::size_t slot = 0; slot < kSlots; ++slot) {
        if (m_active[slot])
            setPlane(slot, matrix * m_planes[slot].point, matrix * m_planes[slot].normal);
    }
}
