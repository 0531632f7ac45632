#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/blocks/PvDbBlockBegin.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/blocks/PvDbMInsertBlock.h"
#include "kernel/db/entities/PvDbObjectIterator.h"
#include "kernel/db/entities/curves/PvDbArc.h"
#include "kernel/db/entities/curves/PvDbCircle.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/entities/polylines/PvDb3dPolyline.h"
#include "kernel/db/entities/text/PvDbText.h"
#include "kernel/db/filers/PvDbBinaryDxfFiler.h"
#include "kernel/db/host/PvDbHostAppProgressMeter.h"
#include "kernel/db/io/dxf/DxfBlockNames.h"
#include "kernel/db/io/dxf/PvDbDxfPlaceholders.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/proxies/PvProxyClass.h"
#include "kernel/db/reactors/PvDbDatabaseReactor.h"
#include "kernel/db/summary/PvDbDatabaseSummaryInfo.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/PvDbSymbolTableIterator.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTableRecord.h"
#include "kernel/db/tables/layers/PvDbLayerTableRecord.h"
#include "kernel/db/tables/linetypes/PvDbLinetypeTableRecord.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/geometry/PvGeAngles.h"
#include "kernel/runtime/modules/PvRxClassDictionary.h"
#include "kernel/runtime/streams/PvRdFileBuf.h"
#include "tests/kernel/db/io/dxf/DxfLoad.h"

#include <gmock/gmock.h>
#include <sys/mman.h>

#include <functional>
#include <regex>
#include <set>

