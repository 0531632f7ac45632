/// The base of every consumer that wants polylines, polygons and triangles in place of curves, meshes and text.
#pragma once

#include "kernel/geometry/PvGeExtents2d.h"
#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/gi/PvGiDeviation.h"
#include "kernel/gi/conveyor/PvGiConveyorGeometry.h"
#include "kernel/gi/simplifier/PvGiArcSampling.h"
#include "kernel/gi/simplifier/PvGiScratchPool.h"
#include "kernel/gi/simplifier/PvGiSplineSampling.h"
#include "kernel/gi/simplifier/PvGiTextOnPixels.h"

class PvGeCircArc3d;
class PvGeEllipArc3d;
struct PvGeMatrix3d;
class PvGiContext;
class PvGiConveyorContext;
struct PvGiSubEntityTraitsData;
class PvGiFaceWidth;
class PvGiNearSegments;

/// A consumer overrides the outputs it renders, and any primitive that it handles better itself. What the simplifier
/// derives from a primitive passes through the virtual primitives again, so an override sees all of its kind.
///
/// A consumer of filled geometry must override outputPolygon or outputTriangle (or both meshProc and shellProc): here
/// each is defined by the other. An index beyond the vertices or the attributes throws InvalidIndex.
///
/// Its members lie in several files of this folder, by the primitives that they take apart:
/// - PvGiGeometrySimplifier.cpp: the draw context, deviation and fill mode, face and edge attributes, the outputs,
///   polylines, polygons, wide bands and extruded prisms;
/// - PvGiGeometrySimplifierCurves.cpp: circles, arcs, ellipses and NURBS curves as samples;
/// - PvGiGeometrySimplifierPlines.cpp: lightweight polylines, with their widths and bulges;
/// - PvGiGeometrySimplifierShells.cpp: shells, their faces, holes, triangles, edges and narrow faces;
/// - PvGiGeometrySimplifierMeshes.cpp: meshes, their faces, edges and grid;
/// - PvGiGeometrySimplifierSilhouettes.cpp: the silhouettes of a shell;
/// - PvGiGeometrySimplifierText.cpp: text and shapes through their fonts, and outlines of TrueType glyphs;
/// - PvGiGeometrySimplifierImages.cpp: raster images and their boundaries.
class PvGiGeometrySimplifier : public PvGiConveyorGeometry
{
public:
    /// What is drawn of a mesh or a shell.
    struct FillMode {
        bool faces = false;
        bool edges = false;
        bool inSecondaryColor = false;
    };

    /// Takes the render mode as it is now: call it again when that changes. Without a context nothing is filled.
    void setDrawContext(PvGiConveyorContext* context);
    PvGiConveyorContext* drawContext() const { return m_context; }
    PvGiRenderMode simplifierRenderMode() const { return m_renderMode; }
    /// What decides how faces are drawn, in place of the context's, until the next setDrawContext.
    void setSimplifierRenderMode(PvGiRenderMode mode) { m_renderMode = mode; }

    /// In the space in which the geometry arrives. The source must outlive its use.
    void setDeviation(const PvGiDeviation& source) { m_deviationSource = &source; }
    void setDeviation(const PvGiDeviationTable& table);
    double deviation(PvGiDeviationKind kind, const PvGePoint3d& near) const;

    /// How wide a pixel is in the space in which the geometry arrives, seen along its Z axis; 0, until it is set,
    /// where there are no pixels. In the modes that light no face, a filled face narrower than a pixel also draws its
    /// middle line, or those of its triangles, so that it leaves at least a line a pixel wide, as a plot does at its
    /// smallest width; one about a pixel across draws the point at its middle, so that it leaves a pixel.
    void setPixelSize(double unitsPerPixel) { m_pixelSize = unitsPerPixel; }
    double pixelSize() const { return m_pixelSize; }
    /// That of a matrix that takes the arriving space to pixels: the smaller of its pixels' sides.
    static double pixelSizeOf(const PvGeMatrix3d& toPixels);
    /// A vector of the arriving space in pixels, by the pixel size; one that is not set leaves no pixels.
    virtual PvGeVector3d vectorInPixels(const PvGeVector3d& vector) const
    {
        return m_pixelSize > 0.0 ? vector / m_pixelSize : PvGeVector3d();
    }
    /// Where what arrives may show, in the space in which it arrives: a circle or arc far larger than that is sampled
    /// within the deviation there, and with a bounded number of chords elsewhere. None, by default, samples every curve
    /// whole with that bounded number.
    virtual std::optional<PvGiSamplingWindow> samplingWindow() const { return std::nullopt; }
    /// Where what arrives shows in the view that draws it now, for a stage in front that cuts curves into pieces of
    /// its own, as dashes, which no later play can sample again: by default the sampling window. A geometry that
    /// records for other views, and so samples no curve for this one, still knows it.
    virtual std::optional<PvGiSamplingWindow> windowOfItsView() const { return samplingWindow(); }
    /// By default the sampling window, which the splines that arrive here are cut for.
    std::optional<PvGiSamplingWindow> splineSamplingWindow() const override { return samplingWindow(); }
    /// The window in which the arc is sampled from `from` to `to` within the deviation, in its own space: by default
    /// the sampling window, as forArc gives it.
    virtual std::optional<PvGiSamplingWindow> samplingWindowOf(const PvGeEllipArc3d& arc, double from, double to,
                                                               double deviation) const;

