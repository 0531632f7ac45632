/// A NURBS curve in space.
#pragma once

#include "kernel/geometry/splines/PvGeNurbCurve.h"

class PvGeEllipArc3d;
class PvGeLineSeg3d;

class PvGeNurbCurve3d final : public PvGeNurbCurve<PvGeSpace3d>
{
public:
    PvGeNurbCurve3d() = default;
    PvGeNurbCurve3d(int degree, const PvGeKnotVector& knots, std::span<const PvGePoint3d> controlPoints,
                    std::span<const double> weights = {}, bool periodic = false)
    {
        set(degree, knots, controlPoints, weights, periodic);
    }
    explicit PvGeNurbCurve3d(PvGeNurbDefinition definition) { set(std::move(definition)); }
    explicit PvGeNurbCurve3d(PvGeFitData fitData) { setFitData(std::move(fitData)); }
    /// Exact, in spans of at most a quarter turn. At its knots it has the arc's parameters.
    explicit PvGeNurbCurve3d(const PvGeEllipArc3d& arc, int minSpanCount = 0);
    explicit PvGeNurbCurve3d(const PvGeLineSeg3d& segment);

    PvGeEntityKind type() const override { return PvGeEntityKind::kNurbCurve3d; }
    std::unique_ptr<PvGeEntity3d> copy() const override { return std::make_unique<PvGeNurbCurve3d>(*this); }
    /// Fit data survive only a transformation that keeps shapes.
    PvGeNurbCurve3d& transformBy(const PvGeMatrix3d& matrix) override;
    Pieces getSplitCurves(double param) const override { return splitInto<PvGeNurbCurve3d>(param); }
    std::optional<PvGePlane> isPlanar(const PvGeTolerance& tol = {}) const override;
    std::optional<PvGeLine3d> isLinear(const PvGeTolerance& tol = {}) const override;
    PvGeBoundBlock3d orthoBoundBlock() const override;
};
