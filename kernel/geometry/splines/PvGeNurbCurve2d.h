/// A NURBS curve in the plane.
#pragma once

#include "kernel/geometry/splines/PvGeNurbCurve.h"

class PvGeLinearEnt2d;

class PvGeNurbCurve2d final : public PvGeNurbCurve<PvGeSpace2d>
{
public:
    PvGeNurbCurve2d() = default;
    PvGeNurbCurve2d(int degree, const PvGeKnotVector& knots, std::span<const PvGePoint2d> controlPoints,
                    std::span<const double> weights = {}, bool periodic = false)
    {
        set(degree, knots, controlPoints, weights, periodic);
    }

    /// The parameters at which the curve meets the whole line. Stretches that run along it are not given.
    PvArray<double> intersectWith(const PvGeLinearEnt2d& line, const PvGeTolerance& tol = {}) const;

    PvGeEntityKind type() const override { return PvGeEntityKind::kNurbCurve2d; }
    std::unique_ptr<PvGeEntity2d> copy() const override { return std::make_unique<PvGeNurbCurve2d>(*this); }
    /// Fit data survive only a transformation that keeps shapes.
    PvGeNurbCurve2d& transformBy(const PvGeMatrix2d& matrix) override;
    Pieces getSplitCurves(double param) const override { return splitInto<PvGeNurbCurve2d>(param); }
    std::optional<PvGeLine2d> isLinear(const PvGeTolerance& tol = {}) const override;
};
