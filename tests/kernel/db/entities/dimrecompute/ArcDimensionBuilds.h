/// A drawing to build the blocks of angular, radial, jogged and arc-length dimensions in, straight from their
/// recomputors, and what such a block holds.
#pragma once

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/entities/dimrecompute/PvDimRecomputor.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTableRecord.h"
#include "tests/kernel/db/TestDatabase.h"

#include <string>
#include <vector>

/// The entities of one block, by kind.
struct BuiltBlock {
    PvDbEntityPtrArray entities;

    template <class T>
    std::vector<const T*> all() const
    {
        std::vector<const T*> found;
        for (const PvDbEntityPtr& entity : entities) {
            if (const T* typed = pvCast<T>(entity.get()))
                found.push_back(typed);
        }
        return found;
    }
    template <class T>
    std::size_t count() const
    {
        return all<T>().size();
    }
    /// The contents of its texts, in order.
    std::vector<std::string> texts() const;
    /// Whether every point, length and angle of every entity is a number.
    bool isFinite() const;
};

/// A new drawing with its standard objects, and an effective style record with the imperial defaults.
struct ArcDimensionDrawing {
    ArcDimensionDrawing() { database->initialize(); }

    /// Gives the recomputor the drawing, measures and builds.
    BuiltBlock build(PvDimRecomputor& recomputor) const;

    RunningKernel kernel;
    RecordingHost host;
    PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
    PvSmartPtr<PvDbDimStyleTableRecord> style = pvCreate<PvDbDimStyleTableRecord>();
};
