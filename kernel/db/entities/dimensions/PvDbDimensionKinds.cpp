// The fields that each kind of dimension adds to those that all have.
#include "kernel/db/entities/dimensions/PvDbDimension.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/dimensions/PvDbDimRoundTrip.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/geometry/PvGeAngles.h"
#include "kernel/geometry/PvGeMatrix3d.h"

#include <cmath>

PV_DEFINE_CLASS(PvDbAlignedDimension, .name = u"AcDbAlignedDimension", .dxfName = u"DIMENSION", .appName = kCoreAppName,
                .dwgType = 22, .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);
PV_DEFINE_CLASS(PvDbRotatedDimension, .name = u"AcDbRotatedDimension", .dxfName = u"DIMENSION", .appName = kCoreAppName,
                .dwgType = 21, .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);
PV_DEFINE_CLASS(PvDb3PointAngularDimension, .name = u"AcDb3PointAngularDimension", .dxfName = u"DIMENSION",
                .appName = kCoreAppName, .dwgType = 23, .version = DwgVersion::R13,
                .customFlags = PvRxClassFlag::kStandard);
PV_DEFINE_CLASS(PvDb2LineAngularDimension, .name = u"AcDb2LineAngularDimension", .dxfName = u"DIMENSION",
                .appName = kCoreAppName, .dwgType = 24, .version = DwgVersion::R13,
                .customFlags = PvRxClassFlag::kStandard);
PV_DEFINE_CLASS(PvDbRadialDimension, .name = u"AcDbRadialDimension", .dxfName = u"DIMENSION", .appName = kCoreAppName,
                .dwgType = 25, .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);
PV_DEFINE_CLASS(PvDbDiametricDimension, .name = u"AcDbDiametricDimension", .dxfName = u"DIMENSION",
                .appName = kCoreAppName, .dwgType = 26, .version = DwgVersion::R13,
                .customFlags = PvRxClassFlag::kStandard);
PV_DEFINE_CLASS(PvDbOrdinateDimension, .name = u"AcDbOrdinateDimension", .dxfName = u"DIMENSION",
                .appName = kCoreAppName, .dwgType = 20, .version = DwgVersion::R13,
                .customFlags = PvRxClassFlag::kStandard);

PV_DEFINE_CLASS(PvDbRadialDimensionLarge, .name = u"AcDbRadialDimensionLarge", .dxfName = u"LARGE_RADIAL_DIMENSION",
                .appName = kCoreAppName, .version = DwgVersion::R2004,
                .proxyFlags = PvProxyFlag::kErase | PvProxyFlag::kNoWarning, .customFlags = PvRxClassFlag::kStandard);
PV_DEFINE_CLASS(PvDbArcDimension, .name = u"AcDbArcDimension", .dxfName = u"ARC_DIMENSION", .appName = kCoreAppName,
                .version = DwgVersion::R2004, .proxyFlags = PvProxyFlag::kErase | PvProxyFlag::kNoWarning,
                .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr std::int16_t kOrdinateUsesXAxis = 0x40;
/// An angle nearer to 0 than this is none.
constexpr double kNoAngle = 1e-10;
/// A factor nearer to 0 than this is none.
constexpr double kNoFactor = 1e-10;
constexpr std::uint8_t kDwgOrdinateUsesXAxis = 0x1;

/// A point of a kind, as one of the dimension's.
template <class Kind>
constexpr PvGePoint3d PvDbDimension::*asDimensionPoint(PvGePoint3d Kind::*point)
{
    return static_cast<PvGePoint3d PvDbDimension::*>(point);
}

} // namespace

// Aligned and rotated

std::span<const PvDbDimension::KindPoint> PvDbAlignedDimension::kindPoints() const
{
    static constexpr KindPoint kPoints[] = {{13, asDimensionPoint(&PvDbAlignedDimension::m_xLine1)},
                                            {14, asDimensionPoint(&PvDbAlignedDimension::m_xLine2)}};
    return kPoints;
}

PvStringView PvDbAlignedDimension::dxfSubclass() const
{
    return u"AcDbAlignedDimension";
}

