#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "tests/import/dwf/w2d/W2dSheetFixture.h"
#include "tests/import/dwf/w2d/W2dStreamWriter.h"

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

TEST_P(W2dText, AStringKeepsItsCharactersWhetherPlainAsciiOrNot)
{
    writer.text({0, 0}, "Room 12")
        .text({0, 1000}, "Gr\xC3\xBC\xC3\x9F"
                         "e \xE2\x88\x85");
    const auto texts = readTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0]->contents(), u"Room 12");
    EXPECT_EQ(texts[1]->contents(), u"Gr\u00FC\u00DFe \u2205");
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
