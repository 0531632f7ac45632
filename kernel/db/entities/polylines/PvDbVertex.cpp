#include "kernel/db/entities/polylines/PvDbVertex.h"

#include "kernel/db/entities/polylines/PvDb2dPolyline.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"

PV_DEFINE_CLASS(PvDbVertex, .name = u"AcDbVertex", .version = DwgVersion::R13);
PV_DEFINE_CLASS(PvDb2dVertex, .name = u"AcDb2dVertex", .dxfName = u"VERTEX", .appName = kCoreAppName, .dwgType = 10,
                .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);
PV_DEFINE_CLASS(PvDb3dPolylineVertex, .name = u"AcDb3dPolylineVertex", .dxfName = u"VERTEX", .appName = kCoreAppName,
                .dwgType = 11, .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);
PV_DEFINE_CLASS(PvDbPolygonMeshVertex, .name = u"AcDbPolygonMeshVertex", .dxfName = u"VERTEX", .appName = kCoreAppName,
                .dwgType = 12, .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);
PV_DEFINE_CLASS(PvDbPolyFaceMeshVertex, .name = u"AcDbPolyFaceMeshVertex", .dxfName = u"VERTEX",
                .appName = kCoreAppName, .dwgType = 13, .version = DwgVersion::R13,
                .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kSubclass = u"AcDbVertex";

/// The flag of each vertex type, from which the type follows.
constexpr std::pair<PvDbVertexType, PvDbVertexFlag> kTypeFlags[] = {
    {PvDbVertexType::SplineControl, PvDbVertexFlag::SplineControl},
    {PvDbVertexType::SplineFit, PvDbVertexFlag::SplineFit},
    {PvDbVertexType::CurveFit, PvDbVertexFlag::CurveFit},
};

bool hasIdentifierIn(const PvDbFiler& filer)
{
    return !filer.isFileFiler() || filer.version() >= DwgVersion::R2010Beta;
}

} // namespace

void PvDbVertex::setPosition(const PvGePoint3d& position)
{
    checkWriteAccess();
    m_position = position;
}

void PvDbVertex::setVertexFlags(PvDbVertexFlags flags)
{
    checkWriteAccess();
    m_flags = flags;
}

PvDbVertexType PvDbVertex::vertexType() const
{
    for (const auto& [type, flag] : kTypeFlags) {
        if (vertexFlags().has(flag))
            return type;
    }
    return PvDbVertexType::Simple;
}

void PvDbVertex::setVertexType(PvDbVertexType type)
{
    checkWriteAccess();
    for (const auto& [flagType, flag] : kTypeFlags)
        m_flags.set(flag, flagType == type);
}

void PvDbVertex::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbEntity::readDwgFields(filer);
    m_flags = PvDbVertexFlags::fromBits(filer.readUInt8());
    m_position = filer.readPoint3d();
}

void PvDbVertex::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbEntity::writeDwgFields(filer);
    filer.writeUInt8(m_flags.bits());
    filer.writePoint3d(m_position);
}

/// The groups stand under the class's own marker, whose name is that of the class.
void PvDbVertex::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbEntity::readDxfFields(filer);
    filer.enterSubclass(kSubclass);
    for (const int code : filer.groups(rxClass()->name())) {
        if (!readVertexGroup(filer, code))
            readCommonDxfGroup(filer, code);
    }
}

bool PvDbVertex::readVertexGroup(PvDbDxfFiler& filer, int code)
{
    switch (code) {
    case 10: m_position = filer.readPoint3d(); return true;
    case 70: m_flags = PvDbVertexFlags::fromBits(filer.readUInt8()); return true;
    default: return false;
    }
}

void PvDbVertex::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    filer.writeSubclassName(rxClass()->name());
    writeVertexGroups(filer);
}

void PvDbVertex::writeDxfFieldsR12(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFieldsR12(filer);
    writeVertexGroups(filer);
}

void PvDbVertex::writeVertexGroups(PvDbDxfFiler& filer) const
{
    filer.writePoint3d(10, m_position);
    filer.writeInt16(70, m_flags.bits());
}

void PvDb2dVertex::setBulge(double bulge)
{
    checkWriteAccess();
    m_bulge = bulge;
}

/// The owner's default, for a vertex of a DXF file that gave none; 0 without an owner that can tell.
double PvDb2dVertex::startWidth() const
{
    if (checked(m_startWidth))
        return *m_startWidth;
    const auto owner = ownerId().openObject<PvDb2dPolyline>();
    return owner ? owner->defaultStartWidth() : 0.0;
}

double PvDb2dVertex::endWidth() const
{
    if (checked(m_endWidth))
        return *m_endWidth;
    const auto owner = ownerId().openObject<PvDb2dPolyline>();
    return owner ? owner->defaultEndWidth() : 0.0;
}

void PvDb2dVertex::setStartWidth(double width)
{
    checkWriteAccess();
    m_startWidth = width;
}

void PvDb2dVertex::setEndWidth(double width)
{
    checkWriteAccess();
    m_endWidth = width;
}

void PvDb2dVertex::setTangent(double angle)
{
    checkWriteAccess();
    m_tangent = angle;
}

/// A negative start width stands for equal widths, and no end width follows.
void PvDb2dVertex::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbVertex::readDwgFields(filer);
    const double start = filer.readDouble();
    if (start < 0) {
        m_startWidth = m_endWidth = -start;
    } else {
        m_startWidth = start;
        m_endWidth = filer.readDouble();
    }
    m_bulge = filer.readDouble();
    m_identifier = hasIdentifierIn(filer) ? filer.readInt32() : 0;
    m_tangent = filer.readDouble();
}

void PvDb2dVertex::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbVertex::writeDwgFields(filer);
    const double start = startWidth();
    const double end = endWidth();
    if (start == end && start > 0) {
        filer.writeDouble(-start);
    } else {
        filer.writeDouble(start);
        filer.writeDouble(end);
    }
    filer.writeDouble(m_bulge);
    if (hasIdentifierIn(filer))
        filer.writeInt32(m_identifier);
    filer.writeDouble(m_tangent);
}

void PvDb2dVertex::readDxfFields(PvDbDxfFiler& filer)
{
    m_startWidth.reset();
    m_endWidth.reset();
    m_bulge = 0;
    m_tangent = 0;
    m_identifier = 0;
    PvDbVertex::readDxfFields(filer);
}

bool PvDb2dVertex::readVertexGroup(PvDbDxfFiler& filer, int code)
{
    switch (code) {
    case 40: m_startWidth = std::max(0.0, filer.readDouble()); return true;
    case 41: m_endWidth = std::max(0.0, filer.readDouble()); return true;
    case 42: m_bulge = filer.readDouble(); return true;
    case 50: m_tangent = filer.readAngle(); return true;
    case 91: m_identifier = filer.readInt32(); return true;
    default: return PvDbVertex::readVertexGroup(filer, code);
    }
}

void PvDb2dVertex::writeVertexGroups(PvDbDxfFiler& filer) const
{
    filer.writePoint3d(10, m_position);
    // The widths that the vertex has, its polyline's defaults included.
    filer.writeDoubleOpt(40, startWidth());
    filer.writeDoubleOpt(41, endWidth());
    filer.writeDoubleOpt(42, m_bulge);
    filer.writeInt16(70, m_flags.bits());
    filer.writeAngleOpt(50, m_tangent);
    if (filer.version() >= DwgVersion::R2010Beta)
        filer.writeInt32Opt(91, m_identifier);
}
