/// One piece of a polyline, in world coordinates: a straight line or a circular arc.
#pragma once

#include "kernel/geometry/PvGePoint3d.h"

class PvGeCircArc3d;

/// Its points are numbered by a fraction, from 0 at the start to 1 at the end, in proportion to length.
struct PvDbSegment {
    PvGePoint3d start;
    PvGePoint3d end;
    /// The tangent of a quarter of the sweep, positive when it turns counter-clockwise about `normal`.
    double bulge = 0.0;
    PvGeVector3d normal = PvGeVector3d::kZAxis;

    bool isArc() const { return pvIsNonZero(bulge) && start != end; }
    /// Runs from the start to the end, so a clockwise one has the opposite normal.
    PvGeCircArc3d arc() const;
    double length() const;
    PvGePoint3d pointAt(double fraction) const;
    PvGeVector3d firstDerivativeAt(double fraction) const;
    PvGeVector3d secondDerivativeAt(double fraction) const;
    double closestFraction(const PvGePoint3d& point) const;
    /// Between the arc and its chord, with the sign of the bulge.
    double bulgeArea() const;
};