    void polylineProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal = nullptr,
                      const PvGeVector3d* extrusion = nullptr, PvGiMarker baseMarker = kPvGiNoMarker) override;
    void polygonProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal = nullptr,
                     const PvGeVector3d* extrusion = nullptr) override;
    void plineProc(const PvGiPolyline& polyline, const PvGeMatrix3d* transform = nullptr, std::size_t firstSegment = 0,
                   std::size_t segmentCount = 0) override;
    void xlineProc(const PvGePoint3d&, const PvGeVector3d&) override {}
    void rayProc(const PvGePoint3d&, const PvGeVector3d&) override {}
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
    /// As shellProc, but that the faces of the glyph that need cutting into triangles take those of its font.
    void glyphProc(const PvGiShell& outline, const PvGiGlyphTriangles& triangles) override;
    void textProc(const PvGiText& text) override;
    void shapeProc(const PvGiShape& shape) override;
    /// Draws the boundary, filled in white, between beginRasterImage and endRasterImage.
    void rasterImageProc(const PvGiPlacedImage& image) override;
    void metafileProc(const PvGiPlacedMetafile&) override {}
    /// The kinds are PvGiOutlinePoint bits.
    void ttfPolyDrawProc(const PvGiShell& outline, std::span<const std::uint8_t> vertexKinds) override;

    /// A text drawn in place of its characters, by its box in units of its axes.
    struct ShownTextBox {
        PvGeExtents3d box;
        PvGiTextShown shown = PvGiTextShown::Characters;
    };
    /// Where the geometry arrives on pixels, and a text of no thickness is not drawn as its characters there: its box
    /// and what it is drawn as. A perspective view shows it as its box projects.
    std::optional<ShownTextBox> textBoxShown(const PvGiText& text) const;
    void drawTextBox(const PvGiText& text, const ShownTextBox& shown);
    /// The device's geometry whose pixels decide what a text that arrives here, in the eye space in which it arrives
    /// there, is drawn as: its characters, or what the device draws in place of them, as a stage in front of the
    /// device or a recording for it draws the text. None, the default, takes this geometry's own pixels.
    void drawTextsFor(const PvGiGeometrySimplifier* picture) { m_textsPicture = picture; }
    /// The text's box, in units of its axes, on the pixels where the geometry arrives; none where a perspective view
    /// has no place for a corner of it, by or behind the eye.
    std::optional<PvGiTextOnPixels> textOnPixels(const PvGiText& text, const PvGeExtents3d& box) const;

