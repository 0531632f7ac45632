#include "kernel/db/entities/curves/PvDbHelix.h"

#include "kernel/db/PvDbConversion.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/geometry/PvGeAngles.h"
#include "kernel/geometry/PvGeMatrix3d.h"

#include <cmath>

PV_DEFINE_CLASS(PvDbHelix, .name = u"AcDbHelix", .dxfName = u"HELIX", .appName = u"ObjectDBX Classes",
                .version = DwgVersion::R2007, .maintenanceVersion = 1, .proxyFlags = 4095,
                .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kSubclass = u"AcDbHelix";
constexpr int kFitPointsPerTurn = 8;
constexpr double kTangentTolerance = 1e-10;
constexpr double kZeroHeight = 1e-10;

} // namespace

void PvDbHelix::setParameters(const Parameters& parameters)
{
    checkWriteAccess();
    m_parameters = parameters;
    m_hasParameters = true;
    updateCurve();
}

double PvDbHelix::baseRadius() const
{
    const PvGeMatrix3d toFrame = PvGeMatrix3d::worldToPlane(m_parameters.axisVector);
    const PvGePoint3d base = toFrame * m_parameters.axisBasePoint;
    const PvGePoint3d start = toFrame * m_parameters.startPoint;
    return base.distanceTo(PvGePoint3d(start.x, start.y, base.z));
}

std::optional<PvGeNurbCurve3d> PvDbHelix::curveFromParameters() const
{
    const Parameters& p = parameters();
    const double pointCount = p.turns * kFitPointsPerTurn + 1;
    if (!std::isfinite(pointCount) || pointCount < kMinFitPoints - 0.5 || pointCount >= kMaxFitPoints + 0.5)
        return std::nullopt;
    const auto n = static_cast<std::int32_t>(std::lround(pointCount));

    const PvGeMatrix3d toWorld = PvGeMatrix3d::planeToWorld(p.axisVector);
    const PvGeMatrix3d toFrame = toWorld.inverse();
    const PvGePoint3d start = toFrame * p.startPoint;
    const PvGePoint3d base = toFrame * p.axisBasePoint;
    const double a0 = std::atan2(start.y - base.y, start.x - base.x);
    const double r0 = base.distanceTo(PvGePoint3d(start.x, start.y, base.z));
    const double sweep = p.turns * kPvTwoPi;
    const double side = p.rightHanded ? 1.0 : -1.0;

    PvArray<PvGePoint3d> points;
    points.reserve(static_cast<std::size_t>(n));
    const double step = sweep / (n - 1);
    // The angle turns from the start point's, clockwise for a left-handed helix, so that the curve starts at the
    // start point whatever its handedness.
    for (std::int32_t k = 0; k < n; ++k) {
        const double theta = k * step;
        const double a = a0 + side * theta;
        const double r = r0 + theta * (p.topRadius - r0) / sweep;
        points.push_back(toWorld * PvGePoint3d(base.x + r * std::cos(a), base.y + r * std::sin(a),
                                               base.z + theta * p.turnHeight / kPvTwoPi));
    }
    const double dr = p.topRadius - r0;
    const auto tangentAt = [&](double angle, double radius) {
        const PvGeVector3d tangent(std::cos(angle) * dr - side * std::sin(angle) * radius * sweep,
                                   std::sin(angle) * dr + side * std::cos(angle) * radius * sweep,
                                   p.turnHeight * p.turns);
        return (toWorld * tangent).normal(PvGeTolerance(kTangentTolerance));
    };
    PvGeNurbCurve3d curve;
    curve.setFitData(points, tangentAt(a0, r0), tangentAt(a0 + side * sweep, r0 + dr));
    curve.dropFitData();
    return curve;
}

void PvDbHelix::updateCurve()
{
    if (!m_hasParameters)
        return;
    if (std::optional<PvGeNurbCurve3d> curve = curveFromParameters()) {
        setGeometry(std::move(*curve));
        return;
    }
    // Too few turns for a curve keep the filed one quietly; too many would take without end.
    if (m_parameters.turns * kFitPointsPerTurn + 1 >= kMinFitPoints)
        if (PvDbDatabase* drawing = database())
            drawing->warning(pvFormat(u"The helix %ls has too many turns to be computed again: it keeps its curve",
                                      pvDbObjectIdName(objectId())));
}

