#include "kernel/db/entities/curves/PvDbEllipse.h"

#include "kernel/db/entities/PvDbPlanarEntity.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/surfaces/PvGePlane.h"
#include "kernel/gi/PvGiWorldDraw.h"
#include "kernel/runtime/PvError.h"

PV_DEFINE_CLASS(PvDbEllipse, .name = u"AcDbEllipse", .dxfName = u"ELLIPSE", .appName = kCoreAppName, .dwgType = 35,
                .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kSubclass = u"AcDbEllipse";
constexpr double kLargestRatio = 1.0000000001;
constexpr double kSmallestRatio = 1e-6;
constexpr double kShortestSquared = 1e-12;
constexpr double kPerpendicularTolerance = 1e-6;
/// Angles or parameters this close give the whole ellipse.
constexpr double kWholeTolerance = 1e-7;

/// The stored start and end: both in 0 to 2π, the whole ellipse as 0 and 2π.
std::pair<double, double> storedParams(double start, double end)
{
    const double sweep = end - start;
    const double turns = sweep / kPvTwoPi;
    if (pvIsZero(sweep, kWholeTolerance) || pvEqual(turns, std::round(turns), kWholeTolerance))
        return {0.0, kPvTwoPi};
    return {pvNormalizeAngle(start), pvNormalizeAngle(end)};
}

} // namespace

void PvDbEllipse::set(const PvGePoint3d& center, const PvGeVector3d& normal, const PvGeVector3d& majorAxis,
                      double radiusRatio, double startAngle, double endAngle)
{
    if (!(radiusRatio <= kLargestRatio && radiusRatio >= kSmallestRatio) || majorAxis.lengthSqrd() < kShortestSquared ||
        normal.lengthSqrd() < kShortestSquared ||
        !pvIsZero(majorAxis.normal().dotProduct(normal.normal()), kPerpendicularTolerance))
        throw PvError(PvResult::InvalidInput);
    checkWriteAccess();
    m_center = center;
    m_normal = normal.normal();
    m_majorAxis = majorAxis;
    m_radiusRatio = std::min(radiusRatio, 1.0);
    if (pvIsZero(endAngle - startAngle, kWholeTolerance)) {
        m_startParam = 0;
        m_endParam = kPvTwoPi;
    } else {
        std::tie(m_startParam, m_endParam) =
            storedParams(angleToParam(startAngle, m_radiusRatio), angleToParam(endAngle, m_radiusRatio));
    }
}

PvDbEllipse::Definition PvDbEllipse::get() const
{
    return {center(), m_normal, m_majorAxis, m_radiusRatio, startAngle(), endAngle()};
}

namespace {

/// The default tolerance, in proportion finer for an arc less than a unit across, which a block may scale up.
PvGeTolerance toleranceOf(const PvGeEllipArc3d& arc)
{
    const double size = std::max(std::abs(arc.majorRadius()), std::abs(arc.minorRadius()));
    return size >= 1 ? PvGeTolerance() : PvGeTolerance(kPvEpsilon * size);
}

} // namespace

PvResult PvDbEllipse::setGeometry(PvGeEllipArc3d arc)
{
    const PvGeTolerance tolerance = toleranceOf(arc);
    if (!arc.tryOrthogonalizeAxes(tolerance) || arc.majorAxis().crossProduct(arc.minorAxis()).isZeroLength() ||
        pvIsZero(arc.majorRadius(), tolerance.equalPoint) || pvIsZero(arc.minorRadius(), tolerance.equalPoint))
        return PvResult::DegenerateGeometry;
    checkWriteAccess();

    PvGeVector3d major = arc.majorVector();
    PvGeVector3d minor = arc.minorVector();
    double start = arc.startAng();
    double end = arc.endAng();
    if (minor.length() > major.length()) {
        // The minor axis turned a quarter back is the major one.
        std::swap(major, minor);
        minor = -minor;
        start -= kPvHalfPi;
        end -= kPvHalfPi;
    }
    m_center = arc.center();
    m_majorAxis = major;
    // Of the unit axes, which turning the minor one a quarter back leaves the same: the product of the axes of an
    // ellipse a hundred-billionth across is shorter than the default tolerance.
    m_normal = arc.majorAxis().crossProduct(arc.minorAxis()).normal();
    m_radiusRatio = minor.length() / major.length();
    std::tie(m_startParam, m_endParam) = storedParams(start, end);
    return PvResult::Ok;
}

