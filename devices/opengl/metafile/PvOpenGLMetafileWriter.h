/// Turns what an OpenGL view draws into the records of a metafile: unchanged state is not written, repeated colours
/// and lineweights are overwritten in place, and runs of small primitives share one array and one draw.
#pragma once

#include "devices/opengl/metafile/PvFlatMetafileContainer.h"
#include "devices/opengl/metafile/PvOpenGLMetafileRecords.h"
#include "devices/win32/PvGuardBox.h"
#include "kernel/geometry/PvGePoint2d.h"
#include "kernel/geometry/PvGePoint3d.h"

#include <array>
#include <optional>

struct PvOpenGLTexels;
class PvOpenGLRasterRef;

/// Records between beginMetafile and endMetafile. Geometry is in the space of the metafile, stored as floats at the
/// stream's scale: measured from that space's origin, unless the stream's first geometry lies beyond the far guard.
/// Floats place what lies there too coarsely for a view that brings it near, such as the graphics of a block that are
/// recorded at the world's origin for references far from it, so such a stream is measured from that first point (its
/// origin, which the container keeps for the player). Far polylines and arcs keep their points in double, as they were
/// given, and choose no origin: the player draws what it keeps of them in the eye space of its view.
class PvOpenGLMetafileWriter
{
public:
    /// Single precision cannot place a point farther out than this, in the units of the metafile at its scale: a
    /// primitive with such a point is left out, and the rest of what is recorded with it stays.
    static constexpr double kFarthestCoordinate = 1e30;
    /// A polyline of more points than this is drawn as a strip of its own; a shorter one joins the run of segments.
    static constexpr std::size_t kLongestBatchedPolyline = 12;
    /// Lines of this many pixels and wider are outlined, with the joins and ends of their style, rather than drawn by
    /// OpenGL: each polyline is a strip of its own, however short, and is joined and blended as one line.
    static constexpr std::int16_t kLeastOutlinedLineweight = 2;
    /// The array of vertices that a stream's draws share takes no more draws once it holds this many bytes: the next
    /// begins another. A stream of millions of draws, as a view's scene held whole, then grows without copying all
    /// that it holds each time it grows; a single draw of more vertices, as a fill of millions of triangles, is drawn
    /// as several.
    static constexpr std::size_t kLargestVertexPoolBytes = std::size_t{16} << 20;

    /// The scale of the streams begun empty from now on, which they keep (see PvOpenGLFlatMetafileContainer::scale):
    /// the eye scale of the view that records them.
    void setScale(double scale) { m_nextScale = scale; }
    void beginMetafile(PvOpenGLFlatMetafileContainer& container);
    /// Answers whether any geometry was written; a stream without any is emptied, and plays as nothing.
    bool endMetafile();
    bool isRecording() const { return m_writer.container() != nullptr; }
    bool isRecordingInto(const PvOpenGLFlatMetafileContainer& container) const
    {
        return m_writer.container() == &container;
    }
    /// What the stream being recorded holds so far, with its arrays and what waits to be written to them.
    std::size_t recordedBytes() const;
    /// Drops what is pending after a failure.
    void discardPending();

    /// 0xAABBGGRR.
    void setColor(std::uint32_t rgba);
    void setLineweightPixels(std::int16_t pixels);
    /// The plot style's patterns: 0 draws solid.
    void setLinePattern(std::uint8_t pattern);
    void setFillPattern(std::uint8_t pattern);
    /// Where colours are not blended: faces are drawn through a screen that lets their opacity through.
    void setTransparency(std::uint8_t level);
    /// Highlighted lines are dashed and faces screened, whatever their patterns.
    void setHighlight(bool on);
    void setLineStyle(const PvOpenGLLineStyle& style);
    /// The material of the faces that follow, which the stream keeps; null for the default one.
    void setMaterial(const PvRxObject* item);
    /// Whether the faces that follow are those of TrueType text, which the hidden-line mode fills in their own colour
    /// rather than hides in the background's; off at the end of every stream.
    void setTextFaces(bool on);
    /// Whether the faces that follow are those of a mask, which hide what lies in their plane and was drawn before them
    /// also where depth is tested; off at the end of every stream.
    void setMaskFaces(bool on);

