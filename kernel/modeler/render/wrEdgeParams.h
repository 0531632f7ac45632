/// The ends and parameter ranges of B-rep edges on their curves, the periods of closed curves, and the shifts of a
/// parameter range by whole periods into a curve's interval.
#pragma once

#include "kernel/geometry/PvGeInterval.h"
#include "kernel/geometry/PvGePoint3d.h"

class PvBrEdge;
class PvGeCurve3d;

/// The points of the edge's two vertices, in the edge's own order; false, and nothing written, when it lacks one.
bool wrEdgeEndPoints(const PvBrEdge& edge, PvGePoint3d* start, PvGePoint3d* end);

/// The parameters on `curve` (the edge's, running the curve's way) where the edge starts and ends, the end after
/// the start on a closed curve. An edge without both vertices runs over the curve's whole interval.
void wrEdgeParamRange(const PvBrEdge& edge, const PvGeCurve3d& curve, double& t0, double& t1);

/// Whether the curve is closed, with its period: 2π for an ellipse, the knot range for a spline, else the
/// interval's length. `period` is written for every closed curve and for every spline.
bool wrCurvePeriod(const PvGeCurve3d& curve, double* period);

/// Moves [t0, t1] by whole periods until it starts within the interval and ends within it, as far as it can; a
/// period of 1e-10 or less moves nothing.
void wrShiftIntoRange(const PvGeInterval& interval, double period, double& t0, double& t1);

template <class Curve>
void wrShiftIntoCurveRange(const Curve& curve, double period, double& t0, double& t1)
{
    wrShiftIntoRange(curve.getInterval(), period, t0, t1);
}

/// How far `wrShiftIntoCurveRange` would move the start: the start given less the start shifted.
template <class Curve>
double wrRangeShift(const Curve& curve, double period, double t0, double t1)
{
    double start = t0;
    wrShiftIntoCurveRange(curve, period, start, t1);
    return t0 - start;
}
