/// The interface through which the geometry library evaluates a surface that an outside object defines.
#pragma once

#include "kernel/geometry/surfaces/PvGeSurface.h"

#include <memory>
#include <optional>
#include <string_view>

class PvIGeExtSurface
{
public:
    virtual ~PvIGeExtSurface() = default;

    /// Which outside system defines the surface; 0 for the solid models.
    virtual int externalKind() const = 0;
    /// The kind of library surface that it stands for, or kExternalSurface.
    virtual PvGeEntityKind standsFor() const = 0;
    // Whether it stands for a library surface of that shape; a definition that cannot tell reports so.
    virtual bool isPlane() const { return standsFor() == PvGeEntityKind::kPlane; }
    virtual bool isSphere() const { return standsFor() == PvGeEntityKind::kSphere; }
    virtual bool isCylinder() const { return standsFor() == PvGeEntityKind::kCylinder; }
    virtual bool isCone() const { return standsFor() == PvGeEntityKind::kCone; }
    virtual bool isEllipCylinder() const { return standsFor() == PvGeEntityKind::kEllipCylinder; }
    virtual bool isEllipCone() const { return standsFor() == PvGeEntityKind::kEllipCone; }
    virtual bool isTorus() const { return standsFor() == PvGeEntityKind::kTorus; }

    /// Whether there is a surface to evaluate: the other operations are not to be called otherwise.
    virtual bool isDefined() const = 0;
    virtual PvGeSurfaceSample evaluate(const PvGePoint2d& param, int derivativeOrder) const = 0;
    virtual PvGePoint2d paramOf(const PvGePoint3d& point, const PvGeTolerance& tol) const = 0;
    virtual PvGeSurfaceEnvelope getEnvelope() const = 0;
    virtual bool isClosedInU(const PvGeTolerance& tol) const = 0;
    virtual bool isClosedInV(const PvGeTolerance& tol) const = 0;
    virtual bool isNormalReversed() const = 0;
    /// The parameters of the point if the surface passes through it within the tolerance.
    virtual std::optional<PvGePoint2d> paramIfOn(const PvGePoint3d& point, const PvGeTolerance& tol) const = 0;
    virtual PvGePoint3d closestPointTo(const PvGePoint3d& point, const PvGeTolerance& tol) const = 0;
    /// The parameters of the nearest point, where a library surface places the point on it that it hands out.
    virtual PvGePoint2d getClosestPointTo(const PvGePoint3d& point, const PvGeTolerance& tol) const
    {
        return paramOf(closestPointTo(point, tol), tol);
    }
    virtual double distanceTo(const PvGePoint3d& point, const PvGeTolerance& tol) const = 0;

    /// The nearest point of the surface where it finds one itself; nothing leaves it to its parameters.
    virtual std::optional<PvGePoint3d> project(const PvGePoint3d&) const { return std::nullopt; }

    /// A copy of the library surface that it stands for; null when there is none.
    virtual std::unique_ptr<PvGeSurface> getSurface() const = 0;
    virtual std::unique_ptr<PvIGeExtSurface> copy() const = 0;

protected:
    /// Reports that it lacks an operation, named like u"Adaptor::paramOf", as an external surface. It throws, unless
    /// the error callback returns.
    static void reportNotImplemented(std::u16string_view method);
};
