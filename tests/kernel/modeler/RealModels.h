/// The solid models of the real drawings, as the converter loads them.
#pragma once

#include "kernel/db/entities/solids/PvDbModelerEntity.h"
#include "kernel/runtime/modules/PvRxModule.h"
#include "tests/kernel/db/TestDatabase.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace ACIS {
class File;
}

/// A drawing loaded with the modeler module at hand, as the converter has it.
struct LoadedDrawing : EmptyTestDatabase {
    explicit LoadedDrawing(const std::filesystem::path& path);

    /// Its solids, regions and bodies.
    std::vector<PvSmartPtr<PvDbModelerEntity>> modelerEntities() const;
    /// The models of its solids, regions and bodies, read from the bytes that each entity keeps.
    std::vector<std::unique_ptr<ACIS::File>> models() const;

    PvSmartPtr<PvRxModule> modeler;
};

/// The drawings that hold solids: all but the unsupported and the damaged ones.
std::vector<std::filesystem::path> drawingsWithSolids();
