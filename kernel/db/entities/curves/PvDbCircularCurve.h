/// What circles and circular arcs have in common.
#pragma once

#include "kernel/db/entities/PvDbCurve.h"
#include "kernel/db/entities/PvDbPlanarEntity.h"

class PvGeCircArc3d;
class PvGiGeometry;

/// The parameter is the angle from the X axis of the normal's coordinate system, counter-clockwise.
class PvDbCircularCurve : public PvDbPlanarEntity<PvDbCurve>
{
public:
    /// In world coordinates, although files have it in those of the normal.
    const PvGePoint3d& center() const { return checked(m_center); }
    void setCenter(const PvGePoint3d& center);
    /// Sets the centre from the coordinates of the normal's plane, as files give it: the normal is set first.
    void setCenterInPlane(const PvGePoint3d& inPlane);
    /// In the coordinates of the normal's plane: as they were set, while the centre and the normal are as they were
    /// then, so that what a file gave is written back as it was.
    PvGePoint3d centerInPlane() const;
    double radius() const { return checked(m_radius); }
    /// A negative radius throws InvalidInput.
    void setRadius(double radius);
    PvGeCircArc3d geometry() const;

    std::optional<double> getStartParam() const override { return span().start; }
    std::optional<double> getEndParam() const override { return span().end(); }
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
    void writeDxfFields(PvDbDxfFiler& filer) const override;
    void writeDxfFieldsR12(PvDbDxfFiler& filer) const override;

protected:
    struct Span {
        double start;
        double sweep;
        double end() const { return start + sweep; }
    };

    PvDbCircularCurve() = default;
    virtual Span span() const = 0;
    /// Draws the curve about `center`, in the plane of `normal`.
    virtual void drawAt(PvGiGeometry& geometry, const PvGePoint3d& center, const PvGeVector3d& normal) const = 0;

    bool doWorldDraw(PvGiWorldDraw& draw) const override;

    std::optional<PvGeExtents3d> doGetGeomExtents() const override;
    /// The copy is an ellipse when the matrix stretches the plane.
    PvResult doGetTransformedCopy(const PvGeMatrix3d& matrix, PvDbEntityPtr& copy) const override;
    PvResult transformCircle(const PvGeMatrix3d& matrix);

    /// Reads the circle's groups, and the angles if they stand among them and are asked for.
    void readCircleGroups(PvDbDxfFiler& filer, double* startAngle = nullptr, double* endAngle = nullptr);

    PvGePoint3d m_center;
    double m_radius = 0.0;

private:
    /// The centre in the plane's coordinates, where a file gave it so and it lies far out in a plane turned from the
    /// world's: the world centre then holds only the digits that its distance leaves, 1.2e15 out an eighth of a unit.
    std::optional<PvGePoint3d> farCenterInPlane() const;
    /// The centre that a file gave, while it stands.
    std::optional<PvGePoint3d> filedCenterInPlane() const;
    void takeCenterInPlane(const PvGePoint3d& inPlane);
    void writeCircleGroups(PvDbDxfFiler& filer) const;

    /// The centre as a file gave it in the plane's coordinates, where the world centre cannot hold it exactly; empty
    /// once the centre is set or transformed. It stands only while the plane's turn still takes it to the world centre.
    std::optional<PvGePoint3d> m_filedCenterInPlane;
};