namespace {

using testing::HasSubstr;

class PvDbDxfLoaderTest : public testing::Test, public DxfLoad
{};

TEST_F(PvDbDxfLoaderTest, StructuralErrorsEndTheLoad)
{
    const struct {
        const char* file;
        PvResult error;
    } cases[] = {
        {"0|SECTION", PvResult::UnexpectedEndOfFile},
        {"|0|EOF", PvResult::InvalidGroupCode},
        {"", PvResult::UnexpectedEndOfFile},
        {"0|SECTION|2|HEADER|9|$ACADVER|1|AC9999|0|ENDSEC|0|EOF", PvResult::InvalidFileVersion},
        {"0|SECTION|9|$ACADVER|0|EOF", PvResult::BadDxfSequence},
        {"0|SECTION|2|OBJECTS|5|1|0|ENDSEC|0|EOF", PvResult::InvalidGroupCode},
        {"0|SECTION|2|CLASSES|0|CLASSY|0|ENDSEC|0|EOF", PvResult::BadDxfSequence},
        {"0|SECTION|2|ENTITIES|10|1.0|0|ENDSEC|0|EOF", PvResult::InvalidGroupCode},
        {"0|SECTION|2|ENTITIES|0|DICTIONARY|0|ENDSEC|0|EOF", PvResult::NotThatKindOfClass},
        {"0|SECTION|2|BLOCKS|0|EOF", PvResult::BadDxfSequence},
        {"0|SECTION|2|OBJECTS|0|DICTIONARY|5|1", PvResult::UnexpectedEndOfFile},
    };
    for (const auto& [file, error] : cases) {
        DxfLoad fresh;
        EXPECT_EQ(fresh.load(file), error) << file;
    }
}

std::string binaryForm(const std::string& text, DwgVersion version);

/// A group out of its place in the sections says beneath the error at which line of a text file, or byte of a binary
/// one, it lies, and what it holds.
TEST_F(PvDbDxfLoaderTest, AGroupOutOfSequenceSaysWhereItLies)
{
    const struct {
        const char* name;
        const char* before;
        const char* from;
        const char* found;
    } cases[] = {
        {"a record outside a table", "0|SECTION|2|TABLES|", "0|LINE|8|0|0|ENDSEC|0|EOF",
         "of code 0, holds \"LINE\" where a record TABLE or ENDSEC should be"},
        {"ENDSEC missing", "0|SECTION|2|BLOCKS|", "0|SECTION|2|ENTITIES|0|ENDSEC|0|EOF",
         "of code 0, holds \"SECTION\" where a record BLOCK or ENDSEC should be"},
        {"a section name out of place", "0|SECTION|", "9|$ACADVER|1|AC1015|0|ENDSEC|0|EOF",
         "of code 9, holds \"$ACADVER\" where a group 2 with the section's name should be"},
        {"a class of another kind", "0|SECTION|2|CLASSES|", "0|CLASSY|0|ENDSEC|0|EOF",
         "of code 0, holds \"CLASSY\" where a record CLASS or ENDSEC should be"},
        // The line is the group's own, not that of the comments before it.
        {"a record outside a table after comments", "0|SECTION|2|TABLES|999|first|999|second|",
         "0|LINE|8|0|0|ENDSEC|0|EOF", "of code 0, holds \"LINE\" where a record TABLE or ENDSEC should be"},
    };
    for (const auto& [name, before, from, found] : cases) {
        SCOPED_TRACE(name);
        const std::string lines = std::string(before) + from;
        const std::string text = dxfText(lines);
        const std::string binary = binaryForm(text, DwgVersion::R12);
        // The groups from the one out of place on end the binary file as they end one of their own.
        const std::size_t binaryStart =
            binary.size() - binaryForm(dxfText(from), DwgVersion::R12).size() + binaryForm("", DwgVersion::R12).size();
        const std::string place[] = {
            pvFormat(u"at line %d", std::ranges::count(std::string_view(before), '|') + 1).toUtf8(),
            pvFormat(u"at byte 0x%llX", binaryStart).toUtf8()};
        int form = 0;
        for (const std::string& contents : {text, binary}) {
            DxfLoad fresh;
            const std::optional<PvError> error = fresh.errorLoading(contents);
            ASSERT_TRUE(error) << "loaded";
            EXPECT_EQ(error->code(), PvResult::BadDxfSequence);
            EXPECT_EQ(error->message(), pvMessageText(PvResult::BadDxfSequence));
            ASSERT_TRUE(error->previous());
            EXPECT_EQ(error->previous()->message().toUtf8(), "The group " + place[form] + " of the file, " + found);
            ++form;
        }
    }
}

/// The refusal of a version says which the header named, as much of it as a version's name takes and in letters that
/// a log can show, and which versions are read.
TEST_F(PvDbDxfLoaderTest, AVersionThatIsNotReadIsNamedBesideThoseThatAre)
{
    const struct {
        const char* named;
        const char* shown;
    } cases[] = {{"AC1032", "AC1032"},
                 {"AC10\x1B]0\x07", "AC10\\x1B]0\\x07"},
                 {"AC\"10\\", "AC\\x2210\\x5C"},
                 {"AC1032AC1032AC1032", "AC1032AC1032AC10"}};
    for (const auto& [named, shown] : cases) {
        SCOPED_TRACE(shown);
        DxfLoad fresh;
        const std::optional<PvError> error =
            fresh.errorLoading(dxfText("0|SECTION|2|HEADER|9|$ACADVER|1|" + std::string(named) + "|0|ENDSEC|0|EOF"));
        ASSERT_TRUE(error) << "loaded";
        EXPECT_EQ(error->code(), PvResult::InvalidFileVersion);
        EXPECT_EQ(error->message(), pvMessageText(PvResult::InvalidFileVersion));
        ASSERT_TRUE(error->previous());
        EXPECT_EQ(error->previous()->message().toUtf8(), "The header names the version \"" + std::string(shown) +
                                                             "\"; DXF files up to version AC1027 can be read");
    }
}

TEST_F(PvDbDxfLoaderTest, ARefusedFileSaysWhatItHolds)
{
    // A file of another kind renamed, and one that a failed copy left empty, zero (with blanks between the zeros, or
    // a letter after them, that the zeros passed over eight at a time must not hide) or cut inside the signature that
    // begins binary DXF.
    const std::pair<std::string, std::string> cases[] = {
        {"\x89PNG\r\n\x1A\n", "The file begins with \"\\x89PNG\\x0D\\x0A\\x1A\\x0A\""},
        {"Hello\nworld\n", "The file begins with \"Hello\\x0Awo\""},
        {"", "Unexpected end of file\n Previous error: The file is empty"},
        {std::string(300, '\0'), "The file holds nothing but zero bytes and blanks"},
        {std::string(13, '\0') + " \r\n\t" + std::string(21, '\0') + "\n",
         "The file holds nothing but zero bytes and blanks"},
        {std::string(37, '\0') + "x", R"(The file begins with "\x00\x00\x00\x00\x00\x00\x00\x00")"},
        {"AutoCAD Bin", "Unexpected end of file\n Previous error: The file ends after 11 bytes, inside the signature "
                        "that begins a binary DXF file"},
        {"AutoCAD Binary", "Unexpected end of file\n Previous error: The file ends after 14 bytes"},
        {"AutoCAD Binary file", "The file begins with \"AutoCAD \""},
    };
    for (const auto& [contents, reason] : cases) {
        DxfLoad fresh;
        const std::optional<PvError> error = fresh.errorLoading(contents);
        ASSERT_TRUE(error) << "loaded " << testing::PrintToString(contents);
        EXPECT_THAT(error->description().toUtf8(), HasSubstr(reason)) << testing::PrintToString(contents);
    }
}

/// A failed copy may leave zeros after a group code's line that it cut, as many as the longest line that a code is
/// looked for in or more: the file ends there, as it does with a few, and holds no bad group code.
TEST_F(PvDbDxfLoaderTest, AFileCutInAGroupCodesLineEndsThereHoweverLongItsTailOfZeros)
{
    const std::string cut = dxfText("0|SECTION|2|ENTITIES|0|LINE|8|0") + " 1";
    for (const std::size_t zeros : {std::size_t{0}, std::size_t{300}, std::size_t{5000}, std::size_t{100'000}}) {
        DxfLoad fresh;
        EXPECT_EQ(fresh.loadContents(cut + std::string(zeros, '\0')), PvResult::UnexpectedEndOfFile) << zeros;
    }
    DxfLoad garbled;
    EXPECT_EQ(garbled.loadContents(cut + std::string(5000, 'x') + std::string(300, '\0')), PvResult::InvalidGroupCode);
}

/// A file of `size` bytes whose first `readable` bytes are `start` repeated, and whose other bytes fault when read: a
/// reader that looks at them fails the test, as one that reads a user's 20 GB file to its end would take minutes.
PvSmartPtr<PvStreamBuf> fileReadableOnlyAtItsStart(std::string_view start, std::size_t readable, std::size_t size)
{
    void* const address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (address == MAP_FAILED)
        throw std::bad_alloc();
    const std::shared_ptr<void> owner(address, [size](void* bytes) { munmap(bytes, size); });
    auto* const bytes = static_cast<std::uint8_t*>(address);
    for (std::size_t at = 0; at < readable; ++at)
        bytes[at] = static_cast<std::uint8_t>(start[at % start.size()]);
    mprotect(bytes + readable, size - readable, PROT_NONE);
    return pvCreate<PvRdFileBuf>(u"start.dxf", PvFileContents{{bytes, size}, owner});
}

TEST_F(PvDbDxfLoaderTest, AFileOfAnotherKindIsRefusedFromItsFirstBytes)
{
    // Text with no line end and bytes of another format: the first line holds no group code, however long it runs.
    constexpr std::size_t kPage = 4096;
    constexpr std::size_t kReadable = 16 * kPage;
    const std::pair<std::string_view, std::string> cases[] = {
        {"no line end ", "The file begins with \"no line \""},
        {{"\x7F\0\xFE\x01", 4}, R"(The file begins with "\x7F\x00\xFE\x01\x7F\x00\xFE\x01")"},
    };
    for (const auto& [start, reason] : cases) {
        SCOPED_TRACE(reason);
        DxfLoad fresh;
        std::optional<PvError> error;
        try {
            PvDbDxfLoader loader(PvDbDxfFileFiler::open(fileReadableOnlyAtItsStart(start, kReadable, 64 * kReadable)));
            loader.setDatabase(*fresh.database);
            loader.loadDatabase();
        } catch (const PvError& thrown) {
            error = thrown;
        }
        ASSERT_TRUE(error) << "loaded";
        EXPECT_EQ(error->code(), PvResult::InvalidGroupCode);
        EXPECT_THAT(error->description().toUtf8(), HasSubstr(reason));
    }
}

TEST_F(PvDbDxfLoaderTest, ReportsTheLineWhereTheFileEnds)
{
    EXPECT_EQ(load("0|SECTION|2|OBJECTS|0|DICTIONARY|5|1"), PvResult::UnexpectedEndOfFile);
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_THAT(host.warnings[0], HasSubstr("premature end of file on line/offset 8"));
}

/// Keeps the values of the errors that it is told of.
struct RecordingAudit : PvDbAuditInfo {
    void printError(PvStringView, PvStringView value, PvStringView, PvStringView) override
    {
        values.push_back(PvString(value).toUtf8());
    }
    std::vector<std::string> values;
};

TEST_F(PvDbDxfLoaderTest, ARecoveringLoadFinishesAFileCutShort)
{
    RecordingAudit info;
    EXPECT_EQ(load("0|SECTION|2|OBJECTS|0|DICTIONARY|5|1", &info), PvResult::Ok);
    EXPECT_THAT(info.values, testing::Contains("File too short"));
    EXPECT_FALSE(database->getModelSpaceId().isNull());
}

/// Only newer drawings keep solid models; an R12 load passes their section over, whatever it holds.
TEST_F(PvDbDxfLoaderTest, OnlyNewerFilesReadTheirSolidModels)
{
    const std::string solids = "0|SECTION|2|ACDSDATA|0|ACDSSCHEMA|0|ENDSEC|";
    EXPECT_EQ(load(solids + "0|EOF"), PvResult::Ok);
    DxfLoad newer;
    EXPECT_EQ(newer.load(newerFile(solids)), PvResult::InvalidGroupCode);
}

/// Counts what a load tells its host of its progress.
struct CountingMeter : PvDbHostAppProgressMeter {
    void start(PvStringView message) override { text = PvString(message).toUtf8(); }
    void setLimit(std::size_t steps) override { limit = steps; }
    void meterProgress() override { ++steps; }
    void stop() override { isStopped = true; }

    std::string text;
    std::size_t limit = 0;
    std::size_t steps = 0;
    bool isStopped = false;
};

struct MeteredHost : RecordingHost {
    PvDbHostAppProgressMeter& progressMeter() override { return meter; }
    CountingMeter meter;
};

/// The meter follows the position in the file, a hundredth of its length a step, so its steps do not grow with the
/// number of objects.
TEST(PvDbDxfLoaderProgressTest, TheMeterStepsByHundredthsOfTheFile)
{
    RunningKernel kernel;
    std::string entities;
    for (int i = 0; i < 40; ++i)
        entities += "0|LINE|8|0|10|" + std::to_string(i) + "|20|0|11|1|21|1|";
    const std::string text = dxfText(newerFile("0|SECTION|2|ENTITIES|" + entities + "0|ENDSEC|"));
    MeteredHost host;
    const PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
    PvDbDxfLoader loader(PvDbDxfFileFiler::open(text));
    loader.setDatabase(*database);
    loader.loadDatabase();

    const CountingMeter& meter = host.meter;
    EXPECT_EQ(meter.text, "Loading .dxf file...");
    EXPECT_EQ(meter.limit, 100u);
    const std::size_t step = text.size() / 100;
    const std::size_t lastUpdate = text.size() - dxfText("0|EOF").size();
    EXPECT_EQ(meter.steps, lastUpdate / step);
    EXPECT_TRUE(meter.isStopped);
}

/// Numbers that are not finite or do not parse read as 0, and the load says so once: a circle of no radius, which
/// draws nothing, vanished without a word.
TEST_F(PvDbDxfLoaderTest, NumbersThatAreNotFiniteOrDoNotParseReadAsZeroAndAreToldOfOnce)
{
    const std::string sound = "0|SECTION|2|ENTITIES|0|CIRCLE|8|0|10|1|20|2|30|0|40|3|0|ENDSEC|0|EOF";
    ASSERT_EQ(load(sound), PvResult::Ok);
    EXPECT_TRUE(host.warnings.empty());

    for (const char* radius : {"nan", "-inf", "1e999", "x"}) {
        SCOPED_TRACE(radius);
        host.warnings.clear();
        database = pvCreate<PvDbDatabase>(&host);
        ASSERT_EQ(load(std::string("0|SECTION|2|ENTITIES|0|CIRCLE|8|0|10|1|20|nan|30|0|40|") + radius +
                       "|0|ARC|8|0|10|inf|20|0|30|0|40|1|50|0|51|90|0|ENDSEC|0|EOF"),
                  PvResult::Ok);
        const auto model = database->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>();
        PvDbObjectIterator it = model->newIterator();
        const auto circle = it.objectId().safeOpenObject<PvDbCircle>();
        EXPECT_EQ(circle->radius(), 0.0);
        EXPECT_TRUE(circle->center().isEqualTo({1, 0, 0}));
        it.step();
        EXPECT_TRUE(it.objectId().safeOpenObject<PvDbArc>()->center().isEqualTo({0, 0, 0}));
        EXPECT_EQ(std::ranges::count(host.warnings, "Numbers in the file that are not finite or do not parse were "
                                                    "read as 0"),
                  1);
    }
}

TEST_F(PvDbDxfLoaderTest, AFileWithoutHeaderIsReadAsR12)
{
    EXPECT_EQ(load("0|SECTION|2|ENTITIES|0|ENDSEC|0|EOF"), PvResult::Ok);
    EXPECT_EQ(database->originalFileVersion(), DwgVersion::R12);
}

TEST_F(PvDbDxfLoaderTest, SectionsWithoutReaderAndStrayGroupsArePassedOver)
{
    EXPECT_EQ(load(newerFile("0|SECTION|2|entities|0|LINE|0|ENDSEC|0|SECTION|2|ENTITIES|8|0|62|1|0|ENDSEC|")),
              PvResult::Ok);
}

TEST_F(PvDbDxfLoaderTest, TheHandleSeedComesBeforeAnyObject)
{
    ASSERT_EQ(load(newerFile("0|SECTION|2|OBJECTS|0|DICTIONARY|0|ENDSEC|", "9|$HANDSEED|5|400|")), PvResult::Ok);
    EXPECT_GE(database->getNamedObjectsDictionaryId().getHandle(), PvDbHandle(0x400));
}

TEST_F(PvDbDxfLoaderTest, AnObjectWithAHandleInUseGetsANewOne)
{
    ASSERT_EQ(load(newerFile("0|SECTION|2|OBJECTS|0|DICTIONARY|5|C|0|XRECORD|5|C|0|ENDSEC|")), PvResult::Ok);
    const PvDbObjectId first = database->getObjectId(PvDbHandle(0xC));
    EXPECT_TRUE(first.openObject<PvDbDictionary>());
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_THAT(host.warnings[0], HasSubstr("XRECORD"));
    EXPECT_EQ(database->getNamedObjectsDictionaryId(), first);
}

TEST_F(PvDbDxfLoaderTest, TheRootDictionaryIsTheFirstDictionary)
{
    ASSERT_EQ(load(newerFile("0|SECTION|2|OBJECTS|0|XRECORD|5|A|0|DICTIONARY|5|B|0|DICTIONARY|5|D|0|ENDSEC|")),
              PvResult::Ok);
    EXPECT_EQ(database->getNamedObjectsDictionaryId().getHandle(), PvDbHandle(0xB));
}

TEST_F(PvDbDxfLoaderTest, ObjectsOfDeclaredClassesThatThisProgramLacksBecomeProxies)
{
    const std::string classes = "0|SECTION|2|CLASSES|"
                                "0|CLASS|1|WOBBLE|2|AcDbWobble|3|WobbleApp|90|0|280|1|281|0|"
                                "0|CLASS|1|WIBBLE|2|AcDbWibble|3|WobbleApp|90|0|280|0|281|1|0|ENDSEC|";
    ASSERT_EQ(load(newerFile(classes + "0|SECTION|2|OBJECTS|0|DICTIONARY|5|A|0|WOBBLE|5|B|3|x|0|wobble|5|C|"
                                       "0|ENDSEC|0|SECTION|2|ENTITIES|0|WIBBLE|5|D|8|0|0|ENDSEC|",
                             "9|$HANDSEED|5|100|")),
              PvResult::Ok);
    const auto object = database->getObjectId(PvDbHandle(0xC)).openObject();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->rxClass()->name(), u"AcDbProxyObject");
    EXPECT_EQ(object->originalClass()->name(), u"AcDbWobble");
    // The file's record of the class, which the program that saved it lacked too (group 280).
    EXPECT_TRUE(static_cast<const PvProxyClass*>(object->originalClass())->wasProxy());
    const auto entity = database->getObjectId(PvDbHandle(0xD)).openObject();
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->rxClass()->name(), u"AcDbProxyEntity");
    EXPECT_FALSE(static_cast<const PvProxyClass*>(entity->originalClass())->wasProxy());
    EXPECT_EQ(entity->ownerId(), database->getModelSpaceId());
}

TEST_F(PvDbDxfLoaderTest, ObjectsOfUndeclaredNamesAreSkippedWithOneWarning)
{
    ASSERT_EQ(load(newerFile("0|SECTION|2|OBJECTS|0|DICTIONARY|5|A|0|WOBBLE|5|B|3|x|0|wobble|5|C|0|ENDSEC|")),
              PvResult::Ok);
    EXPECT_TRUE(database->getObjectId(PvDbHandle(0xA)).openObject<PvDbDictionary>());
    EXPECT_EQ(database->getObjectId(PvDbHandle(0xB)).openObject(), nullptr);
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_THAT(host.warnings[0], HasSubstr("WOBBLE"));
}

/// A material whose ambient colour is of no colour method (group 90) refuses its groups, as an entity may: it is left
/// out with a warning that names it, and the objects after it load; a file cut short after it still ends the load.
TEST_F(PvDbDxfLoaderTest, AnObjectThatNothingNeedsAndThatRefusesItsGroupsIsLeftOutWithAWarning)
{
    const std::string refused = "0|DICTIONARY|5|A|100|AcDbDictionary|3|M|350|B|3|X|350|C|"
                                "0|MATERIAL|5|B|330|A|100|AcDbMaterial|1|M|90|7|";
    const std::string after = "0|XRECORD|5|C|330|A|100|AcDbXrecord|280|1|1|kept|0|ENDSEC|";
    ASSERT_EQ(load(newerFile("0|SECTION|2|OBJECTS|" + refused + after, "9|$HANDSEED|5|100|")), PvResult::Ok);
    EXPECT_THAT(host.warnings, testing::ElementsAre("Object AcDbMaterial(B) has invalid data: Invalid input"));
    EXPECT_TRUE(database->getObjectId(PvDbHandle(0xB)).isErased());
    EXPECT_TRUE(database->getObjectId(PvDbHandle(0xC)).openObject<PvDbXrecord>());

    DxfLoad cutShort;
    EXPECT_EQ(cutShort.load("0|SECTION|2|HEADER|9|$ACADVER|1|AC1015|0|ENDSEC|0|SECTION|2|OBJECTS|" + refused),
              PvResult::UnexpectedEndOfFile);
}

TEST_F(PvDbDxfLoaderTest, HeaderVariablesAreSetCheckedAndReported)
{
    const std::string header = "9|$angbase  |50|90.0|"
                               "9|$NOSUCHVAR|70|1|40|2.0|10|1.0|"
                               "9|$LUNITS|70|9|"
                               "9|$CECOLOR|62|257|"
                               "9|$LTSCALE|40|2.5|"
                               "9|$DIMFIT|70|4|";
    ASSERT_EQ(load(newerFile("", header)), PvResult::Ok);
    const PvDbHeader& variables = database->header();
    EXPECT_DOUBLE_EQ(variables.getANGBASE(), kPvPi / 2);
    EXPECT_EQ(variables.getLUNITS(), 2);
    EXPECT_DOUBLE_EQ(variables.getLTSCALE(), 2.5);
    EXPECT_EQ(variables.getDimatfit(), 3);
    EXPECT_EQ(variables.getDimtmove(), 1);
    ASSERT_EQ(host.warnings.size(), 3u);
    EXPECT_THAT(host.warnings[0], HasSubstr("Unknown System Variable $NOSUCHVAR"));
    EXPECT_THAT(host.warnings[1], HasSubstr("LUNITS"));
    EXPECT_THAT(host.warnings[2], HasSubstr("= Not 257 - Invalid"));
}

/// A header of one file version, with the given variables.
std::string headerOf(const std::string& version, const std::string& variables)
{
    return "0|SECTION|2|HEADER|9|$ACADVER|1|" + version + "|" + variables + "0|ENDSEC|0|EOF";
}

PvTimeStamp universalFromLocal(double julian)
{
    PvTimeStamp time;
    time.setPackedDate(julian);
    time.localToUniversal();
    return time;
}

/// The variables of a handling of their own, and what the reading does around a variable that it cannot read.
TEST(PvDbDxfHeaderTest, VariablesOfAHandlingOfTheirOwn)
{
    using Check = std::function<void(const PvDbDatabase&)>;
    const auto summaryOf = [](const PvDbDatabase& database) {
        return pvDbGetSummaryInfo(const_cast<PvDbDatabase*>(&database));
    };
    const struct {
        std::string file;
        PvResult result;
        std::size_t warnings;
        Check check;
    } cases[] = {
        {headerOf("AC1015", "9|$CECOLOR|62|0|"), PvResult::Ok, 0,
         [](const PvDbDatabase& d) { EXPECT_TRUE(d.header().getCECOLOR().isByBlock()); }},
        {headerOf("AC1015", "9|$CECOLOR|62|0|9|$CECOLOR|62|256|9|$CECOLOR|62|-1|"), PvResult::Ok, 1,
         [](const PvDbDatabase& d) { EXPECT_TRUE(d.header().getCECOLOR().isByLayer()); }},
        {headerOf("AC1015", "9|$INTERFERECOLOR|62|300|"), PvResult::Ok, 0, {}},
        {headerOf("AC1015", "9|$DIMCLRD|70|300|"), PvResult::InvalidInput, 0, {}},
        {headerOf("AC1015", "9|$MEASUREMENT|70|1|"), PvResult::Ok, 0,
         [](const PvDbDatabase& d) { EXPECT_EQ(d.header().getMEASUREMENT(), 1); }},
        {headerOf("AC1015", "9|$DIMUNIT|70|6|"), PvResult::Ok, 0,
         [](const PvDbDatabase& d) {
             EXPECT_EQ(d.header().getDimlunit(), 4);
             EXPECT_EQ(d.header().getDimfrac(), 2);
         }},
        // The creation time has one store: the later of the two wins, the local one converted.
        {headerOf("AC1015", "9|$TDCREATE|40|2451545.5|9|$TDUCREATE|40|2451546.25|"), PvResult::Ok, 0,
         [](const PvDbDatabase& d) { EXPECT_EQ(d.header().getTDUCREATE().packedDate(), 2451546.25); }},
        {headerOf("AC1015", "9|$TDUCREATE|40|2451546.25|9|$TDCREATE|40|2451545.5|"), PvResult::Ok, 0,
         [](const PvDbDatabase& d) { EXPECT_EQ(d.header().getTDUCREATE(), universalFromLocal(2451545.5)); }},
        {headerOf("AC1015", "9|$CUSTOMPROPERTYTAG|1|Room|9|$CUSTOMPROPERTY|1|A|9|$CUSTOMPROPERTY|1|B|"), PvResult::Ok,
         0,
         [&](const PvDbDatabase& d) {
             const auto summary = summaryOf(d);
             ASSERT_EQ(summary->numCustomProperties(), 2);
             EXPECT_EQ(summary->customProperty(1).key, u"Room");
             EXPECT_EQ(summary->customProperty(1).value, u"B");
         }},
        {headerOf("AC1015", "9|$HYPERLINKBASE|1|plans/|"), PvResult::Ok, 0,
         [&](const PvDbDatabase& d) {
             EXPECT_EQ(d.header().getHYPERLINKBASE(), u"plans/");
             EXPECT_TRUE(summaryOf(d)->hyperlinkBase().isEmpty()) << "no summary variable fetched the summary";
         }},
        {headerOf("AC1015", "9|$TITLE|1|Floor|9|$HYPERLINKBASE|1|plans/|"), PvResult::Ok, 0,
         [&](const PvDbDatabase& d) { EXPECT_EQ(summaryOf(d)->hyperlinkBase(), u"plans/"); }},
        {headerOf("AC1024", "9|$XCLIPFRAME|280|2|"), PvResult::Ok, 0,
         [](const PvDbDatabase& d) { EXPECT_EQ(d.header().getXCLIPFRAME(), 2); }},
        {headerOf("AC1018", "9|$XCLIPFRAME|280|0|9|$XCLIPFRAME|290|2|"), PvResult::Ok, 0,
         [](const PvDbDatabase& d) { EXPECT_EQ(d.header().getXCLIPFRAME(), 1); }},
        // Dimension flags and small numbers take the low byte of the value.
        {headerOf("AC1015", "9|$DIMTIH|70|256|9|$DIMTOL|70|257|9|$DIMTAD|70|258|9|$DIMALTD|70|259|"), PvResult::Ok, 0,
         [](const PvDbDatabase& d) {
             EXPECT_FALSE(d.header().getDimtih());
             EXPECT_TRUE(d.header().getDimtol());
             EXPECT_EQ(d.header().getDimtad(), 2);
             EXPECT_EQ(d.header().getDimaltd(), 3);
         }},
        {headerOf("AC1015", "9|$DIMASO|70|0|9|$DIMASO|70|256|"), PvResult::Ok, 0,
         [](const PvDbDatabase& d) { EXPECT_TRUE(d.header().getDIMASO()); }},
        // An unknown variable takes its groups along, and one without any the next variable's name.
        {headerOf("AC1015", "9|$NOSUCH|10|1|20|2|30|3|9|$LTSCALE|40|3|"), PvResult::Ok, 1,
         [](const PvDbDatabase& d) { EXPECT_EQ(d.header().getLTSCALE(), 3); }},
        {headerOf("AC1015", "9|$NOSUCH|9|$ANGBASE|50|90|9|$LTSCALE|40|3|"), PvResult::Ok, 1,
         [](const PvDbDatabase& d) {
             EXPECT_EQ(d.header().getANGBASE(), 0);
             EXPECT_EQ(d.header().getLTSCALE(), 3);
         }},
        {headerOf("AC1015", "9| $ANGBASE|50|90|"), PvResult::Ok, 1,
         [](const PvDbDatabase& d) { EXPECT_EQ(d.header().getANGBASE(), 0); }},
        {headerOf("AC1015", "9|$LTSCALE|9|$ANGBASE|50|90|"), PvResult::InvalidGroupCode, 0, {}},
        // Strings after the code page are in it.
        {headerOf("AC1015", "9|$DWGCODEPAGE|3|ansi_1251|9|$DIMPOST|1|\xC0|"), PvResult::Ok, 0,
         [](const PvDbDatabase& d) { EXPECT_EQ(d.header().getDimpost(), u"\u0410"); }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.file);
        DxfLoad fresh;
        EXPECT_EQ(fresh.load(test.file), test.result);
        if (test.result != PvResult::Ok)
            continue;
        EXPECT_EQ(fresh.host.warnings.size(), test.warnings);
        if (test.check)
            test.check(*fresh.database);
    }
}

TEST_F(PvDbDxfLoaderTest, R12AnglesInTheHeaderAreBroughtIntoOneTurn)
{
    ASSERT_EQ(load("0|SECTION|2|HEADER|9|$ACADVER|1|AC1009|9|$ANGBASE|50|-90|0|ENDSEC|0|EOF"), PvResult::Ok);
    EXPECT_DOUBLE_EQ(database->header().getANGBASE(), 3 * kPvPi / 2);
}

/// The placeholders read a record ahead and leave the filer where it was.
TEST(PvDbDxfPlaceholderTest, TheGroupsOfARecordTellItsClass)
{
    const struct {
        DwgVersion version;
        const char* record;
        PvStringView className;
    } cases[] = {
        {DwgVersion::R2000, "0|POLYLINE|100|AcDbEntity|100|AcDb2dPolyline|70|8", u"AcDb2dPolyline"},
        {DwgVersion::R2000, "0|POLYLINE|100|AcDbEntity|70|64", u"AcDbPolyFaceMesh"},
        {DwgVersion::R12, "0|POLYLINE|70|1|70|16", u"AcDbPolygonMesh"},
        {DwgVersion::R12, "0|POLYLINE|66|1", u"AcDb2dPolyline"},
        {DwgVersion::R2000, "0|VERTEX|100|AcDbVertex|100|AcDbFaceRecord|70|128", u"AcDbFaceRecord"},
        {DwgVersion::R2000, "0|VERTEX|100|AcDbVertex|70|224", u"AcDbPolyFaceMeshVertex"},
        {DwgVersion::R12, "0|VERTEX|70|32|70|64", u"AcDb3dPolylineVertex"},
        {DwgVersion::R12, "0|INSERT|2|B|71|1", u"AcDbMInsertBlock"},
        {DwgVersion::R12, "0|INSERT|2|B|66|1", u"AcDbBlockReference"},
        {DwgVersion::R2000, "0|INSERT|100|AcDbBlockReference|70|2", u"AcDbMInsertBlock"},
        {DwgVersion::R2013, "0|INSERT|100|AcDbBlockReference|70|1|71|14", u"AcDbMInsertBlock"},
        {DwgVersion::R2000, "0|INSERT|100|AcDbBlockReference|70|1|71|1", u"AcDbBlockReference"},
        {DwgVersion::R2000, "0|INSERT|100|AcDbBlockReference|100|AcDbMInsertBlock|70|2", u"AcDbMInsertBlock"},
        {DwgVersion::R12, "0|DIMENSION|70|38", u"AcDbOrdinateDimension"},
        {DwgVersion::R12, "0|DIMENSION|70|7", u""},
        {DwgVersion::R2000, "0|DIMENSION|100|AcDbEntity|70|5|100|AcDbDimension|70|33", u"AcDbAlignedDimension"},
        {DwgVersion::R2000, "0|DIMENSION|100|AcDbEntity|8|0", u"AcDbRotatedDimension"},
        {DwgVersion::R9, "0|3dline|10|0", u"AcDbLine"},
    };
    RunningKernel kernel;
    for (const auto& [version, record, className] : cases) {
        // A polyline tells its loader what the vertices that follow it are.
        PvDbDxfLoader loader(PvDbDxfFileFiler::open(dxfText("0|EOF")));
        const auto filer = PvDbDxfFileFiler::open(dxfText(std::string(record) + "|0|EOF"));
        filer->setVersion(version);
        filer->nextItem();
        const PvRxClass* mapped = loader.getDxfClass(filer->readString());
        const PvDbDxfBase* placeholder = pvDbDxfPlaceholder(mapped);
        ASSERT_NE(placeholder, nullptr) << record;
        const std::uint64_t start = filer->tell();
        EXPECT_EQ(placeholder->realClassName(*filer, loader), className) << record;
        EXPECT_EQ(filer->tell(), start) << record;
    }
}

/// A newer file may give a grid's counts under the plain reference's marker, as the format's list of an INSERT's
/// groups has them: the grid keeps its rows, and each is drawn and measured.
TEST_F(PvDbDxfLoaderTest, AnInsertWithCountsUnderThePlainMarkerIsAGrid)
{
    const std::string block = "0|SECTION|2|BLOCKS|0|BLOCK|8|0|2|HOLE|70|0|10|0|20|0|30|0|3|HOLE|"
                              "0|CIRCLE|8|0|10|0|20|0|30|0|40|0.25|0|ENDBLK|8|0|0|ENDSEC|";
    const std::string insert = "0|SECTION|2|ENTITIES|0|INSERT|100|AcDbEntity|8|0|100|AcDbBlockReference|2|HOLE|"
                               "10|0|20|0|30|0|41|1|42|1|43|1|50|0|70|1|71|14|44|0|45|-0.5|0|ENDSEC|";
    ASSERT_EQ(load(newerFile(block + insert, "9|$ACADVER|1|AC1021|")), PvResult::Ok);
    const auto model = database->getModelSpaceId().openObject<PvDbBlockTableRecord>();
    ASSERT_TRUE(model);
    std::vector<PvSmartPtr<PvDbEntity>> entities;
    for (const auto& entity : model->entities())
        entities.push_back(entity);
    ASSERT_EQ(entities.size(), 1u);
    const auto* grid = pvCast<PvDbMInsertBlock>(entities.front().get());
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->columns(), 1);
    EXPECT_EQ(grid->rows(), 14);
    EXPECT_DOUBLE_EQ(grid->rowSpacing(), -0.5);
    const std::optional<PvGeExtents3d> extents = grid->getGeomExtents();
    ASSERT_TRUE(extents);
    EXPECT_NEAR(extents->minPoint().y, -13 * 0.5 - 0.25, 1e-9);
    EXPECT_NEAR(extents->maxPoint().y, 0.25, 1e-9);
}

