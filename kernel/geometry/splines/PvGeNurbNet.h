/// The numbers that define a NURBS surface, and their evaluation.
#pragma once

#include "kernel/geometry/splines/PvGeNurbDefinition.h"

/// Every operation but isValid and isEmpty needs a valid net.
struct PvGeNurbNet {
    struct Direction {
        int degree = 0;
        int count = 0; ///< Of control points.
        PvGeKnotVector knots;

        double startParam() const { return knots[degree]; }
        double endParam() const { return knots[count]; }
    };

    Direction u, v;
    PvArray<PvGePoint3d> controlPoints; ///< See controlPointIndex.
    PvArray<double> weights;            ///< Empty for a polynomial surface.

    bool isEmpty() const { return controlPoints.empty(); }
    bool isRational() const { return !weights.empty(); }
    bool isValid() const;
    int controlPointIndex(int i, int j) const { return i * v.count + j; }
    PvGeWeightedPoint weightedPoint(int i, int j) const;

    /// The position, then the partial derivatives up to the given order: u, v; uu, uv, vv; and so on.
    PvArray<PvGeVector3d> evaluate(const PvGePoint2d& param, int order) const;

    /// The curve that runs along u at a constant v.
    PvGeNurbDefinition isoCurveAlongU(double atV) const;
    /// The same surface with u and v exchanged.
    [[nodiscard]] PvGeNurbNet transposed() const;
};
