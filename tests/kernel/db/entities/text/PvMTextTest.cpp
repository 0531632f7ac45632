#include "kernel/db/entities/text/PvMTextLayout.h"
#include "kernel/gi/fonts/PvTrueTypeFont.h"
#include "kernel/gi/fonts/shx/PvShxFont.h"
#include "kernel/gi/text/PvGiDefaultContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <span>

namespace {

constexpr double kTolerance = 1e-9;

std::string utf8(const PvString& text)
{
    return text.toUtf8();
}

/// The runs of every paragraph, "|" between paragraphs, each run as its text in brackets.
std::string spelling(const PvArray<PvMTextParagraph>& paragraphs)
{
    std::string result;
    for (const PvMTextParagraph& paragraph : paragraphs) {
        if (!result.empty())
            result += "|";
        for (const PvMTextRun& run : paragraph.runs) {
            if (run.kind == PvMTextRun::Kind::Stacked)
                result += "[" + utf8(run.text) + static_cast<char>(run.stacking) + utf8(run.lower) + "]";
            else if (run.kind == PvMTextRun::Kind::Tab)
                result += "[tab]";
            else
                result += "[" + utf8(run.text) + "]";
        }
    }
    return result;
}

/// A text, the runs that it parses into, and what the format of its last run holds.
struct ParseCase {
    const char16_t* contents;
    std::string runs;
    std::function<bool(const PvMTextFormat&)> holds;
};

/// A case's check that the format's member holds the value.
auto is(auto member, auto value)
{
    return [=](const PvMTextFormat& format) { return format.*member == value; };
}

/// A case's check of a format that holds whatever it holds.
bool any(const PvMTextFormat&)
{
    return true;
}

/// Each text, parsed on that format, spells its runs, and its last run's format holds what the case asks.
void expectEachParse(std::span<const ParseCase> cases, const PvMTextFormat& base)
{
    for (const ParseCase& c : cases) {
        const auto paragraphs = pvMTextParse(c.contents, base);
        EXPECT_EQ(spelling(paragraphs), c.runs) << PvString(c.contents).toUtf8();
        ASSERT_FALSE(paragraphs.back().runs.empty()) << PvString(c.contents).toUtf8();
        EXPECT_TRUE(c.holds(paragraphs.back().runs.back().format)) << PvString(c.contents).toUtf8();
    }
}

TEST(PvMTextFormat, CutsContentsIntoWordsRunsAndParagraphs)
{
    const struct {
        std::u16string_view contents;
        std::string runs;
    } cases[] = {
        {u"two words", "[two ][words]"},
        {u"a\\Pb", "[a]|[b]"},
        {u"{\\H2x;big}small", "[big][small]"},
        {u"\\C1red", "[red]"},
        {u"\\S1/2;\\S+0.1^-0.2;\\S3#4;", "[1/2][+0.1^-0.2][3#4]"},
        {u"\\\\ \\{ \\}", "[\\ ][{ ][}]"},
        {u"\\U+00B0C", "[\u00B0C]"},
        {u"non\\~breaking", "[non\u00A0breaking]"},
        {u"\\fArial|b1;text\\pxqc;", "[text]"},
        {u"a\tb", "[a][tab][b]"},
        {u"{{{unclosed", "[unclosed]"},
        {u"}}}closed too much", "[closed ][too ][much]"},
        {u"\\", "[\\]"},
        {u"a\\", "[a\\]"},
        {u"\\H", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(spelling(pvMTextParse(c.contents, {})), c.runs) << PvString(c.contents).toUtf8();
}

TEST(PvMTextFormat, GivesEachRunTheFormatOfItsGroup)
{
    PvMTextFormat base;
    base.height = 2.0;
    const auto paragraphs = pvMTextParse(u"{\\H1.5x;\\C1;\\W0.5;\\Q15;\\Lbig}\\H3;plain\\Ppara", base);
    ASSERT_EQ(paragraphs.size(), 2u);
    const auto& runs = paragraphs[0].runs;
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_DOUBLE_EQ(runs[0].format.height, 3.0);
    EXPECT_EQ(runs[0].format.color, PvCmEntityColor::fromIndex(1));
    EXPECT_DOUBLE_EQ(runs[0].format.widthFactor, 0.5);
    EXPECT_NEAR(runs[0].format.oblique, 15 * std::numbers::pi / 180, kTolerance);
    EXPECT_TRUE(runs[0].format.underlined);
    EXPECT_EQ(runs[1].format.color, std::nullopt);
    EXPECT_DOUBLE_EQ(runs[1].format.height, 3.0);
    // A height holds across paragraphs.
    EXPECT_DOUBLE_EQ(paragraphs[1].runs[0].format.height, 3.0);
}

TEST(PvMTextFormat, CutsTheNumbersOfColourAndAlignmentAndPassesOverThoseOutOfRange)
{
    const auto formatOf = [](PvStringView contents) { return pvMTextParse(contents, {})[0].runs.back().format; };
    EXPECT_EQ(formatOf(u"\\C2.9;\\A2.5;x").color, PvCmEntityColor::fromIndex(2));
    EXPECT_EQ(formatOf(u"\\C2.9;\\A2.5;x").verticalAlignment, 2);
    // Numbers that no int holds: an index beyond 257 is by layer, an alignment below 0 is 0.
    EXPECT_EQ(formatOf(u"\\C1e60;\\A-1e60;x").color, PvCmEntityColor::byLayer());
    EXPECT_EQ(formatOf(u"\\C1e60;\\A-1e60;x").verticalAlignment, 0);
    EXPECT_EQ(formatOf(u"\\C258;\\A3;x").color, PvCmEntityColor::byLayer());
}

// The edge cases of the codes, from the format's own rules.
TEST(PvMTextFormat, CodesKeepTheirValuesWithinTheirRanges)
{
    PvMTextFormat base;
    base.height = 2.0;
    const struct {
        const char16_t* contents;
        std::function<bool(const PvMTextFormat&)> holds;
    } cases[] = {
        {u"\\H2x;x", [](const PvMTextFormat& f) { return f.height == 4.0; }},
        {u"\\H0;x", [](const PvMTextFormat& f) { return f.height == 2.0; }},
        {u"\\H-1;x", [](const PvMTextFormat& f) { return f.height == 2.0; }},
        {u"\\W0.01;x", [](const PvMTextFormat& f) { return f.widthFactor == 0.1; }},
        {u"\\W20;x", [](const PvMTextFormat& f) { return f.widthFactor == 10.0; }},
        {u"\\W0.5x;x", [](const PvMTextFormat& f) { return f.widthFactor == 0.5; }},
        {u"\\W;x", [](const PvMTextFormat& f) { return f.widthFactor == 10.0; }},
        {u"\\T0.5;x", [](const PvMTextFormat& f) { return f.tracking == 0.75; }},
        {u"\\T9;x", [](const PvMTextFormat& f) { return f.tracking == 4.0; }},
        {u"\\T2;x", [](const PvMTextFormat& f) { return f.tracking == 2.0; }},
        {u"\\C300;x", [](const PvMTextFormat& f) { return f.color == PvCmEntityColor::byLayer(); }},
        {u"\\C-1;x", [](const PvMTextFormat& f) { return f.color == PvCmEntityColor::byLayer(); }},
        {u"\\C0;x", [](const PvMTextFormat& f) { return f.color == PvCmEntityColor::byBlock(); }},
        // A true colour holds red in its lowest byte.
        {u"\\c255;x", [](const PvMTextFormat& f) { return f.color == PvCmEntityColor(255, 0, 0); }},
        {u"\\c16711680;x", [](const PvMTextFormat& f) { return f.color == PvCmEntityColor(0, 0, 255); }},
        {u"\\c65280|x", [](const PvMTextFormat& f) { return f.color == PvCmEntityColor(0, 255, 0); }},
    };
    for (const auto& c : cases) {
        const auto paragraphs = pvMTextParse(c.contents, base);
        ASSERT_FALSE(paragraphs[0].runs.empty());
        EXPECT_EQ(paragraphs[0].runs.back().text.toUtf8(), "x") << PvString(c.contents).toUtf8();
        EXPECT_TRUE(c.holds(paragraphs[0].runs.back().format)) << PvString(c.contents).toUtf8();
    }
}

// Every code in both letter cases, with its argument and without: "\t" is tracking as "\T" is, "\c" a true colour
// where "\C" is an index, the lower-case switches turn off what the upper-case ones turn on, and "\n" and "\x" are no
// codes at all. A missing number reads as none, and what follows it is text.
TEST(PvMTextFormat, ReadsEachCodeInEitherLetterCaseWithOrWithoutItsArgument)
{
    PvMTextFormat base;
    base.height = 2.0;
    base.underlined = base.overlined = base.striked = true;
    const auto degrees = [](double angle) { return angle * std::numbers::pi / 180; };
    const ParseCase cases[] = {
        {u"\\A1;x", "[x]", is(&PvMTextFormat::verticalAlignment, 1)},
        {u"\\a2;x", "[x]", is(&PvMTextFormat::verticalAlignment, 2)},
        {u"\\A;x", "[x]", is(&PvMTextFormat::verticalAlignment, 0)},
        {u"\\a;x", "[x]", is(&PvMTextFormat::verticalAlignment, 0)},
        {u"\\C1;x", "[x]", is(&PvMTextFormat::color, PvCmEntityColor::fromIndex(1))},
        {u"\\c255;x", "[x]", is(&PvMTextFormat::color, PvCmEntityColor(255, 0, 0))},
        // No number is index 0, by block; no digits are the true colour black.
        {u"\\C;x", "[x]", is(&PvMTextFormat::color, PvCmEntityColor::byBlock())},
        {u"\\c;x", "[x]", is(&PvMTextFormat::color, PvCmEntityColor(0, 0, 0))},
        {u"\\Fromans.shx;x", "[x]", [](const PvMTextFormat& f) { return f.font->fileName == u"romans.shx"; }},
        {u"\\fromans.shx;x", "[x]", [](const PvMTextFormat& f) { return f.font->fileName == u"romans.shx"; }},
        {u"\\FArial;x", "[x]", [](const PvMTextFormat& f) { return f.font->fileName == u"Arial"; }},
        {u"\\fArial;x", "[x]", [](const PvMTextFormat& f) { return f.font->typeface == u"Arial"; }},
        {u"\\F;x", "[x]", is(&PvMTextFormat::font, std::nullopt)},
        {u"\\f;x", "[x]", is(&PvMTextFormat::font, std::nullopt)},
        {u"\\H3;x", "[x]", is(&PvMTextFormat::height, 3.0)},
        {u"\\h3;x", "[x]", is(&PvMTextFormat::height, 3.0)},
        {u"\\H;x", "[x]", is(&PvMTextFormat::height, 2.0)},
        {u"\\h;x", "[x]", is(&PvMTextFormat::height, 2.0)},
        {u"\\K\\kx", "[x]", is(&PvMTextFormat::striked, false)},
        {u"\\k\\Kx", "[x]", is(&PvMTextFormat::striked, true)},
        {u"\\L\\lx", "[x]", is(&PvMTextFormat::underlined, false)},
        {u"\\l\\Lx", "[x]", is(&PvMTextFormat::underlined, true)},
        {u"\\O\\ox", "[x]", is(&PvMTextFormat::overlined, false)},
        {u"\\o\\Ox", "[x]", is(&PvMTextFormat::overlined, true)},
        {u"w\\Nx", "[w]|[x]", any},
        {u"\\nx", "[\\nx]", any},
        {u"w\\Px", "[w]|[x]", any},
        {u"\\pi1;x", "[x]", any},
        {u"\\p;x", "[x]", any},
        {u"\\Q15;x", "[x]", [&](const PvMTextFormat& f) { return std::abs(f.oblique - degrees(15)) < kTolerance; }},
        {u"\\q15;x", "[x]", [&](const PvMTextFormat& f) { return std::abs(f.oblique - degrees(15)) < kTolerance; }},
        {u"\\Q;x", "[x]", is(&PvMTextFormat::oblique, 0.0)},
        {u"\\q;x", "[x]", is(&PvMTextFormat::oblique, 0.0)},
        {u"\\S1/2;x", "[1/2][x]", any},
        {u"\\s1/2;x", "[1/2][x]", any},
        {u"\\S;x", "[^][x]", any},
        {u"\\s;x", "[^][x]", any},
        {u"\\T2;x", "[x]", is(&PvMTextFormat::tracking, 2.0)},
        {u"\\t2;x", "[x]", is(&PvMTextFormat::tracking, 2.0)},
        // No number is none, which the tightest tracking stands for.
        {u"\\T;x", "[x]", is(&PvMTextFormat::tracking, 0.75)},
        {u"\\t;x", "[x]", is(&PvMTextFormat::tracking, 0.75)},
        {u"\\W2;x", "[x]", is(&PvMTextFormat::widthFactor, 2.0)},
        {u"\\w2;x", "[x]", is(&PvMTextFormat::widthFactor, 2.0)},
        {u"\\W;x", "[x]", is(&PvMTextFormat::widthFactor, 10.0)},
        {u"\\w;x", "[x]", is(&PvMTextFormat::widthFactor, 10.0)},
        // A number that is cut off ends where a character cannot go on with it, and that character is text.
        {u"\\T2abc", "[abc]", is(&PvMTextFormat::tracking, 2.0)},
        {u"\\tabc", "[abc]", is(&PvMTextFormat::tracking, 0.75)},
        {u"\\H2abc", "[abc]", is(&PvMTextFormat::height, 2.0)},
        {u"\\Wabc", "[abc]", is(&PvMTextFormat::widthFactor, 10.0)},
        // The escapes of a character take either case of their letter; without their digits, or with a digit that names
        // no code page, they are text.
        {u"\\U+0041x", "[Ax]", any},
        {u"\\u+0041x", "[Ax]", any},
        {u"\\U+x", "[\\U+x]", any},
        {u"\\u+x", "[\\u+x]", any},
        // The code of a double-byte code page is for the fonts to read, as written; it is a run of its own, as
        // ideographs are, unless its digit 0 names no code page.
        {u"\\M+18140x", "[\\M+18140][x]", any},
        {u"\\m+18140x", "[\\m+18140][x]", any},
        {u"\\M+08140x", "[\\M+08140x]", any},
        {u"\\M+x", "[\\M+x]", any},
        {u"\\M+68140x", "[\\M+68140x]", any},
        {u"\\M+A8140x", "[\\M+A8140x]", any},
        {u"\\m+x", "[\\m+x]", any},
    };
    expectEachParse(cases, base);
}

// What each code takes after its letter. A number is written with digits, points, minus signs, "e" and "x", up to a
// second point, "e" or "x" after the first of any of them, and takes the ";" after it; "\A" takes digits and minus
// signs with a ";" or "|"; "\S", "\F", "\f" and "\p" take all up to their ";"; the switches and the escaped
// characters take their letter alone; a letter that names no code stays as text with its backslash and takes nothing.
TEST(PvMTextFormat, EachCodeTakesWhatItsArgumentIsWrittenWith)
{
    PvMTextFormat base;
    base.height = 2.0;
    const ParseCase cases[] = {
        // Letters that name no code, and what follows them up to a ";", are text.
        {u"a\\Xb;c", "[a\\Xb;c]", any},
        {u"\\Y3;x", "[\\Y3;x]", any},
        {u"\\1x", "[\\1x]", any},
        // A number: an exponent without digits, a second point, a second "x", a minus sign within it.
        {u"\\H3e;x", "[x]", is(&PvMTextFormat::height, 3.0)},
        {u"\\H1.5e1;x", "[x]", is(&PvMTextFormat::height, 15.0)},
        {u"\\H1.5.5;x", "[.5;x]", is(&PvMTextFormat::height, 1.5)},
        {u"\\H2xx", "[x]", is(&PvMTextFormat::height, 4.0)},
        {u"\\H3-1;x", "[x]", is(&PvMTextFormat::height, 3.0)},
        {u"\\H+3;x", "[x]", is(&PvMTextFormat::height, 3.0)},
        {u"\\T2.5x;x", "[x]", is(&PvMTextFormat::tracking, 2.5)},
        {u"\\Q10 x", "[ ][x]",
         [](const PvMTextFormat& f) { return std::abs(f.oblique - 10 * std::numbers::pi / 180) < kTolerance; }},
        // "\A" takes whole numbers, and a "|" after them as well as a ";".
        {u"\\A1|x", "[x]", is(&PvMTextFormat::verticalAlignment, 1)},
        {u"\\A1.5;x", "[.5;x]", is(&PvMTextFormat::verticalAlignment, 1)},
        {u"\\A-2;x", "[x]", is(&PvMTextFormat::verticalAlignment, 0)},
        {u"\\A1;\\A99999999999;x", "[x]", is(&PvMTextFormat::verticalAlignment, 1)},
        {u"\\A2;\\A;x", "[x]", is(&PvMTextFormat::verticalAlignment, 0)},
        // A colour index is a 16-bit number.
        {u"\\C65537;x", "[x]", is(&PvMTextFormat::color, PvCmEntityColor::fromIndex(1))},
        {u"\\C-65535;x", "[x]", is(&PvMTextFormat::color, PvCmEntityColor::fromIndex(1))},
        // A stack runs to its ";", past an escaped one, and reads the escapes of characters by their numbers.
        {u"\\S1\\;2;x", "[1;2^][x]", any},
        {u"\\S\\U+00B11^2;x", "[\u00B11^2][x]", any},
        {u"\\S\\M+18140^2;x", "[\\M+18140^2][x]", any},
        // The codes of the signs, and no other "%%", in the text and in either part of a stack.
        {u"%%c%%D%%p %%u%%O%%k%%%%%123", "[\u00D8\u00B0\u00B1 ][%%u%%O%%k%%%%%123]", any},
        {u"\\S%%d/%%P%%C;%%", "[\u00B0/\u00B1\u00D8][%%]", any},
        {u"\\S1/2", "[1/2]", any},
        // A font, and the properties of a paragraph, run to their ";".
        {u"\\Fromans.shx|c0;x", "[x]", [](const PvMTextFormat& f) { return f.font->fileName == u"romans.shx"; }},
        {u"\\pxi1,l2,t3;x", "[x]", any},
        // The switches and the escaped characters take their letter alone.
        {u"\\L;x", "[;x]", is(&PvMTextFormat::underlined, true)},
        {u"w\\P;x", "[w]|[;x]", any},
        {u"\\\\;", "[\\;]", any},
        {u"\\~;", "[\u00A0;]", any},
        // A text that ends in a letter that names no code.
        {u"\\X", "[\\X]", any},
    };
    expectEachParse(cases, base);
}

TEST(PvMTextFormat, FontCodesChooseATypefaceOrAFile)
{
    const struct {
        const char16_t* contents;
        std::optional<PvMTextFont> font;
    } cases[] = {
        {u"\\fArial|b1|i0|c0|p34;x",
         PvMTextFont{.typeface = u"Arial", .bold = true, .pitchAndFamily = 34, .setsCharset = true}},
        {u"\\Fromans|c0;x", PvMTextFont{.fileName = u"romans", .setsCharset = true}},
        // 2 to the 32nd, which a sum in an int would wrap to zero.
        {u"\\fArial|b4294967296;x", PvMTextFont{.typeface = u"Arial", .bold = true}},
        // A font file is named by its extension whichever code names it.
        {u"\\fsimplex.SHX;x", PvMTextFont{.fileName = u"simplex.SHX"}},
        {u"\\Ftxt,bigfont.shx;x", PvMTextFont{.fileName = u"txt", .bigFontFileName = u"bigfont.shx"}},
        // Without a name the font in force is chosen again with new bits; with none in force nothing changes.
        {u"\\fArial;\\f|i1;x", PvMTextFont{.typeface = u"Arial", .italic = true}},
        {u"\\f|b1;x", std::nullopt},
        // A group's font ends with the group.
        {u"{\\fArial;y}x", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto paragraphs = pvMTextParse(c.contents, {});
        ASSERT_EQ(paragraphs.size(), 1u);
        ASSERT_FALSE(paragraphs[0].runs.empty());
        EXPECT_EQ(paragraphs[0].runs.back().format.font, c.font) << PvString(c.contents).toUtf8();
    }

    PvMTextFormat format;
    format.font = PvMTextFont{.typeface = u"Liberation Serif", .italic = true};
    const PvGiTextStyle style = pvMTextFragmentStyle(PvGiTextStyle(), format, nullptr);
    EXPECT_EQ(style.descriptor().typeface, PvString(u"Liberation Serif"));
    EXPECT_TRUE(style.areFontsLoaded());
}

TEST(PvMTextFormat, SurvivesGroupsNestedBeyondItsBound)
{
    std::u16string contents(100000, u'{');
    contents += u"\\H2;deep";
    contents += std::u16string(100000, u'}');
    contents += u"flat";
    const auto paragraphs = pvMTextParse(contents, {});
    ASSERT_EQ(paragraphs.size(), 1u);
    ASSERT_EQ(paragraphs[0].runs.size(), 2u);
    EXPECT_DOUBLE_EQ(paragraphs[0].runs[0].format.height, 2.0);
    EXPECT_DOUBLE_EQ(paragraphs[0].runs[1].format.height, 1.0);
}

class PvMTextLayoutTest : public testing::Test
{
protected:
    PvMTextLayout layOut(PvStringView contents, PvMTextLayoutSettings settings)
    {
        return pvMTextLayOut(contents, settings, m_style, m_context);
    }

    /// The stroke font moves the pen by these many units of its 21-unit capital.
    double advance(PvStringView text)
    {
        PvGiTextStyle style = m_style;
        style.setTextSize(1.0);
        return m_context.textExtentsBox(style, text, PvGiTextFlags(PvGiTextFlag::Measuring)).endPosition.x;
    }

    /// The style in a Unicode shape font that has only "A", which draws four units east: not even a space.
    PvGiTextStyle styleWithOnlyA() const
    {
        const PvSmartPtr<PvShxFont> font = pvCreate<PvShxFont>();
        const std::uint8_t table[] = {65, 0, 0, 0, 0, 0};
        const std::uint8_t data[] = {'A', 0, 0x01, 0x40, 0x00};
        font->initFromTable(table, 1, data, 10.0, 2.0, 0, PvFont::Flag::Unicode);
        PvGiTextStyle style = m_style;
        style.setLoadedFont(font);
        return style;
    }

    /// Liberation Sans, whose glyphs have bearings of their own; nullopt when it is not installed.
    std::optional<PvGiTextStyle> outlineStyle() const
    {
        PvSmartPtr<PvTrueTypeFont> face = PvTrueTypeFont::open({}, {.typeface = u"Liberation Sans"});
        if (!face)
            return std::nullopt;
        PvGiTextStyle style = m_style;
        style.setLoadedFont(std::move(face));
        style.setFontsLoaded(true);
        style.setShxFont(false);
        return style;
    }

    /// A shape font of four units to the height. "W" moves its pen two units west, draws four units east and moves two
    /// more; "E" moves two units east before it draws four and moves two more; the blank moves four.
    static PvGiTextStyle westAndEastShapes(const PvGiTextStyle& base)
    {
        const PvSmartPtr<PvShxFont> font = pvCreate<PvShxFont>();
        const std::uint8_t table[] = {'W', 0, 0, 0, 0, 0, 'E', 0, 9, 0, 0, 0, ' ', 0, 18, 0, 0, 0, 'R', 0, 23, 0, 0, 0};
        const std::uint8_t data[] = {
            'W', 0, 0x02, 0x28, 0x01, 0x40, 0x02, 0x20, 0x00, // Up 2 west, down 4 east, up 2 east.
            'E', 0, 0x02, 0x20, 0x01, 0x40, 0x02, 0x20, 0x00, // Up 2 east, down 4 east, up 2 east.
            ' ', 0, 0x02, 0x40, 0x00,                         // Up 4 east.
            'R', 0, 0x01, 0x40, 0x02, 0x28, 0x00,             // Down 4 east, up 2 west: the ink passes the pen.
        };
        font->initFromTable(table, 4, data, 4.0, 0.0, 0, {});
        PvGiTextStyle style = base;
        style.setLoadedFont(font);
        style.setFontsLoaded(true);
        style.setShxFont(true);
        return style;
    }

    /// What a text draws in a style at a height: where its ink begins and ends, and where its pen stops, with the
    /// pen-up moves of a shape font.
    struct Drawn {
        double inkLeft = 0.0;
        double inkRight = 0.0;
        double advance = 0.0;
    };
    Drawn drawn(const PvGiTextStyle& base, PvStringView text, double height)
    {
        PvGiTextStyle style = base;
        style.setTextSize(height);
        const PvGiTextExtents ink = m_context.textExtentsBox(
            style, text, style.isShxFont() ? PvGiTextFlags() : PvGiTextFlags(PvGiTextFlag::Measuring));
        const PvGiTextExtents pen = m_context.textExtentsBox(style, text, PvGiTextFlags(PvGiTextFlag::Measuring));
        return {.inkLeft = ink.min.x, .inkRight = ink.max.x, .advance = pen.endPosition.x};
    }

    PvGiDefaultContext m_context;
    PvGiTextStyle m_style;
};

// The words of a line are one text, which the font sets one after the other.
TEST_F(PvMTextLayoutTest, WrapsAtTheWidthWithBaselinesFiveThirdsOfTheHeightApart)
{
    const double word = advance(u"word ");
    const auto layout = layOut(u"word word word", {.textHeight = 1.0, .referenceWidth = 2 * word});
    ASSERT_EQ(layout.fragments.size(), 2u);
    EXPECT_EQ(layout.fragments[0].text, PvString(u"word word "));
    EXPECT_NEAR(layout.fragments[0].position.x, 0.0, kTolerance);
    EXPECT_NEAR(layout.fragments[0].position.y, -1.0, kTolerance);
    EXPECT_EQ(layout.fragments[1].text, PvString(u"word"));
    EXPECT_NEAR(layout.fragments[1].position.x, 0.0, kTolerance);
    EXPECT_NEAR(layout.fragments[1].position.y, -1.0 - 5.0 / 3.0, kTolerance);
}

TEST_F(PvMTextLayoutTest, CutsAWordTooWideForALineBetweenItsCharactersOnlyWhenAsked)
{
    const double width = advance(u"MMMM") + 0.01;
    const std::u16string_view word = u"MMMMMMMMMM";
    // As a table's cell: lines of four characters, the last piece of the word on the line where the text goes on.
    const auto cut = layOut(u"MMMMMMMMMM a", {.textHeight = 1.0, .referenceWidth = width, .breaksLongWords = true});
    std::u16string joined;
    std::vector<double> baselines;
    for (const PvMTextFragment& fragment : cut.fragments) {
        joined += fragment.text.view();
        if (baselines.empty() || baselines.back() != fragment.position.y)
            baselines.push_back(fragment.position.y);
        EXPECT_NEAR(fragment.position.x, 0.0, kTolerance);
    }
    EXPECT_EQ(joined, std::u16string(word) + u" a");
    ASSERT_EQ(cut.fragments.size(), 3u);
    EXPECT_EQ(cut.fragments[0].text, PvString(u"MMMM"));
    EXPECT_EQ(cut.fragments[2].text, PvString(u"MM a"));
    EXPECT_EQ(baselines.size(), 3u);

    // Elsewhere the word stands alone on its line, whole.
    const auto whole = layOut(u"MMMMMMMMMM a", {.textHeight = 1.0, .referenceWidth = width});
    ASSERT_EQ(whole.fragments.size(), 2u);
    EXPECT_EQ(whole.fragments[0].text, PvString(u"MMMMMMMMMM "));
}

// A word too wide for its line stands alone on it, at the line's indent, and the lines after it keep the paragraph's
// left indent, as every line but a paragraph's first does: the margin that the writer set for the paragraph holds
// whatever its words' lengths.
TEST_F(PvMTextLayoutTest, TheLinesAfterAWordTooWideForItsLineKeepTheLeftIndent)
{
    const double width = advance(u"MMMM");
    const struct {
        const char16_t* contents;
        std::vector<double> lineStarts;
    } cases[] = {
        {u"\\pxi1,l2;MMMMMMMMMM ab cd", {3.0, 2.0}},
        {u"\\pxi-1,l2;MMMMMMMMMM ab cd", {1.0, 2.0}},
        {u"\\pxl2;ab MMMMMMMMMM cd", {2.0, 2.0, 2.0}},
        {u"\\pxl2;MMMMMMMMMM MMMMMMMMMM ab", {2.0, 2.0, 2.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(PvString(c.contents).toUtf8());
        const auto layout = layOut(c.contents, {.textHeight = 1.0, .referenceWidth = width + 2.0});
        std::vector<double> starts;
        double baseline = 1.0;
        for (const PvMTextFragment& fragment : layout.fragments) {
            if (fragment.position.y == baseline)
                continue;
            baseline = fragment.position.y;
            starts.push_back(fragment.position.x);
        }
        ASSERT_EQ(starts.size(), c.lineStarts.size());
        for (std::size_t i = 0; i < starts.size(); ++i)
            EXPECT_NEAR(starts[i], c.lineStarts[i], kTolerance) << i;
    }
}

// In a table's cell, a word in several formats is cut as one word: each run where the line before it ends, and a
// word that wraps is cut on the line it goes on to.
TEST_F(PvMTextLayoutTest, CutsAWordInSeveralFormatsAcrossItsRuns)
{
    const double width = advance(u"MMMM") + 0.01;
    const struct {
        const char16_t* contents;
        std::vector<std::u16string> lines;
    } cases[] = {
        {u"MMMM{\\C1;MMMMMM} a", {u"MMMM", u"MMMM", u"MM a"}},
        {u"MM{\\C1;MM}MMMMMM a", {u"MMMM", u"MMMM", u"MM a"}},
        {u"xx MMMM{\\C1;MMMMMM} a", {u"xx ", u"MMMM", u"MMMM", u"MM a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(PvString(c.contents).toUtf8());
        const auto layout = layOut(c.contents, {.textHeight = 1.0, .referenceWidth = width, .breaksLongWords = true});
        std::vector<std::u16string> lines;
        std::optional<double> baseline;
        for (const PvMTextFragment& fragment : layout.fragments) {
            if (!baseline || *baseline != fragment.position.y)
                lines.emplace_back();
            baseline = fragment.position.y;
            lines.back() += fragment.text.view();
        }
        EXPECT_EQ(lines, c.lines);
        EXPECT_LE(layout.width, width);
    }
}

TEST_F(PvMTextLayoutTest, BreaksLinesBetweenIdeographs)
{
    const double ideograph = advance(u"\u4E2D");
    // Five ideographs without a space, three to a line; a no-break space holds the last two together.
    const auto layout =
        layOut(u"\u4E2D\u6587\u5B57\u6587\u00A0\u5B57", {.textHeight = 1.0, .referenceWidth = 3.5 * ideograph});
    ASSERT_EQ(layout.fragments.size(), 2u);
    EXPECT_EQ(layout.fragments[0].text, PvString(u"\u4E2D\u6587\u5B57"));
    EXPECT_LT(layout.fragments[1].position.y, layout.fragments[0].position.y);
    EXPECT_NEAR(layout.fragments[1].position.x, 0.0, kTolerance);
    EXPECT_EQ(layout.fragments[1].text, PvString(u"\u6587\u00A0\u5B57"));
}

// The ideographs of a line, each a run that the line may break after, are drawn as one text in each font, with the
// words and blanks beside them; so are those that a Unicode shape font lacks, in the font that lends them. Formats
// still part them, and a percent sign or a code that switches a decoration before them.
TEST_F(PvMTextLayoutTest, ALinesIdeographsInOneFontAreOneText)
{
    const PvGiTextStyle shapeStyle = styleWithOnlyA();
    const struct {
        const char* name;
        const PvGiTextStyle& style;
        std::u16string_view contents;
        std::vector<std::u16string_view> fragments;
    } kCases[] = {
        {"built-in font", m_style, u"\u4E2D\u6587\u5B57\u6587", {u"\u4E2D\u6587\u5B57\u6587"}},
        {"lent by an outline font", shapeStyle, u"A\u4E2D\u6587\u5B57A", {u"A", u"\u4E2D\u6587\u5B57", u"A"}},
        {"after a blank", m_style, u"\u4E2D\u6587 \u5B57", {u"\u4E2D\u6587 \u5B57"}},
        {"words between them", m_style, u"\u4E2D ab  cd\u6587", {u"\u4E2D ab  cd\u6587"}},
        {"in another colour", m_style, u"\u4E2D{\\C1;\u6587}\u5B57", {u"\u4E2D", u"\u6587", u"\u5B57"}},
        // No "%%" but those of the signs is a code: the characters stand as written.
        {"after percent signs", m_style, u"%%\u4E2D\u6587", {u"%%\u4E2D\u6587"}},
        {"after what is no underline code", m_style, u"%%uab \u4E2D cd %%k%%%%%123", {u"%%uab \u4E2D cd %%k%%%%%123"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto layout = pvMTextLayOut(c.contents, {.textHeight = 1.0}, c.style, m_context);
        ASSERT_EQ(layout.fragments.size(), c.fragments.size());
        for (std::size_t i = 0; i < c.fragments.size(); ++i) {
            EXPECT_EQ(layout.fragments[i].text, PvString(c.fragments[i])) << i;
            EXPECT_NEAR(layout.fragments[i].position.y, layout.fragments[0].position.y, kTolerance) << i;
        }
    }
    // Apart, the text after a colour starts where the pen leaves the text before it, measured whole: two percent
    // signs, which "%%%%" is for a single-line text.
    const auto parted = layOut(u"%%uab {\\C1;\u4E2D}", {.textHeight = 1.0});
    ASSERT_EQ(parted.fragments.size(), 2u);
    EXPECT_NEAR(parted.fragments[1].position.x, advance(u"%%%%") + advance(u"uab "), kTolerance);
}

// Characters that a Unicode shape font lacks are lent by an outline font; the blank too, which it lacks as well.
TEST_F(PvMTextLayoutTest, CharactersThatAUnicodeShapeFontLacksDrawInAnOutlineFont)
{
    const PvGiTextStyle style = styleWithOnlyA();
    const auto layout = pvMTextLayOut(u"A\u0416\u0416A A", {.textHeight = 1.0}, style, m_context);
    const struct {
        const char16_t* text;
        bool outline;
    } expected[] = {{u"A", false}, {u"\u0416\u0416", true}, {u"A", false}, {u" ", true}, {u"A", false}};
    ASSERT_EQ(layout.fragments.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(layout.fragments[i].text, PvString(expected[i].text)) << i;
        EXPECT_EQ(layout.fragments[i].format.font.has_value(), expected[i].outline) << i;
        if (expected[i].outline) {
            EXPECT_EQ(layout.fragments[i].format.font->typeface, PvString(u"Arial"));
        }
        // Without font services the outline font is not found here, so only the order is sure.
        if (i > 0) {
            EXPECT_GE(layout.fragments[i].position.x, layout.fragments[i - 1].position.x) << i;
        }
    }
    // The words stay apart only where the text has a blank.
    EXPECT_GT(layout.fragments[4].position.x, layout.fragments[2].position.x);
}

TEST_F(PvMTextLayoutTest, UnderlinesStopAtTheLastVisibleCharacterOfALine)
{
    const double word = advance(u"word ");
    const auto layout = layOut(u"\\Lword word  \\Pnext", {.textHeight = 1.0, .referenceWidth = 1.5 * word});
    ASSERT_EQ(layout.fragments.size(), 3u);
    // Each line's last word keeps its underline but not the blanks after it, which its text drops.
    EXPECT_EQ(layout.fragments[0].text, PvString(u"word"));
    EXPECT_TRUE(layout.fragments[0].format.underlined);
    EXPECT_EQ(layout.fragments[1].text, PvString(u"word"));
    EXPECT_TRUE(layout.fragments[1].format.underlined);
    EXPECT_TRUE(layout.fragments[2].format.underlined);

    // Blanks in a format of their own after the last word draw no underline.
    const auto apart = layOut(u"\\Lword\\l  \\Pnext", {.textHeight = 1.0});
    ASSERT_EQ(apart.fragments.size(), 3u);
    EXPECT_EQ(apart.fragments[1].text, PvString(u"  "));
    EXPECT_FALSE(apart.fragments[1].format.underlined);
}

TEST_F(PvMTextLayoutTest, DistributesTheCharactersOfEveryLineOverTheWidth)
{
    const auto layout = layOut(u"\\pxqd;ab cd", {.textHeight = 1.0, .referenceWidth = 10.0});
    ASSERT_EQ(layout.fragments.size(), 5u);
    EXPECT_NEAR(layout.fragments[0].position.x, 0.0, kTolerance);
    EXPECT_EQ(layout.fragments[4].text, PvString(u"d"));
    EXPECT_NEAR(layout.fragments[4].position.x + advance(u"d"), 10.0, kTolerance);
    // The gaps between the characters are alike.
    const double gap = layout.fragments[1].position.x - layout.fragments[0].position.x - advance(u"a");
    EXPECT_NEAR(layout.fragments[4].position.x - layout.fragments[3].position.x - advance(u"c"), gap, kTolerance);
}

TEST_F(PvMTextLayoutTest, TabsStopAtTheParagraphsStopsOrEveryFourHeights)
{
    const struct {
        const char16_t* contents;
        double referenceWidth;
        double x; // Of the text after the tab.
    } cases[] = {
        {u"a\tb", 0.0, 4.0},
        {u"\\pt3,7;a\tb\tc", 0.0, 3.0},
        // A hanging indent: the first tab stops at the left indent.
        {u"\\pxi-2,l3;a\tb", 0.0, 3.0},
        // A tab that would stop beyond the width at the start of a line is dropped.
        {u"\\pt30;\tb", 10.0, 0.0},
    };
    for (const auto& c : cases) {
        const auto layout = layOut(c.contents, {.textHeight = 1.0, .referenceWidth = c.referenceWidth});
        ASSERT_GE(layout.fragments.size(), 1u);
        const std::size_t after = layout.fragments.size() >= 2 ? 1 : 0;
        EXPECT_NEAR(layout.fragments[after].position.x, c.x, kTolerance) << PvString(c.contents).toUtf8();
    }
}

// A word whose format changes within it, and a tab with the word after it, wrap as a whole; a tab that goes on to
// the next line stops anew from its start, and is dropped there where its stop lies beyond the width.
TEST_F(PvMTextLayoutTest, AWordInSeveralFormatsOrAfterATabWrapsWhole)
{
    const double secondBaseline = -1.0 - 5.0 / 3.0;
    const struct {
        const char16_t* contents;
        double referenceWidth;
        const char16_t* lastText;
        double lastX;
    } cases[] = {
        {u"xx ab{\\C1;cd}ef", 5.0, u"ef", advance(u"abcd")},
        {u"xx a{\\H0.5x;b}{\\Lcdef}", 5.0, u"cdef", advance(u"a") + 0.5 * advance(u"b")},
        {u"a\tb\tc", 5.0, u"c", 4.0},
        {u"\\pxt3,30;a\tb\tc", 10.0, u"c", 3.0},
        {u"\\pt20;a\tb", 10.0, u"b", 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(PvString(c.contents).toUtf8());
        const auto layout = layOut(c.contents, {.textHeight = 1.0, .referenceWidth = c.referenceWidth});
        ASSERT_FALSE(layout.fragments.empty());
        EXPECT_LE(layout.width, c.referenceWidth);
        const PvMTextFragment& last = layout.fragments.back();
        EXPECT_EQ(last.text, PvString(c.lastText));
        EXPECT_NEAR(last.position.x, c.lastX, kTolerance);
        EXPECT_NEAR(last.position.y, secondBaseline, kTolerance);
        // The line before ends where the word began.
        EXPECT_NEAR(layout.fragments.front().position.y, -1.0, kTolerance);
    }
}

// A word in several formats that goes on to the next line opens it: too wide for that line as well, it goes on past
// the width there, whole, as a word in one format does.
TEST_F(PvMTextLayoutTest, AWordInSeveralFormatsTooWideForALineGoesOnWholeOnTheNext)
{
    const auto layout = layOut(u"{\\C1;a}{\\C2;b} {\\C1;xyz}{\\C2;xyz}{\\C3;xyz}{\\C4;xyz}",
                               {.textHeight = 1.0, .referenceWidth = 5.0});
    ASSERT_EQ(layout.fragments.size(), 7U);
    for (std::size_t i = 3; i < layout.fragments.size(); ++i) {
        EXPECT_EQ(layout.fragments[i].text, PvString(u"xyz")) << i;
        EXPECT_NEAR(layout.fragments[i].position.x, static_cast<double>(i - 3) * advance(u"xyz"), kTolerance) << i;
        EXPECT_NEAR(layout.fragments[i].position.y, -1.0 - 5.0 / 3.0, kTolerance) << i;
    }
}

TEST_F(PvMTextLayoutTest, JustifiesEveryLineButAParagraphsLast)
{
    const double word = advance(u"word ");
    const double width = 2.5 * word;
    const auto layout = layOut(u"\\pxqj;word word word", {.textHeight = 1.0, .referenceWidth = width});
    ASSERT_EQ(layout.fragments.size(), 3u);
    // The first line ends flush with the width; the last keeps its words together.
    EXPECT_NEAR(layout.fragments[1].position.x + advance(u"word"), width, kTolerance);
    EXPECT_NEAR(layout.fragments[2].position.x, 0.0, kTolerance);
}

// A justified line with nothing to spread its room between, as one word, or one character distributed, stands
// where the attachment puts a line that is not justified.
TEST_F(PvMTextLayoutTest, AJustifiedLineThatCannotSpreadStandsAsAnyOther)
{
    const double width = 1.5 * advance(u"alongword");
    const struct {
        const char16_t* alignment;
        const char16_t* contents;
    } cases[] = {
        // The first line holds one word and the blank after it; the second is the paragraph's last.
        {u"\\pxqj;", u"alongword b"},
        {u"\\pxqd;", u"x"},
    };
    for (const auto& c : cases) {
        for (const std::uint8_t attachment : {1, 2, 3}) {
            SCOPED_TRACE(PvString(c.alignment).toUtf8() + " " + std::to_string(attachment));
            const PvMTextLayoutSettings settings{.textHeight = 1.0, .referenceWidth = width, .attachment = attachment};
            const auto plain = layOut(c.contents, settings);
            const auto justified = layOut(PvString(c.alignment) + PvString(c.contents), settings);
            ASSERT_FALSE(plain.fragments.empty());
            ASSERT_EQ(justified.fragments.size(), plain.fragments.size());
            EXPECT_NEAR(justified.fragments.front().position.x, plain.fragments.front().position.x, kTolerance);
            EXPECT_NEAR(justified.fragments.back().position.x, plain.fragments.back().position.x, kTolerance);
        }
    }
}

// Each line of a paragraph stands in the text's box as its alignment says, at every attachment: the box is as wide as
// the reference width, or as the widest line where the text has none, and its left edge lies left of the location by
// none, half or all of its width as the attachment's column says. A line without an alignment of its own, or a
// justified one that cannot spread, as a paragraph's last, stands where the attachment puts it; one that spreads runs
// from edge to edge. Without a reference width nothing spreads. The expected places come from the ink of each line's
// text alone.
TEST_F(PvMTextLayoutTest, EachLineStandsInTheBoxAsItsParagraphsAlignmentSays)
{
    enum class Stands { ByAttachment, Left, Centre, Right, EdgeToEdge };
    constexpr double kHeight = 2.0;
    const struct {
        const char16_t* code;
        Stands stands;
        /// How a line that spreads stands: the last of a justified paragraph does not spread, a distributed one's does.
        bool lastSpreads = false;
    } alignments[] = {
        {u"", Stands::ByAttachment}, {u"\\pxql;", Stands::Left},       {u"\\pxqc;", Stands::Centre},
        {u"\\pxqr;", Stands::Right}, {u"\\pxqj;", Stands::EdgeToEdge}, {u"\\pxqd;", Stands::EdgeToEdge, true},
    };
    // A blank that ends a text reaches as far as its pen goes.
    const auto inkOf = [&](PvStringView text) { return drawn(m_style, text, kHeight); };
    const auto widthOf = [&](std::u16string_view line) {
        const Drawn ink = inkOf(line.substr(0, line.find_last_not_of(u' ') + 1));
        return ink.inkRight - ink.inkLeft;
    };
    // Wrapped at this width, the longer text runs on three lines, two of them in its first paragraph. A line that its
    // paragraph goes on after ends with its blank.
    const double width = 1.2 * widthOf(u"aa bb cc");
    const struct {
        const char16_t* contents;
        double referenceWidth;
        std::vector<std::u16string> lines;
    } texts[] = {
        {u"aa bb", 0.0, {u"aa bb"}},
        {u"aa bb cc dd ee\\Pgg", 0.0, {u"aa bb cc dd ee", u"gg"}},
        {u"aa bb", width, {u"aa bb"}},
        {u"aa bb cc dd ee\\Pgg", width, {u"aa bb cc ", u"dd ee", u"gg"}},
    };
    for (const auto& text : texts) {
        double widest = 0.0;
        for (const std::u16string& line : text.lines)
            widest = std::max(widest, widthOf(line));
        const double boxWidth = text.referenceWidth > 0 ? text.referenceWidth : widest;
        for (const auto& alignment : alignments) {
            for (std::uint8_t attachment = 1; attachment <= 9; ++attachment) {
                const std::u16string contents = std::u16string(alignment.code) + text.contents;
                SCOPED_TRACE(PvString(contents).toUtf8() + " width " + std::to_string(text.referenceWidth) +
                             " attachment " + std::to_string(attachment));
                const auto layout = layOut(
                    contents, {.textHeight = kHeight, .referenceWidth = text.referenceWidth, .attachment = attachment});
                const int column = (attachment - 1) % 3;
                const double boxLeft = -boxWidth / 2 * column;
                ASSERT_EQ(layout.columns.size(), 1u);
                EXPECT_NEAR(layout.columns[0].left, boxLeft, kTolerance);
                EXPECT_NEAR(layout.columns[0].width, boxWidth, kTolerance);
                EXPECT_NEAR(layout.width, widest, kTolerance);

                // The lines as the layout ends them, each from the ink of its first fragment to that of its last.
                std::vector<std::pair<double, double>> spans;
                bool opens = true;
                for (const PvMTextFragment& fragment : layout.fragments) {
                    const bool blank = std::ranges::all_of(fragment.text.view(), [](char16_t c) { return c == u' '; });
                    if (!blank) {
                        const std::u16string_view shown = fragment.text.view();
                        const Drawn ink = inkOf(shown.substr(0, shown.find_last_not_of(u' ') + 1));
                        if (opens)
                            spans.push_back({fragment.position.x + ink.inkLeft, 0.0});
                        spans.back().second = fragment.position.x + ink.inkRight;
                        opens = false;
                    }
                    opens = opens || fragment.endsLine;
                }
                ASSERT_EQ(spans.size(), text.lines.size());
                for (std::size_t i = 0; i < spans.size(); ++i) {
                    SCOPED_TRACE("line " + std::to_string(i));
                    const bool lastOfParagraph = !text.lines[i].ends_with(u' ');
                    const bool spreads = alignment.stands == Stands::EdgeToEdge && text.referenceWidth > 0 &&
                                         (alignment.lastSpreads || !lastOfParagraph);
                    const double lineWidth = widthOf(text.lines[i]);
                    Stands stands = alignment.stands;
                    if (stands == Stands::EdgeToEdge && !spreads)
                        stands = Stands::ByAttachment;
                    if (stands == Stands::ByAttachment)
                        stands = column == 0 ? Stands::Left : column == 1 ? Stands::Centre : Stands::Right;
                    const double left = stands == Stands::Centre  ? boxLeft + (boxWidth - lineWidth) / 2
                                        : stands == Stands::Right ? boxLeft + boxWidth - lineWidth
                                                                  : boxLeft;
                    const double right = stands == Stands::EdgeToEdge ? boxLeft + boxWidth : left + lineWidth;
                    EXPECT_NEAR(spans[i].first, left, kTolerance);
                    EXPECT_NEAR(spans[i].second, right, kTolerance);
                }
            }
        }
    }
}

TEST_F(PvMTextLayoutTest, AttachesTheTextByTheChosenPoint)
{
    const double height = 2.0;
    PvGiTextStyle style = m_style;
    style.setTextSize(height);
    // A line is as deep as its lowest ink: "text" has none below the baseline, "gyp" has its descenders.
    const double descent = -m_context.textExtentsBox(style, u"gyp", PvGiTextFlags(PvGiTextFlag::Measuring)).min.y;
    ASSERT_GT(descent, 0.0);
    const struct {
        const char16_t* text;
        std::uint8_t attachment;
        double depth;
    } cases[] = {
        {u"text", 1, height}, {u"text", 2, height}, {u"text", 3, height},          {u"text", 4, height},
        {u"text", 5, height}, {u"text", 9, height}, {u"gyp", 4, height + descent}, {u"gyp", 8, height + descent},
    };
    for (const auto& c : cases) {
        const double width = 2.0 * advance(c.text);
        const int column = (c.attachment - 1) % 3;
        const int row = (c.attachment - 1) / 3;
        const auto layout = layOut(c.text, {.textHeight = height, .attachment = c.attachment});
        ASSERT_EQ(layout.fragments.size(), 1u);
        EXPECT_NEAR(layout.fragments[0].position.x, -width / 2 * column, kTolerance) << int(c.attachment);
        EXPECT_NEAR(layout.fragments[0].position.y, c.depth / 2 * row - height, kTolerance) << int(c.attachment);
        EXPECT_NEAR(layout.height, c.depth, kTolerance) << int(c.attachment);
        EXPECT_NEAR(layout.firstLineHeight, height, kTolerance) << int(c.attachment);
        EXPECT_NEAR(layout.firstLineDescent, c.depth - height, kTolerance) << int(c.attachment);
    }
}

// An attachment outside the grid, as a file may hold, places the text, its lines and its box, as the top left does:
// the box holds the lines.
TEST_F(PvMTextLayoutTest, AnAttachmentOutsideTheGridPlacesTheTextAsTheTopLeftDoes)
{
    const PvMTextLayoutSettings topLeft{.textHeight = 2.0, .referenceWidth = 0.0, .attachment = 1};
    const PvMTextLayout expected = layOut(u"ab cd\\Pefg", topLeft);
    for (const std::uint8_t attachment : {0, 10, 255}) {
        SCOPED_TRACE(int(attachment));
        PvMTextLayoutSettings settings = topLeft;
        settings.attachment = attachment;
        const PvMTextLayout layout = layOut(u"ab cd\\Pefg", settings);
        ASSERT_EQ(layout.fragments.size(), expected.fragments.size());
        for (std::size_t i = 0; i < layout.fragments.size(); ++i) {
            EXPECT_NEAR(layout.fragments[i].position.x, expected.fragments[i].position.x, kTolerance);
            EXPECT_NEAR(layout.fragments[i].position.y, expected.fragments[i].position.y, kTolerance);
        }
        ASSERT_EQ(layout.columns.size(), 1u);
        EXPECT_NEAR(layout.columns[0].left, expected.columns[0].left, kTolerance);
        EXPECT_NEAR(layout.columns[0].top, expected.columns[0].top, kTolerance);
    }
}

// A line stands at the location by its ink, not by its glyphs' cells: an outline font's bearings, and a shape font's
// pen-up moves, lie outside it.
TEST_F(PvMTextLayoutTest, AttachesEachLineByItsInk)
{
    const std::optional<PvGiTextStyle> face = outlineStyle();
    if (!face)
        GTEST_SKIP() << "Liberation Sans is not installed";
    const double height = 2.0;
    const PvGiTextStyle& outline = *face;
    const PvGiTextStyle shapes = westAndEastShapes(m_style);

    // The ink of a fragment's characters without their trailing blanks: an outline font's glyph boxes, what a shape
    // font draws.
    const auto inkOf = [&](const PvMTextFragment& fragment, const PvGiTextStyle& base) {
        const PvGiTextStyle style = pvMTextFragmentStyle(base, fragment.format, nullptr);
        const PvStringView text = fragment.text;
        std::size_t end = text.size();
        while (end > 0 && text[end - 1] == u' ')
            --end;
        const PvGiTextFlags flags = style.isShxFont() ? PvGiTextFlags() : PvGiTextFlags(PvGiTextFlag::Measuring);
        const PvGiTextExtents box = m_context.textExtentsBox(style, text.substr(0, end), flags);
        return std::pair{fragment.position.x + box.min.x, fragment.position.x + box.max.x};
    };
    const struct {
        PvStringView contents;
        const PvGiTextStyle& style;
        double bearing; ///< At least this far between a line's start and its ink, in text heights.
    } texts[] = {
        // Lines that begin and end with glyphs of wide bearings; the blanks after the last are not ink.
        {u"MR\\P3M   \\PR3", outline, 0.03},
        {u"W\\PE", shapes, 0.4},
    };
    for (const auto& text : texts) {
        for (const std::uint8_t attachment : {1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << PvString(text.contents).toUtf8() << " " << int(attachment));
            const PvMTextLayout layout =
                pvMTextLayOut(text.contents, {.textHeight = height, .attachment = attachment}, text.style, m_context);
            ASSERT_GE(layout.fragments.size(), 2u);
            double widest = 0.0;
            for (const PvMTextFragment& fragment : layout.fragments) {
                const auto [left, right] = inkOf(fragment, text.style);
                widest = std::max(widest, right - left);
                const double at = attachment == 1 ? left : attachment == 2 ? (left + right) / 2 : right;
                EXPECT_NEAR(at, 0.0, 1e-9) << fragment.text.toUtf8();
                if (attachment == 1) {
                    EXPECT_GT(std::abs(fragment.position.x), text.bearing * height) << fragment.text.toUtf8();
                }
            }
            EXPECT_NEAR(layout.width, widest, 1e-9);
        }
    }

    // An outline glyph that reaches left of its start hangs there: the line starts at the location.
    const PvMTextLayout hanging = pvMTextLayOut(u"jot", {.textHeight = height, .attachment = 1}, outline, m_context);
    ASSERT_EQ(hanging.fragments.size(), 1u);
    EXPECT_NEAR(hanging.fragments[0].position.x, 0.0, 1e-9);
    EXPECT_LT(inkOf(hanging.fragments[0], outline).first, 0.0);
}

/// Lines in an outline font and in a shape font whose glyphs' ink lies away from their pens, two text heights high.
class PvMTextInkTest : public PvMTextLayoutTest
{
protected:
    void SetUp() override
    {
        std::optional<PvGiTextStyle> face = outlineStyle();
        if (!face)
            GTEST_SKIP() << "Liberation Sans is not installed";
        m_outline = std::move(*face);
    }

    static constexpr double kHeight = 2.0;
    PvGiTextStyle m_outline;
    const PvGiTextStyle m_shapes = westAndEastShapes(m_style);
};

// A run in a format of its own, or a stack, stands by its ink within the line: after a tab its ink begins at the
// stop, and ink that begins left of its start makes room for itself after it. Outline and shape fonts alike; the
// expected places come from the extents of each text alone.
TEST_F(PvMTextInkTest, PartsOfALineStandByTheirInk)
{
    const double stop = 4 * kHeight; // The first tab stop, from the paragraph's left.
    const struct {
        const char* name;
        const PvGiTextStyle& style;
        std::u16string first;   ///< Before the tab, or the run before the one in a colour.
        std::u16string hanging; ///< Its ink begins left of its start.
        std::u16string last;
        std::u16string reaching; ///< Its ink ends right of where its pen does.
    } kFonts[] = {{"outline", m_outline, u"M", u"j", u"x", u"f"}, {"shapes", m_shapes, u"W", u"W", u"E", u"R"}};
    for (const auto& font : kFonts) {
        SCOPED_TRACE(font.name);
        const auto layOutIn = [&](std::u16string_view contents) {
            return pvMTextLayOut(contents, {.textHeight = kHeight}, font.style, m_context);
        };
        // The ink after a tab begins at its stop, whatever the ink of the first run moves the line by.
        const PvMTextLayout tabbed = layOutIn(font.first + u"\t" + font.last);
        ASSERT_EQ(tabbed.fragments.size(), 2u);
        const PvMTextFragment& afterTab = tabbed.fragments[1];
        EXPECT_NEAR(afterTab.position.x + drawn(font.style, font.last, kHeight).inkLeft, stop, kTolerance);
        EXPECT_NEAR(tabbed.width,
                    afterTab.position.x + drawn(font.style, font.last, kHeight).inkRight -
                        (tabbed.fragments[0].position.x + drawn(font.style, font.first, kHeight).inkLeft),
                    kTolerance);

        // A run whose ink hangs left of its start stays where the pen leaves the run before it; the run after it
        // moves right by what hangs.
        const Drawn before = drawn(font.style, font.last, kHeight);
        const Drawn hanging = drawn(font.style, font.hanging, kHeight);
        ASSERT_LT(hanging.inkLeft, 0.0);
        const PvMTextLayout coloured = layOutIn(font.last + u"{\\C1;" + font.hanging + u"}" + font.last);
        ASSERT_EQ(coloured.fragments.size(), 3u);
        const double x0 = coloured.fragments[0].position.x;
        EXPECT_NEAR(coloured.fragments[1].position.x - x0, before.advance, kTolerance);
        EXPECT_NEAR(coloured.fragments[2].position.x - x0, before.advance + hanging.advance - hanging.inkLeft,
                    kTolerance);

        // A run whose ink reaches right of where its pen ends leaves the run after it room for that ink.
        const Drawn reaching = drawn(font.style, font.reaching, kHeight);
        ASSERT_GT(reaching.inkRight, reaching.advance + kTolerance);
        const PvMTextLayout reached = layOutIn(u"{\\C1;" + font.reaching + u"}" + font.last);
        ASSERT_EQ(reached.fragments.size(), 2u);
        EXPECT_NEAR(reached.fragments[1].position.x - reached.fragments[0].position.x, reaching.inkRight, kTolerance);
    }

    // A slanted run in an outline font has no leading, though its ink hangs left: the run after it follows the pen.
    const PvMTextLayout slanted = pvMTextLayOut(u"x{\\Q15;j}x", {.textHeight = kHeight}, m_outline, m_context);
    ASSERT_EQ(slanted.fragments.size(), 3u);
    EXPECT_NEAR(slanted.fragments[2].position.x - slanted.fragments[1].position.x,
                drawn(m_outline, u"j", kHeight).advance, kTolerance);
}

// A stack's parts start at their ink, each centred on the wider one, and the stack stands by its leftmost: a line
// that begins with one is placed as one that begins with a glyph.
TEST_F(PvMTextInkTest, AStackStandsByItsInk)
{
    const struct {
        const char* name;
        const PvGiTextStyle& style;
        std::u16string upper;
        std::u16string lower;
    } kCases[] = {{"outline", m_outline, u"1", u"22"}, {"shapes", m_shapes, u"W", u"EE"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const PvMTextLayout layout =
            pvMTextLayOut(u"\\S" + c.upper + u"/" + c.lower + u";", {.textHeight = kHeight}, c.style, m_context);
        ASSERT_EQ(layout.fragments.size(), 2u);
        const Drawn upper = drawn(c.style, c.upper, kHeight);
        const Drawn lower = drawn(c.style, c.lower, kHeight);
        const double leading = std::min(upper.inkLeft, lower.inkLeft);
        // A shape font's stack stands by its ink wherever it lies; an outline font's ink that hangs left stays.
        const double start = c.style.isShxFont() || leading >= 0 ? -leading : 0.0;
        const double wider = std::max(upper.inkRight - upper.inkLeft, lower.inkRight - lower.inkLeft);
        const auto partAt = [&](const Drawn& part) {
            return start + wider / 2 - (part.inkRight - part.inkLeft) / 2 - part.inkLeft;
        };
        EXPECT_NEAR(layout.fragments[0].position.x, partAt(upper), kTolerance);
        EXPECT_NEAR(layout.fragments[1].position.x, partAt(lower), kTolerance);
    }
}

// A word that blanks end fits on a line when its ink does: what its glyphs' bearings leave beside them counts no more
// than the blanks do.
TEST_F(PvMTextInkTest, AWordFitsALineByItsInk)
{
    const struct {
        const char* name;
        const PvGiTextStyle& style;
        std::u16string first;
        std::u16string word; ///< Its ink is narrower than its advance.
        std::u16string last;
    } kCases[] = {{"outline", m_outline, u"a", u"MM", u"x"}, {"shapes", m_shapes, u"E", u"E", u"E"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const Drawn word = drawn(c.style, c.word, kHeight);
        const double inkWidth = word.inkRight - word.inkLeft;
        ASSERT_LT(inkWidth, word.advance);
        // Wide enough for the word's ink after the first, not for its advance.
        const double width = drawn(c.style, c.first + u" ", kHeight).advance + (inkWidth + word.advance) / 2;
        const PvMTextLayout layout =
            pvMTextLayOut(c.first + u" " + c.word + u" " + c.last, {.textHeight = kHeight, .referenceWidth = width},
                          c.style, m_context);
        ASSERT_EQ(layout.fragments.size(), 2u);
        EXPECT_EQ(layout.fragments[0].text, PvString(c.first + u" " + c.word + u" "));
        EXPECT_NEAR(layout.fragments[1].position.y, layout.fragments[0].position.y - 5.0 / 3.0 * kHeight, kTolerance);
    }
}

// A text kept for older versions breaks its lines where a word's ink, less how far right of its start the ink begins,
// would reach the width: the pen's end after the word counts no more than its blanks do.
TEST_F(PvMTextInkTest, AFlattenedTextWrapsByItsInk)
{
    const struct {
        const char* name;
        const PvGiTextStyle& style;
        std::u16string first;
        std::u16string word; ///< Its ink, less its leading, is narrower than its advance.
        std::u16string last;
    } kCases[] = {{"outline", m_outline, u"a", u"MM", u"x"}, {"shapes", m_shapes, u"E", u"E", u"E"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const Drawn word = drawn(c.style, c.word, kHeight);
        const double leading = c.style.isShxFont() || word.inkLeft >= 0 ? word.inkLeft : 0.0;
        const double needs = word.inkRight - word.inkLeft - leading;
        ASSERT_LT(needs, word.advance);
        // Wide enough for the word after the first by its ink, not by its advance.
        const double width = drawn(c.style, c.first + u" ", kHeight).advance + (needs + word.advance) / 2;
        const auto flatten = [&](const std::u16string& contents) {
            return pvMTextFlatten(contents, {.textHeight = kHeight, .referenceWidth = width}, c.style, m_context);
        };
        EXPECT_EQ(flatten(c.first + u" " + c.word), PvString(c.first + u" " + c.word));
        EXPECT_EQ(flatten(c.first + u" " + c.word + u" " + c.last),
                  PvString(c.first + u" " + c.word + u"\\P" + c.last));
    }

    // A slanted word in an outline font needs the room of its upright ink, which begins at its start.
    PvGiTextStyle slanted = m_outline;
    slanted.setObliquingAngle(15 * std::numbers::pi / 180);
    const double upright = drawn(m_outline, u"MM", kHeight).inkRight;
    const double leaning = drawn(slanted, u"MM", kHeight).inkRight;
    ASSERT_GT(leaning, upright + kTolerance);
    const double width = drawn(m_outline, u"a ", kHeight).advance + (upright + leaning) / 2;
    EXPECT_EQ(pvMTextFlatten(u"a {\\Q15;MM}", {.textHeight = kHeight, .referenceWidth = width}, m_outline, m_context),
              PvString(u"a {\\Q15;MM}"));
}

/// A Unicode shape font of four units to the height: "E" as in `westAndEastShapes`, and an ideographic space that
/// moves the pen eight units east and draws nothing.
PvGiTextStyle shapesWithIdeographicSpace(const PvGiTextStyle& base)
{
    const PvSmartPtr<PvShxFont> font = pvCreate<PvShxFont>();
    const std::uint8_t table[] = {'E', 0, 0, 0, 0, 0, 0x00, 0x30, 9, 0, 0, 0};
    const std::uint8_t data[] = {
        'E', 0, 0x02, 0x20, 0x01, 0x40, 0x02, 0x20, 0x00, // Up 2 east, down 4 east, up 2 east.
        'I', 0, 0x02, 0x80, 0x00,                         // Up 8 east.
    };
    font->initFromTable(table, 2, data, 4.0, 0.0, 0, PvFont::Flag::Unicode);
    PvGiTextStyle style = base;
    style.setLoadedFont(font);
    style.setFontsLoaded(true);
    style.setShxFont(true);
    return style;
}

// An ideographic space draws nothing: a shape font's that ends a run counts in the line's width as far as its pen
// goes, an outline font's that begins a run ends the run's box at its start, and begins the run's ink there, as a
// no-break space at a run's start does. The expected places come from the extents of each text alone.
TEST_F(PvMTextInkTest, IdeographicAndNoBreakSpacesAtARunsEnds)
{
    const PvGiTextStyle shapes = shapesWithIdeographicSpace(m_style);
    const std::u16string space = u"\u3000";
    const std::u16string noBreak = u"\u00A0";
    const auto layOutIn = [&](const PvGiTextStyle& style, const std::u16string& contents) {
        return pvMTextLayOut(contents, {.textHeight = kHeight}, style, m_context);
    };

    {
        SCOPED_TRACE("shape font, ideographic space last");
        const Drawn e = drawn(shapes, u"E", kHeight);
        const PvMTextLayout layout = layOutIn(shapes, u"E" + space);
        ASSERT_EQ(layout.fragments.size(), 1u);
        EXPECT_NEAR(layout.fragments[0].position.x, -e.inkLeft, kTolerance);
        EXPECT_NEAR(layout.width, e.advance + drawn(shapes, space, kHeight).advance - e.inkLeft, kTolerance);
    }
    const Drawn m = drawn(m_outline, u"M", kHeight);
    {
        SCOPED_TRACE("outline font, ideographic space first in a line");
        const PvMTextLayout layout = layOutIn(m_outline, space + noBreak + u"x{\\C1;M}");
        ASSERT_EQ(layout.fragments.size(), 2u);
        EXPECT_NEAR(layout.fragments[0].position.x, 0.0, kTolerance);
        EXPECT_NEAR(layout.width, layout.fragments[1].position.x + m.inkRight, kTolerance);
    }
    {
        SCOPED_TRACE("outline font, ideographic space first in a run that ends a line");
        const PvMTextLayout layout = layOutIn(m_outline, u"M{\\C1;" + space + noBreak + u"x}");
        ASSERT_EQ(layout.fragments.size(), 2u);
        EXPECT_NEAR(layout.width, layout.fragments[1].position.x - (layout.fragments[0].position.x + m.inkLeft),
                    kTolerance);
    }
    const PvGiTextStyle* const kStyles[] = {&m_outline, &m_shapes};
    for (const PvGiTextStyle* style : kStyles) {
        SCOPED_TRACE(style->isShxFont() ? "shape font, no-break space first" : "outline font, no-break space first");
        const PvMTextLayout layout = layOutIn(*style, noBreak + u"W");
        ASSERT_EQ(layout.fragments.size(), 1u);
        EXPECT_NEAR(layout.fragments[0].position.x, 0.0, kTolerance);
    }
}

// A slanted run in an outline font is measured upright: the line ends where its upright ink does, and only a
// decoration's lean, the slant's tangent times the text height, widens its advance.
TEST_F(PvMTextInkTest, ASlantedOutlineRunIsMeasuredUpright)
{
    const double slant = 15 * std::numbers::pi / 180;
    const Drawn m = drawn(m_outline, u"M", kHeight);
    const Drawn x = drawn(m_outline, u"x", kHeight);
    const auto layOut = [&](std::u16string_view contents) {
        return pvMTextLayOut(contents, {.textHeight = kHeight}, m_outline, m_context);
    };

    const PvMTextLayout last = layOut(u"x{\\Q15;M}");
    ASSERT_EQ(last.fragments.size(), 2u);
    EXPECT_NEAR(last.width, last.fragments[1].position.x + m.inkRight - (last.fragments[0].position.x + x.inkLeft),
                kTolerance);

    const struct {
        std::u16string_view contents;
        double overhang;
    } kCases[] = {
        {u"{\\Q15;M}x", 0.0},
        {u"{\\Q15;\\LM}x", std::tan(slant) * kHeight},
        {u"{\\Q15;\\OM}x", std::tan(slant) * kHeight},
        {u"{\\Q15;\\KM}x", std::tan(slant) * kHeight},
        {u"{\\Q-15;\\LM}x", std::tan(slant) * kHeight},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(PvString(c.contents).toUtf8());
        const PvMTextLayout layout = layOut(c.contents);
        ASSERT_EQ(layout.fragments.size(), 2u);
        EXPECT_NEAR(layout.fragments[1].position.x - layout.fragments[0].position.x,
                    std::max(m.advance, m.inkRight) + c.overhang, kTolerance);
    }
}

// A degree sign, or an accent, stands wholly above a third of the height: reaching above the text height, it raises
// its line no higher than that; a capital with an accent, which stands on the baseline, raises it as high as it
// reaches.
TEST_F(PvMTextInkTest, MarksAboveTheCharactersRaiseTheLineNoHigherThanTheTextHeight)
{
    const auto topOf = [&](std::u16string_view text) {
        PvGiTextStyle style = m_outline;
        style.setTextSize(kHeight);
        return m_context.textExtentsBox(style, text, PvGiTextFlags(PvGiTextFlag::Measuring)).max.y;
    };
    const double degreeTop = topOf(u"\u00B0");
    const double capitalTop = topOf(u"\u00C9");
    ASSERT_GT(degreeTop, kHeight);
    ASSERT_GT(capitalTop, kHeight);
    const struct {
        std::u16string_view contents;
        double firstLineHeight;
    } kCases[] = {
        {u"\u00B0", kHeight},
        {u"x{\\C1;\u00B0}", kHeight},
        {u"\u00C9", capitalTop},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(PvString(c.contents).toUtf8());
        const PvMTextLayout layout = pvMTextLayOut(c.contents, {.textHeight = kHeight}, m_outline, m_context);
        EXPECT_NEAR(layout.firstLineHeight, c.firstLineHeight, kTolerance);
    }
}

TEST_F(PvMTextLayoutTest, TheFirstLineIsMeasuredOnItsOwn)
{
    const auto layout = layOut(u"gyp\\Ptext", {.textHeight = 1.0});
    PvGiTextStyle style = m_style;
    style.setTextSize(1.0);
    const double descent = -m_context.textExtentsBox(style, u"gyp", PvGiTextFlags(PvGiTextFlag::Measuring)).min.y;
    EXPECT_NEAR(layout.firstLineHeight, 1.0, kTolerance);
    EXPECT_NEAR(layout.firstLineDescent, descent, kTolerance);
    EXPECT_NEAR(layout.height, 1.0 + 5.0 / 3.0, kTolerance);
}

TEST_F(PvMTextLayoutTest, OverlinesAndUnderlinesTakeRoomInTheLine)
{
    const struct {
        const char16_t* contents;
        double baseline;
        double height;
    } cases[] = {
        {u"word", -1.0, 1.0},
        {u"\\Oword", -1.2, 1.2},
        // The stroke font underlines a fifth of the height below the baseline.
        {u"\\Lword", -1.0, 1.2},
    };
    for (const auto& c : cases) {
        const auto layout = layOut(c.contents, {.textHeight = 1.0});
        ASSERT_EQ(layout.fragments.size(), 1u);
        EXPECT_NEAR(layout.fragments[0].position.y, c.baseline, kTolerance) << PvString(c.contents).toUtf8();
        EXPECT_NEAR(layout.height, c.height, kTolerance) << PvString(c.contents).toUtf8();
    }
}

TEST_F(PvMTextLayoutTest, StacksAFractionOverItsBar)
{
    const auto layout = layOut(u"\\S1/2;", {.textHeight = 1.0});
    ASSERT_EQ(layout.fragments.size(), 2u);
    EXPECT_GT(layout.fragments[0].position.y, layout.fragments[1].position.y);
    ASSERT_TRUE(layout.fragments[1].bar);
    EXPECT_GT(layout.fragments[0].position.y, layout.fragments[1].bar->first.y);
    EXPECT_LT(layout.fragments[1].position.y, layout.fragments[1].bar->first.y);
}

} // namespace

namespace {

/// The shortest of three layouts of the contents, in seconds.
double shortestLayoutTime(const std::function<void()>& layOut)
{
    double shortest = std::numeric_limits<double>::infinity();
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        layOut();
        shortest = std::min(shortest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return shortest;
}

} // namespace

// A line that never wraps joins its words into one text: laying it out takes time in proportion to its length, where
// the text joined so far was searched again for each word, which took the square of it (six seconds for 400,000
// characters). Eight times the words take at most three times the factor of eight, which leaves room for a loaded
// machine and none for the square, sixty-four. The time per character stays within a fifth from lines of 25,000 to
// lines of 800,000 characters; both lines are long, so that a loaded machine stretches their times less, in proportion,
// than it does the few milliseconds of a short line.
TEST_F(PvMTextLayoutTest, ALongLineTakesTimeInProportionToItsLength)
{
    constexpr int kWords = 40'000;
    constexpr double kMostRatio = 24.0;
    const auto lineOf = [](int words) {
        std::u16string text;
        for (int word = 0; word < words; ++word)
            text += u"word ";
        return text;
    };
    const std::u16string shorter = lineOf(kWords);
    const std::u16string longer = lineOf(8 * kWords);
    const double shorterTime = shortestLayoutTime([&] { layOut(shorter, {.textHeight = 1.0}); });
    const double longerTime = shortestLayoutTime([&] { layOut(longer, {.textHeight = 1.0}); });
    EXPECT_LT(longerTime, kMostRatio * shorterTime) << shorterTime << " s, then " << longerTime << " s";
}

// A wrapped text in a shape font draws the ink of a word apart only where the box of its pen's way, which holds the
// ink, leaves open whether the word fits: not for each word of a paragraph, which costs as much again as its layout.
TEST_F(PvMTextInkTest, AWrappedTextInAShapeFontDrawsTheInkOfFewWordsApart)
{
    /// Counts the measures of ink alone, without the pen's way.
    class CountingContext final : public PvGiDefaultContext
    {
    public:
        PvGiTextExtents textExtentsBox(const PvGiTextStyle& style, PvStringView text, PvGiTextFlags flags) override
        {
            inkMeasures += flags.has(PvGiTextFlag::Measuring) ? 0 : 1;
            return PvGiDefaultContext::textExtentsBox(style, text, flags);
        }
        int inkMeasures = 0;
    };
    constexpr int kWords = 200;
    std::u16string words;
    for (int word = 0; word < kWords; ++word)
        words += u"EE ";
    CountingContext counting;
    const PvMTextLayout layout =
        pvMTextLayOut(words, {.textHeight = kHeight, .referenceWidth = 100 * kHeight}, m_shapes, counting);
    ASSERT_GT(layout.fragments.size(), 5u);
    // Those at the ends of each line, and those by its end that may or may not fit on it.
    EXPECT_LE(counting.inkMeasures, 4 * int(layout.fragments.size())) << layout.fragments.size() << " lines";
    EXPECT_LT(counting.inkMeasures, kWords / 2);
}
