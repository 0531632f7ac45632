/// The end of an OpenGL view's conveyor: polylines, filled triangles, points and images, recorded as a metafile in
/// the pen of the current traits.
#pragma once

#include "devices/opengl/PvOpenGLTexels.h"
#include "devices/opengl/metafile/PvOpenGLMetafileRecords.h"
#include "devices/win32/PvGuardBox.h"
#include "kernel/geometry/PvGeExtents2d.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/gi/simplifier/PvGiGeometrySimplifier.h"
#include "kernel/runtime/PvRxObject.h"

#include <functional>
#include <optional>
#include <span>
#include <vector>

class PvGiMapperItemEntry;
class PvOpenGLMetafileWriter;
class PvOpenGLRasterTextureCache;

/// The pen in which geometry is drawn until it changes.
struct PvOpenGLPen {
    /// Red in the low byte, alpha in the high one.
    std::uint32_t rgba = 0xFF000000;
    /// Lines at least 2 pixels wide are outlined with round caps and joins when they are played.
    int widthInPixels = 1;
    /// The plot style's patterns, 0 for solid, and how its wide lines end and meet.
    std::uint8_t linePattern = 0;
    std::uint8_t fillPattern = 0;
    /// 0 opaque to 255 clear, for the modes that do not blend; the flat mode blends the colour's alpha instead.
    std::uint8_t transparency = 0;
    bool isHighlighted = false;
    PvOpenGLLineStyle lineStyle;
    /// The material item of the shaded modes, which the metafile keeps; null for the default material.
    const PvRxObject* material = nullptr;
    /// The faces are the glyphs of TrueType text, which keep their colour where other faces hide in the background's.
    bool isTextFill = false;
    /// The faces are a mask's, which hide what lies in their plane and was drawn before them.
    bool isMask = false;

    bool operator==(const PvOpenGLPen&) const = default;
};

/// Geometry arrives in eye space, and goes into whatever metafile the writer records; nothing while it records none.
class PvGsOpenGLGeometry final : public PvGiGeometrySimplifier
{
public:
    explicit PvGsOpenGLGeometry(PvOpenGLMetafileWriter& writer) : m_writer(writer) {}

    /// The largest texture that the context takes, whether its sides must be powers of two, and the colour that
    /// images fade towards (0xRRGGBB).
    void setTextureLimits(std::uint32_t largestSide, bool powersOfTwo, std::uint32_t backgroundRgb);
    /// The device's logical palette (0x00BBGGRR entries), whose entries indexed colours of the traits name.
    void setPalette(std::span<const std::uint32_t> palette) { m_palette = palette; }
    /// Faces carry normals in the shaded modes, and those of their corners where they have them in the smooth ones.
    void setLitFaces(bool lit, bool smooth)
    {
        m_litFaces = lit;
        m_smoothsFaces = smooth;
    }
    /// Whether an enlarged image keeps the hard edges of its pixels, as one of two colours does, where the drawing
    /// asks for draft images in the flat mode; elsewhere the texels blend into one another.
    void setKeepsTexelEdges(bool keeps) { m_keepsTexelEdges = keeps; }
    void setPen(const PvOpenGLPen& pen);
    /// Lines that leave the guard, in eye space, are cut to it in double before they are recorded in floats, which
    /// place what lies far beyond the view neither where it is nor at all. None records every line in floats.
    void setGuard(const std::optional<PvViewGuard>& guard);
    /// Where what arrives may show, in eye space: circles and arcs far larger are sampled finely there alone. None
    /// samples them whole.
    void setSamplingWindow(const std::optional<PvGiSamplingWindow>& window) { m_samplingWindow = window; }
    /// Whether what is recorded is played as the view stands, cut to the guard; else, as it may be played in other
    /// views, lines that leave the guard are recorded in double for the player to cut, and a circle or arc that its
    /// bounded sampling would draw coarsely, or a spline that the view holds only part of, is left for the player to
    /// sample.
    void setCutsToGuard(bool cutsNow);
    /// Asked to end the metafile being recorded and go on in another, where what follows shows in the view and the
    /// metafile, measured from a far point where its geometry began, would hold it less exactly than a new one.
    void setStartsAnotherMetafile(std::function<void()> start) { m_startsAnotherMetafile = std::move(start); }
    /// What the view shows, in eye space: a shell that lies wholly beyond it, farther than its pen is wide, is not
    /// recorded. None records every shell.
    void setViewWindow(const std::optional<PvGeExtents2d>& window) { m_viewWindow = window; }
    /// Whether lit shells that carry normals leave out the faces whose backs are turned to the viewer.
    void setCullsBackFaces(bool culls) { m_cullsBackFaces = culls; }
    /// Where images keep their texels, shared by every stream that draws one alike; null copies them into each.
    void setRasterTextures(PvOpenGLRasterTextureCache* cache) { m_rasterTextures = cache; }
    /// The part of the images that follow to lay as their texture, in fractions of their width and height, for an
    /// image magnified beyond what texture coordinates in floats resolve; none lays the whole image.
    void setImageWindow(const std::optional<PvGeExtents2d>& window) { m_imageWindow = window; }
    /// Lit faces carry the texture coordinates that the mapper gives their corners in the model, which `eyeToModel`
    /// takes them to; null maps nothing.
    void setTextureMapping(PvGiMapperItemEntry* mapper, const PvGeMatrix3d& eyeToModel)
    {
        m_mapper = mapper;
        m_eyeToModel = eyeToModel;
    }

