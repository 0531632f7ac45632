/// An ellipse, or a part of one.
#pragma once

#include "kernel/db/entities/PvDbCurve.h"
#include "kernel/geometry/curves/PvGeEllipArc3d.h"

/// Everything is in world coordinates. "Angles" are polar angles from the major axis; files hold parameters.
class PvDbEllipse : public PvDbCurve
{
    PV_DECLARE_CLASS(PvDbEllipse, PvDbCurve);

    struct Definition {
        PvGePoint3d center;
        PvGeVector3d normal = PvGeVector3d::kZAxis;
        PvGeVector3d majorAxis = PvGeVector3d::kXAxis;
        double radiusRatio = 1.0;
        double startAngle = 0.0;
        double endAngle = kPvTwoPi;
    };

    /// Nearly equal angles give the whole ellipse. Throws InvalidInput for a ratio outside 1e-6 to 1, and for vectors
    /// that vanish or are not perpendicular.
    void set(const PvGePoint3d& center, const PvGeVector3d& normal, const PvGeVector3d& majorAxis, double radiusRatio,
             double startAngle = 0.0, double endAngle = kPvTwoPi);
    Definition get() const;
    /// The axes may be oblique, and either the longer. DegenerateGeometry, with no change, when they span no plane.
    PvResult setGeometry(PvGeEllipArc3d arc);
    PvGeEllipArc3d geometry() const;

    const PvGePoint3d& center() const { return checked(m_center); }
    void setCenter(const PvGePoint3d& center);
    const PvGeVector3d& normal() const { return checked(m_normal); }
    /// Their lengths are the radii.
    const PvGeVector3d& majorAxis() const { return checked(m_majorAxis); }
    PvGeVector3d minorAxis() const;
    double radiusRatio() const { return checked(m_radiusRatio); }
    double startAngle() const { return paramToAngle(m_startParam, radiusRatio()); }
    double endAngle() const { return paramToAngle(m_endParam, radiusRatio()); }
    void setStartAngle(double angle);
    void setEndAngle(double angle);

    static double paramToAngle(double param, double radiusRatio) { return pvEllipseParamToAngle(param, radiusRatio); }
    static double angleToParam(double angle, double radiusRatio) { return pvEllipseAngleToParam(angle, radiusRatio); }

    bool isClosed() const override;
    bool isPeriodic() const override { return isClosed(); }
    std::optional<double> getStartParam() const override { return checked(m_startParam); }
    std::optional<double> getEndParam() const override { return m_startParam + sweep(); }
    std::optional<PvGePoint3d> getPointAtParam(double param) const override;
    std::optional<double> getParamAtPoint(const PvGePoint3d& point) const override;
    std::optional<double> getDistAtParam(double param) const override;
    std::optional<double> getParamAtDist(double distance) const override;
    std::optional<PvGeVector3d> getFirstDeriv(double param) const override;
    std::optional<PvGeVector3d> getSecondDeriv(double param) const override;
    std::optional<PvGePoint3d> getClosestPointTo(const PvGePoint3d& point) const override;
    std::optional<double> getArea() const override;
    PvDbPlanarity getPlane(PvGePlane& plane) const override;

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    bool doWorldDraw(PvGiWorldDraw& draw) const override;
    std::optional<PvGeExtents3d> doGetGeomExtents() const override;
    PvResult doTransformBy(const PvGeMatrix3d& matrix) override;

private:
    double sweep() const;
    bool hasParam(double param) const;
    double lengthTo(double param) const;
    void take(const PvGePoint3d& center, const PvGeVector3d& majorAxis, const PvGeVector3d& filedNormal, double ratio,
              double start, double end, const PvDbFiler& filer);

    PvGePoint3d m_center;
    PvGeVector3d m_normal = PvGeVector3d::kZAxis;
    PvGeVector3d m_majorAxis = PvGeVector3d::kXAxis;
    double m_radiusRatio = 1.0;
    double m_startParam = 0.0;
    double m_endParam = kPvTwoPi;
};
