#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/entities/solids/PvDbModelerEntity.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/geometry/surfaces/PvGeSurface.h"
#include "kernel/modeler/ModelerModule.h"
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/acis/AcisGeometry.h"
#include "kernel/modeler/acis/AcisTopology.h"
#include "kernel/modeler/render/wrFaceMesher.h"
#include "kernel/modeler/render/wrFaceRegion.h"
#include "kernel/modeler/render/wrRenderBrep.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"
#include "kernel/runtime/streams/PvMemoryStream.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/support/RealDrawings.h"

#include <gtest/gtest.h>

#include <map>

namespace {

/// A database with the modeler module at hand, released before the database goes.
struct LoadedDrawing : TestDatabase {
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

} // namespace

TEST(RealModelMesh, EveryFaceMeshes)
{
    REQUIRE_REAL_DRAWINGS();
    int faces = 0;
    std::map<std::string, int> failures;
    for (const RealModel& real : realModels()) {
        const wrEdgePoints edges(*real.model);
        for (const ACIS::Face* face : real.model->faces()) {
            ++faces;
            std::string kind = face->surface() ? face->surface()->typeName(30000) : "none";
            try {
                const std::unique_ptr<PvGeSurface> surface = face->surface()->librarySurface();
                if (!surface)
                    throw wrFaceError("no surface");
                const auto region = wrFaceRegionOf(*face, *surface, edges);
                const wrRenderCacheElement element = wrFaceMesher(*region, wrMeshSettings()).mesh();
                if (element.triangles.empty())
                    ++failures[kind + ": no triangles " + real.name];
            } catch (const wrFaceError& error) {
                ++failures[kind + ": " + error.what() + " " + real.name];
            } catch (const PvError& error) {
                ++failures[kind + ": PvError " + std::to_string(int(error.code())) + " " + real.name];
            }
        }
    }
    for (const auto& [what, count] : failures)
        ADD_FAILURE() << count << " " << what;
    EXPECT_GT(faces, 0);
}
