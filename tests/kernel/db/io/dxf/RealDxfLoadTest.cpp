#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/filers/PvBagFiler.h"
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

/// Model space's entities, in order, each as its DXF groups.
std::vector<PvResBufPtr> modelSpaceGroups(const PvDbDatabase& database)
{
    std::vector<PvResBufPtr> entities;
    const auto modelSpace = database.getModelSpaceId().openObject<PvDbBlockTableRecord>();
    if (!modelSpace)
        return entities;
    for (const auto& entity : modelSpace->entities())
        entities.push_back(pvDbEntGet(*entity));
    return entities;
}

/// Text files round their reals to 16 digits, binary files do not. Handles are compared only where they name
/// another object than the entity itself, its owner or its extension dictionary: the files give some entities and
/// dictionaries handles of their own, and a load numbers an entity that has none from the seed, which differs too.
bool isOwnIdentity(int code)
{
    constexpr int kHandle = 5;
    constexpr int kOwner = 330;
    constexpr int kExtensionDictionary = 360;
    return code == kHandle || code == kOwner || code == kExtensionDictionary || code == PvResBuf::kEntityName;
}

/// Two saves of one drawing may number the objects that entities refer to differently, as the blocks of tables: a
/// reference is the same where it names the same handle, or an object of the same class.
bool sameReference(const PvResBuf& first, PvDbDatabase& firstDrawing, const PvResBuf& second,
                   PvDbDatabase& secondDrawing)
{
    if (first.getHandle() == second.getHandle())
        return true;
    const auto a = first.getObjectId(&firstDrawing).openObject<PvDbObject>();
    const auto b = second.getObjectId(&secondDrawing).openObject<PvDbObject>();
    return a && b && a->rxClass() == b->rxClass();
}

::testing::AssertionResult sameGroups(const PvResBufPtr& first, PvDbDatabase& firstDrawing, const PvResBufPtr& second,
                                      PvDbDatabase& secondDrawing)
{
    constexpr double kRelativeTolerance = 1e-12;
    const auto close = [](double a, double b) {
        return std::abs(a - b) <= kRelativeTolerance * std::max({1.0, std::abs(a), std::abs(b)});
    };
    const PvResBuf* a = first.get();
    const PvResBuf* b = second.get();
    for (; a && b; a = a->next().get(), b = b->next().get()) {
        if (a->restype() != b->restype())
            return ::testing::AssertionFailure() << "group " << a->restype() << " against " << b->restype();
        const PvDxfCode::Type type = a->type();
        bool same = true;
        if (isOwnIdentity(a->restype()))
            continue;
        if (PvDxfCode::isReal(type))
            same = close(a->getDouble(), b->getDouble());
        else if (type == PvDxfCode::Type::Point)
            same = close(a->getPoint3d().x, b->getPoint3d().x) && close(a->getPoint3d().y, b->getPoint3d().y) &&
                   close(a->getPoint3d().z, b->getPoint3d().z);
        else if (PvDxfCode::isText(type))
            same = a->getString() == b->getString();
        else if (PvDxfCode::isInteger(type))
            same = a->getInteger() == b->getInteger();
        else if (PvDxfCode::isId(type))
            same = sameReference(*a, firstDrawing, *b, secondDrawing);
        if (!same)
            return ::testing::AssertionFailure() << "values of group " << a->restype() << " differ";
    }
    if (a || b)
        return ::testing::AssertionFailure() << "one has more groups";
    return ::testing::AssertionSuccess();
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

/// Damage of every kind that a file cut short can show: a half record, a half value, a section without its end.
TEST(RealDxfLoad, AFileCutAnywhereLoadsOrEndsInAnError)
{
    REQUIRE_REAL_DRAWINGS();
    RunningKernel kernel;
    constexpr std::size_t kStep = 41;
    for (const char* name :
         {"dxf/geometry/bin_dxf_r12.dxf", "dxf/geometry/bin_dxf_r13.dxf", "dxf/geometry/threeDFaces.dxf"}) {
        std::ostringstream text;
        text << std::ifstream(realDrawingsFolder() / name, std::ios::binary).rdbuf();
        const std::string contents = std::move(text).str();
        for (std::size_t size = 0; size < contents.size(); size += kStep) {
            RecordingHost host;
            const auto database = pvCreate<PvDbDatabase>(&host);
            try {
                PvDbDxfLoader loader(PvDbDxfFileFiler::open(contents.substr(0, size)));
                loader.setDatabase(*database);
                loader.loadDatabase();
            } catch (const PvError&) {
            }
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
        const std::vector<PvResBufPtr> binaryEntities = modelSpaceGroups(*binary.database);
        const std::vector<PvResBufPtr> textEntities = modelSpaceGroups(*text.database);
        EXPECT_GT(binaryEntities.size(), 90u);
        ASSERT_EQ(binaryEntities.size(), textEntities.size());
        for (std::size_t i = 0; i < binaryEntities.size(); ++i)
            EXPECT_TRUE(sameGroups(binaryEntities[i], *binary.database, textEntities[i], *text.database))
                << "entity " << i;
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
            EXPECT_EQ(alone, drawing.database->feature<PvDbPreviewImage>().bitmap);
            ++previews;
        }
    }
    EXPECT_GT(previews, 0);
}

} // namespace
