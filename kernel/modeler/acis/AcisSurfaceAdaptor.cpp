#include "kernel/modeler/acis/AcisSurfaceAdaptor.h"

namespace ACIS {
namespace {

std::unique_ptr<PvGeSurface> copyOf(const PvGeSurface& surface)
{
    return std::unique_ptr<PvGeSurface>(static_cast<PvGeSurface*>(surface.copy().release()));
}

} // namespace

void ABSurface_ExternalImpl::set(const PvGeSurface& surface, bool makeCopy)
{
    std::unique_ptr<PvGeSurface> owned = makeCopy ? copyOf(surface) : nullptr;
    m_surface = owned ? owned.get() : &surface;
    m_owned = std::move(owned);
}

void ABSurface_ExternalImpl::makeOwned()
{
    if (!m_owned && m_surface)
        set(*m_surface, true);
}

PvGeEntityKind ABSurface_ExternalImpl::standsFor() const
{
    if (!m_surface)
        return PvGeEntityKind::kExternalSurface;
    switch (const PvGeEntityKind kind = m_surface->type()) {
    case PvGeEntityKind::kPlane:
    case PvGeEntityKind::kSphere:
    case PvGeEntityKind::kCylinder:
    case PvGeEntityKind::kCone:
    case PvGeEntityKind::kEllipCylinder:
    case PvGeEntityKind::kEllipCone:
    case PvGeEntityKind::kTorus: return kind;
    default: return PvGeEntityKind::kExternalSurface;
    }
}

std::unique_ptr<PvGeSurface> ABSurface_ExternalImpl::getSurface() const
{
    return m_surface ? copyOf(*m_surface) : nullptr;
}

std::unique_ptr<PvIGeExtSurface> ABSurface_ExternalImpl::copy() const
{
    auto copy = std::make_unique<ABSurface_ExternalImpl>();
    if (m_surface)
        copy->set(*m_surface, isOwnerOfSurface());
    return copy;
}

} // namespace ACIS
