#include "kernel/db/objects/geodata/PvDbGeoData.h"

#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvNumbers.h"

PV_DEFINE_CLASS(PvDbGeoData, .name = u"AcDbGeoData", .dxfName = u"GEODATA", .appName = u"ObjectDBX Classes",
                .version = DwgVersion::R2007, .maintenanceVersion = 45, .proxyFlags = 4095,
                .customFlags = PvRxClassFlag::kThreadedLoading);

namespace {

constexpr PvStringView kSubclass = u"AcDbGeoData";
/// Up to the 2007 format, part of the data lies in a block of its own.
constexpr int kLayoutWithBlock = 1;
constexpr int kLayoutOf2010 = 2;
/// Cuts a long coordinate-system text into pieces in DXF.
constexpr int kLayoutOf2013 = 3;
constexpr std::size_t kDefinitionPiece = 250;
constexpr PvStringView kBlockBegin = u"CIVIL3D_DATA_BEGIN";
constexpr PvStringView kBlockEnd = u"CIVIL3D_DATA_END";
const PvGeVector2d kNorth(0, 1);

int layoutFor(DwgVersion version)
{
    if (version <= DwgVersion::R2007)
        return kLayoutWithBlock;
    return version > DwgVersion::R2010 ? kLayoutOf2013 : kLayoutOf2010;
}

PvGeVector2d northOfAngle(double angle)
{
    return PvGeVector2d(kNorth).rotateBy(-angle);
}

PvString geoRssOf(const PvGePoint3d& geoPoint)
{
    return pvFormat(u"<georss:point>%ls %ls</georss:point>", pvDoubleToString(geoPoint.y, 'f', 4).c_str(),
                    pvDoubleToString(geoPoint.x, 'f', 4).c_str());
}

} // namespace

PvDbGeoData::PvDbGeoData()
{
    m_fields.geoRssText = geoRssOf(m_fields.geoPoint);
}

void PvDbGeoData::setPlacement(const Fields& fields)
{
    checkWriteAccess();
    m_fields = fields;
}

void PvDbGeoData::setMesh(Mesh mesh)
{
    if (mesh.sourcePoints.size() != mesh.targetPoints.size())
        throw PvError(PvResult::InvalidInput);
    checkWriteAccess();
    m_mesh = std::move(mesh);
}

double PvDbGeoData::northAngle() const
{
    return m_fields.northVector.angleTo(kNorth);
}

// DWG

void PvDbGeoData::readDwgFields(PvDbDwgFiler& filer)
{
    checkWriteAccess();
    PvDbObject::readDwgFields(filer);
    Fields& f = m_fields;
    const std::int32_t layout = filer.readInt32();
    f.relatedObjectId = filer.readSoftPointerId();
    f.kindCode = filer.readInt16();
    if (layout < kLayoutWithBlock || layout > kLayoutOf2013)
        throw PvError(PvResult::MakeMeProxy);
    if (layout == kLayoutWithBlock) {
        f.geoPoint = filer.readPoint3d();
        f.firstUnits = f.secondUnits = filer.readInt32();
        f.drawingPoint = filer.readPoint3d();
        filer.readPoint3d();
        f.upVector = filer.readVector3d();
        f.northVector = northOfAngle(filer.readDouble());
        filer.readPoint3d();
        f.definitionText = filer.readString();
        f.geoRssText = filer.readString();
        f.firstUnitScale = f.secondUnitScale = filer.readDouble();
        filer.readString();
        filer.readString();
    } else {
        f.drawingPoint = filer.readPoint3d();
        f.geoPoint = filer.readPoint3d();
        f.firstUnitScale = filer.readDouble();
        f.firstUnits = filer.readInt32();
        f.secondUnitScale = filer.readDouble();
        f.secondUnits = filer.readInt32();
        f.upVector = filer.readVector3d();
        f.northVector = filer.readVector2d();
        f.scaleMethod = filer.readInt32();
        f.scaleValue = filer.readDouble();
        f.correctionFlag = filer.readBool();
        f.elevationValue = filer.readDouble();
        f.radiusValue = filer.readDouble();
        f.definitionText = filer.readString();
        f.geoRssText = filer.readString();
    }
    f.fromTag = filer.readString();
    f.toTag = filer.readString();
    f.coverageTag = filer.readString();
    readDwgMesh(filer);
    if (layout != kLayoutWithBlock || !filer.readBool())
        return;
    filer.readBool();
    filer.readPoint2d();
    filer.readPoint2d();
    filer.readInt32();
    filer.readInt32();
    filer.readPoint2d();
    filer.readPoint2d();
    filer.readBool();
    filer.readDouble();
    filer.readDouble();
    f.scaleMethod = filer.readInt32();
    f.scaleValue = filer.readDouble();
    f.correctionFlag = filer.readBool();
    f.elevationValue = filer.readDouble();
    f.radiusValue = filer.readDouble();
}

