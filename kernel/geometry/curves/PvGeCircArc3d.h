/// A circle or circular arc in space.
#pragma once

#include "kernel/geometry/PvGeAngles.h"
#include "kernel/geometry/curves/PvGeCurve3d.h"
#include "kernel/geometry/curves/PvGeIntersections.h"

class PvGeLinearEnt3d;

/// The parameter is the angle from the reference vector, counter-clockwise about the normal.
class PvGeCircArc3d final : public PvGeCurve3d
{
public:
    /// The unit circle in the XY plane.
    PvGeCircArc3d() = default;
    /// A whole circle, with its reference vector by the arbitrary-axis rule.
    PvGeCircArc3d(const PvGePoint3d& center, const PvGeVector3d& normal, double radius);
    /// Normalises both vectors; the angles are as for setAngles.
    PvGeCircArc3d(const PvGePoint3d& center, const PvGeVector3d& normal, const PvGeVector3d& refVec, double radius,
                  double startAng = 0, double endAng = kPvTwoPi);
    /// Reports InvalidInput for collinear points.
    PvGeCircArc3d(const PvGePoint3d& start, const PvGePoint3d& middle, const PvGePoint3d& end);
    /// Starts at angle 0. Nothing when the points are collinear or coincide.
    static std::optional<PvGeCircArc3d> throughPoints(const PvGePoint3d& start, const PvGePoint3d& middle,
                                                      const PvGePoint3d& end);

    /// These three are as the constructors.
    PvGeCircArc3d& set(const PvGePoint3d& center, const PvGeVector3d& normal, double radius);
    PvGeCircArc3d& set(const PvGePoint3d& center, const PvGeVector3d& normal, const PvGeVector3d& refVec, double radius,
                       double startAng, double endAng);
    PvGeCircArc3d& set(const PvGePoint3d& start, const PvGePoint3d& middle, const PvGePoint3d& end);
    PvGeCircArc3d& setCenter(const PvGePoint3d& center);
    /// Takes them as they are.
    PvGeCircArc3d& setAxes(const PvGeVector3d& normal, const PvGeVector3d& refVec);
    PvGeCircArc3d& setRadius(double radius);
    /// An end below the start is raised by whole turns. Equal angles give an arc without sweep, not a circle.
    PvGeCircArc3d& setAngles(double startAng, double endAng);

    const PvGePoint3d& center() const { return m_center; }
    const PvGeVector3d& normal() const { return m_normal; }
    const PvGeVector3d& refVec() const { return m_refVec; }
    double radius() const { return m_radius; }
    double startAng() const { return m_startAng; }
    double endAng() const { return m_startAng + m_sweep; }
    double sweep() const { return m_sweep; }
    PvGePoint3d startPoint() const { return evalPoint(startAng()); }
    PvGePoint3d endPoint() const { return evalPoint(endAng()); }
    PvGePlane getPlane() const { return {m_center, m_normal}; }

    /// A parallel plane gives none, even if it holds the arc.
    PvGeIntersections<PvGePoint3d> intersectWith(const PvGePlane& plane, const PvGeTolerance& tol = {}) const;
    /// Coincident circles give none.
    PvGeIntersections<PvGePoint3d> intersectWith(const PvGeCircArc3d& other, const PvGeTolerance& tol = {}) const;
    /// A segment or ray counts as its whole line. The point that lies farther along it comes first.
    PvGeIntersections<PvGePoint3d> intersectWith(const PvGeLinearEnt3d& line, const PvGeTolerance& tol = {}) const;
    /// Where the two appear to cross when seen along `direction`.
    PvGeIntersections<PvGePointPair3d> projIntersectWith(const PvGeLinearEnt3d& line, const PvGeVector3d& direction,
                                                         const PvGeTolerance& tol = {}) const;
    PvGePointPair3d closestPointToPlane(const PvGePlane& plane, const PvGeTolerance& tol = {}) const;
    /// The tangent at a point that is a radius away from the centre; nothing for any other point.
    std::optional<PvGeLine3d> tangent(const PvGePoint3d& point, const PvGeTolerance& tol = {}) const;
    /// Of the whole disc, its rim included.
    bool isInside(const PvGePoint3d& point, const PvGeTolerance& tol = {}) const;
    /// The exact axis-aligned box.
    PvGeExtents3d getGeomExtents() const;
    /// The exact axis-aligned box of a whole circle, in closed form.
    static PvGeExtents3d circleExtents(const PvGePoint3d& center, const PvGeVector3d& unitNormal, double radius);

    PvGeEntityKind type() const override { return PvGeEntityKind::kCircArc3d; }
    std::unique_ptr<PvGeEntity3d> copy() const override;
    bool isEqualTo(const PvGeEntity3d& other, const PvGeTolerance& tol = {}) const override;
    /// It stays circular: a non-uniform scaling applies its largest factor. An arc without sweep becomes a circle.
    PvGeCircArc3d& transformBy(const PvGeMatrix3d& matrix) override;

    PvGeInterval getInterval() const override { return {startAng(), endAng()}; }
    bool setInterval(const PvGeInterval& interval) override;
    void reverseParam() override;
    PvGePoint3d evalPoint(double param) const override;
    PvGePoint3d evalPoint(double param, std::span<PvGeVector3d> derivatives) const override;
    bool isClosed(const PvGeTolerance& tol = {}) const override;
    /// A point outside the arc gets an angle below the start; a point of the axis gets 0.
    double paramOf(const PvGePoint3d& point, const PvGeTolerance& tol = {}) const override;
    using PvGeCurve3d::length;
    double length(double fromParam, double toParam, double tol = kPvEpsilon) const override;
    double paramAtLength(double datumParam, double length, bool forward = true, double tol = kPvEpsilon) const override;
    void appendSamplePoints(double fromParam, double toParam, double deviation, PvArray<PvGePoint3d>& points,
                            PvArray<double>* params = nullptr) const override;
    std::optional<PvGePlane> isPlanar(const PvGeTolerance& = {}) const override { return getPlane(); }
    std::optional<PvGeLine3d> isLinear(const PvGeTolerance& tol = {}) const override;
    PvGeBoundBlock3d orthoBoundBlock() const override;

private:
    /// The direction at a right angle from the reference vector.
    PvGeVector3d quarterVec() const { return m_normal.crossProduct(m_refVec); }
    PvGeVector2d toPlane(const PvGeVector3d& v) const { return {v.dotProduct(m_refVec), v.dotProduct(quarterVec())}; }

    PvGePoint3d m_center;
    PvGeVector3d m_normal = PvGeVector3d::kZAxis;
    PvGeVector3d m_refVec = PvGeVector3d::kXAxis;
    double m_radius = 1;
    double m_startAng = 0;
    double m_sweep = kPvTwoPi;
};
