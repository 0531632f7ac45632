/// The stage that multiplies every primitive by one matrix.
#pragma once

#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/gi/conveyor/PvGiConveyorNode.h"
#include "kernel/runtime/PvArray.h"

#include <memory>

/// Treats each primitive in the cheapest way that is still exact, and is idle while its matrix is the identity. What
/// it hands on lives in the stage until the next primitive arrives.
class PvGiXform final : public PvGiConveyorNode, public PvGiConveyorGeometry
{
public:
    enum class Kind {
        Identity,
        Translation,
        Conformal,  ///< Keeps shapes, and so circles; it may mirror.
        NonUniform, ///< From here on circles become ellipses.
        Skewed,
        Degenerate, ///< Flattens space.
    };

    PvGiXform();
    ~PvGiXform() override;

    void setTransform(const PvGeMatrix3d& matrix);
    /// Maps each point p to matrix * (p - origin): the matrix then turns and scales only what lies about `origin`,
    /// and a drawing that far from its space's origin keeps its digits.
    void setTransform(const PvGeMatrix3d& matrix, const PvGePoint3d& origin);
    /// The whole transform, which loses the digits that measuring from its origin keeps.
    const PvGeMatrix3d& transform() const { return shape().whole; }
    Kind kind() const { return shape().kind; }
    /// Puts polylines and polygons at z = 0, unless the matrix is a perspective.
    void setFlattenZ(bool on);
    bool flattenZ() const { return m_flattenZ; }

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
    bool measuresOnly() const override { return keepsAxes() && destGeometry().measuresOnly(); }
    bool ttfCharProc(char32_t character, const PvGePoint3d& position, const PvGeBoundBlock3d* block) override;
    void ttfPolyDrawProc(const PvGiShell& outline, std::span<const std::uint8_t> vertexKinds) override;

private:
    struct FaceStore;

    /// What the matrix does to space. A deep nest of blocks pushes and pops many transforms through which nothing is
    /// drawn, so it is worked out when a primitive first needs it; only a matrix that may be the identity, which makes
    /// the stage idle, is classified as it is set.
    struct Shape {
        PvGeMatrix3d whole;
        Kind kind = Kind::Identity;
        double scale = 1.0; ///< Of a matrix that keeps circles.
        bool mirrors = false;
        bool isProjective = false;
        bool isDiagonal = true;
    };

    PvGiConveyorGeometry& inputGeometry() override;
    bool isIdle() const { return m_isIdentity && !m_flattenZ; }
    const Shape& shape() const
    {
        if (!m_knowsShape)
            classify();
        return m_shape;
    }
    bool keepsCircles() const { return shape().kind <= Kind::Conformal && !shape().isProjective; }
    bool keepsAxes() const;
    /// Passes on a glyph of only its extremes, mapped, to a destination that only measures it.
    void measureGlyph(const PvGiShell& outline, std::span<const std::int32_t> extremes);
    void classify() const;
    void moveShape() const;

    /// The point measured from the origin of the input.
    PvGePoint3d fromOrigin(const PvGePoint3d& point) const { return point - m_origin; }
    PvGePoint3d mapPoint(const PvGePoint3d& point) const { return m_matrix * fromOrigin(point); }
    std::span<PvGePoint3d> mapPoints(std::span<const PvGePoint3d> points);
    std::span<const PvGePoint3d> mapOutline(std::span<const PvGePoint3d> points);
    const PvGeVector3d* mapExtrusion(const PvGeVector3d* extrusion);
    const PvGeVector3d* mapNormal(const PvGeVector3d* normal);
    PvGeBoundBlock3d mapBlock(const PvGeBoundBlock3d& block) const;
    PvGiShell mapShell(const PvGiShell& shell);
    template <class Faces>
    Faces mapVerticesAndNormals(Faces faces);
    template <class Glyphs>
    Glyphs mapGlyphs(Glyphs glyphs);
    template <class Picture>
    Picture mapPicture(Picture picture) const;
    FaceStore& faceStore();
    void projectArc(const PvGeEllipArc3d& arc, bool isRing, const PvGeVector3d* extrusion);

    /// Applies to points measured from m_origin; the shape's whole matrix is m_matrix * translation(-m_origin).
    PvGeMatrix3d m_matrix;
    PvGeVector3d m_origin;
    bool m_hasOrigin = false;
    bool m_isIdentity = true;
    mutable bool m_knowsShape = true;
    mutable Shape m_shape;
    bool m_flattenZ = false;

    PvArray<PvGePoint3d> m_points;
    PvArray<PvGePoint3d> m_samples;
    PvGeVector3d m_normal;
    PvGeVector3d m_extrusion;
    /// These two are made when first needed: most stages never meet a shell or a spline.
    std::unique_ptr<FaceStore> m_faceStore;
    std::unique_ptr<PvGeNurbCurve3d> m_nurbs;
};
