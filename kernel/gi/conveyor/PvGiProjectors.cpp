#include "kernel/gi/conveyor/PvGiProjectors.h"

#include "kernel/geometry/PvGeBoundBlock3d.h"
#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/splines/PvGeNurbCurve3d.h"
#include "kernel/gi/simplifier/PvGiFaceList.h"

#include <numbers>

PV_DEFINE_CLASS(PvGiProjector, .isAbstract = true);
PV_DEFINE_CLASS(PvGiXYProjector);
PV_DEFINE_CLASS(PvGiPlaneProjector);

namespace {

/// Three points that make no circle: collinear ones all go on, and only the first of points that coincide.
std::size_t pointsOfNoCircle(const PvGePoint3d& first, const PvGePoint3d& second, const PvGePoint3d& third)
{
    const bool coincide = first.isEqualTo(second) || second.isEqualTo(third) || first.isEqualTo(third);
    return coincide ? 1 : 3;
}

} // namespace

void PvGiProjector::enable()
{
    if (m_isEnabled)
        return;
    m_isEnabled = true;
    relinkSources();
}

void PvGiProjector::disable()
{
    if (!m_isEnabled)
        return;
    m_isEnabled = false;
    relinkSources();
}

std::span<const PvGePoint3d> PvGiProjector::projectPoints(std::span<const PvGePoint3d> points,
                                                          PvArray<PvGePoint3d>& into) const
{
    into.resize(points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        into[i] = projectPoint(points[i]);
    return into;
}

const PvGeVector3d* PvGiProjector::projectExtrusion(const PvGeVector3d* extrusion)
{
    if (!extrusion)
        return nullptr;
    m_extrusion = projectVector(*extrusion);
    return m_extrusion.isZeroLength(PvGeGlobals::tolerance) ? nullptr : &m_extrusion;
}

bool PvGiProjector::facesProjection(const PvGeVector3d& normal) const
{
    return normal.isParallelTo(projectionDirection(), PvGeGlobals::tolerance);
}

PvGeBoundBlock3d PvGiProjector::projectBlock(const PvGeBoundBlock3d& block) const
{
    const auto& sides = block.sides();
    return PvGeBoundBlock3d(projectPoint(block.basePoint()), projectVector(sides[0]), projectVector(sides[1]),
                            projectVector(sides[2]));
}

void PvGiProjector::emitPoints(std::span<const PvGePoint3d> points, const PvGeVector3d* extrusion, bool asPolygon)
{
    PvArray<PvGePoint3d> projected;
    projectPoints(points, projected);
    const PvGeVector3d* const projectedExtrusion = projectExtrusion(extrusion);
    if (asPolygon)
        destGeometry().polygonProc(projected, nullptr, projectedExtrusion);
    else
        destGeometry().polylineProc(projected, nullptr, projectedExtrusion, kPvGiNoMarker);
}

void PvGiProjector::emitEllipse(const PvGeCircArc3d& arc, std::span<const PvGePoint3d> endPoints, PvGiArcType type,
                                const PvGeVector3d* extrusion)
{
    m_ellipse.set(arc);
    m_ellipse.transformBy(m_matrix);
    destGeometry().ellipArcProc(m_ellipse, endPoints, type, projectExtrusion(extrusion));
}

// The primitives.

void PvGiProjector::polylineProc(std::span<const PvGePoint3d> points, const PvGeVector3d*,
                                 const PvGeVector3d* extrusion, PvGiMarker baseMarker)
{
    destGeometry().polylineProc(projectPoints(points, m_points), nullptr, projectExtrusion(extrusion), baseMarker);
}

void PvGiProjector::polygonProc(std::span<const PvGePoint3d> points, const PvGeVector3d*, const PvGeVector3d* extrusion)
{
    destGeometry().polygonProc(projectPoints(points, m_points), nullptr, projectExtrusion(extrusion));
}

void PvGiProjector::plineProc(const PvGiPolyline& polyline, const PvGeMatrix3d* transform, std::size_t firstSegment,
                              std::size_t segmentCount)
{
    const PvGeMatrix3d combined = transform ? m_matrix * *transform : m_matrix;
    destGeometry().plineProc(polyline, &combined, firstSegment, segmentCount);
}

void PvGiProjector::xlineProc(const PvGePoint3d& base, const PvGeVector3d& direction)
{
    destGeometry().xlineProc(projectPoint(base), projectVector(direction));
}

void PvGiProjector::rayProc(const PvGePoint3d& base, const PvGeVector3d& direction)
{
    destGeometry().rayProc(projectPoint(base), projectVector(direction));
}

void PvGiProjector::circleProc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                               const PvGeVector3d* extrusion)
{
    if (facesProjection(normal)) {
        return destGeometry().circleProc(projectPoint(center), radius, projectNormal(normal),
                                         projectExtrusion(extrusion));
    }
    if (std::abs(radius) > PvGeGlobals::tolerance.equalVector) {
        m_ellipse.set(PvGeCircArc3d(center, normal, radius));
        m_ellipse.transformBy(m_matrix);
        const PvGePoint3d seam = m_ellipse.evalPoint(m_ellipse.startAng());
        return destGeometry().ellipArcProc(m_ellipse, std::array{seam, seam}, PvGiArcType::Chord,
                                           projectExtrusion(extrusion));
    }
    emitPoints({&center, 1}, extrusion, false);
}

