/// A curve that claims a multiple of its length, so that a dash pattern fits the outer edge of a wide arc.
#pragma once

#include "kernel/geometry/curves/derived/PvGeExternalCurve3d.h"

class PvGeLengthScaledCurve3d final : public PvGeExternalCurve3d
{
public:
    /// The factor must be positive.
    PvGeLengthScaledCurve3d(const PvGeCurve3d& native, double factor) : PvGeExternalCurve3d(native), m_factor(factor) {}

    std::unique_ptr<PvGeEntity3d> copy() const override { return std::make_unique<PvGeLengthScaledCurve3d>(*this); }
    using PvGeCurve3d::length;
    double length(double fromParam, double toParam, double tol = kPvEpsilon) const override
    {
        return nativeCurve().length(fromParam, toParam, tol) * m_factor;
    }
    double paramAtLength(double datumParam, double length, bool forward = true, double tol = kPvEpsilon) const override
    {
        return nativeCurve().paramAtLength(datumParam, length / m_factor, forward, tol);
    }

private:
    double m_factor;
};
