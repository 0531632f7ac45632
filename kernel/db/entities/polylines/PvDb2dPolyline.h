/// The old-style planar polyline, whose vertices are entities, and which may be fitted with arcs or a spline.
#pragma once

#include "kernel/db/entities/PvDbPlanarEntity.h"
#include "kernel/db/entities/polylines/PvDbPlanarPath.h"
#include "kernel/db/entities/polylines/PvDbSegmentedCurve.h"
#include "kernel/db/entities/polylines/PvDbVertexOwner.h"

class PvDb2dPolyline : public PvDbVertexOwner<PvDbPlanarEntity<PvDbSegmentedCurve>, PvDb2dVertex>
{
    PV_DECLARE_CLASS(PvDb2dPolyline, PvDbCurve);

    enum class Type { Simple = 0, CurveFit = 1, QuadraticSpline = 2, CubicSpline = 3 };

    PvDb2dPolyline() : PvDbVertexOwner({}) {}

    Type polyType() const;
    bool isClosed() const override { return polylineFlags().has(PvDbPolylineFlag::Closed); }
    void setClosed(bool closed) { setFlag(PvDbPolylineFlag::Closed, closed); }
    void makeClosed() { setClosed(true); }
    double elevation() const { return checked(m_elevation); }
    void setElevation(double elevation);
    double defaultStartWidth() const { return checked(m_defaultWidths).start; }
    double defaultEndWidth() const { return checked(m_defaultWidths).end; }
    void setDefaultStartWidth(double width);
    void setDefaultEndWidth(double width);

    /// In world coordinates.
    PvGePoint3d vertexPosition(const PvDb2dVertex& vertex) const;
    /// The curve as it is drawn, without control vertices, as a view of `storage`.
    PvDbPlanarPath path(PvDbPlanarVertices& storage) const;

    PvArray<PvDbSegment> segments() const override;
    PvDbPlanarity getPlane(PvGePlane& plane) const override;

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
    void writeDxfFieldsR12(PvDbDxfFiler& filer) const override;

protected:
    bool doWorldDraw(PvGiWorldDraw& draw) const override;
    /// Arcs and widths take only a matrix that keeps shapes in the plane.
    PvResult doTransformBy(const PvGeMatrix3d& matrix) override;

private:
    PvGiPolyline::Widths widthsOf(const PvDb2dVertex& vertex) const;
    void drawFrame(PvGiWorldDraw& draw) const;
    void writePolylineGroups(PvDbDxfFiler& filer) const;

    double m_elevation = 0.0;
    PvGiPolyline::Widths m_defaultWidths;
};
