#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/db/loading/PvDbReadAgain.h"
#include "kernel/db/reactors/PvRxEvent.h"
#include "kernel/runtime/PvError.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/runtime/streams/WrittenWhileRead.h"
#include "tests/support/EnvironmentVariable.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/WorkingFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace {

/// A host that searches one folder of its own after the kernel's search, as the application does.
class SearchingHost : public RecordingHost
{
public:
    PvString findFile(PvStringView name, const PvDbDatabase* database, FindFileHint hint) override
    {
        PvString found = RecordingHost::findFile(name, database, hint);
        return found.isEmpty() ? findInFolder(searchFolder, name, hint) : found;
    }

    PvString searchFolder;
};

/// A drawing in "job/", with files of the same names beside it, in the working folder and in a search folder.
class FindFile : public testing::Test
{
protected:
    void SetUp() override
    {
        const std::filesystem::path path = folder.write("job/plan.dxf", "0\nEOF\n");
        pvDbReadFile(*database, pvSystemServices().createFile(PvString::fromUtf8(path.native())));
        for (const char* name :
             {"job/beside.shx", "job/sub/part.dwg", "job/named.ctb", "working/beside.shx", "working/cwd.shx",
              "working/sub/part.dwg", "working/named.ctb", "working/plan.pat", "support/support.shx",
              "support/IMAGE.PNG", "support/grid.dwg", "support/lib/axes.dwg", "axes.dwg"})
            folder.write(name, name);
        host.searchFolder = PvString::fromUtf8(folder.path().native() + "/support");
    }

    /// The found file's place below the test's folder, or "" for none.
    std::string found(PvStringView name, FindFileHint hint, bool withDrawing = true)
    {
        const std::string path = host.findFile(name, withDrawing ? database.get() : nullptr, hint).toUtf8();
        const std::string root = folder.path().native() + "/";
        return path.starts_with(root) ? path.substr(root.size()) : path;
    }

    RunningKernel kernel;
    SearchingHost host;
    PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
    TemporaryFolder folder;
};