/// A reader may come back for a record: the loader reads the one at a position, and goes on after it.
TEST(PvDbDxfLoadObjectTest, ReadsTheRecordAtAPositionThatTheFilerGave)
{
    RunningKernel kernel;
    RecordingHost host;
    const auto database = pvCreate<PvDbDatabase>(&host);
    PvDbDxfLoader loader(PvDbDxfFileFiler::open(
        dxfText("0|LINE|5|A|8|0|10|0|20|0|11|1|21|1|0|CIRCLE|5|B|8|0|10|0|20|0|40|2|0|TEXT|5|C|8|0|1|x|0|EOF")));
    loader.setDatabase(*database);
    PvDbDxfFileFiler& filer = loader.filer();
    EXPECT_TRUE(pvCast<PvDbLine>(loader.loadObject()));
    const std::uint64_t circle = filer.tell();
    EXPECT_TRUE(pvCast<PvDbCircle>(loader.loadObject()));
    EXPECT_TRUE(pvCast<PvDbText>(loader.loadObject()));
    EXPECT_TRUE(pvCast<PvDbCircle>(loader.loadObject(circle)));
    EXPECT_TRUE(pvCast<PvDbText>(loader.loadObject())) << "the record after it";
}

} // namespace

namespace {

class PvDbDxfStructureTest : public testing::Test, public DxfLoad
{
protected:
    PvDbObjectId record(PvDbWellKnown table, PvStringView name) const
    {
        return pvDbFindSymbol(database->storedId(table), name);
    }
};

TEST_F(PvDbDxfStructureTest, AnR12FileGetsTheRecordsThatItLeavesOut)
{
    ASSERT_EQ(load("0|SECTION|2|ENTITIES|0|ENDSEC|0|EOF"), PvResult::Ok);
    EXPECT_FALSE(record(PvDbWellKnown::LayerTable, u"0").isNull());
    EXPECT_FALSE(record(PvDbWellKnown::RegAppTable, u"ACAD").isNull());
    const auto style = record(PvDbWellKnown::TextStyleTable, u"Standard").openObject<PvDbTextStyleTableRecord>();
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->fileName(), u"txt");
    EXPECT_DOUBLE_EQ(style->priorSize(), 0.2);
    const auto linetype = database->getLinetypeContinuousId().openObject<PvDbLinetypeTableRecord>();
    ASSERT_NE(linetype, nullptr);
    EXPECT_EQ(linetype->description(), u"Solid line");
    EXPECT_FALSE(database->getModelSpaceId().isNull());
    EXPECT_FALSE(database->getPaperSpaceId().isNull());
    const PvDbObjectId dimStyle = record(PvDbWellKnown::DimStyleTable, u"Standard");
    EXPECT_EQ(database->header().getDIMSTYLE(), dimStyle);
    EXPECT_EQ(dimStyle.safeOpenObject<PvDbDimStyleTableRecord>()->dimtxsty(), style->objectId());
}

