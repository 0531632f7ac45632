#include "kernel/db/entities/meshes/PvDbFace.h"

#include "kernel/db/entities/meshes/PvDbCornerIndex.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/surfaces/PvGePlane.h"
#include "kernel/gi/PvGiWorldDraw.h"

PV_DEFINE_CLASS(PvDbFace, .name = u"AcDbFace", .dxfName = u"3DFACE", .appName = kCoreAppName, .dwgType = 28,
                .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kSubclass = u"AcDbFace";
constexpr std::uint8_t kEdgeBits = 0xF;

} // namespace

const PvGePoint3d& PvDbFace::getVertexAt(std::size_t index) const
{
    return checked(m_corners)[pvDbCheckedCorner(index)];
}

void PvDbFace::setVertexAt(std::size_t index, const PvGePoint3d& point)
{
    const std::size_t corner = pvDbCheckedCorner(index);
    checkWriteAccess();
    m_corners[corner] = point;
}

bool PvDbFace::isEdgeVisibleAt(std::size_t index) const
{
    return !(invisibleEdges() & (1u << pvDbCheckedCorner(index)));
}

void PvDbFace::setEdgeVisibleAt(std::size_t index, bool visible)
{
    const std::size_t corner = pvDbCheckedCorner(index);
    checkWriteAccess();
    const auto bit = static_cast<std::uint8_t>(1u << corner);
    m_invisibleEdges = visible ? m_invisibleEdges & ~bit : m_invisibleEdges | bit;
}

void PvDbFace::setInvisibleEdges(std::uint8_t edges)
{
    checkWriteAccess();
    m_invisibleEdges = edges & kEdgeBits;
}

PvDbPlanarity PvDbFace::getPlane(PvGePlane& plane) const
{
    const PvGeVector3d across = (m_corners[2] - getVertexAt(0)).crossProduct(m_corners[3] - m_corners[1]);
    if (across.isZeroLength()) {
        const PvGeVector3d along = m_corners[2] - m_corners[0];
        plane.set(m_corners[0], along.isZeroLength() ? PvGeVector3d::kZAxis : along.perpVector());
        return PvDbPlanarity::Linear;
    }
    plane.set(m_corners[0], across.normal());
    for (const PvGePoint3d& corner : m_corners) {
        if (!pvIsZero(plane.signedDistanceTo(corner), kPvEpsilon * (1 + corner.asVector().length())))
            return PvDbPlanarity::NonPlanar;
    }
    return PvDbPlanarity::Planar;
}

/// A surface whose edges show unless they are hidden.
bool PvDbFace::doWorldDraw(PvGiWorldDraw& draw) const
{
    // A face a hundred-billionth across still has four corners.
    const bool isTriangle = m_corners[3].coincidesInItsDigits(m_corners[2]);
    const std::int32_t cornerCount = isTriangle ? 3 : 4;
    const std::int32_t faceList[] = {cornerCount, 0, 1, 2, 3};
    PvGiVisibility visibility[kCornerCount];
    for (std::size_t i = 0; i < kCornerCount; ++i)
        visibility[i] = isEdgeVisibleAt(i) ? PvGiVisibility::Visible : PvGiVisibility::Invisible;
    // The edge of a triangle's third corner, which has no length, is not the one that closes it.
    if (isTriangle)
        visibility[2] = visibility[3];

    PvGiEdgeAttributes edges;
    edges.visibility = std::span(visibility).first(static_cast<std::size_t>(cornerCount));
    PvGiShell shell{.vertices = m_corners,
                    .faceList = std::span(faceList).first(static_cast<std::size_t>(cornerCount) + 1)};
    if (m_invisibleEdges != 0)
        shell.edgeData = &edges;
    draw.geometry().shell(shell);
    return true;
}

std::optional<PvGeExtents3d> PvDbFace::doGetGeomExtents() const
{
    PvGeExtents3d extents(m_corners[0], m_corners[0]);
    extents.addPoints(m_corners);
    return extents;
}

PvResult PvDbFace::doTransformBy(const PvGeMatrix3d& matrix)
{
    checkWriteAccess();
    for (PvGePoint3d& corner : m_corners)
        corner = matrix * corner;
    return PvResult::Ok;
}

void PvDbFace::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbEntity::readDwgFields(filer);
    if (filer.isFileFiler() && filer.version() <= DwgVersion::R14) {
        for (PvGePoint3d& corner : m_corners)
            corner = filer.readPoint3d();
        m_invisibleEdges = static_cast<std::uint8_t>(filer.readInt16() & kEdgeBits);
        return;
    }
    // From R2000 on, each corner defaults to the one before it.
    const bool hasNoFlags = filer.readBool();
    const bool isFlat = filer.readBool();
    m_corners[0].x = filer.readRawDouble();
    m_corners[0].y = filer.readRawDouble();
    m_corners[0].z = isFlat ? 0.0 : filer.readRawDouble();
    for (std::size_t i = 1; i < kCornerCount; ++i)
        m_corners[i] = filer.readPoint3dWithDefault(m_corners[i - 1]);
    m_invisibleEdges = hasNoFlags ? 0 : static_cast<std::uint8_t>(filer.readInt16() & kEdgeBits);
}

void PvDbFace::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbEntity::writeDwgFields(filer);
    if (filer.isFileFiler() && filer.version() <= DwgVersion::R14) {
        for (const PvGePoint3d& corner : m_corners)
            filer.writePoint3d(corner);
        filer.writeInt16(m_invisibleEdges);
        return;
    }
    const bool isFlat = m_corners[0].z == 0;
    filer.writeBool(m_invisibleEdges == 0);
    filer.writeBool(isFlat);
    filer.writeRawDouble(m_corners[0].x);
    filer.writeRawDouble(m_corners[0].y);
    if (!isFlat)
        filer.writeRawDouble(m_corners[0].z);
    for (std::size_t i = 1; i < kCornerCount; ++i)
        filer.writePoint3dWithDefault(m_corners[i], m_corners[i - 1]);
    if (m_invisibleEdges != 0)
        filer.writeInt16(m_invisibleEdges);
}

void PvDbFace::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbEntity::readDxfFields(filer);
    bool hasFourth = false;
    m_invisibleEdges = 0;
    for (const int code : filer.groups(kSubclass)) {
        switch (code) {
        case 10:
        case 11:
        case 12:
        case 13:
            m_corners[static_cast<std::size_t>(code - 10)] = filer.readPoint3d();
            hasFourth = hasFourth || code == 13;
            break;
        case 70: m_invisibleEdges = static_cast<std::uint8_t>(filer.readInt16() & kEdgeBits); break;
        default: readCommonDxfGroup(filer, code); break;
        }
    }
    if (!hasFourth)
        m_corners[3] = m_corners[2];
}

void PvDbFace::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    writeFaceGroups(filer);
}

void PvDbFace::writeDxfFieldsR12(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFieldsR12(filer);
    writeFaceGroups(filer);
}

void PvDbFace::writeFaceGroups(PvDbDxfFiler& filer) const
{
    for (std::size_t i = 0; i < kCornerCount; ++i)
        filer.writePoint3d(static_cast<int>(10 + i), m_corners[i]);
    filer.writeInt16Opt(70, m_invisibleEdges);
}
