#include "kernel/runtime/PvString.h"

#include "kernel/runtime/PvMessage.h"
#include "tests/support/ExpectError.h"

#include <climits>

TEST(PvString, IgnoresCaseBeyondAscii)
{
    EXPECT_EQ(PvString(u"ABC").compare(u"abc"), -1);
    EXPECT_EQ(PvString(u"Süd-СЛОЙ").iCompare(u"SÜD-слой"), 0);
    EXPECT_EQ(PvNoCaseHash()(u"Süd-СЛОЙ"), PvNoCaseHash()(u"SÜD-слой"));
    EXPECT_EQ(pvStringICompare(u"a", u"B"), -1);
    EXPECT_EQ(pvStringICompare(u"ab", u"A"), 1);
    EXPECT_FALSE(pvEqualsNoCase(u"ı", u"i"));
    EXPECT_EQ(PvString(u"ÄZ[").lower(), u"äz[");
    EXPECT_TRUE(PvString(u"a.SHX").endsWithNoCase(u".shx"));
    EXPECT_FALSE(PvString(u"x").endsWithNoCase(u".shx"));
}

TEST(PvString, CutsRangesToFitButChecksIndexes)
{
    const PvString text = u"abcde";
    EXPECT_EQ(text.left(-1), u"");
    EXPECT_EQ(text.right(2), u"de");
    EXPECT_EQ(text.right(9), text);
    EXPECT_EQ(text.mid(3, INT_MAX), u"de");
    EXPECT_EQ(text.mid(9), u"");
    EXPECT_EQ(text.find(u'a', 9), PvString::kNotFound);
    EXPECT_EQ(PvString(text).deleteChars(3, 9).insert(9, u'!'), u"abc!");
    EXPECT_EQ(PvString(u"  \ta ").trimmed(), u"\ta");
    EXPECT_EQ(PvString(u"   ").trimmed(), u"");
    EXPECT_PV_ERROR(text[5], PvResult::InvalidIndex);
}

TEST(PvString, ReplacesEachOccurrenceOnce)
{
    PvString text = u"a-a";
    EXPECT_EQ(text.replace(u"a", text), 2);
    EXPECT_EQ(text, u"a-a-a-a");
    EXPECT_EQ(text.replace(u"", u"x"), 0);
}

TEST(PvString, ConvertsUtf8)
{
    const std::pair<std::string_view, PvStringView> valid[] = {
        {"a\xC3\xA9\xE4\xB8\x80", u"a\u00E9\u4E00"}, {"\xF0\x9F\x98\x80", u"\U0001F600"}, {"\xED\xA0\xBD", u"\xD83D"}};
    for (const auto& [bytes, text] : valid) {
        EXPECT_EQ(PvString::fromUtf8(bytes), text);
        EXPECT_EQ(PvString(text).toUtf8(), bytes);
    }
    // Cut short, a stray trail byte, an overlong slash, beyond Unicode.
    for (const std::string_view bytes : {"\xE4\xB8", "\x80", "\xC0\xAF", "\xF4\x90\x80\x80", "\xC3("})
        EXPECT_EQ(PvString::fromUtf8(bytes).size(), bytes.size());
}

template <class Value>
static void expectAsPrintf(std::initializer_list<const char*> formats, std::initializer_list<Value> values)
{
    for (const char* format : formats) {
        for (const Value value : values) {
            char expected[512];
            std::snprintf(expected, sizeof expected, format, value);
            EXPECT_EQ(pvFormat(PvString::fromUtf8(format), value).toUtf8(), expected) << format;
        }
    }
}

TEST(PvFormat, AgreesWithPrintf)
{
    expectAsPrintf({"%d", "<%5i>", "%-5d|", "%+05d", "% .3d", "%u", "%08X", "%#x", "%#o", "100%% %d"},
                   {0, 42, -7, INT_MIN});
    expectAsPrintf({"%lld", "%llX"}, {LLONG_MIN, 0x123456789ABLL});
    expectAsPrintf({"%g", "%.17lg", "%.0g", "%#.8G", "%f", "%.0f", "%+010.2f", "%-12.3e|", "%.0E"},
                   {0.0, -0.0, 2.5, -37.795, 1e-4, 1e-5, 999999.5, 100000.0, 1e300});
    expectAsPrintf({"%s", "%6s", "%-6.2s|"}, {"", "text"});
    EXPECT_EQ(pvFormat(u"%*.*f %c%ls %I64u", 6, 1, 2.0, u'é', PvString(u"x"), 5u), u"   2.0 éx 5");
}

TEST(PvFormat, SurvivesAFormatThatDoesNotFitItsArguments)
{
    EXPECT_EQ(pvFormat(u"%ls %d %g %d", 5, u"text", -3, 1.5), u"5 text -3 1.5");
    EXPECT_EQ(pvFormat(u"%n %d %ls %", 1), u"%n 1 %ls %");
    EXPECT_LT(pvFormat(u"%99999999999999999999.999999999f", 1.0).size(), 10'000u);
}

TEST(PvMessage, WordsCodesAndTemplates)
{
    EXPECT_EQ(pvFormatMessage(PvMessage::ObjectsAudited, 12), u"12 objects audited");
    EXPECT_EQ(pvFormatMessage(PvMessage::ModelingOperationError), u"Modeling operation error:\n%ls");
    EXPECT_EQ(pvMessageText(static_cast<PvMessage>(838)), u"Unknown message (code: 838)");
    EXPECT_EQ(pvMessageText(static_cast<PvResult>(-1)), u"Unknown message (code: -1)");
}

TEST(PvError, DescribesItsCauses)
{
    const PvError error(PvResult::RecoveryFailed, u"Gave up",
                        PvError_FileException(PvResult::CantOpenFile, u"100%s.dwg"));
    EXPECT_EQ(error.previous()->code(), PvResult::CantOpenFile);
    EXPECT_STREQ(error.what(), "Gave up\n Previous error: Can't open file: \"100%s.dwg\"");
}
