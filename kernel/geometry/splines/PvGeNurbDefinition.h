/// The numbers that define a NURBS curve, and the algorithms that need nothing else.
#pragma once

#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/geometry/splines/PvGeKnotVector.h"

/// A control point in homogeneous coordinates, in which a rational spline is a polynomial one.
struct PvGeWeightedPoint {
    PvGeVector3d scaled;
    double weight = 0;

    void add(const PvGeWeightedPoint& other, double factor)
    {
        scaled += other.scaled * factor;
        weight += other.weight * factor;
    }
    PvGePoint3d cartesian() const { return PvGePoint3d::kOrigin + (weight == 0 ? scaled : scaled / weight); }
};

/// Whether the knots are ordered and as many as `count` control points of that degree need.
bool pvgeIsSplineBasis(const PvGeKnotVector& knots, int degree, int count);
/// Whether all numbers are finite and there is a weight for each point, or none.
bool pvgeAreControlPoints(std::span<const PvGePoint3d> points, std::span<const double> weights);

/// Every operation but isValid and isEmpty needs a valid definition.
struct PvGeNurbDefinition {
    int degree = 0;
    PvGeKnotVector knots;
    PvArray<PvGePoint3d> controlPoints;
    PvArray<double> weights; ///< Empty for a polynomial curve.

    bool isEmpty() const { return controlPoints.empty(); }
    bool isRational() const { return !weights.empty(); }
    bool isValid() const;
    int numControlPoints() const { return static_cast<int>(controlPoints.size()); }
    double startParam() const { return knots[degree]; }
    double endParam() const { return knots[numControlPoints()]; }
    /// Whether the curve starts and ends in its first and last control point.
    bool isClamped() const;
    /// Whether the weights' sum along the curve reaches zero somewhere in the domain, where the curve runs off to
    /// infinity or, at an end, to no point at all; coming within 2^-40 of the largest weight of zero counts. A
    /// polynomial curve has no pole, nor has one whose weights share a sign.
    bool hasPole() const;

    PvGeWeightedPoint weightedPoint(int index) const;
    void appendWeightedPoint(const PvGeWeightedPoint& point, bool rational);

    /// Fills all of `derivatives`, the first derivative first.
    PvGePoint3d evaluate(double param, std::span<PvGeVector3d> derivatives = {}) const;
    PvGeVector3d firstDerivativeAt(double param) const;
    /// The point alone, which evaluate answers with no derivatives.
    PvGePoint3d pointAt(double param) const;

    /// Keeps the shape. The value must lie in the domain.
    void insertKnot(double value);
    /// The clamped part between two parameters of the domain, from < to.
    [[nodiscard]] PvGeNurbDefinition part(double from, double to) const;
    void reverse();
    /// Exact for affine matrices, and for perspective ones if the curve is rational.
    void transformBy(const PvGeMatrix3d& matrix);
};
