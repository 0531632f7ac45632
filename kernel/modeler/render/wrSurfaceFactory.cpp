#include "kernel/modeler/render/wrSurfaceFactory.h"

#include "kernel/geometry/surfaces/PvGeExternalBoundedSurface.h"
#include "kernel/modeler/brep/PvBrEntity.h"
#include "kernel/modeler/render/wrAnalyticSurfaces.h"
#include "kernel/modeler/render/wrNurbSurface.h"

namespace {

template <class Surface>
std::unique_ptr<Surface> as(std::unique_ptr<PvGeSurface>& surface)
{
    return std::unique_ptr<Surface>(static_cast<Surface*>(surface.release()));
}

/// The wrapper of a surface of a kind that has one, taking the surface; null for any other kind.
std::unique_ptr<wrSurface> wrapperOf(std::unique_ptr<PvGeSurface>& surface)
{
    switch (surface->type()) {
    case PvGeEntityKind::kPlane: return std::make_unique<wrPlane>(as<PvGePlane>(surface));
    case PvGeEntityKind::kSphere: return std::make_unique<wrSphere>(as<PvGeSphere>(surface));
    case PvGeEntityKind::kCylinder: return std::make_unique<wrCylinder>(as<PvGeCylinder>(surface));
    case PvGeEntityKind::kTorus: return std::make_unique<wrTorus>(as<PvGeTorus>(surface));
    case PvGeEntityKind::kCone: return std::make_unique<wrCone>(as<PvGeCone>(surface));
    case PvGeEntityKind::kNurbSurface: return std::make_unique<wrNurbSurface>(as<PvGeNurbSurface>(surface));
    case PvGeEntityKind::kEllipCone: return std::make_unique<wrEllipCone>(as<PvGeEllipCone>(surface));
    case PvGeEntityKind::kEllipCylinder: return std::make_unique<wrEllipCylinder>(as<PvGeEllipCylinder>(surface));
    default: return nullptr;
    }
}

/// The library surface behind an outside surface, where it has a wrapper of its own.
std::unique_ptr<PvGeSurface> baseWithWrapper(const PvGeSurface& surface)
{
    const auto* external = dynamic_cast<const PvGeExternalBoundedSurface*>(&surface);
    std::unique_ptr<PvGeSurface> base = external ? external->getBaseSurface() : nullptr;
    if (!base)
        return nullptr;
    switch (base->type()) {
    case PvGeEntityKind::kPlane:
    case PvGeEntityKind::kSphere:
    case PvGeEntityKind::kCylinder:
    case PvGeEntityKind::kTorus:
    case PvGeEntityKind::kCone:
    case PvGeEntityKind::kNurbSurface:
    case PvGeEntityKind::kEllipCone:
    case PvGeEntityKind::kEllipCylinder: return base;
    default: return nullptr;
    }
}

} // namespace

std::unique_ptr<wrSurface> wrCreateSurface(const PvBrFace& face)
{
    std::unique_ptr<PvGeSurface> surface = face.getSurface();
    if (!surface)
        return nullptr;
    if (std::unique_ptr<PvGeSurface> base = baseWithWrapper(*surface))
        surface = std::move(base);
    if (std::unique_ptr<wrSurface> wrapper = wrapperOf(surface))
        return wrapper;
    auto approximation = std::make_unique<PvGeNurbSurface>();
    if (face.nurbSurface(*approximation) != PvBrResult::Ok)
        return nullptr;
    return std::make_unique<wrUnkSurface>(std::move(surface), std::move(approximation));
}

bool wrFaceReversed(const wrSurface& wrapper)
{
    const bool agrees = wrapper.faceAgreesWithSurface;
    const PvGeSurface& surface = wrapper.geSurface();
    switch (surface.type()) {
    case PvGeEntityKind::kPlane: return false;
    case PvGeEntityKind::kSphere:
    case PvGeEntityKind::kCylinder:
    case PvGeEntityKind::kTorus:
    case PvGeEntityKind::kEllipCone:
    case PvGeEntityKind::kEllipCylinder:
        return agrees != static_cast<const PvGeRevolvedSurface&>(surface).hasOutwardNormal();
    case PvGeEntityKind::kExternalSurface:
    case PvGeEntityKind::kNurbSurface:
    case PvGeEntityKind::kExternalBoundedSurface: return agrees;
    default: return !agrees;
    }
}
