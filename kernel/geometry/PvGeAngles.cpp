#include "kernel/geometry/PvGeAngles.h"

#include "kernel/geometry/PvGeTolerance.h"

namespace {

/// The direction of (xScale·cos a, yScale·sin a), in the turn of a.
double stretchAngle(double angle, double xScale, double yScale)
{
    if (pvIsZero(angle))
        return 0;
    if (pvEqual(angle, kPvTwoPi))
        return kPvTwoPi;
    return pvNearestEquivalentAngle(std::atan2(yScale * std::sin(angle), xScale * std::cos(angle)), angle);
}

} // namespace

double pvNormalizeAngle(double angle)
{
    double reduced = std::fmod(angle, kPvTwoPi);
    if (reduced < 0)
        reduced += kPvTwoPi;
    // A tiny negative angle rounds up to the full turn.
    return reduced == kPvTwoPi ? 0 : reduced;
}

double pvNormalizeAngleToTurn(double start, double tol, double angle)
{
    if (angle < start - tol) {
        angle = start - std::fmod(start - angle, kPvTwoPi);
        if (angle < start - tol)
            angle += kPvTwoPi;
    }
    const double end = start + kPvTwoPi;
    if (angle > end + tol) {
        angle = end + std::fmod(angle - end, kPvTwoPi);
        if (angle > end + tol)
            angle -= kPvTwoPi;
    }
    return angle;
}

double pvNearestEquivalentAngle(double angle, double reference)
{
    const double distance = std::abs(reference - angle);
    if (distance < kPvPi)
        return angle;
    return angle + std::copysign(pvRoundHalfUp(distance / kPvTwoPi) * kPvTwoPi, reference - angle);
}

double pvEllipseParamToAngle(double param, double radiusRatio)
{
    return stretchAngle(param, 1, radiusRatio);
}

double pvEllipseAngleToParam(double angle, double radiusRatio)
{
    return stretchAngle(angle, radiusRatio, 1);
}
