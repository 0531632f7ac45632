#include "kernel/db/dependencies/PvFileDependencyManager.h"

#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/support/RealDrawings.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace {

constexpr PvStringView kXRef = PvFileDependencyFeature::kXRef;

/// Finds the files that a test names, and counts the searches.
class FindingHost : public RecordingHost
{
public:
    PvString findFile(PvStringView name, const PvDbDatabase*, FindFileHint) override
    {
        ++searches;
        const auto found = files.find(PvString(name));
        return found == files.end() ? PvString() : found->second;
    }

    std::map<PvString, PvString> files;
    int searches = 0;
};

struct Drawing {
    RunningKernel kernel;
    FindingHost host;
    PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
    PvFileDependencyManager& files = database->feature<PvFileDependencyManager>();
};

/// A drawing whose only content is a reference to another.
std::string referringDrawing(const std::string& blockName, const std::filesystem::path& target)
{
    return "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\n" + blockName + "\n70\n4\n10\n0.0\n20\n0.0\n30\n0.0\n3\n" +
           blockName + "\n1\n" + target.string() + "\n0\nENDBLK\n8\n0\n0\nENDSEC\n0\nEOF\n";
}

} // namespace

// Entries are counted by feature and name, whatever the case, and keep their places.
TEST(FileDependencyManager, CountsReferencesAndKeepsIndexes)
{
    Drawing drawing;
    PvFileDependencyInfoPtr entry;
    EXPECT_EQ(drawing.files.findEntry(0, entry), PvResult::InvalidIndex);
    EXPECT_EQ(drawing.files.addEntry(kXRef, u"a.dwg"), 1);
    EXPECT_EQ(drawing.files.addEntry(kXRef, u"A.DWG"), 1);
    EXPECT_EQ(drawing.files.addEntry(PvFileDependencyFeature::kImage, u"a.dwg"), 2);
    ASSERT_EQ(drawing.files.findEntry(1, entry, true), PvResult::Ok);
    EXPECT_EQ(entry->referenceCount, 2);
    EXPECT_TRUE(entry->isModified);
    EXPECT_EQ(drawing.host.searches, 0) << "as a cached look-up searches nothing";

    EXPECT_EQ(drawing.files.releaseEntry(kXRef, u"a.dwg"), PvResult::Ok);
    EXPECT_EQ(drawing.files.findEntry(1, entry, true), PvResult::Ok);
    EXPECT_EQ(drawing.files.releaseEntry(1), PvResult::Ok);
    EXPECT_EQ(drawing.files.findEntry(1, entry, true), PvResult::InvalidIndex);
    EXPECT_EQ(drawing.files.releaseEntry(kXRef, u"a.dwg"), PvResult::KeyNotFound);
    EXPECT_EQ(drawing.files.addEntry(kXRef, u"a.dwg"), 1);
    ASSERT_EQ(drawing.files.findEntry(kXRef, u"a.dwg", entry, true), PvResult::Ok);
    EXPECT_EQ(entry->referenceCount, 1);
    EXPECT_EQ(drawing.files.listFeatures(), (std::set<PvString>{u"Acad:Image", u"Acad:XRef"}));
}

// A file is looked for once; one that cannot be found leaves the register.
TEST(FileDependencyManager, LooksForEachFileOnce)
{
    Drawing drawing;
    const TemporaryFolder folder;
    const std::filesystem::path image = folder.write("plan.png", "not an image");
    drawing.host.files[u"plan.png"] = PvString::fromUtf8(image.string());
    drawing.host.files[u"here.png"] = u"here.png";
    drawing.files.addEntry(PvFileDependencyFeature::kImage, u"plan.png");
    drawing.files.addEntry(PvFileDependencyFeature::kImage, u"here.png");
    drawing.files.addEntry(PvFileDependencyFeature::kImage, u"missing.png");
    EXPECT_EQ(drawing.files.countEntries(), 2);
    EXPECT_EQ(drawing.files.countEntries(), 2);
    EXPECT_EQ(drawing.host.searches, 3);

    PvFileDependencyInfoPtr entry;
    ASSERT_EQ(drawing.files.findEntry(1, entry), PvResult::Ok);
    EXPECT_EQ(entry->foundFileName, u"plan.png");
    EXPECT_EQ(entry->foundPath.toUtf8(), folder.path().string() + "/");
    EXPECT_EQ(entry->fileSize, 12);
    EXPECT_EQ(entry->fullPath().toUtf8(), image.string());
    EXPECT_EQ(drawing.files.refreshEntry(1), PvResult::Ok);
    EXPECT_FALSE(entry->isModified);
    // Found where its name says: nothing to add to the name.
    ASSERT_EQ(drawing.files.findEntry(2, entry), PvResult::Ok);
    EXPECT_TRUE(entry->foundPath.isEmpty());
    EXPECT_EQ(entry->fullPath(), u"here.png");
    EXPECT_EQ(drawing.files.findEntry(3, entry), PvResult::InvalidIndex);
    EXPECT_EQ(drawing.host.searches, 3);
}

