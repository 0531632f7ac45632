/// Recorded conveyor geometry: a list of records, each the arguments of one call, that play the calls again into any
/// conveyor geometry, as often as asked.
#pragma once

#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/curves/PvGeEllipArc3d.h"
#include "kernel/gi/conveyor/PvGiConveyorContext.h"
#include "kernel/gi/conveyor/PvGiConveyorGeometry.h"
#include "kernel/gi/raster/PvGiMetafile.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/gi/traits/PvGiMapper.h"
#include "kernel/runtime/PvRxObject.h"
#include "kernel/runtime/PvSmartPtr.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

class PvGiGeometryMetafile final : public PvRxObject
{
    PV_DECLARE_CLASS(PvGiGeometryMetafile, PvRxObject);

public:
    /// One recorded call. Records of other layers may join the list; each frees itself.
    class Record
    {
    public:
        virtual ~Record() = default;
        virtual void play(PvGiConveyorGeometry& geometry, PvGiConveyorContext& context) const = 0;
        /// Where playback goes on once the record has played: as a rule `next`, the record that followed it when it
        /// began to play. A record may send playback past those behind it, or end it with null.
        virtual const Record* continueWith(const Record* next) const { return next; }

        Record* next() const { return m_next.get(); }

    private:
        friend class PvGiGeometryMetafile;
        std::unique_ptr<Record> m_next;
    };

    PvGiGeometryMetafile() = default;
    PvGiGeometryMetafile(const PvGiGeometryMetafile&) = delete;
    PvGiGeometryMetafile& operator=(const PvGiGeometryMetafile&) = delete;
    ~PvGiGeometryMetafile() override { clear(); }

    /// Null when nothing is recorded.
    Record* firstRecord() const { return m_first.get(); }
    bool isEmpty() const { return !m_first; }

    /// Puts `record` behind `tail` (null: at the head of an empty metafile) and returns it, the new tail.
    Record* append(Record* tail, std::unique_ptr<Record> record);

    /// Each record in order. What the geometry throws passes through; the records played before stay played.
    void play(PvGiConveyorGeometry& geometry, PvGiConveyorContext& context) const;
    /// Deletes the records front to back.
    void clear() noexcept;

private:
    std::unique_ptr<Record> m_first;
};

/// A record whose call may carry a thickness.
class RecExtruded : public PvGiGeometryMetafile::Record
{
public:
    explicit RecExtruded(const PvGeVector3d* extrusion)
    {
        if (extrusion)
            m_extrusion = *extrusion;
    }

protected:
    const PvGeVector3d* extrusion() const { return m_extrusion ? &*m_extrusion : nullptr; }

private:
    std::optional<PvGeVector3d> m_extrusion;
};

/// A record of variable length, whose arrays lie behind it in the block that holds it: one allocation, which goes
/// with the record. The optional vectors of its call are kept there too, only when they are given.
template <class Derived>
class PvGiRecordWithArrays : public PvGiGeometryMetafile::Record
{
public:
    PvGiRecordWithArrays(const PvGiRecordWithArrays&) = delete;
    PvGiRecordWithArrays& operator=(const PvGiRecordWithArrays&) = delete;
    /// The block was allocated whole, for the record and its arrays.
    static void operator delete(void* block) { ::operator delete(block); }

protected:
    PvGiRecordWithArrays() = default;

    /// A record made in a block that leaves `arrayBytes` behind it for its arrays, which its constructor fills.
    template <class... Args>
    static std::unique_ptr<Derived> makeWith(std::size_t arrayBytes, Args&&... args)
    {
        // The records' constructors, which only copy, throw nothing that would leave the block behind.
        void* const block = ::operator new(sizeof(Derived) + arrayBytes);
        return std::unique_ptr<Derived>(::new (block) Derived(std::forward<Args>(args)...));
    }
    std::byte* arrays() { return reinterpret_cast<std::byte*>(static_cast<Derived*>(this) + 1); }
    const std::byte* arrays() const
    {
        return reinterpret_cast<const std::byte*>(static_cast<const Derived*>(this) + 1);
    }
};

/// Polylines that share normal, thickness and marker, played one call each. Behind the record lie the normal and the
/// thickness where they are given, the vertices, and the count of each polyline's vertices where there are several.
class RecPolylineArray final : public PvGiRecordWithArrays<RecPolylineArray>
{
public:
    /// What a recording stage gathers before it makes the record. It keeps its memory from one run to the next.
    class Contents
    {
    public:
        bool empty() const { return m_counts.empty(); }
        /// Whether a polyline with these settings may join the run; an empty run takes any.
        bool takes(const PvGeVector3d* normal, const PvGeVector3d* extrusion, PvGiMarker baseMarker) const;
        /// Joins a run that takes it.
        void add(std::span<const PvGePoint3d> points, const PvGeVector3d* normal, const PvGeVector3d* extrusion,
                 PvGiMarker baseMarker);
        void clear();

