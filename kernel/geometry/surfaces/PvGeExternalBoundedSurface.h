/// A surface of the geometry library that evaluates through an outside definition (`PvIGeExtSurface`).
#pragma once

#include "kernel/geometry/surfaces/PvIGeExtSurface.h"

class PvGeExternalBoundedSurface final : public PvGeSurface
{
public:
    /// Keeps a copy of the definition.
    PvGeExternalBoundedSurface(const PvIGeExtSurface& definition, int externalKind);
    PvGeExternalBoundedSurface(const PvGeExternalBoundedSurface& other);
    PvGeExternalBoundedSurface& operator=(const PvGeExternalBoundedSurface& other);

    PvGeEntityKind type() const override { return PvGeEntityKind::kExternalBoundedSurface; }
    std::unique_ptr<PvGeEntity3d> copy() const override;

    int externalKind() const { return m_externalKind; }
    const PvIGeExtSurface& definition() const { return *m_definition; }
    /// The library surface that the definition stands for, as a new surface; null when there is none.
    std::unique_ptr<PvGeSurface> getBaseSurface() const { return m_definition->getSurface(); }

    /// These report NotImplementedYet when the definition holds no surface.
    PvGePoint3d evalPoint(const PvGePoint2d& param) const override;
    PvGeSurfaceSample evaluate(const PvGePoint2d& param, int derivativeOrder = 0) const override;
    PvGePoint2d paramOf(const PvGePoint3d& point, const PvGeTolerance& tol = {}) const override;
    PvGeSurfaceEnvelope getEnvelope() const override;
    bool isClosedInU(const PvGeTolerance& tol = {}) const override;
    bool isClosedInV(const PvGeTolerance& tol = {}) const override;
    std::optional<PvGePoint2d> paramIfOn(const PvGePoint3d& point, const PvGeTolerance& tol = {}) const override;
    PvGePoint3d closestPointTo(const PvGePoint3d& point, const PvGeTolerance& tol = {}) const override;
    /// On the definition's nearest point.
    PvGePointOnSurface getClosestPointTo(const PvGePoint3d& point, const PvGeTolerance& tol = {}) const override;
    double distanceTo(const PvGePoint3d& point, const PvGeTolerance& tol = {}) const override;
    /// The definition's own nearest point where it gives one, else the point at the parameters of `point`.
    PvGePoint3d project(const PvGePoint3d& point, const PvGeTolerance& tol = {}) const override;

private:
    const PvIGeExtSurface& defined(std::u16string_view method) const;

    std::unique_ptr<PvIGeExtSurface> m_definition;
    int m_externalKind;
};