// A walk through the references hands out each drawing's entries after its own, and reads each drawing once: A
// refers to B, which refers back to A.
TEST(FileDependencyManager, AWalkFollowsReferencesOnce)
{
    Drawing drawing;
    const TemporaryFolder folder;
    const std::filesystem::path a = folder.path() / "a.dxf";
    const std::filesystem::path b = folder.path() / "b.dxf";
    folder.write("a.dxf", referringDrawing("B", b));
    folder.write("b.dxf", referringDrawing("A", a));
    for (const auto& path : {a, b})
        drawing.host.files[PvString::fromUtf8(path.string())] = PvString::fromUtf8(path.string());

    pvDbReadFile(*drawing.database, pvSystemServices().createFile(PvString::fromUtf8(a.string())));
    drawing.files.startIteration({}, false, false, true);
    std::vector<std::string> walked;
    while (const int index = drawing.files.nextEntry()) {
        PvFileDependencyInfoPtr entry;
        ASSERT_EQ(drawing.files.findEntry(index, entry, true), PvResult::Ok);
        walked.push_back(entry->fileName.toUtf8() +
                         (index > PvFileDependencyManager::kNestedIndexOffset ? " nested" : ""));
    }
    EXPECT_EQ(walked, (std::vector<std::string>{b.string(), a.string() + " nested"}));

    // Without the tree, the copied entry stays out of the walk; and it can be dropped.
    drawing.files.startIteration(kXRef);
    int references = 0;
    while (drawing.files.nextEntry() != 0)
        ++references;
    EXPECT_EQ(references, 1);
    drawing.files.dropNestedEntries();
    EXPECT_EQ(drawing.files.countEntries(), 1);
}

// Layouts register the plot style tables and plotter configurations that they name, and text styles their fonts.
TEST(FileDependencyManager, ObjectsOfADrawingRegisterTheirFiles)
{
    REQUIRE_REAL_DRAWINGS();
    const auto load = [](Drawing& drawing, const char* name) {
        const std::filesystem::path path = realDrawingsFolder() / "twins" / name;
        pvDbReadFile(*drawing.database, pvSystemServices().createFile(PvString::fromUtf8(path.string())));
    };
    Drawing example;
    load(example, "example-AC1018.dxf");
    PvFileDependencyInfoPtr entry;
    ASSERT_EQ(example.files.findEntry(PvFileDependencyFeature::kPlotStyle, u"Fill Patterns.ctb", entry, true),
              PvResult::Ok);
    EXPECT_GE(entry->referenceCount, 1);
    EXPECT_TRUE(example.files.listFeatures().contains(PvFileDependencyFeature::kText));
    Drawing surface;
    load(surface, "surface-AC1018.dxf");
    EXPECT_TRUE(surface.files.listFeatures().contains(PvFileDependencyFeature::kPlotConfig));
}

// A referenced drawing is known by its identities as well as by its time and size.
TEST(FileDependencyManager, AReferencedDrawingIsKnownByItsIdentity)
{
    REQUIRE_REAL_DRAWINGS();
    Drawing drawing;
    const PvString path = PvString::fromUtf8((realDrawingsFolder() / "twins" / "arc-AC1021.dwg").string());
    drawing.host.files[path] = path;
    const int index = drawing.files.addEntry(kXRef, path);
    PvFileDependencyInfoPtr entry;
    ASSERT_EQ(drawing.files.findEntry(index, entry), PvResult::Ok);
    EXPECT_EQ(entry->fingerprintGuid.size(), 38u) << entry->fingerprintGuid.toUtf8();
    EXPECT_EQ(entry->versionGuid.size(), 38u);
    EXPECT_GT(entry->fileSize, 0);
    ASSERT_EQ(drawing.files.refreshEntry(index), PvResult::Ok);
    EXPECT_FALSE(entry->isModified);
    ASSERT_EQ(drawing.files.findEntry(index, entry), PvResult::Ok);
    EXPECT_FALSE(entry->isModified) << "as nothing changed";
}
