#include "kernel/gi/conveyor/PvGiGeometryRecorder.h"

#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/curves/PvGeEllipArc3d.h"
#include "kernel/geometry/splines/PvGeNurbCurve3d.h"
#include "kernel/gi/traits/PvGiMapper.h"
#include "kernel/runtime/PvError.h"

#include <type_traits>

namespace {

enum class Opcode : std::uint32_t {
    Circle = 1,
    CircleThroughPoints = 2,
    Arc = 3,
    ArcThroughPoints = 4,
    Polyline = 5,
    Polygon = 7,
    Mesh = 8,
    Shell = 9,
    Text = 11,
    Shape = 12,
    Nurbs = 13,
    EllipArc = 14,
    RasterImage = 15,
    Metafile = 16,
    Xline = 17,
    Ray = 18,
};

template <class T>
concept Plain = std::is_trivially_copyable_v<T>;

template <Plain T>
std::span<const std::uint8_t> bytesOf(std::span<const T> items)
{
    return {reinterpret_cast<const std::uint8_t*>(items.data()), items.size_bytes()};
}

template <Plain T>
std::span<std::uint8_t> writableBytesOf(std::span<T> items)
{
    return {reinterpret_cast<std::uint8_t*>(items.data()), items.size_bytes()};
}

/// A thickness of no length is none.
const PvGeVector3d* realExtrusion(const PvGeVector3d* extrusion)
{
    return extrusion && !extrusion->isZeroLength(PvGeGlobals::zeroTolerance) ? extrusion : nullptr;
}

} // namespace

/// Writes values as their bytes, and arrays as their length and their bytes.
class PvGiGeometryRecorder::Writer
{
public:
    Writer(PvStreamBuf& stream, Opcode opcode) : m_stream(stream) { value(opcode); }

    template <Plain T>
    Writer& value(const T& value)
    {
        m_stream.putBytes(bytesOf(std::span(&value, 1)));
        return *this;
    }

    template <Plain T>
    Writer& items(std::span<const T> items)
    {
        value(static_cast<std::uint64_t>(items.size()));
        m_stream.putBytes(bytesOf(items));
        return *this;
    }

    Writer& optional(const PvGeVector3d* vector)
    {
        value(vector != nullptr);
        return vector ? value(*vector) : *this;
    }

    Writer& attributes(const PvGiEdgeAttributes* edges)
    {
        value(edges != nullptr);
        if (edges)
            items(edges->colors)
                .items(edges->trueColors)
                .items(edges->layers)
                .items(edges->linetypes)
                .items(edges->selectionMarkers)
                .items(edges->visibility);
        return *this;
    }

    Writer& attributes(const PvGiFaceAttributes* faces)
    {
        value(faces != nullptr);
        if (faces)
            items(faces->colors)
                .items(faces->trueColors)
                .items(faces->layers)
                .items(faces->selectionMarkers)
                .items(faces->visibility)
                .items(faces->normals)
                .items(faces->materials)
                .items(faces->mappers)
                .items(faces->transparencies);
        return *this;
    }

    Writer& attributes(const PvGiVertexAttributes* vertices)
    {
        value(vertices != nullptr);
        if (vertices)
            items(vertices->normals).value(vertices->orientation).items(vertices->trueColors);
        return *this;
    }

private:
    PvStreamBuf& m_stream;
};

/// Reads what a Writer wrote. Each array is read into storage of its own, which lasts until the next record.
class PvGiGeometryReplayer::Reader
{
public:
    explicit Reader(PvStreamBuf& stream) : m_stream(stream) {}

    template <Plain T>
    T value()
    {
        T value;
        m_stream.getBytes(writableBytesOf(std::span(&value, 1)));
        return value;
    }

