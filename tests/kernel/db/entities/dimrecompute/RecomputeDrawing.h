/// A drawing read from DXF text with the module that builds dimension blocks running, and a recomputor to call
/// the steps that the kinds share.
#pragma once

#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/entities/dimrecompute/PvDimRecomputor.h"
#include "kernel/db/entities/dimrecompute/PvRecomputeDimBlockModule.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"
#include "tests/kernel/db/io/dxf/DxfLoad.h"

#include <string>
#include <vector>

inline constexpr PvRxStaticModule kRecomputeModules[] = {
    {PvRecomputeDimBlockModule::kName, pvModuleEntry<PvRecomputeDimBlockModule>}};

/// A point of the plane as the three DXF groups of a point, barred.
inline std::string dxfPoint(int code, const PvGePoint2d& p)
{
    return std::to_string(code) + "|" + std::to_string(p.x) + "|" + std::to_string(code + 10) + "|" +
           std::to_string(p.y) + "|" + std::to_string(code + 20) + "|0|";
}

/// Starts the module with the kernel and stops it before the kernel stops.
struct RecomputeDrawing : DxfLoad {
    RecomputeDrawing()
    {
        pvDynamicLinker().setStaticModuleMap(kRecomputeModules);
        pvDynamicLinker().loadModule(PvRecomputeDimBlockModule::kName);
    }
    ~RecomputeDrawing()
    {
        database = nullptr;
        pvDynamicLinker().unloadModule(PvRecomputeDimBlockModule::kName);
        pvDynamicLinker().setStaticModuleMap({});
    }

    /// Loads the entities' DXF text, bars for line breaks, into a file of 2000.
    void loadEntities(const std::string& entities)
    {
        ASSERT_EQ(load(newerFile("0|SECTION|2|ENTITIES|" + entities + "0|ENDSEC|")), PvResult::Ok);
    }

    /// The dimensions of model space, in order.
    std::vector<PvDbObjectId> dimensions() const
    {
        std::vector<PvDbObjectId> found;
        const auto space = database->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>();
        for (PvDbObjectIterator it = space->newIterator(); !it.done(); it.step()) {
            if (it.entity() && it.entity()->isKindOf<PvDbDimension>())
                found.push_back(it.objectId());
        }
        return found;
    }
    PvSmartPtr<PvDbDimension> dimension(std::size_t index = 0, PvDbOpenMode mode = PvDbOpenMode::Write) const
    {
        return dimensions().at(index).safeOpenObject<PvDbDimension>(mode);
    }

    /// The entities of the dimension's block, opened for read.
    std::vector<PvDbEntityPtr> blockEntities(std::size_t index = 0) const
    {
        std::vector<PvDbEntityPtr> entities;
        const PvDbObjectId block = dimension(index, PvDbOpenMode::Read)->dimBlockId();
        if (const auto record = block.openObject<PvDbBlockTableRecord>()) {
            for (PvDbObjectIterator it = record->newIterator(); !it.done(); it.step())
                entities.push_back(it.entity());
        }
        return entities;
    }
    template <class Kind>
    std::vector<PvSmartPtr<Kind>> blockEntitiesOf(std::size_t index = 0) const
    {
        std::vector<PvSmartPtr<Kind>> found;
        for (const PvDbEntityPtr& entity : blockEntities(index)) {
            if (auto kind = pvCast<Kind>(entity))
                found.push_back(kind);
        }
        return found;
    }
};
