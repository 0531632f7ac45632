#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/gi/PvGiTextStyle.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"
#include "tests/import/dwf/w2d/W2dSheetFixture.h"
#include "tests/import/dwf/w2d/W2dStreamWriter.h"

#include <chrono>
#include <cmath>
#include <numbers>

namespace {

using Form = W2dStreamWriter::Form;

class W2dText : public W2dSheet, public testing::WithParamInterface<Form>
{
protected:
    W2dStreamWriter writer{GetParam()};

    std::vector<PvSmartPtr<PvDbMText>> readTexts()
    {
        const PvDwfSheetReport report = readSheet(writer.bytes());
        EXPECT_TRUE(report.complete) << PvString(report.reason).toUtf8();
        return entitiesOf<PvDbMText>();
    }
    PvString styleName(const PvDbMText& text) const
    {
        return text.textStyle().safeOpenObject<PvDbTextStyleTableRecord>()->getName();
    }
};

INSTANTIATE_TEST_SUITE_P(Forms, W2dText, testing::Values(Form::Binary, Form::Ascii),
                         [](const auto& info) { return info.param == Form::Binary ? "Binary" : "Ascii"; });

TEST_P(W2dText, FontsShareAStyleByNameBoldItalicAndFlagsOnly)
{
    W2dFont font;
    font.height = 300;
    writer.font(font).text({0, 0}, "a");
    font.height = 600; // the same style, another height
    font.rotation = 16384;
    writer.font(font).text({0, 1000}, "b");
    font.name = u"arial"; // another letter case: another style
    writer.font(font).text({0, 2000}, "c");
    const auto texts = readTexts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(styleName(*texts[0]), u"style0");
    EXPECT_EQ(styleName(*texts[1]), u"style0");
    EXPECT_EQ(styleName(*texts[2]), u"style1");
    EXPECT_NEAR(texts[1]->textHeight(), 2 * texts[0]->textHeight(), 1e-9);
    EXPECT_NEAR(texts[1]->rotation(), std::numbers::pi / 2, 1e-9);
    EXPECT_EQ(database->header().getTEXTSTYLE(), texts[2]->textStyle());
}

/// A font finds the style of its name, boldness, italics and flags among those made before at once: a sheet that
/// switches 50,000 times among 2,000 styles reads in a second, where a search through them took eight.
TEST_P(W2dText, ASheetSwitchingAmongThousandsOfFontsFindsEachStyleAtOnce)
{
    constexpr int kStyles = 2000;
    constexpr int kSwitches = 50000;
    W2dFont font;
    for (int k = 0; k < kStyles; ++k) {
        font.flags = k << 16; // bits that the style does not read, though they tell it from another
        writer.font(font);
    }
    writer.text({0, 0}, "first");
    for (int k = 0; k < kSwitches; ++k)
        writer.font(font);
    writer.text({0, 1000}, "last");
    const auto start = std::chrono::steady_clock::now();
    const auto texts = readTexts();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(styleName(*texts[0]), PvString::fromUtf8("style" + std::to_string(kStyles - 1)));
    EXPECT_EQ(texts[1]->textStyle(), texts[0]->textStyle());
}

TEST_P(W2dText, AStringKeepsItsCharactersWhetherPlainAsciiOrNot)
{
    writer.text({0, 0}, "Room 12")
        .text({0, 1000}, "Gr\xC3\xBC\xC3\x9F"
                         "e \xE2\x88\x85")
        .text({0, 2000}, "Joe's 'den'");
    const auto texts = readTexts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0]->contents(), u"Room 12");
    EXPECT_EQ(texts[1]->contents(), u"Gr\u00FC\u00DFe \u2205");
    EXPECT_EQ(texts[2]->contents(), u"Joe's 'den'");
}

