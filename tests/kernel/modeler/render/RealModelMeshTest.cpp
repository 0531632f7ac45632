#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/entities/solids/PvDbModelerEntity.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/geometry/surfaces/PvGeCone.h"
#include "kernel/geometry/surfaces/PvGeSurface.h"
#include "kernel/modeler/ModelerModule.h"
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/acis/AcisGeometry.h"
#include "kernel/modeler/acis/AcisTopology.h"
#include "kernel/modeler/brep/PvBrEntity.h"
#include "kernel/modeler/render/wrFaceMesher.h"
#include "kernel/modeler/render/wrFaceRegion.h"
#include "kernel/modeler/render/wrRenderBrep.h"
#include "kernel/modeler/render/wrSurface.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"
#include "kernel/runtime/streams/PvMemoryStream.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/modeler/render/EdgeCorners.h"
#include "tests/support/RealDrawings.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

/// A database with the modeler module at hand, released before the database goes.
struct LoadedDrawing : EmptyTestDatabase {
    PvSmartPtr<PvRxModule> modeler =
        pvDynamicLinker().loadOrCreateModule(ModelerModule::kName, pvModuleEntry<ModelerModule>);
};

struct RealModel {
    std::string name;
    std::unique_ptr<ACIS::File> model;
};

/// The model of every solid, region and body of the real drawings, read once.
const std::vector<RealModel>& realModels()
{
    static const std::vector<RealModel> models = [] {
        std::vector<RealModel> found;
        constexpr std::pair<const char*, const char*> kFolders[] = {
            {"twins", ".dwg"}, {"twins", ".dxf"}, {"dwg", ".dwg"}, {"dxf/other", ".dxf"}};
        for (const auto& [folder, extension] : kFolders) {
            for (const auto& path : realDrawings(folder, extension)) {
                LoadedDrawing drawing;
                pvDbReadFile(*drawing.database, pvSystemServices().createFile(PvString::fromUtf8(path.string())));
                for (const PvDbObjectId id : drawing.database->stubs().inHandleOrder()) {
                    const auto entity = pvCast<PvDbModelerEntity>(id.openObject());
                    if (!entity)
                        continue;
                    PvMemoryStream stream;
                    if (entity->acisOut(stream, 0) != PvResult::Ok)
                        continue;
                    stream.rewind();
                    const PvBinaryData bytes = stream.readBytes(stream.length());
                    auto model = std::make_unique<ACIS::File>();
                    try {
                        model->read(bytes);
                    } catch (...) {
                        continue;
                    }
                    found.push_back(
                        {path.filename().string() + " " + entity->handle().toString().toUtf8(), std::move(model)});
                }
            }
        }
        return found;
    }();
    return models;
}

double meshArea(const wrRenderCacheElement& element)
{
    double area = 0;
    for (std::size_t t = 0; t < element.triangleCount(); ++t) {
        const PvGePoint3d& a = element.vertices[std::size_t(element.triangles[3 * t])];
        const PvGePoint3d& b = element.vertices[std::size_t(element.triangles[3 * t + 1])];
        const PvGePoint3d& c = element.vertices[std::size_t(element.triangles[3 * t + 2])];
        area += (b - a).crossProduct(c - a).length() / 2;
    }
    return area;
}

/// Whether the mesh of a face has every sampled point of its edges among its vertices, exactly as sampled: the
/// faces on either side of an edge then meet without a crack.
bool holdsItsEdgePoints(const ACIS::Face& face, const wrEdgeSampler& edges, const wrRenderCacheElement& element)
{
    std::set<std::array<double, 3>> vertices;
    for (const PvGePoint3d& vertex : element.vertices)
        vertices.insert({vertex.x, vertex.y, vertex.z});
    for (const ACIS::Loop* loop : face.loops()) {
        for (const ACIS::Coedge* coedge : loop->coedges()) {
            const std::vector<std::int32_t>* samples = coedge->edge() ? edges.samplesOf(*coedge->edge()) : nullptr;
            for (const std::int32_t sample : samples ? *samples : std::vector<std::int32_t>()) {
                const PvGePoint3d& point = edges.points()[std::size_t(sample)];
                if (!vertices.contains({point.x, point.y, point.z}))
                    return false;
            }
        }
    }
    return true;
}

