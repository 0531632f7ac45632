#include "kernel/db/entities/polylines/PvDbSegment.h"

#include "kernel/geometry/curves/PvGeCircArc3d.h"

namespace {

/// Of the arc of a bulge.
double sweepOf(double bulge)
{
    return 4 * std::atan(std::abs(bulge));
}

} // namespace

/// The centre lies to the left of the chord for a bulge below 1 that turns counter-clockwise.
PvGeCircArc3d PvDbSegment::arc() const
{
    const PvGeVector3d chord = end - start;
    const double chordLength = chord.length();
    const PvGeVector3d left = normal.crossProduct(chord / chordLength);
    const PvGePoint3d center = pvMidpoint(start, end) + left * (chordLength / 2 * (1 - bulge * bulge) / (2 * bulge));
    const double radius = center.distanceTo(start);
    return {center, bulge > 0 ? normal : -normal, (start - center) / radius, radius, 0.0, sweepOf(bulge)};
}

double PvDbSegment::length() const
{
    if (!isArc())
        return start.distanceTo(end);
    const PvGeCircArc3d curve = arc();
    return curve.radius() * curve.sweep();
}

PvGePoint3d PvDbSegment::pointAt(double fraction) const
{
    if (!isArc())
        return pvLerp(start, end, fraction);
    const PvGeCircArc3d curve = arc();
    return curve.evalPoint(curve.sweep() * fraction);
}

PvGeVector3d PvDbSegment::firstDerivativeAt(double fraction) const
{
    if (!isArc())
        return end - start;
    const PvGeCircArc3d curve = arc();
    PvGeVector3d derivatives[1];
    curve.evalPoint(curve.sweep() * fraction, derivatives);
    return derivatives[0] * curve.sweep();
}

PvGeVector3d PvDbSegment::secondDerivativeAt(double fraction) const
{
    if (!isArc())
        return {};
    const PvGeCircArc3d curve = arc();
    PvGeVector3d derivatives[2];
    curve.evalPoint(curve.sweep() * fraction, derivatives);
    return derivatives[1] * (curve.sweep() * curve.sweep());
}

double PvDbSegment::closestFraction(const PvGePoint3d& point) const
{
    if (!isArc()) {
        const PvGeVector3d along = end - start;
        const double squared = along.lengthSqrd();
        return squared <= kPvTiny ? 0.0 : std::clamp((point - start).dotProduct(along) / squared, 0.0, 1.0);
    }
    const PvGeCircArc3d curve = arc();
    const double param = curve.paramOf(point);
    if (param >= 0 && param <= curve.sweep())
        return param / curve.sweep();
    return point.distanceTo(start) <= point.distanceTo(end) ? 0.0 : 1.0;
}

double PvDbSegment::bulgeArea() const
{
    if (!isArc())
        return 0.0;
    const PvGeCircArc3d curve = arc();
    const double sweep = curve.sweep();
    return std::copysign(curve.radius() * curve.radius() / 2 * (sweep - std::sin(sweep)), bulge);
}
