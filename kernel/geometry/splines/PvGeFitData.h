/// Points that a spline passes through, and the cubic interpolation that makes a curve of them.
#pragma once

#include "kernel/geometry/splines/PvGeNurbDefinition.h"

#include <optional>

/// How fit points get their parameters. The values are those of the drawing formats.
enum class FitKnotParameterization {
    kFitChord = 0,
    kFitSqrtChord = 1,
    kFitUniform = 2,
    kFitCustom = 15,
    kFitUndefined = 16, ///< No curve is built from the fit points.
};

struct PvGeFitData {
    PvArray<PvGePoint3d> points;
    /// Derivatives by the parameter. An end without one has no curvature.
    std::optional<PvGeVector3d> startTangent, endTangent;
    /// How far the curve may leave the inner points in order to be smoother.
    PvGeTolerance tolerance;
    FitKnotParameterization parameterization = FitKnotParameterization::kFitChord;
    /// The whole knot vector, six knots more than points, for kFitCustom.
    PvGeKnotVector customKnots;

    /// The cubic through the points, with two control points more than them. A point at the parameter of the one
    /// before it is left out. Empty when that leaves fewer than two, or the parameterization gives none.
    PvGeNurbDefinition interpolate() const;

    /// The same for points whose last is their first, smooth across the seam. Its knots are not clamped.
    PvGeNurbDefinition interpolatePeriodic() const;

    void reverse();
    /// The matrix must keep shapes. The data then give the transformed curve.
    void transformBy(const PvGeMatrix3d& matrix);
};
