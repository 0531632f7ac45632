/// What straight curves in the plane and in space have in common.
#pragma once

#include "kernel/geometry/curves/PvGeCurve2d.h"
#include "kernel/geometry/curves/PvGeCurve3d.h"

/// The points `pointOnLine() + t * vector()` for t in the interval, which makes a line, a ray or a segment of them.
template <class Space>
class PvGeLinearEnt : public Space::Curve
{
public:
    using Point = typename Space::Point;
    using Vector = typename Space::Vector;

    const Point& pointOnLine() const { return m_point; }
    /// With its length.
    const Vector& vector() const { return m_vector; }
    /// Of unit length, unless the vector is zero.
    Vector direction() const;

    /// Whether the point lies on the whole line, be it beyond the ends.
    bool isOnSupportingLine(const Point& point, const PvGeTolerance& tol = {}) const;

    bool isEqualTo(const typename Space::Entity& other, const PvGeTolerance& tol = {}) const override;
    bool isOn(const Point& point, const PvGeTolerance& tol = {}) const override;
    PvGeLinearEnt& transformBy(const typename Space::Matrix& matrix) override;

    Point evalPoint(double param) const final { return m_point + m_vector * param; }
    Point evalPoint(double param, std::span<Vector> derivatives) const final;
    bool isClosed(const PvGeTolerance& = {}) const final { return false; }
    /// Of the foot of the perpendicular, whether within the interval or not; 0 when the vector has zero length.
    double paramOf(const Point& point, const PvGeTolerance& tol = {}) const final;
    Point closestPointTo(const Point& point, const PvGeTolerance& tol = {}) const final;
    using Space::Curve::length;
    double length(double fromParam, double toParam, double tol = kPvEpsilon) const override;
    double paramAtLength(double datumParam, double length, bool forward = true, double tol = kPvEpsilon) const final;
    void appendSamplePoints(double fromParam, double toParam, double deviation, PvArray<Point>& points,
                            PvArray<double>* params = nullptr) const final;

protected:
    PvGeLinearEnt() = default;
    PvGeLinearEnt(const Point& point, const Vector& vector) : m_point(point), m_vector(vector) {}

    /// Whether a point of the supporting line lies between the ends, or at one of them.
    bool isWithinInterval(const Point& point, const PvGeTolerance& tol) const;

    Point m_point;
    Vector m_vector;
};

extern template class PvGeLinearEnt<PvGeSpace2d>;
extern template class PvGeLinearEnt<PvGeSpace3d>;
