/// The arithmetic that circular and elliptical arcs share. None of it loops over an angle, however large.
#pragma once

#include "kernel/geometry/curves/PvGeIntersections.h"
#include "kernel/runtime/PvArray.h"

/// The angle whose chord strays from a circle by `relativeDeviation` times the radius, kept between a thousandth of a
/// turn and a quarter. No deviation at all asks for a default of 32 chords to the turn.
double pvgeChordAngleStep(double relativeDeviation);

/// From `startAng` up to `endAng`, which is first raised by whole turns if it is lower.
double pvgeSweepBetween(double startAng, double endAng);

/// The angle of `direction`, moved by whole turns into the arc's range or, failing that, to just below it.
double pvgeAngleInArc(const PvGeVector2d& direction, double startAng, double sweep);

/// The real roots of a·x² + b·x + c, that of the larger magnitude first; a double root comes once. None for a constant.
PvGeIntersections<double> pvgeSolveQuadratic(double a, double b, double c);

/// Where a circle about the origin meets one about `otherCenter`, the point to the right of the centre line first.
/// Circles whose squared centre distance misses contact by no more than `slack` touch. Concentric ones give none.
PvGeIntersections<PvGeVector2d> pvgeCircleCrossings(double radius, const PvGeVector2d& otherCenter, double otherRadius,
                                                    double slack);

/// Equal steps from one finite angle to another.
struct PvGeArcSteps {
    double from = 0;
    double to = 0;
    double step = 0;
    int count = 0;

    /// As few as keep the chords within `deviation`; none without a radius. A range of absurdly many turns is cut
    /// short by whole turns, which draws the same.
    static PvGeArcSteps within(double from, double to, double radius, double deviation);
};

/// Appends `center + a * cos t + b * sin t` at every step's ends, by rotating rather than by a sine for each point.
template <class Point, class Vector>
void pvgeAppendArcSamples(const Point& center, const Vector& a, const Vector& b, const PvGeArcSteps& steps,
                          PvArray<Point>& points, PvArray<double>* params)
{
    const auto append = [&](const PvGeVector2d& unit, double angle) {
        points.push_back(center + a * unit.x + b * unit.y);
        if (params)
            params->push_back(angle);
    };
    const PvGeVector2d turn = PvGeVector2d::fromAngle(steps.step);
    PvGeVector2d unit = PvGeVector2d::fromAngle(steps.from);
    append(unit, steps.from);
    for (int i = 1; i < steps.count; ++i) {
        unit = unit * turn.x + unit.perpVector() * turn.y;
        append(unit, steps.from + steps.step * i);
    }
    // The end is exact, so that it meets the next curve of an outline.
    if (steps.count > 0)
        append(PvGeVector2d::fromAngle(steps.to), steps.to);
}

/// The point `center + a * cos t + b * sin t` and as many derivatives as there is room for.
template <class Point, class Vector>
Point pvgeEvalArc(const Point& center, const Vector& a, const Vector& b, double t, std::span<Vector> derivatives = {})
{
    PvGeVector2d unit = PvGeVector2d::fromAngle(t);
    const Point point = center + a * unit.x + b * unit.y;
    for (Vector& derivative : derivatives) {
        unit = unit.perpVector();
        derivative = a * unit.x + b * unit.y;
    }
    return point;
}