/// An aligned dimension's own direction leaves no use for a rotation, which R12 files give all the same.
bool PvDbAlignedDimension::readDxfKindValue(PvDbDxfFiler& filer, int code)
{
    switch (code) {
    case 50: filer.readAngle(); return true;
    case 52: m_oblique = filer.readAngle(); return true;
    default: return false;
    }
}

void PvDbAlignedDimension::writeDxfKindValues(PvDbDxfFiler& filer) const
{
    filer.writeAngle(52, m_oblique);
}

void PvDbAlignedDimension::writeDxfKindValuesR12(PvDbDxfFiler& filer) const
{
    filer.writeAngleOpt(52, m_oblique);
}

void PvDbAlignedDimension::readDwgKind(PvDbDwgFiler& filer)
{
    m_xLine1 = filer.readPoint3d();
    m_xLine2 = filer.readPoint3d();
    m_definitionPoint = filer.readPoint3d();
    m_oblique = filer.readDouble();
}

void PvDbAlignedDimension::writeDwgKind(PvDbDwgFiler& filer) const
{
    filer.writePoint3d(m_xLine1);
    filer.writePoint3d(m_xLine2);
    filer.writePoint3d(m_definitionPoint);
    filer.writeDouble(m_oblique);
}

/// The rotation and the obliqueness stand under either marker in the files of various writers.
void PvDbRotatedDimension::readDxfKind(PvDbDxfFiler& filer)
{
    PvDbAlignedDimension::readDxfKind(filer);
    for (const int code : filer.groups(u"AcDbRotatedDimension"))
        readDxfKindGroup(filer, code);
}

bool PvDbRotatedDimension::readDxfKindValue(PvDbDxfFiler& filer, int code)
{
    if (code != 50)
        return PvDbAlignedDimension::readDxfKindValue(filer, code);
    m_rotation = filer.readAngle();
    return true;
}

void PvDbRotatedDimension::writeDxfKindValues(PvDbDxfFiler& filer) const
{
    filer.writeAngle(50, m_rotation);
    PvDbAlignedDimension::writeDxfKindValues(filer);
    // R12 files have no subclasses.
    if (filer.version() > DwgVersion::R12)
        filer.writeSubclassName(u"AcDbRotatedDimension");
}

void PvDbRotatedDimension::transformKindValues(const PvGeMatrix3d& /*matrix*/, const PvGeMatrix3d& planeToPlane)
{
    // A perpendicular extension line has the oblique angle 0, which would not turn: it is taken as a right angle.
    const double oblique = std::abs(m_oblique) <= kNoAngle ? kPvPi / 2 : m_oblique;
    const PvGeVector3d line = planeToPlane * PvGeVector3d(std::cos(m_rotation), std::sin(m_rotation), 0);
    const PvGeVector3d extension =
        planeToPlane * PvGeVector3d(std::cos(m_rotation + oblique), std::sin(m_rotation + oblique), 0);
    m_rotation = std::atan2(line.y, line.x);
    // The angle between the two directions, as a turn of at most half a circle either way.
    double turned = std::atan2(extension.y, extension.x) - m_rotation;
    if (turned > kPvPi)
        turned -= kPvTwoPi;
    else if (turned <= -kPvPi)
        turned += kPvTwoPi;
    m_oblique = std::abs(turned - kPvPi / 2) <= kNoAngle ? 0.0 : turned;
}

void PvDbRotatedDimension::writeDxfKindValuesR12(PvDbDxfFiler& filer) const
{
    filer.writeAngleOpt(50, m_rotation);
    PvDbAlignedDimension::writeDxfKindValuesR12(filer);
}

void PvDbRotatedDimension::readDwgKind(PvDbDwgFiler& filer)
{
    PvDbAlignedDimension::readDwgKind(filer);
    m_rotation = filer.readDouble();
}

void PvDbRotatedDimension::writeDwgKind(PvDbDwgFiler& filer) const
{
    PvDbAlignedDimension::writeDwgKind(filer);
    filer.writeDouble(m_rotation);
}

// Angular

std::span<const PvDbDimension::KindPoint> PvDb3PointAngularDimension::kindPoints() const
{
    static constexpr KindPoint kPoints[] = {{13, asDimensionPoint(&PvDb3PointAngularDimension::m_xLine1)},
                                            {14, asDimensionPoint(&PvDb3PointAngularDimension::m_xLine2)},
                                            {15, asDimensionPoint(&PvDb3PointAngularDimension::m_center)}};
    return kPoints;
}

