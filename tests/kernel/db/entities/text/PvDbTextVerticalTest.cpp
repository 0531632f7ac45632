#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/entities/text/PvDbText.h"
#include "kernel/db/entities/text/PvMTextLayout.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTable.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/gi/PvGiTextStyle.h"
#include "kernel/gi/PvGiWorldDraw.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/gi/fonts/ShxFontFiles.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

constexpr double kTolerance = 1e-9;

/// A drawing with a vertical style in a shape font that has a vertical form, or one that has none.
class VerticalTextTest : public testing::Test
{
protected:
    PvDbObjectId styleWithFont(bool fontHasVerticalForm)
    {
        // Each "A" draws four units east, then four down: the pen ends where the next character starts below.
        return verticalStyle(fontHasVerticalForm ? "vertical.shx" : "across.shx", {0x01, 0x40, 0x4C},
                             fontHasVerticalForm);
    }

    /// A vertical style in a shape font 10 units high whose one character "A" draws as the bytes say.
    PvDbObjectId verticalStyle(const std::string& name, const std::vector<std::uint8_t>& glyph,
                               bool fontHasVerticalForm)
    {
        const std::uint8_t modes = fontHasVerticalForm ? 2 : 0;
        const std::vector<std::uint8_t> bytes = regularShapeFont({{0, "font", {10, 2, modes}}, {65, "A", glyph}});
        const auto path =
            folder.write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        const PvDbTextStyleTableRecordPtr record = pvCreate<PvDbTextStyleTableRecord>();
        record->setName(PvString::fromUtf8(name));
        record->setFileName(PvString::fromUtf8(path.string()));
        record->setIsVertical(true);
        return database->getTextStyleTableId()
            .safeOpenObject<PvDbTextStyleTable>(PvDbOpenMode::Write)
            ->add(record.get());
    }

    /// A vertical style and an upright one of one font, in which each "A" draws four units east, and in the font's
    /// vertical form four down too.
    std::pair<PvDbObjectId, PvDbObjectId> stylesDownAndAcross()
    {
        const PvDbObjectId down = verticalStyle("both.shx", {0x01, 0x40, 0x0E, 0x4C}, true);
        const PvDbTextStyleTableRecordPtr upright = pvCreate<PvDbTextStyleTableRecord>();
        upright->setName(u"upright");
        upright->setFileName(down.safeOpenObject<PvDbTextStyleTableRecord>()->fileName());
        const PvDbObjectId across =
            database->getTextStyleTableId().safeOpenObject<PvDbTextStyleTable>(PvDbOpenMode::Write)->add(upright.get());
        return {down, across};
    }

    /// A centred text whose position follows from its alignment point.
    PvGePoint3d centredPosition(PvDbObjectId style)
    {
        const PvSmartPtr<PvDbText> text = pvCreate<PvDbText>();
        text->applyDatabaseDefaults(database.get());
        text->setTextStyle(style);
        text->setHeight(10.0);
        text->setTextString(u"AA");
        text->setHorizontalMode(PvDbText::HorizontalMode::Center);
        text->setAlignmentPoint({100.0, 50.0, 0.0});
        database->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)->appendEntity(text.get());
        text->adjustAlignment();
        return text->position();
    }

    RunningKernel kernel;
    RecordingHost host;
    PvDbDatabasePtr database = [this] {
        PvDbDatabasePtr drawing = pvCreate<PvDbDatabase>(&host);
        drawing->initialize();
        return drawing;
    }();
    TemporaryFolder folder;
};

TEST_F(VerticalTextTest, CentresDownItsColumnInAFontWithAVerticalForm)
{
    // Two characters, each four units of ten down at height 10: the text runs 8 below its position.
    const PvGePoint3d down = centredPosition(styleWithFont(true));
    EXPECT_NEAR(down.x, 100.0, kTolerance);
    EXPECT_NEAR(down.y, 50.0 + 4.0, kTolerance);

    // Without a vertical form the text lies across and centres along its line.
    const PvGePoint3d across = centredPosition(styleWithFont(false));
    EXPECT_LT(across.x, 100.0 - 1.0);
}