    private:
        friend class RecPolylineArray;
        std::vector<PvGePoint3d> m_vertices;
        std::vector<int> m_counts;
        std::optional<PvGeVector3d> m_normal;
        std::optional<PvGeVector3d> m_extrusion;
        PvGiMarker m_baseMarker = kPvGiNoMarker;
    };

    /// Holds exactly what the run holds, which is not empty.
    static std::unique_ptr<RecPolylineArray> make(const Contents& run);
    /// One polyline.
    static std::unique_ptr<RecPolylineArray> make(std::span<const PvGePoint3d> points, const PvGeVector3d* normal,
                                                  const PvGeVector3d* extrusion, PvGiMarker baseMarker);

    std::size_t polylineCount() const { return m_polylineCount; }
    void play(PvGiConveyorGeometry& geometry, PvGiConveyorContext& context) const override;

private:
    friend class PvGiRecordWithArrays<RecPolylineArray>;

    RecPolylineArray(std::span<const PvGePoint3d> vertices, std::span<const int> counts, const PvGeVector3d* normal,
                     const PvGeVector3d* extrusion, PvGiMarker baseMarker) noexcept;
    static std::unique_ptr<RecPolylineArray> makeOf(std::span<const PvGePoint3d> vertices, std::span<const int> counts,
                                                    const PvGeVector3d* normal, const PvGeVector3d* extrusion,
                                                    PvGiMarker baseMarker);

    std::uint32_t m_vertexCount;
    /// The counts lie behind the vertices only for more than one.
    std::uint32_t m_polylineCount;
    PvGiMarker m_baseMarker;
    bool m_hasNormal;
    bool m_hasExtrusion;
};

/// Behind the record lie the normal and the thickness where they are given, and the vertices.
class RecPolygon final : public PvGiRecordWithArrays<RecPolygon>
{
public:
    static std::unique_ptr<RecPolygon> make(std::span<const PvGePoint3d> points, const PvGeVector3d* normal,
                                            const PvGeVector3d* extrusion);
    void play(PvGiConveyorGeometry& geometry, PvGiConveyorContext& context) const override;

private:
    friend class PvGiRecordWithArrays<RecPolygon>;

    RecPolygon(std::span<const PvGePoint3d> points, const PvGeVector3d* normal, const PvGeVector3d* extrusion) noexcept;

    std::uint32_t m_vertexCount;
    bool m_hasNormal;
    bool m_hasExtrusion;
};

class RecCircle final : public RecExtruded
{
public:
    RecCircle(const PvGePoint3d& center, double radius, const PvGeVector3d& normal, const PvGeVector3d* extrusion)
        : RecExtruded(extrusion), m_center(center), m_radius(radius), m_normal(normal)
    {}
    void play(PvGiConveyorGeometry& geometry, PvGiConveyorContext& context) const override;

private:
    PvGePoint3d m_center;
    double m_radius;
    PvGeVector3d m_normal;
};

class RecCircle3pt final : public RecExtruded
{
public:
    RecCircle3pt(const PvGePoint3d& first, const PvGePoint3d& second, const PvGePoint3d& third,
                 const PvGeVector3d* extrusion)
        : RecExtruded(extrusion), m_points{first, second, third}
    {}
    void play(PvGiConveyorGeometry& geometry, PvGiConveyorContext& context) const override;

private:
    std::array<PvGePoint3d, 3> m_points;
};

class RecCircularArc final : public RecExtruded
{
public:
    RecCircularArc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                   const PvGeVector3d& startVector, double sweepAngle, PvGiArcType type, const PvGeVector3d* extrusion)
        : RecExtruded(extrusion), m_center(center), m_radius(radius), m_normal(normal), m_startVector(startVector),
          m_sweepAngle(sweepAngle), m_type(type)
    {}
    void play(PvGiConveyorGeometry& geometry, PvGiConveyorContext& context) const override;

private:
    PvGePoint3d m_center;
    double m_radius;
    PvGeVector3d m_normal;
    PvGeVector3d m_startVector;
    double m_sweepAngle;
    PvGiArcType m_type;
};

