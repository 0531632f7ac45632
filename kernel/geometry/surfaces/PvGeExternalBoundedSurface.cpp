#include "kernel/geometry/surfaces/PvGeExternalBoundedSurface.h"

#include "kernel/geometry/PvGeError.h"
#include "kernel/geometry/surfaces/PvGePointOnSurface.h"
#include "kernel/runtime/PvError.h"

void PvIGeExtSurface::reportNotImplemented(std::u16string_view method)
{
    try {
        pvgeReportError(PvResult::NotImplementedYet);
    } catch (const PvError& error) {
        if (error.code() != PvResult::NotImplementedYet)
            throw;
        throw PvError(error.code(), pvFormat(u"%s method %s for Ge type %s", error.message(), method,
                                             pvgeEntityTypeName(PvGeEntityKind::kExternalSurface)));
    }
}

PvGeExternalBoundedSurface::PvGeExternalBoundedSurface(const PvIGeExtSurface& definition, int externalKind)
    : m_definition(definition.copy()), m_externalKind(externalKind)
{}

PvGeExternalBoundedSurface::PvGeExternalBoundedSurface(const PvGeExternalBoundedSurface& other)
    : PvGeSurface(other), m_definition(other.m_definition->copy()), m_externalKind(other.m_externalKind)
{}

PvGeExternalBoundedSurface& PvGeExternalBoundedSurface::operator=(const PvGeExternalBoundedSurface& other)
{
    if (this != &other) {
        PvGeSurface::operator=(other);
        m_definition = other.m_definition->copy();
        m_externalKind = other.m_externalKind;
    }
    return *this;
}

std::unique_ptr<PvGeEntity3d> PvGeExternalBoundedSurface::copy() const
{
    return std::make_unique<PvGeExternalBoundedSurface>(*this);
}

const PvIGeExtSurface& PvGeExternalBoundedSurface::defined(std::u16string_view method) const
{
    if (!m_definition->isDefined())
        reportNotImplemented(method);
    return *m_definition;
}

PvGePoint3d PvGeExternalBoundedSurface::evalPoint(const PvGePoint2d& param) const
{
    return evaluate(param).point;
}

PvGeSurfaceSample PvGeExternalBoundedSurface::evaluate(const PvGePoint2d& param, int derivativeOrder) const
{
    const PvIGeExtSurface& definition = defined(u"PvGeExternalBoundedSurface::evaluate");
    if (!definition.isDefined())
        return {};
    PvGeSurfaceSample sample = definition.evaluate(param, derivativeOrder);
    if (isNormalReversed())
        sample.normal = -sample.normal;
    return sample;
}

PvGePoint2d PvGeExternalBoundedSurface::paramOf(const PvGePoint3d& point, const PvGeTolerance& tol) const
{
    const PvIGeExtSurface& definition = defined(u"PvGeExternalBoundedSurface::paramOf");
    return definition.isDefined() ? definition.paramOf(point, tol) : PvGePoint2d();
}

PvGeSurfaceEnvelope PvGeExternalBoundedSurface::getEnvelope() const
{
    const PvIGeExtSurface& definition = defined(u"PvGeExternalBoundedSurface::getEnvelope");
    return definition.isDefined() ? definition.getEnvelope() : PvGeSurfaceEnvelope();
}

bool PvGeExternalBoundedSurface::isClosedInU(const PvGeTolerance& tol) const
{
    const PvIGeExtSurface& definition = defined(u"PvGeExternalBoundedSurface::isClosedInU");
    return definition.isDefined() && definition.isClosedInU(tol);
}

bool PvGeExternalBoundedSurface::isClosedInV(const PvGeTolerance& tol) const
{
    const PvIGeExtSurface& definition = defined(u"PvGeExternalBoundedSurface::isClosedInV");
    return definition.isDefined() && definition.isClosedInV(tol);
}

std::optional<PvGePoint2d> PvGeExternalBoundedSurface::paramIfOn(const PvGePoint3d& point,
                                                                 const PvGeTolerance& tol) const
{
    const PvIGeExtSurface& definition = defined(u"PvGeExternalBoundedSurface::isOn");
    return definition.isDefined() ? definition.paramIfOn(point, tol) : std::nullopt;
}

PvGePoint3d PvGeExternalBoundedSurface::closestPointTo(const PvGePoint3d& point, const PvGeTolerance& tol) const
{
    const PvIGeExtSurface& definition = defined(u"PvGeExternalBoundedSurface::closestPointTo");
    return definition.isDefined() ? definition.closestPointTo(point, tol) : PvGePoint3d();
}

PvGePointOnSurface PvGeExternalBoundedSurface::getClosestPointTo(const PvGePoint3d& point,
                                                                 const PvGeTolerance& tol) const
{
    const PvIGeExtSurface& definition = defined(u"PvGeExternalBoundedSurface::getClosestPointTo");
    if (!definition.isDefined())
        return PvGePointOnSurface(*this);
    return PvGePointOnSurface(*this, definition.getClosestPointTo(point, tol));
}

double PvGeExternalBoundedSurface::distanceTo(const PvGePoint3d& point, const PvGeTolerance& tol) const
{
    const PvIGeExtSurface& definition = defined(u"PvGeExternalBoundedSurface::distanceTo");
    return definition.isDefined() ? definition.distanceTo(point, tol) : -1.0;
}

PvGePoint3d PvGeExternalBoundedSurface::project(const PvGePoint3d& point, const PvGeTolerance& tol) const
{
    const PvIGeExtSurface& definition = defined(u"PvGeExternalBoundedSurface::project");
    if (!definition.isDefined())
        return {};
    if (const std::optional<PvGePoint3d> nearest = definition.project(point))
        return *nearest;
    return evalPoint(paramOf(point, tol));
}