// A multiline text that flows from top to bottom is set in columns in any font: in one without a vertical form each
// paragraph stands upright at the top of its column, and the columns follow one another along the line. Its box
// runs the reference width down the columns.
TEST_F(VerticalTextTest, MultilineTextFlowsInColumnsInAnyFont)
{
    for (const bool verticalForm : {true, false}) {
        SCOPED_TRACE(verticalForm);
        const PvSmartPtr<PvDbMText> text = pvCreate<PvDbMText>();
        text->applyDatabaseDefaults(database.get());
        text->setTextStyle(styleWithFont(verticalForm));
        text->setTextHeight(10.0);
        text->setFlowDirection(PvDbMText::FlowDirection::TopToBottom);
        text->setContents(u"A\\PA");
        text->setWidth(30.0);
        const PvMTextLayout layout = *text->currentLayout();
        EXPECT_TRUE(layout.vertical);
        ASSERT_EQ(layout.fragments.size(), 2u);
        EXPECT_NEAR(layout.fragments[0].position.y, layout.fragments[1].position.y, kTolerance);
        EXPECT_GT(layout.fragments[1].position.x, layout.fragments[0].position.x + 1.0);
        const std::array<PvGePoint3d, 4> box = text->boundingPoints();
        EXPECT_NEAR(box[0].distanceTo(box[2]), 30.0, kTolerance);
        EXPECT_NEAR(box[0].distanceTo(box[1]), layout.width, kTolerance);
    }
}

// The words of a paragraph in one format are one text: in a font without a vertical form it reads along the top of
// its column, and the next column starts beyond it; in a font with a vertical form it runs down its column. A change
// of format starts a text of its own below the one before.
TEST_F(VerticalTextTest, TheWordsOfAColumnInOneFormatAreOneText)
{
    // Each "A" of the font without a vertical form draws four units of ten across at height 10.
    constexpr double kFourLettersAcross = 4 * 4.0;
    const struct {
        bool verticalForm;
        std::u16string_view contents;
        std::vector<std::u16string_view> texts;
    } kCases[] = {
        {false, u"AA AA\\PA", {u"AA AA", u"A"}},
        {true, u"AA AA\\PA", {u"AA AA", u"A"}},
        {true, u"AA {\\C1;AA} A\\PA", {u"AA ", u"AA", u" A", u"A"}},
    };
    const PvDbObjectId across = styleWithFont(false);
    const PvDbObjectId down = styleWithFont(true);
    for (const auto& c : kCases) {
        SCOPED_TRACE(PvString(c.contents).toUtf8());
        const PvSmartPtr<PvDbMText> text = pvCreate<PvDbMText>();
        text->applyDatabaseDefaults(database.get());
        text->setTextStyle(c.verticalForm ? down : across);
        text->setTextHeight(10.0);
        text->setFlowDirection(PvDbMText::FlowDirection::TopToBottom);
        text->setContents(PvString(c.contents));
        const PvMTextLayout layout = *text->currentLayout();
        ASSERT_EQ(layout.fragments.size(), c.texts.size());
        for (std::size_t i = 0; i < c.texts.size(); ++i)
            EXPECT_EQ(layout.fragments[i].text, PvString(c.texts[i])) << i;
        const PvMTextFragment& first = layout.fragments.front();
        const PvMTextFragment& nextColumn = layout.fragments.back();
        for (std::size_t i = 1; i + 1 < layout.fragments.size(); ++i) {
            EXPECT_NEAR(layout.fragments[i].position.x, first.position.x, kTolerance) << i;
            EXPECT_LT(layout.fragments[i].position.y, layout.fragments[i - 1].position.y - 1.0) << i;
        }
        EXPECT_GT(nextColumn.position.x, first.position.x + (c.verticalForm ? 1.0 : kFourLettersAcross));
        EXPECT_NEAR(nextColumn.position.y, first.position.y, kTolerance);
    }
}

