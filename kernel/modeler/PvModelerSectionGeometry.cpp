// The cut of a model by a section's plane, made from the meshes of the model's faces.
#include "kernel/db/entities/hatch/PvDbHatch.h"
#include "kernel/db/entities/meshes/PvDbPolyFaceMesh.h"
#include "kernel/db/entities/meshes/PvDbSubDMesh.h"
#include "kernel/db/entities/polylines/PvDb3dPolyline.h"
#include "kernel/db/entities/sections/PvDbSection.h"
#include "kernel/db/entities/solids/PvDbModelerEntity.h"
#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/modeler/PvMeshSection.h"
#include "kernel/modeler/PvModelerGeometryImpl.h"
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/render/wrRenderBrep.h"
#include "kernel/modeler/render/wrRenderCache.h"
#include "kernel/runtime/PvError.h"

#include <algorithm>
#include <new>
#include <unordered_map>
#include <unordered_set>

namespace {

/// Ends of cut lines nearer than this share a point, in parts of the size of the model.
constexpr double kRelativeTolerance = 1e-9;
/// Ends of the cut lines of two faces nearer than this are joined, in parts of the size of the model: more than the
/// faces' meshes part along their edges, under the mesher's angle of 15 degrees.
constexpr double kRelativeGap = 0.02;
/// A polyface mesh numbers its vertices in 16 bits: a part of more triangles is split into meshes of this many.
constexpr std::size_t kTrianglesPerMesh = 10000;

void appendOutlines(std::span<const PvMeshSectionLoop> loops, PvArray<PvDbEntityPtr>& outlines)
{
    for (const PvMeshSectionLoop& loop : loops) {
        const auto polyline = pvCreate<PvDb3dPolyline>();
        for (const PvGePoint3d& point : loop.points)
            polyline->appendVertexAt(point);
        polyline->setClosed(loop.isClosed);
        outlines.push_back(polyline);
    }
}

/// The closed loops as the loops of a solid hatch in the plane, which fills what an odd number of them enclose.
PvDbEntityPtr fillOf(std::span<const PvMeshSectionLoop> loops, const PvGePoint3d& origin, const PvGeVector3d& normal)
{
    const auto hatch = pvCreate<PvDbHatch>();
    hatch->setNormal(normal);
    const PvGeMatrix3d toPlane = PvGeMatrix3d::worldToPlane(normal);
    hatch->setElevation((toPlane * origin).z);
    hatch->setPattern(PvDbHatch::HatchPatternType::kPreDefined, u"SOLID");
    PvArray<PvGePoint2d> flat;
    for (const PvMeshSectionLoop& loop : loops) {
        if (!loop.isClosed)
            continue;
        flat.clear();
        for (const PvGePoint3d& point : loop.points) {
            const PvGePoint3d onPlane = toPlane * point;
            flat.emplace_back(onPlane.x, onPlane.y);
        }
        hatch->appendLoop(PvHatchLoopType::kPolyline, flat);
    }
    return hatch->numLoops() == 0 ? nullptr : hatch;
}

/// Each triangle as a face of its own three vertices; an edge that is not plainly visible (one inside a curved face,
/// which its silhouette may show) is hidden: its vertex number is negative.
PvArray<PvDbEntityPtr> meshesOf(const PvMeshSectionPart& part)
{
    PvArray<PvDbEntityPtr> meshes;
    for (std::size_t first = 0; first < part.triangleCount(); first += kTrianglesPerMesh) {
        const std::size_t count = std::min(kTrianglesPerMesh, part.triangleCount() - first);
        const auto mesh = pvCreate<PvDbPolyFaceMesh>();
        for (std::size_t corner = 3 * first; corner < 3 * (first + count); ++corner)
            mesh->appendVertexAt(part.vertices[corner]);
        for (std::size_t triangle = 0; triangle < count; ++triangle) {
            const auto face = pvCreate<PvDbFaceRecord>();
            for (std::size_t i = 0; i < 3; ++i) {
                const auto number = static_cast<std::int16_t>(3 * triangle + i + 1);
                const bool isVisible = part.edgeVisibility[3 * (first + triangle) + i] == PvGiVisibility::Visible;
                face->setVertexAt(i, isVisible ? number : static_cast<std::int16_t>(-number));
            }
            mesh->appendFaceRecord(face.get());
        }
        meshes.push_back(mesh);
    }
    return meshes;
}

/// The triangles that a section cuts, in meshes of their own, with the size of their box.
class SectionMeshes
{
public:
    /// The meshes of a model's faces, placed where the model lies.
    static SectionMeshes ofModel(const ACIS::File& model)
    {
        SectionMeshes meshes;
        wrRenderCache cache;
        wrRenderBrep(wrMeshSettings(), &cache).draw(model, nullptr);
        for (const wrRenderCacheElement& element : cache.elements()) {
            // A flat face has one normal, a curved one a normal at each vertex.
            Mesh& mesh = meshes.m_meshes.emplace_back(Mesh{.vertices = element.vertices,
                                                           .triangles = element.triangles,
                                                           .edges = element.edgeVisibility,
                                                           .normals = element.vertexNormals});
            if (mesh.normals.empty() && !element.triangleNormals.empty())
                mesh.normals.push_back(element.triangleNormals.front());
            for (PvGePoint3d& vertex : mesh.vertices)
                vertex = cache.transform() * vertex;
            for (PvGeVector3d& normal : mesh.normals)
                normal = cache.transform() * normal;
        }
        return meshes;
    }