    /// Where a stream's first geometry lies when it begins with what carries no point of its own: an image, whose
    /// planes are measured from the same origin as the faces that follow them.
    void anchorAt(const PvGePoint3d& point);
    /// Whether the stream, measured from the first of its points, which lay beyond the far guard, would hold any of
    /// these that lie within it less exactly than one measured from zero: in floats, the digits of a point by the view
    /// go on the distance of that origin.
    bool losesDigitsOf(std::span<const PvGePoint3d> points) const;

    void addPoint(const PvGePoint3d& point);
    /// A polyline that leaves the guard, while one is set, is recorded as addFarPolyline records it.
    void addPolyline(std::span<const PvGePoint3d> points);
    /// Where a drawable ends: the lines that follow do not go on with its polylines, so that the ends of each
    /// drawable's polylines are lit alike whether it shares a stream with others or has one of its own.
    void endPolylines();
    /// Polylines that reach beyond this guard of the view that records them, in the space of the metafile, are kept
    /// in double for the view that plays them; null records every polyline in floats. The guard must outlive its use.
    void setFarGuard(const PvViewGuard* guard) { m_farGuard = guard; }
    /// A polyline that reaches farther beyond the view that records it than floats place it, kept in double for the
    /// player to cut to the view that plays it; one with a point that is no finite number is left out.
    void addFarPolyline(std::span<const PvGePoint3d> points);
    /// What a triangle's corners carry besides their points: each either for all three corners or for none.
    struct Corners {
        std::span<const PvGePoint3d, 3> points;
        /// For lit faces.
        const std::array<PvGeVector3d, 3>* normals = nullptr;
        /// 0xAABBGGRR, in place of the current colour.
        const std::array<std::uint32_t, 3>* colors = nullptr;
        /// For textured faces.
        const std::array<PvGePoint2d, 3>* textureCoordinates = nullptr;
    };
    /// One whose corners, as the stream stores them, lie on one line is left out: it covers nothing.
    void addTriangle(const Corners& corners);
    /// The faces of a shell or mesh whose triangles share their vertices: the vertices, with what each carries, are
    /// written once, and each triangle as three indices into them, until endShell. Where a vertex lies out of reach
    /// no shell begins, and its triangles are to be added one by one.
    struct ShellVertices {
        std::span<const PvGePoint3d> points;
        /// Each either for every vertex or empty. Colours are 0xAABBGGRR.
        std::span<const PvGeVector3d> normals;
        std::span<const std::uint32_t> colors;
    };
    bool beginShell(const ShellVertices& vertices);
    /// A triangle with an index beyond the shell's vertices is left out, as is one whose corners lie on one line.
    void addShellTriangle(const std::array<std::uint32_t, 3>& corners);
    /// A polyline through the shell's vertices, in the pen of its points: the edges of its faces. As addPolyline
    /// does, a short one joins the run of segments, here of index pairs, and a long one is a strip of its own; one
    /// with an index beyond the vertices is left out. The shell's point and equal-point polylines take addPoint.
    void addShellEdges(std::span<const std::uint32_t> corners);
    void endShell();
    bool isInShell() const { return m_shell && m_shell->isOpen; }
    /// The texels are copied into the stream.
    void drawRaster(const PvOpenGLRasterHeader& header, const PvOpenGLTexels& texels);
    /// The stream keeps the reference among its objects.
    void drawRaster(const PvOpenGLRasterHeader& header, const PvOpenGLRasterRef& texels);
    /// Whether the faces that follow are left out where their backs are turned to the viewer; off at the end of
    /// every stream.
    void setFaceCulling(bool on);
    void endRaster();

    /// A number that changes whenever what the setters set changes, and with each stream begun or ended: while it
    /// stays, setting what was set last changes nothing.
    std::uint64_t stateVersion() const { return m_stateVersion; }

