#include "kernel/runtime/text/PvCodePage.h"

#include "kernel/runtime/PvError.h"
#include "kernel/runtime/text/PvAnsiString.h"
#include "kernel/runtime/text/PvCodePageTables.h"
#include "kernel/runtime/text/PvNarrowCharReader.h"

#include <gtest/gtest.h>

using namespace std::string_literals;
using enum PvCodePageIndex;

namespace {

struct Encoded {
    PvCodePageIndex codePage;
    std::string bytes;
    PvString text;
};

} // namespace

TEST(PvCodePage, NamesAndNumbersFindTheirCodePage)
{
    EXPECT_EQ(pvCodePageFromName(u"ANSI_1252"), PvCodePageIndex{30});
    EXPECT_EQ(pvCodePageFromName(u"iso8859_1"), Undefined);
    EXPECT_EQ(pvCodePageName(PvCodePageIndex{45}), u"cnt");
    EXPECT_THROW(pvCodePageName(PvCodePageIndex{46}), PvError);
    EXPECT_THROW(pvCodePageName(PvCodePageIndex{-1}), PvError);
    EXPECT_EQ(pvWindowsCodePage(PvCodePageIndex{22}), 932);
    EXPECT_EQ(pvWindowsCodePage(PvCodePageIndex{100}), 3);
    EXPECT_EQ(pvCodePageFromCharset(204), Ansi1251);
    EXPECT_EQ(pvBigFontCodePage(u"C:\\fonts.old/BIGFONT"), Ansi932);
    EXPECT_EQ(pvBigFontCodePage(u"gbcbig.shx"), Ansi936);
    EXPECT_EQ(pvBigFontCodePage(u"txt.shx"), Undefined);
}

TEST(PvCodePage, TextConvertsBothWays)
{
    const Encoded cases[] = {
        {Ansi1252, "\x80 caf\xE9", u"€ café"},
        {PvCodePageIndex{-7}, "\xE9", u"é"},
        {Ansi1251, "\xCF\xEB\xE0\xED", u"План"},
        {Ansi1255, "\xF9\xEC", u"\u05E9\u05DC"},
        {Ansi1258, "\xE2\xD0", u"âĐ"},
        {Dos850, "\x9D", u"Ø"},
        {Iso8859_2, "\xA3", u"Ł"},
        {MacRoman, "\x8A", u"ä"},
        {MacRoman, "\xC6\xF0", u"\u2206\uF8FF"},
        {Dos932, "\x82\xA0\xB1\x95\x5CU+0041", u"あｱ表U+0041"},
        {Gb2312, "\xD6\xD0", u"中"},
        {Big5, "\xA4\xA4", u"中"},
        {Ksc5601, "\xB0\xA1", u"가"},
        {Johab, "\x88\x61\\P", u"가\\P"},
        {Ansi1252, "\\U+4E00", u"一"},
        // The system's code page has this letter, but its byte would read back as a Cyrillic one.
        {Ansi1251, "\\U+00E9", u"é"},
    };
    for (const auto& [codePage, bytes, text] : cases) {
        EXPECT_EQ(pvNarrowToWide(codePage, bytes), text);
        EXPECT_EQ(pvWideToNarrow(codePage, text), bytes) << text;
        EXPECT_TRUE(pvIsCodePageSupported(codePage));
    }
}

TEST(PvCodePage, DecodingSurvivesAnyBytes)
{
    const Encoded cases[] = {
        {Ansi1252, "\\u+00e9\\m+182A0\\M+5D6D0", u"éあ中"},
        {Ansi1252, "\\U+00G9\\M+682A0\\U+00E", u"\\U+00G9\\M+682A0\\U+00E"},
        {Ansi1252, "\\M+18220", u"\\M+18220"},
        {Ansi932, "\x82\x20", u"\\M+18220"},
        {Ansi932, "a\x83", u"aƒ"},
        {Ansi1252, "\x81\x8D", u"\u0081Ť"},
        {Ansi1252, "ab\0cd"s, u"ab"},
        // A consonant alone in its final place, and the fillers alone.
        {Johab, "\x84\x42\x84\x5D\x84\x41\x84\x44", u"\u3131\u314E\u3164\u3133"},
    };
    for (const auto& [codePage, bytes, text] : cases)
        EXPECT_EQ(pvNarrowToWide(codePage, bytes), text);
    // Written, a consonant alone takes its initial place.
    EXPECT_EQ(pvWideToNarrow(Johab, u"\u3131"), "\x88\x41");
}

TEST(PvCodePage, BuiltInTablesAgreeWithTheSystem)
{
    for (int number = 0; number < static_cast<int>(Current); ++number) {
        const PvCodePageIndex codePage{number};
        const PvStringView table = pvBuiltInUpperHalf(codePage);
        int differences = 0;
        for (std::size_t i = 0x20; i < table.size(); ++i)
            differences += table[i] != 0 && pvCodePageToUnicode(0x80 + i, codePage) != table[i];
        // A few positions have been assigned or reassigned since the tables were made.
        EXPECT_LE(differences, 5) << pvCodePageName(codePage);
    }
}

TEST(PvCodePage, FontsGetACodeFromOtherCodePagesAsALastResort)
{
    EXPECT_EQ(pvUnicodeToCodePage(u'é', Ansi1251), 0xE9);
    EXPECT_EQ(pvUnicodeToCodePage(u'П', Ansi1252), std::nullopt);
    EXPECT_EQ(pvUnicodeToLinkedCodePage(u'П', Ansi1252), 0xCF);
    EXPECT_EQ(pvUnicodeToLinkedCodePage(u'\u0915', Ansi1252), std::nullopt);

    EXPECT_EQ(pvConvertToCodePage(u"aあé", Ansi1252, Ansi932), "a\\M+182A0\xE9");
    EXPECT_EQ(pvConvertToCodePage(u"あ", Dos932, Ansi932), "\x82\xA0");
    EXPECT_EQ(pvConvertToCodePage(u"é", Ansi1252, Iso8859_1), "\\U+00E9");
}

