#include "platform/PvPlatformUnicode.h"

#include <gtest/gtest.h>

/// What a drawing names (a font, a path, a layer) reaches the terminal only as letters that it shows.
TEST(PvPlatformUnicode, ReadsUtf8AndTakesABrokenByteAsTheCharacterOfItsNumber)
{
    const struct {
        std::string_view bytes;
        std::u16string_view text;
    } cases[] = {
        {"", u""},
        {"plain ASCII of more than a word", u"plain ASCII of more than a word"},
        {"a\xC3\xA9z", u"a\u00E9z"},
        {"\xE2\x82\xAC 12", u"\u20AC 12"},
        {"\xF0\x9F\x98\x80!", u"\U0001F600!"},
        {"x\xFFy", u"x\u00FFy"},
        {"cut \xC3", u"cut \u00C3"},
        {"\xC3\xA9\xC3\xA9"
         "ab\xC3\xA9",
         u"\u00E9\u00E9ab\u00E9"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(pvUtf16FromUtf8(bytes), text) << bytes;
}

TEST(PvPlatformUnicode, TerminalTextShowsControlCharactersAsEscapes)
{
    const struct {
        std::string_view bytes;
        std::string_view shown;
    } kCases[] = {
        {"romans.shx", "romans.shx"},
        {"F\xC3\xA6llesrum \xD0\x96", "F\xC3\xA6llesrum \xD0\x96"},
        {"line one\nline two\tend", "line one\nline two\tend"},
        // Clearing the screen, setting the window's title, ringing the bell, going back to the line's start.
        {"\x1B[2J", "\\x1B[2J"},
        {"\x1B]0;owned\x07", "\\x1B]0;owned\\x07"},
        {"a\rb\x7F", "a\\x0Db\\x7F"},
        {std::string_view("nul\0", 4), "nul\\x00"},
        // The C1 controls as UTF-8, whose CSI some terminals obey as they do ESC [.
        {"\xC2\x9B[2J", "\\u009B[2J"},
        {"\xC2\xA0", "\xC2\xA0"},
        // Bytes that are no UTF-8: a lone C1 byte, a cut sequence, an overlong slash.
        {"\x9B[2J", "\\x9B[2J"},
        {"\xE2\x82", "\\xE2\\x82"},
        {"\xC0\xAF", "\\xC0\\xAF"},
        // U+28421 as the two halves of its UTF-16 pair, three bytes each, and as UTF-8; a lone half.
        {"\xED\xA1\xA1\xED\xB0\xA1", "\\xED\\xA1\\xA1\\xED\\xB0\\xA1"},
        {"\xF0\xA8\x90\xA1", "\xF0\xA8\x90\xA1"},
        {"a\xED\xBF\xBF"
         "b",
         "a\\xED\\xBF\\xBFb"},
    };
    for (const auto& [bytes, shown] : kCases)
        EXPECT_EQ(pvTerminalText(bytes), shown) << shown;
}

/// A file's name, whatever its bytes, comes back from its text exactly, and names that differ stay different texts:
/// UTF-8 reads as its characters, and every other byte as a character of its own.
TEST(PvPlatformUnicode, ANativeNameComesBackFromItsTextExactly)
{
    const struct {
        std::string_view name;
        std::u16string_view text;
    } kCases[] = {
        {"plan.dwg", u"plan.dwg"},
        {"Pl\xC3\xA4ne \xF0\x9F\x98\x80", u"Pläne \U0001F600"},
        // Latin-1, a cut sequence, a surrogate half written as three bytes, bytes that start nothing.
        {"plan\xE9", u"plan\xDCE9"},
        {"\xE2\x82", u"\xDCE2\xDC82"},
        {"\xED\xB2\x80", u"\xDCED\xDCB2\xDC80"},
        {"\xFF\xFE\x80", u"\xDCFF\xDCFE\xDC80"},
    };
    for (const auto& test : kCases) {
        SCOPED_TRACE(std::string(test.name));
        EXPECT_EQ(pvTextOfNativeName(test.name), test.text);
        EXPECT_EQ(pvNativeName(test.text), test.name);
    }
    // A pair whose second half is one of the stand-ins is a character, not a byte.
    EXPECT_EQ(pvNativeName(u"\U00010C80"), "\xF0\x90\xB2\x80");
}
