/// An ellipse or elliptical arc in space.
#pragma once

#include "kernel/geometry/curves/PvGeEllipArc.h"
#include "kernel/geometry/curves/PvGeIntersections.h"

class PvGeCircArc3d;
class PvGeLinearEnt3d;

class PvGeEllipArc3d final : public PvGeEllipArc<PvGeSpace3d>
{
public:
    /// The unit circle in the XY plane.
    PvGeEllipArc3d() = default;
    /// Unlike `set`, this runs from the smaller angle to the larger, and takes nearly equal angles as equal.
    PvGeEllipArc3d(const PvGePoint3d& center, const PvGeVector3d& majorAxis, const PvGeVector3d& minorAxis,
                   double majorRadius, double minorRadius, double startAng = 0, double endAng = kPvTwoPi);
    explicit PvGeEllipArc3d(const PvGeCircArc3d& arc) { set(arc); }

    using PvGeEllipArc::set;
    void set(const PvGeCircArc3d& arc);

    /// Of unit length; some perpendicular of the axes when they are parallel.
    PvGeVector3d normal() const;
    PvGePlane getPlane() const { return {center(), majorAxis(), minorAxis()}; }

    /// The parameters in [0, 2π) of the arc's points whose tangent is parallel to `direction` as projected into the
    /// arc's plane; none for a direction along the normal.
    PvGeIntersections<double> tangentParams(const PvGeVector3d& direction) const;
    /// Those of the points that are extreme along the plane's normal.
    PvGeIntersections<double> extremeParams(const PvGePlane& plane) const;

    /// An elliptical arc, or a line segment when seen edge-on. Reports InvalidAxis, and gives null, for a direction
    /// that lies in the plane.
    std::unique_ptr<PvGeCurve3d> project(const PvGePlane& plane, const PvGeVector3d& direction,
                                         const PvGeTolerance& tol = {}) const;
    std::unique_ptr<PvGeCurve3d> orthoProject(const PvGePlane& plane, const PvGeTolerance& tol = {}) const;

    /// A parallel plane gives none, even if it holds the arc; a tangent one gives its point twice.
    PvGeIntersections<PvGePoint3d> intersectWith(const PvGePlane& plane, const PvGeTolerance& tol = {}) const;
    /// A segment or ray counts as its whole line.
    PvGeIntersections<PvGePoint3d> intersectWith(const PvGeLinearEnt3d& line, const PvGeTolerance& tol = {}) const;
    /// Where the two appear to cross when seen along `direction`; none when the arc is seen edge-on.
    PvGeIntersections<PvGePointPair3d> projIntersectWith(const PvGeLinearEnt3d& line, const PvGeVector3d& direction,
                                                         const PvGeTolerance& tol = {}) const;
    PvGePointPair3d closestPointToPlane(const PvGePlane& plane, const PvGeTolerance& tol = {}) const;

    PvGeEntityKind type() const override { return PvGeEntityKind::kEllipArc3d; }
    std::unique_ptr<PvGeEntity3d> copy() const override;
    std::optional<PvGePlane> isPlanar(const PvGeTolerance& = {}) const override { return getPlane(); }
    std::optional<PvGeLine3d> isLinear(const PvGeTolerance& tol = {}) const override;
    PvGeBoundBlock3d orthoBoundBlock() const override;

private:
    bool isFlattened(double tol) const { return pvIsZero(majorRadius(), tol) || pvIsZero(minorRadius(), tol); }
    /// How fast the distance from the plane grows along the major and along the minor vector.
    PvGeVector2d slopeAgainst(const PvGePlane& plane) const;
    /// Takes points of the unit circle to the ellipse, and keeps those that belong to the arc.
    PvGeIntersections<PvGePoint3d> pointsOfArc(const PvGeIntersections<PvGeVector2d>& unitPoints,
                                               const PvGeTolerance& tol) const;
};