    /// A length that the stream cannot hold is an end of file, and sizes nothing.
    template <Plain T>
    std::span<const T> items(PvArray<T>& storage)
    {
        const auto count = value<std::uint64_t>();
        if (count > m_stream.remaining() / sizeof(T))
            throw PvError(PvResult::UnexpectedEndOfFile);
        storage.resize(count);
        m_stream.getBytes(writableBytesOf(std::span(storage)));
        return storage;
    }

    template <Plain T>
    std::span<const T> items()
    {
        return items(storage<T>());
    }

    const PvGeVector3d* optional(PvGeVector3d& storage)
    {
        if (!value<bool>())
            return nullptr;
        storage = value<PvGeVector3d>();
        return &storage;
    }

    const PvGiEdgeAttributes* edgeAttributes()
    {
        if (!value<bool>())
            return nullptr;
        m_edges.colors = items(m_colors[0]);
        m_edges.trueColors = items(m_trueColors[0]);
        m_edges.layers = items(m_layers[0]);
        m_edges.linetypes = items(m_linetypes);
        m_edges.selectionMarkers = items(m_markers[0]);
        m_edges.visibility = items(m_visibility[0]);
        return &m_edges;
    }

    const PvGiFaceAttributes* faceAttributes()
    {
        if (!value<bool>())
            return nullptr;
        m_faces.colors = items(m_colors[1]);
        m_faces.trueColors = items(m_trueColors[1]);
        m_faces.layers = items(m_layers[1]);
        m_faces.selectionMarkers = items(m_markers[1]);
        m_faces.visibility = items(m_visibility[1]);
        m_faces.normals = items(m_normals[0]);
        m_faces.materials = items(m_materials);
        m_faces.mappers = items(m_mappers);
        m_faces.transparencies = items(m_transparencies);
        return &m_faces;
    }

    const PvGiVertexAttributes* vertexAttributes()
    {
        if (!value<bool>())
            return nullptr;
        m_vertices.normals = items(m_normals[1]);
        m_vertices.orientation = value<PvGiOrientation>();
        m_vertices.trueColors = items(m_trueColors[2]);
        return &m_vertices;
    }

private:
    template <class T>
    PvArray<T>& storage()
    {
        if constexpr (std::is_same_v<T, PvGePoint3d>)
            return m_points;
        else if constexpr (std::is_same_v<T, PvGePoint2d>)
            return m_points2d;
        else if constexpr (std::is_same_v<T, std::int32_t>)
            return m_indices;
        else if constexpr (std::is_same_v<T, double>)
            return m_doubles;
        else
            return m_characters;
    }

    PvStreamBuf& m_stream;
    PvArray<PvGePoint3d> m_points;
    PvArray<PvGePoint2d> m_points2d;
    PvArray<std::int32_t> m_indices;
    PvArray<double> m_doubles;
    PvArray<char16_t> m_characters;

    PvGiEdgeAttributes m_edges;
    PvGiFaceAttributes m_faces;
    PvGiVertexAttributes m_vertices;
    // One of each for edges, faces and vertices, as far as they have the attribute.
    PvArray<std::uint16_t> m_colors[2];
    PvArray<PvCmEntityColor> m_trueColors[3];
    PvArray<PvDbStub*> m_layers[2];
    PvArray<PvDbStub*> m_linetypes;
    PvArray<PvGiMarker> m_markers[2];
    PvArray<PvGiVisibility> m_visibility[2];
    PvArray<PvGeVector3d> m_normals[2];
    PvArray<PvDbStub*> m_materials;
    PvArray<PvGiMapper> m_mappers;
    PvArray<PvCmTransparency> m_transparencies;
};

void PvGiGeometryRecorder::polylineProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal,
                                        const PvGeVector3d* extrusion, PvGiMarker baseMarker)
{
    Writer(m_stream, Opcode::Polyline)
        .items(points)
        .optional(normal)
        .optional(realExtrusion(extrusion))
        .value(baseMarker);
}

void PvGiGeometryRecorder::polygonProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal,
                                       const PvGeVector3d* extrusion)
{
    Writer(m_stream, Opcode::Polygon).items(points).optional(normal).optional(realExtrusion(extrusion));
}

