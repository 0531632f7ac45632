#include "import/dwf/DwfImportRun.h"
#include "import/dwf/DwfImporter.h"
#include "import/dwf/package/DwfZipArchive.h"
#include "import/dwf/w2d/images/EmbeddedImageDef.h"
#include "kernel/db/PvDbStub.h"
#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/images/PvDbRasterImage.h"
#include "kernel/db/entities/polylines/PvDbPolyline.h"
#include "kernel/db/host/PvDbHostAppProgressMeter.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/db/loading/PvDwfImporter.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/views/PvDbViewportTable.h"
#include "kernel/db/tables/views/PvDbViewportTableRecord.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/streams/PvFlatMemStream.h"
#include "tests/import/dwf/DwfImportTestSupport.h"
#include "tests/import/dwf/DwfPackageWriter.h"
#include "tests/import/dwf/w2d/W2dStreamWriter.h"
#include "tests/import/dwf/w3d/W3dStreamWriter.h"
#include "tests/kernel/runtime/streams/WrittenWhileRead.h"
#include "tests/support/ExpectError.h"
#include "tests/support/FreeProcessors.h"
#include "tests/support/NoRoomForThreads.h"
#include "tests/support/RealDrawings.h"
#include "tests/support/SpoiltCopy.h"
#include "tests/support/TemporaryFolder.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>

