/// A NURBS curve, given by control points or by points that it passes through.
#pragma once

#include "kernel/db/entities/PvDbCurve.h"
#include "kernel/geometry/splines/PvGeNurbCurve3d.h"

class PvDbSpline : public PvDbCurve
{
    PV_DECLARE_CLASS(PvDbSpline, PvDbCurve);

    static constexpr double kDefaultTolerance = 1e-10;

    struct NurbsData {
        int degree = 0;
        bool rational = false;
        bool closed = false;
        bool periodic = false;
        PvArray<PvGePoint3d> controlPoints;
        PvArray<double> knots;
        PvArray<double> weights;
        double controlPointTolerance = kDefaultTolerance;
        double knotTolerance = kDefaultTolerance;
    };

    /// Empty for a new spline, for one whose record described no curve, and for one whose fit points give none.
    const PvGeNurbCurve3d& geometry() const { return checked(curve()); }
    /// Finds the curve through the fit points that the first read would find, as threads are about to read it.
    void interpolateBeforeDrawing() const { curve(); }
    void setGeometry(PvGeNurbCurve3d curve);
    /// Always in the clamped form.
    NurbsData getNurbsData() const;
    /// A curve that is to be closed but is not gets a closing piece. Data of no curve throw GeneralModelingFailure.
    void setNurbsData(int degree, bool rational, bool closed, bool periodic, std::span<const PvGePoint3d> controlPoints,
                      std::span<const double> knots, std::span<const double> weights,
                      double controlPointTolerance = kDefaultTolerance, double knotTolerance = kDefaultTolerance);

    bool isClosed() const override;
    bool isPeriodic() const override { return geometry().isPeriodic().has_value(); }
    std::optional<double> getStartParam() const override;
    std::optional<double> getEndParam() const override;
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
    /// The spline's own DWG fields, without those of an entity.
    void readDwgGeometry(PvDbDwgFiler& filer);
    void writeDwgGeometry(PvDbDwgFiler& filer) const;

protected:
    bool doWorldDraw(PvGiWorldDraw& draw) const override;
    PvResult doTransformBy(const PvGeMatrix3d& matrix) override;

private:
    /// What a file says, before it is known to be a curve.
    struct Record;

    /// The curve, through its fit points where they await it: each read of the spline finds it so, and fit points
    /// that give no curve leave it empty, however the first read came to it.
    const PvGeNurbCurve3d& curve() const;
    bool hasParam(double param) const;
    void take(Record record, const PvDbFiler& filer);

    PvGeNurbCurve3d m_curve;
    double m_controlPointTolerance = kDefaultTolerance;
    double m_knotTolerance = kDefaultTolerance;
    bool m_showsFrame = false;
};
