#include "kernel/gi/conveyor/PvGiPerspectivePreprocessor.h"

PV_DEFINE_CLASS(PvGiPerspectivePreprocessor);

void PvGiPerspectivePreprocessor::enable(bool on)
{
    m_isEnabled = on;
    relinkSources();
}

void PvGiPerspectivePreprocessor::polylineProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal,
                                               const PvGeVector3d* extrusion, PvGiMarker baseMarker)
{
    // A thickness makes a band, whose faces are points only once the simplifier has built them.
    if (extrusion)
        PvGiGeometrySimplifier::polylineProc(points, normal, extrusion, baseMarker);
    else
        destGeometry().polylineProc(points, nullptr, nullptr, baseMarker);
}

void PvGiPerspectivePreprocessor::polygonProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal,
                                              const PvGeVector3d* extrusion)
{
    if (extrusion)
        PvGiGeometrySimplifier::polygonProc(points, normal, extrusion);
    else
        destGeometry().polygonProc(points);
}

void PvGiPerspectivePreprocessor::xlineProc(const PvGePoint3d& base, const PvGeVector3d& direction)
{
    destGeometry().xlineProc(base, direction);
}

void PvGiPerspectivePreprocessor::rayProc(const PvGePoint3d& base, const PvGeVector3d& direction)
{
    destGeometry().rayProc(base, direction);
}

void PvGiPerspectivePreprocessor::nurbsProc(const PvGeNurbCurve3d& curve)
{
    destGeometry().nurbsProc(curve);
}

void PvGiPerspectivePreprocessor::meshProc(const PvGiMesh& mesh)
{
    destGeometry().meshProc(mesh);
}

void PvGiPerspectivePreprocessor::shellProc(const PvGiShell& shell)
{
    destGeometry().shellProc(shell);
}

void PvGiPerspectivePreprocessor::glyphProc(const PvGiShell& outline, const PvGiGlyphTriangles& triangles)
{
    destGeometry().glyphProc(outline, triangles);
}

void PvGiPerspectivePreprocessor::rasterImageProc(const PvGiPlacedImage& image)
{
    destGeometry().rasterImageProc(image);
}

void PvGiPerspectivePreprocessor::setExtentsProc(const PvGeExtents3d& extents, bool transform)
{
    destGeometry().setExtentsProc(extents, transform);
}

void PvGiPerspectivePreprocessor::boundaryInfoProc(const PvGeBoundBlock3d& block, PvGiBoundaryFlags& flags)
{
    destGeometry().boundaryInfoProc(block, flags);
}

void PvGiPerspectivePreprocessor::ttfPolyDrawProc(const PvGiShell& outline, std::span<const std::uint8_t> vertexKinds)
{
    destGeometry().ttfPolyDrawProc(outline, vertexKinds);
}

void PvGiPerspectivePreprocessor::outputPolyline(std::span<const PvGePoint3d> points)
{
    destGeometry().polylineProc(points);
}

void PvGiPerspectivePreprocessor::outputPolygon(std::span<const PvGePoint3d> points, const PvGeVector3d*)
{
    destGeometry().polygonProc(points);
}
