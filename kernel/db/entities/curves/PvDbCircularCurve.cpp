#include "kernel/db/entities/curves/PvDbCircularCurve.h"

#include "kernel/db/entities/curves/PvDbEllipse.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/geometry/PvGeAccurateSum.h"
#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/PvGeFarFromOrigin.h"
#include "kernel/geometry/curves/PvGeCircArc3d.h"
#include "kernel/geometry/curves/PvGeEllipArc3d.h"
#include "kernel/geometry/surfaces/PvGePlane.h"
#include "kernel/gi/PvGiGeometry.h"
#include "kernel/gi/PvGiWorldDraw.h"
#include "kernel/runtime/PvError.h"

namespace {

constexpr PvStringView kCircleSubclass = u"AcDbCircle";

} // namespace

void PvDbCircularCurve::setCenter(const PvGePoint3d& center)
{
    checkWriteAccess();
    m_center = center;
    m_filedCenterInPlane.reset();
}

void PvDbCircularCurve::setCenterInPlane(const PvGePoint3d& inPlane)
{
    checkWriteAccess();
    takeCenterInPlane(inPlane);
}

void PvDbCircularCurve::takeCenterInPlane(const PvGePoint3d& inPlane)
{
    const PvGeMatrix3d toWorld = PvGeMatrix3d::planeToWorld(m_normal);
    m_center = toWorld * inPlane;
    m_filedCenterInPlane.reset();
    // The axes of a normal along Z are the world's, or those turned over, whose products are exact.
    if (m_normal.x == 0 && m_normal.y == 0)
        return;
    const PvGeVector3d lost = pvGeAccurateOffset(toWorld, inPlane, m_center);
    if (lost.x != 0 || lost.y != 0 || lost.z != 0)
        m_filedCenterInPlane = inPlane;
}

std::optional<PvGePoint3d> PvDbCircularCurve::filedCenterInPlane() const
{
    if (!m_filedCenterInPlane || PvGeMatrix3d::planeToWorld(m_normal) * *m_filedCenterInPlane != m_center)
        return std::nullopt;
    return m_filedCenterInPlane;
}

PvGePoint3d PvDbCircularCurve::centerInPlane() const
{
    return filedCenterInPlane().value_or(PvGeMatrix3d::worldToPlane(normal()) * center());
}

std::optional<PvGePoint3d> PvDbCircularCurve::farCenterInPlane() const
{
    if (!m_filedCenterInPlane)
        return std::nullopt;
    const PvGePoint3d& inPlane = *m_filedCenterInPlane;
    const double reach = std::max({std::abs(inPlane.x), std::abs(inPlane.y), std::abs(inPlane.z)});
    return pvGeIsFarFromOrigin(reach, 2 * m_radius) ? filedCenterInPlane() : std::nullopt;
}

/// Far out in a plane turned from the world's, the curve is drawn about its centre, placed at the centre that the
/// file gave in the plane, which keeps the digits that the world centre has lost.
bool PvDbCircularCurve::doWorldDraw(PvGiWorldDraw& draw) const
{
    PvGiGeometry& geometry = draw.geometry();
    if (const std::optional<PvGePoint3d> inPlane = farCenterInPlane()) {
        const PvGiPlacementInPlaneScope placed(geometry, m_normal, *inPlane);
        drawAt(geometry, PvGePoint3d::kOrigin, PvGeVector3d::kZAxis);
    } else {
        drawAt(geometry, m_center, m_normal);
    }
    return true;
}

void PvDbCircularCurve::setRadius(double radius)
{
    if (!(radius >= 0) || !std::isfinite(radius))
        throw PvError(PvResult::InvalidInput);
    checkWriteAccess();
    m_radius = radius;
}

PvGeCircArc3d PvDbCircularCurve::geometry() const
{
    const Span arc = span();
    const PvGeVector3d xAxis = PvGeMatrix3d::planeToWorld(normal()).getCsXAxis();
    return PvGeCircArc3d(m_center, m_normal, xAxis, m_radius, arc.start, arc.end());
}