PvStringView PvDb3PointAngularDimension::dxfSubclass() const
{
    return u"AcDb3PointAngularDimension";
}

void PvDb3PointAngularDimension::readDwgKind(PvDbDwgFiler& filer)
{
    m_definitionPoint = filer.readPoint3d();
    m_xLine1 = filer.readPoint3d();
    m_xLine2 = filer.readPoint3d();
    m_center = filer.readPoint3d();
}

void PvDb3PointAngularDimension::writeDwgKind(PvDbDwgFiler& filer) const
{
    filer.writePoint3d(m_definitionPoint);
    filer.writePoint3d(m_xLine1);
    filer.writePoint3d(m_xLine2);
    filer.writePoint3d(m_center);
}

std::span<const PvDbDimension::KindPoint> PvDb2LineAngularDimension::kindPoints() const
{
    static constexpr KindPoint kPoints[] = {{13, asDimensionPoint(&PvDb2LineAngularDimension::m_xLine1Start)},
                                            {14, asDimensionPoint(&PvDb2LineAngularDimension::m_xLine1End)},
                                            {15, asDimensionPoint(&PvDb2LineAngularDimension::m_xLine2Start)},
                                            {16, asDimensionPoint(&PvDb2LineAngularDimension::m_arcPoint), false,
                                             /*filedInPlane=*/true}};
    return kPoints;
}

PvStringView PvDb2LineAngularDimension::dxfSubclass() const
{
    return u"AcDb2LineAngularDimension";
}

void PvDb2LineAngularDimension::readDwgKind(PvDbDwgFiler& filer)
{
    // DWG files keep the arc's point in the plane, at the elevation of the text.
    const PvGePoint2d arcPoint = filer.readPoint2d();
    m_arcPoint = {arcPoint.x, arcPoint.y, elevation()};
    if (normal() != PvGeVector3d::kZAxis)
        m_arcPoint = PvGeMatrix3d::planeToWorld(normal()) * m_arcPoint;
    m_xLine1Start = filer.readPoint3d();
    m_xLine1End = filer.readPoint3d();
    m_xLine2Start = filer.readPoint3d();
    m_definitionPoint = filer.readPoint3d();
}

void PvDb2LineAngularDimension::writeDwgKind(PvDbDwgFiler& filer) const
{
    const PvGePoint3d inPlane =
        normal() == PvGeVector3d::kZAxis ? m_arcPoint : PvGeMatrix3d::worldToPlane(normal()) * m_arcPoint;
    filer.writePoint2d(inPlane.convert2d());
    filer.writePoint3d(m_xLine1Start);
    filer.writePoint3d(m_xLine1End);
    filer.writePoint3d(m_xLine2Start);
    filer.writePoint3d(m_definitionPoint);
}

// Radial and diametric

std::span<const PvDbDimension::KindPoint> PvDbRadialDimension::kindPoints() const
{
    static constexpr KindPoint kPoints[] = {{15, asDimensionPoint(&PvDbRadialDimension::m_chordPoint)}};
    return kPoints;
}

PvStringView PvDbRadialDimension::dxfSubclass() const
{
    return u"AcDbRadialDimension";
}

PvStringView PvDbDiametricDimension::dxfSubclass() const
{
    return u"AcDbDiametricDimension";
}

bool PvDbRadialDimension::readDxfKindValue(PvDbDxfFiler& filer, int code)
{
    if (code != 40)
        return false;
    m_leaderLength = filer.readDouble();
    return true;
}

void PvDbRadialDimension::writeDxfKindValues(PvDbDxfFiler& filer) const
{
    filer.writeDouble(40, m_leaderLength);
}

void PvDbRadialDimension::transformKindValues(const PvGeMatrix3d& matrix, const PvGeMatrix3d& /*planeToPlane*/)
{
    PvGeVector3d away = m_definitionPoint - m_chordPoint;
    if (away.isZeroLength()) {
        // The horizontal direction is counted clockwise.
        const double direction = -horizontalRotation();
        away = PvGeVector3d(std::cos(direction), std::sin(direction), 0);
    } else {
        away = away.normal();
    }
    const double length = (matrix * (away * m_leaderLength)).length();
    m_leaderLength = m_leaderLength < 0 ? -length : length;
}

