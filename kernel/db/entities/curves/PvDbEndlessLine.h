/// The lines without end: rays and construction lines.
#pragma once

#include "kernel/db/entities/PvDbCurve.h"

/// The parameter is the distance from the base point.
class PvDbEndlessLine : public PvDbCurve
{
public:
    const PvGePoint3d& basePoint() const { return checked(m_basePoint); }
    void setBasePoint(const PvGePoint3d& point);
    const PvGeVector3d& unitDir() const { return checked(m_direction); }
    /// Normalises; a zero vector throws InvalidInput.
    void setUnitDir(const PvGeVector3d& direction);

    std::optional<double> getEndParam() const override { return std::nullopt; }
    std::optional<PvGePoint3d> getPointAtParam(double param) const override;
    std::optional<double> getParamAtPoint(const PvGePoint3d& point) const override;
    std::optional<double> getDistAtParam(double param) const override;
    std::optional<double> getParamAtDist(double distance) const override;
    std::optional<PvGeVector3d> getFirstDeriv(double param) const override;
    std::optional<PvGeVector3d> getSecondDeriv(double param) const override;
    std::optional<PvGePoint3d> getClosestPointTo(const PvGePoint3d& point) const override;
    PvDbPlanarity getPlane(PvGePlane& plane) const override;

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    PvDbEndlessLine() = default;

    std::optional<PvGeExtents3d> doGetGeomExtents() const override { return std::nullopt; }
    PvResult doTransformBy(const PvGeMatrix3d& matrix) override;
    /// A point along the line as far from its base as the base lies from the origin, at least a unit: a point a unit
    /// along from a base far out would take the base's rounding into the direction between them.
    PvGePoint3d farPointAlong() const;

private:
    bool hasParam(double param) const;
    void setFiledDirection(PvGeVector3d direction, const PvDbFiler& filer);

    PvGePoint3d m_basePoint;
    PvGeVector3d m_direction = PvGeVector3d::kZAxis;
};

/// Runs from its base point one way.
class PvDbRay : public PvDbEndlessLine
{
    PV_DECLARE_CLASS(PvDbRay, PvDbCurve);

protected:
    bool doWorldDraw(PvGiWorldDraw& draw) const override;
};

/// Runs through its base point both ways.
class PvDbXline : public PvDbEndlessLine
{
    PV_DECLARE_CLASS(PvDbXline, PvDbCurve);

    std::optional<double> getStartParam() const override { return std::nullopt; }

protected:
    bool doWorldDraw(PvGiWorldDraw& draw) const override;
};
