#include "kernel/db/annotation/PvDbLeaderObjectContextData.h"

#include "kernel/db/entities/dimensions/PvDbLeader.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/runtime/PvError.h"

PV_DEFINE_CLASS(PvDbLeaderObjectContextData, .name = u"AcDbLeaderObjectContextData",
                .dxfName = u"ACDB_LEADEROBJECTCONTEXTDATA_CLASS", .appName = kCoreAppName, .version = DwgVersion::R2007,
                .proxyFlags = PvProxyFlag::kErase | PvProxyFlag::kCloning | PvProxyFlag::kNoWarning,
                .customFlags = PvRxClassFlag::kThreadedLoading);

PvGePoint3d PvDbLeaderObjectContextData::vertexAt(std::size_t index) const
{
    checkReadAccess();
    if (index >= m_vertices.size())
        throw PvError(PvResult::InvalidInput);
    return m_vertices[index];
}

std::optional<PvGePoint3d> PvDbLeaderObjectContextData::lastVertex() const
{
    checkReadAccess();
    if (m_vertices.empty())
        return std::nullopt;
    return m_vertices.back();
}

void PvDbLeaderObjectContextData::setVertices(std::span<const PvGePoint3d> vertices)
{
    checkWriteAccess();
    m_vertices.assign(vertices.begin(), vertices.end());
}

void PvDbLeaderObjectContextData::transformBy(const PvGeMatrix3d& matrix)
{
    checkWriteAccess();
    for (PvGePoint3d& vertex : m_vertices)
        vertex.transformBy(matrix);
    m_annotationOffset = matrix * m_annotationOffset;
    m_blockOffset = matrix * m_blockOffset;
    if (const PvGeVector3d direction = matrix * m_horizontalDirection; !direction.isZeroLength())
        m_horizontalDirection = direction.normal();
}

void PvDbLeaderObjectContextData::setVertexAt(std::size_t index, const PvGePoint3d& point)
{
    checkWriteAccess();
    if (index >= m_vertices.size())
        throw PvError(PvResult::InvalidInput);
    m_vertices[index] = point;
}

bool PvDbLeaderObjectContextData::appendVertex(const PvGePoint3d& point)
{
    checkWriteAccess();
    m_vertices.push_back(point);
    return true;
}

void PvDbLeaderObjectContextData::removeLastVertex()
{
    checkWriteAccess();
    if (m_vertices.empty())
        throw PvError(PvResult::InvalidIndex);
    m_vertices.pop_back();
}

void PvDbLeaderObjectContextData::removeAllVertices()
{
    checkWriteAccess();
    m_vertices.clear();
}

void PvDbLeaderObjectContextData::setAnnotationOffset(const PvGeVector3d& offset)
{
    checkWriteAccess();
    m_annotationOffset = offset;
}

void PvDbLeaderObjectContextData::setBlockOffset(const PvGeVector3d& offset)
{
    checkWriteAccess();
    m_blockOffset = offset;
}

void PvDbLeaderObjectContextData::setHorizontalDirection(const PvGeVector3d& direction)
{
    checkWriteAccess();
    m_horizontalDirection = direction;
}

void PvDbLeaderObjectContextData::setHookLineDirectionFlag(bool onXDirection)
{
    checkWriteAccess();
    m_hookLineOnXDirection = onXDirection;
}

void PvDbLeaderObjectContextData::copyFrom(const PvRxObject& source)
{
    if (source.rxClass() == rxClass())
        return PvDbAnnotScaleObjectContextData::copyFrom(source);
    const auto* leader = pvCast<PvDbLeader>(&source);
    if (!leader)
        return;
    checkWriteAccess();
    m_vertices.assign(leader->vertices().begin(), leader->vertices().end());
    m_annotationOffset = leader->annotationOffset();
    m_blockOffset = leader->blockOffset();
    m_horizontalDirection = leader->annotationXDir();
    m_hookLineOnXDirection = leader->isHookLineOnXDir();
}

void PvDbLeaderObjectContextData::readContextDwgFields(PvDbDwgFiler& filer)
{
    PvDbAnnotScaleObjectContextData::readContextDwgFields(filer);
    m_vertices.resize(filer.checkCount(filer.readInt16(), PvMinBits::Point3d));
    for (PvGePoint3d& vertex : m_vertices)
        vertex = filer.readPoint3d();
    m_horizontalDirection = filer.readVector3d();
    m_hookLineOnXDirection = filer.readBool();
    m_blockOffset = filer.readVector3d();
    m_annotationOffset = filer.readVector3d();
}

void PvDbLeaderObjectContextData::writeContextDwgFields(PvDbDwgFiler& filer) const
{
    PvDbAnnotScaleObjectContextData::writeContextDwgFields(filer);
    filer.writeInt16(static_cast<std::int16_t>(m_vertices.size()));
    for (const PvGePoint3d& vertex : m_vertices)
        filer.writePoint3d(vertex);
    filer.writeVector3d(m_horizontalDirection);
    filer.writeBool(m_hookLineOnXDirection);
    filer.writeVector3d(m_blockOffset);
    filer.writeVector3d(m_annotationOffset);
}

void PvDbLeaderObjectContextData::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbAnnotScaleObjectContextData::readDxfFields(filer);
    m_vertices.clear();
    for (const int code : filer.groups()) {
        switch (code) {
        case 70: m_vertices.reserve(filer.readCount()); break;
        case 10: m_vertices.push_back(filer.readPoint3d()); break;
        case 11: m_horizontalDirection = filer.readVector3d(); break;
        case 12: m_blockOffset = filer.readVector3d(); break;
        case 13: m_annotationOffset = filer.readVector3d(); break;
        case 290: m_hookLineOnXDirection = filer.readBool(); break;
        default: break;
        }
    }
}

void PvDbLeaderObjectContextData::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbAnnotScaleObjectContextData::writeDxfFields(filer);
    filer.writeInt16(70, static_cast<std::int16_t>(m_vertices.size()));
    for (const PvGePoint3d& vertex : m_vertices)
        filer.writePoint3d(10, vertex);
    filer.writeVector3d(11, m_horizontalDirection);
    filer.writeBool(290, m_hookLineOnXDirection);
    filer.writeVector3d(12, m_blockOffset);
    filer.writeVector3d(13, m_annotationOffset);
}
