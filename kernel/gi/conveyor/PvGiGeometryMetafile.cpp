#include "kernel/gi/conveyor/PvGiGeometryMetafile.h"

#include "kernel/gi/PvGiViewport.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

PV_DEFINE_CLASS(PvGiGeometryMetafile);

namespace {

template <class T>
std::optional<T> copyOf(const T* value)
{
    return value ? std::optional<T>(*value) : std::nullopt;
}

template <class T>
const T* pointerTo(const std::optional<T>& value)
{
    return value ? &*value : nullptr;
}

/// Copies `from` into `store` and returns the copy.
template <class T>
std::span<const T> keep(std::vector<std::remove_const_t<T>>& store, std::span<const T> from)
{
    store.assign(from.begin(), from.end());
    return store;
}

template <class T>
std::span<T* const> keep(std::vector<T*>& store, std::span<T* const> from)
{
    store.assign(from.begin(), from.end());
    return store;
}

} // namespace

PvGiGeometryMetafile::Record* PvGiGeometryMetafile::append(Record* tail, std::unique_ptr<Record> record)
{
    Record* added = record.get();
    (tail ? tail->m_next : m_first) = std::move(record);
    return added;
}

void PvGiGeometryMetafile::play(PvGiConveyorGeometry& geometry, PvGiConveyorContext& context) const
{
    for (const Record* record = m_first.get(); record;) {
        // The next record is taken first, so that nothing a record does to the list while it plays is followed.
        const Record* next = record->next();
        record->play(geometry, context);
        record = record->continueWith(next);
    }
}

void PvGiGeometryMetafile::clear() noexcept
{
    // One record at a time: a chain of owners deleting each other would go as deep as the list is long.
    for (std::unique_ptr<Record> record = std::move(m_first); record;)
        record = std::move(record->m_next);
}

bool RecPolylineArray::Contents::takes(const PvGeVector3d* normal, const PvGeVector3d* extrusion,
                                       PvGiMarker baseMarker) const
{
    const auto same = [](const PvGeVector3d* a, const PvGeVector3d* b) { return a && b ? *a == *b : a == b; };
    return empty() ||
           (baseMarker == m_baseMarker && same(normal, pointerTo(m_normal)) && same(extrusion, pointerTo(m_extrusion)));
}

void RecPolylineArray::Contents::add(std::span<const PvGePoint3d> points, const PvGeVector3d* normal,
                                     const PvGeVector3d* extrusion, PvGiMarker baseMarker)
{
    if (empty()) {
        m_normal = copyOf(normal);
        m_extrusion = copyOf(extrusion);
        m_baseMarker = baseMarker;
    }
    m_vertices.insert(m_vertices.end(), points.begin(), points.end());
    m_counts.push_back(static_cast<int>(points.size()));
}

void RecPolylineArray::Contents::clear()
{
    m_vertices.clear();
    m_counts.clear();
    m_normal.reset();
    m_extrusion.reset();
    m_baseMarker = kPvGiNoMarker;
}

namespace {

/// Copies the values into a record's block at `at`, and answers where what follows them goes.
template <class T>
std::byte* keepAt(std::byte* at, std::span<const T> values)
{
    std::uninitialized_copy(values.begin(), values.end(), reinterpret_cast<T*>(at));
    return at + values.size_bytes();
}

std::byte* keepAt(std::byte* at, const PvGeVector3d* vector)
{
    return vector ? keepAt(at, std::span(vector, 1)) : at;
}

/// The values that keepAt laid at `at`.
template <class T>
const T* laidAt(const std::byte* at)
{
    return std::launder(reinterpret_cast<const T*>(at));
}

/// The vector laid at `at` when it was given, and where what followed it lies.
const PvGeVector3d* vectorLaidAt(const std::byte*& at, bool isGiven)
{
    if (!isGiven)
        return nullptr;
    const PvGeVector3d* vector = laidAt<PvGeVector3d>(at);
    at += sizeof(PvGeVector3d);
    return vector;
}

std::size_t bytesOfVectors(const PvGeVector3d* normal, const PvGeVector3d* extrusion)
{
    return (normal ? sizeof(PvGeVector3d) : 0) + (extrusion ? sizeof(PvGeVector3d) : 0);
}

} // namespace