void PvDbRadialDimension::readDwgKind(PvDbDwgFiler& filer)
{
    PvGePoint3d& first = filesChordPointFirst() ? m_chordPoint : m_definitionPoint;
    PvGePoint3d& second = filesChordPointFirst() ? m_definitionPoint : m_chordPoint;
    first = filer.readPoint3d();
    second = filer.readPoint3d();
    m_leaderLength = filer.readDouble();
}

void PvDbRadialDimension::writeDwgKind(PvDbDwgFiler& filer) const
{
    filer.writePoint3d(filesChordPointFirst() ? m_chordPoint : m_definitionPoint);
    filer.writePoint3d(filesChordPointFirst() ? m_definitionPoint : m_chordPoint);
    filer.writeDouble(m_leaderLength);
}

// Ordinate

std::span<const PvDbDimension::KindPoint> PvDbOrdinateDimension::kindPoints() const
{
    static constexpr KindPoint kPoints[] = {{13, asDimensionPoint(&PvDbOrdinateDimension::m_definingPoint)},
                                            {14, asDimensionPoint(&PvDbOrdinateDimension::m_leaderEndPoint)}};
    return kPoints;
}

PvStringView PvDbOrdinateDimension::dxfSubclass() const
{
    return u"AcDbOrdinateDimension";
}

std::int16_t PvDbOrdinateDimension::kindFlags() const
{
    return m_usesXAxis ? kOrdinateUsesXAxis : std::int16_t{0};
}

void PvDbOrdinateDimension::setKindFlags(std::int16_t flags)
{
    m_usesXAxis = (flags & kOrdinateUsesXAxis) != 0;
}

void PvDbOrdinateDimension::readDwgKind(PvDbDwgFiler& filer)
{
    m_definitionPoint = filer.readPoint3d();
    m_definingPoint = filer.readPoint3d();
    m_leaderEndPoint = filer.readPoint3d();
    m_usesXAxis = (filer.readUInt8() & kDwgOrdinateUsesXAxis) != 0;
}

void PvDbOrdinateDimension::writeDwgKind(PvDbDwgFiler& filer) const
{
    filer.writePoint3d(m_definitionPoint);
    filer.writePoint3d(m_definingPoint);
    filer.writePoint3d(m_leaderEndPoint);
    filer.writeUInt8(m_usesXAxis ? kDwgOrdinateUsesXAxis : 0);
}

// Jogged radius

double PvDbRadialDimensionLarge::jogAngle() const
{
    return getDimjogang();
}

std::span<const PvDbDimension::KindPoint> PvDbRadialDimensionLarge::kindPoints() const
{
    static constexpr KindPoint kPoints[] = {{13, asDimensionPoint(&PvDbRadialDimensionLarge::m_overrideCenter)},
                                            {14, asDimensionPoint(&PvDbRadialDimensionLarge::m_jogPoint)},
                                            {15, asDimensionPoint(&PvDbRadialDimensionLarge::m_chordPoint)}};
    return kPoints;
}

PvStringView PvDbRadialDimensionLarge::dxfSubclass() const
{
    return u"AcDbRadialDimensionLarge";
}

/// Files give a point and the jog angle that are none of the dimension's own: the angle is the style's.
bool PvDbRadialDimensionLarge::readDxfKindValue(PvDbDxfFiler& filer, int code)
{
    switch (code) {
    case 16: filer.readPoint3d(); return true;
    case 40: filer.readDouble(); return true;
    default: return false;
    }
}

void PvDbRadialDimensionLarge::writeDxfKindValues(PvDbDxfFiler& filer) const
{
    if (filer.filerType() == PvDbFiler::kBagFiler)
        filer.writePoint3d(16, PvGePoint3d());
    filer.writeDouble(40, 0.0);
}

void PvDbRadialDimensionLarge::readDwgKind(PvDbDwgFiler& filer)
{
    m_definitionPoint = filer.readPoint3d();
    m_chordPoint = filer.readPoint3d();
    filer.readDouble(); // the jog angle, which is the style's
    m_overrideCenter = filer.readPoint3d();
    m_jogPoint = filer.readPoint3d();
}

