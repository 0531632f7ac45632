/// The stage with two outputs.
#pragma once

#include "kernel/gi/conveyor/PvGiConveyorNode.h"
#include "kernel/gi/simplifier/PvGiGeometrySimplifier.h"

/// Sends everything to its own destination and then to that of its second output. It is idle until both are connected.
/// Where the draw context asks for it, splines and text are simplified first, once for both.
class PvGiConveyorEmbranchment final : public PvGiConveyorNode, public PvGiGeometrySimplifier
{
public:
    PvGiConveyorOutput& secondOutput() { return m_second; }

    void polylineProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal, const PvGeVector3d* extrusion,
                      PvGiMarker baseMarker) override;
    void polygonProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal,
                     const PvGeVector3d* extrusion) override;
    void plineProc(const PvGiPolyline& polyline, const PvGeMatrix3d* transform, std::size_t firstSegment,
                   std::size_t segmentCount) override;
    void xlineProc(const PvGePoint3d& base, const PvGeVector3d& direction) override;
    void rayProc(const PvGePoint3d& base, const PvGeVector3d& direction) override;
    void circleProc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                    const PvGeVector3d* extrusion) override;
    void circleProc(const PvGePoint3d& first, const PvGePoint3d& second, const PvGePoint3d& third,
                    const PvGeVector3d* extrusion) override;
    void circularArcProc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                         const PvGeVector3d& startVector, double sweepAngle, PvGiArcType type,
                         const PvGeVector3d* extrusion) override;
    void circularArcProc(const PvGePoint3d& start, const PvGePoint3d& through, const PvGePoint3d& end, PvGiArcType type,
                         const PvGeVector3d* extrusion) override;
    void ellipArcProc(const PvGeEllipArc3d& arc, std::span<const PvGePoint3d> endPoints, PvGiArcType type,
                      const PvGeVector3d* extrusion) override;
    void nurbsProc(const PvGeNurbCurve3d& curve) override;
    void meshProc(const PvGiMesh& mesh) override;
    void shellProc(const PvGiShell& shell) override;
    void glyphProc(const PvGiShell& outline, const PvGiGlyphTriangles& triangles) override;
    void textProc(const PvGiText& text) override;
    void shapeProc(const PvGiShape& shape) override;
    void rasterImageProc(const PvGiPlacedImage& image) override;
    void metafileProc(const PvGiPlacedMetafile& metafile) override;
    void setExtentsProc(const PvGeExtents3d& extents, bool transform) override;
    void boundaryInfoProc(const PvGeBoundBlock3d& block, PvGiBoundaryFlags& flags) override;
    void ttfPolyDrawProc(const PvGiShell& outline, std::span<const std::uint8_t> vertexKinds) override;

private:
    class SecondOutput final : public PvGiConveyorOutput
    {
    public:
        explicit SecondOutput(PvGiConveyorEmbranchment& owner) : m_owner(owner) {}

    private:
        void onDestinationChanged() override { m_owner.relinkSources(); }

        PvGiConveyorEmbranchment& m_owner;
    };

    PvGiConveyorGeometry& inputGeometry() override;
    /// Samples splines for both outputs where the view of the first shows them.
    std::optional<PvGiSamplingWindow> splineSamplingWindow() const override;

    template <class Send>
    void toBoth(Send send)
    {
        send(destGeometry());
        send(m_second.destGeometry());
    }

    SecondOutput m_second{*this};
};
