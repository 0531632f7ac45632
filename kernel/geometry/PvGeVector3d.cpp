#include "kernel/geometry/PvGeVector3d.h"

#include "kernel/geometry/PvGeAngles.h"
#include "kernel/geometry/PvGeError.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/surfaces/PvGePlane.h"

PvGeVector3d& PvGeVector3d::normalize(const PvGeTolerance& tol)
{
    if (!tryNormalize(tol))
        pvgeReportError(PvResult::InvalidInput);
    return *this;
}

double PvGeVector3d::normalizeGetLength(double threshold)
{
    const double size = length();
    if (!(size > threshold))
        return 0;
    *this /= size;
    return size;
}

double PvGeVector3d::angleTo(const PvGeVector3d& v) const
{
    PvGeVector3d a = *this, b = v;
    if (a.normalizeGetLength() == 0 || b.normalizeGetLength() == 0)
        return 0;
    // Unlike the arc cosine of the dot product, this keeps its precision near 0 and π.
    return std::atan2(a.crossProduct(b).length(), a.dotProduct(b));
}

double PvGeVector3d::angleTo(const PvGeVector3d& v, const PvGeVector3d& reference) const
{
    const double angle = angleTo(v);
    return pvIsNegative(crossProduct(v).dotProduct(reference)) ? kPvTwoPi - angle : angle;
}

PvGeVector3d PvGeVector3d::perpVector() const
{
    constexpr double kNearZAxis = 1.0 / 64;
    const PvGeVector3d n = normal();
    const bool nearZ = std::abs(n.x) < kNearZAxis && std::abs(n.y) < kNearZAxis;
    PvGeVector3d perpendicular = (nearZ ? kYAxis : kZAxis).crossProduct(n);
    perpendicular.normalizeGetLength();
    return perpendicular;
}

PvGeVector2d PvGeVector3d::convert2d(const PvGePlane& plane) const
{
    return {dotProduct(plane.uAxis()), dotProduct(plane.vAxis())};
}

PvGeVector3d& PvGeVector3d::rotateBy(double angle, const PvGeVector3d& axis)
{
    const PvGeVector3d unitAxis = axis.normal(PvGeGlobals::zeroTolerance);
    const PvGeVector3d along = unitAxis * dotProduct(unitAxis);
    return *this = along + (*this - along) * std::cos(angle) + unitAxis.crossProduct(*this) * std::sin(angle);
}

PvGeVector3d& PvGeVector3d::transformBy(const PvGeMatrix3d& matrix)
{
    return *this = matrix * *this;
}

bool PvGeVector3d::isParallelTo(const PvGeVector3d& v, const PvGeTolerance& tol) const
{
    PvGeVector3d a = *this, b = v;
    return a.tryNormalize(tol) && b.tryNormalize(tol) && ((a - b).isZeroLength(tol) || (a + b).isZeroLength(tol));
}

bool PvGeVector3d::isCodirectionalTo(const PvGeVector3d& v, const PvGeTolerance& tol) const
{
    PvGeVector3d a = *this, b = v;
    return a.tryNormalize(tol) && b.tryNormalize(tol) && (a - b).isZeroLength(tol);
}

bool PvGeVector3d::isPerpendicularTo(const PvGeVector3d& v, const PvGeTolerance& tol) const
{
    PvGeVector3d a = *this, b = v;
    return a.tryNormalize(tol) && b.tryNormalize(tol) && pvIsZero(a.dotProduct(b), tol.equalVector);
}
