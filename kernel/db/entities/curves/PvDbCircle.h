/// A whole circle.
#pragma once

#include "kernel/db/entities/curves/PvDbCircularCurve.h"

class PvDbCircle : public PvDbCircularCurve
{
    PV_DECLARE_CLASS(PvDbCircle, PvDbCurve);

    bool isClosed() const override { return true; }
    bool isPeriodic() const override { return true; }

    void readDxfFields(PvDbDxfFiler& filer) override;

protected:
    Span span() const override;
    void drawAt(PvGiGeometry& geometry, const PvGePoint3d& center, const PvGeVector3d& normal) const override;
    PvResult doTransformBy(const PvGeMatrix3d& matrix) override { return transformCircle(matrix); }
};
