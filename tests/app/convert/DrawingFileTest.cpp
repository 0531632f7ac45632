#include "app/convert/DrawingFile.h"

#include "app/host/ApplicationHost.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/host/PvDwgModule.h"
#include "kernel/db/reactors/PvRxEvent.h"
#include "kernel/runtime/PvError.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/RecordingObserver.h"
#include "tests/import/dwf/DwfPackageWriter.h"
#include "tests/kernel/runtime/streams/WrittenWhileRead.h"
#include "tests/support/TemporaryFolder.h"

#include <gmock/gmock.h>

#include <chrono>

namespace {

/// Touches the file, as another program may while it is read, when each of the first readings of any file starts
/// after the first `passed` ones.
struct Toucher : PvRxEventReactor {
    Toucher(std::filesystem::path file, int readings, int passed = 0)
        : file(std::move(file)), readingsLeft(readings), readingsToPass(passed)
    {
        pvSystemEvents().addReactor(this);
    }
    ~Toucher() override { pvSystemEvents().removeReactor(this); }

    void fileLoadStarting(PvDbDatabase&) override
    {
        if (readingsToPass-- > 0)
            return;
        if (readingsLeft-- > 0)
            std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(2));
    }

    std::filesystem::path file;
    int readingsLeft;
    int readingsToPass;
};

/// A spline whose record holds no points: its reading warns, naming its class.
constexpr const char* kSplineWithoutPoints = "0|SPLINE|8|0|100|AcDbEntity|100|AcDbSpline|70|8|71|3|11|1|21|1|31|0|";

} // namespace

/// A drawing that another program touches while it is read, once or at every reading, is read once: its reader has a
/// copy of its bytes as they were when it was opened.
TEST(DrawingFile, ADrawingTouchedWhileItIsReadIsReadOnce)
{
    const TemporaryFolder folder;
    const std::filesystem::path path =
        folder.write("drawing.dxf", dxfFile("", "0|LINE|8|0|10|0|20|0|30|0|11|10|21|0|31|0|"));
    ApplicationHost host;
    for (const int touches : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "touched at " << touches << " readings");
        const Toucher toucher(path, touches);
        EXPECT_TRUE(readDrawing(host, path));
        EXPECT_EQ(toucher.readingsLeft, touches - 1) << "read once";
    }
}

/// A drawing or DWF package that another program writes to as it is opened is opened once more and read: twice at
/// most, so that one written to at every opening fails as written to while it was read after its second opening.
TEST(DrawingFile, ADrawingWrittenToAsItIsOpenedIsOpenedOnceMore)
{
    const TemporaryFolder folder;
    TestPackage sheet;
    sheet.sheets.emplace_back();
    const PvBinaryData package = makeDwfPackage(sheet);
    const std::filesystem::path kFiles[] = {
        folder.write("drawing.dxf", dxfFile("", "0|LINE|8|0|10|0|20|0|30|0|11|10|21|0|31|0|")),
        folder.write("sheet.dwf", std::string_view(reinterpret_cast<const char*>(package.data()), package.size()))};
    const struct {
        int writes;
        int expectedOpenings;
        bool isRead;
    } cases[] = {{0, 1, true}, {1, 2, true}, {WrittenWhileRead::kEveryTime, 2, false}};
    for (const std::filesystem::path& file : kFiles) {
        for (const auto& [writes, expectedOpenings, isRead] : cases) {
            SCOPED_TRACE(testing::Message() << file.filename() << " written at " << writes << " openings");
            WrittenWhileRead services(PvString::fromUtf8(file.filename().string()).str(), writes);
            // The kernel that the host starts keeps the services of the first start.
            pvDbInitialize(services);
            {
                ApplicationHost host;
                try {
                    EXPECT_TRUE(readDrawing(host, file));
                    EXPECT_TRUE(isRead);
                } catch (const PvError& error) {
                    EXPECT_FALSE(isRead) << error.message().toUtf8();
                    EXPECT_EQ(error.code(), PvResult::FileAccessError);
                }
                EXPECT_EQ(services.openings(), expectedOpenings);
            }
            pvDbUninitialize();
        }
    }
}