/// A count that is negative, or that the rest of the record cannot hold, is refused before anything is allocated.
void PvDbGeoData::readDwgMesh(PvDbDwgFiler& filer)
{
    Mesh mesh;
    const std::size_t pairs = filer.readCount(2 * PvMinBits::Point2d);
    mesh.sourcePoints.resize(pairs);
    mesh.targetPoints.resize(pairs);
    for (std::size_t i = 0; i < pairs; ++i) {
        mesh.sourcePoints[i] = filer.readPoint2d();
        mesh.targetPoints[i] = filer.readPoint2d();
    }
    mesh.triangles.resize(filer.readCount(3 * PvMinBits::Int));
    for (Triangle& triangle : mesh.triangles)
        for (std::int32_t& index : triangle)
            index = filer.readInt32();
    m_mesh = std::move(mesh);
}

void PvDbGeoData::writeDwgFields(PvDbDwgFiler& filer) const
{
    checkReadAccess();
    PvDbObject::writeDwgFields(filer);
    const Fields& f = m_fields;
    const int layout = layoutFor(filer.version());
    filer.writeInt32(layout);
    filer.writeSoftPointerId(f.relatedObjectId);
    filer.writeInt16(f.kindCode);
    if (layout == kLayoutWithBlock) {
        filer.writePoint3d(f.geoPoint);
        filer.writeInt32(f.firstUnits);
        filer.writePoint3d(f.drawingPoint);
        filer.writePoint3d(PvGePoint3d::kOrigin);
        filer.writeVector3d(f.upVector);
        filer.writeDouble(northAngle());
        filer.writePoint3d({1, 1, 1});
        filer.writeString(f.definitionText);
        filer.writeString(f.geoRssText);
        filer.writeDouble(f.firstUnitScale);
        filer.writeString({});
        filer.writeString({});
    } else {
        filer.writePoint3d(f.drawingPoint);
        filer.writePoint3d(f.geoPoint);
        filer.writeDouble(f.firstUnitScale);
        filer.writeInt32(f.firstUnits);
        filer.writeDouble(f.secondUnitScale);
        filer.writeInt32(f.secondUnits);
        filer.writeVector3d(f.upVector);
        filer.writeVector2d(f.northVector);
        filer.writeInt32(f.scaleMethod);
        filer.writeDouble(f.scaleValue);
        filer.writeBool(f.correctionFlag);
        filer.writeDouble(f.elevationValue);
        filer.writeDouble(f.radiusValue);
        filer.writeString(f.definitionText);
        filer.writeString(f.geoRssText);
    }
    filer.writeString(f.fromTag);
    filer.writeString(f.toTag);
    filer.writeString(f.coverageTag);
    writeDwgMesh(filer);
    if (layout != kLayoutWithBlock)
        return;
    const PvGePoint2d geographic(f.geoPoint.y, f.geoPoint.x);
    filer.writeBool(true);
    filer.writeBool(false);
    filer.writePoint2d(geographic);
    filer.writePoint2d(geographic);
    filer.writeInt32(0);
    filer.writeInt32(0);
    filer.writePoint2d({0, 0});
    filer.writePoint2d({0, 0});
    filer.writeBool(false);
    filer.writeDouble(northAngle());
    filer.writeDouble(northAngle());
    filer.writeInt32(f.scaleMethod);
    filer.writeDouble(f.scaleValue);
    filer.writeBool(f.correctionFlag);
    filer.writeDouble(f.elevationValue);
    filer.writeDouble(f.radiusValue);
}

