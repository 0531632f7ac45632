/// The stages that flatten geometry by a parallel projection: onto the XY plane, or onto a plane that is set.
#pragma once

#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/curves/PvGeCircArc3d.h"
#include "kernel/geometry/curves/PvGeEllipArc3d.h"
#include "kernel/geometry/surfaces/PvGePlane.h"
#include "kernel/gi/conveyor/PvGiConveyorNode.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvRxObject.h"

/// Each primitive goes on as the nearest kind that holds its projection: a circle that does not face the direction
/// of projection becomes an elliptical arc, points and vectors are projected, normals turn to face that direction,
/// and an extrusion that projects to nothing is dropped. A projector is born disabled, and its sources draw past it
/// until it is enabled.
class PvGiProjector : public PvRxObject, public PvGiConveyorNode, public PvGiConveyorGeometry
{
    PV_DECLARE_CLASS(PvGiProjector, PvRxObject);

public:
    void enable();
    void disable();
    bool isEnabled() const { return m_isEnabled; }
    const PvGeMatrix3d& projectionMatrix() const { return m_matrix; }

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
    PvGiTtfCharFlags ttfCharProcFlags() const override { return destGeometry().ttfCharProcFlags(); }
    bool ttfCharProc(char32_t character, const PvGePoint3d& position, const PvGeBoundBlock3d* block) override;
    void ttfPolyDrawProc(const PvGiShell& outline, std::span<const std::uint8_t> vertexKinds) override;

protected:
    PvGiProjector() = default;

    virtual PvGePoint3d projectPoint(const PvGePoint3d& point) const = 0;
    virtual PvGeVector3d projectVector(const PvGeVector3d& vector) const = 0;
    /// The direction of projection, or its opposite, whichever the normal leans to.
    virtual PvGeVector3d projectNormal(const PvGeVector3d& normal) const = 0;
    virtual const PvGeVector3d& projectionDirection() const = 0;
    void setProjectionMatrix(const PvGeMatrix3d& matrix) { m_matrix = matrix; }

    PvGiConveyorGeometry& inputGeometry() override { return m_isEnabled ? *this : destGeometry(); }

private:
    std::span<const PvGePoint3d> projectPoints(std::span<const PvGePoint3d> points, PvArray<PvGePoint3d>& into) const;
    /// Null when there is none, or when it projects to nothing.
    const PvGeVector3d* projectExtrusion(const PvGeVector3d* extrusion);
    bool facesProjection(const PvGeVector3d& normal) const;
    PvGeBoundBlock3d projectBlock(const PvGeBoundBlock3d& block) const;
    /// An image or a metafile with its origin and axes projected.
    template <class Placed>
    Placed projectPlaced(const Placed& placed) const;
    /// A text or a shape with its position, axes and extrusion projected; the extrusion lives in the stage.
    template <class Lettered>
    Lettered projectLettered(const Lettered& lettered);
    /// The shell with its vertices and normals projected; the records it points at live in the stage.
    PvGiShell projectShell(const PvGiShell& shell);
    void emitPoints(std::span<const PvGePoint3d> points, const PvGeVector3d* extrusion, bool asPolygon);
    void emitEllipse(const PvGeCircArc3d& arc, std::span<const PvGePoint3d> endPoints, PvGiArcType type,
                     const PvGeVector3d* extrusion);

    bool m_isEnabled = false;
    PvGeMatrix3d m_matrix;

    PvArray<PvGePoint3d> m_points;
    PvArray<PvGeVector3d> m_vertexNormals;
    PvGiGlyphCarrier m_glyph;
    PvArray<PvGeVector3d> m_faceNormals;
    PvGeVector3d m_extrusion;
    PvGeEllipArc3d m_ellipse;
    PvGiVertexAttributes m_vertexData;
    PvGiFaceAttributes m_faceData;
};

/// Projects along Z onto the XY plane by dropping z.
class PvGiXYProjector final : public PvGiProjector
{
    PV_DECLARE_CLASS(PvGiXYProjector, PvGiProjector);

public:
    PvGiXYProjector();

protected:
    PvGePoint3d projectPoint(const PvGePoint3d& point) const override { return {point.x, point.y, 0.0}; }
    PvGeVector3d projectVector(const PvGeVector3d& vector) const override { return {vector.x, vector.y, 0.0}; }
    PvGeVector3d projectNormal(const PvGeVector3d& normal) const override;
    const PvGeVector3d& projectionDirection() const override { return PvGeVector3d::kZAxis; }
};

/// Projects orthogonally onto its plane: the XY plane until another is set.
class PvGiPlaneProjector final : public PvGiProjector
{
    PV_DECLARE_CLASS(PvGiPlaneProjector, PvGiProjector);

public:
    PvGiPlaneProjector();

    void setProjectionPlane(const PvGePlane& plane);
    const PvGePlane& projectionPlane() const { return m_plane; }
    const PvGeVector3d& projectionNormal() const { return m_normal; }

protected:
    PvGePoint3d projectPoint(const PvGePoint3d& point) const override;
    PvGeVector3d projectVector(const PvGeVector3d& vector) const override;
    PvGeVector3d projectNormal(const PvGeVector3d& normal) const override;
    const PvGeVector3d& projectionDirection() const override { return m_normal; }

private:
    PvGePlane m_plane;
    PvGeVector3d m_normal = PvGeVector3d::kZAxis;
};
