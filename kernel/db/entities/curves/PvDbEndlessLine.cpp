#include "kernel/db/entities/curves/PvDbEndlessLine.h"

#include "kernel/db/entities/PvDbPlanarEntity.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/geometry/surfaces/PvGePlane.h"
#include "kernel/gi/PvGiWorldDraw.h"
#include "kernel/runtime/PvError.h"

#include <algorithm>
#include <cmath>

PV_DEFINE_CLASS(PvDbRay, .name = u"AcDbRay", .dxfName = u"RAY", .appName = kCoreAppName, .dwgType = 40,
                .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);
PV_DEFINE_CLASS(PvDbXline, .name = u"AcDbXline", .dxfName = u"XLINE", .appName = kCoreAppName, .dwgType = 41,
                .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

void PvDbEndlessLine::setBasePoint(const PvGePoint3d& point)
{
    checkWriteAccess();
    m_basePoint = point;
}

void PvDbEndlessLine::setUnitDir(const PvGeVector3d& direction)
{
    if (direction.isZeroLength() || !direction.isFinite())
        throw PvError(PvResult::InvalidInput);
    checkWriteAccess();
    m_direction = direction.normal();
}

bool PvDbEndlessLine::hasParam(double param) const
{
    const std::optional<double> start = getStartParam();
    return std::isfinite(param) && (!start || isWithin(param, *start, std::max(param, *start)));
}

std::optional<PvGePoint3d> PvDbEndlessLine::getPointAtParam(double param) const
{
    return hasParam(param) ? std::optional(basePoint() + m_direction * param) : std::nullopt;
}

std::optional<double> PvDbEndlessLine::getParamAtPoint(const PvGePoint3d& point) const
{
    const double param = (point - basePoint()).dotProduct(m_direction);
    const PvGePoint3d onLine = m_basePoint + m_direction * param;
    const double size = m_basePoint.asVector().length() + std::abs(param);
    if (!isNear(onLine.distanceTo(point), size) || !hasParam(param))
        return std::nullopt;
    return getStartParam() ? std::max(param, 0.0) : param;
}

std::optional<double> PvDbEndlessLine::getDistAtParam(double param) const
{
    return hasParam(param) ? std::optional(param) : std::nullopt;
}

std::optional<double> PvDbEndlessLine::getParamAtDist(double distance) const
{
    return getDistAtParam(distance);
}

std::optional<PvGeVector3d> PvDbEndlessLine::getFirstDeriv(double param) const
{
    return hasParam(param) ? std::optional(unitDir()) : std::nullopt;
}

std::optional<PvGeVector3d> PvDbEndlessLine::getSecondDeriv(double param) const
{
    return hasParam(param) ? std::optional(PvGeVector3d()) : std::nullopt;
}

std::optional<PvGePoint3d> PvDbEndlessLine::getClosestPointTo(const PvGePoint3d& point) const
{
    double param = (point - basePoint()).dotProduct(m_direction);
    if (getStartParam())
        param = std::max(param, 0.0);
    return m_basePoint + m_direction * param;
}

PvDbPlanarity PvDbEndlessLine::getPlane(PvGePlane& plane) const
{
    plane.set(basePoint(), m_direction.perpVector());
    return PvDbPlanarity::Linear;
}

PvResult PvDbEndlessLine::doTransformBy(const PvGeMatrix3d& matrix)
{
    const PvGeVector3d direction = matrix * m_direction;
    if (direction.isZeroLength())
        return PvResult::CannotTransformByNonOrthoMatrix;
    checkWriteAccess();
    m_basePoint = matrix * m_basePoint;
    m_direction = direction.normal();
    return PvResult::Ok;
}

/// A file's direction that is no unit vector is mended like a normal.
void PvDbEndlessLine::setFiledDirection(PvGeVector3d direction, const PvDbFiler& filer)
{
    m_direction = filer.isFileFiler() ? pvDbValidateNormal(direction, filer) : direction;
}

void PvDbEndlessLine::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbEntity::readDwgFields(filer);
    m_basePoint = filer.readPoint3d();
    setFiledDirection(filer.readVector3d(), filer);
}

void PvDbEndlessLine::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbEntity::writeDwgFields(filer);
    filer.writePoint3d(m_basePoint);
    filer.writeVector3d(m_direction);
}

void PvDbEndlessLine::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbEntity::readDxfFields(filer);
    PvGeVector3d direction = PvGeVector3d::kXAxis;
    for (const int code : filer.groups(rxClass()->name())) {
        switch (code) {
        case 10: m_basePoint = filer.readPoint3d(); break;
        case 11: direction = filer.readVector3d(); break;
        default: readCommonDxfGroup(filer, code); break;
        }
    }
    setFiledDirection(direction, filer);
}

void PvDbEndlessLine::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFields(filer);
    filer.writeSubclassName(rxClass()->name());
    filer.writePoint3d(10, m_basePoint);
    filer.writeVector3d(11, m_direction);
}

PvGePoint3d PvDbEndlessLine::farPointAlong() const
{
    const PvGePoint3d& base = basePoint();
    const double reach = std::max({1.0, std::abs(base.x), std::abs(base.y), std::abs(base.z)});
    return base + unitDir() * reach;
}

bool PvDbRay::doWorldDraw(PvGiWorldDraw& draw) const
{
    draw.geometry().ray(basePoint(), farPointAlong());
    return true;
}

bool PvDbXline::doWorldDraw(PvGiWorldDraw& draw) const
{
    draw.geometry().xline(basePoint(), farPointAlong());
    return true;
}