namespace {

using Result = PvDwfImporter::Result;

class DwfImport : public DwfImportTestBase, public testing::Test
{};

std::span<const std::uint8_t> bytesOf(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TestPackage sheets(std::initializer_list<std::string> titles)
{
    TestPackage package;
    for (const std::string& title : titles)
        package.sheets.push_back({.title = title});
    return package;
}

TEST(DwfProperties, AFreshImporterHasTheDefaults)
{
    const auto importer = pvCreate<DwfImporter>();
    const PvRxDictionary& properties = importer->properties();
    const auto value = [&](PvStringView name) { return *pvStrictCast<PvRxVariant>(properties.getAt(name)); };
    EXPECT_EQ(value(u"PaperWidth").getDouble(), 297);
    EXPECT_EQ(value(u"PaperHeight").getDouble(), 210);
    EXPECT_EQ(value(u"LayoutNumber").getAsInt32(), -1);
    EXPECT_EQ(value(u"Background").getAsInt32(), -1);
    for (const PvStringView name : {u"PreserveColorIndices", u"ImportW3d", u"UseStableImageNames", u"ProcessGradients"})
        EXPECT_TRUE(value(name).getBool()) << PvString(name);
    EXPECT_EQ(value(u"DwfPath").getString(), u"");
    EXPECT_EQ(value(u"Password").getString(), u"");
    EXPECT_EQ(properties.getAt(u"Database"), nullptr);
    EXPECT_EQ(properties.getAt(u"Stream"), nullptr);
    EXPECT_EQ(properties.numEntries(), 12u);
    EXPECT_EQ(properties.keyAt(0), u"DwfPath");
    EXPECT_EQ(properties.keyAt(11), u"ProcessGradients");
}

TEST(DwfProperties, APutTakesOnlyItsOwnTypeAndKeepsTheFieldOtherwise)
{
    const auto importer = pvCreate<DwfImporter>();
    PvRxDictionary& properties = importer->properties();
    const auto put = [&](PvStringView name, PvVariant value) {
        properties.putAt(name, pvCreate<PvRxVariant>(std::move(value)));
    };
    EXPECT_PV_ERROR(put(u"PaperWidth", PvVariant(std::int32_t(3))), PvResult::InvalidResBuf);
    EXPECT_EQ(importer->settings().paperWidth, 297);
    EXPECT_THROW(properties.putAt(u"Database", pvCreate<PvRxVariant>(PvVariant(true))), PvError_NotThatKindOfClass);

    put(u"LayoutNumber", PvVariant(std::int64_t(0x100000002)));
    EXPECT_EQ(importer->settings().layoutNumber, 2);
    put(u"Background", PvVariant(true));
    EXPECT_EQ(importer->settings().background, 1);

    const auto other = pvCreate<DwfImporter>();
    EXPECT_EQ(other->settings().layoutNumber, -1);
}

TEST_F(DwfImport, WithoutADatabaseItAnswersNoDatabase)
{
    const PvBinaryData package = makeDwfPackage(sheets({"A"}));
    EXPECT_EQ(import(package, [](DwfSettings& s) { s.database = nullptr; }), Result::NoDatabase);
}

/// The first twelve bytes choose the road, whatever the file's name.
TEST_F(DwfImport, TheFirstBytesChooseTheRoad)
{
    const struct {
        std::string bytes;
        Result result;
    } cases[] = {
        {testW2dSheet(), Result::Success},
        {"(W2D V05.00)" + testW2dSheet().substr(12), Result::BadFile},
        {"(DWF V05.50)" + testW2dSheet().substr(12), Result::Success}, // a sheet from before the packages
        {"(DWF V00.30)" + testW2dSheet().substr(12), Result::Success},
        {"(W2D Vxx.00)(EndOfDwf)", Result::BadFile},
        {"(DWF V06.00)", Result::BadFile}, // a package without its zip
        {"PK\x03\x04 and then nothing", Result::BadFile},
        {"0\nSECTION\n", Result::BadFile},
        {"(W2D", Result::BadFile},
    };
    for (const auto& c : cases)
        EXPECT_EQ(import(bytesOf(c.bytes)), c.result) << c.bytes;
    // An empty file is told as such, not as one that begins as no input does.
    EXPECT_EQ(import(bytesOf("")), Result::BadFile);
    EXPECT_EQ(importer->failureReason(), u"the file is empty");
}

/// A drawing that still reads its objects from its file as they are opened has read them all before the import adds
/// to it.
TEST_F(DwfImport, ADrawingOpenedInPartIsReadWholeFirst)
{
    REQUIRE_REAL_DRAWINGS();
    std::ifstream file(realDrawingsFolder() / "dwg/line-AC1015.dwg", std::ios::binary);
    const PvBinaryData dwg(std::istreambuf_iterator<char>(file), {});
    database = host.createDatabase(false);
    constexpr bool kPartialLoad = true;
    pvDbReadFile(*database, pvCreate<PvFlatMemStream>(dwg), nullptr, kPartialLoad);
    const auto pagedOut = [&] {
        return std::ranges::count_if(database->stubs().inHandleOrder(),
                                     [](PvDbStub* stub) { return PvDbObjectId(stub).isPagedOut(); });
    };
    ASSERT_GT(pagedOut(), 0);
    ASSERT_EQ(import(bytesOf(testW2dSheet())), Result::Success);
    EXPECT_EQ(pagedOut(), 0);
}

TEST_F(DwfImport, ASingleSheetGoesIntoTheCurrentLayout)
{
    ASSERT_EQ(import(bytesOf(testW2dSheet())), Result::Success);
    EXPECT_EQ(currentLayoutName(), "Model");
    EXPECT_EQ(layoutNames(), (std::vector<std::string>{"Model", "Layout1", "Layout2"}));
}

TEST_F(DwfImport, EachSheetOfAPackageGetsALayoutOfItsOwn)
{
    TestPackage package = sheets({"First", "Second", "Sheet"});
    package.sheets[0].layoutName = "Layout1"; // the drawing has one of this name already
    package.sheets[1].layoutName = "Model";
    package.sheets[2].layoutName = "Sheet";
    ASSERT_EQ(import(makeDwfPackage(package)), Result::Success);
    EXPECT_EQ(layoutNames(), (std::vector<std::string>{"Model", "Layout1", "Layout2", "Sheet"}));
}

/// A layout is found by its name in any letter case, so names that differ only in case ask for one layout too.
TEST_F(DwfImport, TwoSheetsAskingForOneLayoutNeverShareIt)
{
    const std::vector<std::string> askedFor[] = {{"Sheet", "Sheet", "Sheet"}, {"Sheet", "SHEET", "sheet"}};
    for (const std::vector<std::string>& names : askedFor) {
        SCOPED_TRACE(names[1]);
        database = host.createDatabase();
        TestPackage package = sheets({"One", "Two", "Three"});
        for (std::size_t i = 0; i < names.size(); ++i)
            package.sheets[i].layoutName = names[i];
        ASSERT_EQ(import(makeDwfPackage(package)), Result::Success);
        // The first takes the new layout Sheet, the others their sections' names.
        EXPECT_EQ(layoutNames(), (std::vector<std::string>{"Model", "Layout1", "Layout2", "Sheet",
                                                           "com.autodesk.dwf.ePlot_1", "com.autodesk.dwf.ePlot_2"}));
    }
}

TEST_F(DwfImport, ASheetWithoutALayoutNameGetsANewNumberedLayout)
{
    ASSERT_EQ(import(makeDwfPackage(sheets({"A", "B"}))), Result::Success);
    EXPECT_EQ(layoutNames(), (std::vector<std::string>{"Model", "Layout1", "Layout2", "Layout3", "Layout4"}));
}

/// A name of a character that layouts cannot hold, or longer than any layout's, costs the sheet its name only.
TEST_F(DwfImport, ATitleThatNoLayoutCanHaveGetsANumberedOne)
{
    for (const std::string& name : {std::string("a<b>c"), std::string(70'000, 'x')}) {
        database = host.createDatabase();
        TestPackage package = sheets({"A"});
        package.sheets[0].layoutName = name;
        ASSERT_EQ(import(makeDwfPackage(package)), Result::Success) << name.size();
        EXPECT_EQ(layoutNames(), (std::vector<std::string>{"Model", "Layout1", "Layout2", "Layout3"}));
        const auto blocks = database->getBlockTableId().safeOpenObject<PvDbSymbolTable>();
        for (auto it = blocks->newIterator(); !it.done(); it.step()) {
            const auto block = pvCast<PvDbBlockTableRecord>(it.getRecord());
            if (block->getName().startsWith(PvDbBlockTableRecord::kPaperSpaceName)) {
                EXPECT_TRUE(block->isLayout()) << block->getName().toUtf8();
            }
        }
    }
}

TEST_F(DwfImport, LayoutNumberPicksOneSheetByItsIndex)
{
    const struct {
        std::int32_t layoutNumber;
        Result result;
        std::vector<std::string> layouts;
    } cases[] = {
        {-1, Result::Success, {"Model", "Layout1", "Layout2", "A", "B", "C"}},
        {0, Result::Success, {"Model", "Layout1", "Layout2", "A"}},
        {2, Result::Success, {"Model", "Layout1", "Layout2", "C"}},
        {3,
         Result::Success,
         {"Model", "Layout1", "Layout2"}}, // as many as there are sheets: past them, but not too many
        {4, Result::Failure, {"Model", "Layout1", "Layout2"}},
        {-2, Result::Success, {"Model", "Layout1", "Layout2"}},
    };
    for (const auto& c : cases) {
        database = host.createDatabase();
        TestPackage package = sheets({"A", "B", "C"});
        for (TestSheet& sheet : package.sheets)
            sheet.layoutName = sheet.title;
        EXPECT_EQ(import(makeDwfPackage(package), [&](DwfSettings& s) { s.layoutNumber = c.layoutNumber; }), c.result)
            << c.layoutNumber;
        EXPECT_EQ(layoutNames(), c.layouts) << c.layoutNumber;
    }
}

TEST_F(DwfImport, ModelSectionsNeedTheirGraphicsOnlyWhenTheyAreRead)
{
    TestPackage package = sheets({"A"});
    package.models.push_back({.title = "Empty"});
    const PvBinaryData bytes = makeDwfPackage(package);
    EXPECT_EQ(import(bytes, [](DwfSettings& s) { s.importW3d = false; }), Result::Success);
    EXPECT_EQ(import(bytes), Result::BadFile);
    EXPECT_NE(importer->failureReason().toUtf8().find("Empty"), std::string::npos);
    // Index 1 is past the one sheet: no sheet is drawn, but the model is still read.
    EXPECT_EQ(import(bytes, [](DwfSettings& s) { s.layoutNumber = 1; }), Result::BadFile);

    TestPackage withGraphics = sheets({"A"});
    withGraphics.models.push_back({.title = "Tower", .w3d = "HSF"});
    host.warnings.clear();
    EXPECT_EQ(import(makeDwfPackage(withGraphics)), Result::Success);
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_NE(host.warnings[0].find("Tower"), std::string::npos);
}

TEST_F(DwfImport, TheModelsOfAPackageShareTheirSegmentsAndGoIntoModelSpace)
{
    W3dStreamWriter first;
    first.startCompression().openSegment("_Include Library_ bolt").line({0, 0, 0}, {1, 0, 0}).closeSegment();
    first.camera(0x3E, 0, {0, 0, 10}, {0, 0, 0}, {0, 1, 0}, 4, 3, "Top");
    W3dStreamWriter second;
    second.openSegment("frame").referenceSegment("_Include Library_ bolt").closeSegment();
    const auto text = [](const W3dStreamWriter& writer) {
        const std::vector<std::uint8_t> bytes = writer.bytes();
        return std::string(bytes.begin(), bytes.end());
    };
    TestPackage package = sheets({"A"});
    package.models.push_back({.title = "Bolts", .w3d = text(first)});
    package.models.push_back({.title = "Frame", .w3d = text(second)});
    host.warnings.clear();
    ASSERT_EQ(import(makeDwfPackage(package)), Result::Success);
    EXPECT_TRUE(host.warnings.empty()) << host.warnings.front();

    const auto model = database->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>();
    std::vector<std::string> inserted;
    for (const auto& reference : model->entities<PvDbBlockReference>()) {
        const auto frame = reference->blockTableRecord().safeOpenObject<PvDbBlockTableRecord>();
        inserted.push_back(frame->getName().toUtf8());
        for (const auto& bolt : frame->entities<PvDbBlockReference>())
            inserted.push_back(bolt->blockTableRecord().safeOpenObject<PvDbBlockTableRecord>()->getName().toUtf8());
    }
    EXPECT_EQ(inserted, (std::vector<std::string>{"frame", "_Include Library_ bolt"}));
    EXPECT_FALSE(database->getViewTableId().safeOpenObject<PvDbSymbolTable>()->getAt(u"Top").isNull());

    // A stream that ends early keeps what it gave and says where the rest was lost.
    std::string cut = text(first);
    cut.resize(cut.size() / 2);
    TestPackage damaged;
    damaged.models.push_back({.title = "Cut", .w3d = cut});
    host.warnings.clear();
    EXPECT_EQ(import(makeDwfPackage(damaged)), Result::Success);
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_NE(host.warnings[0].find("Cut"), std::string::npos);
}

TEST_F(DwfImport, SecuredContentIsNotRead)
{
    TestPackage securedSheet = sheets({"A"});
    securedSheet.sheets[0].w2dMime = "application/x-w2d-s";
    EXPECT_EQ(import(makeDwfPackage(securedSheet)), Result::SecuredResource);

    TestPackage securedModel;
    securedModel.models.push_back({.w3d = "HSF", .mime = "application/x-w3d-s"});
    EXPECT_EQ(import(makeDwfPackage(securedModel)), Result::SecuredResource);
}

/// An import that stops with a failure takes nothing back: the layouts of the sheets that it drew before, and that of
/// the sheet that it failed on, made before its graphics were read, stay in the drawing, for its caller to keep or drop
/// by the result.
TEST_F(DwfImport, AFailedImportKeepsTheLayoutsThatItMade)
{
    TestPackage package = sheets({"A", "B", "C"});
    for (TestSheet& sheet : package.sheets)
        sheet.layoutName = sheet.title;
    package.sheets[2].w2dMime = "application/x-w2d-s";
    EXPECT_EQ(import(makeDwfPackage(package)), Result::SecuredResource);
    EXPECT_EQ(layoutNames(), (std::vector<std::string>{"Model", "Layout1", "Layout2", "A", "B", "C"}));
}

TEST_F(DwfImport, ThePaperColourBecomesTheBackground)
{
    TestPackage package = sheets({"A"});
    package.sheets[0].paper = R"(units="mm" width="420" height="297" color="255 128 0")";
    ASSERT_EQ(import(makeDwfPackage(package)), Result::Success);
    EXPECT_EQ(importer->settings().background, 0x0080ff); // red in the low byte

    // A background record wins over its own sheet's paper, not over the next sheet's.
    for (const bool recordLast : {false, true}) {
        TestPackage two = sheets({"A", "B"});
        const std::string withRecord = "(W2D V06.00)(Background 0,0,255,255)L 0,0 1000,1000 (EndOfDwf)";
        two.sheets[recordLast ? 1 : 0].w2d = withRecord;
        two.sheets[1].paper = R"(units="mm" width="420" height="297" color="255 128 0")";
        ASSERT_EQ(import(makeDwfPackage(two)), Result::Success);
        EXPECT_EQ(importer->settings().background, recordLast ? 0xff0000 : 0x0080ff) << recordLast;
    }

    TestPackage noSheets;
    noSheets.models.push_back({.w3d = "", .mime = ""});
    EXPECT_EQ(import(makeDwfPackage(noSheets), [](DwfSettings& s) { s.importW3d = false; }), Result::Success);
    EXPECT_EQ(importer->settings().background, -1);
}

TEST_F(DwfImport, AnEncipheredPackageOpensWithItsPasswordOnly)
{
    TestPackage package = sheets({"A"});
    package.password = "s3cret";
    const PvBinaryData bytes = makeDwfPackage(package);
    EXPECT_EQ(import(bytes, [](DwfSettings& s) { s.password = u"s3cret"; }), Result::Success);
    EXPECT_EQ(import(bytes, [](DwfSettings& s) { s.password = u"secret"; }), Result::WrongPassword);
    EXPECT_EQ(import(bytes), Result::WrongPassword);
}

TEST_F(DwfImport, AManifestThatCannotBeReadIsABadFileWithItsReason)
{
    TestPackage damaged = sheets({"A"});
    damaged.damagedManifest = true;
    EXPECT_EQ(import(makeDwfPackage(damaged)), Result::BadFile);
    EXPECT_NE(importer->failureReason().toUtf8().find("manifest"), std::string::npos);

    DwfZipWriter withoutManifest("(DWF V06.00)");
    withoutManifest.add("other.xml", "<a/>");
    EXPECT_EQ(import(withoutManifest.finish()), Result::BadFile);
    EXPECT_NE(importer->failureReason().toUtf8().find("no manifest"), std::string::npos);
}

TEST_F(DwfImport, ASheetWhoseGraphicsCannotBeReadIsReported)
{
    TestPackage package = sheets({"Lost"});
    PvBinaryData bytes = makeDwfPackage(package);
    // The W2D entry follows the descriptor: spoil its deflate stream.
    const std::string_view name = "graphics.w2d";
    const auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
    ASSERT_NE(at, bytes.end());
    std::fill_n(at + name.size(), 6, std::uint8_t(0xff));
    EXPECT_EQ(import(bytes), Result::BadFile);
    ASSERT_FALSE(host.warnings.empty());
    EXPECT_NE(host.warnings.front().find("Lost"), std::string::npos);
}

/// A package of one sheet whose W2D entry is large enough to inflate while the sheet is measured, with where that
/// entry's local header, directory record and packed bytes lie in it.
struct LargeSheetPackage {
    static constexpr std::string_view kEntryName = "graphics.w2d";
    // The fields of the local header, and of the directory record two bytes later.
    static constexpr std::size_t kCrc = 14, kPackedSize = 18, kSize = 22, kRecordShift = 2;

    LargeSheetPackage()
    {
        W2dStreamWriter sheet;
        constexpr int kPolylines = 500, kVertices = 100;
        for (int p = 0; p < kPolylines; ++p) {
            W2dPoints points(kVertices);
            for (int v = 0; v < kVertices; ++v)
                points[v] = {v * 1000 + p, (p * 7919 + v * 104729) % 100'000};
            sheet.polyline(points);
        }
        const std::vector<std::uint8_t> w2d = sheet.bytes();
        TestPackage package = sheets({"Large"});
        package.sheets[0].w2d.assign(w2d.begin(), w2d.end());
        bytes = makeDwfPackage(package);
        // The entry's name ends its local header, and later its directory record.
        const auto nameEndingAt = [&](std::size_t from) {
            return static_cast<std::size_t>(
                std::search(bytes.begin() + from, bytes.end(), kEntryName.begin(), kEntryName.end()) - bytes.begin());
        };
        const auto lastBefore = [&](std::size_t end, std::string_view signature) {
            return static_cast<std::size_t>(
                std::find_end(bytes.begin(), bytes.begin() + end, signature.begin(), signature.end()) - bytes.begin());
        };
        const std::size_t name = nameEndingAt(0);
        local = lastBefore(name, "PK\x03\x04");
        record = lastBefore(nameEndingAt(name + 1), "PK\x01\x02");
        const auto little16 = [&](std::size_t at) { return std::size_t(bytes[at] | bytes[at + 1] << 8); };
        constexpr std::size_t kLocalHeaderSize = 30, kNameSize = 26, kExtraSize = 28;
        data = local + kLocalHeaderSize + little16(local + kNameSize) + little16(local + kExtraSize);
        packedSize = field(local + kPackedSize);
    }

    std::uint32_t field(std::size_t at) const
    {
        std::uint32_t value;
        std::memcpy(&value, bytes.data() + at, sizeof value);
        return value;
    }
    /// The same claim in the local header and the directory record.
    void claim(std::size_t field, std::uint32_t value)
    {
        std::memcpy(bytes.data() + local + field, &value, sizeof value);
        std::memcpy(bytes.data() + record + field + kRecordShift, &value, sizeof value);
    }

    PvBinaryData bytes;
    std::size_t local = 0;
    std::size_t record = 0;
    std::size_t data = 0;
    std::uint32_t packedSize = 0;
};

/// A sheet read while its entry inflates ends as one whose entry was inflated first: sound, or with its CRC, its
/// deflate stream or its packed size damaged, or claiming fewer bytes than it holds. A claim too small to inflate
/// while the sheet is read takes the other road.
TEST_F(DwfImport, ASheetReadWhileItInflatesEndsAsOneInflatedFirst)
{
    const FreeProcessors freeProcessors;
    struct Case {
        const char* what;
        std::function<void(LargeSheetPackage&)> damage;
        Result result;
    };
    const Case cases[] = {
        {"sound", [](LargeSheetPackage&) {}, Result::Success},
        {"another CRC",
         [](LargeSheetPackage& p) { p.claim(LargeSheetPackage::kCrc, p.field(p.local + LargeSheetPackage::kCrc) ^ 1); },
         Result::BadFile},
        {"a deflate stream damaged halfway",
         [](LargeSheetPackage& p) { std::fill_n(p.bytes.begin() + p.data + p.packedSize / 2, 6, 0xff); },
         Result::BadFile},
        {"packed bytes cut short",
         [](LargeSheetPackage& p) { p.claim(LargeSheetPackage::kPackedSize, p.packedSize / 2); }, Result::BadFile},
        {"a size that it outgrows",
         [](LargeSheetPackage& p) { p.claim(LargeSheetPackage::kSize, DwfZipArchive::kLeastArriving); },
         Result::Success},
    };
    struct Outcome {
        Result result;
        std::vector<std::string> warnings;
        std::string reason;
        std::vector<std::string> layouts;
        bool operator==(const Outcome&) const = default;
    };
    const auto outcomeOf = [&](const PvBinaryData& bytes) {
        database = host.createDatabase();
        host.warnings.clear();
        const Result result = import(bytes);
        return Outcome{result, host.warnings, importer->failureReason().toUtf8(), layoutNames()};
    };
    for (const Case& c : cases) {
        LargeSheetPackage arriving;
        ASSERT_GE(arriving.field(arriving.local + LargeSheetPackage::kSize), DwfZipArchive::kLeastArriving);
        c.damage(arriving);
        LargeSheetPackage inflatedFirst = arriving;
        inflatedFirst.claim(LargeSheetPackage::kSize, 1000);
        const Outcome outcome = outcomeOf(arriving.bytes);
        EXPECT_EQ(outcome.result, c.result) << c.what;
        EXPECT_TRUE(outcome == outcomeOf(inflatedFirst.bytes)) << c.what;
        if (c.result != Result::Success) {
            ASSERT_FALSE(outcome.warnings.empty()) << c.what;
            EXPECT_NE(outcome.warnings.front().find("Large"), std::string::npos) << c.what;
        }
    }
}

/// Where no thread can be started for the inflation, the sheet's entry is inflated first.
TEST_F(DwfImport, ASheetWhoseEntryCannotInflateOnAThreadIsInflatedFirst)
{
    if (!NoRoomForThreads::kPossible)
        GTEST_SKIP() << "a sanitizer needs room beyond the bound";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const LargeSheetPackage package;
    const auto importWithoutRoom = [&] {
        const Result usual = import(package.bytes);
        const std::vector<std::string> layouts = layoutNames();
        database = host.createDatabase();
        Result result;
        {
            const NoRoomForThreads bound;
            result = import(package.bytes);
        }
        std::exit(usual == Result::Success && result == Result::Success && layoutNames() == layouts ? 0 : 1);
    };
    EXPECT_EXIT(importWithoutRoom(), testing::ExitedWithCode(0), "");
}

/// A section that cannot be read costs that section: its graphics that are missing, or its descriptor, whose paper,
/// properties and fuller resources the sheet then does without.
TEST_F(DwfImport, ASectionThatCannotBeReadCostsOnlyWhatItHolds)
{
    TestPackage missing = sheets({"Gone"});
    missing.missingGraphics = true;
    EXPECT_EQ(import(makeDwfPackage(missing)), Result::BadFile);
    ASSERT_FALSE(host.warnings.empty());
    EXPECT_NE(host.warnings.back().find("Gone"), std::string::npos);

    TestPackage damaged = sheets({"Plain"});
    damaged.sheets[0].layoutName = "Named";
    damaged.damagedDescriptors = true;
    database = host.createDatabase();
    host.warnings.clear();
    EXPECT_EQ(import(makeDwfPackage(damaged)), Result::Success);
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_NE(host.warnings[0].find("descriptor"), std::string::npos);
    EXPECT_EQ(layoutNames(), (std::vector<std::string>{"Model", "Layout1", "Layout2", "Layout3"}));
}

/// A descriptor whose entry a damaged copy spoilt fails its CRC or its inflation, and costs its sheet as damaged
/// graphics do: the sheet's name, paper and resources are in it, and without them its drawing would go elsewhere.
TEST_F(DwfImport, ASheetWhoseDescriptorEntryIsDamagedIsLost)
{
    // The local header of a sheet's descriptor ends in its name, where its deflated bytes begin.
    const auto descriptorData = [](const PvBinaryData& package, int sheet) {
        const std::string name = "ePlot_" + std::to_string(sheet) + "\\descriptor.xml";
        const auto at = std::search(package.begin(), package.end(), name.begin(), name.end());
        EXPECT_NE(at, package.end());
        return static_cast<std::size_t>(at - package.begin()) + name.size();
    };
    TestPackage package = sheets({"Kept", "Spoilt"});
    package.sheets[0].layoutName = "Kept";
    package.sheets[1].layoutName = "Spoilt";
    const PvBinaryData whole = makeDwfPackage(package);
    for (const auto how : {zeroByte, flippedByte}) {
        database = host.createDatabase();
        host.warnings.clear();
        EXPECT_EQ(import(spoiltCopy(whole, descriptorData(whole, 1), 6, how)), Result::Success);
        ASSERT_EQ(host.warnings.size(), 1u);
        // Zeros fail the inflation, garbled bytes the CRC or the inflation: either is damage.
        EXPECT_THAT(host.warnings[0],
                    testing::MatchesRegex("The DWF sheet \"Spoilt\" cannot be read: .*(damaged|CRC).*"));
        EXPECT_EQ(layoutNames(), (std::vector<std::string>{"Model", "Layout1", "Layout2", "Kept"}));
    }
    // A package of that sheet alone holds no picture.
    const PvBinaryData alone = makeDwfPackage(sheets({"Spoilt"}));
    database = host.createDatabase();
    EXPECT_EQ(import(spoiltCopy(alone, descriptorData(alone, 0), 6, flippedByte)), Result::BadFile);
}

TEST_F(DwfImport, ADwfxPackageDrawsItsPagesIntoLayouts)
{
    TestPackage package = sheets({"Page"});
    package.sheets[0].layoutName = "Page";
    ASSERT_EQ(import(makeDwfxPackage(package)), Result::Success);
    EXPECT_EQ(layoutNames(), (std::vector<std::string>{"Model", "Layout1", "Layout2", "Page"}));
    EXPECT_EQ(currentLayoutName(), "Page");
}

/// The parts that only lead to a DWFx package's manifest may be damaged, in their bytes or in their zip directory
/// records: the manifest is then found as in a package whose relationships do not lead to it.
TEST_F(DwfImport, ADwfxPackageFindsItsManifestPastDamagedPartsThatLeadToIt)
{
    TestPackage package = sheets({"Page"});
    package.sheets[0].layoutName = "Page";
    const PvBinaryData whole = makeDwfxPackage(package);
    // A name stands first in its entry's local header, before the entry's bytes, and then in its directory record.
    const auto after = [&](std::string_view name, int occurrence) {
        auto at = whole.begin();
        for (int i = 0; i <= occurrence; ++i)
            at = std::search(i == 0 ? at : at + 1, whole.end(), name.begin(), name.end());
        EXPECT_NE(at, whole.end());
        return static_cast<std::size_t>(at - whole.begin());
    };
    const std::string_view kRoot = "_rels/.rels", kSequence = "_rels/DWFDocumentSequence.dwfseq.rels";
    const struct {
        const char* what;
        std::size_t at;
    } cases[] = {
        {"the root's relationships", after(kRoot, 0) + kRoot.size()},
        {"the sequence's relationships", after(kSequence, 0) + kSequence.size()},
        {"the name of the sequence's relationships in the directory", after(kSequence, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        database = host.createDatabase();
        ASSERT_EQ(import(spoiltCopy(whole, c.at, 6, flippedByte)), Result::Success);
        EXPECT_EQ(layoutNames(), (std::vector<std::string>{"Model", "Layout1", "Layout2", "Page"}));
    }
}

/// A file is a DWF input by its first bytes, whatever its name says.
TEST_F(DwfImport, TheLoaderFactoryKnowsADwfInputByItsFirstBytes)
{
    for (const PvBinaryData& bytes :
         {PvBinaryData(bytesOf(testW2dSheet())), PvBinaryData(bytesOf("(DWF V05.50)" + testW2dSheet().substr(12))),
          makeDwfPackage(sheets({"A"})), makeDwfxPackage(sheets({"A"}))}) {
        const PvDbDatabasePtr drawing = pvCreate<PvDbDatabase>(&host);
        pvDbReadFile(*drawing, pvCreate<PvFlatMemStream>(bytes));
        EXPECT_FALSE(drawing->getModelSpaceId().isNull());
    }
    const PvDbDatabasePtr drawing = pvCreate<PvDbDatabase>(&host);
    EXPECT_PV_ERROR(pvDbReadFile(*drawing, pvCreate<PvFlatMemStream>(bytesOf("(W2D V05.00)(EndOfDwf)"))),
                    PvResult::UnsupportedFileFormat);
}

} // namespace

namespace {

std::uint8_t diagonal(int x, int y)
{
    return static_cast<std::uint8_t>(x == y ? 0 : 255);
}

TEST_F(DwfImport, ARasterOverlayBecomesAnImageThatKeepsItsFileBytes)
{
    TestPackage package = sheets({"A"});
    package.sheets[0].rasterOverlay = testPng(8, 4, diagonal);
    package.sheets[0].overlayWidth = 8;
    package.sheets[0].overlayHeight = 4;
    ASSERT_EQ(import(makeDwfPackage(package)), Result::Success);

    const auto layout = pvDbCurrentLayoutId(*database).safeOpenObject<PvDbLayout>();
    const auto block = layout->getBlockTableRecordId().safeOpenObject<PvDbBlockTableRecord>();
    std::vector<PvSmartPtr<PvDbRasterImage>> images;
    for (auto it = block->newIterator(); !it.done(); it.step()) {
        if (auto image = pvCast<PvDbRasterImage>(it.objectId().safeOpenObject<PvDbEntity>()))
            images.push_back(image);
    }
    ASSERT_EQ(images.size(), 1u);
    PvGePoint3d origin;
    PvGeVector3d u;
    PvGeVector3d v;
    images[0]->getOrientation(origin, u, v);
    EXPECT_EQ(origin, PvGePoint3d(10, 20, 0));
    EXPECT_EQ(u, PvGeVector3d(8, 0, 0));
    EXPECT_EQ(v, PvGeVector3d(0, 4, 0));
    const auto definition = images[0]->imageDefId().safeOpenObject<EmbeddedImageDef>();
    EXPECT_EQ(definition->stableName(), u"overlay.png");
    PvStreamBuf& data = *definition->imageData();
    data.rewind();
    EXPECT_EQ(data.readBytes(data.length()), package.sheets[0].rasterOverlay);
}

/// A DWFx page names the other parts of its section by "./name" or "name": among the section's resources, or in the
/// folder of its first one. A path into a folder names no part, even one that the section holds.
TEST_F(DwfImport, ADwfxPageFindsTheImagesOfItsSectionByTheirNames)
{
    const struct {
        const char* source;
        bool found;
    } cases[] = {{"./image.png", true}, {"image.png", true}, {"sub/image.png", false}, {"./other.png", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        database = host.createDatabase();
        host.warnings.clear();
        TestPackage package = sheets({"Page"});
        package.sheets[0].layoutName = "Page";
        package.sheets[0].pageXaml = std::string(R"(<Path Data="M 0,0 L 40,0 40,30 0,30 Z"><Path.Fill>)") +
                                     R"(<ImageBrush ImageSource=")" + c.source +
                                     R"(" Viewport="0,0,40,30"/></Path.Fill></Path>)";
        package.sheets[0].pageParts = {{"image.png", testPng(4, 3, diagonal)},
                                       {"sub/image.png", testPng(4, 3, diagonal)}};
        ASSERT_EQ(import(makeDwfxPackage(package)), Result::Success);

        const auto layout = pvDbCurrentLayoutId(*database).safeOpenObject<PvDbLayout>();
        const auto block = layout->getBlockTableRecordId().safeOpenObject<PvDbBlockTableRecord>();
        std::size_t images = 0;
        for (auto it = block->newIterator(); !it.done(); it.step())
            images += pvCast<PvDbRasterImage>(it.objectId().safeOpenObject<PvDbEntity>()) ? 1 : 0;
        EXPECT_EQ(images, c.found ? 1u : 0u);
        EXPECT_EQ(host.warnings.size(), c.found ? 0u : 1u) << testing::PrintToString(host.warnings);
    }
}

/// A descriptor's number that is infinite or not a number is no number: its paper or transform is as if not given.
TEST_F(DwfImport, ADescriptorsNumbersThatAreNotFiniteAreNotGiven)
{
    TestSheet paper{.title = "Paper", .paper = R"(units="in" width="nan" height="inf" color="nan 0 0")"};
    TestSheet transform{.title = "Transform", .graphicsTransform = "0.005 0 0 0 0 0.005 0 0 0 0 1 0 nan 1 0 1"};
    for (const TestSheet& sheet : {paper, transform}) {
        SCOPED_TRACE(sheet.title);
        database = host.createDatabase();
        TestPackage package;
        package.sheets.push_back(sheet);
        package.sheets[0].layoutName = "Plan";
        ASSERT_EQ(import(makeDwfPackage(package)), Result::Success);
        const auto layout = pvDbCurrentLayoutId(*database).safeOpenObject<PvDbLayout>();
        const auto overall = layout->getViewportArray().front().safeOpenObject<PvDbViewport>();
        EXPECT_TRUE(std::isfinite(overall->width()) && std::isfinite(overall->height()));
        EXPECT_TRUE(std::isfinite(layout->getPlotPaperSize().width));
    }
}

/// An overlay whose extents give no size in pixels, being too large or no numbers at all, is left out and told of.
TEST_F(DwfImport, ARasterOverlayWithoutASizeInPixelsIsLeftOutWithAWarning)
{
    for (const double width : {1e300, double(std::numeric_limits<int>::max()) + 1,
                               std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(width);
        database = host.createDatabase();
        host.warnings.clear();
        TestPackage package = sheets({"A"});
        package.sheets[0].rasterOverlay = testPng(8, 4, diagonal);
        package.sheets[0].overlayWidth = width;
        package.sheets[0].overlayHeight = 4;
        ASSERT_EQ(import(makeDwfPackage(package)), Result::Success);

        const auto layout = pvDbCurrentLayoutId(*database).safeOpenObject<PvDbLayout>();
        const auto block = layout->getBlockTableRecordId().safeOpenObject<PvDbBlockTableRecord>();
        for (auto it = block->newIterator(); !it.done(); it.step())
            EXPECT_FALSE(pvCast<PvDbRasterImage>(it.objectId().safeOpenObject<PvDbEntity>()));
        ASSERT_EQ(host.warnings.size(), 1u);
        EXPECT_NE(host.warnings[0].find("overlay.png"), std::string::npos) << host.warnings[0];
    }
}

/// The lines of a block and of the blocks that it references, where a sheet's viewports put its drawing.
std::size_t linesUnder(PvDbObjectId blockId)
{
    std::size_t count = 0;
    const auto block = blockId.safeOpenObject<PvDbBlockTableRecord>();
    for (auto it = block->newIterator(); !it.done(); it.step()) {
        const auto entity = it.objectId().safeOpenObject<PvDbEntity>();
        if (const auto reference = pvCast<PvDbBlockReference>(entity))
            count += linesUnder(reference->blockTableRecord());
        else if (pvCast<PvDbLine>(entity) || pvCast<PvDbPolyline>(entity))
            ++count;
    }
    return count;
}

TEST_F(DwfImport, EveryStreamOfASheetIsDrawn)
{
    TestPackage package = sheets({"A"});
    package.sheets[0].moreW2d = {testW2dSheet(500), testW2dSheet(2000)};
    ASSERT_EQ(import(makeDwfPackage(package)), Result::Success);
    const auto layout = pvDbCurrentLayoutId(*database).safeOpenObject<PvDbLayout>();
    EXPECT_EQ(linesUnder(layout->getBlockTableRecordId()), 3u);
}

/// The layout of a sheet shows its paper whole, with the drawing where the graphics' transform puts it on the paper:
/// the model through its active viewport, a sheet through its overall viewport; a DWFx page as a DWF 6 sheet.
TEST_F(DwfImport, ASheetsLayoutShowsItsWholePaperWithTheDrawingInItsPlace)
{
    constexpr double kPaperWidth = 11, kPaperHeight = 8.5; // inches, as the DWFx page is too
    constexpr double kInchesPerUnit = 0.005, kLeft = 0.5, kBottom = 1;
    for (const bool isDwfx : {false, true}) {
        for (const std::string layoutName : {"Model", "Plan"}) {
            SCOPED_TRACE(layoutName + (isDwfx ? " in a DWFx package" : ""));
            TestPackage package = sheets({"A"});
            package.sheets[0].layoutName = layoutName;
            package.sheets[0].w2d = testW2dSheet(1000);
            package.sheets[0].graphicsTransform = "0.005 0 0 0 0 0.005 0 0 0 0 1 0 0.5 1 0 1";
            database = host.createDatabase();
            ASSERT_EQ(import(isDwfx ? makeDwfxPackage(package) : makeDwfPackage(package)), Result::Success);

            const auto layout = pvDbCurrentLayoutId(*database).safeOpenObject<PvDbLayout>();
            PvGePoint2d centre;
            double width = 0, height = 0;
            if (layoutName == "Model") {
                const auto table = database->getViewportTableId().safeOpenObject<PvDbViewportTable>();
                const auto active = table->getActiveViewportId().safeOpenObject<PvDbViewportTableRecord>();
                centre = active->centerPoint();
                width = active->width();
                height = active->height();
            } else {
                const auto overall = layout->getViewportArray().front().safeOpenObject<PvDbViewport>();
                centre = overall->viewCenter();
                width = overall->width();
                height = overall->height();
            }
            EXPECT_NEAR(width / height, kPaperWidth / kPaperHeight, 1e-9);
            // The line starts at the stream's origin, which lies (0.5, 1) inch from the paper's lower left corner.
            PvSmartPtr<PvDbPolyline> line;
            const auto block = layout->getBlockTableRecordId().safeOpenObject<PvDbBlockTableRecord>();
            for (auto it = block->newIterator(); !it.done() && !line; it.step())
                line = pvCast<PvDbPolyline>(it.objectId().safeOpenObject<PvDbEntity>());
            ASSERT_TRUE(line);
            const PvGePoint2d start = line->getPointAt(0), end = line->getPointAt(1);
            const double drawingUnitsPerInch = width / kPaperWidth;
            EXPECT_NEAR(start.x, centre.x - width / 2 + kLeft * drawingUnitsPerInch, 1e-6 * width);
            EXPECT_NEAR(start.y, centre.y - height / 2 + kBottom * drawingUnitsPerInch, 1e-6 * width);
            EXPECT_NEAR(end.x - start.x, 1000 * kInchesPerUnit * drawingUnitsPerInch, 1e-6 * width);
        }
    }
}

/// A graphics transform whose factors send the paper beyond what numbers hold shows no paper: the sheet is drawn, and
/// its layout keeps the view that it had, where the import failed as "Invalid input".
TEST_F(DwfImport, APaperThatTheGraphicsTransformSendsBeyondNumbersLeavesTheView)
{
    for (const std::string layoutName : {"Model", "Plan"}) {
        SCOPED_TRACE(layoutName);
        TestPackage package = sheets({"A"});
        package.sheets[0].layoutName = layoutName;
        package.sheets[0].w2d = testW2dSheet(1000);
        package.sheets[0].graphicsTransform = "1e308 0 0 0 0 1e308 0 0 0 0 1 0 1e308 -1e308 0 1";
        database = host.createDatabase();
        ASSERT_EQ(import(makeDwfPackage(package)), Result::Success);
        const auto layout = pvDbCurrentLayoutId(*database).safeOpenObject<PvDbLayout>();
        const auto block = layout->getBlockTableRecordId().safeOpenObject<PvDbBlockTableRecord>();
        EXPECT_FALSE(block->newIterator().done());
    }
}

/// A package cut short anywhere is a bad file: never a crash, and never a success that hides the cut, unless all that
/// the cut took were the zero bytes that end the directory's end record (the top of its offset, its comment length).
TEST_F(DwfImport, APackageCutAtAnyByteFailsOrReportsItsSheet)
{
    TestPackage package = sheets({"A"});
    package.sheets[0].w2d = testW2dSheet(5000);
    const PvBinaryData whole = makeDwfPackage(package);
    for (std::size_t size = 0; size < whole.size(); ++size) {
        database = host.createDatabase();
        host.warnings.clear();
        const std::span<const std::uint8_t> cut(whole.data(), size);
        const Result result = import(cut);
        const bool lostOnlyZeros = std::all_of(whole.begin() + size, whole.end(), [](auto b) { return b == 0; });
        if (result != Result::BadFile && !(lostOnlyZeros && result == Result::Success))
            ADD_FAILURE() << "cut at " << size << " gave " << static_cast<int>(result);
    }
}

/// Sizes and counts in the zip directory are checked against the bytes before they size anything.
TEST_F(DwfImport, ClaimsBeyondThePackageAreDamage)
{
    const PvBinaryData whole = makeDwfPackage(sheets({"A"}));
    const auto patched = [&](std::string_view signature, std::size_t offset, std::uint32_t value,
                             PvBinaryData bytes = {}) {
        if (bytes.empty())
            bytes = whole;
        auto at = std::search(bytes.begin(), bytes.end(), signature.begin(), signature.end());
        for (auto next = at; next != bytes.end();
             next = std::search(next + 1, bytes.end(), signature.begin(), signature.end()))
            at = next; // the last directory record is the manifest's
        std::memcpy(&*(at + offset), &value, sizeof(value));
        return bytes;
    };
    constexpr std::string_view kDirectoryRecord = "PK\x01\x02";
    constexpr std::string_view kEndRecord = "PK\x05\x06";
    // The manifest's uncompressed and compressed sizes, then the directory's entry count and size.
    for (const PvBinaryData& bytes :
         {patched(kDirectoryRecord, 24, 0x80000000u), patched(kDirectoryRecord, 20, 0x80000000u),
          patched(kEndRecord, 8, 0xffffffffu), patched(kEndRecord, 12, 0x80000000u)})
        EXPECT_EQ(import(bytes), Result::BadFile);

    // An inflated size that both headers claim alike is only where the inflation starts: too small or far too
    // large, the entry inflates to what it holds and matches its CRC.
    constexpr std::string_view kLocalHeader = "PK\x03\x04";
    for (const std::uint32_t claim : {1u, 100'000u, 1u << 24})
        EXPECT_EQ(import(patched(kDirectoryRecord, 24, claim, patched(kLocalHeader, 22, claim))), Result::Success)
            << claim;
}

} // namespace

namespace {

/// Counts what the import tells the host's meter.
class CountingMeter : public PvDbHostAppProgressMeter
{
public:
    void start(PvStringView) override { ++starts; }
    void setLimit(std::size_t steps) override { limit = steps; }
    void meterProgress() override { ++steps; }
    void stop() override { ++stops; }

    int starts = 0;
    int stops = 0;
    std::size_t limit = 0;
    std::size_t steps = 0;
};

class MeteredHost : public RecordingHost
{
public:
    PvDbHostAppProgressMeter& progressMeter() override { return meter; }

    CountingMeter meter;
};

/// A sheet of polylines that fills `pieces` of what the reader reads between two reports of its progress.
std::vector<std::uint8_t> sheetOfPieces(std::size_t pieces)
{
    W2dStreamWriter writer;
    const W2dPoints points(100, W2dPoint{700, -700});
    while (writer.size() < pieces * W2dReader::kProgressPiece)
        writer.polyline(points);
    return writer.bytes();
}

/// Measures the sheet for the drawing's model space and places it on A4 paper, ready for its build pass.
void placeOnA4(PvDwfSheetReader& reader, PvDbDatabase& database, std::span<const std::uint8_t> sheet)
{
    reader.setTargetLayout(pvDbGetLayoutIdOfBlock(database.getModelSpaceId()));
    PvFlatMemStream measured{sheet};
    ASSERT_TRUE(reader.measure(measured).complete);
    reader.applyPaperPlotSettings(297, 210, PvDwfPaperUnits::Millimetres);
    reader.computeSheetTransform();
}

/// Tells the meter what the reader tells, and keeps the meter's steps after each.
class SteppedProgress : public W2dReadProgress
{
public:
    SteppedProgress(W2dReadProgress& meter, const ImportProgress& progress) : m_meter(meter), m_progress(progress) {}

    void bytesRead(std::size_t bytes) override
    {
        m_meter.bytesRead(bytes);
        told.emplace_back(bytes, m_progress.steps());
    }
    bool advancesAt(std::size_t bytes) const override { return m_meter.advancesAt(bytes); }
    bool looksAtDrawing() const override { return m_meter.looksAtDrawing(); }

    /// Bytes read, and the meter's steps then.
    std::vector<std::pair<std::size_t, int>> told;

private:
    W2dReadProgress& m_meter;
    const ImportProgress& m_progress;
};

/// A single sheet meters the percentage of its bytes read, to the nearest step: 1000 bytes read 100 at a time step
/// to 10, 20, ... 100, and a half step counts whole.
TEST(ImportProgress, ASingleSheetMetersThePercentageOfItsBytesRead)
{
    CountingMeter host;
    ImportProgress progress(host);
    DwfStreamMeter meter(progress, 1000);
    for (std::size_t read = 100; read <= 1000; read += 100) {
        meter.bytesRead(read);
        EXPECT_EQ(progress.steps(), static_cast<int>(read / 10));
        EXPECT_EQ(host.steps, read / 10);
    }

    CountingMeter halves;
    ImportProgress halfProgress(halves);
    DwfStreamMeter halfMeter(halfProgress, 200);
    halfMeter.bytesRead(1);
    EXPECT_EQ(halfProgress.steps(), 1);
    halfMeter.bytesRead(198);
    EXPECT_EQ(halfProgress.steps(), 99);
}

/// A sheet of eight pieces, measured and placed on A4, ready for its build pass.
class DwfSheetBuildProgress : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(placeOnA4(reader, *database, sheet)); }

    RunningKernel kernel;
    RecordingHost drawingHost;
    const PvDbDatabasePtr database = drawingHost.createDatabase();
    const std::vector<std::uint8_t> sheet = sheetOfPieces(8);
    PvDwfSheetReader reader{*database};
};

/// How many entities the model space holds.
std::size_t modelSpaceEntities(PvDbDatabase& database)
{
    std::size_t count = 0;
    for (auto it = database.getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>()->newIterator(); !it.done();
         it.step())
        ++count;
    return count;
}

/// The build pass of a sheet of eight pieces steps the meter as each piece is read, not once at its end.
TEST_F(DwfSheetBuildProgress, StepsTheMeterPieceByPiece)
{
    CountingMeter host;
    ImportProgress progress(host);
    DwfStreamMeter meter(progress, sheet.size());
    SteppedProgress stepped(meter, progress);
    PvFlatMemStream built{std::span<const std::uint8_t>(sheet)};
    ASSERT_TRUE(reader.build(built, &stepped).complete);
    ASSERT_EQ(stepped.told.size(), 8u);
    for (const auto& [bytes, steps] : stepped.told)
        EXPECT_EQ(steps, std::lround(100.0 * static_cast<double>(bytes) / static_cast<double>(sheet.size())));
    EXPECT_LT(stepped.told.front().second, 15);
    EXPECT_EQ(stepped.told.back().second, 100);
    EXPECT_EQ(host.steps, 100u);
}

/// Counts, at each step, the entities of the model space: a meter of the host may look at the drawing.
class LookingMeter : public CountingMeter
{
public:
    explicit LookingMeter(PvDbDatabase& database) : m_database(database) {}

    void meterProgress() override
    {
        CountingMeter::meterProgress();
        entitiesAtStep.push_back(modelSpaceEntities(m_database));
    }

    std::vector<std::size_t> entitiesAtStep;

private:
    PvDbDatabase& m_database;
};

/// The meter is told only where the entities of the bytes read are in the drawing, which it may then look at while
/// no other thread touches it; still once a step.
TEST_F(DwfSheetBuildProgress, TellsTheMeterWhereTheDrawingHoldsEveryEntityOfTheBytesRead)
{
    const std::size_t before = modelSpaceEntities(*database);

    LookingMeter host(*database);
    ImportProgress progress(host);
    DwfStreamMeter meter(progress, sheet.size());
    SteppedProgress stepped(meter, progress);
    PvFlatMemStream built{std::span<const std::uint8_t>(sheet)};
    ASSERT_TRUE(reader.build(built, &stepped).complete);
    ASSERT_EQ(host.entitiesAtStep.size(), 100u);
    // Each polyline is its opcode, its count byte and 100 points of two 32-bit offsets, after the 12 header bytes.
    constexpr std::size_t kHeaderSize = 12;
    constexpr std::size_t kPolylineSize = 2 + 100 * 8;
    std::size_t step = 0;
    for (const auto& [bytes, steps] : stepped.told) {
        for (; step < static_cast<std::size_t>(steps); ++step)
            EXPECT_EQ(host.entitiesAtStep[step], before + (bytes - kHeaderSize) / kPolylineSize) << step;
    }
}

/// A meter that looks at nothing is told each step as the bytes are read, while the threads may still be appending the
/// entities of those bytes; the pass builds them all the same.
TEST_F(DwfSheetBuildProgress, TellsAMeterThatLooksAtNothingAsItReads)
{
    struct QuietMeter : CountingMeter {
        bool looksAtDrawing() const override { return false; }
    };
    const std::size_t before = modelSpaceEntities(*database);

    QuietMeter host;
    ImportProgress progress(host);
    DwfStreamMeter meter(progress, sheet.size());
    SteppedProgress stepped(meter, progress);
    PvFlatMemStream built{std::span<const std::uint8_t>(sheet)};
    ASSERT_TRUE(reader.build(built, &stepped).complete);
    ASSERT_EQ(stepped.told.size(), 8u);
    for (const auto& [bytes, steps] : stepped.told)
        EXPECT_EQ(steps, std::lround(100.0 * static_cast<double>(bytes) / static_cast<double>(sheet.size())));
    EXPECT_EQ(host.steps, 100u);
    constexpr std::size_t kHeaderSize = 12;
    constexpr std::size_t kPolylineSize = 2 + 100 * 8;
    EXPECT_EQ(modelSpaceEntities(*database), before + (sheet.size() - kHeaderSize) / kPolylineSize);
}

/// The sheets of a package share the steps: each resource meters its sheet's share by its bytes read, truncated,
/// counted on from where its role began. Three sheets end at 99, each at a third of it.
TEST(ImportProgress, TheSheetsOfAPackageShareTheStepsByTheirBytesRead)
{
    CountingMeter host;
    ImportProgress progress(host);
    constexpr std::size_t kSheetSize = 3000;
    for (const int sheet : {0, 1, 2}) {
        const int base = progress.steps();
        EXPECT_EQ(base, 33 * sheet);
        ProgressMonitor meter(progress, kSheetSize, 3, base);
        meter.bytesRead(kSheetSize / 2);
        EXPECT_EQ(progress.steps(), base + 16);
        meter.bytesRead(kSheetSize);
        EXPECT_EQ(progress.steps(), base + 33);
    }
    EXPECT_EQ(host.steps, 99u);
}

/// The meter counts once for a road: a single sheet to 100; the sheets of a package to their shares, DWFx pages as
/// those of a DWF package, a sheet of several roles its own share alone, a model that is not imported keeping its
/// share; one chosen sheet to 100.
TEST(ImportProgress, AnImportMetersItsRoadOnce)
{
    TestPackage withModel = sheets({"A"});
    withModel.models.push_back({.title = "Empty"});
    TestPackage large = sheets({"A", "B"});
    TestPackage marked = sheets({"A", "B", "C"});
    marked.sheets[2].moreW2d = {testW2dSheet()};
    marked.sheets[2].moreW2dRole = "2d vector markup";
    const std::vector<std::uint8_t> pieces = sheetOfPieces(3);
    large.sheets[0].w2d.assign(pieces.begin(), pieces.end());
    struct Case {
        const char* what;
        PvBinaryData bytes;
        std::int32_t layoutNumber;
        bool importW3d;
        std::size_t steps;
    };
    const Case cases[] = {
        {"a single sheet", PvBinaryData(pieces.begin(), pieces.end()), -1, true, 100},
        {"three sheets", makeDwfPackage(sheets({"A", "B", "C"})), -1, true, 99},
        {"a sheet of several pieces and a small one", makeDwfPackage(large), -1, true, 100},
        {"a sheet and a model left out", makeDwfPackage(withModel), -1, false, 50},
        {"one of three sheets", makeDwfPackage(sheets({"A", "B", "C"})), 1, true, 100},
        {"three DWFx pages, metered as each is done", makeDwfxPackage(sheets({"A", "B", "C"})), -1, true, 99},
        {"three sheets, the last with its markup", makeDwfPackage(marked), -1, true, 99},
    };
    for (const Case& c : cases) {
        RunningKernel kernel;
        MeteredHost host;
        const PvDbDatabasePtr database = host.createDatabase();
        const auto importer = pvCreate<DwfImporter>();
        importer->settings().database = database;
        importer->settings().layoutNumber = c.layoutNumber;
        importer->settings().importW3d = c.importW3d;
        importer->settings().stream = pvCreate<PvFlatMemStream>(std::span<const std::uint8_t>(c.bytes));
        ASSERT_EQ(importer->import(), Result::Success) << c.what;
        EXPECT_EQ(host.meter.starts, 1) << c.what;
        EXPECT_EQ(host.meter.stops, 1) << c.what;
        EXPECT_EQ(host.meter.limit, 100u) << c.what;
        EXPECT_EQ(host.meter.steps, c.steps) << c.what;
    }
}

} // namespace

/// A package that another program cuts short while it is read fails as such, rather than as a damaged package.
TEST_F(DwfImport, APackageChangedWhileItIsReadFailsAsSuch)
{
    const PvBinaryData package = makeDwfPackage(sheets({"A", "B", "C"}));
    const TemporaryFolder folder;
    const std::filesystem::path path =
        folder.write("sheets.dwf", std::string_view(reinterpret_cast<const char*>(package.data()), package.size()));
    const PvString name = PvString::fromUtf8(path.native());
    const PvSmartPtr<PvStreamBuf> stream = pvSystemServices().createFile(name);
    std::filesystem::resize_file(path, package.size() / 3);
    try {
        pvDwfImport(*database, name, stream);
        ADD_FAILURE() << "the import ends well";
    } catch (const PvError& error) {
        EXPECT_EQ(error.code(), PvResult::UnexpectedEndOfFile);
        EXPECT_NE(error.message().toUtf8().find("was cut short while it was read"), std::string::npos)
            << error.message().toUtf8();
    }
}

/// A package named by its path is read from a copy of its file taken at its one opening, as a drawing is: one that
/// another program writes to as it is opened fails as written to while it was read, and adds no sheet; reading it
/// again is its reader's call.
TEST(DwfImportOfAFile, APackageIsReadFromACopyTakenAtItsOneOpening)
{
    TestPackage sheetsAB = sheets({"A", "B"});
    sheetsAB.sheets[0].layoutName = "A";
    sheetsAB.sheets[1].layoutName = "B";
    const PvBinaryData package = makeDwfPackage(sheetsAB);
    const TemporaryFolder folder;
    const std::filesystem::path path =
        folder.write("sheets.dwf", std::string_view(reinterpret_cast<const char*>(package.data()), package.size()));
    for (const int writes : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "written at " << writes << " openings");
        WrittenWhileRead services(u".dwf", writes);
        // The kernel that the import runs in keeps the services of the first start.
        pvDbInitialize(services);
        {
            DwfImportTestBase run;
            try {
                pvDwfImport(*run.database, PvString::fromUtf8(path.native()));
                EXPECT_EQ(writes, 0);
                EXPECT_EQ(run.layoutNames(), (std::vector<std::string>{"Model", "Layout1", "Layout2", "A", "B"}));
            } catch (const PvError& error) {
                EXPECT_EQ(writes, 1) << error.message().toUtf8();
                EXPECT_EQ(error.code(), PvResult::FileAccessError);
                EXPECT_EQ(run.layoutNames(), (std::vector<std::string>{"Model", "Layout1", "Layout2"}));
            }
            EXPECT_EQ(services.openings(), 1);
        }
        pvDbUninitialize();
    }
}