protected:
    /// The ring of a circle given by its centre starts where the axes of the space that it is cut in put it, which the
    /// eye's direction and up vector set, and a linetype's shapes and texts face and read as the screen shows them:
    /// both axes are noted as what the drawing followed, so that a device that records them records again for a
    /// block's placement that turns or mirrors them.
    void noteTheEyesAxes() const;

    /// What a text that lies so on the pixels, without thickness, is drawn as: the pixels of its box where it shows
    /// below a pixel, else its characters. A device may draw more texts otherwise.
    virtual PvGiTextShown textShown(const PvGiText& text, const PvGiTextOnPixels& placed) const;

    /// Whether the geometry arrives as a perspective view projects it, with x and y as the picture shows them and z
    /// growing towards the viewer: the lines of sight to it then run along z, as in a parallel view. By default it
    /// arrives in the eye's coordinates, where they meet at the eye.
    virtual bool arrivesProjected() const { return false; }

    using Indices = std::span<const std::int32_t>;
    /// How wide a pixel is where the face lies, in the space in which the geometry arrives: the pixel size, where the
    /// geometry arrives as it shows on the picture, as a parallel view or a projection before the simplifier places
    /// it. A device that projects a perspective view after the simplifier measures where the face shows smallest.
    virtual double pixelSizeOver(Indices face) const
    {
        static_cast<void>(face);
        return m_pixelSize;
    }

    /// What a spline, which is not empty, is cut with here: a 2D view cuts splines more finely than its other curves,
    /// and where they stray by less than the step of the deviation of those, each as the whole of it asks.
    PvGiSplineDeviations splineDeviationsOf(const PvGeNurbCurve3d& curve) const;
    /// The circle that a circle given by its centre is cut into a ring along: the ring starts at its angle 0 and runs
    /// counter-clockwise about its normal. By default the axes of the normal that faces +Z, or failing that +Y, or +X,
    /// put the start, whichever way the given normal faces.
    virtual PvGeCircArc3d ringOf(const PvGePoint3d& center, double radius, const PvGeVector3d& normal) const;

    // The outputs. Indices are those of vertexList().
    virtual void outputPolyline(std::span<const PvGePoint3d>) {}
    virtual void outputIndexedPolyline(Indices indices);
    virtual void outputPolygon(std::span<const PvGePoint3d> points, const PvGeVector3d* normal);
    /// The corners turn as those of their face do. A normal that the simplifier worked out points to the side from
    /// which they turn clockwise.
    virtual void outputTriangle(std::span<const std::int32_t, 3> corners, const PvGeVector3d* normal);
    /// From splitShellFaces. `cornerNumbers` count the corners of the whole face list, and are -1 for a triangle that
    /// was cut from a face.
    virtual void outputFace(Indices corners, Indices cornerNumbers, const PvGeVector3d* normal);
    virtual void beginRasterImage(const PvGiPlacedImage&) {}
    virtual void endRasterImage() {}

    /// The edges of a mesh alone, as meshProc draws them: with its vertices in hand and the traits that its edges set
    /// put back afterwards.
    void drawMeshWires(const PvGiMesh& mesh);

    // The steps between the primitives and the outputs. They expect the vertex data to be set.
    virtual void drawMeshFaces(const PvGiMesh& mesh);
    virtual void drawMeshEdges(const PvGiMesh& mesh);
    /// Two corners of one row, then the two of the next.
    virtual void outputMeshQuad(std::span<const std::int32_t, 4> corners, const PvGeVector3d* normal);
    virtual void drawShellFaces(const PvGiShell& shell);
    virtual void drawShellEdges(const PvGiShell& shell);
    /// `face` is the part of a face list that holds one face and its holes.
    virtual void outputShellFace(Indices face, const PvGeVector3d* normal);
    /// In place of drawShellFaces, for a consumer that takes faces of up to `maxCorners` corners through outputFace.
    virtual void splitShellFaces(const PvGiShell& shell, std::size_t maxCorners);
    /// Whether the thin arcs of a lightweight polyline go on as arcs.
    virtual bool keepsPlineArcs(PvGiDrawContextFlags flags) const
    {
        return flags.has(PvGiDrawContextFlag::KeepPlineArcs);
    }
    /// Whether those thin arcs that their own sampling draws coarsely, as it does those far larger than the picture,
    /// go on as arcs, where they are sampled later for the view that shows them.
    virtual bool keepsCoarsePlineArcs() const { return false; }

    /// The vertices of the mesh or shell in hand. meshProc and shellProc put the former ones back when they end.
    void setVertexData(std::span<const PvGePoint3d> vertices, const PvGiVertexAttributes* attributes = nullptr)
    {
        m_vertexData = {vertices, attributes};
    }
    std::span<const PvGePoint3d> vertexList() const { return m_vertexData.vertices; }
    const PvGiVertexAttributes* vertexAttributes() const { return m_vertexData.attributes; }
    /// That of the polyline which outputPolyline is being given.
    PvGiMarker baseSubEntityMarker() const { return m_baseMarker; }
    bool isDrawingTrueTypeText() const { return m_isDrawingTrueTypeText; }

    FillMode resolveFillMode() const;
    /// These two set the traits of one face or edge, and answer whether it is to be drawn.
    bool applyFaceAttributes(const PvGiFaceAttributes* attributes, std::size_t face);
    bool applyEdgeAttributes(const PvGiEdgeAttributes* attributes, std::size_t edge);

    /// The draw context's, or a dummy without one.
    PvGiContext& giContext() const;
    bool hasDrawContextFlags(PvGiDrawContextFlags flags) const;
    PvGiScratchPool<PvGePoint3d>::Loan borrowPoints() { return m_points.borrow(); }
    PvGiScratchPool<PvGePoint2d>::Loan borrowFlatPoints() { return m_flatPoints.borrow(); }
    PvGiScratchPool<std::int32_t>::Loan borrowIndices() { return m_indices.borrow(); }
    /// The contours of a TrueType outline flattened at the curve deviation, appended as one loop each (a hole's count
    /// negative) to a face list over the points.
    void flattenOutline(const PvGiShell& outline, std::span<const std::uint8_t> vertexKinds,
                        PvArray<PvGePoint3d>& points, PvArray<std::int32_t>& faceList) const;

