#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/filers/PvDbAsciiDxfFiler.h"
#include "kernel/db/filers/PvDbBinaryDxfFiler.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/geometry/PvGeAngles.h"
#include "kernel/runtime/streams/PvFlatMemStream.h"
#include "kernel/runtime/text/PvCodePage.h"
#include "tests/kernel/db/filers/DxfText.h"
#include "tests/support/SpoiltCopy.h"

#include <gtest/gtest.h>

namespace {

/// Reads as an entity class with two levels of subclasses would.
std::string readArc(PvDbDxfFiler& filer)
{
    PvString layer;
    PvGePoint3d center;
    double radius = 0;
    int flags[2] = {};
    for (const int code : filer.groups(u"AcDbEntity")) {
        if (code == 8)
            layer = filer.readString();
    }
    for (const int code : filer.groups(u"AcDbCircle")) {
        switch (code) {
        case 10: center = filer.readPoint3d(); break;
        case 40: radius = filer.readDouble(); break;
        case 70: flags[0] = filer.readInt16(); break;
        }
    }
    for (const int code : filer.groups(u"AcDbArc")) {
        if (code == 70 || code == 71)
            flags[1] += filer.readInt16();
    }
    for (const int code : filer.unreadGroups()) {
        if (code == 8)
            layer = filer.readString();
    }
    return pvFormat(u"%s (%g,%g,%g) %g %d %d", layer, center.x, center.y, center.z, radius, flags[0], flags[1])
        .toUtf8();
}

TEST(PvDbDxfFiler, GivesEachSubclassItsGroupsWhateverMarkersAndOrderTheFileHas)
{
    for (const std::string fields : {
             "100|AcDbEntity|8|L|100|AcDbCircle|10|1|20|2|30|3|40|4|70|5|100|AcDbArc|70|6",
             "8|L|10|1|20|2|30|3|40|4|70|5|71|6",
             "71|6|40|4|30|3|70|5|10|1|8|L|20|2",
             "100|AcDbEntity|8|L|10|1|20|2|30|3|40|4|70|5|71|6",
             "100|AcDbCircle|8|L|10|1|20|2|30|3|40|4|70|5|100|AcDbArc|70|6",
             "100|AcDbEntity|100|AcDbCircle|10|1|20|2|30|3|8|L|40|4|70|5|71|6",
             "100|AcDbArc|70|6|100|AcDbCircle|10|1|20|2|30|3|40|4|70|5|100|AcDbEntity|8|L",
             "8|L|10|1|20|2|30|3|40|4|100|AcDbEntity|100|AcDbCircle|70|5|100|AcDbArc|70|6",
         }) {
        PvDbAsciiDxfFiler filer(dxfText("0|ARC|" + fields + "|1001|APP|1040|9|0|ARC|8|M|0|EOF"));
        filer.nextItem();
        const std::uint64_t start = filer.tell();
        EXPECT_EQ(readArc(filer), "L (1,2,3) 4 5 6") << fields;
        EXPECT_TRUE(filer.atExtendedData()) << fields;

        filer.seek(start);
        EXPECT_EQ(readArc(filer), "L (1,2,3) 4 5 6") << "again: " << fields;

        while (filer.nextItem() != 0) {
        }
        EXPECT_EQ(readArc(filer), "M (0,0,0) 0 0 0") << fields;
        filer.seek(start);
        EXPECT_EQ(readArc(filer), "L (1,2,3) 4 5 6") << "from the next object: " << fields;
    }
}

TEST(PvDbDxfFiler, EntersARepeatedMarkerOnceEach)
{
    PvDbAsciiDxfFiler filer(dxfText("100|AcDbText|1|a|100|AcDbText|73|2|0|EOF"));
    EXPECT_FALSE(filer.atSubclassData(u"ACDBTEXT"));
    EXPECT_TRUE(filer.atSubclassData(u"AcDbText"));
    EXPECT_TRUE(filer.hasSubclass(u"AcDbText"));
    EXPECT_EQ(filer.peekItem(), 1);
    EXPECT_TRUE(filer.enterSubclass(u"AcDbText"));
    EXPECT_EQ(filer.nextItem(), 73);
    EXPECT_FALSE(filer.hasSubclass(u"AcDbText"));
}

TEST(PvDbDxfFiler, LooksAheadAndPushesBackAcrossObjects)
{
    PvDbAsciiDxfFiler filer(dxfText("0|A|8|L|70|3|0|B|70|4|0|EOF"));
    filer.nextItem();
    EXPECT_TRUE(filer.findGroup(70));
    EXPECT_EQ(filer.readInt16(), 3);
    EXPECT_FALSE(filer.findGroup(70));
    EXPECT_EQ(filer.nextItem(), 0);
    EXPECT_FALSE(filer.atEndOfObject());
    EXPECT_EQ(filer.readString(), u"B");
    filer.pushBackItem();
    EXPECT_TRUE(filer.nextIs(0));
    EXPECT_EQ(filer.readString(), u"B");
    EXPECT_EQ(filer.nextItem(), 70);
}

TEST(PvDbDxfFiler, APointTakesNoCoordinateOfAnother)
{
    PvDbAsciiDxfFiler filer(dxfText("10|1|20|2|10|3|20|4|30|5|10|6|20|7|18|8|28|9|40|0|38|1|0|EOF"));
    for (const PvGePoint3d expected : {PvGePoint3d(1, 2, 0), {3, 4, 5}, {6, 7, 0}, {8, 9, 0}}) {
        filer.nextItem();
        EXPECT_EQ(filer.readPoint3d(), expected);
    }
}

TEST(PvDbDxfFiler, CutsACountToWhatTheObjectCanHold)
{
    PvDbAsciiDxfFiler filer(dxfText("90|2|90|-1|90|2000000000|0|EOF"));
    for (const std::size_t expected : {2, 0, 4}) {
        filer.nextItem();
        EXPECT_EQ(filer.readCount(), expected);
    }
}

TEST(PvDbDxfFiler, EveryTypeSurvivesEveryFormAndVersion)
{
    const PvResBufPtr chain = chainOfEveryType();
    for (const DwgVersion version : {DwgVersion::R12, DwgVersion::R2000, DwgVersion::R2013}) {
        PvDbAsciiDxfFiler text;
        PvDbBinaryDxfFiler binary;
        text.setVersion(version);
        binary.setVersion(version);
        text.writeString(0, u"SECTION");
        for (const PvResBuf& item : PvResBufChain(chain))
            text.writeResBuf(item);
        while (text.tell() < text.contents().size())
            binary.copyItem(text);

        const auto reopened = PvDbDxfFileFiler::open(std::string(binary.contents()));
        reopened->setVersion(version);
        PvBagFiler bag;
        while (reopened->tell() < reopened->contents().size())
            bag.copyItem(*reopened);
        EXPECT_EQ(describeChain(bag.head()), "0=SECTION " + describeChain(chain));
    }
}

TEST(PvDbDxfFiler, LeavesOutDefaultsUnlessAskedForThem)
{
    for (const bool includesDefaults : {false, true}) {
        PvBagFiler bag;
        bag.setIncludesDefaultValues(includesDefaults);
        bag.writeStringOpt(1, u"");
        bag.writeInt16Opt(70, 0, 1);
        bag.writeDoubleOpt(40, 2.0, 2.0);
        bag.writeVector3dOpt(210, {0, 0, 1 + 1e-13}, PvGeVector3d::kZAxis);
        EXPECT_EQ(describeChain(bag.head()), includesDefaults ? "1= 70=0 40=2 210=(0,0,1)" : "70=0");
    }
}

TEST(PvDbDxfFiler, AnOwnerIsTheFirstObjectThatListsTheHandleAsOwned)
{
    const auto database = pvCreate<PvDbDatabase>();
    PvDbAsciiDxfFiler filer(dxfText("330|A0|360|A0|350|A0|340|0|0|EOF"));
    filer.setDatabase(database.get());
    const auto readAs = [&](std::uint64_t reader) {
        filer.setCurrentObject(database->getObjectId(PvDbHandle(reader), true));
        filer.nextItem();
        return filer.readObjectId();
    };
    const PvDbObjectId id = readAs(0xB1);
    EXPECT_EQ(id.getHandle(), PvDbHandle(0xA0));
    EXPECT_EQ(id.stub()->owner(), nullptr);
    readAs(0xB2);
    readAs(0xB3);
    EXPECT_EQ(id.stub()->owner()->handle(), PvDbHandle(0xB2));
    EXPECT_TRUE(readAs(0xB4).isNull());
}

TEST(PvDbAsciiDxfFiler, ReadsAnyLineEndsAndCountsComments)
{
    for (const std::string end : {"\r\n", "\n", "\r", "\n\r"}) {
        PvDbAsciiDxfFiler filer("\xEF\xBB\xBF"
                                "999" +
                                end + "note" + end + "  1 " + end + end + "0" + end + " EOF");
        EXPECT_EQ(filer.nextItem(), 1);
        EXPECT_EQ(filer.readString(), u"");
        EXPECT_EQ(filer.lineNumber(), 4u);
        EXPECT_EQ(filer.nextItem(), 0);
        EXPECT_EQ(filer.readString(), u" EOF");
        EXPECT_EQ(codeThrownBy([&] { filer.nextItem(); }), PvResult::UnexpectedEndOfFile);
    }
}

/// Lines of every length up to three words of eight bytes, so that each line end falls at each place in a word, with
/// the bytes nearest to CR and LF in them, and bytes beyond ASCII whose low bits are those of CR and LF.
TEST(PvDbAsciiDxfFiler, FindsEachLineEndWhereverItFallsInTheText)
{
    constexpr std::string_view kNearLineEnds = "a\t\x0B\x0C\x8A\x8D\x0E b";
    constexpr std::size_t kLongest = 24;
    for (const std::string end : {"\r\n", "\n", "\r", "\n\r"}) {
        std::string file;
        std::vector<std::string> values;
        for (std::size_t length = 0; length <= kLongest; ++length) {
            std::string value;
            for (std::size_t i = 0; i < length; ++i)
                value += kNearLineEnds[(i + length) % kNearLineEnds.size()];
            file += "  1" + end + value + end;
            values.push_back(value);
        }
        file += "  0" + end + "EOF";
        PvDbAsciiDxfFiler filer(file);
        // Whose texts are in a code page, which decodes each byte by itself.
        filer.setVersion(DwgVersion::R2000);
        for (const std::string& value : values) {
            ASSERT_EQ(filer.nextItem(), 1);
            EXPECT_EQ(filer.readString(), pvNarrowToWide(filer.codePage(), value));
        }
        EXPECT_EQ(filer.lineNumber(), 2 * values.size());
        EXPECT_EQ(filer.nextItem(), 0);
        EXPECT_EQ(filer.readString(), u"EOF");
    }
}

/// A record is indexed whole: one of many groups moves to larger blocks many times over, and keeps every group.
TEST(PvDbDxfFileFiler, ReadsARecordOfManyGroupsWhole)
{
    constexpr int kPoints = 100'000;
    PvDbBinaryDxfFiler binary;
    PvDbAsciiDxfFiler text;
    for (PvDbDxfFiler* filer : std::initializer_list<PvDbDxfFiler*>{&binary, &text}) {
        filer->writeString(0, u"LWPOLYLINE");
        for (int i = 0; i < kPoints; ++i)
            filer->writePoint2d(10, {i * 0.5, -i * 0.25});
        filer->writeString(0, u"EOF");
        filer->seek(0);
        ASSERT_EQ(filer->nextItem(), 0);
        int points = 0;
        for (; filer->nextItem() == 10; ++points)
            ASSERT_EQ(filer->readPoint2d(), PvGePoint2d(points * 0.5, -points * 0.25)) << points;
        EXPECT_EQ(points, kPoints);
        EXPECT_EQ(filer->readString(), u"EOF");
    }
}

TEST(PvDbAsciiDxfFiler, ComparesANameAsTheDecodedTextWouldCompare)
{
    // The escapes, the bytes beyond ASCII and the letters that only Unicode folds are decoded first.
    struct Case {
        std::string line;
        PvStringView name;
        bool isInUnicodeFile;
    };
    const Case cases[] = {
        {"ENDSEC", u"ENDSEC", true},
        {"endSec", u"ENDSEC", true},
        // A record's name loses the blanks that a writer left after it, not those before it.
        {"ENDSEC \t", u"ENDSEC", true},
        {" ENDSEC", u"ENDSEC", false},
        {"ENDSE", u"ENDSEC", false},
        {"", u"", true},
        {"\\U+0045NDSEC", u"ENDSEC", false},
        {"END^SEC", u"ENDSEC", false},
        {"END^ SEC", u"END^SEC", true},
        {"ENDS\u00C9C", u"ENDSEC", false},
        {"ENDS\u00E9C", u"ENDS\u00C9C", true},
        {"K", u"\u212A", false},
    };
    for (const DwgVersion version : {DwgVersion::R2013, DwgVersion::R2004}) {
        for (const auto& [line, name, isInUnicodeFile] : cases) {
            PvDbAsciiDxfFiler filer(dxfText("0|" + line));
            filer.setVersion(version);
            filer.nextItem();
            const bool is = filer.readStringIsNoCase(name);
            EXPECT_EQ(is, filer.readString().equalsNoCase(name)) << line;
            if (version == DwgVersion::R2013) {
                EXPECT_EQ(is, isInUnicodeFile) << line;
            }
        }
    }
}

TEST(PvDbAsciiDxfFiler, RefusesABadCodeOnlyWhenItIsReached)
{
    for (const std::string code : {"-1", "", "x", "40000", "100000"}) {
        PvDbAsciiDxfFiler filer(dxfText("70|1|" + code + "|2"));
        EXPECT_EQ(filer.nextItem(), 70);
        EXPECT_EQ(codeThrownBy([&] { filer.nextItem(); }), PvResult::InvalidGroupCode) << code;
        EXPECT_EQ(filer.lineNumber(), 2u);
    }
}

TEST(PvDbAsciiDxfFiler, AFileCutInACodeLineOrEndingInZerosEndsThere)
{
    // A failed copy cuts a file anywhere, or leaves its tail zero; only a line that holds more is a bad code.
    const std::string start = "  0\r\nLINE\r\n  8\r\n0\r\n";
    const std::pair<std::string, PvResult> cases[] = {
        {"  ", PvResult::UnexpectedEndOfFile},
        {"\r\n\r\n", PvResult::UnexpectedEndOfFile},
        {std::string(4096, '\0'), PvResult::UnexpectedEndOfFile},
        {" \r\n" + std::string(7, '\0'), PvResult::UnexpectedEndOfFile},
        {" 1", PvResult::UnexpectedEndOfFile},
        {" x", PvResult::InvalidGroupCode},
        {std::string(3, '\0') + "\n 10", PvResult::InvalidGroupCode},
    };
    for (const auto& [tail, error] : cases) {
        PvDbAsciiDxfFiler filer(start + tail);
        EXPECT_EQ(filer.nextItem(), 0);
        EXPECT_EQ(filer.nextItem(), 8);
        EXPECT_EQ(codeThrownBy([&] { filer.nextItem(); }), error) << testing::PrintToString(tail);
    }
}

/// A block of zeros inside a file, as a damaged disk or copy leaves it, would read as the start of a number or code
/// and take the groups that it covers with it: the group that it lies in fails, and says where.
TEST(PvDbAsciiDxfFiler, AGroupThatZerosCoverBeforeTheEndFailsWhereTheyBegin)
{
    const std::string start = "  0\r\nLINE\r\n  8\r\n0\r\n";
    const std::string zeros(512, '\0');
    const std::pair<std::string, std::size_t> cases[] = {
        {" 10\r\n0.0" + zeros + "\r\n 20\r\n1\r\n", start.size() + 8},
        {" 10" + zeros + "\r\n0.5\r\n", start.size() + 3},
        {" 10\r\n" + zeros + "LINE\r\n", start.size() + 5},
    };
    for (const auto& [tail, zeroAt] : cases) {
        SCOPED_TRACE(zeroAt);
        PvDbAsciiDxfFiler filer(start + tail);
        EXPECT_EQ(filer.nextItem(), 0);
        EXPECT_EQ(filer.nextItem(), 8);
        try {
            filer.nextItem();
            ADD_FAILURE() << "read";
        } catch (const PvError& error) {
            EXPECT_EQ(error.code(), PvResult::InvalidGroupCode);
            ASSERT_TRUE(error.previous());
            EXPECT_EQ(error.previous()->message().toUtf8(),
                      pvFormat(u"A group holds zero bytes at byte 0x%llX of the file, as a block that a damaged disk "
                               u"or copy left zero does",
                               zeroAt)
                          .toUtf8());
        }
    }
}

/// A file that ends inside a value, which no line end closes, was cut there: "E" would read as the start of ENDSEC,
/// "0.12" as a shorter number, and zeros to the end as a tail that a failed copy left. Only the EOF group may end a
/// file without a line end, as some writers leave it, with blanks or such a tail after it.
TEST(PvDbAsciiDxfFiler, AFileThatEndsInsideAValueWasCutThere)
{
    const std::string start = "  0\r\nLINE\r\n  8\r\n0\r\n";
    for (const std::string& tail :
         std::vector<std::string>{" 10\r\n0.12", "  0\r\nE", " 10\r\n0.5" + std::string(64, '\0')}) {
        PvDbAsciiDxfFiler filer(start + tail);
        EXPECT_EQ(filer.nextItem(), 0);
        EXPECT_EQ(filer.nextItem(), 8);
        EXPECT_EQ(codeThrownBy([&] { filer.nextItem(); }), PvResult::UnexpectedEndOfFile) << tail;
    }
    for (const std::string& tail :
         std::vector<std::string>{"  0\r\nEOF", "  0\r\neof ", "  0\r\nEOF" + std::string(64, '\0')}) {
        PvDbAsciiDxfFiler filer(start + tail);
        filer.nextItem();
        filer.nextItem();
        EXPECT_EQ(filer.nextItem(), 0) << tail;
    }
}

TEST(PvDbAsciiDxfFiler, MakesTheBestOfMalformedValues)
{
    const std::pair<std::string, std::string> cases[] = {
        {"70| +12.7", "70=12"},   {"70|x", "70=0"},         {"90|4294967295", "90=-1"},
        {"40| +.5e1x", "40=5"},   {"40|nan", "40=0"},       {"40|1e999", "40=0"},
        {"310|ABC", "310=0ABC"},  {"320| 1f ", "320=1F"},   {"1|a^Jb^ c^2^", "1=a\nb^c^2^"},
        {"50|180", "50=3.14159"}, {"310|7GG1", "310=0700"},
    };
    for (const auto& [group, expected] : cases)
        EXPECT_EQ(describeChain(PvDbAsciiDxfFiler(dxfText(group)).readResBuf()), expected);
}

TEST(PvDbAsciiDxfFiler, FollowsTheHabitsOfR12)
{
    PvDbAsciiDxfFiler filer(dxfText("50|-90|1011|1|1021|2|1031|3|1021|4|1031|5|0|EOF"));
    filer.setVersion(DwgVersion::R12);
    filer.nextItem();
    EXPECT_DOUBLE_EQ(filer.readAngle(), 1.5 * kPvPi);
    EXPECT_EQ(describeChain(filer.readResBuf()), "1011=(1,4,5)");
    EXPECT_TRUE(filer.atEndOfObject());
}

TEST(PvDbAsciiDxfFiler, WritesNumbersInTheCustomaryLayout)
{
    const std::pair<double, std::string> reals[] = {
        {0.5, "0.5"},
        {-2, "-2.0"},
        {1e-20, "0.0"},
        {kPvHalfPi, "1.570796326794897"},
        {1.5e20, "1.500000000000000E+20"},
        {1e300, "1.000000000000000E+99"},
    };
    for (const auto& [value, expected] : reals) {
        PvDbAsciiDxfFiler filer;
        filer.writeDouble(40, value);
        EXPECT_EQ(filer.contents(), " 40\r\n" + expected + "\r\n");
    }

    PvDbAsciiDxfFiler filer;
    filer.writeInt16(62, 7);
    filer.writeDouble(50, kPvHalfPi);
    filer.writeVector2d(210, {1e-5, 0.25});
    filer.setPrecision(2);
    filer.writeDouble(40, 1.2345);
    EXPECT_EQ(filer.contents(),
              " 62\r\n     7\r\n 50\r\n90.0\r\n210\r\n1.000000000000000E-5\r\n220\r\n0.25\r\n 40\r\n1.23\r\n");
}

TEST(PvDbDxfFileFiler, SplitsLongChunks)
{
    PvDbAsciiDxfFiler text;
    PvDbBinaryDxfFiler binary;
    for (PvDbDxfFiler* filer : std::initializer_list<PvDbDxfFiler*>{&text, &binary}) {
        filer->writeBinaryChunk(310, PvBinaryData(300));
        for (const std::size_t size : {127, 127, 46})
            EXPECT_EQ(filer->readResBuf()->getBinaryChunk().size(), size);
    }
}

TEST(PvDbDxfFileFiler, ReadsAStreamInMemoryWhereItLiesAndWritesToACopyOfItsOwn)
{
    PvDbAsciiDxfFiler text;
    PvDbBinaryDxfFiler binary;
    for (PvDbDxfFileFiler* written : std::initializer_list<PvDbDxfFileFiler*>{&text, &binary}) {
        written->writeString(0, u"LINE");
        written->writeDouble(40, 1.5);
        const std::string file(written->contents());
        const auto stream = pvCreate<PvFlatMemStream>(PvBinaryData(file.begin(), file.end()));
        const auto filer = PvDbDxfFileFiler::open(stream);
        ASSERT_EQ(static_cast<const void*>(filer->contents().data()), stream->contiguousBytes()->data());
        EXPECT_EQ(filer->readResBuf()->getString(), u"LINE");
        EXPECT_EQ(filer->readResBuf()->getDouble(), 1.5);

        filer->writeString(1, u"more");
        EXPECT_EQ(filer->contents().substr(0, file.size()), file);
        EXPECT_GT(filer->contents().size(), file.size());
        const std::span<const std::uint8_t> streamBytes = *stream->contiguousBytes();
        EXPECT_EQ(std::string(streamBytes.begin(), streamBytes.end()), file);
        EXPECT_EQ(filer->readResBuf()->getString(), u"more");
    }
}

TEST(PvDbDxfFileFiler, TextBeforeR2007IsInTheCodePageOfTheDrawing)
{
    const auto database = pvCreate<PvDbDatabase>();
    database->header().stored().DWGCODEPAGE = PvCodePageIndex::Ansi1251;
    PvDbAsciiDxfFiler text;
    PvDbBinaryDxfFiler binary;
    for (PvDbDxfFileFiler* filer : std::initializer_list<PvDbDxfFileFiler*>{&text, &binary}) {
        filer->setDatabase(database.get());
        filer->setVersion(DwgVersion::R2004);
        filer->writeString(1, u"\u0416");
        EXPECT_NE(filer->contents().find('\xC6'), std::string::npos);
        EXPECT_EQ(filer->readResBuf()->getString(), u"\u0416");
    }
}

TEST(PvDbAsciiDxfFiler, TextOfAFileThatBeginsWithTheMarkOfUtf8IsUtf8InEveryVersion)
{
    const auto database = pvCreate<PvDbDatabase>();
    database->header().stored().DWGCODEPAGE = PvCodePageIndex::Ansi1251;
    const std::string byteOrderMark = "\xEF\xBB\xBF";
    const std::string utf8 = "1\n\xD0\x96\n"; // U+0416 in UTF-8
    const std::string ansi1251 = "1\n\xC6\n"; // U+0416 in code page 1251
    struct Case {
        std::string file;
        DwgVersion version;
    };
    for (const auto& [file, version] :
         {Case{byteOrderMark + utf8, DwgVersion::R12}, Case{byteOrderMark + utf8, DwgVersion::R2004},
          Case{byteOrderMark + utf8, DwgVersion::R2007}, Case{ansi1251, DwgVersion::R2004},
          Case{utf8, DwgVersion::R2007}}) {
        SCOPED_TRACE(testing::Message() << "version " << static_cast<int>(version) << ", " << file.size() << " bytes");
        PvDbAsciiDxfFiler filer(file);
        filer.setDatabase(database.get());
        filer.setVersion(version);
        ASSERT_EQ(filer.nextItem(), 1);
        EXPECT_EQ(filer.readString(), u"\u0416");
        EXPECT_TRUE(filer.readStringIsNoCase(u"\u0436"));
    }
}

TEST(PvDbBinaryDxfFiler, RefusesValuesOfAnotherKindAndFilesCutShort)
{
    PvDbBinaryDxfFiler filer;
    filer.writeString(0, u"A");
    filer.writeDouble(40, std::nan(""));
    filer.writeString(1, u"text");
    EXPECT_EQ(codeThrownBy([&] { filer.writeInt16(40, 1); }), PvResult::InvalidGroupCode);

    PvDbBinaryDxfFiler cut(std::string(filer.contents().substr(0, filer.contents().size() - 1)));
    cut.nextItem();
    EXPECT_EQ(cut.nextItem(), 40);
    EXPECT_EQ(cut.readDouble(), 0.0);
    EXPECT_EQ(codeThrownBy([&] { cut.readInt16(); }), PvResult::InvalidResBuf);
    EXPECT_EQ(codeThrownBy([&] { cut.nextItem(); }), PvResult::UnexpectedEndOfFile);
    // Its messages give the byte offset of the group cut short, its code's two bytes before the text.
    EXPECT_EQ(cut.lineNumber(), cut.contents().rfind("tex") - 2);
}

/// In a binary file a block of zeros reads as records without a name, and garbled bytes misalign the groups after
/// them, which then have codes beyond the format's, or names or handles of other bytes: the group that the damage
/// makes fails, after the groups before it, and says where the damage shows. Zeros to the end are a tail that a
/// failed copy left.
TEST(PvDbBinaryDxfFiler, AGroupThatDamageMakesFailsWhereTheDamageShows)
{
    constexpr double kValue = 0.1; // no byte of it is zero
    constexpr std::size_t kBlock = 16;
    for (const DwgVersion version : {DwgVersion::R12, DwgVersion::R2000}) {
        SCOPED_TRACE(static_cast<int>(version));
        PvDbBinaryDxfFiler writer;
        writer.setVersion(version);
        writer.writeString(0, u"LINE");
        writer.writeString(8, u"WALLS");
        writer.writeDouble(40, kValue);
        writer.writeHandle(5, PvDbHandle(0x2F));
        writer.writeString(0, u"CIRCLE");
        writer.writeDouble(40, 2);
        writer.writeString(0, u"EOF");
        const std::string whole(writer.contents());
        const bool isWide = version > DwgVersion::R12;
        const std::size_t codeWidth = isWide ? 2 : 1;
        const std::size_t value = whole.find(std::string_view(reinterpret_cast<const char*>(&kValue), sizeof kValue));
        const std::size_t handle = value + sizeof kValue;
        const std::size_t circle = whole.find("CIRCLE") - codeWidth;
        const auto spoilt = [&](std::size_t from, std::size_t count, char (*how)(char)) {
            return spoiltCopy(whole, from, count, how);
        };
        const auto fill = [](char) { return '\xFF'; };
        const auto holding = [](std::size_t at, int code) {
            return pvFormat(u"The group at byte 0x%llX of the file, of code %d, holds bytes that no group of that code "
                            u"holds, as a damaged disk or copy leaves them",
                            at, code)
                .toUtf8();
        };
        const auto zerosFrom = [](std::size_t at) {
            return pvFormat(u"The file holds zero bytes from byte 0x%llX on, where groups should be, as a block that "
                            u"a damaged disk or copy left zero does",
                            at)
                .toUtf8();
        };
        // Bytes 0xFF where the handle's code stands: two bytes of them, or the escape of a wide code, whose two
        // bytes are then the handle's digits "2F".
        const int filledCode = isWide ? 0xFFFF : 'F' << 8 | '2';
        const struct {
            const char* name;
            std::string file;
            std::vector<int> given;
            PvResult error;
            std::string place;
        } kCases[] = {
            // The double takes the zeros' first bytes, and the group 0 that they make stands behind it.
            {"zeros from inside a value",
             spoilt(value + 4, kBlock, zeroByte),
             {0, 8, 40},
             PvResult::InvalidGroupCode,
             zerosFrom(value + 4)},
            // The zero byte that ends the handle before them is one of them.
            {"zeros from a record's start",
             spoilt(circle, kBlock, zeroByte),
             {0, 8, 40, 5},
             PvResult::InvalidGroupCode,
             zerosFrom(circle - 1)},
            {"a garbled name",
             spoilt(circle + codeWidth, 3, flippedByte),
             {0, 8, 40, 5},
             PvResult::InvalidGroupCode,
             holding(circle, 0)},
            // The handle's text takes all that is garbled up to the first zero after it.
            {"garbled from inside a handle",
             spoilt(handle + codeWidth + 1, kBlock, flippedByte),
             {0, 8, 40},
             PvResult::InvalidGroupCode,
             holding(handle, 5)},
            {"a code beyond the format's",
             spoilt(handle, codeWidth, fill),
             {0, 8, 40},
             PvResult::InvalidGroupCode,
             pvFormat(u"The group at byte 0x%llX of the file has the code %d, which the format gives no group, as a "
                      u"damaged disk or copy leaves it",
                      handle, filledCode)
                 .toUtf8()},
            {"zeros to the end",
             spoilt(circle, whole.size(), zeroByte),
             {0, 8, 40, 5},
             PvResult::UnexpectedEndOfFile,
             ""},
        };
        for (const auto& [name, file, given, error, place] : kCases) {
            SCOPED_TRACE(name);
            PvDbBinaryDxfFiler filer(file);
            filer.setVersion(version);
            std::vector<int> codes;
            try {
                for (;;)
                    codes.push_back(filer.nextItem());
            } catch (const PvError& thrown) {
                EXPECT_EQ(codes, given);
                EXPECT_EQ(thrown.code(), error);
                EXPECT_EQ(thrown.previous() ? thrown.previous()->message().toUtf8() : "", place);
            }
        }
    }
}

// A drawing's language may spell the name of an application beyond ASCII; only names of records, variables and
// classes, and handles, are ASCII in every file.
TEST(PvDbBinaryDxfFiler, AnApplicationsNameBeyondAsciiIsNoDamage)
{
    PvDbBinaryDxfFiler writer;
    writer.setVersion(DwgVersion::R2000);
    writer.writeString(0, u"LINE");
    writer.writeString(102, u"{\u00C4PPLICATION");
    writer.writeHandle(330, PvDbHandle(0x2F));
    writer.writeString(102, u"}");
    writer.writeString(0, u"EOF");
    PvDbBinaryDxfFiler filer{std::string(writer.contents())};
    filer.setVersion(DwgVersion::R2000);
    const std::vector<int> given = {0, 102, 330, 102, 0};
    std::vector<int> codes;
    while (codes.size() < given.size())
        codes.push_back(filer.nextItem());
    EXPECT_EQ(codes, given);
}

TEST(PvBagFiler, ReadsAChainLikeAFile)
{
    PvBagFiler bag(nullptr, PvResBufChain(PvResBuf::create(PvResBuf::kEntityName))
                                .append(0, u"ARC")
                                .append(8, u"L")
                                .append(10, PvGePoint3d(1, 2, 3))
                                .append(PvResBuf::create(PvResBuf::kXDataStart))
                                .append(1001, u"APP")
                                .head());
    EXPECT_EQ(bag.nextItem(), 0);
    EXPECT_EQ(readArc(bag), "L (1,2,3) 0 0 0");
    EXPECT_TRUE(bag.atExtendedData());
    EXPECT_EQ(bag.nextItem(), 1001);
    EXPECT_TRUE(bag.atEndOfObject());
    EXPECT_EQ(bag.nextItem(), PvDbDxfFiler::kEndOfItems);
    EXPECT_FALSE(bag.readResBuf());
}

} // namespace