TEST_F(FindFile, LooksBesideTheDrawingThenInTheSearchFoldersAndNeverInTheWorkingFolder)
{
    const WorkingFolder working(folder.path() / "working");
    struct Case {
        const char16_t* name;
        FindFileHint hint;
        bool withDrawing;
        const char* expected;
    };
    using enum FindFileHint;
    const Case cases[] = {
        {u"beside.shx", Font, true, "job/beside.shx"},
        {u"beside", ShapeFont, true, "job/beside.shx"},
        {u"fonts\\beside.shx", Font, true, "job/beside.shx"},
        {u"sub\\part.dwg", ExternalReference, true, "job/sub/part.dwg"},
        {u"sub/part", ExternalReference, true, "job/sub/part.dwg"},
        {u"named.ctb", Any, true, "job/named.ctb"},
        // What only the working folder has is not found there.
        {u"cwd.shx", Font, true, ""},
        {u"plan.pat", HatchPattern, true, ""},
        {u"sub\\part.dwg", ExternalReference, false, ""},
        {u"named.ctb", Any, false, ""},
        // A drive without a root names that drive's working folder: what follows it is relative.
        {u"C:cwd.shx", Font, true, ""},
        {u"C:sub\\part.dwg", ExternalReference, true, "job/sub/part.dwg"},
        // A path of another machine leaves its bare name, which the search folders have.
        {u"C:\\Fonts\\support.shx", ShapeFont, true, "support/support.shx"},
        {u"D:\\Shapes\\support", ShapeFont, false, "support/support.shx"},
        {u"\\\\server\\share\\image.png", RasterImage, true, "support/IMAGE.PNG"},
        {u"  support.shx\r\n", Font, false, "support/support.shx"},
        // Blanks around a path are no part of it, and a drawing may be named without its extension, wherever it is.
        {u" sub\\part.dwg", ExternalReference, true, "job/sub/part.dwg"},
        {u"\t..\\job\\SUB\\part \r\n", ExternalReference, true, "job/sub/part.dwg"},
        {u"grid", ExternalReference, true, "support/grid.dwg"},
        {u"D:\\elsewhere\\grid ", ExternalReference, true, "support/grid.dwg"},
        {u"\\\\server\\share\\GRID", ExternalReference, false, "support/grid.dwg"},
        // A relative path is followed from a search folder only while it stays within it.
        {u"lib\\axes", ExternalReference, true, "support/lib/axes.dwg"},
        {u"..\\axes.dwg", ExternalReference, false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(found(c.name, c.hint, c.withDrawing), c.expected) << PvString(c.name).toUtf8();
}

TEST_F(FindFile, TakesAWholePathAsItStands)
{
    const std::string inWorking = folder.path().native() + "/working/cwd.shx";
    EXPECT_EQ(found(PvString::fromUtf8(inWorking), FindFileHint::Font), "working/cwd.shx");
    EXPECT_EQ(found(PvString::fromUtf8(folder.path().native() + "/JOB/Beside.SHX"), FindFileHint::Font),
              "job/beside.shx");
}

TEST_F(FindFile, TakesAFontOrPatternBesideTheDrawingThenFromTheEnvironmentsFoldersThenFromTheHosts)
{
    for (const char* name : {"environment/beside.shx", "environment/support.shx", "environment/plan.pat"})
        folder.write(name, name);
    const EnvironmentVariable folders("ACAD",
                                      folder.path().native() + "/nowhere;;" + folder.path().native() + "/environment");
    using enum FindFileHint;
    EXPECT_EQ(found(u"beside.shx", Font), "job/beside.shx");
    EXPECT_EQ(found(u"support", ShapeFont), "environment/support.shx");
    EXPECT_EQ(found(u"plan.pat", HatchPattern), "environment/plan.pat");
    EXPECT_EQ(found(u"beside.shx", Font, false), "environment/beside.shx");
}

} // namespace

namespace {

TEST(HostAppServices, AnswersAsTheKit)
{
    PvDbHostAppServices host;
    EXPECT_EQ(host.productName(), u"Plotvane");
    EXPECT_EQ(host.programName(), u"Plotvane");
    EXPECT_EQ(host.companyName(), u"Quillon");
    EXPECT_EQ(host.productCode(), 3);
    EXPECT_EQ(host.majorVersion(), 3);
    EXPECT_EQ(host.minorVersion(), 9);
    // "%d.%2.2d" of 3 and 9.
    EXPECT_EQ(host.releaseText(), u"3.09");
    EXPECT_EQ(host.getUnsupportedFontName(), u"*unsupported*");
}

/// THUMBSIZE picks a side from 64, 128, 256, 512, 1024, 1440, 1600, 1920, 2560; past the end, or below 0, the last.
TEST(HostAppServices, SizesThumbnailsByTheirSetting)
{
    const std::pair<std::int16_t, int> cases[] = {{0, 64}, {3, 512}, {5, 1440}, {8, 2560}, {9, 2560}, {-1, 2560}};
    PvDbHostAppServices host;
    for (const auto& [setting, side] : cases) {
        host.setTHUMBSIZE(setting);
        EXPECT_EQ(host.thumbnailSize(), side) << setting;
    }
}

TEST(HostAppServices, PagesOnlyADatabase)
{
    RunningKernel kernel;
    RecordingHost host;
    const PvDbDatabasePtr database = host.createDatabase();
    EXPECT_EQ(host.pageObjects(nullptr), PvResult::InvalidInput);
    // Without a pager the pass pages nothing, which is no failure.
    EXPECT_EQ(host.pageObjects(database.get()), PvResult::Ok);
}

} // namespace

/// A hold keeps back what its thread tells its host, and gives it on at its end to the hold around it, or to be shown,
/// unless it was dropped; other threads and other hosts are not held.
TEST(HostAppServices, AWarningHoldKeepsBackItsThreadsWarningsToItsHostUntilItEndsOrDropsThem)
{
    RecordingHost host;
    RecordingHost other;
    {
        const PvDbHostAppServices::WarningHold outer(host);
        host.warning(u"before the readings");
        {
            PvDbHostAppServices::WarningHold reading(host);
            host.warning(u"first reading");
            reading.drop();
            host.warning(u"second reading");
            other.warning(u"other host");
            std::thread([&host] { host.warning(u"other thread"); }).join();
        }
        EXPECT_EQ(host.warnings, std::vector<std::string>{"other thread"});
        EXPECT_EQ(other.warnings, std::vector<std::string>{"other host"});
    }
    EXPECT_EQ(host.warnings, (std::vector<std::string>{"other thread", "before the readings", "second reading"}));
}

namespace {

/// A host whose showing of a warning fails, as an observer's may.
class FailingHost : public PvDbHostAppServices
{
protected:
    void showWarning(PvStringView) override { throw PvError(PvResult::UserBreak, u"the observer failed"); }
};

} // namespace

/// A hold that gives on its warnings as it ends lets a failure to show one reach the code around it; where it ends as
/// an error of the reading leaves it, that error does, and the failure to show the warning is the lesser of the two.
TEST(HostAppServices, AWarningHoldLetsAFailureToShowAWarningReachTheCodeAroundIt)
{
    FailingHost host;
    const auto errorOf = [&](bool readingFails) -> std::optional<PvResult> {
        try {
            const PvDbHostAppServices::WarningHold hold(host);
            host.warning(u"kept");
            if (readingFails)
                throw PvError(PvResult::FileAccessError);
        } catch (const PvError& error) {
            return error.code();
        }
        return std::nullopt;
    };
    EXPECT_EQ(errorOf(false), PvResult::UserBreak);
    EXPECT_EQ(errorOf(true), PvResult::FileAccessError);
}

namespace {

/// Counts the readings of drawings that start.
struct Readings : PvRxEventReactor {
    Readings() { pvSystemEvents().addReactor(this); }
    ~Readings() override { pvSystemEvents().removeReactor(this); }
    void fileLoadStarting(PvDbDatabase&) override { ++count; }

    int count = 0;
};

} // namespace

/// A drawing is read from a copy of its bytes, taken at its one opening by the host: one that another program writes
/// to as it is copied fails as written to while it was read, before a reading starts. Reading it again is the caller's
/// call, and the caller that does opens it once more: one written to at its first opening is then read, and one
/// written to at every opening fails again, opened twice.
TEST(HostAppServices, ADrawingIsReadFromACopyOfItsFileAndOpenedOnceMoreByTheCallerThatReadsAgain)
{
    const TemporaryFolder folder;
    const std::filesystem::path path = folder.write(
        "drawing.dxf", "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n10\n21\n0\n31\n0\n"
                       "0\nENDSEC\n0\nEOF\n");
    const struct {
        int writes;
        bool isReadAgain;
        int expectedOpenings;
        bool isRead;
    } cases[] = {{0, false, 1, true},
                 {1, false, 1, false},
                 {0, true, 1, true},
                 {1, true, 2, true},
                 {WrittenWhileRead::kEveryTime, true, 2, false}};
    for (const auto& [writes, isReadAgain, expectedOpenings, isRead] : cases) {
        SCOPED_TRACE(testing::Message() << "written at " << writes << " openings, "
                                        << (isReadAgain ? "read again" : "read by the host alone"));
        WrittenWhileRead services(u"drawing.dxf", writes);
        pvDbInitialize(services);
        {
            RecordingHost host;
            const Readings readings;
            const PvString name = PvString::fromUtf8(path.string());
            const auto read = [&] { return host.readFile(name); };
            try {
                const PvDbDatabasePtr drawing = isReadAgain ? pvDbReadAgainIfWritten(host, read) : read();
                EXPECT_TRUE(isRead);
                EXPECT_FALSE(drawing->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>()->newIterator().done());
                EXPECT_EQ(readings.count, 1);
            } catch (const PvError& error) {
                EXPECT_FALSE(isRead) << error.message().toUtf8();
                EXPECT_EQ(error.code(), PvResult::FileAccessError);
                EXPECT_EQ(readings.count, 0) << "no reading starts on bytes that changed as they were copied";
            }
            EXPECT_EQ(services.openings(), expectedOpenings);
        }
        pvDbUninitialize();
    }
}