void PvGiProjector::circleProc(const PvGePoint3d& first, const PvGePoint3d& second, const PvGePoint3d& third,
                               const PvGeVector3d* extrusion)
{
    std::optional<PvGeCircArc3d> circle = PvGeCircArc3d::throughPoints(first, second, third);
    if (!circle) {
        const std::array points{first, second, third};
        return emitPoints(std::span(points).first(pointsOfNoCircle(first, second, third)), extrusion, false);
    }
    circle->setAngles(0.0, 2.0 * std::numbers::pi);
    emitEllipse(*circle, {}, PvGiArcType::Chord, extrusion);
}

void PvGiProjector::circularArcProc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                                    const PvGeVector3d& startVector, double sweepAngle, PvGiArcType type,
                                    const PvGeVector3d* extrusion)
{
    if (facesProjection(normal)) {
        return destGeometry().circularArcProc(projectPoint(center), radius, projectNormal(normal),
                                              projectVector(startVector), sweepAngle, type,
                                              projectExtrusion(extrusion));
    }
    emitEllipse(PvGeCircArc3d(center, normal, startVector, radius, 0.0, sweepAngle), {}, type, extrusion);
}

void PvGiProjector::circularArcProc(const PvGePoint3d& start, const PvGePoint3d& through, const PvGePoint3d& end,
                                    PvGiArcType type, const PvGeVector3d* extrusion)
{
    const std::optional<PvGeCircArc3d> arc = PvGeCircArc3d::throughPoints(start, through, end);
    const std::array points{start, through, end};
    if (!arc)
        return emitPoints(points, extrusion, type != PvGiArcType::Simple);
    m_ellipse.set(PvGeCircArc3d(start, through, end));
    m_ellipse.transformBy(m_matrix);
    const std::array ends{projectPoint(start), projectPoint(end)};
    destGeometry().ellipArcProc(m_ellipse, ends, type, projectExtrusion(extrusion));
}

void PvGiProjector::ellipArcProc(const PvGeEllipArc3d& arc, std::span<const PvGePoint3d> endPoints, PvGiArcType type,
                                 const PvGeVector3d* extrusion)
{
    m_ellipse = arc;
    m_ellipse.transformBy(m_matrix);
    const std::span<const PvGePoint3d> ends = endPoints.empty() ? endPoints : projectPoints(endPoints, m_points);
    destGeometry().ellipArcProc(m_ellipse, ends, type, projectExtrusion(extrusion));
}

void PvGiProjector::nurbsProc(const PvGeNurbCurve3d& curve)
{
    PvGeNurbCurve3d projected = curve;
    projected.dropFitData();
    projected.transformBy(m_matrix);
    destGeometry().nurbsProc(projected);
}

void PvGiProjector::meshProc(const PvGiMesh& mesh)
{
    PvGiMesh projected = mesh;
    projected.vertices = projectPoints(mesh.vertices, m_points);
    const std::size_t rows = static_cast<std::size_t>(std::max(mesh.rows, 0));
    const std::size_t columns = static_cast<std::size_t>(std::max(mesh.columns, 0));
    if (mesh.vertexData && !mesh.vertexData->normals.empty()) {
        m_vertexNormals.clear();
        for (std::size_t i = 0; i < rows * columns; ++i)
            m_vertexNormals.push_back(projectNormal(pvGiEntry(mesh.vertexData->normals, i)));
        m_vertexData = *mesh.vertexData;
        m_vertexData.normals = m_vertexNormals;
        projected.vertexData = &m_vertexData;
    }
    if (mesh.faceData && !mesh.faceData->normals.empty() && rows > 0 && columns > 0) {
        m_faceNormals.clear();
        for (std::size_t i = 0; i < (rows - 1) * (columns - 1); ++i)
            m_faceNormals.push_back(projectNormal(pvGiEntry(mesh.faceData->normals, i)));
        m_faceData = *mesh.faceData;
        m_faceData.normals = m_faceNormals;
        projected.faceData = &m_faceData;
    }
    destGeometry().meshProc(projected);
}