std::unique_ptr<RecPolylineArray> RecPolylineArray::make(const Contents& run)
{
    // One polyline keeps no count.
    const std::span<const int> counts =
        run.m_counts.size() > 1 ? std::span<const int>(run.m_counts) : std::span<const int>();
    return makeOf(run.m_vertices, counts, pointerTo(run.m_normal), pointerTo(run.m_extrusion), run.m_baseMarker);
}

std::unique_ptr<RecPolylineArray> RecPolylineArray::make(std::span<const PvGePoint3d> points,
                                                         const PvGeVector3d* normal, const PvGeVector3d* extrusion,
                                                         PvGiMarker baseMarker)
{
    return makeOf(points, {}, normal, extrusion, baseMarker);
}

std::unique_ptr<RecPolylineArray> RecPolylineArray::makeOf(std::span<const PvGePoint3d> vertices,
                                                           std::span<const int> counts, const PvGeVector3d* normal,
                                                           const PvGeVector3d* extrusion, PvGiMarker baseMarker)
{
    return makeWith(bytesOfVectors(normal, extrusion) + vertices.size_bytes() + counts.size_bytes(), vertices, counts,
                    normal, extrusion, baseMarker);
}

RecPolylineArray::RecPolylineArray(std::span<const PvGePoint3d> vertices, std::span<const int> counts,
                                   const PvGeVector3d* normal, const PvGeVector3d* extrusion,
                                   PvGiMarker baseMarker) noexcept
    : m_vertexCount(static_cast<std::uint32_t>(vertices.size())),
      m_polylineCount(counts.empty() ? 1 : static_cast<std::uint32_t>(counts.size())), m_baseMarker(baseMarker),
      m_hasNormal(normal), m_hasExtrusion(extrusion)
{
    keepAt(keepAt(keepAt(keepAt(arrays(), normal), extrusion), vertices), counts);
}

void RecPolylineArray::play(PvGiConveyorGeometry& geometry, PvGiConveyorContext&) const
{
    const std::byte* at = arrays();
    const PvGeVector3d* normal = vectorLaidAt(at, m_hasNormal);
    const PvGeVector3d* extrusion = vectorLaidAt(at, m_hasExtrusion);
    std::span<const PvGePoint3d> rest(laidAt<PvGePoint3d>(at), m_vertexCount);
    if (m_polylineCount == 1) {
        geometry.polylineProc(rest, normal, extrusion, m_baseMarker);
        return;
    }
    const std::span<const int> counts(laidAt<int>(at + rest.size_bytes()), m_polylineCount);
    for (const int count : counts) {
        geometry.polylineProc(rest.first(static_cast<std::size_t>(count)), normal, extrusion, m_baseMarker);
        rest = rest.subspan(static_cast<std::size_t>(count));
    }
}

std::unique_ptr<RecPolygon> RecPolygon::make(std::span<const PvGePoint3d> points, const PvGeVector3d* normal,
                                             const PvGeVector3d* extrusion)
{
    return makeWith(bytesOfVectors(normal, extrusion) + points.size_bytes(), points, normal, extrusion);
}

RecPolygon::RecPolygon(std::span<const PvGePoint3d> points, const PvGeVector3d* normal,
                       const PvGeVector3d* extrusion) noexcept
    : m_vertexCount(static_cast<std::uint32_t>(points.size())), m_hasNormal(normal), m_hasExtrusion(extrusion)
{
    keepAt(keepAt(keepAt(arrays(), normal), extrusion), points);
}

void RecPolygon::play(PvGiConveyorGeometry& geometry, PvGiConveyorContext&) const
{
    const std::byte* at = arrays();
    const PvGeVector3d* normal = vectorLaidAt(at, m_hasNormal);
    const PvGeVector3d* extrusion = vectorLaidAt(at, m_hasExtrusion);
    geometry.polygonProc(std::span(laidAt<PvGePoint3d>(at), m_vertexCount), normal, extrusion);
}

