/// A straight line between two points.
#pragma once

#include "kernel/db/entities/PvDbCurve.h"
#include "kernel/db/entities/PvDbPlanarEntity.h"

/// The ends are in world coordinates; the normal only directs the thickness. The parameter is the distance.
class PvDbLine : public PvDbPlanarEntity<PvDbCurve>
{
    PV_DECLARE_CLASS(PvDbLine, PvDbCurve);

    PvDbLine() = default;
    PvDbLine(const PvGePoint3d& start, const PvGePoint3d& end) : m_start(start), m_end(end) {}

    const PvGePoint3d& startPoint() const { return checked(m_start); }
    const PvGePoint3d& endPoint() const { return checked(m_end); }
    void setStartPoint(const PvGePoint3d& point);
    void setEndPoint(const PvGePoint3d& point);

    std::optional<double> getEndParam() const override { return length(); }
    std::optional<PvGePoint3d> getPointAtParam(double param) const override;
    std::optional<double> getParamAtPoint(const PvGePoint3d& point) const override;
    std::optional<double> getDistAtParam(double param) const override;
    std::optional<double> getParamAtDist(double distance) const override;
    std::optional<PvGeVector3d> getFirstDeriv(double param) const override;
    std::optional<PvGeVector3d> getSecondDeriv(double param) const override;
    std::optional<PvGePoint3d> getClosestPointTo(const PvGePoint3d& point) const override;
    std::optional<double> getArea() const override { return 0.0; }
    PvDbPlanarity getPlane(PvGePlane& plane) const override;

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
    void writeDxfFieldsR12(PvDbDxfFiler& filer) const override;

protected:
    bool doWorldDraw(PvGiWorldDraw& draw) const override;
    std::optional<PvGeExtents3d> doGetGeomExtents() const override;
    PvResult doTransformBy(const PvGeMatrix3d& matrix) override;

private:
    double length() const { return startPoint().distanceTo(m_end); }
    /// Of the curve, for its tolerances.
    double size() const { return length() + m_start.asVector().length(); }
    void writeLineGroups(PvDbDxfFiler& filer) const;

    PvGePoint3d m_start;
    PvGePoint3d m_end;
};
