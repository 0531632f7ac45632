#include "kernel/db/tables/views/PvDbUCSTable.h"

#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"

PV_DEFINE_CLASS(PvDbUCSTable, .name = u"AcDbUCSTable", .dxfName = u"TABLE", .appName = kCoreAppName, .dwgType = 62,
                .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);
PV_DEFINE_CLASS(PvDbUCSTableRecord, .name = u"AcDbUCSTableRecord", .dxfName = u"UCS", .appName = kCoreAppName,
                .dwgType = 63, .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

void PvDbUCSTableRecord::setAxes(const PvUcsAxes& axes)
{
    checkWriteAccess();
    m_ucs.axes = axes;
}

PvGePoint3d PvDbUCSTableRecord::ucsBaseOrigin(PvDbOrthographicView type) const
{
    for (const OrthoOrigin& side : checked(m_orthoOrigins)) {
        if (side.type == type)
            return side.origin;
    }
    return origin();
}

void PvDbUCSTableRecord::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbSymbolTableRecord::readDwgFields(filer);
    m_ucs.axes.origin = filer.readPoint3d();
    m_ucs.axes.xAxis = filer.readVector3d();
    m_ucs.axes.yAxis = filer.readVector3d();
    m_orthoOrigins.clear();
    if (filer.version() <= DwgVersion::R14)
        return;

    m_ucs.elevation = filer.readDouble();
    m_ucs.baseUcsId = filer.readHardPointerId();
    m_ucs.namedUcsId = filer.readHardPointerId();
    m_ucs.orthoUcsType = static_cast<PvDbOrthographicView>(filer.readInt16());
    m_orthoOrigins.resize(filer.readShortCount(PvMinBits::Int + PvMinBits::Point3d));
    for (OrthoOrigin& side : m_orthoOrigins) {
        side.type = static_cast<PvDbOrthographicView>(filer.readInt16());
        side.origin = filer.readPoint3d();
    }
}

void PvDbUCSTableRecord::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbSymbolTableRecord::writeDwgFields(filer);
    filer.writePoint3d(m_ucs.axes.origin);
    filer.writeVector3d(m_ucs.axes.xAxis);
    filer.writeVector3d(m_ucs.axes.yAxis);
    if (filer.version() <= DwgVersion::R14)
        return;

    filer.writeDouble(m_ucs.elevation);
    filer.writeHardPointerId(m_ucs.baseUcsId);
    filer.writeHardPointerId(m_ucs.namedUcsId);
    filer.writeInt16(static_cast<std::int16_t>(m_ucs.orthoUcsType));
    filer.writeShortCount(m_orthoOrigins.size());
    for (const OrthoOrigin& side : m_orthoOrigins) {
        filer.writeInt16(static_cast<std::int16_t>(side.type));
        filer.writePoint3d(side.origin);
    }
}

void PvDbUCSTableRecord::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbSymbolTableRecord::readDxfFields(filer);
    m_orthoOrigins.clear();
    for (const int code : filer.groups(s_class.name())) {
        switch (code) {
        case 10: m_ucs.axes.origin = filer.readPoint3d(); break;
        case 11: m_ucs.axes.xAxis = filer.readVector3d(); break;
        case 12: m_ucs.axes.yAxis = filer.readVector3d(); break;
        case 13: m_orthoOrigins.back().origin = filer.readPoint3d(); break;
        case 70: setFlags(filer.readUInt8()); break;
        case 71: m_orthoOrigins.push_back({static_cast<PvDbOrthographicView>(filer.readInt16()), {}}); break;
        case 79:
        case 146:
        case 346: m_ucs.readDxfGroup(filer, code); break;
        }
    }
}

void PvDbUCSTableRecord::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbSymbolTableRecord::writeDxfFields(filer);
    writeDxfAxes(filer);

    const auto type = static_cast<std::int16_t>(m_ucs.orthoUcsType);
    if (filer.version() == DwgVersion::R14Beta || filer.version() == DwgVersion::R14) {
        filer.writeInt16Opt(79, type);
        filer.writeDoubleOpt(146, m_ucs.elevation);
    } else {
        filer.writeInt16(79, type);
        filer.writeDouble(146, m_ucs.elevation);
    }
    if (m_ucs.orthoUcsType != PvDbOrthographicView::None)
        filer.writeObjectId(346, m_ucs.baseUcsId);
    for (const OrthoOrigin& side : m_orthoOrigins) {
        filer.writeInt16(71, static_cast<std::int16_t>(side.type));
        filer.writePoint3d(13, side.origin);
    }
}

void PvDbUCSTableRecord::writeDxfFieldsR12(PvDbDxfFiler& filer) const
{
    PvDbSymbolTableRecord::writeDxfFieldsR12(filer);
    writeDxfAxes(filer);
}

void PvDbUCSTableRecord::writeDxfAxes(PvDbDxfFiler& filer) const
{
    filer.writePoint3d(10, m_ucs.axes.origin);
    filer.writeVector3d(11, m_ucs.axes.xAxis);
    filer.writeVector3d(12, m_ucs.axes.yAxis);
}
