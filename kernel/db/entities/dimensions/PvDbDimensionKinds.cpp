// The fields that each kind of dimension adds to those that all have.
#include "kernel/db/entities/dimensions/PvDbDimension.h"

#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"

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

namespace {

constexpr std::int16_t kOrdinateUsesXAxis = 0x40;
constexpr std::uint8_t kDwgOrdinateUsesXAxis = 0x1;

} // namespace

void PvDbAlignedDimension::forEachKindPoint(const std::function<void(PvGePoint3d&)>& visit)
{
    visit(m_xLine1);
    visit(m_xLine2);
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

void PvDbAlignedDimension::readDxfAlignedGroup(PvDbDxfFiler& filer, int code)
{
    switch (code) {
    case 13: m_xLine1 = filer.readPoint3d(); break;
    case 14: m_xLine2 = filer.readPoint3d(); break;
    case 52: m_oblique = filer.readAngle(); break;
    default: break;
    }
}

void PvDbAlignedDimension::readDxfKind(PvDbDxfFiler& filer)
{
    for (const int code : filer.groups(u"AcDbAlignedDimension"))
        readDxfAlignedGroup(filer, code);
}

void PvDbAlignedDimension::writeDxfKind(PvDbDxfFiler& filer) const
{
    filer.writeSubclassName(u"AcDbAlignedDimension");
    filer.writePoint3d(13, m_xLine1);
    filer.writePoint3d(14, m_xLine2);
    filer.writeAngle(52, m_oblique);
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

void PvDbRotatedDimension::readDxfKind(PvDbDxfFiler& filer)
{
    // The rotation and the obliqueness stand under either marker in the files of various writers.
    const auto readGroup = [&](int code) {
        if (code == 50)
            m_rotation = filer.readAngle();
        else
            readDxfAlignedGroup(filer, code);
    };
    for (const int code : filer.groups(u"AcDbAlignedDimension"))
        readGroup(code);
    for (const int code : filer.groups(u"AcDbRotatedDimension"))
        readGroup(code);
}

void PvDbRotatedDimension::writeDxfKind(PvDbDxfFiler& filer) const
{
    filer.writeSubclassName(u"AcDbAlignedDimension");
    filer.writePoint3d(13, m_xLine1);
    filer.writePoint3d(14, m_xLine2);
    filer.writeAngle(50, m_rotation);
    filer.writeAngle(52, m_oblique);
    filer.writeSubclassName(u"AcDbRotatedDimension");
}

void PvDb3PointAngularDimension::forEachKindPoint(const std::function<void(PvGePoint3d&)>& visit)
{
    visit(m_xLine1);
    visit(m_xLine2);
    visit(m_center);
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

void PvDb3PointAngularDimension::readDxfKind(PvDbDxfFiler& filer)
{
    for (const int code : filer.groups(u"AcDb3PointAngularDimension")) {
        switch (code) {
        case 13: m_xLine1 = filer.readPoint3d(); break;
        case 14: m_xLine2 = filer.readPoint3d(); break;
        case 15: m_center = filer.readPoint3d(); break;
        default: break;
        }
    }
}

void PvDb3PointAngularDimension::writeDxfKind(PvDbDxfFiler& filer) const
{
    filer.writeSubclassName(u"AcDb3PointAngularDimension");
    filer.writePoint3d(13, m_xLine1);
    filer.writePoint3d(14, m_xLine2);
    filer.writePoint3d(15, m_center);
}

void PvDb2LineAngularDimension::forEachKindPoint(const std::function<void(PvGePoint3d&)>& visit)
{
    visit(m_xLine1Start);
    visit(m_xLine1End);
    visit(m_xLine2Start);
    visit(m_arcPoint);
}

void PvDb2LineAngularDimension::readDwgKind(PvDbDwgFiler& filer)
{
    // DWG files keep the arc's point in the plane, at the elevation of the text.
    const PvGePoint2d arcPoint = filer.readPoint2d();
    m_arcPoint = {arcPoint.x, arcPoint.y, 0.0};
    m_xLine1Start = filer.readPoint3d();
    m_xLine1End = filer.readPoint3d();
    m_xLine2Start = filer.readPoint3d();
    m_definitionPoint = filer.readPoint3d();
}

void PvDb2LineAngularDimension::writeDwgKind(PvDbDwgFiler& filer) const
{
    filer.writePoint2d(m_arcPoint.convert2d());
    filer.writePoint3d(m_xLine1Start);
    filer.writePoint3d(m_xLine1End);
    filer.writePoint3d(m_xLine2Start);
    filer.writePoint3d(m_definitionPoint);
}

void PvDb2LineAngularDimension::readDxfKind(PvDbDxfFiler& filer)
{
    for (const int code : filer.groups(u"AcDb2LineAngularDimension")) {
        switch (code) {
        case 13: m_xLine1Start = filer.readPoint3d(); break;
        case 14: m_xLine1End = filer.readPoint3d(); break;
        case 15: m_xLine2Start = filer.readPoint3d(); break;
        case 16: m_arcPoint = filer.readPoint3d(); break;
        default: break;
        }
    }
}

void PvDb2LineAngularDimension::writeDxfKind(PvDbDxfFiler& filer) const
{
    filer.writeSubclassName(u"AcDb2LineAngularDimension");
    filer.writePoint3d(13, m_xLine1Start);
    filer.writePoint3d(14, m_xLine1End);
    filer.writePoint3d(15, m_xLine2Start);
    filer.writePoint3d(16, m_arcPoint);
}

void PvDbRadialDimension::forEachKindPoint(const std::function<void(PvGePoint3d&)>& visit)
{
    visit(m_chordPoint);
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

PvStringView PvDbRadialDimension::dxfSubclass() const
{
    return u"AcDbRadialDimension";
}

PvStringView PvDbDiametricDimension::dxfSubclass() const
{
    return u"AcDbDiametricDimension";
}

void PvDbRadialDimension::readDxfKind(PvDbDxfFiler& filer)
{
    for (const int code : filer.groups(dxfSubclass())) {
        switch (code) {
        case 15: m_chordPoint = filer.readPoint3d(); break;
        case 40: m_leaderLength = filer.readDouble(); break;
        default: break;
        }
    }
}

void PvDbRadialDimension::writeDxfKind(PvDbDxfFiler& filer) const
{
    filer.writeSubclassName(dxfSubclass());
    filer.writePoint3d(15, m_chordPoint);
    filer.writeDouble(40, m_leaderLength);
}

void PvDbOrdinateDimension::forEachKindPoint(const std::function<void(PvGePoint3d&)>& visit)
{
    visit(m_definingPoint);
    visit(m_leaderEndPoint);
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

void PvDbOrdinateDimension::readDxfKind(PvDbDxfFiler& filer)
{
    for (const int code : filer.groups(u"AcDbOrdinateDimension")) {
        switch (code) {
        case 13: m_definingPoint = filer.readPoint3d(); break;
        case 14: m_leaderEndPoint = filer.readPoint3d(); break;
        default: break;
        }
    }
}

void PvDbOrdinateDimension::writeDxfKind(PvDbDxfFiler& filer) const
{
    filer.writeSubclassName(u"AcDbOrdinateDimension");
    filer.writePoint3d(13, m_definingPoint);
    filer.writePoint3d(14, m_leaderEndPoint);
}
