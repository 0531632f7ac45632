/// The stage that draws what a plot style asks of the geometry, in device units: the dash patterns of its linetypes,
/// lines wider than a device unit as filled areas with its ends and joins, and its fill patterns.
#pragma once

#include "kernel/geometry/polygons/PvHatchPatternLine.h"
#include "kernel/gi/conveyor/PvGiConveyorNode.h"
#include "kernel/gi/simplifier/PvGiGeometrySimplifier.h"
#include "kernel/gi/traits/PvPsPlotStyleData.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvRxObject.h"

#include <array>

/// Its owner hands it one plot style at a time. Curves, text of stroked fonts and styled shells and meshes are
/// reduced to polylines and polygons, which it dashes, widens and fills; images, metafiles, TrueType outlines and the
/// rest go on as they came, and a mesh that goes on has its wires drawn here as well. What it emits are polylines
/// (the pieces of dashes with the z axis as normal), polygons, and the shells and meshes that it leaves alone.
/// Disabled, its sources draw straight into the destination. It is born enabled at 48 dots per inch, thin and
/// solid.
///
/// Codes are those of plot styles: linetypes 0 solid, 1 to 30 the patterns, 31 the object's own; fills 65 to 72 the
/// patterns; ends 0 butt, 1 square, 2 round, 3 diamond, 4 the object's; joins 0 miter, 1 bevel, 2 round, 3 diamond,
/// 5 the object's.
class PvGiPlotGenerator final : public PvRxObject, public PvGiConveyorNode, public PvGiGeometrySimplifier
{
    PV_DECLARE_CLASS(PvGiPlotGenerator, PvRxObject);

public:
    /// A device that draws wide polylines itself.
    class PolylineOut
    {
    public:
        virtual ~PolylineOut() = default;
        /// False to have the stage build the areas itself. `width` is in device units.
        virtual bool drawWidePolyline(std::span<const PvGePoint3d> points, int capStyle, int joinStyle,
                                      double width) = 0;
    };

    static constexpr double kDefaultDotsPerInch = 48.0;
    /// Lines up to this many device units wide are drawn thin.
    static constexpr double kWidestThinLine = 1.25;
    static constexpr int kSolidLinetype = 0;
    static constexpr int kObjectLinetype = 31;
    static constexpr int kFirstFillPattern = 65;
    static constexpr int kLastFillPattern = 72;

    PvGiPlotGenerator();

    void enable(bool on);
    bool isEnabled() const { return m_isEnabled; }
    double dotsPerInch() const { return m_dotsPerInch; }
    /// Builds the fill patterns for it at once; dashes and widths follow at the next setPlotStyle.
    void setDotsPerInch(double dotsPerInch);
    /// Device units per hundredth of a millimetre of lineweight, as the view gives them; 0 to go by the dots per
    /// inch.
    void setLineweightToDeviceScale(double scale) { m_lineweightToDevice = scale; }
    /// Throws InvalidIndex for a linetype that no table holds.
    void setPlotStyle(const PvPsPlotStyleData& style);
    const PvPsPlotStyleData& plotStyle() const { return m_style; }
    /// The width of lines in device units; negative for the object's own, which is thin.
    double deviceLineweight() const { return m_deviceLineweight; }
    void setPolylineOut(PolylineOut* out) { m_polylineOut = out; }
    PolylineOut* polylineOut() const { return m_polylineOut; }

    void meshProc(const PvGiMesh& mesh) override;
    void shellProc(const PvGiShell& shell) override;
    void glyphProc(const PvGiShell& outline, const PvGiGlyphTriangles& triangles) override;
    void textProc(const PvGiText& text) override;
    void rasterImageProc(const PvGiPlacedImage& image) override;
    void metafileProc(const PvGiPlacedMetafile& metafile) override;
    void setExtentsProc(const PvGeExtents3d& extents, bool transform) override;
    void boundaryInfoProc(const PvGeBoundBlock3d& block, PvGiBoundaryFlags& flags) override;
    void ttfPolyDrawProc(const PvGiShell& outline, std::span<const std::uint8_t> vertexKinds) override;

protected:
    PvGiConveyorGeometry& inputGeometry() override { return m_isEnabled ? *this : destGeometry(); }
    void outputPolyline(std::span<const PvGePoint3d> points) override;
    void outputPolygon(std::span<const PvGePoint3d> points, const PvGeVector3d* normal) override;
    /// A styled mesh's wires follow its faces, also where the fill decision shows no edges.
    void drawMeshFaces(const PvGiMesh& mesh) override;

private:
    class Path;
    class SegmentTaker;
    class ThinDashes;
    class WideDashes;
    class OutlineDashes;
    friend class SegmentTaker;
    friend class ThinDashes;
    friend class WideDashes;
    friend class OutlineDashes;

    bool isWide() const { return m_deviceLineweight > kWidestThinLine; }
    double halfWidth() const { return m_deviceLineweight / 2.0; }
    bool usesPattern() const;
    bool hasFillPattern() const;
    /// Whether a shell or mesh is to be reduced, so that its faces and edges are filled and dashed here.
    bool isStyled(const PvGiVertexAttributes* vertices) const;

    void drawPolyline(std::span<const PvGePoint3d> points);
    void dashPerSegment(std::span<const PvGePoint3d> points);
    /// Lays whole patterns along the points, as a line or as the outline of an area; false when not a dash showed.
    bool dashWhole(std::span<const PvGePoint3d> points, bool isOutline);
    void drawPolygon(std::span<const PvGePoint3d> points, const PvGeVector3d* normal);
    void fillWithPattern(std::span<const PvGePoint3d> points);
    /// Thin: one polyline. Wide: the device's own wide line or the areas of its segments, caps and joins.
    void drawWithLineweight(std::span<const PvGePoint3d> points, bool closed, int startCap, int endCap, int join);
    void drawCap(const PvGePoint3d& end, const PvGeVector3d& outward, int style);
    void drawJoin(const PvGePoint3d& vertex, const PvGeVector3d& incoming, const PvGeVector3d& outgoing,
                  const PvGeVector3d& outgoingDirection, int style);
    void drawDot(const PvGePoint3d& at, int capStyle, int joinStyle);
    /// The circle of radius `radius` about `center`, or the part of it from `startAngle` through `sweep` about the
    /// axes `reference` and its left, as samples by the deviation.
    void sampleArc(const PvGePoint3d& center, double radius, const PvGeVector3d& reference, double startAngle,
                   double sweep);
    void emitPolyline(std::span<const PvGePoint3d> points, bool withNormal = false);
    void emitPolygon(std::span<const PvGePoint3d> points);

    bool m_isEnabled = true;
    PolylineOut* m_polylineOut = nullptr;
    double m_dotsPerInch = kDefaultDotsPerInch;
    double m_lineweightToDevice = 0.0;
    PvPsPlotStyleData m_style;
    bool m_dashesPerSegment = false;
    double m_deviceLineweight = -1.0;
    /// The pattern of the style's linetype, while it has one.
    const class PvGiLinetypeApplier* m_applier = nullptr;
    double m_dashScale = kDefaultDotsPerInch / 100.0;

    PvArray<PvGePoint3d> m_outline;
    PvArray<PvGePoint3d> m_shape;
    PvArray<PvGePoint3d> m_dash;
    std::array<PvArray<PvHatchPatternLine>, kLastFillPattern - kFirstFillPattern + 1> m_fillPatterns;
};