PvGiShell PvGiProjector::projectShell(const PvGiShell& shell)
{
    PvGiShell projected = shell;
    projected.vertices = projectPoints(shell.vertices, m_points);
    if (shell.vertexData && !shell.vertexData->normals.empty()) {
        m_vertexNormals.clear();
        for (std::size_t i = 0; i < shell.vertices.size(); ++i)
            m_vertexNormals.push_back(projectNormal(pvGiEntry(shell.vertexData->normals, i)));
        m_vertexData = *shell.vertexData;
        m_vertexData.normals = m_vertexNormals;
        projected.vertexData = &m_vertexData;
    }
    if (shell.faceData && !shell.faceData->normals.empty()) {
        // One normal for each face; holes have none.
        std::size_t faces = 0;
        PvGiFaceListReader reader(shell.faceList);
        while (const std::optional<PvGiLoop> loop = reader.nextLoop())
            faces += !loop->isHole;
        m_faceNormals.clear();
        for (std::size_t i = 0; i < faces; ++i)
            m_faceNormals.push_back(projectNormal(pvGiEntry(shell.faceData->normals, i)));
        m_faceData = *shell.faceData;
        m_faceData.normals = m_faceNormals;
        projected.faceData = &m_faceData;
    }
    return projected;
}

void PvGiProjector::shellProc(const PvGiShell& shell)
{
    destGeometry().shellProc(projectShell(shell));
}

/// A projection moves each vertex and keeps the loops, and so the font's triangles.
void PvGiProjector::glyphProc(const PvGiShell& outline, const PvGiGlyphTriangles& triangles)
{
    destGeometry().glyphProc(projectShell(outline), m_glyph.carry(triangles, {}));
}

void PvGiProjector::ttfPolyDrawProc(const PvGiShell& outline, std::span<const std::uint8_t> vertexKinds)
{
    destGeometry().ttfPolyDrawProc(projectShell(outline), vertexKinds);
}

template <class Placed>
Placed PvGiProjector::projectPlaced(const Placed& placed) const
{
    Placed projected = placed;
    projected.origin = projectPoint(placed.origin);
    projected.u = projectVector(placed.u);
    projected.v = projectVector(placed.v);
    return projected;
}

template <class Lettered>
Lettered PvGiProjector::projectLettered(const Lettered& lettered)
{
    Lettered projected = lettered;
    projected.position = projectPoint(lettered.position);
    projected.u = projectVector(lettered.u);
    projected.v = projectVector(lettered.v);
    projected.extrusion = projectExtrusion(lettered.extrusion);
    return projected;
}

void PvGiProjector::textProc(const PvGiText& text)
{
    destGeometry().textProc(projectLettered(text));
}

void PvGiProjector::shapeProc(const PvGiShape& shape)
{
    destGeometry().shapeProc(projectLettered(shape));
}

void PvGiProjector::rasterImageProc(const PvGiPlacedImage& image)
{
    destGeometry().rasterImageProc(projectPlaced(image));
}

void PvGiProjector::metafileProc(const PvGiPlacedMetafile& metafile)
{
    destGeometry().metafileProc(projectPlaced(metafile));
}

void PvGiProjector::setExtentsProc(const PvGeExtents3d& extents, bool transform)
{
    if (!transform)
        return destGeometry().setExtentsProc(extents, transform);
    PvGeExtents3d projected = extents;
    projected.transformBy(m_matrix);
    destGeometry().setExtentsProc(projected, transform);
}

void PvGiProjector::boundaryInfoProc(const PvGeBoundBlock3d& block, PvGiBoundaryFlags& flags)
{
    flags.set(PvGiBoundaryFlags(PvGiBoundaryFlag::Transformed) | PvGiBoundaryFlag::NonUniformlyTransformed |
              PvGiBoundaryFlag::Flattened);
    destGeometry().boundaryInfoProc(projectBlock(block), flags);
}

bool PvGiProjector::ttfCharProc(char32_t character, const PvGePoint3d& position, const PvGeBoundBlock3d* block)
{
    if (!block)
        return destGeometry().ttfCharProc(character, projectPoint(position), nullptr);
    const PvGeBoundBlock3d projected = projectBlock(*block);
    return destGeometry().ttfCharProc(character, projectPoint(position), &projected);
}

// The two projections.

PvGiXYProjector::PvGiXYProjector()
{
    setProjectionMatrix(PvGeMatrix3d::projection(PvGePlane(), PvGeVector3d::kZAxis));
}

PvGeVector3d PvGiXYProjector::projectNormal(const PvGeVector3d& normal) const
{
    return normal.z < 0.0 ? -PvGeVector3d::kZAxis : PvGeVector3d::kZAxis;
}

PvGiPlaneProjector::PvGiPlaneProjector()
{
    setProjectionPlane(PvGePlane());
}

void PvGiPlaneProjector::setProjectionPlane(const PvGePlane& plane)
{
    m_plane = plane;
    m_normal = plane.normal();
    setProjectionMatrix(PvGeMatrix3d::projection(plane, m_normal));
}

PvGePoint3d PvGiPlaneProjector::projectPoint(const PvGePoint3d& point) const
{
    return point - m_normal * m_plane.signedDistanceTo(point);
}

PvGeVector3d PvGiPlaneProjector::projectVector(const PvGeVector3d& vector) const
{
    return projectPoint(m_plane.pointOnPlane() + vector) - projectPoint(m_plane.pointOnPlane());
}

PvGeVector3d PvGiPlaneProjector::projectNormal(const PvGeVector3d& normal) const
{
    return normal.dotProduct(m_normal) < 0.0 ? -m_normal : m_normal;
}
