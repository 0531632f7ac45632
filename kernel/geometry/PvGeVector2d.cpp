#include "kernel/geometry/PvGeVector2d.h"

#include "kernel/geometry/PvGeAngles.h"
#include "kernel/geometry/PvGeError.h"
#include "kernel/geometry/PvGeMatrix2d.h"

PvGeVector2d& PvGeVector2d::normalize(const PvGeTolerance& tol)
{
    if (!tryNormalize(tol))
        pvgeReportError(PvResult::InvalidInput);
    return *this;
}

double PvGeVector2d::normalizeGetLength(double threshold)
{
    const double size = length();
    if (!(size > threshold))
        return 0;
    *this /= size;
    return size;
}

double PvGeVector2d::angleTo(const PvGeVector2d& v) const
{
    PvGeVector2d a = *this, b = v;
    if (a.normalizeGetLength() == 0 || b.normalizeGetLength() == 0)
        return 0;
    // Unlike the arc cosine of the dot product, this keeps its precision near 0 and π.
    return std::atan2(std::abs(a.crossProduct(b)), a.dotProduct(b));
}

double PvGeVector2d::angle() const
{
    return pvNormalizeAngle(std::atan2(y, x));
}

PvGeVector2d& PvGeVector2d::rotateBy(double angle)
{
    return *this = *this * std::cos(angle) + perpVector() * std::sin(angle);
}

PvGeVector2d& PvGeVector2d::transformBy(const PvGeMatrix2d& matrix)
{
    return *this = matrix * *this;
}

bool PvGeVector2d::isParallelTo(const PvGeVector2d& v, const PvGeTolerance& tol) const
{
    PvGeVector2d a = *this, b = v;
    return a.tryNormalize(tol) && b.tryNormalize(tol) && ((a - b).isZeroLength(tol) || (a + b).isZeroLength(tol));
}

bool PvGeVector2d::isCodirectionalTo(const PvGeVector2d& v, const PvGeTolerance& tol) const
{
    PvGeVector2d a = *this, b = v;
    return a.tryNormalize(tol) && b.tryNormalize(tol) && (a - b).isZeroLength(tol);
}

bool PvGeVector2d::isPerpendicularTo(const PvGeVector2d& v, const PvGeTolerance& tol) const
{
    PvGeVector2d a = *this, b = v;
    return a.tryNormalize(tol) && b.tryNormalize(tol) && pvIsZero(a.dotProduct(b), tol.equalVector);
}
