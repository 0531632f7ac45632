/// A chain of straight lines in space, whose vertices are entities, and which may be fitted with a spline.
#pragma once

#include "kernel/db/entities/polylines/PvDbSegmentedCurve.h"
#include "kernel/db/entities/polylines/PvDbVertexOwner.h"

class PvDb3dPolyline : public PvDbVertexOwner<PvDbSegmentedCurve, PvDb3dPolylineVertex>
{
    PV_DECLARE_CLASS(PvDb3dPolyline, PvDbCurve);

    enum class Type : std::uint8_t { Simple = 0, QuadraticSpline = 1, CubicSpline = 2 };

    PvDb3dPolyline() : PvDbVertexOwner(PvDbPolylineFlag::Polyline3d) {}

    Type polyType() const;
    /// Describes the vertices, and changes none.
    void setPolyType(Type type);
    bool isClosed() const override { return polylineFlags().has(PvDbPolylineFlag::Closed); }
    void setClosed(bool closed) { setFlag(PvDbPolylineFlag::Closed, closed); }
    void makeClosed() { setClosed(true); }

    PvArray<PvDbSegment> segments() const override;
    PvDbPlanarity getPlane(PvGePlane& plane) const override;

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
    void writeDxfFieldsR12(PvDbDxfFiler& filer) const override;

protected:
    bool doWorldDraw(PvGiWorldDraw& draw) const override;

private:
    /// Into an empty array. A closed polyline ends with its first point again.
    void collectOutline(PvArray<PvGePoint3d>& points) const;
    void writePolylineGroups(PvDbDxfFiler& filer) const;
};