void RecCircle::play(PvGiConveyorGeometry& geometry, PvGiConveyorContext&) const
{
    geometry.circleProc(m_center, m_radius, m_normal, extrusion());
}

void RecCircle3pt::play(PvGiConveyorGeometry& geometry, PvGiConveyorContext&) const
{
    geometry.circleProc(m_points[0], m_points[1], m_points[2], extrusion());
}

void RecCircularArc::play(PvGiConveyorGeometry& geometry, PvGiConveyorContext&) const
{
    geometry.circularArcProc(m_center, m_radius, m_normal, m_startVector, m_sweepAngle, m_type, extrusion());
}

void RecCircularArc3pt::play(PvGiConveyorGeometry& geometry, PvGiConveyorContext&) const
{
    geometry.circularArcProc(m_points[0], m_points[1], m_points[2], m_type, extrusion());
}

RecEllipArc::RecEllipArc(const PvGeEllipArc3d& arc, std::span<const PvGePoint3d> endPoints, PvGiArcType type,
                         const PvGeVector3d* extrusion)
    : RecExtruded(extrusion), m_arc(arc), m_type(type)
{
    if (endPoints.size() >= 2)
        m_endPoints = std::array{endPoints[0], endPoints[1]};
}

void RecEllipArc::play(PvGiConveyorGeometry& geometry, PvGiConveyorContext&) const
{
    geometry.ellipArcProc(m_arc,
                          m_endPoints ? std::span<const PvGePoint3d>(*m_endPoints) : std::span<const PvGePoint3d>(),
                          m_type, extrusion());
}

PvGiRecordedAttributes::PvGiRecordedAttributes(const PvGiEdgeAttributes* edges, const PvGiFaceAttributes* faces,
                                               const PvGiVertexAttributes* vertices)
{
    if (edges) {
        m_edges = {.colors = keep(m_edgeColors, edges->colors),
                   .trueColors = keep(m_edgeTrueColors, edges->trueColors),
                   .layers = keep(m_edgeLayers, edges->layers),
                   .linetypes = keep(m_edgeLinetypes, edges->linetypes),
                   .selectionMarkers = keep(m_edgeMarkers, edges->selectionMarkers),
                   .visibility = keep(m_edgeVisibility, edges->visibility)};
        m_hasEdges = !(m_edges.colors.empty() && m_edges.trueColors.empty() && m_edges.layers.empty() &&
                       m_edges.linetypes.empty() && m_edges.selectionMarkers.empty() && m_edges.visibility.empty());
    }
    if (faces) {
        m_faces = {.colors = keep(m_faceColors, faces->colors),
                   .trueColors = keep(m_faceTrueColors, faces->trueColors),
                   .layers = keep(m_faceLayers, faces->layers),
                   .selectionMarkers = keep(m_faceMarkers, faces->selectionMarkers),
                   .visibility = keep(m_faceVisibility, faces->visibility),
                   .normals = keep(m_faceNormals, faces->normals),
                   .materials = keep(m_faceMaterials, faces->materials),
                   .mappers = keep(m_faceMappers, faces->mappers),
                   .transparencies = keep(m_faceTransparencies, faces->transparencies)};
        m_hasFaces = !(m_faces.colors.empty() && m_faces.trueColors.empty() && m_faces.layers.empty() &&
                       m_faces.selectionMarkers.empty() && m_faces.visibility.empty() && m_faces.normals.empty() &&
                       m_faces.materials.empty() && m_faces.mappers.empty() && m_faces.transparencies.empty());
    }
    if (vertices) {
        m_vertices = {.normals = keep(m_vertexNormals, vertices->normals),
                      .orientation = vertices->orientation,
                      .trueColors = keep(m_vertexTrueColors, vertices->trueColors)};
        m_hasVertices = !(m_vertices.normals.empty() && m_vertices.trueColors.empty());
    }
}

