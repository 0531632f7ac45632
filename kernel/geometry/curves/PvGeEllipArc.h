/// What elliptical arcs in the plane and in space have in common.
#pragma once

#include "kernel/geometry/PvGeAngles.h"
#include "kernel/geometry/curves/PvGeCurve2d.h"
#include "kernel/geometry/curves/PvGeCurve3d.h"

/// The points `center + cos t * majorRadius * majorAxis + sin t * minorRadius * minorAxis`. Its "angles" are values of
/// that parameter, not polar angles. The axes need not be perpendicular, nor the major radius the longer.
template <class Space>
class PvGeEllipArc : public Space::Curve
{
public:
    using Point = typename Space::Point;
    using Vector = typename Space::Vector;

    /// Normalises the axes; the angles are as for setAngles.
    void set(const Point& center, const Vector& majorAxis, const Vector& minorAxis, double majorRadius,
             double minorRadius, double startAng = 0, double endAng = kPvTwoPi);
    void setCenter(const Point& center) { m_center = center; }
    void setMajorRadius(double radius) { m_majorRadius = radius; }
    void setMinorRadius(double radius) { m_minorRadius = radius; }
    /// Normalises them.
    void setAxes(const Vector& majorAxis, const Vector& minorAxis);
    /// An end below the start is raised by whole turns. Equal angles give an arc without sweep.
    void setAngles(double startAng, double endAng);

    const Point& center() const { return m_center; }
    const Vector& majorAxis() const { return m_majorAxis; }
    const Vector& minorAxis() const { return m_minorAxis; }
    double majorRadius() const { return m_majorRadius; }
    double minorRadius() const { return m_minorRadius; }
    /// The axes with their lengths.
    Vector majorVector() const { return m_majorAxis * m_majorRadius; }
    Vector minorVector() const { return m_minorAxis * m_minorRadius; }
    double startAng() const { return m_startAng; }
    double endAng() const { return m_startAng + m_sweep; }
    double sweep() const { return m_sweep; }
    Point startPoint() const { return evalPoint(startAng()); }
    Point endPoint() const { return evalPoint(endAng()); }
    /// Of unit length.
    Vector tangentAt(double param) const { return this->firstDerivativeAt(param).normal(); }

    bool isCircular(const PvGeTolerance& tol = {}) const;
    /// Of the whole ellipse, its rim included.
    bool isInside(const Point& point, const PvGeTolerance& tol = {}) const;
    /// The exact axis-aligned box.
    typename Space::Extents getGeomExtents() const;

    /// Replaces oblique axes by the principal ones and keeps every point. False, with nothing changed, when the axes
    /// are parallel or one has no length.
    bool tryOrthogonalizeAxes(const PvGeTolerance& tol = {});
    /// The same, reporting a failure as DegenerateGeometry.
    void orthogonalizeAxes(const PvGeTolerance& tol = {});

    bool isEqualTo(const typename Space::Entity& other, const PvGeTolerance& tol = {}) const override;
    /// The longer of the transformed axes becomes the major one. They may come out oblique.
    PvGeEllipArc& transformBy(const typename Space::Matrix& matrix) override;

    PvGeInterval getInterval() const final { return {startAng(), endAng()}; }
    bool setInterval(const PvGeInterval& interval) final;
    void reverseParam() final;
    Point evalPoint(double param) const final;
    Point evalPoint(double param, std::span<Vector> derivatives) const final;
    bool isClosed(const PvGeTolerance& tol = {}) const final;
    /// A point outside the arc gets a parameter below the start; the centre gets the start.
    double paramOf(const Point& point, const PvGeTolerance& tol = {}) const final;
    /// Negative when the parameters descend; nothing for more than a turn.
    std::optional<double> area(double startParam, double endParam, const PvGeTolerance& tol = {}) const final;
    void appendSamplePoints(double fromParam, double toParam, double deviation, PvArray<Point>& points,
                            PvArray<double>* params = nullptr) const final;

protected:
    PvGeEllipArc() = default;

    /// The part of the vector that lies in the arc's plane, in multiples of the major and the minor vector: in these
    /// coordinates the ellipse is the unit circle. Reports DegenerateGeometry when it spans no plane.
    PvGeVector2d toUnitCircle(const Vector& vector) const;
    Point fromUnitCircle(const PvGeVector2d& unit) const;
    /// Whether the parameter, give or take whole turns, lies in the arc.
    bool spans(double param) const;

private:
    void setAxisVectors(const Vector& major, const Vector& minor);

    Point m_center;
    Vector m_majorAxis = Vector::kXAxis;
    Vector m_minorAxis = Vector::kYAxis;
    double m_majorRadius = 1;
    double m_minorRadius = 1;
    double m_startAng = 0;
    double m_sweep = kPvTwoPi;
};

extern template class PvGeEllipArc<PvGeSpace2d>;
extern template class PvGeEllipArc<PvGeSpace3d>;