    /// Whether a primitive was left out since beginMetafile, as lying beyond kFarthestCoordinate.
    bool hasLeftOutFarGeometry() const { return m_hasLeftOutFarGeometry; }

private:
    void flush();
    /// Where the faces in hand would be drawn: they and the points with them wait for more where mayWait allows it.
    /// Answers whether they wait.
    bool waitOrFlush();
    bool mayWait() const;
    /// In a run of their own, or a record where there is one; the same of segments.
    void drawPoints(std::span<const float> points);
    void drawSegments(std::span<const float> segments);
    void noteDrainBeforeBatch();
    /// Where the chains of the lines that wait end, after that many floats of the segments, as where a drawable
    /// ended them, or where the lines are drawn too, as a face drawn there would draw them.
    struct LineBreak {
        enum Kind : std::uint8_t { EndsChain, DrawsLines };
        std::size_t segmentFloats;
        Kind kind;
    };
    void addLineBreak(std::size_t segmentFloats, LineBreak::Kind kind);
    /// Whether the index is of a vertex of the shell in hand.
    bool isShellVertex(std::uint32_t corner) const;
    /// Drops the runs of primitives not yet written.
    void clearBatches();
    void writeCode(PvOpenGLRecord code);
    /// Writes the record that turns a kind of faces on or off, where `isOn` says otherwise.
    void setFacesFlag(PvOpenGLRecord record, bool on, bool& isOn);
    void writeByte(std::uint8_t value);
    void writeUint(std::uint32_t value);
    void writeFloats(std::span<const float> values);
    template <class Value>
    void writeValue(const Value& value);
    void writeCapability(PvOpenGLCapability capability, bool on);
    void writePattern(PvOpenGLRecord code, std::uint8_t kind, std::uint8_t& current, std::uint8_t pattern);
    std::uint32_t addFloatArray(std::span<const float> values);
    struct ArrayAttributes {
        std::span<const float> normals;
        std::span<const std::uint8_t> colors;
        std::span<const float> textureCoordinates;
    };
    void drawArray(std::uint8_t mode, std::span<const float> vertices, const ArrayAttributes& attributes = {});
    void drawInPieces(std::uint8_t mode, std::span<const float> vertices);
    /// Appends the vertices to the stream's array of the vertices that draws of arrays without attributes take, or
    /// begins another where that holds kLargestVertexPoolBytes with them, and answers the number of the first of them
    /// there.
    std::uint32_t addToVertexPool(std::span<const float> vertices);
    void enableArray(PvOpenGLArrayKind kind, std::uint32_t index);
    void disableArray(PvOpenGLArrayKind kind);
    /// Measures the stream from `first` when that lies beyond the far guard, else from zero.
    void chooseOrigin(const PvGePoint3d& first);
    /// The same for points that arrive together, as a shell's vertices or a triangle's corners: from zero when any of
    /// them lies within the far guard, so that what of a face far larger than the view shows there keeps the digits
    /// of the view's eye space, else from the first.
    void chooseOriginAmong(std::span<const PvGePoint3d> points);
    void takeOrigin(const PvGeVector3d& origin);
    /// The image's planes, which give its texture coordinates in the space of the metafile, for points measured from
    /// the origin.
    PvOpenGLRasterHeader fromOrigin(const PvOpenGLRasterHeader& header);
    void append(PvArray<float>& to, const PvGePoint3d& point);
    /// The point as the stream stores it: from its origin, at its scale, in floats.
    std::array<float, 3> storedPoint(const PvGePoint3d& point);
    /// Writes the shell's arrays with its first draw; each draw after it uses them.
    void writeShellArrays();
    void drawShellTriangles();
    /// Draws `indices` into the shell's vertices alone, which lines take without their normals and colours.
    void drawShellLines(std::uint8_t mode, std::span<const std::uint32_t> indices);
    /// Whether the point lies within kFarthestCoordinate at the stream's scale.
    bool liesWithinReach(const PvGePoint3d& point) const;
    bool allWithinReach(std::span<const PvGePoint3d> points) const;
    /// False, and noted, for points of which one lies beyond kFarthestCoordinate or is no number.
    bool isWithinReach(std::span<const PvGePoint3d> points);
    /// Whether all the points lie within the far guard, which is set, and their depths within kFarthestCoordinate.
    bool isWithinFarGuard(std::span<const PvGePoint3d> points) const;