RecMesh::RecMesh(const PvGiMesh& mesh)
    : m_rows(mesh.rows), m_columns(mesh.columns), m_vertices(mesh.vertices.begin(), mesh.vertices.end()),
      m_attributes(mesh.edgeData, mesh.faceData, mesh.vertexData)
{}

void RecMesh::play(PvGiConveyorGeometry& geometry, PvGiConveyorContext&) const
{
    geometry.meshProc({.rows = m_rows,
                       .columns = m_columns,
                       .vertices = m_vertices,
                       .edgeData = m_attributes.edges(),
                       .faceData = m_attributes.faces(),
                       .vertexData = m_attributes.vertices()});
}

RecShell::RecShell(const PvGiShell& shell)
    : m_vertices(shell.vertices.begin(), shell.vertices.end()),
      m_faceList(shell.faceList.begin(), shell.faceList.end()),
      m_attributes(shell.edgeData, shell.faceData, shell.vertexData)
{}

void RecShell::play(PvGiConveyorGeometry& geometry, PvGiConveyorContext&) const
{
    geometry.shellProc({.vertices = m_vertices,
                        .faceList = m_faceList,
                        .edgeData = m_attributes.edges(),
                        .faceData = m_attributes.faces(),
                        .vertexData = m_attributes.vertices()});
}

RecRasterImage::RecRasterImage(const PvGiPlacedImage& image)
    : m_origin(image.origin), m_u(image.u), m_v(image.v), m_image(image.image),
      m_boundary(image.boundary.begin(), image.boundary.end()), m_transparent(image.transparent),
      m_brightness(image.brightness), m_contrast(image.contrast), m_fade(image.fade)
{}

void RecRasterImage::play(PvGiConveyorGeometry& geometry, PvGiConveyorContext&) const
{
    geometry.rasterImageProc({.origin = m_origin,
                              .u = m_u,
                              .v = m_v,
                              .image = m_image.get(),
                              .boundary = m_boundary,
                              .transparent = m_transparent,
                              .brightness = m_brightness,
                              .contrast = m_contrast,
                              .fade = m_fade});
}

void RecMetafile::play(PvGiConveyorGeometry& geometry, PvGiConveyorContext&) const
{
    geometry.metafileProc({.origin = m_origin,
                           .u = m_u,
                           .v = m_v,
                           .metafile = m_metafile.get(),
                           .deviceAligned = m_deviceAligned,
                           .allowClipping = m_allowClipping});
}

void RecShellArray::Contents::clear()
{
    shells.clear();
    vertices.clear();
    faceLists.clear();
    normals.clear();
    bytes.clear();
    edgeVisibility.clear();
    glyphFaces.clear();
    triangles.clear();
}

bool RecShellArray::Contents::add(const PvGiShell& shell, std::span<const std::uint8_t> vertexKinds)
{
    if (shell.vertexData)
        return false;
    std::span<const PvGiVisibility> edges;
    if (const PvGiEdgeAttributes* edgeData = shell.edgeData) {
        if (!edgeData->colors.empty() || !edgeData->trueColors.empty() || !edgeData->layers.empty() ||
            !edgeData->linetypes.empty() || !edgeData->selectionMarkers.empty())
            return false;
        edges = edgeData->visibility;
    }
    std::span<const PvGeVector3d> faceNormals;
    if (const PvGiFaceAttributes* faces = shell.faceData) {
        if (!faces->colors.empty() || !faces->trueColors.empty() || !faces->layers.empty() ||
            !faces->selectionMarkers.empty() || !faces->visibility.empty() || !faces->materials.empty() ||
            !faces->mappers.empty() || !faces->transparencies.empty())
            return false;
        faceNormals = faces->normals;
    }
    shells.push_back(
        {shell.vertices.size(), shell.faceList.size(), faceNormals.size(), vertexKinds.size(), edges.size()});
    vertices.insert(vertices.end(), shell.vertices.begin(), shell.vertices.end());
    faceLists.insert(faceLists.end(), shell.faceList.begin(), shell.faceList.end());
    normals.insert(normals.end(), faceNormals.begin(), faceNormals.end());
    bytes.insert(bytes.end(), vertexKinds.begin(), vertexKinds.end());
    edgeVisibility.insert(edgeVisibility.end(), edges.begin(), edges.end());
    return true;
}