/// The area inside a face's rings, which run with the face on their left: in the parameters of a plane, which are
/// lengths, and of a cylinder, where the angle times the radius is one.
std::optional<double> areaOfRings(const wrFaceRegion& region)
{
    double area = 0;
    for (const wrFaceRing& ring : region.rings())
        area += wrRingArea(ring) / 2;
    area = std::fabs(area);
    if (region.surface().isKindOf(PvGeEntityKind::kPlane))
        return area;
    if (const auto* cylinder = dynamic_cast<const PvGeCylinder*>(&region.surface()))
        return area * std::fabs(cylinder->radius());
    return std::nullopt;
}

} // namespace

/// Every face of every real model meshes on the points of its edges, and the triangles of a flat face cover its
/// loops exactly, those of a cylindrical one to the default facets' 15 degrees.
TEST(RealModelMesh, EveryFaceMeshesAndCoversItsLoops)
{
    REQUIRE_REAL_DRAWINGS();
    constexpr double kFlatCover = 1e-9, kCylinderCover = 0.01;
    int faces = 0, flat = 0, cylindrical = 0;
    for (const RealModel& real : realModels()) {
        SCOPED_TRACE(real.name);
        const wrEdgeSampler edges(*real.model);
        const PvBrBrep brep(*real.model);
        const wrMeshSettings settings;
        for (const ACIS::Face* face : real.model->faces()) {
            ++faces;
            try {
                const std::unique_ptr<PvGeSurface> surface = face->surface()->librarySurface();
                ASSERT_TRUE(surface) << "face " << face->faceNumber();
                const auto region = wrFaceRegionOf(*face, *surface, edges);
                const std::unique_ptr<wrSurface> wrapper = wrShadingSurfaceOf(brep, *face, settings);
                const wrRenderCacheElement element = wrFaceMesher(*region, settings, wrapper.get()).mesh();
                EXPECT_GT(element.triangleCount(), 0u) << "face " << face->faceNumber();
                EXPECT_TRUE(holdsItsEdgePoints(*face, edges, element)) << "face " << face->faceNumber();
                if (const std::optional<double> area = areaOfRings(*region)) {
                    const bool isFlat = surface->isKindOf(PvGeEntityKind::kPlane);
                    flat += isFlat;
                    cylindrical += !isFlat;
                    EXPECT_NEAR(meshArea(element), *area, (isFlat ? kFlatCover : kCylinderCover) * *area)
                        << "face " << face->faceNumber();
                }
            } catch (const wrFaceError& error) {
                ADD_FAILURE() << "face " << face->faceNumber() << ": " << error.what();
            } catch (const PvError& error) {
                ADD_FAILURE() << "face " << face->faceNumber() << ": error " << int(error.code());
            }
        }
    }
    EXPECT_GT(faces, 0);
    EXPECT_GT(flat, 0);
    EXPECT_GT(cylindrical, 0);
}

/// The faces of every real model meet corner to corner along their edges.
TEST(RealModelMesh, FacesOfAnEdgeShareEveryCornerOnIt)
{
    REQUIRE_REAL_DRAWINGS();
    EdgeCorners all;
    for (const RealModel& real : realModels()) {
        SCOPED_TRACE(real.name);
        wrRenderCache cache;
        wrRenderBrep(wrMeshSettings(), &cache).draw(*real.model, nullptr);
        const EdgeCorners corners = edgeCornersOf(*real.model, cache);
        EXPECT_EQ(corners.unshared, 0u) << "of the " << corners.count << " corners on edges between two faces";
        all.count += corners.count;
    }
    EXPECT_GT(all.count, 0u);
}
