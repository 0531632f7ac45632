/// A tensor-product NURBS surface.
#pragma once

#include "kernel/geometry/splines/PvGeNurbNet.h"
#include "kernel/geometry/splines/PvGeSplineLibrary.h"
#include "kernel/geometry/surfaces/PvGeSurface.h"
#include "kernel/runtime/PvFlags.h"

class PvGeNurbCurve3d;

/// An undefined surface gives the origin, the parameters (0, 0) and an unbounded envelope. A point that is not finite
/// has parameters that are not numbers.
class PvGeNurbSurface final : public PvGeSurface
{
public:
    /// What a surface is like in one direction. A pole is a boundary curve that is a single point.
    enum class Property {
        Open = 1,
        Closed = 2,
        Periodic = 4,
        Rational = 8,
        NoPoles = 16,
        PoleAtMin = 32,
        PoleAtMax = 64,
        PoleAtBoth = 128,
    };
    using Properties = PvFlags<Property>;

    PvGeNurbSurface() = default;
    explicit PvGeNurbSurface(PvGeNurbNet net, const PvGeTolerance& tol = {}) { set(std::move(net), tol); }

    /// An invalid net reports GeneralModelingFailure and leaves the surface undefined.
    PvGeNurbSurface& set(PvGeNurbNet net, const PvGeTolerance& tol = {});
    const PvGeNurbNet& getDefinition() const { return m_net; }
    bool isDefined() const { return !m_net.isEmpty(); }
    Properties propsInU() const { return m_propsInU; }
    Properties propsInV() const { return m_propsInV; }

    /// Empty for a value outside the range.
    PvGeNurbCurve3d getIsoCurveAlongU(double v) const;
    PvGeNurbCurve3d getIsoCurveAlongV(double u) const;

    /// Unlike paramOf, it searches the whole surface when the first point found is not within the tolerance.
    PvGePoint2d closestParamTo(const PvGePoint3d& point, const PvGeTolerance& tol = {}) const;

    PvGeEntityKind type() const override { return PvGeEntityKind::kNurbSurface; }
    std::unique_ptr<PvGeEntity3d> copy() const override;
    /// The knots are not compared.
    bool isEqualTo(const PvGeEntity3d& other, const PvGeTolerance& tol = {}) const override;
    PvGePoint3d evalPoint(const PvGePoint2d& param) const override;
    PvGeSurfaceSample evaluate(const PvGePoint2d& param, int derivativeOrder = 0) const override;
    /// The foot of a local search: where the library's own misses the point by more than the tolerance, one from the
    /// nearest control point, and the nearer of the two. Never a corner that no search found.
    PvGePoint2d paramOf(const PvGePoint3d& point, const PvGeTolerance& tol = {}) const override;
    PvGeSurfaceEnvelope getEnvelope() const override;
    bool isClosedInU(const PvGeTolerance& = {}) const override { return m_propsInU.has(Property::Closed); }
    bool isClosedInV(const PvGeTolerance& = {}) const override { return m_propsInV.has(Property::Closed); }
    PvGePoint3d closestPointTo(const PvGePoint3d& point, const PvGeTolerance& tol = {}) const override;
    PvGePointOnSurface getClosestPointTo(const PvGePoint3d& point, const PvGeTolerance& tol = {}) const override;
    PvGePoint3d project(const PvGePoint3d& point, const PvGeTolerance& tol = {}) const override;

private:
    PvGePoint2d normalizeParam(const PvGePoint2d& param) const;
    double fitTolerance(const PvGeTolerance& asked) const;
    PvGePoint2d localClosestParam(const PvGePoint3d& point, double tolerance) const;
    PvGePoint2d closestParam(const PvGePoint3d& point, double tolerance) const;

    PvGeNurbNet m_net;
    /// The net in the spline library's form, for the inversions.
    PvGeSplineLibrary::SurfaceRecord m_record;
    Properties m_propsInU, m_propsInV;
    double m_size = 0; ///< The diagonal of the control points' box.
    double m_tolerance = kPvEpsilon;
};
