/// A drawing with its model and paper layouts, and the sheet reader that draws W2D streams into it.
#pragma once

#include "import/dwf/w2d/PvDwfSheetReader.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

class W2dSheet : public testing::Test
{
protected:
    W2dSheet();

    /// Reads the stream into the layout as the importer does: measured, fitted to a paper of 297 x 210 mm, built.
    PvDwfSheetReport readSheet(const std::vector<std::uint8_t>& bytes, PvStringView layout = u"Layout1");
    /// The entities of the class asked for in the layout's block, in order, and in the blocks of the viewports that
    /// it references where they stand.
    template <class T = PvDbEntity>
    std::vector<PvSmartPtr<T>> entitiesOf(PvStringView layout = u"Layout1") const
    {
        std::vector<PvSmartPtr<T>> found;
        for (const PvDbEntityPtr& entity : allEntities(layoutBlock(layout)->objectId()))
            if (const auto kind = pvCast<T>(entity.get()))
                found.emplace_back(kind);
        return found;
    }
    PvSmartPtr<PvDbBlockTableRecord> layoutBlock(PvStringView layout) const;
    static std::vector<PvDbEntityPtr> allEntities(PvDbObjectId blockId);

    RunningKernel kernel;
    RecordingHost host;
    PvDbDatabasePtr database = host.createDatabase(true, true);
    PvDwfSheetOptions options;
    std::unique_ptr<PvDwfSheetReader> reader;
    /// The colour of the last sheet's background record, if it had one.
    std::optional<std::int32_t> background;
};
