/// A chain of curves that are walked as one.
#pragma once

#include "kernel/geometry/curves/PvGeCurve3d.h"

/// The parameter starts at 0 and runs through the intervals of the curves, laid end to end. Copies share the curves,
/// which never change.
class PvGeCompositeCurve3d final : public PvGeCurve3d
{
public:
    using CurveList = PvArray<std::shared_ptr<const PvGeCurve3d>>;

    struct LocalParam {
        int index = 0;
        double param = 0;
    };

    /// Throws InvalidInput unless there is a curve and all are bounded.
    explicit PvGeCompositeCurve3d(CurveList curves);

    const CurveList& getCurveList() const { return m_curves; }
    /// A joint belongs to the curve that starts there. A parameter outside the interval is taken at the nearer end.
    LocalParam globalToLocalParam(double param) const;
    double localToGlobalParam(const LocalParam& local) const;

    PvGeEntityKind type() const override { return PvGeEntityKind::kCompositeCrv3d; }
    std::unique_ptr<PvGeEntity3d> copy() const override;
    PvGeInterval getInterval() const override { return {0, m_params.back()}; }
    PvGePoint3d evalPoint(double param) const override;
    PvGePoint3d evalPoint(double param, std::span<PvGeVector3d> derivatives) const override;
    using PvGeCurve3d::length;
    double length(double fromParam, double toParam, double tol = kPvEpsilon) const override;
    /// Stops at the ends of the chain.
    double paramAtLength(double datumParam, double length, bool forward = true, double tol = kPvEpsilon) const override;
    /// A joint comes once where the curves meet. Descending parameters give no points.
    void appendSamplePoints(double fromParam, double toParam, double deviation, PvArray<PvGePoint3d>& points,
                            PvArray<double>* params = nullptr) const override;

private:
    double lengthUpTo(double param, double tol) const;

    CurveList m_curves;
    PvArray<double> m_params;  ///< At the start of each curve, and at the end of the last.
    PvArray<double> m_lengths; ///< From the start of the chain to each of those parameters.
};