std::optional<PvGePoint3d> PvDbCircularCurve::getPointAtParam(double param) const
{
    const Span arc = span();
    if (!isWithin(param, arc.start, arc.end()))
        return std::nullopt;
    return geometry().evalPoint(param);
}

std::optional<double> PvDbCircularCurve::getParamAtPoint(const PvGePoint3d& point) const
{
    const double size = radius() + m_center.asVector().length();
    const PvGeVector3d offset = PvGeMatrix3d::worldToPlane(m_normal) * (point - m_center);
    if (!isNear(std::abs(offset.z), size) || !isNear(std::abs(offset.convert2d().length() - m_radius), size))
        return std::nullopt;

    const Span arc = span();
    const double angle = offset.convert2d().isZeroLength() ? 0.0 : std::atan2(offset.y, offset.x);
    const double param = pvNormalizeAngleToTurn(arc.start, 0.0, angle);
    if (isWithin(param, arc.start, arc.end()))
        return std::min(param, arc.end());
    // Just below the start counts as the start.
    return isWithin(param - kPvTwoPi, arc.start, arc.end()) ? std::optional(arc.start) : std::nullopt;
}

std::optional<double> PvDbCircularCurve::getDistAtParam(double param) const
{
    const Span arc = span();
    if (!isWithin(param, arc.start, arc.end()))
        return std::nullopt;
    return radius() * std::clamp(param - arc.start, 0.0, arc.sweep);
}

std::optional<double> PvDbCircularCurve::getParamAtDist(double distance) const
{
    const Span arc = span();
    const double length = radius() * arc.sweep;
    if (!isWithin(distance, 0, length))
        return std::nullopt;
    return m_radius > kPvTiny ? arc.start + std::clamp(distance, 0.0, length) / m_radius : arc.start;
}

std::optional<PvGeVector3d> PvDbCircularCurve::getFirstDeriv(double param) const
{
    if (!getPointAtParam(param))
        return std::nullopt;
    PvGeVector3d derivatives[1];
    geometry().evalPoint(param, derivatives);
    return derivatives[0];
}

std::optional<PvGeVector3d> PvDbCircularCurve::getSecondDeriv(double param) const
{
    if (!getPointAtParam(param))
        return std::nullopt;
    PvGeVector3d derivatives[2];
    geometry().evalPoint(param, derivatives);
    return derivatives[1];
}

std::optional<PvGePoint3d> PvDbCircularCurve::getClosestPointTo(const PvGePoint3d& point) const
{
    const PvGeVector3d offset = PvGeMatrix3d::worldToPlane(normal()) * (point - m_center);
    const Span arc = span();
    const double angle = offset.convert2d().isZeroLength() ? arc.start : std::atan2(offset.y, offset.x);
    const double param = pvNormalizeAngleToTurn(arc.start, 0.0, angle);
    if (param <= arc.end())
        return geometry().evalPoint(param);

    // Outside the arc: whichever end is nearer.
    const PvGeCircArc3d curve = geometry();
    const PvGePoint3d start = curve.startPoint();
    const PvGePoint3d end = curve.endPoint();
    return point.distanceTo(start) <= point.distanceTo(end) ? start : end;
}

std::optional<double> PvDbCircularCurve::getArea() const
{
    const double sweep = span().sweep;
    return radius() * m_radius / 2 * (sweep - std::sin(sweep));
}

PvDbPlanarity PvDbCircularCurve::getPlane(PvGePlane& plane) const
{
    plane.set(center(), m_normal);
    return PvDbPlanarity::Planar;
}

std::optional<PvGeExtents3d> PvDbCircularCurve::doGetGeomExtents() const
{
    PvGeExtents3d extents = geometry().getGeomExtents();
    if (m_thickness != 0) {
        PvGeExtents3d raised = extents;
        raised.transformBy(PvGeMatrix3d::translation(m_normal * m_thickness));
        extents.addExt(raised);
    }
    return extents;
}