void PvDbGeoData::writeDwgMesh(PvDbDwgFiler& filer) const
{
    filer.writeInt32(static_cast<std::int32_t>(m_mesh.sourcePoints.size()));
    for (std::size_t i = 0; i < m_mesh.sourcePoints.size(); ++i) {
        filer.writePoint2d(m_mesh.sourcePoints[i]);
        filer.writePoint2d(m_mesh.targetPoints[i]);
    }
    filer.writeInt32(static_cast<std::int32_t>(m_mesh.triangles.size()));
    for (const Triangle& triangle : m_mesh.triangles)
        for (const std::int32_t index : triangle)
            filer.writeInt32(index);
}

// DXF

/// Data that is not of a layout this system knows stays a proxy of its groups.
void PvDbGeoData::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    if (!filer.hasSubclass(kSubclass))
        throw PvError(PvResult::MakeMeProxy);
    filer.enterSubclass(kSubclass);
    if (filer.atEndOfSubclass() || filer.nextItem() != 90)
        throw PvError(PvResult::MakeMeProxy);
    const std::int32_t layout = filer.readInt32();
    if (layout < kLayoutWithBlock || layout > kLayoutOf2013)
        throw PvError(PvResult::MakeMeProxy);
    m_mesh = {};
    if (layout == kLayoutWithBlock)
        readDxfVersion1(filer);
    else
        readDxfVersion2(filer);
    if (m_mesh.sourcePoints.size() != m_mesh.targetPoints.size())
        m_mesh = {};
}

namespace {

/// The second and third index of the last triangle; nothing before the first.
void readTriangleIndex(PvDbDxfFiler& filer, std::vector<PvDbGeoData::Triangle>& triangles, std::size_t index)
{
    const std::int32_t value = filer.readInt32();
    if (!triangles.empty())
        triangles.back()[index] = value;
}

/// The groups of the tail that both layouts have in common; false for another group, read by nothing.
bool readCommonDxfGroup(PvDbDxfFiler& filer, int code, PvDbGeoData::Fields& f,
                        std::vector<PvDbGeoData::Triangle>& triangles)
{
    switch (code) {
    case 10: f.drawingPoint = filer.readPoint3d(); return true;
    case 42: f.geoPoint.z = filer.readDouble(); return true;
    case 70: f.kindCode = filer.readInt16(); return true;
    // Counts only reserve room, and the points and triangles that come are read one by one.
    case 93:
    case 96: filer.readInt32(); return true;
    case 97: triangles.push_back({filer.readInt32(), 0, 0}); return true;
    case 98: readTriangleIndex(filer, triangles, 1); return true;
    case 99: readTriangleIndex(filer, triangles, 2); return true;
    case 210: f.upVector = filer.readVector3d(); return true;
    case 302: f.geoRssText = filer.readString(); return true;
    case 305: f.fromTag = filer.readString(); return true;
    case 306: f.toTag = filer.readString(); return true;
    case 307: f.coverageTag = filer.readString(); return true;
    case 330: f.relatedObjectId = filer.readObjectId(); return true;
    default: return false;
    }
}

/// The scale settings, which version 1 keeps in its block.
bool readScaleDxfGroup(PvDbDxfFiler& filer, int code, PvDbGeoData::Fields& f)
{
    switch (code) {
    case 95: f.scaleMethod = filer.readInt32(); return true;
    case 141: f.scaleValue = filer.readDouble(); return true;
    case 142: f.elevationValue = filer.readDouble(); return true;
    case 143: f.radiusValue = filer.readDouble(); return true;
    case 294: f.correctionFlag = filer.readBool(); return true;
    default: return false;
    }
}

} // namespace