    /// A shell or mesh of more than kMostVerticesOfUnsharedFaces vertices draws its faces and edges from one
    /// record of its vertices.
    void shellProc(const PvGiShell& shell) override;
    void meshProc(const PvGiMesh& mesh) override;
    /// Text is not lit: it reads the same from every side. Nor is it dashed by the pen's line pattern, which is a
    /// plot style's.
    void textProc(const PvGiText& text) override;
    /// Whether the lines that follow are a text's, which the pen's line pattern leaves solid, as the stages before
    /// the geometry may take a text apart into lines.
    void setDrawingText(bool on);
    bool isDrawingTextLines() const { return m_isUndashed; }
    void shapeProc(const PvGiShape& shape) override;

    /// Shells and meshes of more than this many vertices record their faces and edges as indices into their
    /// vertices, written once; smaller ones record each triangle's corners and each edge's points.
    static constexpr std::size_t kMostVerticesOfUnsharedFaces = 40;

protected:
    void drawShellFaces(const PvGiShell& shell) override;
    void drawMeshFaces(const PvGiMesh& mesh) override;
    void drawShellEdges(const PvGiShell& shell) override;
    void drawMeshEdges(const PvGiMesh& mesh) override;
    /// In perspective, which OpenGL projects after the geometry arrives, a pixel spans more of the eye's space the
    /// farther it lies: that at the face's farthest corner, where it shows smallest.
    double pixelSizeOver(Indices face) const override;
    /// Also where what is recorded may be played in other views: a curve far larger than the view is recorded as its
    /// samples, cut finely where the view that records shows it, and the recording follows that view.
    std::optional<PvGiSamplingWindow> samplingWindow() const override { return m_samplingWindow; }
    void outputPolyline(std::span<const PvGePoint3d> points) override;
    /// Between the shell's vertices, while the writer records them, as indices into them.
    void outputIndexedPolyline(Indices indices) override;
    void outputTriangle(std::span<const std::int32_t, 3> corners, const PvGeVector3d* normal) override;
    /// The image's boundary is then filled in white, which its texture colours.
    void beginRasterImage(const PvGiPlacedImage& image) override;
    void endRasterImage() override;

private:
    /// Whether nothing of the shell can show in the view window: every vertex lies beyond one of its sides. A shell
    /// whose faces or edges carry traits of their own may widen the pen part way through, and is always drawn.
    bool liesBeyondView(const PvGiShell& shell) const;
    /// Whether all the points lie within the guard, which is set.
    bool isWithinGuard(std::span<const PvGePoint3d> points) const;
    /// Before the points are recorded, before their pen: into another metafile where the one being recorded would lose
    /// the digits of those that show (PvOpenGLMetafileWriter::losesDigitsOf).
    void keepDigitsOf(std::span<const PvGePoint3d> points);
    void sendPen();
    /// 0xAABBGGRR, at the pen's opacity.
    std::uint32_t cornerColor(const PvCmEntityColor& color) const;
    /// Whether the vertices in hand are of a size, and drawn in a way, that may share them.
    bool maySharePoints() const;
    /// Begins a shell in the writer for faces over the vertices in hand, where they may share them.
    bool beginSharedVertices(const PvGiFaceAttributes* faceData);
    /// The same for edges, which take nothing of the vertices but their points: the shell of the faces, where they
    /// began one.
    bool beginSharedPoints();
    /// Whether the writer records a shell of the vertices in hand.
    bool isSharingVertices() const;
    void endSharedVertices();
    /// Lays the window of the image, from the texels of its `pixels`, as the texture of its face, sampled about as
    /// finely as the picture shows it.
    void drawImageWindow(const PvGiPlacedImage& image, const PvGeVector3d& normal, const PvOpenGLTexels& texels,
                         const PvOpenGLPixelWindow& pixels);
    template <class Draw>
    void drawEdgesWithSharedPoints(Draw draw);
    /// Records the triangle by its indices when it is one of the shell's and its corners' normals, if lit, lie on the
    /// side that its turn gives, as two-sided lighting needs.
    bool addSharedTriangle(std::span<const std::int32_t, 3> corners);
    /// Whether a face must be cut to the guard before it reaches OpenGL.
    bool cutsFaceToGuard(std::span<const PvGePoint3d> points) const;
    template <class Draw>
    void drawWithSharedVertices(const PvGiFaceAttributes* faceData, Draw draw);