TEST_F(PvDbDxfStructureTest, AnR12FilesOnlyDimensionStyleIsCurrentWhateverItsName)
{
    ASSERT_EQ(load("0|SECTION|2|TABLES|0|table|2|dimstyle|70|1|0|DIMSTYLE|2|MINE|70|0|0|ENDTAB|0|ENDSEC|0|EOF"),
              PvResult::Ok);
    const PvDbObjectId mine = record(PvDbWellKnown::DimStyleTable, u"MINE");
    ASSERT_FALSE(mine.isNull()) << "a table and its name in lower case";
    EXPECT_EQ(database->header().getDIMSTYLE(), mine);
    EXPECT_TRUE(record(PvDbWellKnown::DimStyleTable, u"Standard").isNull());
}

/// A block holds entities only; anything else in it is read and left out.
TEST_F(PvDbDxfStructureTest, AnObjectThatIsNoEntityIsLeftOutOfItsBlock)
{
    ASSERT_EQ(load("0|SECTION|2|BLOCKS|0|BLOCK|8|0|2|DOOR|70|0|10|0|20|0|30|0|0|DICTIONARY|"
                   "0|LINE|8|0|10|0|20|0|11|1|21|1|0|ENDBLK|8|0|0|ENDSEC|0|EOF"),
              PvResult::Ok);
    const auto door = record(PvDbWellKnown::BlockTable, u"DOOR").openObject<PvDbBlockTableRecord>();
    ASSERT_NE(door, nullptr);
    std::vector<std::string> classes;
    for (const auto& entity : door->entities())
        classes.push_back(PvString(entity->rxClass()->name()).toUtf8());
    EXPECT_THAT(classes, testing::ElementsAre("AcDbLine"));
}

TEST_F(PvDbDxfStructureTest, HeaderNamesTakeTheRecordsThatTheTablesBringLater)
{
    const std::string tables = "0|SECTION|2|TABLES|0|TABLE|2|LAYER|5|2|70|2|"
                               "0|LAYER|5|10|2|0|70|0|62|7|6|Continuous|"
                               "0|LAYER|5|11|2|Walls|70|0|62|1|6|Continuous|0|ENDTAB|0|ENDSEC|";
    ASSERT_EQ(load(newerFile(tables, "9|$CLAYER|8|WALLS|9|$HANDSEED|5|100|")), PvResult::Ok);
    EXPECT_EQ(database->header().getCLAYER().getHandle(), PvDbHandle(0x11));
}

TEST_F(PvDbDxfStructureTest, HeaderNamesThatNoRecordHasFallBackOrStayAsTheyWere)
{
    // The tables' first records, in their own order, are not the standard ones.
    const std::string tables = "0|SECTION|2|TABLES|0|TABLE|2|LAYER|5|2|70|1|"
                               "0|LAYER|5|10|2|0|70|0|62|7|6|Continuous|0|ENDTAB|"
                               "0|TABLE|2|STYLE|5|3|70|1|0|STYLE|5|20|2|Notes|70|0|40|0|41|1|50|0|71|0|42|0.2|3|txt|"
                               "0|ENDTAB|0|ENDSEC|";
    ASSERT_EQ(load(newerFile(tables, "9|$CLAYER|8|Missing|9|$TEXTSTYLE|7|missing|9|$DIMTXSTY|7|NOTES|"
                                     "9|$UCSNAME|2|Nowhere|9|$DIMBLK|1|_ArchTick|9|$DIMBLK1|1|.|"
                                     "9|$DIMSTYLE|2|Missing|9|$HANDSEED|5|100|")),
              PvResult::Ok);
    const PvDbHeader& header = database->header();
    EXPECT_EQ(header.getCLAYER().getHandle(), PvDbHandle(0x10));
    EXPECT_EQ(header.getTEXTSTYLE().getHandle(), PvDbHandle(0x20));
    EXPECT_EQ(header.getDimtxsty().getHandle(), PvDbHandle(0x20));
    EXPECT_TRUE(header.getUCSNAME().isNull());
    EXPECT_EQ(header.getDimblk(), record(PvDbWellKnown::BlockTable, u"_ArchTick"));
    EXPECT_FALSE(header.getDimblk().isNull());
    EXPECT_TRUE(header.getDimblk1().isNull());
    EXPECT_EQ(header.getDIMSTYLE(), record(PvDbWellKnown::DimStyleTable, u"Standard"));
}

TEST_F(PvDbDxfStructureTest, WithoutAHeaderTheCurrentLayerAndLinetypeAreTheTablesFirst)
{
    const std::string tables = "0|SECTION|2|TABLES|0|TABLE|2|LTYPE|5|5|70|1|"
                               "0|LTYPE|5|30|2|Dashed|70|0|3|Dashes|72|65|73|0|40|0|0|ENDTAB|"
                               "0|TABLE|2|LAYER|5|2|70|1|0|LAYER|5|10|2|0|70|0|62|7|6|Dashed|0|ENDTAB|0|ENDSEC|";
    ASSERT_EQ(load(newerFile(tables, "9|$HANDSEED|5|100|")), PvResult::Ok);
    EXPECT_EQ(database->header().getCLAYER().getHandle(), PvDbHandle(0x10));
    // The reserved records lead the table.
    EXPECT_EQ(database->header().getCELTYPE(), database->getLinetypeByBlockId());
}

TEST_F(PvDbDxfStructureTest, BlocksOfR12FilesAreMadeFromTheirNames)
{
    const std::string blocks = "0|SECTION|2|BLOCKS|0|BLOCK|8|0|2|DOOR|70|0|10|1.0|20|2.0|30|0|3|DOOR|0|ENDBLK|8|0|"
                               "0|BLOCK|8|0|2|WINDOW|70|0|10|0|20|0|30|0|0|ENDSEC|0|EOF";
    ASSERT_EQ(load(blocks), PvResult::Ok);
    for (const PvStringView name : {u"DOOR", u"WINDOW"}) {
        const auto block = record(PvDbWellKnown::BlockTable, name).openObject<PvDbBlockTableRecord>();
        ASSERT_NE(block, nullptr);
        EXPECT_NE(block->openBlockBegin(), nullptr);
    }
    const auto door = record(PvDbWellKnown::BlockTable, u"DOOR").openObject<PvDbBlockTableRecord>();
    EXPECT_TRUE(door->basePoint().isEqualTo({1, 2, 0}));
}

TEST_F(PvDbDxfStructureTest, ATableOfAnUnknownNameIsPassedOverAndReportedWhenRecovering)
{
    RecordingAudit info;
    ASSERT_EQ(load(newerFile("0|SECTION|2|TABLES|0|TABLE|2|GADGETS|0|GADGET|2|X|0|ENDTAB|0|ENDSEC|"), &info),
              PvResult::Ok);
    EXPECT_THAT(info.values, testing::Contains("Unknown Symbol Table GADGETS"));
}

} // namespace

namespace {

class PvDbDxfEntitiesTest : public testing::Test, public DxfLoad
{
protected:
    std::vector<PvDbEntityPtr> modelSpaceEntities() const
    {
        std::vector<PvDbEntityPtr> entities;
        const auto modelSpace = database->getModelSpaceId().openObject<PvDbBlockTableRecord>();
        for (const auto& entity : modelSpace->entities())
            entities.push_back(entity);
        return entities;
    }
};

TEST_F(PvDbDxfEntitiesTest, AnEntityWithoutItsMarkersReadsItsGroups)
{
    ASSERT_EQ(load(newerFile("0|SECTION|2|ENTITIES|0|LINE|5|A|8|0|10|1|20|2|30|0|11|3|21|4|31|0|0|ENDSEC|",
                             "9|$HANDSEED|5|100|")),
              PvResult::Ok);
    const auto entities = modelSpaceEntities();
    ASSERT_EQ(entities.size(), 1u);
    const auto line = pvCast<PvDbLine>(entities[0]);
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->startPoint().isEqualTo({1, 2, 0}));
    EXPECT_TRUE(line->endPoint().isEqualTo({3, 4, 0}));
}

/// A writer may leave blanks after a record's name, EOF's too, with or without a line end after it, a DOS text file
/// its end-of-file mark after EOF, and a failed copy a tail of zeros: the name is the record's, and the file loads
/// whole.
TEST_F(PvDbDxfEntitiesTest, ARecordNameWithBlanksAfterItNamesTheRecord)
{
    const std::string kBlanks[] = {"", "  ", "\t", " \t "};
    const std::string kAfterEndOfFile[] = {"", "  ", "\t", "\x1A", std::string(" \0\0\0", 4)};
    for (const std::string& blanks : kBlanks) {
        for (const std::string& afterEnd : kAfterEndOfFile) {
            for (const std::string lineEnd : {"\n", "\r\n"}) {
                for (const bool endsInLineEnd : {true, false}) {
                    SCOPED_TRACE(testing::Message()
                                 << blanks.size() << " blanks, " << afterEnd.size() << " after EOF, line end "
                                 << lineEnd.size() << (endsInLineEnd ? "" : ", none after EOF"));
                    std::string file = "0|SECTION|2|ENTITIES|0|LINE" + blanks + "|8|0|10|1|20|2|11|3|21|4|0|ENDSEC" +
                                       blanks + "|0|EOF" + afterEnd + (endsInLineEnd ? "|" : "");
                    for (std::size_t bar = file.find('|'); bar != std::string::npos; bar = file.find('|', bar))
                        file.replace(bar, 1, lineEnd);
                    database = pvCreate<PvDbDatabase>(&host);
                    ASSERT_EQ(loadContents(file), PvResult::Ok);
                    const auto entities = modelSpaceEntities();
                    ASSERT_EQ(entities.size(), 1u);
                    EXPECT_NE(pvCast<PvDbLine>(entities[0]), nullptr);
                }
            }
        }
    }
}

