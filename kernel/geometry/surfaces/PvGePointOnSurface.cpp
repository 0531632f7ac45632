#include "kernel/geometry/surfaces/PvGePointOnSurface.h"

#include "kernel/geometry/PvGeError.h"

PvGePointOnSurface& PvGePointOnSurface::setSurface(const PvGeSurface& surface)
{
    m_surface = &surface;
    return *this;
}

PvGePointOnSurface& PvGePointOnSurface::setParameter(const PvGePoint2d& parameter)
{
    m_parameter = parameter;
    return *this;
}

PvGePoint3d PvGePointOnSurface::point() const
{
    if (m_surface)
        return m_surface->evalPoint(m_parameter);
    pvgeReportError(PvResult::NotInitializedYet);
    return {};
}

bool PvGePointOnSurface::isEqualTo(const PvGeEntity3d& other, const PvGeTolerance& tol) const
{
    const auto* that = dynamic_cast<const PvGePointOnSurface*>(&other);
    if (!that || !m_parameter.isEqualTo(that->m_parameter, tol))
        return false;
    return m_surface == that->m_surface || (m_surface && that->m_surface && m_surface->isEqualTo(*that->m_surface));
}

PvGeVector3d PvGePointOnSurface::missing(std::u16string_view method) const
{
    reportNotImplemented(method);
    return {};
}