private:
    struct VertexData {
        std::span<const PvGePoint3d> vertices;
        const PvGiVertexAttributes* attributes = nullptr;
    };
    /// The glyph that glyphProc is drawing: the vertices and faces of its shell, and its font's triangles.
    struct GlyphInHand {
        const PvGePoint3d* vertices = nullptr;
        Indices faceList;
        const PvGiGlyphTriangles* triangles = nullptr;
    };
    class PlineDrawer;

    const PvGiSubEntityTraitsData& effectiveTraitsOrDefault() const;
    bool isAborted() const;
    bool flushIfVisible(bool traitsWereSet);
    void gather(Indices indices, PvArray<PvGePoint3d>& points) const;
    void outputEdge(std::int32_t from, std::int32_t to);
    void drawBand(std::span<const PvGePoint3d> points, const PvGeVector3d& extrusion);
    void drawPrism(std::span<const PvGePoint3d> points, const PvGeVector3d& extrusion);
    void drawOneFace(std::span<const PvGePoint3d> points, const PvGeVector3d* normal);

    bool fillsClosedCurves() const;
    /// Samples that keep within the deviation only where the view shows them follow what sets its window: its field,
    /// its target, its eye's axes and, in perspective, its eye. Noted, so that a device that records them records again
    /// for a view that moved, and for a block's placement, which moves them in the view.
    void noteTheViewsWindow() const;
    void sampleRing(const PvGeCircArc3d& circle, double deviation, PvArray<PvGePoint3d>& points) const;
    /// From `from` to `to`, within the deviation where it may show.
    void sampleArc(const PvGeEllipArc3d& arc, double from, double to, double deviation,
                   PvArray<PvGePoint3d>& points) const;
    void outputArcSamples(PvGiArcType type, const PvGePoint3d& center, PvArray<PvGePoint3d>& samples,
                          const PvGeVector3d* normal, const PvGeVector3d* extrusion);

    template <class Draw>
    void forEachMeshCell(const PvGiMesh& mesh, Draw draw);
    void drawMeshEdgesOneByOne(const PvGiMesh& mesh);
    void drawMeshCellOutlines(const PvGiMesh& mesh);
    void drawMarkedMeshCells(const PvGiMesh& mesh);
    void drawMeshGrid(const PvGiMesh& mesh);

    void drawLoop(Indices loop);
    bool drawsNarrowFacesAsLines() const;
    /// Whether the sides of a thickness stand edge on over the outline of its two ends: seen along it in a parallel
    /// view, its far end within a fraction of a pixel of its near one, by a simplifier that draws onto the screen. They
    /// show nothing of their own there. Drawn as the lines that faces narrower than a pixel are, they would widen a
    /// filled figure by a pixel; drawn as edges, they would draw the outline again from the other end of each side, on
    /// other pixels.
    bool standsSidesEdgeOn(const PvGeVector3d& extrusion) const;
    /// How a filled face lies against the pixels: narrower than one, about one across, or wider.
    enum class FaceSize { Narrow, AboutAPixel, Wide };
    FaceSize faceSizeOf(Indices face) const;
    double widthOf(Indices face) const;
    PvGiFaceWidth measure(Indices face) const;
    /// What a face about a pixel across that may cover no pixel's centre leaves: a point at the middle of its corners,
    /// where it does not hold the square of a pixel about that middle.
    void drawMiddlePoint(Indices face);
    bool holdsPixelSquareAbout(Indices loop, const PvGePoint3d& origin, const PvGeVector3d& middle) const;
    /// What a plot would draw of a filled face narrower than a pixel, in a line a pixel wide.
    void drawNarrowFace(Indices face, const PvGeVector3d* normal);
    /// Whether the face's middle line comes from its corners, without cutting it into triangles.
    bool hasOwnMiddleLine(Indices face, Indices outer) const;
    /// A narrow face of a shell filled and drawn as drawNarrowFace draws it, cut into triangles once for both.
    void outputNarrowShellFace(Indices face, const PvGeVector3d* normal);
    /// Of a triangle or quadrilateral narrower than a pixel; a point where the line is shorter than one.
    void drawMiddleLine(Indices corners);
    /// Whether the vertices in hand carry colours, between which their faces are shaded, as a gradient's are.
    bool cornersCarryColors() const { return vertexAttributes() && !vertexAttributes()->trueColors.empty(); }
    /// The mean of the colours that the corners carry, where the vertices carry colours.
    std::optional<PvCmEntityColor> cornerShadeOf(Indices corners) const;
    /// Draws in `color`, and puts the traits back.
    template <class Draw>
    void drawInColor(const PvCmEntityColor& color, Draw draw);
    /// Calls `draw` with each face of the shell that its attributes show, and its normal, once they are applied.
    template <class Draw>
    void forEachShellFace(const PvGiShell& shell, Draw draw);
    /// Faces shaded between the colours of their corners, and beneath them the lines and points of the small ones.
    void drawShadedShellFaces(const PvGiShell& shell);
    /// The edges of a face that lie on the outline of its shell or mesh: how many, and the last of them.
    struct OutlineEdges {
        int count = 0;
        std::int32_t from = 0;
        std::int32_t to = 0;
    };
    /// Whether the line or point of a small face, drawn beneath faces that are not opaque, lies where no face covers a
    /// pixel's middle: that of a face jutting out of the outline of its shell or mesh, two of whose edges lie on it,
    /// and that of any other face whose line or point lies within half a pixel of the outline all along, as that of a
    /// face less than a pixel high along an edge of it does, or that of a sliver along a band narrower than a pixel.
    /// Within the outline every pixel's middle is covered. `own` are the face's edges on the outline, and `outline` the
    /// whole of it.
    bool showsClearOfFaces(Indices face, FaceSize size, const OutlineEdges& own, PvGiNearSegments& outline) const;
    /// How close to the outline, in pixels, showsClearOfFaces takes a line or point to lie.
    static constexpr double kNearOutlinePixels = 0.5;
    /// Whether what is drawn now hides what lies beneath it.
    bool drawsOpaque() const;
    void numberPlaces(std::span<const PvGePoint3d> vertices, PvArray<std::int32_t>& places);
    void collectShownEdges(const PvGiShell& shell, std::span<const std::int32_t> places,
                           PvArray<std::uint64_t>& edges) const;
    /// Draws the edges of the shell that outline its faces among those that only an outline shows: the sides between
    /// facets, and with `outlinesSilhouettes` the edges of visibility 2.
    void drawSilhouettes(const PvGiShell& shell, bool outlinesSilhouettes);
    void setSplitFaceTraits(const PvGiFaceAttributes& attributes, std::size_t face);
    /// The font's triangles of the face where it is one of the shell of the glyph in hand, as it arrived.
    std::optional<std::span<const std::array<std::int32_t, 3>>> glyphTrianglesOf(Indices face) const;
    template <class Emit>
    void triangulate(Indices face, const PvGeVector3d& planeNormal, Emit emit);
    /// As above, and then `finish`, while the vertices that the triangles index are still those in hand.
    template <class Emit, class Finish>
    void triangulate(Indices face, const PvGeVector3d& planeNormal, Emit emit, Finish finish);

    void drawQuickText(const PvGiText& text);
    void drawImageBoundary(const PvGiPlacedImage& image);

    PvGiConveyorContext* m_context = nullptr;
    PvGiRenderMode m_renderMode = PvGiRenderMode::Optimized2d;
    const PvGiDeviation* m_deviationSource = nullptr;
    PvGiDeviationTable m_deviationTable{};
    double m_pixelSize = 0.0;
    const PvGiGeometrySimplifier* m_textsPicture = nullptr;

    VertexData m_vertexData;
    PvGiMarker m_baseMarker = kPvGiNoMarker;
    bool m_isDrawingTrueTypeText = false;
    GlyphInHand m_glyphInHand;

    PvGiScratchPool<PvGePoint3d> m_points;
    PvGiScratchPool<PvGePoint2d> m_flatPoints;
    PvGiScratchPool<PvGeVector3d> m_normals;
    PvGiScratchPool<std::int32_t> m_indices;
    PvGiScratchPool<std::uint64_t> m_edgeKeys;
    PvGiScratchPool<PvGiMarker> m_markers;
    PvGiScratchPool<PvGiVisibility> m_visibilities;
};