PvResult PvDbHelix::doTransformBy(const PvGeMatrix3d& matrix)
{
    if (!matrix.isUniScaledOrtho())
        return PvResult::CannotTransformByNonUniformScalingMatrix;
    checkWriteAccess();
    if (!m_hasParameters)
        return PvDbSpline::doTransformBy(matrix);
    Parameters& p = m_parameters;
    p.axisBasePoint = matrix * p.axisBasePoint;
    p.startPoint = matrix * p.startPoint;

    // The axis carries the turn height through the matrix, and a perpendicular the top radius.
    const bool hasHeight = std::abs(p.turnHeight) > kZeroHeight;
    PvGeVector3d axis = p.axisVector.normal(PvGeTolerance(1e-300));
    if (hasHeight)
        axis *= p.turnHeight;
    axis = matrix * axis;
    if (hasHeight)
        p.turnHeight = axis.length();
    if (axis.isZeroLength()) {
        p.topRadius *= matrix.scale();
    } else {
        const PvGeVector3d radius = matrix * (p.axisVector.perpVector().normal() * p.topRadius);
        p.topRadius = radius.length();
    }
    p.axisVector = axis.isZeroLength() ? axis : axis.normal();
    if (matrix.det() < 0)
        p.rightHanded = !p.rightHanded;
    if (!curveFromParameters())
        PvDbSpline::doTransformBy(matrix);
    updateCurve();
    return PvResult::Ok;
}

PvSmartPtr<PvDbSpline> PvDbHelix::toSpline() const
{
    const NurbsData data = getNurbsData();
    const auto spline = pvCreate<PvDbSpline>();
    spline->setNurbsData(data.degree, data.rational, data.closed, data.periodic, data.controlPoints, data.knots,
                         data.weights, data.controlPointTolerance, data.knotTolerance);
    spline->copyPropertiesFrom(*this);
    return spline;
}

PvResult PvDbHelix::doExplode(PvDbEntityPtrArray& pieces) const
{
    checkReadAccess();
    pieces.push_back(toSpline());
    return PvResult::Ok;
}

/// DXF files of R13 and R14 know no helix: a plain spline with the same curve takes its place.
PvDbObject::Replacement PvDbHelix::replacementForSave(const PvDbConversion& to)
{
    if (to.format != PvDbFileType::Dxf || to.version < DwgVersion::R13Beta1 || to.version > DwgVersion::R14)
        return {};
    return {.object = toSpline(), .exchangeXData = true};
}

void PvDbHelix::readDwgParameters(PvDbDwgFiler& filer)
{
    Parameters& p = m_parameters;
    p.majorRelease = filer.readInt32();
    p.maintenanceRelease = filer.readInt32();
    p.axisBasePoint = filer.readPoint3d();
    p.startPoint = filer.readPoint3d();
    p.axisVector = filer.readVector3d();
    p.topRadius = filer.readDouble();
    p.turns = filer.readDouble();
    p.turnHeight = filer.readDouble();
    p.rightHanded = filer.readBool();
    p.constraint = filer.readUInt8();
    m_hasParameters = true;
}

void PvDbHelix::writeDwgParameters(PvDbDwgFiler& filer) const
{
    const Parameters& p = m_parameters;
    filer.writeInt32(p.majorRelease);
    filer.writeInt32(p.maintenanceRelease);
    filer.writePoint3d(p.axisBasePoint);
    filer.writePoint3d(p.startPoint);
    filer.writeVector3d(p.axisVector);
    filer.writeDouble(p.topRadius);
    filer.writeDouble(p.turns);
    filer.writeDouble(p.turnHeight);
    filer.writeBool(p.rightHanded);
    filer.writeUInt8(p.constraint);
}

void PvDbHelix::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbSpline::readDwgFields(filer);
    readDwgParameters(filer);
}

void PvDbHelix::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbSpline::writeDwgFields(filer);
    writeDwgParameters(filer);
}

void PvDbHelix::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbSpline::readDxfFields(filer);
    if (!filer.enterSubclass(kSubclass))
        return;
    Parameters& p = m_parameters;
    for (const int code : filer.groups()) {
        switch (code) {
        case 90: p.majorRelease = filer.readInt32(); break;
        case 91: p.maintenanceRelease = filer.readInt32(); break;
        case 10: p.axisBasePoint = filer.readPoint3d(); break;
        case 11: p.startPoint = filer.readPoint3d(); break;
        case 12: p.axisVector = filer.readVector3d(); break;
        case 40: p.topRadius = filer.readDouble(); break;
        case 41: p.turns = filer.readDouble(); break;
        case 42: p.turnHeight = filer.readDouble(); break;
        case 290: p.rightHanded = filer.readBool(); break;
        case 280: p.constraint = filer.readUInt8(); break;
        default: break;
        }
    }
    m_hasParameters = true;
}

void PvDbHelix::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbSpline::writeDxfFields(filer);
    const Parameters& p = m_parameters;
    filer.writeSubclassName(kSubclass);
    filer.writeInt32(90, p.majorRelease);
    filer.writeInt32(91, p.maintenanceRelease);
    filer.writePoint3d(10, p.axisBasePoint);
    filer.writePoint3d(11, p.startPoint);
    filer.writeVector3d(12, p.axisVector);
    filer.writeDouble(40, p.topRadius);
    filer.writeDouble(41, p.turns);
    filer.writeDouble(42, p.turnHeight);
    filer.writeBool(290, p.rightHanded);
    filer.writeUInt8(280, p.constraint);
}