// A column of upright words read as one text is as long, down the column, as that text is high: a paragraph of three
// words was as long as the three words one below the other, and the text's box three times as tall as its ink.
TEST_F(VerticalTextTest, AnUprightParagraphIsAsLongAsItsOneTextIsHigh)
{
    // Each "A" draws an arch four units high and across, and moves two on, its pen up: at height 10 in a font 10
    // high, a word of them is four units high.
    constexpr double kWordHeight = 4.0;
    const PvDbObjectId style = verticalStyle("arch.shx", {0x01, 0x44, 0x40, 0x4C, 0x02, 0x20}, false);
    for (const char16_t* contents : {u"AA", u"AA AA AA", u"A AA\\PAA AA"}) {
        SCOPED_TRACE(PvString(contents).toUtf8());
        const PvSmartPtr<PvDbMText> text = pvCreate<PvDbMText>();
        text->applyDatabaseDefaults(database.get());
        text->setTextStyle(style);
        text->setTextHeight(10.0);
        text->setFlowDirection(PvDbMText::FlowDirection::TopToBottom);
        text->setContents(contents);
        const std::shared_ptr<const PvMTextLayout> layout = text->currentLayout();
        EXPECT_NEAR(layout->height, kWordHeight, kTolerance);
        EXPECT_NEAR(text->actualHeight(), kWordHeight, kTolerance);
    }
}

// A column runs as far down as its text draws, blanks and all: a middle attachment centres the drawn column on the
// location and a bottom one ends it there, where the blanks after each word had been left out of the column's length.
TEST_F(VerticalTextTest, AColumnIsAsLongAsItsTextDrawsDownItBlanksAndAll)
{
    // Four characters of four units down and two word spaces of six, at height 10 in a font 10 high.
    constexpr double kDrawnLength = 4 * 4.0 + 2 * 6.0;
    const PvDbObjectId style = styleWithFont(true);
    using enum PvDbMText::Attachment;
    const struct {
        PvDbMText::Attachment attachment;
        double top;
    } kCases[] = {{TopLeft, 0.0},
                  {TopCenter, 0.0},
                  {TopRight, 0.0},
                  {MiddleLeft, kDrawnLength / 2},
                  {MiddleCenter, kDrawnLength / 2},
                  {MiddleRight, kDrawnLength / 2},
                  {BottomLeft, kDrawnLength},
                  {BottomCenter, kDrawnLength},
                  {BottomRight, kDrawnLength}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.attachment));
        const PvSmartPtr<PvDbMText> text = pvCreate<PvDbMText>();
        text->applyDatabaseDefaults(database.get());
        text->setTextStyle(style);
        text->setTextHeight(10.0);
        text->setFlowDirection(PvDbMText::FlowDirection::TopToBottom);
        text->setAttachment(c.attachment);
        text->setContents(u"AA AA ");
        const PvMTextLayout layout = *text->currentLayout();
        ASSERT_EQ(layout.fragments.size(), 1u);
        EXPECT_EQ(layout.fragments[0].text, u"AA AA ");
        EXPECT_NEAR(layout.fragments[0].position.y, c.top, kTolerance);
        EXPECT_NEAR(layout.height, kDrawnLength, kTolerance);
    }
}

// Under exactly spacing of factor 1 the columns lie twice the height apart; a column ends at a break, or when the
// next character would run past the reference width, which a width below a tenth of the height never sets.
TEST_F(VerticalTextTest, ColumnsLieTwiceTheHeightApartUnderExactSpacingAndEndAtBreaksOrTheWidth)
{
    const PvDbObjectId style = styleWithFont(true);
    const auto columnsOf = [&](PvStringView contents, double width) {
        const PvSmartPtr<PvDbMText> text = pvCreate<PvDbMText>();
        text->applyDatabaseDefaults(database.get());
        text->setTextStyle(style);
        text->setTextHeight(10.0);
        text->setFlowDirection(PvDbMText::FlowDirection::TopToBottom);
        text->setLineSpacingStyle(PvDbMText::LineSpacingStyle::Exactly);
        text->setLineSpacingFactor(1.0);
        text->setContents(PvString(contents));
        text->setWidth(width);
        std::vector<double> columns;
        for (const auto& fragment : text->currentLayout()->fragments) {
            if (columns.empty() || std::abs(fragment.position.x - columns.back()) > kTolerance)
                columns.push_back(fragment.position.x);
        }
        return columns;
    };
    const std::vector<double> broken = columnsOf(u"A\\PA", 30.0);
    ASSERT_EQ(broken.size(), 2u);
    EXPECT_NEAR(broken[1] - broken[0], 2 * 10.0, kTolerance);
    // Five words of two characters, each four units down, and a word space of six after each but the last: two words
    // and their blanks take 28 of the 30.
    EXPECT_EQ(columnsOf(u"AA AA AA AA AA", 30.0).size(), 3u);
    EXPECT_EQ(columnsOf(u"AA AA AA AA AA", 10.0 / 20).size(), 1u);
}