    /// A face list of a corner count and that many vertex indices a face, each face a fan of triangles whose edges
    /// inside the face are invisible. `isVisible` tells of the edge from a vertex to another.
    template <typename EdgeVisible>
    static SectionMeshes ofFaces(std::span<const PvGePoint3d> vertices, std::span<const std::int32_t> faceList,
                                 EdgeVisible&& isVisible)
    {
        SectionMeshes meshes;
        Mesh& mesh = meshes.m_meshes.emplace_back();
        mesh.vertices.assign(vertices.begin(), vertices.end());
        const auto edge = [&](std::int32_t from, std::int32_t to) {
            return isVisible(from, to) ? PvGiVisibility::Visible : PvGiVisibility::Invisible;
        };
        for (std::size_t at = 0; at < faceList.size();) {
            const auto count = static_cast<std::size_t>(std::max(faceList[at], 0));
            const std::span<const std::int32_t> corners =
                faceList.subspan(at + 1, std::min(count, faceList.size() - at - 1));
            at += 1 + corners.size();
            for (std::size_t k = 1; k + 1 < corners.size(); ++k) {
                mesh.triangles.insert(mesh.triangles.end(), {corners[0], corners[k], corners[k + 1]});
                mesh.edges.insert(mesh.edges.end(), {k == 1 ? edge(corners[0], corners[1]) : PvGiVisibility::Invisible,
                                                     edge(corners[k], corners[k + 1]),
                                                     k + 2 == corners.size() ? edge(corners[k + 1], corners[0])
                                                                             : PvGiVisibility::Invisible});
            }
        }
        return meshes;
    }

    PvArray<PvMeshSectionInput> inputs() const
    {
        PvArray<PvMeshSectionInput> inputs;
        for (const Mesh& mesh : m_meshes)
            inputs.push_back({mesh.vertices, mesh.triangles, mesh.edges, mesh.normals});
        return inputs;
    }

