/// The stage that keeps only what lies inside a prism: a boundary in the XY plane, extruded along Z between two
/// optional limits.
#pragma once

#include "kernel/geometry/PvGeExtents2d.h"
#include "kernel/geometry/polygons/PvGeRing.h"
#include "kernel/gi/conveyor/PvGiClippedShell.h"
#include "kernel/gi/conveyor/PvGiExtAccum.h"
#include "kernel/gi/simplifier/PvGiFaceList.h"

#include <optional>

/// Cuts lines and areas exactly. A primitive whose box lies wholly inside goes on as it came, one whose box lies wholly
/// outside is dropped, and only one that crosses the boundary is tessellated and cut. Without a boundary or a limit the
/// stage takes itself out of the chain.
class PvGiOrthoClipper final : public PvGiConveyorNode, public PvGiGeometrySimplifier
{
public:
    enum class Relation { Inside, Crossing, Outside };

    /// Two points are opposite corners of a rectangle, in any order; three or more a polygon by the even-odd rule.
    /// No points clip by the limits alone. Throws InvalidInput for a single point, or for a limit that is not a number.
    void setBoundary(std::span<const PvGePoint2d> points, std::optional<double> bottom = std::nullopt,
                     std::optional<double> top = std::nullopt);
    /// The closed contour: the four corners of a rectangle.
    const PvGeRing& boundary() const { return m_ring; }
    bool isActive() const { return !m_ring.empty() || m_bottom || m_top; }

    /// Where a box lies, a point on the boundary counting as inside.
    Relation relationOf(const PvGeExtents3d& box) const;

    /// Also lets the stage measure texts.
    void setDrawContext(PvGiConveyorContext* context);
    /// Where a view may show what the stage cuts, in the space in which it arrives: curves far larger that it samples
    /// to cut them are sampled finely there alone. None samples them whole.
    void setSamplingWindow(const std::optional<PvGiSamplingWindow>& window) { m_samplingWindow = window; }

    void polylineProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal = nullptr,
                      const PvGeVector3d* extrusion = nullptr, PvGiMarker baseMarker = kPvGiNoMarker) override;
    void polygonProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal = nullptr,
                     const PvGeVector3d* extrusion = nullptr) override;
    void plineProc(const PvGiPolyline& polyline, const PvGeMatrix3d* transform = nullptr, std::size_t firstSegment = 0,
                   std::size_t segmentCount = 0) override;
    void xlineProc(const PvGePoint3d& base, const PvGeVector3d& direction) override;
    void rayProc(const PvGePoint3d& base, const PvGeVector3d& direction) override;
    void circleProc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                    const PvGeVector3d* extrusion = nullptr) override;
    void circleProc(const PvGePoint3d& first, const PvGePoint3d& second, const PvGePoint3d& third,
                    const PvGeVector3d* extrusion = nullptr) override;
    void circularArcProc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                         const PvGeVector3d& startVector, double sweepAngle, PvGiArcType type = PvGiArcType::Simple,
                         const PvGeVector3d* extrusion = nullptr) override;
    void circularArcProc(const PvGePoint3d& start, const PvGePoint3d& through, const PvGePoint3d& end,
                         PvGiArcType type = PvGiArcType::Simple, const PvGeVector3d* extrusion = nullptr) override;
    void ellipArcProc(const PvGeEllipArc3d& arc, std::span<const PvGePoint3d> endPoints = {},
                      PvGiArcType type = PvGiArcType::Simple, const PvGeVector3d* extrusion = nullptr) override;
    void nurbsProc(const PvGeNurbCurve3d& curve) override;
    void meshProc(const PvGiMesh& mesh) override;
    void shellProc(const PvGiShell& shell) override;
    /// A glyph wholly inside goes on with its font's triangles; one that the boundary cuts is a shell of its own.
    void glyphProc(const PvGiShell& outline, const PvGiGlyphTriangles& triangles) override;
    void textProc(const PvGiText& text) override;
    void shapeProc(const PvGiShape& shape) override;
    /// An image that the boundary cuts is drawn within a boundary of its own for each piece of it that is kept. A hole
    /// that the cut leaves in an image is not cut out of it.
    void rasterImageProc(const PvGiPlacedImage& image) override;
    void metafileProc(const PvGiPlacedMetafile& metafile) override;
    void ttfPolyDrawProc(const PvGiShell& outline, std::span<const std::uint8_t> vertexKinds) override;
    /// Declared extents go on unclipped.
    void setExtentsProc(const PvGeExtents3d& extents, bool transform) override;
    void boundaryInfoProc(const PvGeBoundBlock3d& block, PvGiBoundaryFlags& flags) override;

