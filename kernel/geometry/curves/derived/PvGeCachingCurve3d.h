/// A curve that is sampled once, so that walking a dash pattern along it costs a search for each dash.
#pragma once

#include "kernel/geometry/curves/derived/PvGeExternalCurve3d.h"

/// Lengths are those of the chords between the samples, and stop at the curve's ends.
class PvGeCachingCurve3d final : public PvGeExternalCurve3d
{
public:
    PvGeCachingCurve3d(const PvGeCurve3d& native, double deviation);

    std::unique_ptr<PvGeEntity3d> copy() const override;
    using PvGeCurve3d::length;
    double length(double fromParam, double toParam, double tol = kPvEpsilon) const override;
    double paramAtLength(double datumParam, double length, bool forward = true, double tol = kPvEpsilon) const override;

private:
    PvArray<double> m_params;
    PvArray<double> m_lengths; ///< From the start to each of those parameters.
};