    PvGeExtents3d extents() const
    {
        PvGeExtents3d extents;
        for (const Mesh& mesh : m_meshes)
            extents.addPoints(mesh.vertices);
        return extents;
    }

private:
    struct Mesh {
        PvArray<PvGePoint3d> vertices;
        PvArray<std::int32_t> triangles;
        PvArray<PvGiVisibility> edges;
        PvArray<PvGeVector3d> normals;
    };
    PvArray<Mesh> m_meshes;
};

/// A subdivision mesh as it is drawn, which shows the edges that lie on those of its control mesh.
SectionMeshes meshesOfSubD(const PvDbSubDMesh& subD)
{
    const PvDbSubDMeshData mesh = subD.smoothedMesh();
    const bool showsAll = mesh.edges.ids.size() != mesh.edges.size();
    std::unordered_set<std::uint64_t> shown;
    const auto key = [](std::int32_t a, std::int32_t b) {
        return std::uint64_t{static_cast<std::uint32_t>(std::min(a, b))} << 32 |
               static_cast<std::uint32_t>(std::max(a, b));
    };
    for (std::size_t i = 0; !showsAll && i < mesh.edges.size(); ++i) {
        if (mesh.edges.ids[i] != 0)
            shown.insert(key(mesh.edges.vertices[2 * i], mesh.edges.vertices[2 * i + 1]));
    }
    return SectionMeshes::ofFaces(mesh.vertices, mesh.faceList, [&](std::int32_t from, std::int32_t to) {
        return showsAll || shown.contains(key(from, to));
    });
}

/// A polyface mesh's faces of three or four corners, with their hidden edges.
SectionMeshes meshesOfPolyFace(const PvDbPolyFaceMesh& polyFace)
{
    PvArray<PvGePoint3d> vertices;
    for (const PvSmartPtr<PvDbPolyFaceMeshVertex>& vertex : polyFace.vertices())
        vertices.push_back(vertex->position());
    PvArray<std::int32_t> faceList;
    PvArray<bool> visible;
    polyFace.getFaceList(faceList, visible);
    // Each corner's edge, looked up by the corner's place in the face list.
    std::unordered_map<std::uint64_t, bool> edges;
    std::size_t corner = 0;
    for (std::size_t at = 0; at < faceList.size(); at += 1 + static_cast<std::size_t>(faceList[at])) {
        const auto count = static_cast<std::size_t>(faceList[at]);
        for (std::size_t i = 0; i < count; ++i, ++corner) {
            const auto from = static_cast<std::uint32_t>(faceList[at + 1 + i]);
            const auto to = static_cast<std::uint32_t>(faceList[at + 1 + (i + 1) % count]);
            edges[std::uint64_t{from} << 32 | to] = visible[corner];
        }
    }
    return SectionMeshes::ofFaces(vertices, faceList, [&](std::int32_t from, std::int32_t to) {
        const auto found =
            edges.find(std::uint64_t{static_cast<std::uint32_t>(from)} << 32 | static_cast<std::uint32_t>(to));
        return found != edges.end() && found->second;
    });
}

/// What a section cuts of a mesh entity; nothing for an entity of another kind.
std::optional<SectionMeshes> meshesOfMesh(const PvDbEntity& entity)
{
    if (const auto* subD = pvCast<PvDbSubDMesh>(&entity))
        return meshesOfSubD(*subD);
    if (const auto* polyFace = pvCast<PvDbPolyFaceMesh>(&entity))
        return meshesOfPolyFace(*polyFace);
    return std::nullopt;
}

/// The section's points as a prism: a boundary reaches without end along its vertical direction, a volume from its
/// bottom height to its top height.
std::optional<PvMeshSectionPrism> prismOf(const PvDbSection& section)
{
    const PvGeVector3d& vertical = section.verticalDirection();
    if (vertical.isZeroLength())
        return std::nullopt;
    PvMeshSectionPrism prism;
    prism.direction = vertical.normal();
    for (std::size_t i = 0; i < section.vertexCount(); ++i)
        prism.corners.push_back(*section.vertexAt(i));
    if (section.state() == PvDbSection::State::Volume) {
        prism.top = section.topHeight() * vertical.length();
        prism.bottom = -section.bottomHeight() * vertical.length();
    }
    return prism;
}

/// A plane section whose line has further segments cuts along each of them, the first and the last running on
/// without end: as a prism whose other sides lie beyond `reach` on the side that the normal points to.
PvMeshSectionPrism joggedPrismOf(const PvDbSection& section, const PvGeVector3d& unitNormal, double reach)
{
    PvMeshSectionPrism prism;
    prism.direction = section.verticalDirection().normal();
    PvArray<PvGePoint3d> line;
    for (std::size_t i = 0; i < section.vertexCount(); ++i)
        line.push_back(*section.vertexAt(i));
    const PvGePoint3d start = line.front() + (line[0] - line[1]).normal() * reach;
    const PvGePoint3d end = line.back() + (line[line.size() - 1] - line[line.size() - 2]).normal() * reach;
    // The ends run on in line with their segments, so that each segment is one face.
    prism.corners.push_back(start);
    prism.corners.insert(prism.corners.end(), line.begin() + 1, line.end() - 1);
    prism.corners.insert(prism.corners.end(), {end, end + unitNormal * reach, start + unitNormal * reach});
    return prism;
}

void appendAll(const PvArray<PvDbEntityPtr>& from, PvArray<PvDbEntityPtr>& to)
{
    to.insert(to.end(), from.begin(), from.end());
}

} // namespace