void PvDbRadialDimensionLarge::writeDwgKind(PvDbDwgFiler& filer) const
{
    filer.writePoint3d(m_definitionPoint);
    filer.writePoint3d(m_chordPoint);
    filer.writeDouble(0.0);
    filer.writePoint3d(m_overrideCenter);
    filer.writePoint3d(m_jogPoint);
}

// Arc length

std::int16_t PvDbArcDimension::arcSymbolType() const
{
    return getDimarcsym();
}

std::span<const PvDbDimension::KindPoint> PvDbArcDimension::kindPoints() const
{
    static constexpr KindPoint kPoints[] = {{13, asDimensionPoint(&PvDbArcDimension::m_xLine1)},
                                            {14, asDimensionPoint(&PvDbArcDimension::m_xLine2)},
                                            {15, asDimensionPoint(&PvDbArcDimension::m_center)},
                                            {16, asDimensionPoint(&PvDbArcDimension::m_leader1), true},
                                            {17, asDimensionPoint(&PvDbArcDimension::m_leader2), true}};
    return kPoints;
}

PvStringView PvDbArcDimension::dxfSubclass() const
{
    return u"AcDbArcDimension";
}

bool PvDbArcDimension::readDxfKindValue(PvDbDxfFiler& filer, int code)
{
    switch (code) {
    case 40: m_arcStartParam = filer.readDouble(); return true;
    case 41: m_arcEndParam = filer.readDouble(); return true;
    case 70: m_isPartial = filer.readInt16() != 0; return true;
    case 71: m_hasLeader = filer.readInt16() != 0; return true;
    default: return false;
    }
}

void PvDbArcDimension::writeDxfKindValues(PvDbDxfFiler& filer) const
{
    filer.writeInt16(70, m_isPartial ? 1 : 0);
    filer.writeDouble(40, m_arcStartParam);
    filer.writeDouble(41, m_arcEndParam);
    filer.writeInt16(71, m_hasLeader ? 1 : 0);
}

void PvDbArcDimension::readDwgKind(PvDbDwgFiler& filer)
{
    m_definitionPoint = filer.readPoint3d();
    m_xLine1 = filer.readPoint3d();
    m_xLine2 = filer.readPoint3d();
    m_center = filer.readPoint3d();
    m_isPartial = filer.readBool();
    m_arcStartParam = filer.readDouble();
    m_arcEndParam = filer.readDouble();
    m_hasLeader = filer.readBool();
    m_leader1 = filer.readPoint3d();
    m_leader2 = filer.readPoint3d();
}

void PvDbArcDimension::writeDwgKind(PvDbDwgFiler& filer) const
{
    filer.writePoint3d(m_definitionPoint);
    filer.writePoint3d(m_xLine1);
    filer.writePoint3d(m_xLine2);
    filer.writePoint3d(m_center);
    filer.writeBool(m_isPartial);
    filer.writeDouble(m_arcStartParam);
    filer.writeDouble(m_arcEndParam);
    filer.writeBool(m_hasLeader);
    filer.writePoint3d(m_leader1);
    filer.writePoint3d(m_leader2);
}

// What a bag gets of each kind: the groups of every kind, in one order, with the origin and zeros for those that the
// kind does not have.

std::span<const PvDbDimension::BagGroup> PvDbAlignedDimension::bagGroups() const
{
    using enum BagGroup::Source;
    // The values: the oblique angle.
    static constexpr BagGroup kGroups[] = {{13, Point},     {14, Point},     {15, Origin}, {16, Origin},
                                           {40, ZeroAngle}, {50, ZeroAngle}, {52, Values}};
    return kGroups;
}

std::span<const PvDbDimension::BagGroup> PvDbRotatedDimension::bagGroups() const
{
    using enum BagGroup::Source;
    // The values: the rotation, the oblique angle and the marker of the rotated kind.
    static constexpr BagGroup kGroups[] = {{13, Point},  {14, Point},     {15, Origin},
                                           {16, Origin}, {40, ZeroAngle}, {50, Values}};
    return kGroups;
}

