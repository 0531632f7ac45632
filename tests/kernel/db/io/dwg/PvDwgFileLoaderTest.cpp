#include "kernel/db/io/dwg/PvDwgReader.h"

#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/proxies/PvDbProxyEntity.h"
#include "kernel/db/proxies/PvDbProxyObject.h"
#include "kernel/runtime/streams/PvMemoryStream.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/support/RealDrawings.h"
#include "tests/support/TemporaryFolder.h"

#include <map>
#include <random>
#include <set>

namespace {

PvBinaryData bytesOf(const std::filesystem::path& path)
{
    const std::string contents = fileContents(path);
    return {contents.begin(), contents.end()};
}

PvSmartPtr<PvStreamBuf> memoryFile(const PvBinaryData& bytes)
{
    const auto file = pvCreate<PvMemoryStream>();
    file->putBytes(bytes);
    file->rewind();
    return file;
}

/// The DWG files of R13 and later among the real drawings.
std::vector<std::filesystem::path> realDwgFiles()
{
    std::vector<std::filesystem::path> files;
    for (const char* folder : {"twins", "dwg"}) {
        for (const auto& path : realDrawings(folder, ".dwg")) {
            const std::string head = fileContents(path).substr(0, 6);
            if (pvDwgVersionFromName(head).value_or(DwgVersion::R1) >= DwgVersion::R13Beta1)
                files.push_back(path);
        }
    }
    return files;
}

/// What one drawing holds, by class.
struct Census {
    std::map<std::string, int> objects;
    std::map<std::string, int> proxies;
};

Census censusOf(PvDbDatabase& database)
{
    Census census;
    for (PvDbStub* stub : database.stubs().inHandleOrder()) {
        const PvDbObject* object = stub->object();
        if (!object || stub->has(PvDbStub::Flag::IsDatabase))
            continue;
        const PvRxClass* original = object->originalClass();
        const std::string name = original ? PvString(original->name()).toUtf8() : "?";
        if (object->isKindOf<PvDbProxyEntity>() || object->isKindOf<PvDbProxyObject>())
            ++census.proxies[name];
        else
            ++census.objects[name];
    }
    return census;
}

int misreadWarnings(const RecordingHost& host)
{
    return static_cast<int>(std::ranges::count_if(
        host.warnings, [](const std::string& text) { return text.starts_with("Object improperly read"); }));
}

} // namespace

TEST(PvDwgFileLoader, LoadsEveryRealDrawingFromR13On)
{
    REQUIRE_REAL_DRAWINGS();
    const auto files = realDwgFiles();
    ASSERT_GE(files.size(), 50u);
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        TestDatabase test;
        ASSERT_EQ(errorOf([&] { pvDwgReadFile(*test.database, memoryFile(bytesOf(path))); }), PvResult::Ok);
        const Census census = censusOf(*test.database);
        EXPECT_TRUE(test.database->getBlockTableId());
        EXPECT_TRUE(test.database->getModelSpaceId());
        EXPECT_GT(census.objects.size(), 0u);
        // A class that exists here reads its records exactly; one that does not loads as a proxy without a word.
        EXPECT_EQ(misreadWarnings(test.host), 0);
    }
}

TEST(PvDwgFileLoader, RefusesVersionsOutsideItsRangeClearly)
{
    REQUIRE_REAL_DRAWINGS();
    const struct {
        const char* name;
        PvResult expected;
    } kCases[] = {
        {"unsupported/empty-AC1032.dwg", PvResult::InvalidFileVersion},
        {"unsupported/entities-AC1.40.dwg", PvResult::UnsupportedEarlyDwgFileVersion},
        {"unsupported/entities-AC2.10.dwg", PvResult::UnsupportedEarlyDwgFileVersion},
    };
    for (const auto& [name, expected] : kCases) {
        SCOPED_TRACE(name);
        TestDatabase test;
        EXPECT_EQ(errorOf([&] { pvDwgReadFile(*test.database, memoryFile(bytesOf(realDrawingsFolder() / name))); }),
                  expected);
    }
    TestDatabase test;
    EXPECT_EQ(errorOf([&] { pvDwgReadFile(*test.database, memoryFile(PvBinaryData{'A', 'C'})); }),
              PvResult::InvalidFileVersion);
}

/// Damage must end in an error or a load, never a crash or a hang: run it under the sanitizers.
TEST(PvDwgFileLoader, SurvivesFilesCutShortOrWithFlippedBytes)
{
    REQUIRE_REAL_DRAWINGS();
    constexpr const char* kDrawings[] = {"dwg/line-AC1015.dwg", "twins/line-AC1021.dwg", "dwg/hatchg-AC1018.dwg",
                                         "dwg/line-AC1027.dwg", "dwg/v-AC1014.dwg"};
    constexpr int kCuts = 40;
    constexpr int kFlips = 60;
    std::mt19937 random(20261228);
    for (const char* name : kDrawings) {
        SCOPED_TRACE(name);
        const PvBinaryData original = bytesOf(realDrawingsFolder() / name);
        const auto survives = [&](const PvBinaryData& bytes) {
            TestDatabase test;
            const PvResult result = errorOf([&] { pvDwgReadFile(*test.database, memoryFile(bytes)); });
            return result != PvResult::Ok || test.database->getBlockTableId();
        };
        for (int cut = 1; cut <= kCuts; ++cut) {
            const PvBinaryData shortened(original.begin(), original.begin() + original.size() * cut / (kCuts + 1));
            EXPECT_TRUE(survives(shortened)) << shortened.size() << " bytes";
        }
        for (int flip = 0; flip < kFlips; ++flip) {
            PvBinaryData damaged = original;
            const std::size_t at = random() % damaged.size();
            damaged[at] ^= static_cast<std::uint8_t>(1 + random() % 255);
            EXPECT_TRUE(survives(damaged)) << "byte " << at;
        }
    }
}
