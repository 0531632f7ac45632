// The cut of a model by a section's plane, made from the meshes of the model's faces.
#include "kernel/db/entities/hatch/PvDbHatch.h"
#include "kernel/db/entities/meshes/PvDbPolyFaceMesh.h"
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

/// Each triangle as a face of its own three vertices; an invisible edge is one whose vertex number is negative.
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
                const bool isVisible = part.edgeVisibility[3 * (first + triangle) + i] != PvGiVisibility::Invisible;
                face->setVertexAt(i, isVisible ? number : static_cast<std::int16_t>(-number));
            }
            mesh->appendFaceRecord(face.get());
        }
        meshes.push_back(mesh);
    }
    return meshes;
}

/// The meshes of a model's faces, placed where the model lies.
class FaceMeshes
{
public:
    explicit FaceMeshes(const ACIS::File& model)
    {
        wrRenderBrep(wrMeshSettings(), &m_cache).draw(model, nullptr);
        m_placed.reserve(m_cache.elements().size());
        for (const wrRenderCacheElement& element : m_cache.elements()) {
            PvArray<PvGePoint3d>& vertices = m_placed.emplace_back(element.vertices);
            for (PvGePoint3d& vertex : vertices) {
                vertex = m_cache.transform() * vertex;
                m_extents.addPoint(vertex);
            }
        }
        std::size_t index = 0;
        for (const wrRenderCacheElement& element : m_cache.elements())
            m_inputs.push_back({m_placed[index++], element.triangles, element.edgeVisibility});
    }

    std::span<const PvMeshSectionInput> inputs() const { return m_inputs; }
    /// The length of the diagonal of their box.
    double size() const
    {
        return m_extents.isValidExtents() ? m_extents.maxPoint().distanceTo(m_extents.minPoint()) : 0.0;
    }

private:
    wrRenderCache m_cache;
    PvArray<PvArray<PvGePoint3d>> m_placed;
    PvArray<PvMeshSectionInput> m_inputs;
    PvGeExtents3d m_extents;
};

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

void appendAll(const PvArray<PvDbEntityPtr>& from, PvArray<PvDbEntityPtr>& to)
{
    to.insert(to.end(), from.begin(), from.end());
}

} // namespace

PvResult PvModelerGeometryImpl::sectionGeometry(const PvDbSection& section, const PvDbEntity& entity,
                                                PvDbSectionGeometryLists& lists)
{
    const auto* modeled = pvCast<PvDbModelerEntity>(&entity);
    const auto* geometry = modeled ? pvCast<PvModelerGeometryImpl>(modeled->modelerGeometry()) : nullptr;
    if (!geometry || !geometry->m_model)
        return PvResult::InvalidInput;
    const bool isPlane = section.state() == PvDbSection::State::Plane;
    const PvGeVector3d normal = section.planeNormal();
    const std::optional<PvGePoint3d> origin = section.vertexAt(0);
    const std::optional<PvMeshSectionPrism> prism = isPlane ? std::nullopt : prismOf(section);
    if (isPlane ? normal.isZeroLength() || !origin : !prism)
        return PvResult::InvalidInput;

    try {
        const FaceMeshes meshes(*geometry->m_model);
        const double size = meshes.size();
        const double tolerance = std::max(size * kRelativeTolerance, 1e-12);
        PvDbSectionGeometryLists made;
        if (isPlane) {
            const PvGeVector3d unit = normal.normal();
            const PvMeshSection cut = pvSectionMeshes(meshes.inputs(), *origin, unit, tolerance, size * kRelativeGap);
            appendOutlines(cut.loops, made.boundaries);
            if (PvDbEntityPtr fill = fillOf(cut.loops, *origin, unit))
                made.fills.push_back(std::move(fill));
            made.background = meshesOf(cut.back);
            made.foreground = meshesOf(cut.front);
        } else {
            // What lies inside the boundary or the volume is cut away; each of its faces shows its own cut.
            const PvMeshPrismSection cut =
                pvSectionMeshesByPrism(meshes.inputs(), *prism, tolerance, size * kRelativeGap);
            for (const PvMeshSectionFace& face : cut.faces) {
                appendOutlines(face.loops, made.boundaries);
                if (PvDbEntityPtr fill = fillOf(face.loops, face.origin, face.normal))
                    made.fills.push_back(std::move(fill));
            }
            made.background = meshesOf(cut.outside);
            made.foreground = meshesOf(cut.inside);
        }
        appendAll(made.boundaries, lists.boundaries);
        appendAll(made.fills, lists.fills);
        appendAll(made.background, lists.background);
        appendAll(made.foreground, lists.foreground);
        return PvResult::Ok;
    } catch (const PvError&) {
        return PvResult::GeneralModelingFailure;
    } catch (const std::bad_alloc&) {
        return PvResult::GeneralModelingFailure;
    }
}
