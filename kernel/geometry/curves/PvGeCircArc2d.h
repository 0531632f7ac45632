/// A circle or circular arc in the plane.
#pragma once

#include "kernel/geometry/PvGeAngles.h"
#include "kernel/geometry/curves/PvGeCurve2d.h"
#include "kernel/geometry/curves/PvGeIntersections.h"

class PvGeLinearEnt2d;
struct PvGeBoundBlock2d;

/// The parameter is the angle travelled from the start point, whichever way the arc turns. Angles are measured from
/// the reference vector in the arc's own turning sense.
class PvGeCircArc2d final : public PvGeCurve2d
{
public:
    /// The unit circle.
    PvGeCircArc2d() = default;
    PvGeCircArc2d(const PvGePoint2d& center, double radius) : m_center(center), m_radius(radius) {}
    /// These three are as the `set` of the same arguments.
    PvGeCircArc2d(const PvGePoint2d& center, double radius, double startAng, double endAng,
                  const PvGeVector2d& refVec = PvGeVector2d::kXAxis, bool isClockWise = false);
    PvGeCircArc2d(const PvGePoint2d& start, const PvGePoint2d& end, double bulge, bool bulgeIsHeight = false);
    PvGeCircArc2d(const PvGePoint2d& start, const PvGePoint2d& middle, const PvGePoint2d& end);
    /// The arc of that bulge between two points however close, as the `set` of a bulge makes it between points apart
    /// by more than the tolerance. Nothing where the points differ by rounding alone, or the bulge is none.
    static std::optional<PvGeCircArc2d> fromBulge(const PvGePoint2d& start, const PvGePoint2d& end, double bulge);
    /// Nothing when the points are collinear.
    static std::optional<PvGeCircArc2d> throughPoints(const PvGePoint2d& start, const PvGePoint2d& middle,
                                                      const PvGePoint2d& end);

    /// Keeps the reference vector and the angles.
    PvGeCircArc2d& set(const PvGePoint2d& center, double radius) { return setCenter(center).setRadius(radius); }
    /// Equal angles give an arc without sweep, not a circle.
    PvGeCircArc2d& set(const PvGePoint2d& center, double radius, double startAng, double endAng,
                       const PvGeVector2d& refVec = PvGeVector2d::kXAxis, bool isClockWise = false);
    /// The bulge is the tangent of a quarter of the sweep, or else the height over the chord; a negative one turns
    /// clockwise. Reports InvalidInput for equal points or no bulge.
    PvGeCircArc2d& set(const PvGePoint2d& start, const PvGePoint2d& end, double bulge, bool bulgeIsHeight = false);
    /// Reports InvalidInput for collinear points.
    PvGeCircArc2d& set(const PvGePoint2d& start, const PvGePoint2d& middle, const PvGePoint2d& end);
    PvGeCircArc2d& setCenter(const PvGePoint2d& center);
    PvGeCircArc2d& setRadius(double radius);
    PvGeCircArc2d& setRefVec(const PvGeVector2d& refVec);
    /// Both are counter-clockwise angles: an end below the start makes the arc clockwise.
    PvGeCircArc2d& setAngles(double startAng, double endAng);
    /// Becomes the rest of the circle, from the same start. A whole circle is turned round.
    PvGeCircArc2d& setToComplement();

    const PvGePoint2d& center() const { return m_center; }
    double radius() const { return m_radius; }
    const PvGeVector2d& refVec() const { return m_refVec; }
    bool isClockWise() const { return m_sweep < 0; }
    /// Negative when clockwise.
    double sweep() const { return m_sweep; }
    double startAng() const;
    double endAng() const { return startAng() + std::abs(m_sweep); }
    /// In [0, 2π).
    double xAxisStartAng() const;
    double xAxisEndAng() const { return xAxisStartAng() + std::abs(m_sweep); }
    PvGePoint2d startPoint() const { return evalPoint(0); }
    PvGePoint2d endPoint() const { return evalPoint(std::abs(m_sweep)); }

    /// Coincident circles give none.
    PvGeIntersections<PvGePoint2d> intersectWith(const PvGeCircArc2d& other, const PvGeTolerance& tol = {}) const;
    /// A ray counts as its whole line. The arc's end point does not count.
    PvGeIntersections<PvGePoint2d> intersectWith(const PvGeLinearEnt2d& line, const PvGeTolerance& tol = {}) const;
    /// The counter-clockwise tangent at a point of the whole circle; nothing for any other point.
    std::optional<PvGeLine2d> tangent(const PvGePoint2d& point, const PvGeTolerance& tol = {}) const;
    /// Of the whole circle, its rim included.
    bool isInside(const PvGePoint2d& point, const PvGeTolerance& tol = {}) const;
    /// A rectangle with a side along the chord.
    PvGeBoundBlock2d boundBlock() const;
    /// The exact axis-aligned box.
    PvGeExtents2d getGeomExtents() const;

    PvGeEntityKind type() const override { return PvGeEntityKind::kCircArc2d; }
    std::unique_ptr<PvGeEntity2d> copy() const override;
    bool isEqualTo(const PvGeEntity2d& other, const PvGeTolerance& tol = {}) const override;
    bool isOn(const PvGePoint2d& point, const PvGeTolerance& tol = {}) const override;
    /// It stays circular: a non-uniform scaling applies its larger factor.
    PvGeCircArc2d& transformBy(const PvGeMatrix2d& matrix) override;

    PvGeInterval getInterval() const override { return {0, std::abs(m_sweep)}; }
    void reverseParam() override;
    using PvGeCurve2d::evalPoint;
    PvGePoint2d evalPoint(double param) const override;
    bool isClosed(const PvGeTolerance& tol = {}) const override;
    /// In [0, 2π); only the direction from the centre matters.
    double paramOf(const PvGePoint2d& point, const PvGeTolerance& tol = {}) const override;
    /// Equal parameters mean the whole arc, and the area is then negative for a clockwise one.
    std::optional<double> area(double startParam, double endParam, const PvGeTolerance& tol = {}) const override;
    /// Two zero parameters mean the whole arc.
    void appendSamplePoints(double fromParam, double toParam, double deviation, PvArray<PvGePoint2d>& points,
                            PvArray<double>* params = nullptr) const override;

private:
    /// The bulge form once its points and bulge are known to make an arc.
    PvGeCircArc2d& setFromBulge(const PvGePoint2d& start, const PvGePoint2d& end, double bulge);

    double turnSign() const { return isClockWise() ? -1 : 1; }
    /// From the centre, of unit length.
    PvGeVector2d directionAt(double param) const;

    PvGePoint2d m_center;
    PvGeVector2d m_refVec = PvGeVector2d::kXAxis;
    double m_radius = 1;
    double m_startAng = 0; ///< Counter-clockwise, even for a clockwise arc.
    double m_sweep = kPvTwoPi;
};