PvResult PvModelerGeometryImpl::sectionGeometry(const PvDbSection& section, const PvDbEntity& entity,
                                                PvDbSectionGeometryLists& lists)
{
    const bool isPlane = section.state() == PvDbSection::State::Plane;
    const PvGeVector3d normal = section.planeNormal();
    const std::optional<PvGePoint3d> origin = section.vertexAt(0);
    const std::optional<PvMeshSectionPrism> prism = isPlane ? std::nullopt : prismOf(section);
    if (isPlane ? normal.isZeroLength() || !origin : !prism)
        return PvResult::InvalidInput;

    try {
        // The faces of a mesh, or those of a solid's, region's, body's or surface's model.
        std::optional<SectionMeshes> meshes = meshesOfMesh(entity);
        if (!meshes) {
            const auto* modeled = pvCast<PvDbModelerEntity>(&entity);
            const auto* geometry = modeled ? pvCast<PvModelerGeometryImpl>(modeled->modelerGeometry()) : nullptr;
            if (!geometry || !geometry->m_model)
                return PvResult::InvalidInput;
            meshes = SectionMeshes::ofModel(*geometry->m_model);
        }
        const PvArray<PvMeshSectionInput> inputs = meshes->inputs();
        const PvGeExtents3d extents = meshes->extents();
        const double size = extents.isValidExtents() ? extents.maxPoint().distanceTo(extents.minPoint()) : 0.0;
        const double tolerance = std::max(size * kRelativeTolerance, 1e-12);
        PvDbSectionGeometryLists made;
        constexpr std::size_t kStraightLine = 2;
        std::optional<PvMeshSectionPrism> cutter = prism;
        if (isPlane && section.vertexCount() > kStraightLine && extents.isValidExtents()) {
            const PvGePoint3d middle = extents.minPoint() + (extents.maxPoint() - extents.minPoint()) / 2.0;
            cutter = joggedPrismOf(section, normal.normal(), 2.0 * (size + origin->distanceTo(middle)) + 1.0);
        }
        if (!cutter) {
            const PvGeVector3d unit = normal.normal();
            const PvMeshSection cut = pvSectionMeshes(inputs, *origin, unit, tolerance, size * kRelativeGap);
            appendOutlines(cut.loops, made.boundaries);
            if (PvDbEntityPtr fill = fillOf(cut.loops, *origin, unit))
                made.fills.push_back(std::move(fill));
            made.background = meshesOf(cut.back);
            made.foreground = meshesOf(cut.front);
            appendOutlines(cut.tangencyLines, made.tangencyLines);
        } else {
            // What lies inside the boundary or the volume, or before a jogged line, is cut away; each of the faces
            // shows its own cut.
            const PvMeshPrismSection cut = pvSectionMeshesByPrism(inputs, *cutter, tolerance, size * kRelativeGap);
            for (const PvMeshSectionFace& face : cut.faces) {
                appendOutlines(face.loops, made.boundaries);
                if (PvDbEntityPtr fill = fillOf(face.loops, face.origin, face.normal))
                    made.fills.push_back(std::move(fill));
            }
            made.background = meshesOf(cut.outside);
            made.foreground = meshesOf(cut.inside);
            appendOutlines(cut.tangencyLines, made.tangencyLines);
        }
        appendAll(made.boundaries, lists.boundaries);
        appendAll(made.fills, lists.fills);
        appendAll(made.background, lists.background);
        appendAll(made.foreground, lists.foreground);
        appendAll(made.tangencyLines, lists.tangencyLines);
        return PvResult::Ok;
    } catch (const PvError&) {
        return PvResult::GeneralModelingFailure;
    } catch (const std::bad_alloc&) {
        return PvResult::GeneralModelingFailure;
    }
}
