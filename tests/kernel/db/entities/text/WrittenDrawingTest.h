/// A test that writes drawings as DXF files into a folder of its own and reads them back, through a host that records
/// what it is told.
#pragma once

#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/entities/TestEntities.h"
#include "tests/kernel/gi/RecordingGeometry.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

/// What the texts that an entity draws draw in their turn, set in their fonts by the drawing's context.
inline RecordingGeometry lettersOf(PvDbDatabase& database, const PvDbEntity& entity)
{
    PvGiContextForDbDatabase context(&database);
    RecordingGeometry letters;
    for (const RecordedPrimitive& text : recordDrawing(&database, entity)) {
        if (text.kind == RecordedPrimitive::Kind::Text)
            context.drawText(letters, PvGiText{.position = text.points.front(),
                                               .u = text.u,
                                               .v = text.v,
                                               .characters = text.text,
                                               .raw = text.raw,
                                               .style = &text.style});
    }
    return letters;
}

class WrittenDrawingTest : public testing::Test
{
protected:
    /// What `measure` gives of each entity of the kind `Entity` in the model space of the drawing `contents`, written
    /// as the file `name` and read, in drawing order.
    template <class Entity, class Measure>
    auto measureEach(const std::string& name, const std::string& contents, Measure measure)
    {
        const PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
        const std::filesystem::path file = folder.write(name, contents);
        pvDbReadFile(*database, pvSystemServices().createFile(PvString::fromUtf8(file.native())));
        std::vector<std::invoke_result_t<Measure&, PvDbDatabase&, const Entity&>> measures;
        const auto space = database->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>();
        for (const auto& entity : space->entities<Entity>())
            measures.push_back(measure(*database, *entity));
        return measures;
    }

    RunningKernel kernel;
    RecordingHost host;
    TemporaryFolder folder;
};