bool RecShellArray::Contents::add(const PvGiShell& outline, const PvGiGlyphTriangles& cut)
{
    if (!add(outline))
        return false;
    Shell& glyph = shells.back();
    glyph.glyphFaceCount = cut.faces.size();
    glyph.triangleCount = cut.triangles.size();
    glyphFaces.insert(glyphFaces.end(), cut.faces.begin(), cut.faces.end());
    triangles.insert(triangles.end(), cut.triangles.begin(), cut.triangles.end());
    return true;
}

namespace {

/// How the vertices that arrive in `mode` go into the world, as the viewport says while they are recorded.
std::optional<PvGeMatrix3d> arrivedToWorld(PvGiExtentsMode mode, const PvGiViewport& viewport)
{
    switch (mode) {
    case PvGiExtentsMode::Model: return viewport.getEyeToWorldTransform() * viewport.getModelToEyeTransform();
    case PvGiExtentsMode::World: return PvGeMatrix3d();
    case PvGiExtentsMode::Eye: return viewport.getEyeToWorldTransform();
    case PvGiExtentsMode::Device:
        if (const std::optional<PvGeMatrix3d> worldToDevice = viewport.getWorldToDeviceTransform())
            return worldToDevice->tryInverse();
        return std::nullopt;
    case PvGiExtentsMode::None: return std::nullopt;
    }
    return std::nullopt;
}

bool isFinite(const PvGePoint3d& point)
{
    return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
}

} // namespace

RecShellArray::RecShellArray(const Contents& contents, PvGiExtentsMode mode, const PvGiConveyorContext* context)
    : m_contents(contents), m_extents(PvGePoint3d(1e20, 1e20, 1e20), PvGePoint3d(-1e20, -1e20, -1e20))
{
    if (mode == PvGiExtentsMode::None || !context)
        return;
    const std::optional<PvGeMatrix3d> toWorld = arrivedToWorld(mode, context->viewport());
    if (!toWorld)
        return;
    m_arrivedToWorld = *toWorld;
    for (const PvGePoint3d& vertex : m_contents.vertices)
        m_extents.addPoint(vertex);
}

PvGeExtents3d RecShellArray::worldExtents() const
{
    PvGeExtents3d inWorld = m_extents;
    inWorld.transformBy(m_arrivedToWorld);
    return inWorld;
}

std::optional<RecShellArray::PlayedBox> RecShellArray::playedBox(const PvGiConveyorContext& context) const
{
    if (!m_extents.isValidExtents())
        return std::nullopt;
    const PvGiViewport& viewport = context.viewport();
    const std::optional<PvGeMatrix3d> worldToDevice = viewport.getWorldToDeviceTransform();
    if (!worldToDevice)
        return std::nullopt;
    const PvGeMatrix3d placement = context.playbackPlacement();
    if (placement.isIdentity())
        return PlayedBox{.box = m_extents, .toDevice = *worldToDevice * placement * m_arrivedToWorld};
    // Placed, the run may turn against the eye that it plays in: the box is that of its vertices as they lie there,
    // the one that the run would have recorded there, and its quad goes back to where the vertices arrived, for the
    // stages after the recording to place.
    const PvGeMatrix3d arrivedToEye = viewport.getWorldToEyeTransform() * placement * m_arrivedToWorld;
    const std::optional<PvGeMatrix3d> eyeToArrived = arrivedToEye.tryInverse();
    if (!eyeToArrived)
        return std::nullopt;
    PvGeExtents3d placed(PvGePoint3d(1e20, 1e20, 1e20), PvGePoint3d(-1e20, -1e20, -1e20));
    for (const PvGePoint3d& vertex : m_contents.vertices)
        placed.addPoint(arrivedToEye * vertex);
    return PlayedBox{.box = placed,
                     .toArrived = *eyeToArrived,
                     .toDevice = *worldToDevice * viewport.getEyeToWorldTransform(),
                     .isPlaced = true};
}

