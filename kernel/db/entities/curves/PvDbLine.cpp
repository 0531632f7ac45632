#include "kernel/db/entities/curves/PvDbLine.h"

#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/surfaces/PvGePlane.h"
#include "kernel/gi/PvGiWorldDraw.h"

PV_DEFINE_CLASS(PvDbLine, .name = u"AcDbLine", .dxfName = u"LINE", .appName = kCoreAppName, .dwgType = 19,
                .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kSubclass = u"AcDbLine";

/// Files before R2000 keep the two points whole; later ones interleave them, the end defaulting to the start.
bool hasWholePoints(const PvDbFiler& filer)
{
    return filer.isFileFiler() && filer.version() <= DwgVersion::R14;
}

} // namespace

void PvDbLine::setStartPoint(const PvGePoint3d& point)
{
    checkWriteAccess();
    m_start = point;
}

void PvDbLine::setEndPoint(const PvGePoint3d& point)
{
    checkWriteAccess();
    m_end = point;
}

std::optional<PvGePoint3d> PvDbLine::getPointAtParam(double param) const
{
    if (!isWithin(param, 0, length()))
        return std::nullopt;
    const double full = length();
    return full > kPvTiny ? pvLerp(startPoint(), m_end, std::clamp(param / full, 0.0, 1.0)) : startPoint();
}

std::optional<double> PvDbLine::getParamAtPoint(const PvGePoint3d& point) const
{
    const std::optional<PvGePoint3d> closest = getClosestPointTo(point);
    if (!closest || !isNear(closest->distanceTo(point), size()))
        return std::nullopt;
    return startPoint().distanceTo(*closest);
}

std::optional<double> PvDbLine::getDistAtParam(double param) const
{
    return isWithin(param, 0, length()) ? std::optional(std::clamp(param, 0.0, length())) : std::nullopt;
}

std::optional<double> PvDbLine::getParamAtDist(double distance) const
{
    return getDistAtParam(distance);
}

std::optional<PvGeVector3d> PvDbLine::getFirstDeriv(double param) const
{
    if (!isWithin(param, 0, length()))
        return std::nullopt;
    const PvGeVector3d along = m_end - startPoint();
    return along.isZeroLength() ? along : along.normal();
}

std::optional<PvGeVector3d> PvDbLine::getSecondDeriv(double param) const
{
    return isWithin(param, 0, length()) ? std::optional(PvGeVector3d()) : std::nullopt;
}

std::optional<PvGePoint3d> PvDbLine::getClosestPointTo(const PvGePoint3d& point) const
{
    const PvGeVector3d along = endPoint() - m_start;
    const double squared = along.lengthSqrd();
    if (squared <= kPvTiny)
        return m_start;
    return pvLerp(m_start, m_end, std::clamp((point - m_start).dotProduct(along) / squared, 0.0, 1.0));
}

PvDbPlanarity PvDbLine::getPlane(PvGePlane& plane) const
{
    const PvGeVector3d along = endPoint() - m_start;
    const bool normalFits = pvIsZero(along.dotProduct(m_normal), kPvEpsilon * (1 + along.length()));
    plane.set(m_start, normalFits || along.isZeroLength() ? m_normal : along.perpVector());
    return PvDbPlanarity::Linear;
}

bool PvDbLine::doWorldDraw(PvGiWorldDraw& draw) const
{
    const PvGePoint3d points[] = {m_start, m_end};
    draw.geometry().polyline(points, &m_normal);
    return true;
}

std::optional<PvGeExtents3d> PvDbLine::doGetGeomExtents() const
{
    PvGeExtents3d extents;
    extents.comparingSet(m_start, m_end);
    if (m_thickness != 0) {
        const PvGeVector3d rise = m_normal * m_thickness;
        extents.addPoint(m_start + rise);
        extents.addPoint(m_end + rise);
    }
    return extents;
}

PvResult PvDbLine::doTransformBy(const PvGeMatrix3d& matrix)
{
    checkWriteAccess();
    m_start = matrix * m_start;
    m_end = matrix * m_end;
    transformNormalAndThickness(matrix);
    return PvResult::Ok;
}

void PvDbLine::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbEntity::readDwgFields(filer);
    if (hasWholePoints(filer)) {
        m_start = filer.readPoint3d();
        m_end = filer.readPoint3d();
    } else {
        std::tie(m_start, m_end) = filer.readLinePoints();
    }
    m_thickness = filer.readThickness();
    const PvGeVector3d normal = filer.readExtrusion();
    m_normal = filer.isFileFiler() ? pvDbValidateNormal(normal, filer) : normal;
}

void PvDbLine::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbEntity::writeDwgFields(filer);
    if (hasWholePoints(filer)) {
        filer.writePoint3d(m_start);
        filer.writePoint3d(m_end);
    } else {
        filer.writeLinePoints(m_start, m_end);
    }
    filer.writeThickness(m_thickness);
    filer.writeExtrusion(m_normal);
}

void PvDbLine::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbEntity::readDxfFields(filer);
    PvGeVector3d normal = PvGeVector3d::kZAxis;
    for (const int code : filer.groups(kSubclass)) {
        switch (code) {
        case 10: m_start = filer.readPoint3d(); break;
        case 11: m_end = filer.readPoint3d(); break;
        case 39: m_thickness = filer.readDouble(); break;
        case 210: normal = filer.readVector3d(); break;
        default: readCommonDxfGroup(filer, code); break;
        }
    }
    m_normal = pvDbValidateNormal(normal, filer);
}

void PvDbLine::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    writeLineGroups(filer);
}

void PvDbLine::writeDxfFieldsR12(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFieldsR12(filer);
    writeLineGroups(filer);
}

void PvDbLine::writeLineGroups(PvDbDxfFiler& filer) const
{
    filer.writeDoubleOpt(39, m_thickness);
    filer.writePoint3d(10, m_start);
    filer.writePoint3d(11, m_end);
    filer.writeVector3dOpt(210, m_normal, PvGeVector3d::kZAxis);
}
