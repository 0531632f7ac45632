#include "kernel/db/entities/meshes/PvDbFaceRecord.h"

#include "kernel/db/entities/meshes/PvDbCornerIndex.h"
#include "kernel/db/entities/polylines/PvDbPolylineFlags.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"

PV_DEFINE_CLASS(PvDbFaceRecord, .name = u"AcDbFaceRecord", .dxfName = u"VERTEX", .appName = kCoreAppName, .dwgType = 14,
                .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kVertexSubclass = u"AcDbVertex";
constexpr PvStringView kSubclass = u"AcDbFaceRecord";

} // namespace

std::int16_t PvDbFaceRecord::getVertexAt(std::size_t index) const
{
    return vertexNumbers()[pvDbCheckedCorner(index)];
}

void PvDbFaceRecord::setVertexAt(std::size_t index, std::int16_t vertexNumber)
{
    const std::size_t corner = pvDbCheckedCorner(index);
    checkWriteAccess();
    m_vertices[corner] = vertexNumber;
}

void PvDbFaceRecord::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbEntity::readDwgFields(filer);
    for (std::int16_t& number : m_vertices)
        number = filer.readInt16();
}

void PvDbFaceRecord::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbEntity::writeDwgFields(filer);
    for (const std::int16_t number : m_vertices)
        filer.writeInt16(number);
}

void PvDbFaceRecord::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbEntity::readDxfFields(filer);
    filer.enterSubclass(kVertexSubclass);
    m_vertices = {};
    for (const int code : filer.groups(kSubclass)) {
        switch (code) {
        case 71:
        case 72:
        case 73:
        case 74: m_vertices[static_cast<std::size_t>(code - 71)] = filer.readInt16(); break;
        case 10: filer.readPoint3d(); break; // Always the origin.
        case 70: filer.readInt16(); break;   // Always the flag of a face record.
        default: readCommonDxfGroup(filer, code); break;
        }
    }
}

void PvDbFaceRecord::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFields(filer);
    filer.writeSubclassName(kVertexSubclass);
    filer.writeSubclassName(kSubclass);
    writeFaceGroups(filer);
}

void PvDbFaceRecord::writeDxfFieldsR12(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFieldsR12(filer);
    writeFaceGroups(filer);
}

void PvDbFaceRecord::writeFaceGroups(PvDbDxfFiler& filer) const
{
    filer.writePoint3d(10, {});
    filer.writeInt16(70, static_cast<std::int16_t>(PvDbVertexFlag::PolyFaceMesh));
    for (std::size_t i = 0; i < kCornerCount; ++i)
        filer.writeInt16Opt(static_cast<int>(71 + i), m_vertices[i]);
}