void PvDbGeoData::readDxfVersion2(PvDbDxfFiler& filer)
{
    Fields& f = m_fields;
    PvString pendingDefinition;
    for (const int code : filer.groups()) {
        if (readCommonDxfGroup(filer, code, f, m_mesh.triangles) || readScaleDxfGroup(filer, code, f))
            continue;
        switch (code) {
        case 11: f.geoPoint = filer.readPoint3d(); break;
        case 12: f.northVector = filer.readVector2d(); break;
        case 13: m_mesh.sourcePoints.push_back(filer.readPoint2d()); break;
        case 14: m_mesh.targetPoints.push_back(filer.readPoint2d()); break;
        case 40: f.firstUnitScale = filer.readDouble(); break;
        case 41: f.secondUnitScale = filer.readDouble(); break;
        case 91: f.firstUnits = filer.readInt32(); break;
        case 92: f.secondUnits = filer.readInt32(); break;
        case 301:
        case 303: {
            const PvString text = filer.readStringInPieces(301, 303);
            if (filer.currentCode() == 301)
                f.definitionText = pendingDefinition + text;
            else
                pendingDefinition += text;
            break;
        }
        default: break;
        }
    }
}

void PvDbGeoData::readDxfVersion1(PvDbDxfFiler& filer)
{
    Fields& f = m_fields;
    for (const int code : filer.groups()) {
        if (readCommonDxfGroup(filer, code, f, m_mesh.triangles))
            continue;
        switch (code) {
        case 3:
            while (!filer.atEndOfSubclass()) {
                const int inBlock = filer.nextItem();
                if (inBlock == 4)
                    break;
                readScaleDxfGroup(filer, inBlock, f);
            }
            break;
        case 12: m_mesh.sourcePoints.push_back(filer.readPoint2d()); break;
        case 13: m_mesh.targetPoints.push_back(filer.readPoint2d()); break;
        case 40: f.geoPoint.x = filer.readDouble(); break;
        case 41: f.geoPoint.y = filer.readDouble(); break;
        case 46: f.firstUnitScale = f.secondUnitScale = filer.readDouble(); break;
        case 52: f.northVector = northOfAngle(filer.readAngle()); break;
        case 91: f.firstUnits = f.secondUnits = filer.readInt32(); break;
        case 301: f.definitionText = filer.readString(); break;
        default: break;
        }
    }
}

void PvDbGeoData::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    const int layout = layoutFor(filer.version());
    if (layout == kLayoutWithBlock)
        writeDxfVersion1(filer);
    else
        writeDxfVersion2(filer, layout);
}