    PvOpenGLFlatMetafileContainerWriter m_writer;
    std::optional<PvOpenGLRecord> m_lastCode;
    std::uint64_t m_stateVersion = 0;
    std::optional<std::uint32_t> m_color;
    std::int16_t m_lineweight = 0;
    std::uint8_t m_linePattern = 0;
    std::uint8_t m_fillPattern = 0;
    std::uint8_t m_transparency = 0;
    std::uint8_t m_highlight = 0;
    PvOpenGLLineStyle m_lineStyle;
    bool m_isBlendOn = false;
    bool m_isCulling = false;
    bool m_isTextFaces = false;
    bool m_isMaskFaces = false;
    /// Every stream starts with the default material.
    const PvRxObject* m_material = nullptr;
    bool m_hasGeometry = false;
    /// Whether lines were added since the stream began or the last end of polylines.
    bool m_hasOpenPolylines = false;
    bool m_hasLeftOutFarGeometry = false;
    const PvViewGuard* m_farGuard = nullptr;
    std::optional<PvGeVector3d> m_origin;
    double m_nextScale = 1.0;
    /// The scale of the stream being recorded, and kFarthestCoordinate in its units before that scale.
    double m_scale = 1.0;
    double m_farthest = kFarthestCoordinate;
    /// Whether the stream is measured from zero at a scale of 1.
    bool m_storesPointsAsGiven = true;

    /// The vertices of the shell being recorded, and the arrays that hold them once a triangle was drawn from them.
    struct Shell {
        /// Declared so that the optional below can be made before the writer's own definition is complete.
        Shell() noexcept {}
        PvArray<float> points;
        PvArray<float> normals;
        PvBinaryData colors;
        std::uint32_t count = 0;
        /// The first vertex of the shell in hand, after those of the shells that wait to be drawn with it.
        std::uint32_t first = 0;
        /// Whether shell triangles may still be added, or the shell ended and waits to be drawn.
        bool isOpen = true;
        std::optional<std::uint32_t> pointArray;
        std::optional<std::uint32_t> normalArray;
        std::optional<std::uint32_t> colorArray;
    };
    std::optional<Shell> m_shell;
    PvArray<std::uint32_t> m_shellTriangles;
    /// Index pairs, in the pen of the segments.
    PvArray<std::uint32_t> m_shellEdges;
    /// The corners of a long edge polyline, as indices into the shell's vertices.
    PvArray<std::uint32_t> m_stripCorners;
    /// The floats of the points and segments that waited with the faces before those in hand.
    std::size_t m_waitingPointFloats = 0;
    std::size_t m_waitingSegmentFloats = 0;
    bool m_isWaiting = false;
    /// Whether faces and points were added since the last draw or wait.
    bool m_batchHasFaces = false;
    bool m_batchHasPoints = false;
    /// Where the chains of the segments that wait end, in order, and where the lines that wait are drawn if the glyph
    /// in hand has faces.
    PvArray<LineBreak> m_lineBreaks;
    std::optional<std::size_t> m_drainIfFacesFollow;
    /// The faces added since the last draw or wait: each kind draws, or waits, where the other comes.
    enum class FacesInHand : std::uint8_t { None, OfShell, Lone };
    FacesInHand m_facesInHand = FacesInHand::None;

    /// The index of the array of the stream being recorded that addToVertexPool appends to, once it has one.
    std::optional<std::uint32_t> m_vertexPool;
    PvArray<float> m_segments;
    PvArray<float> m_points;
    PvArray<float> m_triangles;
    PvArray<float> m_normals;
    PvArray<float> m_textureCoordinates;
    PvBinaryData m_colors;
};