/// A box that reaches behind the eye of a perspective has no extent on the device: it plays whole.
bool RecShellArray::isTooSmallOnDevice(const PlayedBox& played)
{
    const PvGeMatrix3d& toDevice = played.toDevice;
    const PvGePoint3d lo = played.box.minPoint(), hi = played.box.maxPoint();
    PvGeExtents3d onDevice;
    for (const double x : {lo.x, hi.x}) {
        for (const double y : {lo.y, hi.y}) {
            for (const double z : {lo.z, hi.z}) {
                const double w = toDevice(3, 0) * x + toDevice(3, 1) * y + toDevice(3, 2) * z + toDevice(3, 3);
                const PvGePoint3d corner = toDevice * PvGePoint3d(x, y, z);
                if (!(w > 0.0) || !isFinite(corner))
                    return false;
                onDevice.addPoint(corner);
            }
        }
    }
    const PvGeVector3d size = onDevice.maxPoint() - onDevice.minPoint();
    return size.x < kMinDeviceSize || size.y < kMinDeviceSize;
}

void RecShellArray::play(PvGiConveyorGeometry& geometry, PvGiConveyorContext& context) const
{
    if (const std::optional<PlayedBox> played = playedBox(context); played && isTooSmallOnDevice(*played)) {
        // Too small to tell apart: one quad of the box, in the space the shells arrived in, which the stages after
        // the recording place and project as they do the shells.
        const PvGePoint3d lo = played->box.minPoint(), hi = played->box.maxPoint();
        std::array corners{PvGePoint3d(lo.x, lo.y, lo.z), PvGePoint3d(lo.x, hi.y, lo.z), PvGePoint3d(hi.x, hi.y, hi.z),
                           PvGePoint3d(hi.x, lo.y, hi.z)};
        if (played->isPlaced) {
            for (PvGePoint3d& corner : corners)
                corner = played->toArrived * corner;
        }
        static constexpr std::array<std::int32_t, 5> kQuad{4, 0, 1, 2, 3};
        geometry.shellProc({.vertices = corners, .faceList = kQuad});
        return;
    }
    std::span<const PvGePoint3d> vertices = m_contents.vertices;
    std::span<const std::int32_t> faceLists = m_contents.faceLists;
    std::span<const PvGeVector3d> normals = m_contents.normals;
    std::span<const std::uint8_t> bytes = m_contents.bytes;
    std::span<const PvGiVisibility> visibility = m_contents.edgeVisibility;
    std::span<const PvGiGlyphTriangles::Face> glyphFaces = m_contents.glyphFaces;
    std::span<const std::array<std::int32_t, 3>> triangles = m_contents.triangles;
    for (const Shell& shell : m_contents.shells) {
        PvGiFaceAttributes faces;
        faces.normals = normals.first(shell.normalCount);
        const PvGiEdgeAttributes edges{.visibility = visibility.first(shell.edgeCount)};
        const PvGiShell played{.vertices = vertices.first(shell.vertexCount),
                               .faceList = faceLists.first(shell.faceListSize),
                               .edgeData = shell.edgeCount != 0 ? &edges : nullptr,
                               .faceData = &faces};
        if (shell.byteCount != 0)
            geometry.ttfPolyDrawProc(played, bytes.first(shell.byteCount));
        else if (shell.glyphFaceCount != 0)
            geometry.glyphProc(played, {.faces = glyphFaces.first(shell.glyphFaceCount),
                                        .triangles = triangles.first(shell.triangleCount)});
        else
            geometry.shellProc(played);
        vertices = vertices.subspan(shell.vertexCount);
        faceLists = faceLists.subspan(shell.faceListSize);
        normals = normals.subspan(shell.normalCount);
        bytes = bytes.subspan(shell.byteCount);
        visibility = visibility.subspan(shell.edgeCount);
        glyphFaces = glyphFaces.subspan(shell.glyphFaceCount);
        triangles = triangles.subspan(shell.triangleCount);
    }
}
