/// Arcs of a given radius that are tangent to two curves.
#pragma once

#include "kernel/geometry/curves/PvGeCircArc2d.h"
#include "kernel/geometry/curves/PvGeCircArc3d.h"

template <class Arc>
struct PvGeFillet {
    /// Runs counter-clockwise from the first curve to the second; between an arc and a line, always from the arc.
    Arc arc;
    /// Of the points of contact, on the first curve and on the second.
    double param1 = 0, param2 = 0;
};

/// Each curve is a circular arc or a linear entity, and its hint is a parameter near the wanted contact. A fillet of
/// two arcs lies inside both. Against a line it lies outside the arc if the radius is negative or reaches from the
/// arc's centre to the line, and else inside. Nothing when there is no such fillet.
std::optional<PvGeFillet<PvGeCircArc2d>> pvgeFillet(const PvGeCurve2d& curve1, const PvGeCurve2d& curve2, double radius,
                                                    double hint1, double hint2);
std::optional<PvGeFillet<PvGeCircArc3d>> pvgeFillet(const PvGeCurve3d& curve1, const PvGeCurve3d& curve2, double radius,
                                                    double hint1, double hint2);