    PvOpenGLMetafileWriter& m_writer;
    PvOpenGLPen m_pen;
    /// The state of the writer in which the pen was last sent.
    std::optional<std::uint64_t> m_sentPen;
    bool m_litFaces = false;
    bool m_cullsBackFaces = false;
    bool m_smoothsFaces = false;
    std::uint32_t m_largestTexture = 1;
    bool m_powersOfTwo = false;
    bool m_keepsTexelEdges = false;
    std::uint32_t m_background = 0xFFFFFF;
    std::span<const std::uint32_t> m_palette;
    bool m_isDrawingImage = false;
    bool m_isDrawingText = false;
    /// While a text is drawn: its lines take no line pattern.
    bool m_isUndashed = false;
    PvOpenGLRasterTextureCache* m_rasterTextures = nullptr;
    std::optional<PvGeExtents2d> m_imageWindow;
    /// The blends of the columns of the last window of an image, kept for the next.
    std::vector<PvOpenGLTexelBlend> m_columnBlends;
    std::optional<PvViewGuard> m_guard;
    bool m_cutsToGuard = true;
    std::optional<PvGiSamplingWindow> m_samplingWindow;
    std::function<void()> m_startsAnotherMetafile;
    PvArray<PvGuardCutCorner> m_cutCorners;
    std::optional<PvGeExtents2d> m_viewWindow;
    PvGiMapperItemEntry* m_mapper = nullptr;
    PvGeMatrix3d m_eyeToModel;
    /// The vertices of the shell that the writer records, while it does.
    const PvGePoint3d* m_sharedVertices = nullptr;
    /// Whether every vertex of that shell lay within the guard as it began, so that its triangles need no test of
    /// their own; false wherever that is not known.
    bool m_sharedVerticesWithinGuard = false;
    PvArray<std::uint32_t> m_sharedColors;
    PvArray<std::uint32_t> m_edgeCorners;
};
