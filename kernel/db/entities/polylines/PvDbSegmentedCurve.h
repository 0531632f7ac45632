/// The curve operations that all kinds of polyline share.
#pragma once

#include "kernel/db/entities/PvDbCurve.h"
#include "kernel/db/entities/polylines/PvDbSegment.h"

/// Segment i has the parameters from i to i + 1.
class PvDbSegmentedCurve : public PvDbCurve
{
public:
    /// Without widths. A single vertex gives one segment of no length.
    virtual PvArray<PvDbSegment> segments() const = 0;

    bool isPeriodic() const override { return isClosed(); }
    std::optional<double> getEndParam() const override;
    std::optional<PvGePoint3d> getPointAtParam(double param) const override;
    std::optional<double> getParamAtPoint(const PvGePoint3d& point) const override;
    std::optional<double> getDistAtParam(double param) const override;
    std::optional<double> getParamAtDist(double distance) const override;
    std::optional<PvGeVector3d> getFirstDeriv(double param) const override;
    std::optional<PvGeVector3d> getSecondDeriv(double param) const override;
    std::optional<PvGePoint3d> getClosestPointTo(const PvGePoint3d& point) const override;
    std::optional<double> getArea() const override;

protected:
    PvDbSegmentedCurve() = default;

    /// Lines and arcs; the widths are lost.
    PvResult doExplode(PvDbEntityPtrArray& pieces) const override;
};