void PvGiGeometryRecorder::xlineProc(const PvGePoint3d& base, const PvGeVector3d& direction)
{
    Writer(m_stream, Opcode::Xline).value(base).value(direction);
}

void PvGiGeometryRecorder::rayProc(const PvGePoint3d& base, const PvGeVector3d& direction)
{
    Writer(m_stream, Opcode::Ray).value(base).value(direction);
}

void PvGiGeometryRecorder::circleProc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                                      const PvGeVector3d* extrusion)
{
    Writer(m_stream, Opcode::Circle).value(center).value(radius).value(normal).optional(realExtrusion(extrusion));
}

void PvGiGeometryRecorder::circleProc(const PvGePoint3d& first, const PvGePoint3d& second, const PvGePoint3d& third,
                                      const PvGeVector3d* extrusion)
{
    Writer(m_stream, Opcode::CircleThroughPoints)
        .value(first)
        .value(second)
        .value(third)
        .optional(realExtrusion(extrusion));
}

void PvGiGeometryRecorder::circularArcProc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                                           const PvGeVector3d& startVector, double sweepAngle, PvGiArcType type,
                                           const PvGeVector3d* extrusion)
{
    Writer(m_stream, Opcode::Arc)
        .value(center)
        .value(radius)
        .value(normal)
        .value(startVector)
        .value(sweepAngle)
        .value(type)
        .optional(realExtrusion(extrusion));
}

void PvGiGeometryRecorder::circularArcProc(const PvGePoint3d& start, const PvGePoint3d& through, const PvGePoint3d& end,
                                           PvGiArcType type, const PvGeVector3d* extrusion)
{
    Writer(m_stream, Opcode::ArcThroughPoints)
        .value(start)
        .value(through)
        .value(end)
        .value(type)
        .optional(realExtrusion(extrusion));
}

void PvGiGeometryRecorder::ellipArcProc(const PvGeEllipArc3d& arc, std::span<const PvGePoint3d> endPoints,
                                        PvGiArcType type, const PvGeVector3d* extrusion)
{
    Writer(m_stream, Opcode::EllipArc)
        .value(arc.center())
        .value(arc.majorAxis())
        .value(arc.minorAxis())
        .value(arc.majorRadius())
        .value(arc.minorRadius())
        .value(arc.startAng())
        .value(arc.endAng())
        .items(endPoints)
        .value(type)
        .optional(realExtrusion(extrusion));
}

/// A curve given by its fit points is recorded as the curve that interpolates them.
void PvGiGeometryRecorder::nurbsProc(const PvGeNurbCurve3d& curve)
{
    const PvGeNurbDefinition& definition = curve.getDefinitionData();
    Writer(m_stream, Opcode::Nurbs)
        .value(definition.degree)
        .items(definition.knots.values())
        .items(std::span<const PvGePoint3d>(definition.controlPoints))
        .items(std::span<const double>(definition.weights));
}

void PvGiGeometryRecorder::meshProc(const PvGiMesh& mesh)
{
    Writer(m_stream, Opcode::Mesh)
        .value(mesh.rows)
        .value(mesh.columns)
        .items(mesh.vertices)
        .attributes(mesh.edgeData)
        .attributes(mesh.faceData)
        .attributes(mesh.vertexData);
}

void PvGiGeometryRecorder::shellProc(const PvGiShell& shell)
{
    Writer(m_stream, Opcode::Shell)
        .items(shell.vertices)
        .items(shell.faceList)
        .attributes(shell.edgeData)
        .attributes(shell.faceData)
        .attributes(shell.vertexData);
}

void PvGiGeometryRecorder::textProc(const PvGiText& text)
{
    Writer(m_stream, Opcode::Text)
        .value(text.position)
        .value(text.u)
        .value(text.v)
        .items(std::span<const char16_t>(text.characters))
        .value(text.raw)
        .value(text.style)
        .optional(realExtrusion(text.extrusion))
        .value(text.extents != nullptr)
        .value(text.extents ? *text.extents : PvGeExtents3d());
}

