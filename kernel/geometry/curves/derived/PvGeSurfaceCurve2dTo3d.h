/// The curve in space that a curve of parameters traces on a surface.
#pragma once

#include "kernel/geometry/curves/PvGeCurve2d.h"
#include "kernel/geometry/curves/PvGeCurve3d.h"

/// Has the parameter of the plane curve. It keeps copies of both entities, which its own copies share.
class PvGeSurfaceCurve2dTo3d final : public PvGeCurve3d
{
public:
    PvGeSurfaceCurve2dTo3d(const PvGeCurve2d& paramCurve, const PvGeSurface& surface)
        : m_paramCurve(pvgeCopy(paramCurve)), m_surface(pvgeCopy(surface))
    {}

    PvGeEntityKind type() const override { return PvGeEntityKind::kCurve3d; }
    std::unique_ptr<PvGeEntity3d> copy() const override { return std::make_unique<PvGeSurfaceCurve2dTo3d>(*this); }
    PvGeInterval getInterval() const override { return m_paramCurve->getInterval(); }
    using PvGeCurve3d::evalPoint;
    PvGePoint3d evalPoint(double param) const override { return m_surface->evalPoint(m_paramCurve->evalPoint(param)); }

private:
    std::shared_ptr<const PvGeCurve2d> m_paramCurve;
    std::shared_ptr<const PvGeSurface> m_surface;
};
