#include "kernel/geometry/surfaces/PvGeSurface.h"

#include "kernel/geometry/surfaces/PvGePointOnSurface.h"

std::optional<PvGePoint2d> PvGeSurface::paramIfOn(const PvGePoint3d&, const PvGeTolerance&) const
{
    reportNotImplemented(u"PvGeSurface::isOn");
    return std::nullopt;
}

PvGePoint3d PvGeSurface::closestPointTo(const PvGePoint3d&, const PvGeTolerance&) const
{
    reportNotImplemented(u"PvGeSurface::closestPointTo");
    return {};
}

PvGePointOnSurface PvGeSurface::getClosestPointTo(const PvGePoint3d&, const PvGeTolerance&) const
{
    reportNotImplemented(u"PvGeSurface::getClosestPointTo");
    return {};
}

double PvGeSurface::distanceTo(const PvGePoint3d&, const PvGeTolerance&) const
{
    reportNotImplemented(u"PvGeSurface::distanceTo");
    return 0;
}
