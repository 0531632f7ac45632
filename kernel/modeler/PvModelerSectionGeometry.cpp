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

PvArray<PvDbEntityPtr> outlinesOf(const PvMeshSection& cut)
{
    PvArray<PvDbEntityPtr> outlines;
    for (const PvMeshSectionLoop& loop : cut.loops) {
        const auto polyline = pvCreate<PvDb3dPolyline>();
        for (const PvGePoint3d& point : loop.points)
            polyline->appendVertexAt(point);
        polyline->setClosed(loop.isClosed);
        outlines.push_back(polyline);
    }
    return outlines;
}

/// The closed loops as the loops of a solid hatch in the plane, which fills what an odd number of them enclose.
PvDbEntityPtr fillOf(const PvMeshSection& cut, const PvGePoint3d& origin, const PvGeVector3d& normal)
{
    const auto hatch = pvCreate<PvDbHatch>();
    hatch->setNormal(normal);
    const PvGeMatrix3d toPlane = PvGeMatrix3d::worldToPlane(normal);
    hatch->setElevation((toPlane * origin).z);
    hatch->setPattern(PvDbHatch::HatchPatternType::kPreDefined, u"SOLID");
    PvArray<PvGePoint2d> flat;
    for (const PvMeshSectionLoop& loop : cut.loops) {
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

} // namespace

PvResult PvModelerGeometryImpl::sectionGeometry(const PvDbSection& section, const PvDbEntity& entity,
                                                PvDbSectionGeometryLists& lists)
{
    if (section.state() != PvDbSection::State::Plane)
        return PvResult::NotApplicable;
    const auto* modeled = pvCast<PvDbModelerEntity>(&entity);
    const auto* geometry = modeled ? pvCast<PvModelerGeometryImpl>(modeled->modelerGeometry()) : nullptr;
    const PvGeVector3d normal = section.planeNormal();
    const std::optional<PvGePoint3d> origin = section.vertexAt(0);
    if (!geometry || !geometry->m_model || normal.isZeroLength() || !origin)
        return PvResult::InvalidInput;

    try {
        wrRenderCache meshes;
        wrRenderBrep(wrMeshSettings(), &meshes).draw(*geometry->m_model, nullptr);
        PvArray<PvArray<PvGePoint3d>> placed;
        PvGeExtents3d extents;
        for (const wrRenderCacheElement& element : meshes.elements()) {
            PvArray<PvGePoint3d>& vertices = placed.emplace_back(element.vertices);
            for (PvGePoint3d& vertex : vertices) {
                vertex = meshes.transform() * vertex;
                extents.addPoint(vertex);
            }
        }
        PvArray<PvMeshSectionInput> inputs;
        std::size_t index = 0;
        for (const wrRenderCacheElement& element : meshes.elements()) {
            inputs.push_back({placed[index++], element.triangles, element.edgeVisibility});
        }
        const double size = extents.isValidExtents() ? extents.maxPoint().distanceTo(extents.minPoint()) : 0.0;
        const PvGeVector3d unit = normal.normal();
        const PvMeshSection cut =
            pvSectionMeshes(inputs, *origin, unit, std::max(size * kRelativeTolerance, 1e-12), size * kRelativeGap);

        PvDbSectionGeometryLists made;
        made.boundaries = outlinesOf(cut);
        if (PvDbEntityPtr fill = fillOf(cut, *origin, unit))
            made.fills.push_back(std::move(fill));
        made.background = meshesOf(cut.back);
        made.foreground = meshesOf(cut.front);
        for (auto [from, to] :
             {std::pair{&made.boundaries, &lists.boundaries}, std::pair{&made.fills, &lists.fills},
              std::pair{&made.background, &lists.background}, std::pair{&made.foreground, &lists.foreground}})
            to->insert(to->end(), from->begin(), from->end());
        return PvResult::Ok;
    } catch (const PvError&) {
        return PvResult::GeneralModelingFailure;
    } catch (const std::bad_alloc&) {
        return PvResult::GeneralModelingFailure;
    }
}