std::span<const PvDbDimension::BagGroup> PvDb3PointAngularDimension::bagGroups() const
{
    using enum BagGroup::Source;
    static constexpr BagGroup kGroups[] = {{13, Point},  {14, Point},     {15, Point},
                                           {16, Origin}, {40, ZeroAngle}, {50, ZeroAngle}};
    return kGroups;
}

std::span<const PvDbDimension::BagGroup> PvDb2LineAngularDimension::bagGroups() const
{
    using enum BagGroup::Source;
    static constexpr BagGroup kGroups[] = {{13, Point}, {14, Point},     {15, Point},
                                           {16, Point}, {40, ZeroAngle}, {50, ZeroAngle}};
    return kGroups;
}

std::span<const PvDbDimension::BagGroup> PvDbRadialDimension::bagGroups() const
{
    using enum BagGroup::Source;
    static constexpr BagGroup kGroups[] = {{13, Origin}, {14, Origin}, {15, Point},
                                           {16, Origin}, {40, Values}, {50, ZeroReal}};
    return kGroups;
}

std::span<const PvDbDimension::BagGroup> PvDbDiametricDimension::bagGroups() const
{
    using enum BagGroup::Source;
    static constexpr BagGroup kGroups[] = {{13, Origin}, {14, Origin},   {15, Point},
                                           {16, Origin}, {50, ZeroReal}, {40, Values}};
    return kGroups;
}

std::span<const PvDbDimension::BagGroup> PvDbOrdinateDimension::bagGroups() const
{
    using enum BagGroup::Source;
    static constexpr BagGroup kGroups[] = {{13, Point},  {14, Point},    {15, Origin},
                                           {16, Origin}, {40, ZeroReal}, {50, ZeroReal}};
    return kGroups;
}

// Values that extended data keep

PvGePoint3d PvDbAlignedDimension::jogSymbolPosition() const
{
    checkReadAccess();
    return pvGetDimJogSymbolPosition(*this);
}

void PvDbAlignedDimension::setJogSymbolPosition(const PvGePoint3d& position)
{
    pvSetDimJogSymbolPosition(*this, position);
}

double PvDbAlignedDimension::jogSymbolHeight() const
{
    checkReadAccess();
    constexpr double kDefaultJogHeight = 1.5;
    if (const double own = pvGetDimJogSymbolHeight(*this); std::abs(own) > kNoFactor)
        return own;
    const auto style = dimensionStyle().openObject<PvDbDimStyleTableRecord>();
    return style ? style->dimjag() : kDefaultJogHeight;
}

bool PvDb3PointAngularDimension::extArcOn() const
{
    checkReadAccess();
    return pvGetDimAngularExtArcOn(*this);
}

bool PvDb2LineAngularDimension::extArcOn() const
{
    checkReadAccess();
    return pvGetDimAngularExtArcOn(*this);
}

bool PvDbRadialDimension::extArcOn() const
{
    checkReadAccess();
    return pvGetDimRadialExtArcOn(*this);
}

double PvDbRadialDimension::extArcStartAngle() const
{
    checkReadAccess();
    return pvGetDimRadialExtArcStartAngle(*this);
}

double PvDbRadialDimension::extArcEndAngle() const
{
    checkReadAccess();
    return pvGetDimRadialExtArcEndAngle(*this);
}

// Setters of the points and values that a build or a caller changes

void PvDbAlignedDimension::setXLine1Point(const PvGePoint3d& point)
{
    checkWriteAccess();
    m_xLine1 = point;
}

void PvDbAlignedDimension::setXLine2Point(const PvGePoint3d& point)
{
    checkWriteAccess();
    m_xLine2 = point;
}

void PvDbRotatedDimension::setRotation(double rotation)
{
    checkWriteAccess();
    m_rotation = rotation;
}

void PvDbRadialDimension::setLeaderLength(double length)
{
    checkWriteAccess();
    m_leaderLength = length;
}

void PvDbOrdinateDimension::setUsingXAxis(bool usesXAxis)
{
    checkWriteAccess();
    m_usesXAxis = usesXAxis;
}

void PvDbOrdinateDimension::setFeatureLocation(const PvGePoint3d& point)
{
    checkWriteAccess();
    m_definingPoint = point;
}
