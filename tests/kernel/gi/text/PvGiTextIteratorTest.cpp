#include "kernel/gi/text/PvGiTextIterator.h"

#include "kernel/gi/fonts/PvStrokeFont.h"
#include "kernel/gi/fonts/shx/PvShxBigFont.h"
#include "kernel/gi/fonts/shx/PvShxFont.h"
#include "tests/kernel/gi/fonts/ShxFontFiles.h"

#include <gtest/gtest.h>

namespace {

using Flag = PvFont::Flag;

std::vector<char32_t> codesOf(PvStringView text, const PvFont* font = nullptr, const PvFont* bigFont = nullptr,
                              PvCodePageIndex codePage = PvCodePageIndex::Undefined)
{
    std::vector<char32_t> codes;
    PvGiTextIterator characters(text, false, font, bigFont, codePage);
    while (const auto character = characters.next())
        codes.push_back(character->code);
    return codes;
}

TEST(TextIterator, SignsSitWhereTheFontKeepsThem)
{
    struct Case {
        PvFlags<Flag> flags;
        PvGiTextIterator::Signs signs;
    };
    const Case cases[] = {
        {{}, {256, 257, 258}},
        {Flag::Version11, {256, 257, 258}},
        {Flag::GdtSymbols, {126, 96, 110}},
        {PvFlags<Flag>(Flag::Version10) | Flag::HasShapes127And248, {248, 241, 237}},
        {Flag::Version10, {127, 128, 129}},
        {Flag::TrueType, {176, 177, 216}},
        {Flag::Unicode, {176, 177, 8709}},
        {Flag::SymbolsAt200, {94, 200, 201}},
        {Flag::PlusMinusAt177, {256, 177, 258}},
    };
    for (const Case& c : cases) {
        const PvGiTextIterator::Signs signs = PvGiTextIterator::signsOf(c.flags);
        EXPECT_EQ(signs.degree, c.signs.degree) << c.flags.bits();
        EXPECT_EQ(signs.plusMinus, c.signs.plusMinus) << c.flags.bits();
        EXPECT_EQ(signs.diameter, c.signs.diameter) << c.flags.bits();
    }
}

TEST(TextIterator, CodesAndUnicodeSignsGoToTheFontsSigns)
{
    const PvSmartPtr<PvShxFont> unicodeFont = pvCreate<PvShxFont>();
    unicodeFont->initFromTable({}, 0, {}, 1.0, 0.0, 0, Flag::Unicode);
    EXPECT_EQ(codesOf(u"%%d%%p%%c\u00B0", unicodeFont.get()), (std::vector<char32_t>{176, 177, 8709, 176}));
    EXPECT_EQ(codesOf(u"%%d%%c"), (std::vector<char32_t>{256, 258}));
    EXPECT_EQ(codesOf(u"%%u%%%a%%065"), (std::vector<char32_t>{U'%', U'a', U'A'}));
}

TEST(TextIterator, ShapeFontOfACodePageGetsItsCodes)
{
    const PvSmartPtr<PvShxFont> font = pvCreate<PvShxFont>();
    ASSERT_EQ(font->initialize(regularShapeFont({{65, "A", {0x10}}})), PvResult::Ok);
    // Cyrillic capital A is 0xC0 in Windows 1251.
    EXPECT_EQ(codesOf(u"A\u0410", font.get(), nullptr, PvCodePageIndex::Ansi1251), (std::vector<char32_t>{65, 0xC0}));
}

TEST(TextIterator, LeadAndTrailBytesPairInABigFont)
{
    const PvSmartPtr<PvShxFont> big = pvCreate<PvShxBigFont>();
    ASSERT_EQ(big->initialize(bigShapeFont({{0x81, 0x9F}}, {12, 0, 0, 12, 0}, {{0x8140, "", {0x10}}})), PvResult::Ok);
    const char16_t text[] = {0x81, 0x40, 0x81, u'A', 0};
    PvGiTextIterator characters(text, false, nullptr, big.get());
    const auto pair = characters.next();
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->code, 0x8140u);
    EXPECT_TRUE(pair->fromBigFont);
    // A lead byte whose pair the font lacks stands for itself.
    EXPECT_EQ(characters.next()->code, 0x81u);
    EXPECT_EQ(characters.next()->code, U'A');
}

