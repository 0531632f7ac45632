#include "tests/kernel/modeler/RealModels.h"

#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/entities/solids/PvDummyModelerGeometry.h"
#include "kernel/db/entities/surfaces/PvDbSurface.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/modeler/ModelerModule.h"
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"
#include "tests/support/RealDrawings.h"

LoadedDrawing::LoadedDrawing(const std::filesystem::path& path)
    : modeler(pvDynamicLinker().loadOrCreateModule(ModelerModule::kName, pvModuleEntry<ModelerModule>))
{
    pvDbReadFile(*database, pvSystemServices().createFile(PvString::fromUtf8(path.string())));
}

std::vector<PvSmartPtr<PvDbModelerEntity>> LoadedDrawing::modelerEntities() const
{
    std::vector<PvSmartPtr<PvDbModelerEntity>> entities;
    for (const PvDbObjectId id : database->stubs().inHandleOrder()) {
        // Surfaces have tests of their own.
        auto entity = pvCast<PvDbModelerEntity>(id.openObject());
        if (entity && !entity->isKindOf<PvDbSurface>())
            entities.push_back(std::move(entity));
    }
    return entities;
}

std::vector<std::unique_ptr<ACIS::File>> LoadedDrawing::models() const
{
    std::vector<std::unique_ptr<ACIS::File>> models;
    for (const auto& entity : modelerEntities()) {
        const auto* placeholder = pvCast<PvDummyModelerGeometry>(entity->modelerGeometry());
        if (!placeholder) {
            ADD_FAILURE() << "A solid whose bytes are parsed already";
            continue;
        }
        auto model = std::make_unique<ACIS::File>();
        model->read(placeholder->bytes());
        models.push_back(std::move(model));
    }
    return models;
}

std::vector<std::filesystem::path> drawingsWithSolids()
{
    std::vector<std::filesystem::path> paths;
    constexpr std::pair<const char*, const char*> kFolders[] = {
        {"twins", ".dwg"}, {"twins", ".dxf"}, {"dwg", ".dwg"}, {"dxf/other", ".dxf"}};
    for (const auto& [folder, extension] : kFolders) {
        const auto found = realDrawings(folder, extension);
        paths.insert(paths.end(), found.begin(), found.end());
    }
    return paths;
}