class RecCircularArc3pt final : public RecExtruded
{
public:
    RecCircularArc3pt(const PvGePoint3d& start, const PvGePoint3d& through, const PvGePoint3d& end, PvGiArcType type,
                      const PvGeVector3d* extrusion)
        : RecExtruded(extrusion), m_points{start, through, end}, m_type(type)
    {}
    void play(PvGiConveyorGeometry& geometry, PvGiConveyorContext& context) const override;

private:
    std::array<PvGePoint3d, 3> m_points;
    PvGiArcType m_type;
};

class RecEllipArc final : public RecExtruded
{
public:
    /// `endPoints` is empty or two points, as the call takes them.
    RecEllipArc(const PvGeEllipArc3d& arc, std::span<const PvGePoint3d> endPoints, PvGiArcType type,
                const PvGeVector3d* extrusion);
    void play(PvGiConveyorGeometry& geometry, PvGiConveyorContext& context) const override;

private:
    PvGeEllipArc3d m_arc;
    std::optional<std::array<PvGePoint3d, 2>> m_endPoints;
    PvGiArcType m_type;
};

/// Owned copies of the attribute sets of a mesh or shell; a set with no entries at all is kept as none.
class PvGiRecordedAttributes
{
public:
    PvGiRecordedAttributes(const PvGiEdgeAttributes* edges, const PvGiFaceAttributes* faces,
                           const PvGiVertexAttributes* vertices);
    /// The sets point into the object itself.
    PvGiRecordedAttributes(const PvGiRecordedAttributes&) = delete;
    PvGiRecordedAttributes& operator=(const PvGiRecordedAttributes&) = delete;

    const PvGiEdgeAttributes* edges() const { return m_hasEdges ? &m_edges : nullptr; }
    const PvGiFaceAttributes* faces() const { return m_hasFaces ? &m_faces : nullptr; }
    const PvGiVertexAttributes* vertices() const { return m_hasVertices ? &m_vertices : nullptr; }

private:
    PvGiEdgeAttributes m_edges;
    PvGiFaceAttributes m_faces;
    PvGiVertexAttributes m_vertices;
    bool m_hasEdges = false;
    bool m_hasFaces = false;
    bool m_hasVertices = false;

    std::vector<std::uint16_t> m_edgeColors, m_faceColors;
    std::vector<PvCmEntityColor> m_edgeTrueColors, m_faceTrueColors, m_vertexTrueColors;
    std::vector<PvDbStub*> m_edgeLayers, m_edgeLinetypes, m_faceLayers, m_faceMaterials;
    std::vector<PvGiMarker> m_edgeMarkers, m_faceMarkers;
    std::vector<PvGiVisibility> m_edgeVisibility, m_faceVisibility;
    std::vector<PvGeVector3d> m_faceNormals, m_vertexNormals;
    std::vector<PvGiMapper> m_faceMappers;
    std::vector<PvCmTransparency> m_faceTransparencies;
};

class RecMesh final : public PvGiGeometryMetafile::Record
{
public:
    explicit RecMesh(const PvGiMesh& mesh);
    void play(PvGiConveyorGeometry& geometry, PvGiConveyorContext& context) const override;

private:
    std::int32_t m_rows;
    std::int32_t m_columns;
    std::vector<PvGePoint3d> m_vertices;
    PvGiRecordedAttributes m_attributes;
};

class RecShell final : public PvGiGeometryMetafile::Record
{
public:
    explicit RecShell(const PvGiShell& shell);
    void play(PvGiConveyorGeometry& geometry, PvGiConveyorContext& context) const override;

private:
    std::vector<PvGePoint3d> m_vertices;
    std::vector<std::int32_t> m_faceList;
    PvGiRecordedAttributes m_attributes;
};

/// The space the vertices of a run of shells arrive in, for the box by which a run too small to see plays as one quad.
enum class PvGiExtentsMode { None, Model, World, Eye, Device };

/// Simple shells (no attributes but face normals, TrueType outlines with the kinds of their vertices, and glyphs with
/// their font's triangles) in one record. A run whose box covers less than kMinDeviceSize device units across or up
/// plays as one quad of that box.
///
/// The box is kept in the space that the vertices arrived in, with the matrix that took that space into the world as
/// it was recorded: mapped to the device as one product, a view turned against the world measures and draws the box of
/// the vertices themselves, not a box about a turned box. A recording played placed, as a block's that its references
/// share, is boxed as its vertices lie in the eye where it plays, so that a turned reference draws the quad that it
/// would draw of a recording of its own.
class RecShellArray final : public PvGiGeometryMetafile::Record
{
public:
    static constexpr double kMinDeviceSize = 4.0;