TEST_F(PvDbDxfEntitiesTest, VerticesAndTheSequenceEndFollowTheirPolyline)
{
    const std::string entities = "0|SECTION|2|ENTITIES|0|POLYLINE|8|0|66|1|70|8|"
                                 "0|VERTEX|8|0|10|1|20|2|30|3|70|32|0|VERTEX|8|0|10|4|20|5|30|6|70|32|"
                                 "0|SEQEND|8|0|0|LINE|8|0|10|0|20|0|11|1|21|1|0|ENDSEC|0|EOF";
    ASSERT_EQ(load(entities), PvResult::Ok);
    const auto read = modelSpaceEntities();
    ASSERT_EQ(read.size(), 2u);
    const auto polyline = pvCast<PvDb3dPolyline>(read[0]);
    ASSERT_NE(polyline, nullptr);
    EXPECT_EQ(polyline->ownedEntities().ids().size(), 2u);
    EXPECT_FALSE(polyline->ownedEntities().seqEndId().isNull());
    EXPECT_NE(pvCast<PvDbLine>(read[1]), nullptr);
}

TEST_F(PvDbDxfEntitiesTest, AnEntityOfAnotherOwnerGoesToModelSpaceWithAWarning)
{
    const std::string entities = "0|SECTION|2|ENTITIES|0|LINE|5|A|330|77|8|0|10|0|20|0|11|1|21|1|0|ENDSEC|";
    ASSERT_EQ(load(newerFile(entities, "9|$HANDSEED|5|100|")), PvResult::Ok);
    ASSERT_EQ(modelSpaceEntities().size(), 1u);
    EXPECT_THAT(host.warnings, testing::ElementsAre("Invalid owner Object\nAcDbLine(A)"));
}

/// A writer may leave out the owner group of an object that an owner reads before it names as its own: the entity's
/// extension dictionary and a dictionary's entry belong to them, as an owner group would say.
TEST_F(PvDbDxfEntitiesTest, AnObjectWithoutItsOwnerGroupBelongsToWhatNamesItAsItsOwn)
{
    const std::string entities = "0|SECTION|2|ENTITIES|0|LINE|5|A|102|{ACAD_XDICTIONARY|360|B|102|}|8|0|10|0|20|0|"
                                 "11|1|21|1|0|ENDSEC|";
    const std::string objects = "0|SECTION|2|OBJECTS|0|DICTIONARY|5|C|330|0|100|AcDbDictionary|3|ENTRY|350|D|"
                                "0|DICTIONARY|5|B|100|AcDbDictionary|0|XRECORD|5|D|100|AcDbXrecord|1|text|0|ENDSEC|";
    ASSERT_EQ(load(newerFile(entities + objects, "9|$HANDSEED|5|100|")), PvResult::Ok);
    EXPECT_EQ(database->getObjectId(PvDbHandle(0xB)).openObject()->ownerId(), database->getObjectId(PvDbHandle(0xA)));
    EXPECT_EQ(database->getObjectId(PvDbHandle(0xD)).openObject()->ownerId(), database->getObjectId(PvDbHandle(0xC)));
}

/// A leader without vertices, as one exporter writes it (group 76 twice, 0 each time), in model space and in a block.
TEST_F(PvDbDxfEntitiesTest, AnEntityWhoseGeometryCannotBeBuiltIsLeftOutWithOneWarning)
{
    const std::string leader = "0|LEADER|5|%|100|AcDbEntity|8|0|100|AcDbLeader|3|Standard|71|1|72|0|73|3|76|0|76|0|";
    const auto withHandle = [&](const char* handle) {
        std::string text = leader;
        return text.replace(text.find('%'), 1, handle);
    };
    const std::string blocks = "0|SECTION|2|BLOCKS|0|BLOCK|5|20|100|AcDbEntity|8|0|100|AcDbBlockBegin|2|TAG|70|0|"
                               "10|0|20|0|30|0|" +
                               withHandle("21") + "0|CIRCLE|5|22|8|0|10|0|20|0|40|1|0|ENDBLK|5|23|8|0|0|ENDSEC|";
    const std::string entities = "0|SECTION|2|ENTITIES|0|LINE|5|A|8|0|10|0|20|0|11|1|21|1|" + withHandle("B") +
                                 "0|CIRCLE|5|C|8|0|10|0|20|0|40|1|0|ENDSEC|";
    ASSERT_EQ(load(newerFile(blocks + entities, "9|$HANDSEED|5|100|")), PvResult::Ok);

    const auto read = modelSpaceEntities();
    ASSERT_EQ(read.size(), 2u);
    EXPECT_NE(pvCast<PvDbLine>(read[0]), nullptr);
    EXPECT_EQ(read[1]->objectId().getHandle(), PvDbHandle(0xC));
    const auto block = pvDbFindSymbol(database->getBlockTableId(), u"TAG").openObject<PvDbBlockTableRecord>();
    ASSERT_NE(block, nullptr);
    std::vector<std::string> inBlock;
    for (const auto& entity : block->entities())
        inBlock.push_back(PvString(entity->rxClass()->name()).toUtf8());
    EXPECT_THAT(inBlock, testing::ElementsAre("AcDbCircle"));
    EXPECT_THAT(host.warnings, testing::ElementsAre("Object AcDbLeader(21) has invalid data: Degenerate geometry",
                                                    "Object AcDbLeader(B) has invalid data: Degenerate geometry"));
    EXPECT_TRUE(database->getObjectId(PvDbHandle(0xB)).isErased());
}

/// The DXF names of every entity that the loader creates, with the class name that is most often its subclass marker.
std::vector<std::pair<std::string, std::string>> entityNames()
{
    std::vector<std::pair<std::string, std::string>> names;
    for (const PvRxClass* rxClass : pvClassDictionary().classes()) {
        if (!rxClass->dxfName().empty() && rxClass->canCreate() &&
            rxClass->isDerivedFrom(PvDbEntity::classDescriptor()))
            names.emplace_back(PvString(rxClass->dxfName()).toUtf8(), PvString(rxClass->name()).toUtf8());
    }
    for (const PvDbDxfBase* placeholder : pvDbDxfPlaceholders())
        names.emplace_back(PvString(placeholder->descriptor()->dxfName()).toUtf8(),
                           PvString(placeholder->descriptor()->name()).toUtf8());
    return names;
}

/// Of every entity the loader knows, in its own subclass and in the entity base's, a group of each type where none
/// is expected (among them the version group of a newer multileader in a 2000 file), or of the wrong type: the entity
/// is read or left out with a warning that names it, and the drawing around it loads.
TEST_F(PvDbDxfEntitiesTest, AnUnexpectedGroupInAnyEntityCostsAtMostThatEntity)
{
    const char* const strayGroups[] = {"270|1|",    "90|7|",  "40|1.5|", "10|1.5|", "330|7F|",
                                       "300|text|", "290|1|", "1071|3|", "40|abc|", "102|{ACAD_XDICTIONARY|",
                                       "5|7E|"};
    const auto names = entityNames();
    ASSERT_GT(names.size(), 50u);
    for (const auto& [dxfName, marker] : names) {
        for (const char* stray : strayGroups) {
            for (const bool inOwnSubclass : {false, true}) {
                SCOPED_TRACE(dxfName + " " + stray + (inOwnSubclass ? " in " + marker : " in AcDbEntity"));
                DxfLoad fresh;
                const std::string entity =
                    "0|" + dxfName + "|5|A|100|AcDbEntity|8|0|" + (inOwnSubclass ? "100|" + marker + "|" : "") + stray;
                EXPECT_EQ(fresh.load(newerFile("0|SECTION|2|ENTITIES|" + entity +
                                                   "0|LINE|5|B|100|AcDbEntity|8|0|100|AcDbLine|10|0|20|0|11|1|21|1|"
                                                   "0|ENDSEC|",
                                               "9|$HANDSEED|5|100|")),
                          PvResult::Ok);
                const PvDbObjectId lineId = fresh.database->getObjectId(PvDbHandle(0xB));
                EXPECT_NE(lineId.openObject<PvDbLine>(), nullptr);
                const PvDbObjectId id = fresh.database->getObjectId(PvDbHandle(0xA));
                if (id.isNull() || id.isErased()) {
                    EXPECT_THAT(fresh.host.warnings, testing::Contains(HasSubstr("(A) has invalid data")));
                }
            }
        }
    }
}

} // namespace

namespace {

/// A file of more than 1024 bytes whose sections end with the given ones.
std::string fileWithPreview(const std::string& version, const std::string& lastSections)
{
    const std::string padding(1100, 'x');
    return "0|SECTION|2|HEADER|9|$ACADVER|1|" + version + "|999|" + padding + "|0|ENDSEC|" + lastSections + "0|EOF";
}

const std::string kPreview = "0|SECTION|2|THUMBNAILIMAGE|90|3|310|0A0B0C|0|ENDSEC|";

PvBinaryData previewOf(const std::string& barredLines)
{
    RunningKernel kernel;
    RecordingHost host;
    const auto database = pvCreate<PvDbDatabase>(&host);
    PvDbDxfLoader loader(PvDbDxfFileFiler::open(dxfText(barredLines)));
    loader.setDatabase(*database);
    return loader.loadThumbnail();
}

TEST(PvDbDxfThumbnailTest, APreviewIsReadAloneOnlyFromTheLastSectionOfNewerFiles)
{
    const PvBinaryData expected{0x0A, 0x0B, 0x0C};
    EXPECT_EQ(previewOf(fileWithPreview("AC1015", kPreview)), expected);
    EXPECT_TRUE(previewOf(fileWithPreview("AC1014", kPreview)).empty());
    EXPECT_TRUE(previewOf(fileWithPreview("AC1015", kPreview + "0|SECTION|2|OBJECTS|0|ENDSEC|")).empty());
    EXPECT_TRUE(previewOf("0|SECTION|2|HEADER|9|$ACADVER|1|AC1015|0|ENDSEC|" + kPreview + "0|EOF").empty());
}

TEST_F(PvDbDxfLoaderTest, ThePreviewsOfALoadFollowOneAnother)
{
    ASSERT_EQ(load(newerFile(kPreview + "0|SECTION|2|THUMBNAILIMAGE|90|1|310|FF|0|ENDSEC|")), PvResult::Ok);
    EXPECT_EQ(database->feature<PvDbPreviewImage>().bitmap, (PvBinaryData{0x0A, 0x0B, 0x0C, 0xFF}));
}

} // namespace

