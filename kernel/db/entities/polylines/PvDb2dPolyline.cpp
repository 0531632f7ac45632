#include "kernel/db/entities/polylines/PvDb2dPolyline.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/polylines/PvDbFrameSpline.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/geometry/surfaces/PvGePlane.h"
#include "kernel/gi/PvGiWorldDraw.h"

PV_DEFINE_CLASS(PvDb2dPolyline, .name = u"AcDb2dPolyline", .dxfName = u"POLYLINE", .appName = kCoreAppName,
                .dwgType = 15, .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kSubclass = u"AcDb2dPolyline";

int splineDegree(PvDbSmoothing smoothing)
{
    return smoothing == PvDbSmoothing::Quadratic ? 2 : 3;
}

} // namespace

PvDb2dPolyline::Type PvDb2dPolyline::polyType() const
{
    if (polylineFlags().has(PvDbPolylineFlag::SplineFit))
        return splineDegree(smoothing()) == 2 ? Type::QuadraticSpline : Type::CubicSpline;
    return polylineFlags().has(PvDbPolylineFlag::CurveFit) ? Type::CurveFit : Type::Simple;
}

void PvDb2dPolyline::setElevation(double elevation)
{
    checkWriteAccess();
    m_elevation = elevation;
}

void PvDb2dPolyline::setDefaultStartWidth(double width)
{
    checkWriteAccess();
    m_defaultWidths.start = width;
}

void PvDb2dPolyline::setDefaultEndWidth(double width)
{
    checkWriteAccess();
    m_defaultWidths.end = width;
}

PvGePoint3d PvDb2dPolyline::vertexPosition(const PvDb2dVertex& vertex) const
{
    return PvGeMatrix3d::planeToWorld(normal()) * PvGePoint3d(vertex.position().convert2d(), m_elevation);
}

PvGiPolyline::Widths PvDb2dPolyline::widthsOf(const PvDb2dVertex& vertex) const
{
    return {vertex.m_startWidth.value_or(m_defaultWidths.start), vertex.m_endWidth.value_or(m_defaultWidths.end)};
}

/// The vertices that are drawn: all but the frame of a spline, or, where the file holds only the frame, points of the
/// spline that it stands for.
PvDbPlanarPath PvDb2dPolyline::path(PvDbPlanarVertices& storage) const
{
    storage.clear();
    PvArray<PvGePoint3d> frame;
    for (const auto& vertex : vertices()) {
        if (vertex->vertexType() == PvDbVertexType::SplineControl)
            frame.push_back(vertex->position());
        else
            storage.append(vertex->position().convert2d(), vertex->bulge(), widthsOf(*vertex));
    }
    const bool isSpline = polyType() == Type::QuadraticSpline || polyType() == Type::CubicSpline;
    if (storage.points.empty() && isSpline && !frame.empty()) {
        const PvDbDatabase* drawing = database();
        const int pointsPerSpan = drawing ? drawing->header().getSPLINESEGS() : 8;
        for (const PvGePoint3d& point :
             pvDbSampleFrameSpline(frame, splineDegree(smoothing()), isClosed(), pointsPerSpan))
            storage.append(point.convert2d(), 0.0, {m_defaultWidths.start, m_defaultWidths.start});
    }
    return PvDbPlanarPath(storage,
                          {.normal = m_normal,
                           .elevation = m_elevation,
                           .thickness = m_thickness,
                           .isClosed = isClosed(),
                           .hasContinuousLinetype = polylineFlags().has(PvDbPolylineFlag::ContinuousLinetype)},
                          this);
}

PvArray<PvDbSegment> PvDb2dPolyline::segments() const
{
    PvDbPlanarVertices storage;
    return path(storage).segments();
}

PvDbPlanarity PvDb2dPolyline::getPlane(PvGePlane& plane) const
{
    plane.set(PvGeMatrix3d::planeToWorld(normal()) * PvGePoint3d(0, 0, m_elevation), m_normal);
    return PvDbPlanarity::Planar;
}

bool PvDb2dPolyline::doWorldDraw(PvGiWorldDraw& draw) const
{
    PvDbPlanarVertices storage;
    const PvDbDatabase* drawing = database();
    path(storage).draw(draw, !drawing || drawing->header().getFILLMODE());
    if (drawing && drawing->header().getSPLFRAME())
        drawFrame(draw);
    return true;
}

/// The control vertices of a spline, or the vertices that a curve was fitted through.
void PvDb2dPolyline::drawFrame(PvGiWorldDraw& draw) const
{
    const Type type = polyType();
    if (type == Type::Simple)
        return;
    const PvDbVertexType frameType = type == Type::CurveFit ? PvDbVertexType::Simple : PvDbVertexType::SplineControl;
    PvArray<PvGePoint3d> frame;
    for (const auto& vertex : vertices()) {
        if (vertex->vertexType() == frameType)
            frame.push_back(vertexPosition(*vertex));
    }
    if (isClosed() && !frame.empty())
        frame.push_back(frame.front());
    draw.geometry().polyline(frame, &m_normal);
}

