/// A point given by a surface and its parameters there, evaluated on demand.
#pragma once

#include "kernel/geometry/surfaces/PvGeSurface.h"

/// It does not own the surface, which must outlive every evaluation.
class PvGePointOnSurface final : public PvGeEntity3d
{
public:
    PvGePointOnSurface() = default;
    explicit PvGePointOnSurface(const PvGeSurface& surface, const PvGePoint2d& parameter = {})
        : m_surface(&surface), m_parameter(parameter)
    {}

    const PvGeSurface* surface() const { return m_surface; }
    const PvGePoint2d& parameter() const { return m_parameter; }
    PvGePointOnSurface& setSurface(const PvGeSurface& surface);
    PvGePointOnSurface& setParameter(const PvGePoint2d& parameter);

    /// Reports NotInitializedYet without a surface.
    PvGePoint3d point() const;
    /// These two move the point first.
    PvGePoint3d point(const PvGePoint2d& parameter) { return setParameter(parameter).point(); }
    PvGePoint3d point(const PvGeSurface& surface, const PvGePoint2d& parameter)
    {
        return setSurface(surface).point(parameter);
    }

    /// These six report NotImplementedYet; PvGeSurface::evaluate gives normals and derivatives. Moved first through
    /// setSurface and setParameter, the point keeps where it was moved.
    PvGeVector3d normal() const { return missing(u"PvGePointOnSurface::normal"); }
    PvGeVector3d uDeriv(int /*order*/) const { return missing(u"PvGePointOnSurface::uDeriv"); }
    PvGeVector3d vDeriv(int /*order*/) const { return missing(u"PvGePointOnSurface::vDeriv"); }
    PvGeVector3d mixedPartial() const { return missing(u"PvGePointOnSurface::mixedPartial"); }
    PvGeVector3d tangentVector(const PvGeVector2d&) const { return missing(u"PvGePointOnSurface::tangentVector"); }
    PvGeVector2d inverseTangentVector(const PvGeVector3d&) const
    {
        return missing(u"PvGePointOnSurface::inverseTangentVector").convert2d();
    }

    PvGeEntityKind type() const override { return PvGeEntityKind::kPointOnSurface; }
    /// `tol` applies to the parameters only. Points without a surface are equal only to each other.
    bool isEqualTo(const PvGeEntity3d& other, const PvGeTolerance& tol = {}) const override;

private:
    PvGeVector3d missing(std::u16string_view method) const;

    const PvGeSurface* m_surface = nullptr;
    PvGePoint2d m_parameter;
};
