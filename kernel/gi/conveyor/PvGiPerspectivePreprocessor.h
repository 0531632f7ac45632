/// The stage in front of a perspective projection that leaves only geometry made of points: a projection maps
/// neither circles onto circles nor the outlines of text onto what a text renderer would draw.
#pragma once

#include "kernel/gi/conveyor/PvGiConveyorNode.h"
#include "kernel/gi/simplifier/PvGiGeometrySimplifier.h"
#include "kernel/runtime/PvRxObject.h"

/// While enabled, curves, lightweight polylines, text and shapes, and lines and areas with a thickness, arrive as
/// polylines and polygons without normals; polylines and polygons without a thickness lose only their normals. Splines,
/// meshes, shells, glyphs with their font's triangles, endless lines, images and declared extents go on as they came,
/// and device metafiles are dropped.
/// Disabled, its sources draw straight into the destination. It is born enabled.
class PvGiPerspectivePreprocessor final : public PvRxObject, public PvGiConveyorNode, public PvGiGeometrySimplifier
{
    PV_DECLARE_CLASS(PvGiPerspectivePreprocessor, PvRxObject);

public:
    void enable(bool on);
    bool isEnabled() const { return m_isEnabled; }
    /// Where the projection may show what arrives, in the eye space in which it arrives: circles and arcs far larger
    /// are sampled finely there alone. None samples them whole.
    void setSamplingWindow(const std::optional<PvGiSamplingWindow>& window) { m_samplingWindow = window; }

    void polylineProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal = nullptr,
                      const PvGeVector3d* extrusion = nullptr, PvGiMarker baseMarker = kPvGiNoMarker) override;
    void polygonProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal = nullptr,
                     const PvGeVector3d* extrusion = nullptr) override;
    void xlineProc(const PvGePoint3d& base, const PvGeVector3d& direction) override;
    void rayProc(const PvGePoint3d& base, const PvGeVector3d& direction) override;
    void nurbsProc(const PvGeNurbCurve3d& curve) override;
    void meshProc(const PvGiMesh& mesh) override;
    void shellProc(const PvGiShell& shell) override;
    void glyphProc(const PvGiShell& outline, const PvGiGlyphTriangles& triangles) override;
    void rasterImageProc(const PvGiPlacedImage& image) override;
    void metafileProc(const PvGiPlacedMetafile&) override {}
    void setExtentsProc(const PvGeExtents3d& extents, bool transform) override;
    void boundaryInfoProc(const PvGeBoundBlock3d& block, PvGiBoundaryFlags& flags) override;
    void ttfPolyDrawProc(const PvGiShell& outline, std::span<const std::uint8_t> vertexKinds) override;

protected:
    PvGiConveyorGeometry& inputGeometry() override { return m_isEnabled ? *this : destGeometry(); }
    std::optional<PvGiSamplingWindow> samplingWindow() const override { return m_samplingWindow; }
    void outputPolyline(std::span<const PvGePoint3d> points) override;
    void outputPolygon(std::span<const PvGePoint3d> points, const PvGeVector3d* normal) override;

private:
    bool m_isEnabled = true;
    std::optional<PvGiSamplingWindow> m_samplingWindow;
};