TEST(PvCodePage, Utf8KeepsCharactersBeyondTheBasicPlane)
{
    EXPECT_EQ(pvUtf8ToWide("\xC3\xA9\xE4\xB8\x80\xF0\x9F\x98\x80\x80\xC3\0x"s), u"é一\U0001F600\u0080Ã");
    EXPECT_EQ(pvWideToUtf8(u"é\U0001F600"), "\xC3\xA9\xF0\x9F\x98\x80");
}

// A writer that cuts a text into pieces of so many bytes may cut within a character: the bytes that start it are
// counted, from the end. In code page 932, 81 leads a character and may also trail one, as in 81 81.
TEST(PvCodePage, TheStartOfACharacterThatACutLeftUnfinishedIsCounted)
{
    const struct {
        std::string bytes;
        std::size_t utf8;
        std::size_t ofCodePage932;
    } cases[] = {
        {"", 0, 0},
        {"az", 0, 0},
        // E4 B8 AD is one character in UTF-8; in code page 932 E4 B8 is one, and AD another.
        {"a\xE4", 1, 1},
        {"a\xE4\xB8", 2, 0},
        {"a\xE4\xB8\xAD", 0, 0},
        {"\xF0\x9F\x98", 3, 1},
        // A byte that only continues a character in UTF-8 starts none.
        {"a\x81", 0, 1},
        {"\x81\x81", 0, 0},
        {"\x81\x81\x81", 0, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pvUtf8UnfinishedLength(c.bytes), c.utf8) << testing::PrintToString(c.bytes);
        EXPECT_EQ(pvNarrowUnfinishedLength(Ansi932, c.bytes), c.ofCodePage932) << testing::PrintToString(c.bytes);
        EXPECT_EQ(pvNarrowUnfinishedLength(Ansi1252, c.bytes), 0u);
    }
}

TEST(PvNarrowCharReader, NeverSplitsADoubleByteCharacter)
{
    PvNarrowCharReader characters("\x82\xA0\x41\x82", Ansi932);
    for (const int code : {0x82A0, 0x41, 0x82, 0})
        EXPECT_EQ(characters.next(), code);

    PvNarrowCharReader chunks("ab\x82\xA0yz", Ansi932);
    for (const char* chunk : {"ab", "\x82\xA0y", "z", ""})
        EXPECT_EQ(chunks.nextChunk(4), chunk);
}

TEST(PvAnsiString, EditsKeepTheCodePageAndClampTheirRanges)
{
    PvAnsiString text(u"hellП", Ansi1251);
    EXPECT_EQ(text.mid(2, 100).toWide(), u"llП");
    EXPECT_EQ(text.mid(-1, 2).bytes(), "he");
    EXPECT_TRUE(text.mid(10, 1).isEmpty());
    EXPECT_TRUE(text.left(-3).isEmpty());
    EXPECT_EQ(text.find('l', 3), 3);
    EXPECT_EQ(PvAnsiString("a\0b"s).find('b'), -1);

    EXPECT_EQ(text.replace("l", "Ll"), 2);
    EXPECT_EQ(text.replace("", "x"), 0);
    text.makeLower();
    EXPECT_EQ(text.format("%s %03d", text.bytes().c_str(), 7).toWide(), u"hellllП 007");
}

TEST(PvAnsiString, OnlyTheEmptyStringThatIsGivenACodePageKeepsIt)
{
    EXPECT_EQ(PvAnsiString("", Ansi1252).codepage(), Undefined);
    EXPECT_EQ(PvAnsiString(u"", Ansi1252).codepage(), Undefined);
    EXPECT_EQ(PvAnsiString("hello", Ansi1252).mid(10, 1).codepage(), Undefined);
    EXPECT_EQ(PvAnsiString("hello", Ansi1252).left(0).codepage(), Undefined);
    EXPECT_EQ(PvAnsiString("hello", Ansi1252).mid(1, 2).codepage(), Ansi1252);

    PvAnsiString given;
    given.setCodepage(Ansi1252);
    EXPECT_EQ(given.codepage(), Ansi1252);
    given += "abc";
    EXPECT_EQ(given.codepage(), Ansi1252);
}

TEST(PvAnsiString, ChecksumTakesBytesAsSignedAndUnitsAsUnsigned)
{
    EXPECT_EQ(pvStringChecksum(PvAnsiString("ab\xE9")), 97 + 2 * 98 - 3 * 23);
    EXPECT_EQ(pvStringChecksum(u"a\uFF61"), 97 + 2 * 0xFF61);
}

TEST(PvAnsiString, AppendsOneByteAtATimeWithoutCopyingTheTextEachTime)
{
    constexpr int kBytes = 1 << 20;
    PvAnsiString text;
    text.setCodepage(Ansi1252);
    int moves = 0;
    for (int i = 0; i < kBytes; ++i) {
        const char* before = text.bytes().data();
        text += 'a';
        moves += text.bytes().data() != before;
    }
    EXPECT_EQ(text.length(), kBytes);
    EXPECT_EQ(text.codepage(), Ansi1252);
    // Geometric growth moves the text about log2(n) times; growth by the needed length would move it n times.
    EXPECT_LE(moves, 64);
}
