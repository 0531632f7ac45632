#include "kernel/db/loading/PvDbFileLoader.h"

#include "kernel/db/PvDbError.h"
#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/solids/PvDbModelerEntity.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/io/PvDbObjectOffsets.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbRoundTrip.h"
#include "kernel/db/reactors/PvRxEvent.h"
#include "kernel/db/tables/layers/PvDbLayerTable.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/runtime/streams/PvMemoryStream.h"
#include "kernel/runtime/text/PvCodePage.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/filers/DxfText.h"
#include "tests/support/RealDrawings.h"
#include "tests/support/TemporaryFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>

namespace {

PvSmartPtr<PvStreamBuf> memoryFile(std::string_view bytes)
{
    const auto file = pvCreate<PvMemoryStream>();
    file->putBytes({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    file->rewind();
    return file;
}

PvResult readInto(PvDbDatabase& database, const std::filesystem::path& path)
{
    return errorOf([&] { pvDbReadFile(database, memoryFile(fileContents(path))); });
}

} // namespace

TEST(FileLoader, RefusesVersionsOutsideItsRange)
{
    REQUIRE_REAL_DRAWINGS();
    const std::pair<const char*, PvResult> kCases[] = {
        {"empty-AC1032.dwg", PvResult::InvalidFileVersion},
        {"sample-AC1032.dxf", PvResult::InvalidFileVersion},
        {"entities-AC1.40.dwg", PvResult::UnsupportedEarlyDwgFileVersion},
        {"entities-AC2.10.dwg", PvResult::UnsupportedEarlyDwgFileVersion},
    };
    for (const auto& [name, expected] : kCases) {
        EmptyTestDatabase drawing;
        EXPECT_EQ(readInto(*drawing.database, realDrawingsFolder() / "unsupported" / name), expected) << name;
    }
}

// Whichever format a drawing comes in, it ends as a drawing of the current version with a model layout first.
TEST(FileLoader, TwinsEndWithTheSameLayoutsAndStandardObjects)
{
    REQUIRE_REAL_DRAWINGS();
    for (const std::filesystem::path& dwg : realDrawings("twins", ".dwg")) {
        SCOPED_TRACE(dwg.filename().string());
        std::vector<std::vector<std::string>> layouts;
        bool filesHoldLayouts = true;
        for (const auto& path : {dwg, std::filesystem::path(dwg).replace_extension(".dxf")}) {
            EmptyTestDatabase drawing;
            PvDbDatabase& database = *drawing.database;
            const PvResult result = readInto(database, path);
            // This system reads no DWG file older than R13; the DXF twin stands for it.
            if (result == PvResult::UnsupportedEarlyDwgFileVersion && path.extension() == ".dwg")
                continue;
            ASSERT_EQ(result, PvResult::Ok) << path.filename();
            EXPECT_EQ(database.originalFileVersion(), DwgVersion::Current);
            // Before R2000 only the programs that write DWG files keep layouts in them.
            filesHoldLayouts = filesHoldLayouts && database.loadedFileVersion() >= DwgVersion::R2000;
            EXPECT_FALSE(database.getLayerZeroId().isErased());
            EXPECT_FALSE(database.getLinetypeContinuousId().isErased());
            EXPECT_FALSE(database.getTextStyleStandardId().isErased());
            EXPECT_FALSE(database.getPaperSpaceId().isErased());

            std::vector<std::string> names;
            int tab = 0;
            for (const PvDbObjectId id : pvDbLayoutsInTabOrder(database)) {
                const auto layout = id.safeOpenObject<PvDbLayout>();
                EXPECT_EQ(layout->getTabOrder(), tab++);
                EXPECT_EQ(pvDbGetLayoutIdOfBlock(layout->getBlockTableRecordId()), id);
                names.push_back(layout->getLayoutName().toUtf8());
            }
            ASSERT_FALSE(names.empty());
            EXPECT_EQ(names.front(), "Model");
            layouts.push_back(names);
        }
        if (layouts.size() == 2 && filesHoldLayouts) {
            EXPECT_EQ(layouts.front(), layouts.back());
        }
    }
}

// What the export does with every drawing: each layout in turn becomes current, and a sheet shows through its
// overall viewport, which lies on the sheet.
TEST(FileLoader, EveryLayoutOfARealDrawingCanBeMadeCurrentInTurn)
{
    REQUIRE_REAL_DRAWINGS();
    int sheets = 0;
    for (const char* extension : {".dwg", ".dxf"}) {
        for (const std::filesystem::path& path : realDrawings("twins", extension)) {
            SCOPED_TRACE(path.filename().string());
            EmptyTestDatabase drawing;
            PvDbDatabase& database = *drawing.database;
            if (readInto(database, path) != PvResult::Ok)
                continue;
            for (const PvDbObjectId id : pvDbLayoutsInTabOrder(database)) {
                ASSERT_EQ(errorOf([&] { pvDbSetCurrentLayout(database, id); }), PvResult::Ok);
                EXPECT_EQ(pvDbCurrentLayoutId(database), id);
                const auto layout = id.safeOpenObject<PvDbLayout>();
                EXPECT_EQ(database.header().getTILEMODE(), layout->isModelLayout());
                if (layout->isModelLayout())
                    continue;
                const PvDbObjectId overall = layout->overallVportId();
                ASSERT_FALSE(overall.isErased()) << layout->getLayoutName().toUtf8();
                EXPECT_EQ(overall.safeOpenObject()->ownerId(), layout->getBlockTableRecordId());
                ++sheets;
            }
        }
    }
    EXPECT_GT(sheets, 0);
}

namespace {

/// Whether the object's extension dictionary still holds an entry under `key`.
bool keepsExtensionEntry(PvDbObjectId id, PvStringView key)
{
    const auto object = id.safeOpenObject();
    const auto dictionary = object->extensionDictionary().openObject<PvDbDictionary>();
    return dictionary && !dictionary->getAt(key).isErased();
}

} // namespace

// Files from R13 on keep what older versions cannot hold in records beside the objects; the objects take them back
// when the load ends, whichever format brought them.
TEST(FileLoader, ObjectsOfNewerFilesAreConvertedWhenTheLoadEnds)
{
    REQUIRE_REAL_DRAWINGS();
    int converted = 0;
    int hiddenLightLayers = 0;
    for (const char* name :
         {"twins/example-AC1015.dxf", "twins/example-AC1015.dwg", "twins/example-AC1018.dxf",
          "twins/example-AC1018.dwg", "twins/showcase-AC1015.dxf", "dxf/geometry/1x1rectangle.dxf"}) {
        SCOPED_TRACE(name);
        EmptyTestDatabase drawing;
        PvDbDatabase& database = *drawing.database;
        ASSERT_EQ(readInto(database, realDrawingsFolder() / name), PvResult::Ok);
        // Versions before hidden layers keep the lights' layer under its bare name.
        const auto layers = database.getLayerTableId().safeOpenObject<PvDbLayerTable>();
        EXPECT_FALSE(layers->has(u"ADSK_SYSTEM_LIGHTS"));
        hiddenLightLayers += layers->has(u"*ADSK_SYSTEM_LIGHTS");
        std::vector<PvDbObjectId> converts = {database.getViewportTableId()};
        for (const PvDbObjectId id : pvDbLayoutsInTabOrder(database)) {
            const auto layout = id.safeOpenObject<PvDbLayout>();
            EXPECT_FALSE(keepsExtensionEntry(layout->getBlockTableRecordId(), u"ACAD_LAYOUTSELFREF"));
            converts.push_back(id);
            for (const PvDbObjectId viewport : layout->getViewportArray())
                converts.push_back(viewport);
        }
        for (const PvDbObjectId id : converts) {
            EXPECT_FALSE(keepsExtensionEntry(id, kRoundTripRecordKey))
                << pvDbObjectName(id.safeOpenObject().get()).toUtf8();
            ++converted;
        }
    }
    EXPECT_GT(converted, 20);
    EXPECT_EQ(hiddenLightLayers, 4);
}

namespace {

/// What the process's event reactors hear of databases, in order.
struct DatabaseEvents : PvRxEventReactor {
    DatabaseEvents() { pvSystemEvents().addReactor(this); }
    ~DatabaseEvents() override { pvSystemEvents().removeReactor(this); }

    void databaseConstructed(PvDbDatabase&) override { heard.push_back("constructed"); }
    void partialOpenNotice(PvDbDatabase&) override { heard.push_back("partial open"); }
    void fileLoadStarting(PvDbDatabase&) override { heard.push_back("load starting"); }
    void fileOpened(PvDbDatabase&, PvStringView fileName) override
    {
        heard.push_back("opened " + std::filesystem::path(PvString(fileName).toUtf8()).filename().string());
    }
    void databaseLoaded(PvDbDatabase&) override { heard.push_back("loaded"); }

    std::vector<std::string> heard;
};

/// The handles of model space's entities, in order.
std::vector<PvDbHandle> modelSpaceHandles(const PvDbDatabase& database)
{
    std::vector<PvDbHandle> handles;
    const auto space = database.getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>();
    for (const auto& entity : space->entities())
        handles.push_back(entity->objectId().getHandle());
    return handles;
}

std::size_t pagedOutCount(PvDbDatabase& database)
{
    return std::ranges::count_if(database.stubs().inHandleOrder(),
                                 [](PvDbStub* stub) { return PvDbObjectId(stub).isPagedOut(); });
}

} // namespace

/// A database that the host makes is announced; so is each load as it starts, a partial open, which only a DWG file
/// of R13 or later that is not being recovered is given, a DWG file once it is open, and each load as it ends.
TEST(FileLoader, TellsTheEventReactorsOfDatabasesBeingMadeOpenedInPartAndLoaded)
{
    REQUIRE_REAL_DRAWINGS();
    struct Case {
        const char* file;
        bool partial;
        bool recover;
        std::vector<std::string> heard;
    };
    const Case kCases[] = {
        {"dwg/line-AC1015.dwg", false, false, {"constructed", "load starting", "opened line-AC1015.dwg", "loaded"}},
        {"dwg/line-AC1015.dwg",
         true,
         false,
         {"constructed", "load starting", "partial open", "opened line-AC1015.dwg", "loaded"}},
        {"dwg/line-AC1027.dwg",
         true,
         false,
         {"constructed", "load starting", "partial open", "opened line-AC1027.dwg", "loaded"}},
        {"dwg/line-AC1015.dwg", true, true, {"constructed", "load starting", "opened line-AC1015.dwg", "loaded"}},
        {"twins/arc-AC1021.dxf", true, false, {"constructed", "load starting", "loaded"}},
        {"twins/entities-2d-AC1009.dwg",
         true,
         false,
         {"constructed", "load starting", "opened entities-2d-AC1009.dwg", "loaded"}},
    };
    for (const Case& test : kCases) {
        const std::filesystem::path path = realDrawingsFolder() / test.file;
        if (!std::filesystem::exists(path))
            continue;
        SCOPED_TRACE(test.file);
        RunningKernel kernel;
        RecordingHost host;
        DatabaseEvents events;
        PvDbAuditInfo audit;
        const PvDbDatabasePtr database = host.createDatabase(false);
        pvDbReadFile(*database, pvSystemServices().createFile(PvString::fromUtf8(path.native())),
                     test.recover ? &audit : nullptr, test.partial);
        EXPECT_EQ(events.heard, test.heard);
    }
}

/// A drawing opened in part reads each object when it is first opened, and notes where in the file it was; what it
/// reads is what a whole load reads. A whole load keeps no offsets.
TEST(FileLoader, ReadsTheObjectsOfADrawingOpenedInPartAsTheyAreOpened)
{
    REQUIRE_REAL_DRAWINGS();
    for (const char* name :
         {"dwg/v-AC1014.dwg", "dwg/line-AC1015.dwg", "dwg/hatchg-AC1018.dwg", "dwg/line-AC1027.dwg"}) {
        SCOPED_TRACE(name);
        const std::string bytes = fileContents(realDrawingsFolder() / name);
        EmptyTestDatabase whole;
        pvDbReadFile(*whole.database, memoryFile(bytes));
        EmptyTestDatabase partial;
        pvDbReadFile(*partial.database, memoryFile(bytes), nullptr, true);

        EXPECT_EQ(pagedOutCount(*whole.database), 0u);
        const std::size_t waiting = pagedOutCount(*partial.database);
        EXPECT_GT(waiting, 0u);
        const PvDbObjectOffsets& offsets = partial.database->feature<PvDbObjectOffsets>();
        const std::size_t read = offsets.size();
        const std::vector<PvDbHandle> entities = modelSpaceHandles(*partial.database);
        ASSERT_FALSE(entities.empty());
        EXPECT_EQ(entities, modelSpaceHandles(*whole.database));
        for (const PvDbHandle handle : entities)
            EXPECT_TRUE(offsets.offsetOf(handle)) << pvDbHandleName(handle).toUtf8();
        partial.database->loadPendingObjects();
        EXPECT_EQ(pagedOutCount(*partial.database), 0u);
        EXPECT_EQ(offsets.size(), read + waiting);
        EXPECT_EQ(whole.database->feature<PvDbObjectOffsets>().size(), 0u);
        EXPECT_EQ(partial.host.warnings, whole.host.warnings);
    }
}

/// The host reads a drawing into a database of its own, as pvDbReadFile does; a recovery repairs what it may, with an
/// audit of the caller's or of its own.
TEST(FileLoader, TheHostReadsAndRecoversDrawingsIntoDatabasesOfItsOwn)
{
    REQUIRE_REAL_DRAWINGS();
    const std::filesystem::path path = realDrawingsFolder() / "dwg/line-AC1015.dwg";
    const std::string bytes = fileContents(path);
    EmptyTestDatabase expected;
    pvDbReadFile(*expected.database, memoryFile(bytes));

    RunningKernel kernel;
    RecordingHost host;
    DatabaseEvents events;
    const PvDbDatabasePtr byName = host.readFile(PvString::fromUtf8(path.native()));
    EXPECT_EQ(byName->appServices(), &host);
    EXPECT_EQ(modelSpaceHandles(*byName), modelSpaceHandles(*expected.database));
    EXPECT_EQ(events.heard,
              (std::vector<std::string>{"constructed", "load starting", "opened line-AC1015.dwg", "loaded"}));

    const PvDbDatabasePtr partly = host.readFile(memoryFile(bytes), true);
    EXPECT_GT(pagedOutCount(*partly), 0u);

    PvDbAuditInfo audit;
    const PvDbDatabasePtr recovered = host.recoverFile(memoryFile(bytes), &audit);
    EXPECT_TRUE(audit.fixErrors());
    EXPECT_EQ(audit.numErrors(), 0);
    EXPECT_EQ(modelSpaceHandles(*recovered), modelSpaceHandles(*expected.database));
    EXPECT_EQ(modelSpaceHandles(*host.recoverFile(memoryFile(bytes))), modelSpaceHandles(*expected.database));
}

namespace {

class OwnerAudit : public PvDbAuditInfo
{
public:
    void printError(PvStringView name, PvStringView value, PvStringView, PvStringView) override
    {
        if (PvString(value).toUtf8().starts_with("Owner Id"))
            wrongOwners.push_back(PvString(name).toUtf8());
    }

    std::vector<std::string> wrongOwners;
};

} // namespace

// Solids saved with their history for R14 link it again when the drawing is recovered: the history objects keep their
// solids as owners, which the audit then finds sound.
TEST(FileLoader, RecoveredSolidsOfOlderFilesTakeTheirHistoryBack)
{
    REQUIRE_REAL_DRAWINGS();
    RunningKernel kernel;
    RecordingHost host;
    for (const char* name : {"dwg/showcase-AC1014.dwg", "twins/example-AC1014.dwg", "twins/ts1-AC1015.dwg"}) {
        SCOPED_TRACE(name);
        OwnerAudit audit;
        const PvDbDatabasePtr recovered =
            host.recoverFile(memoryFile(fileContents(realDrawingsFolder() / name)), &audit);
        EXPECT_EQ(audit.wrongOwners, std::vector<std::string>());
        const auto modelSpace = recovered->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>();
        for (const auto& entity : modelSpace->entities()) {
            const auto* solid = pvCast<PvDb3dSolid>(entity.get());
            if (solid && solid->historyId()) {
                EXPECT_EQ(solid->historyId().safeOpenObject()->ownerId(), solid->objectId());
            }
        }
    }
}

namespace {

struct RecordingInfos : PvDbAuditInfo {
    void printInfo(PvStringView line) override { infos.push_back(PvString(line).toUtf8()); }
    std::vector<std::string> infos;
};

} // namespace

// A recovered DXF file ends its account with the count of errors, as a recovered DWG file does, and a failed one with
// the failure too.
TEST(FileLoader, TheRecoveryOfADxfFileCountsItsErrors)
{
    {
        EmptyTestDatabase empty;
        RecordingInfos audit;
        pvDbReadFile(*empty.database, memoryFile(dxfText("0|SECTION|2|OBJECTS|0|DICTIONARY|5|1")), &audit);
        EXPECT_GT(audit.numErrors(), 0);
        ASSERT_FALSE(audit.infos.empty());
        EXPECT_EQ(audit.infos.back(), "Total errors found during recover: " + std::to_string(audit.numErrors()) + ".");
    }
    {
        EmptyTestDatabase empty;
        RecordingInfos audit;
        const std::string file = dxfText("0|SECTION|2|ENTITIES|10|1.0|0|ENDSEC|0|EOF");
        EXPECT_NE(errorOf([&] { pvDbReadFile(*empty.database, memoryFile(file), &audit); }), PvResult::Ok);
        EXPECT_THAT(audit.infos, testing::ElementsAre(testing::StartsWith("Total errors found during recover: "),
                                                      "Recovery failed."));
    }
}

// Before 2007 the texts of a file are in its code page: the host hears when this system has no table to convert it,
// whatever the loader, and files from 2007 on, whose texts are Unicode, never raise it.
TEST(FileLoader, WarnsOfACodePageThatCannotBeConverted)
{
    for (const char* version : {"AC1015", "AC1021"}) {
        for (const char* codePageName : {"ansi_1252", "ansi_932", "ansi_936", "ansi_949", "ansi_950"}) {
            EmptyTestDatabase empty;
            const std::string header = std::string("0|SECTION|2|HEADER|9|$ACADVER|1|") + version +
                                       "|9|$DWGCODEPAGE|3|" + codePageName + "|0|ENDSEC|0|EOF";
            pvDbReadFile(*empty.database, memoryFile(dxfText(header)));
            const PvCodePageIndex codePage = pvCodePageFromName(PvString::fromUtf8(codePageName));
            ASSERT_EQ(empty.database->header().getDWGCODEPAGE(), codePage) << version << ' ' << codePageName;
            const std::string warning = "Code page conversion is impossible because conversion table for \"" +
                                        std::string(codePageName) + "\" is missing.";
            const bool warns = std::string_view(version) < "AC1021" && !pvIsCodePageSupported(codePage);
            EXPECT_EQ(std::ranges::count(empty.host.warnings, warning), warns ? 1 : 0)
                << version << ' ' << codePageName;
        }
    }
}

// Before 2007 a DXF file holds the bytes of its code page, as a DWG file does: D6 D0 is one Chinese character in the
// GB 2312 character set (134) of the font code, and two letters in 1252, the drawing's. From 2007 on it holds UTF-8,
// which takes bytes that form no character as letters of their own.
TEST(FileLoader, MultilineTextOfAnOlderDxfFileIsReadInTheCharacterSetsOfItsFontCodes)
{
    const std::string fontCode = "{\\fSimSun|b0|i0|c134|p2;";
    for (const auto& [version, bytes] :
         {std::pair{"AC1015", "\xD6\xD0"}, std::pair{"AC1018", "\xD6\xD0"}, std::pair{"AC1021", "\xE4\xB8\xAD"}}) {
        EmptyTestDatabase empty;
        const std::string file = dxfText(std::string("0|SECTION|2|HEADER|9|$ACADVER|1|") + version +
                                         "|9|$DWGCODEPAGE|3|ANSI_1252|0|ENDSEC|0|SECTION|2|ENTITIES|0|MTEXT|8|0|"
                                         "100|AcDbMText|10|0|20|0|30|0|40|1|1") +
                                 fontCode + bytes + "}\xD6\xD0\n" + dxfText("0|ENDSEC|0|EOF");
        pvDbReadFile(*empty.database, memoryFile(file));
        const auto model = empty.database->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>();
        std::vector<PvString> contents;
        for (const auto& text : model->entities<PvDbMText>())
            contents.push_back(text->contents());
        EXPECT_THAT(contents, testing::ElementsAre(PvString(u"{\\fSimSun|b0|i0|c134|p2;\u4E2D}\u00D6\u00D0")))
            << version;
    }
}

namespace {

/// A drawing of many lines, so that its text spans many pages of memory.
std::string manyLines(int count)
{
    std::string file = dxfText("0|SECTION|2|ENTITIES");
    for (int line = 0; line < count; ++line)
        file +=
            dxfText("0|LINE|8|0|10|" + std::to_string(line) + "|20|0|30|0|11|" + std::to_string(line) + "|21|1|31|0");
    return file + dxfText("0|ENDSEC|0|EOF");
}

} // namespace

/// Another program may cut a drawing short or write to it while it is read where it lies: the load then says so, and
/// the process goes on.
TEST(FileLoader, TellsOfAFileThatAnotherProgramChangesWhileItIsRead)
{
    const std::string drawing = manyLines(20'000);
    const auto cutShort = [&](const std::filesystem::path& path) {
        std::filesystem::resize_file(path, drawing.size() / 3);
    };
    const auto writtenTo = [&](const std::filesystem::path& path) {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(drawing.size() / 2));
        file.put(' ');
        file.close();
        std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(2));
    };
    const auto untouched = [](const std::filesystem::path&) {};
    struct Case {
        const char* change;
        std::function<void(const std::filesystem::path&)> apply;
        PvResult expected;
        std::string_view message;
    };
    const Case kCases[] = {
        {"cut short", cutShort, PvResult::UnexpectedEndOfFile, "was cut short while it was read"},
        {"written to", writtenTo, PvResult::FileAccessError, "was written to while it was read"},
        {"untouched", untouched, PvResult::Ok, ""},
    };
    const TemporaryFolder folder;
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.change);
        const std::filesystem::path path = folder.write("lines.dxf", drawing);
        const PvSmartPtr<PvStreamBuf> stream = pvSystemServices().createFile(PvString::fromUtf8(path.native()));
        test.apply(path);
        EmptyTestDatabase empty;
        try {
            pvDbReadFile(*empty.database, stream);
            EXPECT_EQ(test.expected, PvResult::Ok);
        } catch (const PvError& error) {
            EXPECT_EQ(error.code(), test.expected);
            EXPECT_THAT(error.message().toUtf8(), testing::HasSubstr(test.message));
        }
    }
}