/// An entity that draws one text in a style.
struct TextSketch : PvDbEntity {
    TextSketch(PvGiTextStyle drawn) : style(std::move(drawn)) {}

    bool doWorldDraw(PvGiWorldDraw& target) const override
    {
        target.geometry().text({100.0, 50.0, 0.0}, PvGeVector3d::kZAxis, PvGeVector3d::kXAxis, u"AA", false, style);
        return true;
    }

    PvGiTextStyle style;
};

// A text that an entity draws, taken apart into single-line texts, takes a style that runs down or across as the one
// it was drawn in, of those of its font that the drawing has, or one made so: a vertical text lay across.
TEST_F(VerticalTextTest, ATextTakenApartKeepsItsStylesWayDownOrAcross)
{
    const auto [down, across] = stylesDownAndAcross();
    PvGiTextStyle drawnDown, drawnAcross;
    ASSERT_TRUE(pvGiTextStyleFromDb(down, drawnDown));
    ASSERT_TRUE(pvGiTextStyleFromDb(across, drawnAcross));
    const auto takenApart = [this](PvGiTextStyle style) {
        style.setTextSize(10.0);
        TextSketch sketch(style);
        sketch.setDatabase(database.get());
        PvDbEntityPtrArray pieces;
        EXPECT_EQ(sketch.explodeGeometry(pieces), PvResult::Ok);
        EXPECT_EQ(pieces.size(), 1u);
        const auto text = pieces.empty() ? nullptr : pvCast<PvDbText>(pieces[0].get());
        EXPECT_TRUE(text);
        if (!text)
            return PvDbObjectId();
        EXPECT_EQ(text->getGeomExtents(), sketch.getGeomExtents());
        return text->textStyle();
    };
    EXPECT_EQ(takenApart(drawnAcross), across);
    EXPECT_EQ(takenApart(drawnDown), down);

    down.safeOpenObject<PvDbTextStyleTableRecord>(PvDbOpenMode::Write)->erase();
    const auto made = takenApart(drawnDown).openObject<PvDbTextStyleTableRecord>();
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->isVertical());
}

// A multiline text runs down or across as it flows, whichever way its style runs: taken apart, each run takes a style
// of its fonts that runs its way where the text's own runs the other way. A text flowing down in an upright style lay
// across, and one flowing across in a vertical style ran down.
TEST_F(VerticalTextTest, AMultilineTextTakenApartRunsAsItFlows)
{
    const auto [down, across] = stylesDownAndAcross();
    using enum PvDbMText::FlowDirection;
    const struct {
        PvDbObjectId style;
        PvDbMText::FlowDirection flow;
        bool runsDown;
    } kCases[] = {{across, TopToBottom, true},
                  {down, LeftToRight, false},
                  {down, TopToBottom, true},
                  {across, LeftToRight, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << (c.style == down ? "vertical style, " : "upright style, ")
                                        << static_cast<int>(c.flow));
        const PvSmartPtr<PvDbMText> text = pvCreate<PvDbMText>();
        text->applyDatabaseDefaults(database.get());
        text->setTextStyle(c.style);
        text->setTextHeight(10.0);
        text->setFlowDirection(c.flow);
        text->setContents(u"AA");
        database->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)->appendEntity(text.get());
        PvDbEntityPtrArray pieces;
        ASSERT_EQ(text->explode(pieces), PvResult::Ok);
        ASSERT_EQ(pieces.size(), 1u);
        const auto single = pvCast<PvDbText>(pieces[0].get());
        ASSERT_TRUE(single);
        PvGiTextStyle style;
        ASSERT_TRUE(pvGiTextStyleFromDb(single->textStyle(), style));
        EXPECT_EQ(PvDbText::readsDownwards(style), c.runsDown);
        EXPECT_EQ(single->getGeomExtents(), text->getGeomExtents());
    }
}

} // namespace
