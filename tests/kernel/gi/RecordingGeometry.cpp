#include "tests/kernel/gi/RecordingGeometry.h"

#include "kernel/geometry/curves/PvGeEllipArc3d.h"
#include "kernel/geometry/splines/PvGeNurbCurve3d.h"
#include "kernel/gi/PvGiPathNode.h"
#include "kernel/gi/PvGiPolyline.h"
#include "kernel/gi/conveyor/PvGiConveyorContext.h"

#include <stdexcept>

namespace {

std::vector<PvGePoint3d> sample(const PvGeCurve3d& curve)
{
    constexpr int kSteps = 32;
    const PvGeInterval range = curve.getInterval();
    std::vector<PvGePoint3d> points;
    for (int i = 0; i <= kSteps; ++i)
        points.push_back(curve.evalPoint(std::lerp(range.lowerBound(), range.upperBound(), double(i) / kSteps)));
    return points;
}

} // namespace

std::vector<RecordingGeometry::Kind> RecordingGeometry::kinds() const
{
    std::vector<Kind> result;
    for (const RecordedPrimitive& primitive : primitives)
        result.push_back(primitive.kind);
    return result;
}

const RecordedPrimitive& RecordingGeometry::only() const
{
    if (primitives.size() != 1)
        throw std::logic_error(std::to_string(primitives.size()) + " primitives were recorded, not one");
    return primitives.front();
}

RecordedPrimitive& RecordingGeometry::record(Kind kind, std::span<const PvGePoint3d> points, const PvGeVector3d* normal,
                                             const PvGeVector3d* extrusion)
{
    RecordedPrimitive primitive{.kind = kind, .points = {points.begin(), points.end()}};
    if (normal)
        primitive.normal = *normal;
    if (extrusion)
        primitive.extrusion = *extrusion;
    if (m_context) {
        primitive.traits = m_context->effectiveTraits();
        if (const PvGiPathNode* path = m_context->currentPath())
            primitive.selectionMarker = path->selectionMarker();
    }
    primitives.push_back(std::move(primitive));
    return primitives.back();
}

RecordedPrimitive& RecordingGeometry::recordPlaced(Kind kind, const PvGePoint3d& origin, const PvGeVector3d& u,
                                                   const PvGeVector3d& v, const PvGeVector3d* extrusion)
{
    RecordedPrimitive& primitive = record(kind, {&origin, 1}, nullptr, extrusion);
    primitive.u = u;
    primitive.v = v;
    return primitive;
}

void RecordingGeometry::polylineProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal,
                                     const PvGeVector3d* extrusion, PvGiMarker baseMarker)
{
    record(Kind::Polyline, points, normal, extrusion).baseMarker = baseMarker;
}

void RecordingGeometry::polygonProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal,
                                    const PvGeVector3d* extrusion)
{
    record(Kind::Polygon, points, normal, extrusion);
}

void RecordingGeometry::plineProc(const PvGiPolyline& polyline, const PvGeMatrix3d* transform, std::size_t, std::size_t)
{
    RecordedPrimitive& primitive = record(Kind::Pline, {});
    for (std::size_t i = 0; i < polyline.vertexCount(); ++i)
        primitive.points.push_back(transform ? *transform * polyline.point3dAt(i) : polyline.point3dAt(i));
}

void RecordingGeometry::xlineProc(const PvGePoint3d& base, const PvGeVector3d& direction)
{
    recordPlaced(Kind::Xline, base, direction);
}

void RecordingGeometry::rayProc(const PvGePoint3d& base, const PvGeVector3d& direction)
{
    recordPlaced(Kind::Ray, base, direction);
}

void RecordingGeometry::circleProc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                                   const PvGeVector3d* extrusion)
{
    record(Kind::Circle, {&center, 1}, &normal, extrusion).radius = radius;
}

void RecordingGeometry::circleProc(const PvGePoint3d& first, const PvGePoint3d& second, const PvGePoint3d& third,
                                   const PvGeVector3d* extrusion)
{
    record(Kind::Circle, std::array{first, second, third}, nullptr, extrusion);
}

void RecordingGeometry::circularArcProc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                                        const PvGeVector3d& startVector, double sweepAngle, PvGiArcType type,
                                        const PvGeVector3d* extrusion)
{
    RecordedPrimitive& arc = record(Kind::Arc, {&center, 1}, &normal, extrusion);
    arc.radius = radius;
    arc.u = startVector;
    arc.sweep = sweepAngle;
    arc.arcType = type;
}

void RecordingGeometry::circularArcProc(const PvGePoint3d& start, const PvGePoint3d& through, const PvGePoint3d& end,
                                        PvGiArcType type, const PvGeVector3d* extrusion)
{
    record(Kind::Arc, std::array{start, through, end}, nullptr, extrusion).arcType = type;
}

void RecordingGeometry::ellipArcProc(const PvGeEllipArc3d& arc, std::span<const PvGePoint3d> endPoints,
                                     PvGiArcType type, const PvGeVector3d* extrusion)
{
    RecordedPrimitive& primitive = record(Kind::EllipArc, endPoints, nullptr, extrusion);
    primitive.samples = sample(arc);
    primitive.arcType = type;
}

void RecordingGeometry::nurbsProc(const PvGeNurbCurve3d& curve)
{
    record(Kind::Nurbs, {}).samples = sample(curve);
}

void RecordingGeometry::meshProc(const PvGiMesh& mesh)
{
    record(Kind::Mesh, mesh.vertices).rows = mesh.rows;
}

void RecordingGeometry::shellProc(const PvGiShell& shell)
{
    RecordedPrimitive& primitive = record(Kind::Shell, shell.vertices);
    primitive.faceList.assign(shell.faceList.begin(), shell.faceList.end());
    if (shell.vertexData) {
        primitive.vertexNormals.assign(shell.vertexData->normals.begin(), shell.vertexData->normals.end());
        primitive.vertexColors.assign(shell.vertexData->trueColors.begin(), shell.vertexData->trueColors.end());
    }
    if (shell.edgeData)
        primitive.edgeVisibility.assign(shell.edgeData->visibility.begin(), shell.edgeData->visibility.end());
}

void RecordingGeometry::textProc(const PvGiText& text)
{
    RecordedPrimitive& primitive = recordPlaced(Kind::Text, text.position, text.u, text.v, text.extrusion);
    primitive.text = PvString(text.characters);
    primitive.raw = text.raw;
    if (text.style)
        primitive.style = *text.style;
    if (text.extents)
        primitive.extents = *text.extents;
}

void RecordingGeometry::shapeProc(const PvGiShape& shape)
{
    RecordedPrimitive& primitive = recordPlaced(Kind::Shape, shape.position, shape.u, shape.v, shape.extrusion);
    const char16_t number = shape.number;
    primitive.text = PvString(PvStringView(&number, 1));
    if (shape.style)
        primitive.style = *shape.style;
}

void RecordingGeometry::rasterImageProc(const PvGiPlacedImage& image)
{
    recordPlaced(Kind::Image, image.origin, image.u, image.v)
        .boundary.assign(image.boundary.begin(), image.boundary.end());
}

void RecordingGeometry::metafileProc(const PvGiPlacedMetafile& metafile)
{
    recordPlaced(Kind::Metafile, metafile.origin, metafile.u, metafile.v);
}

void RecordingGeometry::setExtentsProc(const PvGeExtents3d& extents, bool)
{
    record(Kind::SetExtents, {}).extents = extents;
}