void PvGiGeometryRecorder::shapeProc(const PvGiShape& shape)
{
    Writer(m_stream, Opcode::Shape)
        .value(shape.position)
        .value(shape.u)
        .value(shape.v)
        .value(shape.number)
        .value(shape.style)
        .optional(realExtrusion(shape.extrusion));
}

void PvGiGeometryRecorder::rasterImageProc(const PvGiPlacedImage& image)
{
    Writer(m_stream, Opcode::RasterImage)
        .value(image.origin)
        .value(image.u)
        .value(image.v)
        .value(image.image)
        .items(image.boundary)
        .value(image.transparent)
        .value(image.brightness)
        .value(image.contrast)
        .value(image.fade);
}

void PvGiGeometryRecorder::metafileProc(const PvGiPlacedMetafile& metafile)
{
    Writer(m_stream, Opcode::Metafile)
        .value(metafile.origin)
        .value(metafile.u)
        .value(metafile.v)
        .value(metafile.metafile)
        .value(metafile.deviceAligned)
        .value(metafile.allowClipping);
}

void PvGiGeometryReplayer::play(std::uint64_t end)
{
    Reader in(m_stream);
    PvGeVector3d normal;
    PvGeVector3d extrusion;
    PvGiConveyorGeometry& out = m_destination;
    while (m_stream.tell() < end) {
        switch (in.value<Opcode>()) {
        case Opcode::Polyline: {
            const std::span points = in.items<PvGePoint3d>();
            const PvGeVector3d* const normalOrNull = in.optional(normal);
            const PvGeVector3d* const extrusionOrNull = in.optional(extrusion);
            out.polylineProc(points, normalOrNull, extrusionOrNull, in.value<PvGiMarker>());
            break;
        }
        case Opcode::Polygon: {
            const std::span points = in.items<PvGePoint3d>();
            const PvGeVector3d* const normalOrNull = in.optional(normal);
            out.polygonProc(points, normalOrNull, in.optional(extrusion));
            break;
        }
        case Opcode::Xline: {
            const auto base = in.value<PvGePoint3d>();
            out.xlineProc(base, in.value<PvGeVector3d>());
            break;
        }
        case Opcode::Ray: {
            const auto base = in.value<PvGePoint3d>();
            out.rayProc(base, in.value<PvGeVector3d>());
            break;
        }
        case Opcode::Circle: {
            const auto center = in.value<PvGePoint3d>();
            const auto radius = in.value<double>();
            const auto axis = in.value<PvGeVector3d>();
            out.circleProc(center, radius, axis, in.optional(extrusion));
            break;
        }
        case Opcode::CircleThroughPoints: {
            const auto first = in.value<PvGePoint3d>();
            const auto second = in.value<PvGePoint3d>();
            const auto third = in.value<PvGePoint3d>();
            out.circleProc(first, second, third, in.optional(extrusion));
            break;
        }
        case Opcode::Arc: {
            const auto center = in.value<PvGePoint3d>();
            const auto radius = in.value<double>();
            const auto axis = in.value<PvGeVector3d>();
            const auto startVector = in.value<PvGeVector3d>();
            const auto sweep = in.value<double>();
            const auto type = in.value<PvGiArcType>();
            out.circularArcProc(center, radius, axis, startVector, sweep, type, in.optional(extrusion));
            break;
        }
        case Opcode::ArcThroughPoints: {
            const auto start = in.value<PvGePoint3d>();
            const auto through = in.value<PvGePoint3d>();
            const auto arcEnd = in.value<PvGePoint3d>();
            const auto type = in.value<PvGiArcType>();
            out.circularArcProc(start, through, arcEnd, type, in.optional(extrusion));
            break;
        }
        case Opcode::EllipArc: {
            const auto center = in.value<PvGePoint3d>();
            const auto majorAxis = in.value<PvGeVector3d>();
            const auto minorAxis = in.value<PvGeVector3d>();
            const auto majorRadius = in.value<double>();
            const auto minorRadius = in.value<double>();
            const auto startAngle = in.value<double>();
            const auto endAngle = in.value<double>();
            const PvGeEllipArc3d arc(center, majorAxis, minorAxis, majorRadius, minorRadius, startAngle, endAngle);
            const std::span endPoints = in.items<PvGePoint3d>();
            const auto type = in.value<PvGiArcType>();
            out.ellipArcProc(arc, endPoints, type, in.optional(extrusion));
            break;
        }
        case Opcode::Nurbs: {
            const int degree = in.value<int>();
            const PvGeKnotVector knots(in.items<double>());
            const PvArray<PvGePoint3d> controlPoints(in.items<PvGePoint3d>());
            out.nurbsProc(PvGeNurbCurve3d(degree, knots, controlPoints, in.items<double>()));
            break;
        }
        case Opcode::Mesh: {
            PvGiMesh mesh{.rows = in.value<std::int32_t>(), .columns = in.value<std::int32_t>()};
            mesh.vertices = in.items<PvGePoint3d>();
            mesh.edgeData = in.edgeAttributes();
            mesh.faceData = in.faceAttributes();
            mesh.vertexData = in.vertexAttributes();
            out.meshProc(mesh);
            break;
        }
        case Opcode::Shell: {
            PvGiShell shell{.vertices = in.items<PvGePoint3d>(), .faceList = in.items<std::int32_t>()};
            shell.edgeData = in.edgeAttributes();
            shell.faceData = in.faceAttributes();
            shell.vertexData = in.vertexAttributes();
            out.shellProc(shell);
            break;
        }
        case Opcode::Text: {
            PvGiText text{.position = in.value<PvGePoint3d>(), .u = in.value<PvGeVector3d>()};
            text.v = in.value<PvGeVector3d>();
            const std::span characters = in.items<char16_t>();
            text.characters = PvStringView(characters.data(), characters.size());
            text.raw = in.value<bool>();
            text.style = in.value<const PvGiTextStyle*>();
            text.extrusion = in.optional(extrusion);
            const bool hasExtents = in.value<bool>();
            const auto extents = in.value<PvGeExtents3d>();
            text.extents = hasExtents ? &extents : nullptr;
            out.textProc(text);
            break;
        }
        case Opcode::Shape: {
            PvGiShape shape{.position = in.value<PvGePoint3d>(), .u = in.value<PvGeVector3d>()};
            shape.v = in.value<PvGeVector3d>();
            shape.number = in.value<std::uint16_t>();
            shape.style = in.value<const PvGiTextStyle*>();
            shape.extrusion = in.optional(extrusion);
            out.shapeProc(shape);
            break;
        }
        case Opcode::RasterImage: {
            PvGiPlacedImage image{.origin = in.value<PvGePoint3d>(), .u = in.value<PvGeVector3d>()};
            image.v = in.value<PvGeVector3d>();
            image.image = in.value<const PvGiRasterImage*>();
            image.boundary = in.items<PvGePoint2d>();
            image.transparent = in.value<bool>();
            image.brightness = in.value<double>();
            image.contrast = in.value<double>();
            image.fade = in.value<double>();
            out.rasterImageProc(image);
            break;
        }
        case Opcode::Metafile: {
            PvGiPlacedMetafile metafile{.origin = in.value<PvGePoint3d>(), .u = in.value<PvGeVector3d>()};
            metafile.v = in.value<PvGeVector3d>();
            metafile.metafile = in.value<const PvGiMetafile*>();
            metafile.deviceAligned = in.value<bool>();
            metafile.allowClipping = in.value<bool>();
            out.metafileProc(metafile);
            break;
        }
        default: throw PvError(PvResult::InvalidInput);
        }
    }
}