namespace {

class PvDbDxfHandlesTest : public testing::Test, public DxfLoad
{
protected:
    PvDbHandle handleOfTheOnlyEntity() const
    {
        const auto modelSpace = database->getModelSpaceId().openObject<PvDbBlockTableRecord>();
        const PvDbObjectId id = modelSpace->entityContainer()->firstEntityId();
        return id.getHandle();
    }
};

/// R12 files number their objects only when the header gives a seed; otherwise the handles are the load's own.
TEST_F(PvDbDxfHandlesTest, AnR12EntityKeepsItsHandleOnlyWithASeed)
{
    const std::string entities = "0|SECTION|2|ENTITIES|0|LINE|8|0|5|5000|10|0|20|0|11|1|21|1|0|ENDSEC|0|EOF";
    const std::string header = "0|SECTION|2|HEADER|9|$ACADVER|1|AC1009|";
    ASSERT_EQ(load(header + "9|$HANDSEED|5|6000|0|ENDSEC|" + entities), PvResult::Ok);
    EXPECT_EQ(handleOfTheOnlyEntity(), PvDbHandle(0x5000));

    DxfLoad unseeded;
    ASSERT_EQ(unseeded.load(header + "0|ENDSEC|" + entities), PvResult::Ok);
    const auto modelSpace = unseeded.database->getModelSpaceId().openObject<PvDbBlockTableRecord>();
    EXPECT_NE(modelSpace->entityContainer()->firstEntityId().getHandle(), PvDbHandle(0x5000));

    // A handle that an object has already is dropped, and the object gets a new one.
    DxfLoad twice;
    const std::string line = "0|LINE|8|0|5|5000|10|0|20|0|11|1|21|1|";
    ASSERT_EQ(twice.load(header + "9|$HANDSEED|5|6000|0|ENDSEC|0|SECTION|2|ENTITIES|" + line + line + "0|ENDSEC|0|EOF"),
              PvResult::Ok);
    std::vector<PvDbHandle> handles;
    for (const auto& entity : twice.database->getModelSpaceId().openObject<PvDbBlockTableRecord>()->entities())
        handles.push_back(entity->objectId().getHandle());
    ASSERT_EQ(handles.size(), 2u);
    EXPECT_EQ(handles[0], PvDbHandle(0x5000));
    EXPECT_GE(handles[1], PvDbHandle(0x6000));
}

/// A placeholder that finds no class in its record reports it, and leaves its id erased.
TEST_F(PvDbDxfHandlesTest, AnR12DimensionOfNoKindIsSkippedAndItsIdErased)
{
    ASSERT_EQ(load("0|SECTION|2|HEADER|9|$ACADVER|1|AC1009|9|$HANDSEED|5|100|0|ENDSEC|"
                   "0|SECTION|2|ENTITIES|0|DIMENSION|5|40|8|0|70|7|0|ENDSEC|0|EOF"),
              PvResult::Ok);
    EXPECT_TRUE(database->getObjectId(PvDbHandle(0x40)).isErased());
    EXPECT_THAT(host.warnings, testing::Contains(HasSubstr("DIMENSION")));
}

TEST_F(PvDbDxfHandlesTest, ANewerObjectWithoutAHandleGetsOneAboveTheSeed)
{
    ASSERT_EQ(load(newerFile("0|SECTION|2|ENTITIES|0|LINE|100|AcDbEntity|8|0|100|AcDbLine|10|0|20|0|11|1|21|1|"
                             "0|ENDSEC|",
                             "9|$HANDSEED|5|6000|")),
              PvResult::Ok);
    EXPECT_GE(handleOfTheOnlyEntity(), PvDbHandle(0x6000));
}

std::string binaryForm(const std::string& text, DwgVersion version);

/// The handles that the load makes for what a file leaves without one (its objects, its tables, model space) are
/// none that a later record of the file claims, whatever seed the file gives: every record keeps its own handle, and
/// no record is reported as damaged.
TEST_F(PvDbDxfHandlesTest, HandlesOfTheLoadsOwnAreNoneThatTheFileGivesLater)
{
    const std::string line = "0|LINE|100|AcDbEntity|8|0|100|AcDbLine|10|0|20|0|11|1|21|1|";
    const std::string objects = "0|SECTION|2|OBJECTS|0|DICTIONARY|5|1|330|0|100|AcDbDictionary|3|X|350|2|"
                                "0|XRECORD|5|2|330|1|100|AcDbXrecord|280|1|1|kept|0|ACDBPLACEHOLDER|5|3|330|1|"
                                "0|XRECORD|5|4|330|1|102|{ACAD_REACTORS|330|5|102|}|100|AcDbXrecord|1|kept|"
                                "0|ENDSEC|";
    const std::string blockTable = "0|SECTION|2|TABLES|0|TABLE|2|BLOCK_RECORD|100|AcDbSymbolTable|"
                                   "0|BLOCK_RECORD|100|AcDbSymbolTableRecord|100|AcDbBlockTableRecord|2|*Model_Space|"
                                   "0|BLOCK_RECORD|100|AcDbSymbolTableRecord|100|AcDbBlockTableRecord|2|B|"
                                   "0|ENDTAB|0|ENDSEC|";
    const std::string block = "0|SECTION|2|BLOCKS|0|BLOCK|100|AcDbEntity|8|0|100|AcDbBlockBegin|2|B|70|0|10|0|20|0|"
                              "30|0|3|B|" +
                              line + "0|ENDBLK|100|AcDbEntity|8|0|100|AcDbBlockEnd|0|ENDSEC|";
    const std::string entities = "0|SECTION|2|ENTITIES|" + line + line + "0|ENDSEC|";
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"no seed, no tables", newerFile(entities + objects)},
        {"a seed below the handles", newerFile(entities + objects, "9|$HANDSEED|5|2|")},
        // Counted on from there, the load's handles would run past the end of the range into the file's.
        {"a seed at the end of the range", newerFile(entities + objects, "9|$HANDSEED|5|FFFFFFFFFFFFFFFF|")},
        {"records, a block and entities without handles", newerFile(blockTable + block + entities + objects)},
        // Nothing lies above such handles: the load's own must find room among the file's.
        {"a damaged reactor naming the end of the range",
         newerFile("0|SECTION|2|ENTITIES|0|LINE|102|{ACAD_REACTORS|330|FFFFFFFFFFFFFFFF|102|}|100|AcDbEntity|8|0|"
                   "100|AcDbLine|11|1|" +
                   line + "0|ENDSEC|" + objects)},
        {"an earlier record with a handle at the end of the range",
         newerFile("0|SECTION|2|TABLES|0|TABLE|2|LAYER|5|FFFFFFFFFFFFFFFE|100|AcDbSymbolTable|0|ENDTAB|0|ENDSEC|" +
                   entities + objects)},
        {"a handle 0 and one that is no number", newerFile("0|SECTION|2|ENTITIES|0|LINE|5|0|100|AcDbEntity|8|0|"
                                                           "100|AcDbLine|11|1|0|LINE|5|ZZ|100|AcDbEntity|8|0|"
                                                           "100|AcDbLine|11|1|0|ENDSEC|" +
                                                           objects)},
    };
    for (const auto& [name, text] : cases) {
        for (const std::string& file : {dxfText(text), binaryForm(dxfText(text), DwgVersion::R2000)}) {
            DxfLoad fresh;
            ASSERT_EQ(fresh.loadContents(file), PvResult::Ok) << name;
            EXPECT_THAT(fresh.host.warnings, testing::IsEmpty()) << name;
            for (const std::uint64_t handle : {2, 4})
                EXPECT_TRUE(fresh.database->getObjectId(PvDbHandle(handle)).openObject<PvDbXrecord>()) << name;
            const auto modelSpace = fresh.database->getModelSpaceId().openObject<PvDbBlockTableRecord>();
            int count = 0;
            for (const auto& entity : modelSpace->entities()) {
                EXPECT_GT(entity->objectId().getHandle(), PvDbHandle(5)) << name;
                ++count;
            }
            EXPECT_EQ(count, 2) << name;
        }
    }
}

} // namespace

namespace {

class PvDbDxfBlockNamesTest : public testing::Test, public DxfLoad
{};

std::string blockRecord(const std::string& handle, const std::string& name)
{
    return "0|BLOCK_RECORD|5|" + handle + "|330|1|100|AcDbSymbolTableRecord|100|AcDbBlockTableRecord|2|" + name + "|";
}

std::string blockWithLine(const std::string& handle, const std::string& owner, const std::string& name,
                          const std::string& lineLength)
{
    return "0|BLOCK|5|" + handle + "|330|" + owner + "|100|AcDbEntity|8|0|100|AcDbBlockBegin|2|" + name +
           "|70|1|10|0|20|0|30|0|3|" + name + "|0|LINE|5|" + handle + "1|330|" + owner +
           "|100|AcDbEntity|8|0|100|AcDbLine|10|0|20|0|30|0|11|" + lineLength + "|21|0|31|0|0|ENDBLK|5|" + handle +
           "2|330|" + owner + "|100|AcDbEntity|8|0|100|AcDbBlockEnd|";
}

/// The tables section of a file whose block records are the two spaces and the anonymous "*D1" (40) and "*D2" (41).
std::string twoAnonymousBlockRecords()
{
    return "0|SECTION|2|TABLES|0|TABLE|2|BLOCK_RECORD|5|1|330|0|100|AcDbSymbolTable|70|4|" +
           blockRecord("1F", "*Model_Space") + blockRecord("1E", "*Paper_Space") + blockRecord("40", "*D1") +
           blockRecord("41", "*D2") + "0|ENDTAB|0|ENDSEC|";
}

/// The blocks of those records, "*D1" holding line 501 and "*D2" line 601.
std::string twoAnonymousBlocks()
{
    return "0|SECTION|2|BLOCKS|" + blockWithLine("50", "40", "*D1", "1") + blockWithLine("60", "41", "*D2", "2") +
           "0|ENDSEC|";
}

// The table numbers anonymous blocks by their place, so the file's "*D1" and "*D2" are "*D0" and "*D1" there: the
// file's own names still find the blocks that it gave them to, their markers and their entities.
TEST_F(PvDbDxfBlockNamesTest, ReferencesFindTheBlocksThatTheFileNamedSoWhateverTheTableCallsThem)
{
    const std::string tables = twoAnonymousBlockRecords();
    const std::string blocks = twoAnonymousBlocks();
    const std::string entities =
        "0|SECTION|2|ENTITIES|"
        "0|DIMENSION|5|70|330|1F|100|AcDbEntity|8|0|100|AcDbDimension|2|*D1|10|2|20|0|30|0|11|1|21|1|31|0|70|32|"
        "100|AcDbAlignedDimension|13|0|23|0|33|0|14|2|24|0|34|0|100|AcDbRotatedDimension|"
        "0|INSERT|5|71|330|1F|100|AcDbEntity|8|0|100|AcDbBlockReference|2|*D2|10|0|20|0|30|0|0|ENDSEC|";
    ASSERT_EQ(load(newerFile(tables + blocks + entities, "9|$HANDSEED|5|100|")), PvResult::Ok);

    const auto dimension = database->getObjectId(PvDbHandle(0x70)).openObject<PvDbDimension>();
    const auto insert = database->getObjectId(PvDbHandle(0x71)).openObject<PvDbBlockReference>();
    ASSERT_NE(dimension, nullptr);
    ASSERT_NE(insert, nullptr);
    EXPECT_EQ(dimension->dimBlockId().getHandle(), PvDbHandle(0x40));
    EXPECT_EQ(insert->blockTableRecord().getHandle(), PvDbHandle(0x41));
    for (const auto& [block, begin, line] : {std::tuple{0x40, 0x50, 0x501}, std::tuple{0x41, 0x60, 0x601}}) {
        const auto record = database->getObjectId(PvDbHandle(block)).openObject<PvDbBlockTableRecord>();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->openBlockBegin()->objectId().getHandle(), PvDbHandle(begin)) << record->getName();
        EXPECT_EQ(database->getObjectId(PvDbHandle(line)).openObject<PvDbLine>()->ownerId(), record->objectId())
            << record->getName();
    }
}

// Once the file is read, a record read on its own, as a dimension refiled through its DXF record, means by an
// anonymous name the table's block of that name, which the file's names no longer tell: its "*D1" is the file's "*D2".
TEST_F(PvDbDxfBlockNamesTest, AfterTheLoadAnAnonymousNameFindsTheTablesBlockOfThatName)
{
    const std::string tables = twoAnonymousBlockRecords();
    const std::string blocks = twoAnonymousBlocks();
    ASSERT_EQ(load(newerFile(tables + blocks, "9|$HANDSEED|5|100|")), PvResult::Ok);

    for (const PvDbHandle block : {PvDbHandle(0x40), PvDbHandle(0x41)}) {
        const PvDbObjectId id = database->getObjectId(block);
        const PvString name = id.openObject<PvDbBlockTableRecord>()->getName();
        EXPECT_EQ(pvDbFindFileBlock(*database, name), id) << name;
    }
}

