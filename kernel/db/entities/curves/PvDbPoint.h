/// A point, shown by the figure that the drawing's PDMODE and PDSIZE choose.
#pragma once

#include "kernel/db/entities/PvDbPlanarEntity.h"

class PvDbDatabase;
class PvGiCommonDraw;
class PvGiGeometry;

class PvDbPoint : public PvDbPlanarEntity<PvDbEntity>
{
    PV_DECLARE_CLASS(PvDbPoint, PvDbEntity);

    /// In world coordinates.
    const PvGePoint3d& position() const { return checked(m_position); }
    void setPosition(const PvGePoint3d& position);
    /// Turns the figure: the angle from the figure's X axis to that of the normal's coordinate system.
    double ecsRotation() const { return checked(m_ecsRotation); }
    void setEcsRotation(double angle);

    PvDbPlanarity getPlane(PvGePlane& plane) const override;

    /// The share of the height of the view that the figure of each point of the drawing takes where the view sizes
    /// it; 0 where PDSIZE gives the size in drawing units, or the figure is a dot.
    static double viewShare(const PvDbDatabase& drawing);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
    void writeDxfFieldsR12(PvDbDxfFiler& filer) const override;

protected:
    bool doWorldDraw(PvGiWorldDraw& draw) const override;
    void doViewportDraw(PvGiViewportDraw& draw) const override;
    PvGiDrawSupportFlags doDrawSupportFlags() const override;
    std::optional<PvGeExtents3d> doGetGeomExtents() const override;
    PvResult doTransformBy(const PvGeMatrix3d& matrix) override;

private:
    std::int16_t displayMode() const;
    static double viewShareOf(std::int16_t mode, double pdsize);
    double viewShare() const;
    void drawFigure(PvGiCommonDraw& draw, std::int16_t mode, double size) const;
    /// The figure about `center`, its axes `xAxis` and `yAxis` of unit length, in the plane of `normal`.
    void drawFigureAbout(PvGiGeometry& geometry, std::int16_t mode, double size, const PvGePoint3d& center,
                         const PvGeVector3d& xAxis, const PvGeVector3d& yAxis, const PvGeVector3d& normal) const;
    void writePointGroups(PvDbDxfFiler& filer) const;

    PvGePoint3d m_position;
    double m_ecsRotation = 0.0;
};
