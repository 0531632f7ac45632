#include "kernel/db/entities/meshes/PvDbSolid.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/meshes/PvDbCornerIndex.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/surfaces/PvGePlane.h"
#include "kernel/gi/PvGiWorldDraw.h"

PV_DEFINE_CLASS(PvDbSolid, .name = u"AcDbSolid", .dxfName = u"SOLID", .appName = kCoreAppName, .dwgType = 31,
                .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);
PV_DEFINE_CLASS(PvDbTrace, .name = u"AcDbTrace", .dxfName = u"TRACE", .appName = kCoreAppName, .dwgType = 32,
                .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

namespace {

/// Both classes file their groups under this marker.
constexpr PvStringView kSubclass = u"AcDbTrace";

/// The order in which the corners go round the outline.
constexpr std::size_t kOutlineOrder[] = {0, 1, 3, 2};

} // namespace

const PvGePoint3d& PvDbFilledQuad::getPointAt(std::size_t index) const
{
    return checked(m_corners)[pvDbCheckedCorner(index)];
}

void PvDbFilledQuad::setPointAt(std::size_t index, const PvGePoint3d& point)
{
    const std::size_t corner = pvDbCheckedCorner(index);
    checkWriteAccess();
    m_corners[corner] = point;
}

void PvDbFilledQuad::setPointsInPlane(const std::array<PvGePoint2d, kCornerCount>& corners, double elevation)
{
    checkWriteAccess();
    const PvGeMatrix3d toWorld = PvGeMatrix3d::planeToWorld(m_normal);
    for (std::size_t i = 0; i < kCornerCount; ++i)
        m_corners[i] = toWorld * PvGePoint3d(corners[i], elevation);
}

PvDbPlanarity PvDbFilledQuad::getPlane(PvGePlane& plane) const
{
    plane.set(getPointAt(0), m_normal);
    return PvDbPlanarity::Planar;
}

/// Filled while FILLMODE is on; a corner that repeats the one before it is left out of the outline.
bool PvDbFilledQuad::doWorldDraw(PvGiWorldDraw& draw) const
{
    std::array<PvGePoint3d, kCornerCount + 1> outline;
    std::size_t count = 0;
    for (const std::size_t corner : kOutlineOrder) {
        if (count == 0 || m_corners[corner] != outline[count - 1])
            outline[count++] = m_corners[corner];
    }
    if (count > 1 && outline[count - 1] == outline[0])
        --count;

    const PvDbDatabase* drawing = database();
    const bool fills = !drawing || drawing->header().getFILLMODE();
    if (fills && count > 2) {
        PvGiSubEntityTraits& traits = draw.subEntityTraits();
        const PvGiFillType before = traits.fillType();
        traits.setFillType(PvGiFillType::Always);
        draw.geometry().polygon(std::span(outline).first(count));
        traits.setFillType(before);
        return true;
    }
    outline[count++] = outline[0];
    draw.geometry().polyline(std::span(outline).first(count), &m_normal);
    return true;
}

std::optional<PvGeExtents3d> PvDbFilledQuad::doGetGeomExtents() const
{
    PvGeExtents3d extents(m_corners[0], m_corners[0]);
    for (const PvGePoint3d& corner : m_corners) {
        extents.addPoint(corner);
        extents.addPoint(corner + m_normal * m_thickness);
    }
    return extents;
}

PvResult PvDbFilledQuad::doTransformBy(const PvGeMatrix3d& matrix)
{
    checkWriteAccess();
    for (PvGePoint3d& corner : m_corners)
        corner = matrix * corner;
    transformNormalAndThickness(matrix);
    return PvResult::Ok;
}

void PvDbFilledQuad::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbEntity::readDwgFields(filer);
    m_thickness = filer.readThickness();
    const double elevation = filer.readDouble();
    std::array<PvGePoint2d, kCornerCount> corners;
    for (PvGePoint2d& corner : corners)
        corner = filer.readPoint2d();
    const PvGeVector3d normal = filer.readExtrusion();
    m_normal = filer.isFileFiler() ? pvDbValidateNormal(normal, filer) : normal;
    const PvGeMatrix3d toWorld = PvGeMatrix3d::planeToWorld(m_normal);
    for (std::size_t i = 0; i < kCornerCount; ++i)
        m_corners[i] = toWorld * PvGePoint3d(corners[i], elevation);
}

void PvDbFilledQuad::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbEntity::writeDwgFields(filer);
    const PvGeMatrix3d toPlane = PvGeMatrix3d::worldToPlane(m_normal);
    filer.writeThickness(m_thickness);
    filer.writeDouble((toPlane * m_corners[0]).z);
    for (const PvGePoint3d& corner : m_corners)
        filer.writePoint2d((toPlane * corner).convert2d());
    filer.writeExtrusion(m_normal);
}

void PvDbFilledQuad::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbEntity::readDxfFields(filer);
    std::array<PvGePoint3d, kCornerCount> corners{};
    bool hasFourth = false;
    PvGeVector3d normal = PvGeVector3d::kZAxis;
    for (const int code : filer.groups(kSubclass)) {
        switch (code) {
        case 10:
        case 11:
        case 12:
        case 13:
            corners[static_cast<std::size_t>(code - 10)] = filer.readPoint3d();
            hasFourth = hasFourth || code == 13;
            break;
        case 39: m_thickness = filer.readDouble(); break;
        case 210: normal = filer.readVector3d(); break;
        default: readCommonDxfGroup(filer, code); break;
        }
    }
    if (!hasFourth)
        corners[3] = corners[2];
    m_normal = pvDbValidateNormal(normal, filer);
    // The elevation is that of the first corner.
    const PvGeMatrix3d toWorld = PvGeMatrix3d::planeToWorld(m_normal);
    for (std::size_t i = 0; i < kCornerCount; ++i)
        m_corners[i] = toWorld * PvGePoint3d(corners[i].convert2d(), corners[0].z);
}

void PvDbFilledQuad::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    writeQuadGroups(filer);
}

void PvDbFilledQuad::writeDxfFieldsR12(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFieldsR12(filer);
    writeQuadGroups(filer);
}

void PvDbFilledQuad::writeQuadGroups(PvDbDxfFiler& filer) const
{
    const PvGeMatrix3d toPlane = PvGeMatrix3d::worldToPlane(m_normal);
    for (std::size_t i = 0; i < kCornerCount; ++i)
        filer.writePoint3d(static_cast<int>(10 + i), toPlane * m_corners[i]);
    filer.writeDoubleOpt(39, m_thickness);
    filer.writeVector3dOpt(210, m_normal, PvGeVector3d::kZAxis);
}