TEST(TextIterator, UnicodeAndDoubleByteEscapesAreCharacters)
{
    const PvSmartPtr<PvShxFont> unicodeFont = pvCreate<PvShxFont>();
    unicodeFont->initFromTable({}, 0, {}, 1.0, 0.0, 0, Flag::Unicode);
    const PvSmartPtr<PvShxFont> trueTypeFlagged = pvCreate<PvShxFont>();
    trueTypeFlagged->initFromTable({}, 0, {}, 1.0, 0.0, 0, Flag::TrueType);
    struct Case {
        const char16_t* text;
        const PvFont* font;
        std::vector<char32_t> codes;
    };
    const Case cases[] = {
        {u"a\\U+0416b", nullptr, {U'a', 0x416, U'b'}},
        {u"\\u+00b0", unicodeFont.get(), {176}},
        // Not of the exact shape: read character by character.
        {u"\\U+04G1", nullptr, {U'\\', U'U', U'+', U'0', U'4', U'G', U'1'}},
        {u"\\U+041", nullptr, {U'\\', U'U', U'+', U'0', U'4', U'1'}},
        {u"\\M+68140", nullptr, {U'\\', U'M', U'+', U'6', U'8', U'1', U'4', U'0'}},
        // A shape font of a code page keeps the code; a TrueType font, a Unicode shape font and the stroke font that
        // stands in for a missing one get its character (0x8140 of Shift-JIS is the wide space, 0x8141 the ideographic
        // comma).
        {u"\\M+18140x", nullptr, {0x8140, U'x'}},
        {u"\\m+18140", trueTypeFlagged.get(), {0x3000}},
        {u"\\M+18141", unicodeFont.get(), {0x3001}},
        {u"\\M+18141", PvStrokeFont::simplex().get(), {0x3001}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(codesOf(c.text, c.font), c.codes) << PvString(c.text);

    const PvSmartPtr<PvShxFont> big = pvCreate<PvShxBigFont>();
    ASSERT_EQ(big->initialize(bigShapeFont({{0x81, 0x9F}}, {12, 0, 0, 12, 0}, {{0x8140, "", {0x10}}})), PvResult::Ok);
    PvGiTextIterator characters(u"\\M+18140", false, nullptr, big.get());
    const auto escaped = characters.next();
    ASSERT_TRUE(escaped);
    EXPECT_EQ(escaped->code, 0x8140u);
    EXPECT_TRUE(escaped->fromBigFont);
    EXPECT_TRUE(escaped->multibyte);

    PvGiTextIterator ideographs(u"\u6f22a\\M+08140", false, trueTypeFlagged.get());
    EXPECT_TRUE(ideographs.next()->multibyte);
    EXPECT_FALSE(ideographs.next()->multibyte);
    EXPECT_FALSE(ideographs.next()->multibyte); // digit 0 names no code page
}

TEST(TextIterator, AnUnknownCodeIsItsLetterUnlessABigFontIsGiven)
{
    const PvSmartPtr<PvShxFont> big = pvCreate<PvShxBigFont>();
    ASSERT_EQ(big->initialize(bigShapeFont({{0x81, 0x9F}}, {12, 0, 0, 12, 0}, {{0x8140, "", {0x10}}})), PvResult::Ok);
    EXPECT_EQ(codesOf(u"a%%eb%%Z"), (std::vector<char32_t>{U'a', U'e', U'b', U'Z'}));
    EXPECT_EQ(codesOf(u"a%%eb%%Z", nullptr, big.get()), (std::vector<char32_t>{U'a', U'b'}));
    EXPECT_EQ(codesOf(u"%%1234"), (std::vector<char32_t>{123, U'4'}));
}

TEST(TextIterator, ChunksEndAtTheirLengthButSplitNoCode)
{
    using Chunk = PvGiTextIterator::Chunk;
    constexpr std::size_t kPiece = 250;
    for (const std::size_t length : {kPiece + 1, kPiece}) {
        const PvString text(length, u'x');
        PvGiTextIterator characters(text, false);
        PvString chunk;
        EXPECT_EQ(characters.nextChunk(kPiece, chunk), length > kPiece ? Chunk::More : Chunk::ReachesEnd);
        EXPECT_EQ(chunk.size(), kPiece);
        if (length > kPiece) {
            EXPECT_EQ(characters.nextChunk(kPiece, chunk), Chunk::ReachesEnd);
            EXPECT_EQ(chunk.str(), u"x");
        }
        EXPECT_EQ(characters.nextChunk(kPiece, chunk), Chunk::Nothing);
        EXPECT_TRUE(chunk.isEmpty());
    }

    // A code or escape that the limit falls within stays whole, and so does a switch with the character after it.
    PvGiTextIterator characters(u"ab%%dc\\U+00B0%%uxy", false);
    PvString chunk;
    const std::u16string_view pieces[] = {u"ab%%d", u"c\\U+00B0", u"%%ux", u"y"};
    for (const std::u16string_view piece : pieces) {
        EXPECT_EQ(characters.nextChunk(3, chunk), piece == u"y" ? Chunk::ReachesEnd : Chunk::More);
        EXPECT_EQ(chunk.str(), piece);
    }
}

} // namespace
