#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/io/dxf/PvDbDxfLoader.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/support/RealDrawings.h"

#include <fstream>
#include <sstream>

namespace {

struct LoadedDrawing {
    PvDbDatabasePtr database;
    std::vector<std::string> warnings;
};

LoadedDrawing loadDrawing(const std::filesystem::path& path)
{
    auto host = std::make_shared<RecordingHost>();
    LoadedDrawing drawing{pvCreate<PvDbDatabase>(host.get()), {}};
    pvDbReadFile(*drawing.database, pvSystemServices().createFile(PvString::fromUtf8(path.string())));
    drawing.warnings = host->warnings;
    drawing.database->setAppServices(nullptr);
    return drawing;
}

/// The DXF names of model space's entities, in order.
std::vector<PvString> modelSpaceNames(const PvDbDatabase& database)
{
    std::vector<PvString> names;
    const auto modelSpace = database.getModelSpaceId().openObject<PvDbBlockTableRecord>();
    if (!modelSpace)
        return names;
    for (const auto& entity : modelSpace->entities())
        names.emplace_back(entity->rxClass()->dxfName());
    return names;
}

TEST(RealDxfLoad, EveryRegularFileLoads)
{
    REQUIRE_REAL_DRAWINGS();
    RunningKernel kernel;
    for (const std::string_view folder : {"twins", "dxf/geometry", "dxf/annotated", "dxf/other"}) {
        for (const auto& path : realDrawings(folder, ".dxf")) {
            SCOPED_TRACE(path);
            try {
                const LoadedDrawing drawing = loadDrawing(path);
                EXPECT_FALSE(drawing.database->getModelSpaceId().isNull());
            } catch (const PvError& error) {
                ADD_FAILURE() << error.what();
            }
        }
    }
}

TEST(RealDxfLoad, AnIrregularFileLoadsOrEndsInAnError)
{
    REQUIRE_REAL_DRAWINGS();
    RunningKernel kernel;
    for (const auto& path : realDrawings("dxf/irregular", ".dxf")) {
        SCOPED_TRACE(path);
        try {
            loadDrawing(path);
        } catch (const PvError&) {
        }
    }
}

TEST(RealDxfLoad, BinaryAndTextShowcasesHoldTheSameEntities)
{
    REQUIRE_REAL_DRAWINGS();
    RunningKernel kernel;
    const std::pair<const char*, const char*> pairs[] = {
        {"dxf/other/showcase-AC1009-binary.dxf", "dxf/other/showcase-AC1009.dxf"},
        {"dxf/other/showcase-AC1015-binary.dxf", "twins/showcase-AC1015.dxf"},
        {"dxf/other/showcase-AC1027-binary.dxf", "twins/showcase-AC1027.dxf"},
    };
    for (const auto& [binaryName, textName] : pairs) {
        SCOPED_TRACE(binaryName);
        const LoadedDrawing binary = loadDrawing(realDrawingsFolder() / binaryName);
        const LoadedDrawing text = loadDrawing(realDrawingsFolder() / textName);
        const std::vector<PvString> names = modelSpaceNames(*binary.database);
        EXPECT_FALSE(names.empty());
        EXPECT_EQ(names, modelSpaceNames(*text.database));
    }
}

TEST(RealDxfLoad, ThePreviewReadAloneIsThatOfTheWholeLoad)
{
    REQUIRE_REAL_DRAWINGS();
    RunningKernel kernel;
    int previews = 0;
    for (const std::string_view folder : {"twins", "dxf/annotated"}) {
        for (const auto& path : realDrawings(folder, ".dxf")) {
            std::ostringstream text;
            text << std::ifstream(path, std::ios::binary).rdbuf();
            const std::string contents = std::move(text).str();
            const std::size_t section = contents.rfind("THUMBNAILIMAGE");
            if (section == std::string::npos || contents.find("SECTION", section) != std::string::npos)
                continue;
            SCOPED_TRACE(path);
            const LoadedDrawing drawing = loadDrawing(path);
            RecordingHost host;
            const auto database = pvCreate<PvDbDatabase>(&host);
            PvDbDxfLoader loader(PvDbDxfFileFiler::open(contents));
            loader.setDatabase(*database);
            const PvBinaryData alone = loader.loadThumbnail();
            EXPECT_FALSE(alone.empty());
            EXPECT_EQ(alone, drawing.database->feature<PvDbPreviewImage>().bytes);
            ++previews;
        }
    }
    EXPECT_GT(previews, 0);
}

} // namespace
