/// The outside definition of a library surface that a model hands out: it forwards every query to the surface.
#pragma once

#include "kernel/geometry/surfaces/PvIGeExtSurface.h"

namespace ACIS {

class ABSurface_ExternalImpl final : public PvIGeExtSurface
{
public:
    ABSurface_ExternalImpl() = default;
    /// Wraps a copy of the surface, which it owns.
    explicit ABSurface_ExternalImpl(const PvGeSurface& surface) { set(surface, true); }

    /// Wraps a copy when `makeCopy`, else the surface itself, which must outlive the adaptor and its copies.
    void set(const PvGeSurface& surface, bool makeCopy);
    void makeOwned();
    bool isOwnerOfSurface() const { return m_owned != nullptr; }
    const PvGeSurface* surface() const { return m_surface; }

    int externalKind() const override { return 0; }
    PvGeEntityKind standsFor() const override;
    bool isDefined() const override { return m_surface != nullptr; }
    PvGeSurfaceSample evaluate(const PvGePoint2d& param, int derivativeOrder) const override
    {
        return m_surface->evaluate(param, derivativeOrder);
    }
    PvGePoint2d paramOf(const PvGePoint3d& point, const PvGeTolerance& tol) const override
    {
        return m_surface->paramOf(point, tol);
    }
    PvGeSurfaceEnvelope getEnvelope() const override { return m_surface->getEnvelope(); }
    bool isClosedInU(const PvGeTolerance& tol) const override { return m_surface->isClosedInU(tol); }
    bool isClosedInV(const PvGeTolerance& tol) const override { return m_surface->isClosedInV(tol); }
    bool isNormalReversed() const override { return m_surface->isNormalReversed(); }
    std::unique_ptr<PvGeSurface> getSurface() const override;
    /// An owning adaptor's copy owns a copy of its own; a sharing one's shares the same surface.
    std::unique_ptr<PvIGeExtSurface> copy() const override;

private:
    std::unique_ptr<PvGeSurface> m_owned;
    const PvGeSurface* m_surface = nullptr;
};

} // namespace ACIS