    struct Shell {
        std::size_t vertexCount = 0;
        std::size_t faceListSize = 0;
        std::size_t normalCount = 0;
        std::size_t byteCount = 0;
        std::size_t edgeCount = 0;
        /// Of a glyph: its faces that the font cut, and their triangles, which play with it.
        std::size_t glyphFaceCount = 0;
        std::size_t triangleCount = 0;
    };
    /// What a recording stage gathers before it makes the record.
    struct Contents {
        std::vector<Shell> shells;
        std::vector<PvGePoint3d> vertices;
        std::vector<std::int32_t> faceLists;
        std::vector<PvGeVector3d> normals;
        std::vector<std::uint8_t> bytes;
        std::vector<PvGiVisibility> edgeVisibility;
        std::vector<PvGiGlyphTriangles::Face> glyphFaces;
        std::vector<std::array<std::int32_t, 3>> triangles;

        bool empty() const { return shells.empty(); }
        void clear();
        /// False for a shell with attributes other than face normals and the visibility of its edges, such as a
        /// fill's, which are seen where they bound it; `bytes` is empty or one for each vertex.
        bool add(const PvGiShell& shell, std::span<const std::uint8_t> bytes = {});
        /// A glyph's outline with the triangles that its font cut it into, which it plays with: a narrow glyph draws
        /// the middle lines of the font's own triangles however the recording is placed, not of those that the
        /// outline, cut anew as it lies, would give.
        bool add(const PvGiShell& outline, const PvGiGlyphTriangles& triangles);
    };

    /// Holds exactly what `contents` holds, and the box of its vertices with the way into world coordinates that the
    /// context's viewport gives for `mode`. No box for mode None, without a context, or in device units without a view.
    RecShellArray(const Contents& contents, PvGiExtentsMode mode, const PvGiConveyorContext* context);
    /// Where the box, placed as the context says the recording plays, covers less than kMinDeviceSize on the device
    /// across or up: one quad of the box, in the space the shells arrived in. Otherwise every shell.
    void play(PvGiConveyorGeometry& geometry, PvGiConveyorContext& context) const override;

    /// Invalid where the record keeps no box.
    PvGeExtents3d worldExtents() const;

private:
    /// The box of the vertices where the run plays, with the ways from the space of the box onto the device and, for a
    /// placed recording, back into the space that the vertices arrived in.
    struct PlayedBox {
        PvGeExtents3d box;
        PvGeMatrix3d toArrived;
        PvGeMatrix3d toDevice;
        /// The box lies in the eye that the run plays in, not where the vertices arrived.
        bool isPlaced = false;
    };
    /// None where the record keeps no box, or the context has no view.
    std::optional<PlayedBox> playedBox(const PvGiConveyorContext& context) const;
    static bool isTooSmallOnDevice(const PlayedBox& played);

    Contents m_contents;
    /// Of the vertices as they arrived; invalid where there is no box.
    PvGeExtents3d m_extents;
    PvGeMatrix3d m_arrivedToWorld;
};

/// Holds a counted reference to the image, and plays it with the brightness, contrast and fade that it was given: the
/// metafiler gives the neutral ones with an image that it has adjusted, and those of the call where it could not
/// adjust it (no conversion module, or an image of two colours).
class RecRasterImage final : public PvGiGeometryMetafile::Record
{
public:
    explicit RecRasterImage(const PvGiPlacedImage& image);
    void play(PvGiConveyorGeometry& geometry, PvGiConveyorContext& context) const override;

private:
    PvGePoint3d m_origin;
    PvGeVector3d m_u;
    PvGeVector3d m_v;
    PvSmartPtr<const PvGiRasterImage> m_image;
    std::vector<PvGePoint2d> m_boundary;
    bool m_transparent;
    double m_brightness;
    double m_contrast;
    double m_fade;
};

/// Holds a counted reference to a device metafile, played as one call.
class RecMetafile final : public PvGiGeometryMetafile::Record
{
public:
    explicit RecMetafile(const PvGiPlacedMetafile& metafile)
        : m_origin(metafile.origin), m_u(metafile.u), m_v(metafile.v), m_metafile(metafile.metafile),
          m_deviceAligned(metafile.deviceAligned), m_allowClipping(metafile.allowClipping)
    {}
    void play(PvGiConveyorGeometry& geometry, PvGiConveyorContext& context) const override;

private:
    PvGePoint3d m_origin;
    PvGeVector3d m_u;
    PvGeVector3d m_v;
    PvSmartPtr<const PvGiMetafile> m_metafile;
    bool m_deviceAligned;
    bool m_allowClipping;
};