// A file may list its anonymous blocks and its sheets' blocks after others, with numbers below their places in the
// table: each is still a block of its own, with its own entities, and no record is left out as a namesake of another.
TEST_F(PvDbDxfBlockNamesTest, AnonymousBlocksNumberedBelowTheirPlacesAreEachKept)
{
    for (const std::string anonymous : {"*D", "*Paper_Space"}) {
        SCOPED_TRACE(anonymous);
        DxfLoad fresh;
        const std::string tables = "0|SECTION|2|TABLES|0|TABLE|2|BLOCK_RECORD|5|1|330|0|100|AcDbSymbolTable|70|5|" +
                                   blockRecord("1F", "*Model_Space") + blockRecord("1E", "*Paper_Space") +
                                   blockRecord("40", "Door") + blockRecord("41", anonymous + "0") +
                                   blockRecord("42", anonymous + "1") + "0|ENDTAB|0|ENDSEC|";
        const std::string blocks = "0|SECTION|2|BLOCKS|" + blockWithLine("50", "40", "Door", "1") +
                                   blockWithLine("60", "41", anonymous + "0", "2") +
                                   blockWithLine("70", "42", anonymous + "1", "3") + "0|ENDSEC|";
        ASSERT_EQ(fresh.load(newerFile(tables + blocks, "9|$HANDSEED|5|100|")), PvResult::Ok);
        EXPECT_EQ(fresh.host.warnings, std::vector<std::string>());
        const auto table = fresh.database->getBlockTableId().openObject<PvDbBlockTable>();
        std::set<PvString> names;
        for (const auto& [block, line] : {std::pair{0x40, 0x501}, std::pair{0x41, 0x601}, std::pair{0x42, 0x701}}) {
            const PvDbObjectId id = fresh.database->getObjectId(PvDbHandle(block));
            ASSERT_TRUE(table->has(id)) << std::hex << block;
            EXPECT_EQ(fresh.database->getObjectId(PvDbHandle(line)).openObject<PvDbLine>()->ownerId(), id);
            names.insert(id.openObject<PvDbBlockTableRecord>()->getName());
        }
        EXPECT_EQ(names.size(), 3u) << "each has a name of its own";
    }
}

// A file may call model space by another name: the block that its entities belong to is still model space, if the
// file left it empty. A block with entities of its own stays a block, and the entities go to a new model space.
TEST_F(PvDbDxfBlockNamesTest, ModelSpaceIsTheEmptyBlockThatTheEntitiesBelongTo)
{
    const auto file = [](const std::string& owner) {
        const std::string tables = "0|SECTION|2|TABLES|0|TABLE|2|BLOCK_RECORD|5|1|330|0|100|AcDbSymbolTable|70|3|" +
                                   blockRecord("1F", "*U") + blockRecord("1E", "*Paper_Space") +
                                   blockRecord("40", "Door") + "0|ENDTAB|0|ENDSEC|";
        const std::string blocks = "0|SECTION|2|BLOCKS|0|BLOCK|5|20|330|1F|100|AcDbEntity|8|0|100|AcDbBlockBegin|"
                                   "2|*U|70|1|10|0|20|0|30|0|3|*U|0|ENDBLK|5|21|330|1F|100|AcDbEntity|8|0|"
                                   "100|AcDbBlockEnd|" +
                                   blockWithLine("50", "40", "Door", "1") + "0|ENDSEC|";
        const std::string entities = "0|SECTION|2|ENTITIES|0|LINE|5|70|330|" + owner +
                                     "|100|AcDbEntity|8|0|100|AcDbLine|10|0|20|0|30|0|11|5|21|0|31|0|0|ENDSEC|";
        return newerFile(tables + blocks + entities, "9|$HANDSEED|5|100|");
    };
    const auto entityCount = [](PvDbObjectId block) {
        int count = 0;
        for (const auto& entity : block.openObject<PvDbBlockTableRecord>()->entities())
            count += entity != nullptr;
        return count;
    };
    {
        DxfLoad fresh;
        RecordingAudit info;
        ASSERT_EQ(fresh.load(file("1F"), &info), PvResult::Ok);
        EXPECT_THAT(info.values, testing::Not(testing::Contains(testing::StartsWith("Owner Id"))));
        const PvDbObjectId modelSpace = fresh.database->getModelSpaceId();
        EXPECT_EQ(modelSpace.getHandle(), PvDbHandle(0x1F));
        EXPECT_EQ(modelSpace.openObject<PvDbBlockTableRecord>()->getName(), u"*Model_Space");
        EXPECT_EQ(fresh.database->getObjectId(PvDbHandle(0x70)).openObject<PvDbLine>()->ownerId(), modelSpace);
        EXPECT_EQ(entityCount(modelSpace), 1);
        const auto table = fresh.database->getBlockTableId().openObject<PvDbBlockTable>();
        int blocks = 0;
        for (const PvDbObjectId id : table->recordIds())
            blocks += !id.isNull();
        EXPECT_EQ(blocks, 3) << "model space, paper space and Door, each once";
    }
    {
        DxfLoad fresh;
        RecordingAudit info;
        ASSERT_EQ(fresh.load(file("40"), &info), PvResult::Ok);
        const PvDbObjectId modelSpace = fresh.database->getModelSpaceId();
        EXPECT_GT(modelSpace.getHandle(), PvDbHandle(0x100));
        EXPECT_EQ(fresh.database->getObjectId(PvDbHandle(0x70)).openObject<PvDbLine>()->ownerId(), modelSpace);
        EXPECT_EQ(entityCount(fresh.database->getObjectId(PvDbHandle(0x40))), 1);
        EXPECT_THAT(info.values, testing::Contains("Owner Id (40)"));
    }
}

/// Reads another file into the database once the object of a handle is added to it, as a host inserts a drawing while
/// one loads.
class LoadOnAppend : public PvDbDatabaseReactor
{
public:
    LoadOnAppend(DxfLoad& load, PvDbHandle handle, std::string file)
        : m_load(load), m_handle(handle), m_file(std::move(file))
    {}

    void objectAppended(PvDbDatabase&, const PvDbObject& object) override
    {
        if (!result && object.objectId().getHandle() == m_handle)
            result = m_load.load(m_file);
    }

    std::optional<PvResult> result;

private:
    DxfLoad& m_load;
    PvDbHandle m_handle;
    std::string m_file;
};

// A file read while another one loads into the same database has names and fixes of its own. Afterwards the outer
// file's names still find the blocks that it gave them to, as its "*D1", which the drawing that it is read into has
// already, and what it left to be fixed at its end is fixed.
TEST_F(PvDbDxfBlockNamesTest, AFileReadWhileAnotherLoadsLeavesTheOuterFilesNamesAndFixes)
{
    const auto tables = [](const std::string& handle) {
        return "0|SECTION|2|TABLES|0|TABLE|2|BLOCK_RECORD|5|1|330|0|100|AcDbSymbolTable|70|3|" +
               blockRecord("1F", "*Model_Space") + blockRecord("1E", "*Paper_Space") + blockRecord(handle, "*D1") +
               "0|ENDTAB|0|ENDSEC|";
    };
    ASSERT_EQ(load(newerFile(tables("40") + "0|SECTION|2|BLOCKS|" + blockWithLine("50", "40", "*D1", "1") + "0|ENDSEC|",
                             "9|$HANDSEED|5|100|")),
              PvResult::Ok);

    const std::string entities = "0|SECTION|2|ENTITIES|"
                                 "0|LINE|5|270|330|1F|100|AcDbEntity|8|Ghost|100|AcDbLine|10|0|20|0|30|0|11|1|21|0|"
                                 "31|0|0|INSERT|5|271|330|1F|100|AcDbEntity|8|0|100|AcDbBlockReference|2|*D1|"
                                 "10|0|20|0|30|0|0|ENDSEC|";
    const std::string outer = newerFile(tables("240") + "0|SECTION|2|BLOCKS|" +
                                        blockWithLine("250", "240", "*D1", "2") + "0|ENDSEC|" + entities);
    const std::string inner = "0|SECTION|2|ENTITIES|0|LINE|8|Inner|10|0|20|0|11|1|21|1|0|ENDSEC|0|EOF";
    LoadOnAppend nested(*this, PvDbHandle(0x270), dxfText(inner));
    database->addReactor(&nested);
    const PvResult result = load(outer);
    database->removeReactor(&nested);
    ASSERT_EQ(result, PvResult::Ok);
    ASSERT_EQ(nested.result, PvResult::Ok);

    const auto reference = database->getObjectId(PvDbHandle(0x271)).openObject<PvDbBlockReference>();
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->blockTableRecord().getHandle(), PvDbHandle(0x240));
    const PvDbObjectId ghost = pvDbFindSymbol(database->storedId(PvDbWellKnown::LayerTable), u"Ghost");
    ASSERT_FALSE(ghost.isNull());
    EXPECT_EQ(database->getObjectId(PvDbHandle(0x270)).openObject<PvDbLine>()->layerId(), ghost);
    EXPECT_FALSE(pvDbFindSymbol(database->storedId(PvDbWellKnown::LayerTable), u"Inner").isNull());
}

} // namespace

// Entities that take turns on a few layers each find their own, however the file spells its name, and one that names
// a layer that no table has gets a layer of that name.
TEST_F(PvDbDxfStructureTest, EntitiesThatTakeTurnsOnLayersEachFindTheirOwn)
{
    const std::string tables = "0|SECTION|2|TABLES|0|TABLE|2|LAYER|70|2|0|LAYER|2|A|70|0|62|1|6|CONTINUOUS|0|LAYER|2|B|"
                               "70|0|62|2|6|CONTINUOUS|0|ENDTAB|0|ENDSEC|";
    const std::vector<std::string> named = {"A", "B", "a", "Ghost", "B", "A", "Ghost"};
    std::string entities = "0|SECTION|2|ENTITIES|";
    for (const std::string& layer : named)
        entities += "0|LINE|8|" + layer + "|10|0|20|0|11|1|21|1|";
    ASSERT_EQ(load(tables + entities + "0|ENDSEC|0|EOF"), PvResult::Ok);

    const auto model = database->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>();
    std::vector<PvDbObjectId> layers;
    for (const auto& line : model->entities<PvDbLine>())
        layers.push_back(line->layerId());
    const PvDbObjectId a = record(PvDbWellKnown::LayerTable, u"A");
    const PvDbObjectId b = record(PvDbWellKnown::LayerTable, u"B");
    const PvDbObjectId ghost = record(PvDbWellKnown::LayerTable, u"Ghost");
    ASSERT_FALSE(ghost.isNull());
    EXPECT_EQ(layers, (std::vector<PvDbObjectId>{a, b, a, ghost, b, a, ghost}));
}

// What a failed load left to be fixed at its end is dropped with it: a later load into the same database does not make
// the layer that an entity of the failed file named.
TEST_F(PvDbDxfStructureTest, AFailedLoadLeavesNoFixesForTheNextOne)
{
    const std::string entityOnGhostLayer = "0|SECTION|2|ENTITIES|0|LINE|8|Ghost|10|0|20|0|11|1|21|1|";
    ASSERT_EQ(load(entityOnGhostLayer + "0|ENDSEC|0|EOF"), PvResult::Ok);
    EXPECT_FALSE(record(PvDbWellKnown::LayerTable, u"Ghost").isNull());

    DxfLoad failed;
    ASSERT_NE(failed.load(entityOnGhostLayer + "0|SECTION|0|EOF"), PvResult::Ok);
    const std::string empty = "0|SECTION|2|ENTITIES|0|ENDSEC|0|EOF";
    ASSERT_EQ(failed.load(empty), PvResult::Ok);
    EXPECT_TRUE(pvDbFindSymbol(failed.database->storedId(PvDbWellKnown::LayerTable), u"Ghost").isNull());
}

namespace {

/// Where a record's groups stand against its subclass markers. Other programs write each of these.
enum class Placement { UnderTheirMarkers, BeforeTheMarkers, AfterTheLastMarker, WithoutMarkers };
constexpr Placement kPlacements[] = {Placement::UnderTheirMarkers, Placement::BeforeTheMarkers,
                                     Placement::AfterTheLastMarker, Placement::WithoutMarkers};

struct GroupOrderCase {
    const char* version;
    bool isBinary;
};

std::ostream& operator<<(std::ostream& out, const GroupOrderCase& form)
{
    return out << form.version << (form.isBinary ? " binary" : " text");
}

/// A record of a class and its base, each with its groups.
struct RecordGroups {
    std::string start;
    std::string baseMarker;
    std::string baseGroups;
    std::string ownMarker;
    std::string ownGroups;