PvResult PvDbCircularCurve::doGetTransformedCopy(const PvGeMatrix3d& matrix, PvDbEntityPtr& copy) const
{
    if (matrix.isUniScaledOrtho())
        return PvDbCurve::doGetTransformedCopy(matrix, copy);

    PvGeEllipArc3d stretched(geometry());
    stretched.transformBy(matrix);
    const auto ellipse = pvCreate<PvDbEllipse>();
    ellipse->copyPropertiesFrom(*this, false);
    if (const PvResult result = ellipse->setGeometry(stretched); result != PvResult::Ok)
        return result;
    copy = ellipse;
    return PvResult::Ok;
}

PvResult PvDbCircularCurve::transformCircle(const PvGeMatrix3d& matrix)
{
    if (!matrix.isUniScaledOrtho())
        return PvResult::CannotTransformByNonUniformScalingMatrix;
    checkWriteAccess();
    m_center = matrix * m_center;
    m_filedCenterInPlane.reset();
    m_radius *= matrix.scale();
    transformNormalAndThickness(matrix);
    return PvResult::Ok;
}

void PvDbCircularCurve::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbEntity::readDwgFields(filer);
    const PvGePoint3d center = filer.readPoint3d();
    m_radius = filer.readDouble();
    m_thickness = filer.readThickness();
    const PvGeVector3d normal = filer.readExtrusion();
    if (filer.isFileFiler()) {
        m_normal = pvDbValidateNormal(normal, filer);
        takeCenterInPlane(center);
    } else {
        m_normal = normal;
        m_center = center;
        // A copy, a clone and an undo keep what the file gave, and draw where the original draws.
        m_filedCenterInPlane.reset();
        if (filer.readBool())
            m_filedCenterInPlane = filer.readPoint3d();
    }
}

void PvDbCircularCurve::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbEntity::writeDwgFields(filer);
    filer.writePoint3d(filer.isFileFiler() ? centerInPlane() : m_center);
    filer.writeDouble(m_radius);
    filer.writeThickness(m_thickness);
    filer.writeExtrusion(m_normal);
    if (!filer.isFileFiler()) {
        filer.writeBool(m_filedCenterInPlane.has_value());
        if (m_filedCenterInPlane)
            filer.writePoint3d(*m_filedCenterInPlane);
    }
}

void PvDbCircularCurve::readCircleGroups(PvDbDxfFiler& filer, double* startAngle, double* endAngle)
{
    PvGePoint3d center;
    PvGeVector3d normal = PvGeVector3d::kZAxis;
    for (const int code : filer.groups(kCircleSubclass)) {
        switch (code) {
        case 10: center = filer.readPoint3d(); break;
        case 39: m_thickness = filer.readDouble(); break;
        case 40: m_radius = std::abs(filer.readDouble()); break;
        case 210: normal = filer.readVector3d(); break;
        case 50:
        case 51:
            if (startAngle) {
                *(code == 50 ? startAngle : endAngle) = filer.readAngle();
                break;
            }
            [[fallthrough]];
        default: readCommonDxfGroup(filer, code); break;
        }
    }
    m_normal = pvDbValidateNormal(normal, filer);
    takeCenterInPlane(center);
}

void PvDbCircularCurve::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFields(filer);
    filer.writeSubclassName(kCircleSubclass);
    writeCircleGroups(filer);
}

void PvDbCircularCurve::writeDxfFieldsR12(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFieldsR12(filer);
    writeCircleGroups(filer);
}

void PvDbCircularCurve::writeCircleGroups(PvDbDxfFiler& filer) const
{
    filer.writeDoubleOpt(39, m_thickness);
    filer.writePoint3d(10, centerInPlane());
    filer.writeDouble(40, m_radius);
    filer.writeVector3dOpt(210, m_normal, PvGeVector3d::kZAxis);
}
