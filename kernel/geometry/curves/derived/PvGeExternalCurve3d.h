/// The base of curves that stand in for another curve and measure it in a way of their own.
#pragma once

#include "kernel/geometry/curves/PvGeCurve3d.h"

/// Has the points and the parameters of the wrapped curve, which must outlive it and stay unchanged.
class PvGeExternalCurve3d : public PvGeCurve3d
{
public:
    const PvGeCurve3d& nativeCurve() const { return *m_native; }

    PvGeEntityKind type() const final { return PvGeEntityKind::kExternalCurve3d; }
    PvGeInterval getInterval() const final { return m_native->getInterval(); }
    PvGePoint3d evalPoint(double param) const final { return m_native->evalPoint(param); }
    PvGePoint3d evalPoint(double param, std::span<PvGeVector3d> derivatives) const final
    {
        return m_native->evalPoint(param, derivatives);
    }
    bool isClosed(const PvGeTolerance& tol = {}) const final { return m_native->isClosed(tol); }
    double paramOf(const PvGePoint3d& point, const PvGeTolerance& tol = {}) const final
    {
        return m_native->paramOf(point, tol);
    }
    void appendSamplePoints(double fromParam, double toParam, double deviation, PvArray<PvGePoint3d>& points,
                            PvArray<double>* params = nullptr) const final
    {
        m_native->appendSamplePoints(fromParam, toParam, deviation, points, params);
    }

protected:
    explicit PvGeExternalCurve3d(const PvGeCurve3d& native) : m_native(&native) {}

private:
    const PvGeCurve3d* m_native;
};
