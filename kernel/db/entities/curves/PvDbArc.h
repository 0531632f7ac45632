/// A part of a circle, counter-clockwise about its normal from one angle to another.
#pragma once

#include "kernel/db/entities/curves/PvDbCircularCurve.h"

class PvDbArc : public PvDbCircularCurve
{
    PV_DECLARE_CLASS(PvDbArc, PvDbCurve);

    PvDbArc() = default;
    explicit PvDbArc(const PvGeCircArc3d& arc);

    /// From 0 to 2π. Equal angles give no sweep; angles that were whole turns apart give a full one.
    double startAngle() const { return checked(m_startAngle); }
    double endAngle() const { return checked(m_endAngle); }
    void setStartAngle(double angle);
    void setEndAngle(double angle);
    /// For angles from files, which may be whole turns apart.
    void setAngles(double start, double end);

    bool isClosed() const override;

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
    void writeDxfFieldsR12(PvDbDxfFiler& filer) const override;

protected:
    Span span() const override;
    void drawAt(PvGiGeometry& geometry, const PvGePoint3d& center, const PvGeVector3d& normal) const override;
    PvResult doTransformBy(const PvGeMatrix3d& matrix) override;

private:
    void setSpan(const PvGeVector3d& toStart, double sweep);
    void storeAngles(double start, double end);

    double m_startAngle = 0.0;
    double m_endAngle = 0.0;
};