TEST_P(W2dText, TheFontsSettingsBecomeFormatCodesBeforeTheString)
{
    const struct {
        std::uint16_t spacing, widthScale, oblique;
        std::int32_t flags;
        const char16_t* contents;
    } cases[] = {
        {1024, 1024, 0, 0, u"x"},                       // nothing to say
        {8192, 1024, 0, 0, u"\\T4;x"},                  // tracking clamped to 4
        {1024, 1024, 8192, 0, u"\\Q45;x"},              // 8192 units are 45 degrees
        {1024, 512, 0, kFontOverlined, u"\\W0.5;\\Ox"}, // width, then overline
        {1024, 1024, 0, kFontUnderlined, u"\\Lx"},
    };
    for (const auto& c : cases) {
        W2dFont font;
        font.spacing = c.spacing;
        font.widthScale = c.widthScale;
        font.oblique = c.oblique;
        font.flags = c.flags;
        writer.font(font).text({0, 0}, "x");
    }
    const auto texts = readTexts();
    ASSERT_EQ(texts.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(texts[i]->contents(), PvStringView(cases[i].contents)) << i;
}

TEST_P(W2dText, BoundsGiveATextItsTurnAndSlantWhenItsFontSaysSo)
{
    W2dFont font;
    font.flags = kFontBoundsGiveGeometry;
    writer.font(font);
    // A box along the y axis, upright to it: turned by a quarter, not slanted.
    const W2dPoint upright[] = {{0, 0}, {0, 1000}, {-200, 1000}, {-200, 0}};
    writer.text({0, 0}, "turned", upright);
    // The same box mirrored: its up side leans back past the perpendicular, so the text turns by half a turn more.
    const W2dPoint mirrored[] = {{0, 0}, {0, 1000}, {200, 1000}, {200, 0}};
    writer.text({0, 0}, "mirrored", mirrored);
    const auto texts = readTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NEAR(texts[0]->rotation(), std::numbers::pi / 2, 1e-9);
    EXPECT_TRUE(PvStringView(texts[0]->contents()).starts_with(u"\\W")) << texts[0]->contents().toUtf8();
    EXPECT_NE(PvStringView(texts[0]->contents()).find(u"\\Q0;"), PvStringView::npos) << texts[0]->contents().toUtf8();
    EXPECT_NEAR(texts[1]->rotation(), 3 * std::numbers::pi / 2, 1e-9);
}

/// A text in a TrueType font stands on the lowest point of its glyphs: wherever its characters are measured, one by
/// one or not, it stands where the extents of the whole string put it, to the last bit. Each text follows a blank at
/// its position, which has no glyph to measure and so shows where the text stands before it is lowered.
TEST_P(W2dText, ATrueTypeTextStandsWhereTheExtentsOfItsWholeStringPutIt)
{
    const struct {
        const char16_t* name;
        std::uint8_t bold, italic;
        std::int32_t height;
        std::uint16_t rotation, widthScale, oblique;
        std::int32_t flags;
    } fonts[] = {
        {u"Arial", 0, 0, 1000, 0, 1024, 0, 0},
        {u"Arial", 1, 0, 300, 16384, 512, 0, 0},
        {u"Arial", 0, 1, 77, 5000, 2048, 8192, 0},
        {u"Times New Roman", 0, 0, 640, 0, 1024, 60000, kFontBackwards | kFontUpsideDown},
        {u"Courier New", 0, 0, 1000, 0, 1024, 0, kFontVertical},
    };
    const char* strings[] = {
        "Room 12",
        "gypsy jq",
        "--",
        "- ^ \xC2\xB0",
        "   ",
        "Gr\xC3\xBC\xC3\x9F"
        "e \xE2\x88\x85",
        "\xC3\x85"
        "ngstr\xC3\xB6m \xC3\xA7"
        "a",
        "\xCE\xB3\xCE\xB5\xCF\x89",
        "x\\U+0067y",
        "_(y)_",
    };
    int row = 0;
    for (const auto& f : fonts) {
        W2dFont font;
        font.name = f.name;
        font.bold = f.bold;
        font.italic = f.italic;
        font.height = f.height;
        font.rotation = f.rotation;
        font.widthScale = f.widthScale;
        font.oblique = f.oblique;
        font.flags = f.flags;
        writer.font(font);
        for (int column = 0; column < static_cast<int>(std::size(strings)); ++column) {
            const W2dPoint at{column * 7000, row * 4000};
            writer.text(at, " ").text(at, strings[column]);
        }
        ++row;
    }
    const auto texts = readTexts();
    ASSERT_EQ(texts.size(), 2 * std::size(fonts) * std::size(strings));
    PvGiContextForDbDatabase context(database.get());
    int lowered = 0, raised = 0;
    for (std::size_t i = 0; i < texts.size(); i += 2) {
        const PvDbMText& blank = *texts[i];
        const PvDbMText& text = *texts[i + 1];
        PvGiTextStyle style = text.textStyle().safeOpenObject<PvDbTextStyleTableRecord>()->giStyle();
        style.loadFonts(database.get());
        ASSERT_FALSE(style.isShxFont()) << i;
        style.setTextSize(text.textHeight());
        const PvString string = PvString::fromUtf8(strings[i / 2 % std::size(strings)]);
        const double descent = context.textExtentsBox(style, string, PvGiTextFlags(PvGiTextFlag::Raw)).min.y;
        lowered += descent < 0;
        raised += descent > 0;
        PvGePoint3d expected = blank.location();
        if (descent != 0)
            expected += PvGeVector3d(-std::sin(text.rotation()) * descent, std::cos(text.rotation()) * descent, 0);
        EXPECT_EQ(text.location().x, expected.x) << i << " " << string.toUtf8();
        EXPECT_EQ(text.location().y, expected.y) << i << " " << string.toUtf8();
        EXPECT_EQ(text.location().z, expected.z) << i << " " << string.toUtf8();
    }
    // Descenders lower a text, and a text of dashes and quotes stands above its baseline.
    EXPECT_GT(lowered, 0);
    EXPECT_GT(raised, 0);
}

} // namespace

namespace {

/// A sheet of texts alone is fitted around what its texts cover, not around the points they start at.
TEST_P(W2dText, TextsWithoutBoundsCountForTheSheetWithTheirExtent)
{
    W2dFont font;
    font.height = 1000;
    writer.font(font).text({0, 0}, "A long line of text");
    const auto texts = readTexts();
    ASSERT_EQ(texts.size(), 1u);
    // The line fits across the 297 x 210 mm paper: its height is a small part of the paper's.
    EXPECT_GT(texts[0]->textHeight(), 1);
    EXPECT_LT(texts[0]->textHeight(), 210 * 0.2);
}

} // namespace