/// A drawing, touched while it is read or not, is logged with the warnings of its one reading.
TEST(DrawingFile, ADrawingTouchedOrNotIsLoggedWithItsOneReadingsWarnings)
{
    const TemporaryFolder folder;
    const std::string drawing =
        dxfFile("", std::string("0|LINE|8|0|10|0|20|0|30|0|11|10|21|0|31|0|") + kSplineWithoutPoints);
    for (const int touches : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "touched at " << touches << " readings");
        const Toucher toucher(folder.path() / "drawing.dxf", touches);
        const RecordingObserver heard = convertInto(folder, "drawing.dxf", drawing, {});
        EXPECT_THAT(heard.failures, testing::IsEmpty());
        EXPECT_THAT(heard.warnings, testing::ElementsAre(testing::HasSubstr("AcDbSpline")));
        EXPECT_EQ(toucher.readingsLeft, touches - 1) << "read once";
    }
}

/// A referenced drawing, touched while it is read or not, draws in the picture and is logged with the warnings of its
/// one reading.
TEST(DrawingFile, AReferencedDrawingTouchedOrNotIsLoggedWithItsOneReadingsWarnings)
{
    const TemporaryFolder folder;
    const std::filesystem::path reference = folder.write(
        "ref.dxf", dxfFile("", std::string("0|LINE|8|0|10|0|20|0|30|0|11|10|21|10|31|0|") + kSplineWithoutPoints));
    const std::string host = dxfFile("0|BLOCK|8|0|2|REF|70|4|10|0|20|0|30|0|3|REF|1|ref.dxf|0|ENDBLK|8|0|",
                                     "0|INSERT|8|0|2|REF|10|0|20|0|30|0|");
    for (const int touches : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "touched at " << touches << " readings");
        // The host's own reading passes untouched; the reference's first is touched.
        const Toucher toucher(reference, touches, 1);
        const RecordingObserver heard = convertInto(folder, "main.dxf", host, {});
        EXPECT_THAT(heard.failures, testing::IsEmpty());
        EXPECT_THAT(heard.warnings, testing::ElementsAre(testing::HasSubstr("AcDbSpline")));
        EXPECT_EQ(toucher.readingsLeft, touches - 1) << "read once";
        const std::filesystem::directory_iterator pictures(folder.path() / "out");
        ASSERT_NE(pictures, std::filesystem::directory_iterator());
        const Ink ink = inkOf(LoadedPicture(pictures->path()));
        EXPECT_GT(ink.width(), 1) << "the reference's line is drawn";
        EXPECT_GT(ink.height(), 1);
    }
}

/// A drawing whose name is in another encoding than UTF-8 is the one read, even beside one whose name spells its
/// characters in UTF-8, in a folder that is named so too.
TEST(DrawingFile, ADrawingNamedInAnotherEncodingIsTheOneRead)
{
    const TemporaryFolder folder;
    const struct {
        const char* name;
        std::string kind;
        const char* fields;
    } kDrawings[] = {
        {"Pl\xE4ne/plan\xE9.dxf", "LINE", "8|0|10|0|20|0|30|0|11|10|21|0|31|0|"},
        {"Pl\xE4ne/plan\xC3\xA9.dxf", "CIRCLE", "8|0|10|0|20|0|30|0|40|1|"},
        {"Pl\xC3\xA4ne/plan\xE9.dxf", "POINT", "8|0|10|0|20|0|30|0|"},
    };
    for (const auto& drawing : kDrawings)
        folder.write(drawing.name, dxfFile("", "0|" + drawing.kind + "|" + drawing.fields));
    ApplicationHost host;
    for (const auto& drawing : kDrawings) {
        SCOPED_TRACE(drawing.name);
        const PvDbDatabasePtr read = readDrawing(host, folder.path() / drawing.name);
        const auto model = read->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>();
        std::vector<std::string> kinds;
        for (const PvSmartPtr<PvDbEntity>& entity : model->entities(PvDbOpenMode::Read))
            kinds.push_back(PvString(entity->rxClass()->dxfName()).toUtf8());
        EXPECT_EQ(kinds, std::vector<std::string>{drawing.kind});
    }
}