protected:
    PvGiConveyorGeometry& inputGeometry() override { return isActive() ? *this : destGeometry(); }
    std::optional<PvGiSamplingWindow> samplingWindow() const override { return m_samplingWindow; }
    void outputPolyline(std::span<const PvGePoint3d> points) override;
    void outputPolygon(std::span<const PvGePoint3d> points, const PvGeVector3d* normal) override;
    /// The pieces of a triangle of a shell with vertex normals or colours get them too.
    void outputTriangle(std::span<const std::int32_t, 3> corners, const PvGeVector3d* normal) override;

private:
    /// A polygon's plane, and the 2D coordinates in which the prism is cut out of it.
    struct PlaneFrame;
    /// The triangle of a shell that is being cut, whose corners carry normals or colours.
    class CutTriangle;

    /// Sends `draw` on to the destination, drops it, or lets the simplifier cut it into lines and faces.
    template <class Draw, class Simplify>
    void route(Draw draw, Simplify simplify);
    Relation relationOf(std::span<const PvGePoint3d> points, const PvGeVector3d* extrusion) const;
    bool isInsideBoundary(const PvGeExtents2d& box) const;
    bool isInsideLimits(double z) const;

    /// Calls `take` with each piece of the polyline that lies inside, in order, and the index of the segment in which
    /// the piece starts. A closed polyline whose first point lies inside is one piece through that point, taken last.
    template <class Take>
    void clipPolyline(std::span<const PvGePoint3d> points, Take take);
    void clipLine(const PvGePoint3d& base, const PvGeVector3d& direction, double first);
    /// Draws the part of a planar polygon that lies inside as faces with holes.
    void clipArea(std::span<const PvGePoint3d> points, const PvGeVector3d* normal);
    /// Calls `passOn` for a shell wholly inside, and cuts one that the boundary crosses.
    template <class PassOn>
    void routeShell(const PvGiShell& shell, PassOn passOn);
    /// Cuts each face in its plane, and draws what is kept as one shell.
    void clipShell(const PvGiShell& shell);
    /// `loops` are a face of the shell and its holes; `edge` is the number of the face's first edge.
    void clipShellFace(const PvGiShell& shell, std::span<const PvGiLoop> loops, std::size_t edge, std::size_t face);
    void addShellPieces(const PvGiShell& shell, std::span<const PvGiLoop> loops, std::size_t edge, std::size_t face,
                        const PlaneFrame& frame, std::span<const PvGeRing> pieces);
    /// What of the loops, in the frame's plane, lies between the limits; nothing for a face that lies wholly beyond.
    PvArray<PvGeRing> cutToLimits(PvArray<PvGeRing> loops, const PlaneFrame& frame) const;
    /// What of a planar loop lies inside, in the frame's plane.
    PvArray<PvGeRing> sectionOf(PvArray<PvGeRing> loops, const PlaneFrame& frame) const;
    void clipImage(const PvGiPlacedImage& image);
    /// The region of the plane that lies inside the prism.
    PvArray<PvGeRing> prismSection(const PlaneFrame& frame, const PvGeExtents2d& reach) const;
    /// A lone polygon among `rings` turns clockwise in the frame when `isClockwise` says so, as its source did.
    void drawFaces(std::span<const PvGeRing> rings, const PlaneFrame& frame, bool isClockwise);
    /// For the vertices of the pieces of m_cutTriangle.
    const PvGiVertexAttributes& interpolateVertexAttributes(std::span<const PvGePoint3d> vertices);

    PvGeRing m_ring;
    PvGeExtents2d m_box;
    bool m_isRectangle = false;
    std::optional<double> m_bottom;
    std::optional<double> m_top;
    std::optional<PvGiSamplingWindow> m_samplingWindow;

    PvGiExtAccum m_measure;
    PvGiZRangeShellClipper m_zRangeShells;
    PvGiClippedShell m_clippedShell;
    PvArray<PvGiLoop> m_faceLoops;
    PvArray<std::int32_t> m_pieceIndices;
    PvArray<PvGePoint2d> m_imageBoundary;
    PvArray<PvGePoint3d> m_run;
    const CutTriangle* m_cutTriangle = nullptr;
    bool m_cutsTriangle = false;
    /// While a polygon whose outline is drawn as well is cut as an area: its pieces show none of their edges, of
    /// which those along the cut would show as lines that the polygon never had.
    bool m_outlinedApart = false;
    PvArray<PvGeVector3d> m_cutNormals;
    PvArray<PvCmEntityColor> m_cutColors;
    PvGiVertexAttributes m_cutVertexData;
};
