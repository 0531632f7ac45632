#include "kernel/db/entities/curves/PvDbArc.h"

#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/geometry/curves/PvGeCircArc3d.h"
#include "kernel/gi/PvGiGeometry.h"

PV_DEFINE_CLASS(PvDbArc, .name = u"AcDbArc", .dxfName = u"ARC", .appName = kCoreAppName, .dwgType = 17,
                .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kSubclass = u"AcDbArc";

/// Into 0 to 2π; a positive whole number of turns stays a whole turn, so that an arc to 2π stays whole.
double normalizedEndAngle(double angle)
{
    const double normalized = pvNormalizeAngle(angle);
    return normalized == 0 && angle > 0 ? kPvTwoPi : normalized;
}

} // namespace

PvDbArc::PvDbArc(const PvGeCircArc3d& arc)
{
    m_center = arc.center();
    m_radius = arc.radius();
    m_normal = arc.normal();
    PvGeVector3d toStart = arc.refVec();
    setSpan(toStart.rotateBy(arc.startAng(), arc.normal()), arc.sweep());
}

void PvDbArc::setStartAngle(double angle)
{
    checkWriteAccess();
    m_startAngle = pvNormalizeAngle(angle);
}

void PvDbArc::setEndAngle(double angle)
{
    checkWriteAccess();
    m_endAngle = normalizedEndAngle(angle);
}

void PvDbArc::setAngles(double start, double end)
{
    checkWriteAccess();
    storeAngles(start, end);
}

void PvDbArc::storeAngles(double start, double end)
{
    const double sweep = end - start;
    const double turns = sweep / kPvTwoPi;
    if (pvIsNonZero(sweep) && pvEqual(turns, std::round(turns), 1e-12)) {
        // A whole circle is kept as an arc from 0 to 2π: equal angles would mean no sweep.
        m_startAngle = 0;
        m_endAngle = kPvTwoPi;
        return;
    }
    m_startAngle = pvNormalizeAngle(start);
    m_endAngle = pvNormalizeAngle(end);
}

bool PvDbArc::isClosed() const
{
    return pvEqual(span().sweep, kPvTwoPi);
}

PvDbArc::Span PvDbArc::span() const
{
    double sweep = endAngle() - m_startAngle;
    if (sweep < 0)
        sweep += kPvTwoPi;
    return {m_startAngle, sweep};
}

void PvDbArc::setSpan(const PvGeVector3d& toStart, double sweep)
{
    const PvGeVector3d inPlane = PvGeMatrix3d::worldToPlane(m_normal) * toStart;
    const double start = std::atan2(inPlane.y, inPlane.x);
    storeAngles(start, start + sweep);
}

void PvDbArc::drawAt(PvGiGeometry& geometry, const PvGePoint3d& center, const PvGeVector3d& normal) const
{
    const Span arc = span();
    const PvGeVector3d toStart = PvGeMatrix3d::planeToWorld(normal).getCsXAxis().rotateBy(arc.start, normal);
    geometry.circularArc(center, m_radius, normal, toStart, arc.sweep);
}

/// A mirroring turns the arc the other way about the new normal, so its ends change places.
PvResult PvDbArc::doTransformBy(const PvGeMatrix3d& matrix)
{
    const PvGeCircArc3d before = geometry();
    if (const PvResult result = transformCircle(matrix); result != PvResult::Ok)
        return result;
    const PvGePoint3d start = matrix * (matrix.det() < 0 ? before.endPoint() : before.startPoint());
    setSpan(start - m_center, before.sweep());
    return PvResult::Ok;
}

void PvDbArc::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbCircularCurve::readDwgFields(filer);
    const double start = filer.readDouble();
    const double end = filer.readDouble();
    if (filer.isFileFiler()) {
        storeAngles(start, end);
    } else {
        m_startAngle = start;
        m_endAngle = end;
    }
}

void PvDbArc::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbCircularCurve::writeDwgFields(filer);
    filer.writeDouble(m_startAngle);
    filer.writeDouble(m_endAngle);
}

void PvDbArc::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbEntity::readDxfFields(filer);
    double start = 0;
    double end = 0;
    readCircleGroups(filer, &start, &end);
    for (const int code : filer.groups(kSubclass)) {
        switch (code) {
        case 50: start = filer.readAngle(); break;
        case 51: end = filer.readAngle(); break;
        default: readCommonDxfGroup(filer, code); break;
        }
    }
    storeAngles(start, end);
}

void PvDbArc::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbCircularCurve::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    filer.writeAngle(50, m_startAngle);
    filer.writeAngle(51, m_endAngle);
}

void PvDbArc::writeDxfFieldsR12(PvDbDxfFiler& filer) const
{
    PvDbCircularCurve::writeDxfFieldsR12(filer);
    filer.writeAngle(50, m_startAngle);
    filer.writeAngle(51, m_endAngle);
}