void PvDbGeoData::writeDxfVersion2(PvDbDxfFiler& filer, int layout) const
{
    const Fields& f = m_fields;
    filer.writeInt32(90, layout);
    filer.writeObjectId(330, f.relatedObjectId);
    filer.writeInt16(70, f.kindCode);
    filer.writePoint3d(10, f.drawingPoint);
    filer.writePoint3d(11, f.geoPoint);
    filer.writeDouble(40, f.firstUnitScale);
    filer.writeInt32(91, f.firstUnits);
    filer.writeDouble(41, f.secondUnitScale);
    filer.writeInt32(92, f.secondUnits);
    filer.writeVector3d(210, f.upVector);
    filer.writeVector2d(12, f.northVector);
    filer.writeInt32(95, f.scaleMethod);
    filer.writeDouble(141, f.scaleValue);
    filer.writeBool(294, f.correctionFlag);
    filer.writeDouble(142, f.elevationValue);
    filer.writeDouble(143, f.radiusValue);
    PvStringView definition = f.definitionText;
    if (layout == kLayoutOf2013) {
        while (definition.size() > kDefinitionPiece) {
            filer.writeString(303, definition.substr(0, kDefinitionPiece));
            definition.remove_prefix(kDefinitionPiece);
        }
    }
    filer.writeString(301, definition);
    filer.writeString(302, f.geoRssText);
    filer.writeString(305, f.fromTag);
    filer.writeString(306, f.toTag);
    filer.writeString(307, f.coverageTag);
    filer.writeInt32(93, static_cast<std::int32_t>(m_mesh.sourcePoints.size()));
    for (std::size_t i = 0; i < m_mesh.sourcePoints.size(); ++i) {
        filer.writePoint2d(13, m_mesh.sourcePoints[i]);
        filer.writePoint2d(14, m_mesh.targetPoints[i]);
    }
    filer.writeInt32(96, static_cast<std::int32_t>(m_mesh.triangles.size()));
    for (const Triangle& triangle : m_mesh.triangles) {
        filer.writeInt32(97, triangle[0]);
        filer.writeInt32(98, triangle[1]);
        filer.writeInt32(99, triangle[2]);
    }
}

void PvDbGeoData::writeDxfVersion1(PvDbDxfFiler& filer) const
{
    const Fields& f = m_fields;
    filer.writeInt32(90, kLayoutWithBlock);
    filer.writeInt16(70, f.kindCode);
    filer.writeObjectId(330, f.relatedObjectId);
    filer.writeDouble(40, f.geoPoint.x);
    filer.writeDouble(41, f.geoPoint.y);
    filer.writeDouble(42, f.geoPoint.z);
    filer.writeInt32(91, f.firstUnits);
    filer.writePoint3d(10, f.drawingPoint);
    filer.writePoint3d(11, PvGePoint3d::kOrigin);
    filer.writeVector3d(210, f.upVector);
    filer.writeAngle(52, northAngle());
    for (const int code : {43, 44, 45})
        filer.writeDouble(code, 1.0);
    filer.writeString(301, f.definitionText);
    filer.writeString(302, f.geoRssText);
    filer.writeDouble(46, f.firstUnitScale);
    filer.writeString(303, {});
    filer.writeString(304, {});
    filer.writeString(305, f.fromTag);
    filer.writeString(306, f.toTag);
    filer.writeString(307, f.coverageTag);
    filer.writeInt32(93, static_cast<std::int32_t>(m_mesh.sourcePoints.size()));
    for (std::size_t i = 0; i < m_mesh.sourcePoints.size(); ++i) {
        filer.writePoint2d(12, m_mesh.sourcePoints[i]);
        filer.writePoint2d(13, m_mesh.targetPoints[i]);
    }
    filer.writeInt32(96, static_cast<std::int32_t>(m_mesh.triangles.size()));
    for (const Triangle& triangle : m_mesh.triangles) {
        filer.writeInt32(97, triangle[0]);
        filer.writeInt32(98, triangle[1]);
        filer.writeInt32(99, triangle[2]);
    }
    const PvGePoint2d geographic(f.geoPoint.y, f.geoPoint.x);
    filer.writeString(3, kBlockBegin);
    filer.writeBool(292, false);
    filer.writePoint2d(14, geographic);
    filer.writePoint2d(15, geographic);
    filer.writeInt32(93, 0);
    filer.writeInt32(94, 0);
    filer.writeBool(293, false);
    filer.writePoint2d(16, {0, 0});
    filer.writePoint2d(17, {0, 0});
    filer.writeAngle(54, northAngle());
    filer.writeDouble(140, northAngle());
    filer.writeInt32(95, f.scaleMethod);
    filer.writeDouble(141, f.scaleValue);
    filer.writeBool(294, f.correctionFlag);
    filer.writeDouble(142, f.elevationValue);
    filer.writeDouble(143, f.radiusValue);
    filer.writeString(4, kBlockEnd);
}
