#include "kernel/gi/conveyor/PvGiConveyorEmbranchment.h"

#include "kernel/gi/PvGiContext.h"
#include "kernel/gi/conveyor/PvGiConveyorContext.h"
#include "kernel/gi/simplifier/PvGiArcSampling.h"

PvGiConveyorGeometry& PvGiConveyorEmbranchment::inputGeometry()
{
    if (!m_second.isConnected())
        return destGeometry();
    return isConnected() ? *this : m_second.destGeometry();
}

/// Measures the text once for both destinations.
void PvGiConveyorEmbranchment::textProc(const PvGiText& text)
{
    // Drawn as geometry, a text that shows in place of its characters on the device's geometry that the stage
    // draws texts for is drawn so to both outputs.
    if (hasDrawContextFlags(PvGiDrawContextFlag::BranchTextAsGeometry))
        return PvGiGeometrySimplifier::textProc(text);

    PvGiText measured = text;
    PvGeExtents3d extents;
    if (drawContext() && text.style && !text.extents && !text.characters.empty()) {
        extents = pvGiTextBox(text, giContext());
        if (extents.minPoint() != extents.maxPoint())
            measured.extents = &extents;
    }
    toBoth([&](PvGiConveyorGeometry& to) { to.textProc(measured); });
}

void PvGiConveyorEmbranchment::polylineProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal,
                                            const PvGeVector3d* extrusion, PvGiMarker baseMarker)
{
    toBoth([&](PvGiConveyorGeometry& to) { to.polylineProc(points, normal, extrusion, baseMarker); });
}

void PvGiConveyorEmbranchment::polygonProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal,
                                           const PvGeVector3d* extrusion)
{
    toBoth([&](PvGiConveyorGeometry& to) { to.polygonProc(points, normal, extrusion); });
}

void PvGiConveyorEmbranchment::plineProc(const PvGiPolyline& polyline, const PvGeMatrix3d* transform,
                                         std::size_t firstSegment, std::size_t segmentCount)
{
    toBoth([&](PvGiConveyorGeometry& to) { to.plineProc(polyline, transform, firstSegment, segmentCount); });
}

void PvGiConveyorEmbranchment::xlineProc(const PvGePoint3d& base, const PvGeVector3d& direction)
{
    toBoth([&](PvGiConveyorGeometry& to) { to.xlineProc(base, direction); });
}

void PvGiConveyorEmbranchment::rayProc(const PvGePoint3d& base, const PvGeVector3d& direction)
{
    toBoth([&](PvGiConveyorGeometry& to) { to.rayProc(base, direction); });
}

void PvGiConveyorEmbranchment::circleProc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                                          const PvGeVector3d* extrusion)
{
    toBoth([&](PvGiConveyorGeometry& to) { to.circleProc(center, radius, normal, extrusion); });
}

void PvGiConveyorEmbranchment::circleProc(const PvGePoint3d& first, const PvGePoint3d& second, const PvGePoint3d& third,
                                          const PvGeVector3d* extrusion)
{
    toBoth([&](PvGiConveyorGeometry& to) { to.circleProc(first, second, third, extrusion); });
}

void PvGiConveyorEmbranchment::circularArcProc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                                               const PvGeVector3d& startVector, double sweepAngle, PvGiArcType type,
                                               const PvGeVector3d* extrusion)
{
    toBoth([&](PvGiConveyorGeometry& to) {
        to.circularArcProc(center, radius, normal, startVector, sweepAngle, type, extrusion);
    });
}

void PvGiConveyorEmbranchment::circularArcProc(const PvGePoint3d& start, const PvGePoint3d& through,
                                               const PvGePoint3d& end, PvGiArcType type, const PvGeVector3d* extrusion)
{
    toBoth([&](PvGiConveyorGeometry& to) { to.circularArcProc(start, through, end, type, extrusion); });
}

void PvGiConveyorEmbranchment::ellipArcProc(const PvGeEllipArc3d& arc, std::span<const PvGePoint3d> endPoints,
                                            PvGiArcType type, const PvGeVector3d* extrusion)
{
    toBoth([&](PvGiConveyorGeometry& to) { to.ellipArcProc(arc, endPoints, type, extrusion); });
}

void PvGiConveyorEmbranchment::nurbsProc(const PvGeNurbCurve3d& curve)
{
    if (hasDrawContextFlags(PvGiDrawContextFlag::BranchNurbsAsPolylines))
        return PvGiGeometrySimplifier::nurbsProc(curve);
    toBoth([&](PvGiConveyorGeometry& to) { to.nurbsProc(curve); });
}

/// The second output takes the same samples, which keep within the deviation that the whole of the spline asks.
std::optional<PvGiSamplingWindow> PvGiConveyorEmbranchment::splineSamplingWindow() const
{
    return destGeometry().splineSamplingWindow();
}

void PvGiConveyorEmbranchment::meshProc(const PvGiMesh& mesh)
{
    toBoth([&](PvGiConveyorGeometry& to) { to.meshProc(mesh); });
}

void PvGiConveyorEmbranchment::shellProc(const PvGiShell& shell)
{
    toBoth([&](PvGiConveyorGeometry& to) { to.shellProc(shell); });
}

void PvGiConveyorEmbranchment::glyphProc(const PvGiShell& outline, const PvGiGlyphTriangles& triangles)
{
    toBoth([&](PvGiConveyorGeometry& to) { to.glyphProc(outline, triangles); });
}

void PvGiConveyorEmbranchment::shapeProc(const PvGiShape& shape)
{
    toBoth([&](PvGiConveyorGeometry& to) { to.shapeProc(shape); });
}

void PvGiConveyorEmbranchment::rasterImageProc(const PvGiPlacedImage& image)
{
    toBoth([&](PvGiConveyorGeometry& to) { to.rasterImageProc(image); });
}

void PvGiConveyorEmbranchment::metafileProc(const PvGiPlacedMetafile& metafile)
{
    toBoth([&](PvGiConveyorGeometry& to) { to.metafileProc(metafile); });
}

void PvGiConveyorEmbranchment::setExtentsProc(const PvGeExtents3d& extents, bool transform)
{
    toBoth([&](PvGiConveyorGeometry& to) { to.setExtentsProc(extents, transform); });
}

void PvGiConveyorEmbranchment::boundaryInfoProc(const PvGeBoundBlock3d& block, PvGiBoundaryFlags& flags)
{
    toBoth([&](PvGiConveyorGeometry& to) { to.boundaryInfoProc(block, flags); });
}

void PvGiConveyorEmbranchment::ttfPolyDrawProc(const PvGiShell& outline, std::span<const std::uint8_t> vertexKinds)
{
    toBoth([&](PvGiConveyorGeometry& to) { to.ttfPolyDrawProc(outline, vertexKinds); });
}