PvResult PvDb2dPolyline::doTransformBy(const PvGeMatrix3d& matrix)
{
    const std::optional<PvDbPlanarTransform> transform = PvDbPlanarTransform::of(matrix, normal());
    if (!transform)
        return PvResult::CannotTransformByNonOrthoMatrix;
    bool hasArcsOrWidths = m_defaultWidths.start != 0 || m_defaultWidths.end != 0;
    for (const auto& vertex : vertices())
        hasArcsOrWidths =
            hasArcsOrWidths || vertex->bulge() != 0 || widthsOf(*vertex).start != 0 || widthsOf(*vertex).end != 0;
    if (!transform->keepsShapes && hasArcsOrWidths)
        return PvResult::CannotTransformByNonUniformScalingMatrix;

    checkWriteAccess();
    const double elevation = m_elevation;
    m_elevation = transform->apply({0, 0, elevation}).z;
    for (const auto& vertex : vertices(PvDbOpenMode::Write)) {
        const PvGePoint3d moved = transform->apply(PvGePoint3d(vertex->position().convert2d(), elevation));
        vertex->setPosition(PvGePoint3d(moved.convert2d(), 0));
        m_elevation = moved.z;
        if (transform->flips)
            vertex->setBulge(-vertex->bulge());
        if (vertex->m_startWidth)
            vertex->setStartWidth(*vertex->m_startWidth * transform->scale);
        if (vertex->m_endWidth)
            vertex->setEndWidth(*vertex->m_endWidth * transform->scale);
    }
    m_defaultWidths.start *= transform->scale;
    m_defaultWidths.end *= transform->scale;
    m_thickness *= transform->rise;
    m_normal = transform->normal;
    return PvResult::Ok;
}

void PvDb2dPolyline::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbEntity::readDwgFields(filer);
    m_flags =
        PvDbPolylineFlags::fromBits(filer.readUInt16())
            .without({PvDbPolylineFlag::Polyline3d, PvDbPolylineFlag::PolygonMesh, PvDbPolylineFlag::PolyFaceMesh});
    m_smoothing = static_cast<PvDbSmoothing>(filer.readInt16());
    m_defaultWidths.start = filer.readDouble();
    m_defaultWidths.end = filer.readDouble();
    m_thickness = filer.readThickness();
    m_elevation = filer.readDouble();
    const PvGeVector3d normal = filer.readExtrusion();
    m_normal = filer.isFileFiler() ? pvDbValidateNormal(normal, filer) : normal;
    m_entities.dwgInEntities(filer);
}

void PvDb2dPolyline::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbEntity::writeDwgFields(filer);
    filer.writeUInt16(m_flags.bits());
    filer.writeInt16(static_cast<std::int16_t>(m_smoothing));
    filer.writeDouble(m_defaultWidths.start);
    filer.writeDouble(m_defaultWidths.end);
    filer.writeThickness(m_thickness);
    filer.writeDouble(m_elevation);
    filer.writeExtrusion(m_normal);
    m_entities.dwgOutEntities(filer);
}

void PvDb2dPolyline::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbEntity::readDxfFields(filer);
    PvGeVector3d normal = PvGeVector3d::kZAxis;
    for (const int code : filer.groups(kSubclass)) {
        switch (code) {
        case 10: m_elevation = filer.readPoint3d().z; break;
        case 30: m_elevation = filer.readDouble(); break;
        case 39: m_thickness = filer.readDouble(); break;
        case 40: m_defaultWidths.start = std::max(0.0, filer.readDouble()); break;
        case 41: m_defaultWidths.end = std::max(0.0, filer.readDouble()); break;
        case 66: filer.readInt16(); break; // The vertices tell whether they follow.
        case 70:
            m_flags = PvDbPolylineFlags::fromBits(filer.readUInt16())
                          .without({PvDbPolylineFlag::Polyline3d, PvDbPolylineFlag::PolygonMesh,
                                    PvDbPolylineFlag::PolyFaceMesh});
            break;
        case 75: m_smoothing = static_cast<PvDbSmoothing>(filer.readInt16()); break;
        case 210: normal = filer.readVector3d(); break;
        default: readCommonDxfGroup(filer, code); break;
        }
    }
    m_normal = pvDbValidateNormal(normal, filer);
}

void PvDb2dPolyline::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    writePolylineGroups(filer);
}

void PvDb2dPolyline::writeDxfFieldsR12(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFieldsR12(filer);
    writePolylineGroups(filer);
}

void PvDb2dPolyline::writePolylineGroups(PvDbDxfFiler& filer) const
{
    filer.writeInt16(66, 1);
    filer.writePoint3d(10, {0, 0, m_elevation});
    filer.writeDoubleOpt(39, m_thickness);
    filer.writeInt16(70, static_cast<std::int16_t>(m_flags.bits()));
    filer.writeDoubleOpt(40, m_defaultWidths.start);
    filer.writeDoubleOpt(41, m_defaultWidths.end);
    filer.writeInt16Opt(75, static_cast<std::int16_t>(m_smoothing));
    filer.writeVector3dOpt(210, m_normal, PvGeVector3d::kZAxis);
}