PvGeEllipArc3d PvDbEllipse::geometry() const
{
    // The axes go as unit vectors: the arc would measure vectors as short as those of an ellipse a hundred-billionth
    // across against the default tolerance, and find none.
    const double majorRadius = majorAxis().length();
    const PvGeVector3d unitMajor = m_majorAxis / majorRadius;
    return PvGeEllipArc3d(m_center, unitMajor, normal().crossProduct(unitMajor), majorRadius,
                          majorRadius * m_radiusRatio, m_startParam, m_startParam + sweep());
}

void PvDbEllipse::setCenter(const PvGePoint3d& center)
{
    checkWriteAccess();
    m_center = center;
}

PvGeVector3d PvDbEllipse::minorAxis() const
{
    return normal().crossProduct(m_majorAxis) * m_radiusRatio;
}

void PvDbEllipse::setStartAngle(double angle)
{
    checkWriteAccess();
    m_startParam = pvNormalizeAngle(angleToParam(angle, m_radiusRatio));
}

void PvDbEllipse::setEndAngle(double angle)
{
    checkWriteAccess();
    const double param = angleToParam(angle, m_radiusRatio);
    m_endParam = param == kPvTwoPi ? param : pvNormalizeAngle(param);
}

double PvDbEllipse::sweep() const
{
    const double sweep = checked(m_endParam) - m_startParam;
    return sweep <= 0 ? sweep + kPvTwoPi : sweep;
}

bool PvDbEllipse::isClosed() const
{
    return pvEqual(sweep(), kPvTwoPi, kWholeTolerance);
}

bool PvDbEllipse::hasParam(double param) const
{
    return isWithin(param, m_startParam, m_startParam + sweep());
}

double PvDbEllipse::lengthTo(double param) const
{
    return geometry().length(m_startParam, std::clamp(param, m_startParam, m_startParam + sweep()));
}

std::optional<PvGePoint3d> PvDbEllipse::getPointAtParam(double param) const
{
    return hasParam(param) ? std::optional(geometry().evalPoint(param)) : std::nullopt;
}

std::optional<double> PvDbEllipse::getParamAtPoint(const PvGePoint3d& point) const
{
    const PvGeEllipArc3d curve = geometry();
    const double size = curve.majorRadius() + m_center.asVector().length();
    double param = curve.paramOf(point);
    if (param < m_startParam)
        param += kPvTwoPi;
    if (!isNear(curve.evalPoint(param).distanceTo(point), size))
        return std::nullopt;
    if (hasParam(param))
        return std::min(param, m_startParam + sweep());
    return hasParam(param - kPvTwoPi) ? std::optional(m_startParam) : std::nullopt;
}

std::optional<double> PvDbEllipse::getDistAtParam(double param) const
{
    return hasParam(param) ? std::optional(lengthTo(param)) : std::nullopt;
}

std::optional<double> PvDbEllipse::getParamAtDist(double distance) const
{
    const double length = lengthTo(m_startParam + sweep());
    if (!isWithin(distance, 0, length))
        return std::nullopt;
    return geometry().paramAtLength(m_startParam, std::clamp(distance, 0.0, length));
}

std::optional<PvGeVector3d> PvDbEllipse::getFirstDeriv(double param) const
{
    if (!hasParam(param))
        return std::nullopt;
    PvGeVector3d derivatives[1];
    geometry().evalPoint(param, derivatives);
    return derivatives[0];
}

std::optional<PvGeVector3d> PvDbEllipse::getSecondDeriv(double param) const
{
    if (!hasParam(param))
        return std::nullopt;
    PvGeVector3d derivatives[2];
    geometry().evalPoint(param, derivatives);
    return derivatives[1];
}

std::optional<PvGePoint3d> PvDbEllipse::getClosestPointTo(const PvGePoint3d& point) const
{
    return geometry().closestPointTo(point);
}

