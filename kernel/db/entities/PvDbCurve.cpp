#include "kernel/db/entities/PvDbCurve.h"

PV_DEFINE_CLASS(PvDbCurve, .name = u"AcDbCurve", .version = DwgVersion::R13);

std::optional<PvGePoint3d> PvDbCurve::getStartPoint() const
{
    const std::optional<double> param = getStartParam();
    return param ? getPointAtParam(*param) : std::nullopt;
}

std::optional<PvGePoint3d> PvDbCurve::getEndPoint() const
{
    const std::optional<double> param = getEndParam();
    return param ? getPointAtParam(*param) : std::nullopt;
}

std::optional<double> PvDbCurve::getDistAtPoint(const PvGePoint3d& point) const
{
    const std::optional<double> param = getParamAtPoint(point);
    return param ? getDistAtParam(*param) : std::nullopt;
}

std::optional<PvGePoint3d> PvDbCurve::getPointAtDist(double distance) const
{
    const std::optional<double> param = getParamAtDist(distance);
    return param ? getPointAtParam(*param) : std::nullopt;
}