    std::string inOrder(Placement placement) const
    {
        const std::string base = "100|" + baseMarker + "|";
        const std::string own = "100|" + ownMarker + "|";
        switch (placement) {
        case Placement::UnderTheirMarkers: return start + base + baseGroups + own + ownGroups;
        case Placement::BeforeTheMarkers: return start + baseGroups + base + own + ownGroups;
        case Placement::AfterTheLastMarker: return start + base + own + baseGroups + ownGroups;
        case Placement::WithoutMarkers: return start + baseGroups + ownGroups;
        }
        return start;
    }
};

std::string binaryForm(const std::string& text, DwgVersion version)
{
    const auto source = PvDbDxfFileFiler::open(text);
    source->setVersion(version);
    PvDbBinaryDxfFiler binary;
    binary.setVersion(version);
    while (source->tell() < source->contents().size())
        binary.copyItem(*source);
    return std::string(binary.contents());
}

class PvDbDxfGroupOrderTest : public testing::TestWithParam<GroupOrderCase>, public DxfLoad
{
protected:
    PvResult loadInOrder(Placement placement)
    {
        const std::string layer = RecordGroups{"0|LAYER|5|30|", "AcDbSymbolTableRecord", "2|WALLS|",
                                               "AcDbLayerTableRecord", "70|0|62|-5|6|DASHED|370|35|"}
                                      .inOrder(placement);
        const std::string linetype = "0|LTYPE|5|31|100|AcDbSymbolTableRecord|100|AcDbLinetypeTableRecord|2|DASHED|"
                                     "70|0|3||72|65|73|2|40|1|49|0.5|74|0|49|-0.5|74|0|";
        const std::string tables = "0|SECTION|2|TABLES|0|TABLE|2|LTYPE|5|10|70|1|" + linetype + "0|ENDTAB|" +
                                   "0|TABLE|2|LAYER|5|11|70|1|" + layer + "0|ENDTAB|0|ENDSEC|";
        const std::string line = RecordGroups{"0|LINE|5|40|", "AcDbEntity",
                                              "8|WALLS|62|1|420|65280|6|DASHED|370|50|48|2.5|60|1|440|50331776|",
                                              "AcDbLine", "39|2|10|1|20|2|30|0|11|3|21|4|31|0|210|0|220|0|230|-1|"}
                                     .inOrder(placement);
        const std::string text =
            dxfText("0|SECTION|2|HEADER|9|$ACADVER|1|" + std::string(GetParam().version) +
                    "|9|$HANDSEED|5|100|0|ENDSEC|" + tables + "0|SECTION|2|ENTITIES|" + line + "0|ENDSEC|0|EOF");
        const DwgVersion version = std::string(GetParam().version) == "AC1009"   ? DwgVersion::R12
                                   : std::string(GetParam().version) == "AC1015" ? DwgVersion::R2000
                                                                                 : DwgVersion::R2013;
        return loadContents(GetParam().isBinary ? binaryForm(text, version) : text);
    }
};

/// The format names each group by its code, not by its place: every order gives the same drawing.
TEST_P(PvDbDxfGroupOrderTest, CommonGroupsMeanTheSameWhereverTheyStand)
{
    for (const Placement placement : kPlacements) {
        SCOPED_TRACE(testing::Message() << "placement " << static_cast<int>(placement));
        database = pvCreate<PvDbDatabase>(&host);
        ASSERT_EQ(loadInOrder(placement), PvResult::Ok);

        const auto layer = pvDbFindSymbol(database->getLayerTableId(), u"WALLS").openObject<PvDbLayerTableRecord>();
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->color().colorIndex(), 5);
        EXPECT_TRUE(layer->isOff());
        EXPECT_EQ(layer->lineweight(), PvLineWeight::W035);
        EXPECT_EQ(layer->linetypeObjectId(), pvDbFindSymbol(database->getLinetypeTableId(), u"DASHED"));

        std::vector<PvDbEntityPtr> entities;
        for (const auto& entity : database->getModelSpaceId().openObject<PvDbBlockTableRecord>()->entities())
            entities.push_back(entity);
        ASSERT_EQ(entities.size(), 1u);
        const auto line = pvCast<PvDbLine>(entities.front());
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->layer(), u"WALLS");
        EXPECT_EQ(line->linetype(), u"DASHED");
        EXPECT_EQ(line->lineWeight(), PvLineWeight::W050);
        EXPECT_EQ(line->linetypeScale(), 2.5);
        EXPECT_EQ(line->visibility(), PvDbVisibility::Invisible);
        EXPECT_EQ(line->thickness(), 2);
        EXPECT_TRUE(line->normal().isEqualTo({0, 0, -1}));
        EXPECT_TRUE(line->startPoint().isEqualTo({1, 2, 0}));
        EXPECT_TRUE(line->endPoint().isEqualTo({3, 4, 0}));
        if (std::string(GetParam().version) != "AC1009") {
            EXPECT_TRUE(line->color().isByColor());
            EXPECT_EQ(line->color().green(), 255);
            EXPECT_EQ(line->transparency().word(), 50331776u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryVersionAndForm, PvDbDxfGroupOrderTest,
                         testing::Values(GroupOrderCase{"AC1009", false}, GroupOrderCase{"AC1015", false},
                                         GroupOrderCase{"AC1027", false}, GroupOrderCase{"AC1009", true},
                                         GroupOrderCase{"AC1015", true}, GroupOrderCase{"AC1027", true}));

} // namespace

namespace {

/// Every kind of entity, its layer and colour written after its last marker, as some exporters do.
TEST_F(PvDbDxfEntitiesTest, EveryKindTakesItsLayerAndColourFromAfterItsLastMarker)
{
    const std::string common = "8|WALLS|62|1|370|50|";
    const std::string blocks = "0|SECTION|2|BLOCKS|0|BLOCK|5|20|100|AcDbEntity|8|0|100|AcDbBlockBegin|2|B|70|0|10|0|"
                               "20|0|30|0|0|ENDBLK|5|21|100|AcDbEntity|8|0|100|AcDbBlockEnd|0|ENDSEC|";
    const std::vector<std::string> records = {
        "0|LINE|5|40|100|AcDbEntity|100|AcDbLine|" + common + "10|0|20|0|30|0|11|1|21|1|31|0|",
        "0|CIRCLE|5|41|100|AcDbEntity|100|AcDbCircle|" + common + "10|0|20|0|30|0|40|1|",
        "0|ARC|5|42|100|AcDbEntity|100|AcDbCircle|10|0|20|0|30|0|40|1|100|AcDbArc|" + common + "50|0|51|90|",
        "0|INSERT|5|43|100|AcDbEntity|100|AcDbBlockReference|" + common + "2|B|10|0|20|0|30|0|",
        "0|TEXT|5|44|100|AcDbEntity|100|AcDbText|10|0|20|0|30|0|40|1|1|A|100|AcDbText|" + common,
        "0|MTEXT|5|45|100|AcDbEntity|100|AcDbMText|" + common + "10|0|20|0|30|0|40|1|1|A|",
        "0|LWPOLYLINE|5|46|100|AcDbEntity|100|AcDbPolyline|" + common + "90|2|70|0|10|0|20|0|10|1|20|1|",
        "0|ELLIPSE|5|47|100|AcDbEntity|100|AcDbEllipse|" + common +
            "10|0|20|0|30|0|11|1|21|0|31|0|40|0.5|41|0|42|6.283185307179586|",
        "0|POINT|5|48|100|AcDbEntity|100|AcDbPoint|" + common + "10|0|20|0|30|0|",
        "0|SOLID|5|49|100|AcDbEntity|100|AcDbTrace|" + common +
            "10|0|20|0|30|0|11|1|21|0|31|0|12|0|22|1|32|0|13|1|23|"
            "1|33|0|",
        "0|3DFACE|5|4A|100|AcDbEntity|100|AcDbFace|" + common +
            "10|0|20|0|30|0|11|1|21|0|31|0|12|0|22|1|32|0|13|1|23|"
            "1|33|0|",
        "0|SPLINE|5|4B|100|AcDbEntity|100|AcDbSpline|" + common +
            "70|8|71|1|72|4|73|2|40|0|40|0|40|1|40|1|10|0|20|0|30|0|10|1|20|1|30|0|",
        "0|LEADER|5|4C|100|AcDbEntity|100|AcDbLeader|" + common + "3|Standard|76|2|10|0|20|0|30|0|10|1|20|1|30|0|",
        "0|HATCH|5|4D|100|AcDbEntity|100|AcDbHatch|" + common +
            "10|0|20|0|30|0|210|0|220|0|230|1|2|SOLID|70|1|71|0|91|1|92|2|72|0|73|1|93|3|10|0|20|0|10|1|20|0|10|0|20|"
            "1|97|0|75|0|76|1|98|0|",
        "0|XLINE|5|4E|100|AcDbEntity|100|AcDbXline|" + common + "10|0|20|0|30|0|11|1|21|0|31|0|",
    };
    std::string entities;
    for (const std::string& record : records)
        entities += record;
    ASSERT_EQ(load(newerFile(blocks + "0|SECTION|2|ENTITIES|" + entities + "0|ENDSEC|", "9|$HANDSEED|5|100|")),
              PvResult::Ok);
    const auto read = modelSpaceEntities();
    ASSERT_EQ(read.size(), records.size());
    for (const auto& entity : read) {
        SCOPED_TRACE(PvString(entity->rxClass()->name()).toUtf8());
        EXPECT_EQ(entity->layer(), u"WALLS");
        EXPECT_EQ(entity->colorIndex(), 1);
        EXPECT_EQ(entity->lineWeight(), PvLineWeight::W050);
    }
}

/// A thickness is the entity's own group; a file without markers gives it among those that all entities have.
TEST_F(PvDbDxfEntitiesTest, EveryKindWithAThicknessKeepsItWithOrWithoutMarkers)
{
    const std::vector<std::string> records = {
        "0|LINE|100|AcDbEntity|8|0|100|AcDbLine|39|2|10|0|20|0|30|0|11|1|21|1|31|0|",
        "0|CIRCLE|100|AcDbEntity|8|0|100|AcDbCircle|39|2|10|0|20|0|30|0|40|1|",
        "0|ARC|100|AcDbEntity|8|0|100|AcDbCircle|39|2|10|0|20|0|30|0|40|1|100|AcDbArc|50|0|51|90|",
        "0|POINT|100|AcDbEntity|8|0|100|AcDbPoint|39|2|10|0|20|0|30|0|",
        "0|SOLID|100|AcDbEntity|8|0|100|AcDbTrace|39|2|10|0|20|0|30|0|11|1|21|0|31|0|12|0|22|1|32|0|13|1|23|1|33|0|",
        "0|TEXT|100|AcDbEntity|8|0|100|AcDbText|39|2|10|0|20|0|30|0|40|1|1|A|100|AcDbText|",
        "0|LWPOLYLINE|100|AcDbEntity|8|0|100|AcDbPolyline|90|2|70|0|39|2|10|0|20|0|40|1|41|1|10|1|20|1|",
        "0|POLYLINE|100|AcDbEntity|8|0|100|AcDb2dPolyline|66|1|10|0|20|0|30|0|39|2|70|0|"
        "0|VERTEX|100|AcDbEntity|8|0|100|AcDbVertex|100|AcDb2dVertex|10|0|20|0|30|0|70|0|"
        "0|VERTEX|100|AcDbEntity|8|0|100|AcDbVertex|100|AcDb2dVertex|10|1|20|1|30|0|70|0|"
        "0|SEQEND|100|AcDbEntity|8|0|",
    };
    const std::regex marker(R"(100\|[A-Za-z0-9]+\|)");
    for (const bool withMarkers : {true, false}) {
        for (const std::string& record : records) {
            const std::string filed = withMarkers ? record : std::regex_replace(record, marker, "");
            SCOPED_TRACE(filed);
            database = pvCreate<PvDbDatabase>(&host);
            ASSERT_EQ(load("0|SECTION|2|ENTITIES|" + filed + "0|ENDSEC|0|EOF"), PvResult::Ok);
            const auto read = modelSpaceEntities();
            ASSERT_EQ(read.size(), 1u);
            EXPECT_EQ(read.front()->thickness(), 2);
        }
    }
}

} // namespace