/// An ellipse is a stretched unit circle, whose segment has the area (θ − sin θ) / 2.
std::optional<double> PvDbEllipse::getArea() const
{
    const double majorRadius = majorAxis().length();
    const double theta = sweep();
    return majorRadius * majorRadius * m_radiusRatio / 2 * (theta - std::sin(theta));
}

PvDbPlanarity PvDbEllipse::getPlane(PvGePlane& plane) const
{
    plane.set(center(), m_normal);
    return PvDbPlanarity::Planar;
}

bool PvDbEllipse::doWorldDraw(PvGiWorldDraw& draw) const
{
    draw.geometry().ellipArc(geometry());
    return true;
}

std::optional<PvGeExtents3d> PvDbEllipse::doGetGeomExtents() const
{
    return geometry().getGeomExtents();
}

PvResult PvDbEllipse::doTransformBy(const PvGeMatrix3d& matrix)
{
    PvGeEllipArc3d arc = geometry();
    arc.transformBy(matrix);
    return setGeometry(arc);
}

/// What a file says of an ellipse; a bad normal or ratio is mended, a major axis out of the plane is turned into it.
void PvDbEllipse::take(const PvGePoint3d& center, const PvGeVector3d& majorAxis, const PvGeVector3d& filedNormal,
                       double ratio, double start, double end, const PvDbFiler& filer)
{
    m_center = center;
    m_normal = pvDbValidateNormal(filedNormal, filer);
    m_majorAxis = majorAxis - m_normal * majorAxis.dotProduct(m_normal);
    // Only an axis along the normal is lost here, however short it is.
    if (m_majorAxis.isZeroLength(PvGeTolerance(kPvEpsilon * majorAxis.length())))
        m_majorAxis = m_normal.perpVector() * std::max(majorAxis.length(), kPvEpsilon);
    m_radiusRatio = std::clamp(std::isfinite(ratio) ? std::abs(ratio) : 1.0, kSmallestRatio, 1.0);
    std::tie(m_startParam, m_endParam) = storedParams(start, end);
}

void PvDbEllipse::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbEntity::readDwgFields(filer);
    const PvGePoint3d center = filer.readPoint3d();
    const PvGeVector3d majorAxis = filer.readVector3d();
    const PvGeVector3d normal = filer.readVector3d();
    const double ratio = filer.readDouble();
    const double start = filer.readDouble();
    const double end = filer.readDouble();
    if (filer.isFileFiler()) {
        take(center, majorAxis, normal, ratio, start, end, filer);
        return;
    }
    m_center = center;
    m_majorAxis = majorAxis;
    m_normal = normal;
    m_radiusRatio = ratio;
    m_startParam = start;
    m_endParam = end;
}

void PvDbEllipse::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbEntity::writeDwgFields(filer);
    filer.writePoint3d(m_center);
    filer.writeVector3d(m_majorAxis);
    filer.writeVector3d(m_normal);
    filer.writeDouble(m_radiusRatio);
    filer.writeDouble(m_startParam);
    filer.writeDouble(m_endParam);
}

void PvDbEllipse::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbEntity::readDxfFields(filer);
    PvGePoint3d center;
    PvGeVector3d majorAxis = PvGeVector3d::kXAxis;
    PvGeVector3d normal = PvGeVector3d::kZAxis;
    double ratio = 1;
    double start = 0;
    double end = kPvTwoPi;
    for (const int code : filer.groups(kSubclass)) {
        switch (code) {
        case 10: center = filer.readPoint3d(); break;
        case 11: majorAxis = filer.readVector3d(); break;
        case 40: ratio = filer.readDouble(); break;
        case 41: start = filer.readDouble(); break;
        case 42: end = filer.readDouble(); break;
        case 210: normal = filer.readVector3d(); break;
        default: readCommonDxfGroup(filer, code); break;
        }
    }
    take(center, majorAxis, normal, ratio, start, end, filer);
}

void PvDbEllipse::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    filer.writePoint3d(10, m_center);
    filer.writeVector3d(11, m_majorAxis);
    filer.writeVector3d(210, m_normal);
    filer.writeDouble(40, m_radiusRatio);
    filer.writeDouble(41, m_startParam);
    filer.writeDouble(42, m_endParam);
}
