#include "kernel/db/PvDbStub.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/fields/PvDbField.h"
#include "kernel/db/filers/PvDbAsciiDxfFiler.h"
#include "kernel/db/loading/PvDbLoadCompletion.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/gi/text/PvGiDefaultContext.h"
#include "tests/kernel/db/io/dxf/DxfLoad.h"

#include <gtest/gtest.h>

namespace {

constexpr double kTolerance = 1e-9;

// Layout

class PvMTextColumnLayoutTest : public testing::Test
{
protected:
    PvMTextLayout layOut(PvStringView contents, const PvMTextLayoutSettings& settings)
    {
        return pvMTextLayOut(contents, settings, m_style, m_context);
    }

    /// Five lines of one word each, in columns of width 10 and gutter 2; a line takes 5/3 of the height 1.
    static PvMTextLayoutSettings columns(PvMTextColumnSettings::Type type, int count, double definedHeight)
    {
        return {.textHeight = 1.0,
                .referenceWidth = 10.0,
                .columns = {.type = type, .count = count, .gutter = 2.0, .width = 10.0},
                .definedHeight = definedHeight};
    }

    PvGiDefaultContext m_context;
    PvGiTextStyle m_style;
};

constexpr std::u16string_view kFiveLines = u"a\\Pb\\Pc\\Pd\\Pe";

TEST_F(PvMTextColumnLayoutTest, StaticColumnsTakeTheLinesThatFitTheirHeight)
{
    // Two lines need 1 + 5/3 units, a third 1 + 10/3: letters without descenders reach no lower.
    const auto layout = layOut(kFiveLines, columns(PvMTextColumnSettings::Type::Static, 3, 4.0));
    ASSERT_EQ(layout.fragments.size(), 5u);
    const double columnX[] = {0, 0, 12, 12, 24};
    const double baseline[] = {-1, -1 - 5.0 / 3, -1, -1 - 5.0 / 3, -1};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(layout.fragments[i].position.x, columnX[i], kTolerance) << i;
        EXPECT_NEAR(layout.fragments[i].position.y, baseline[i], kTolerance) << i;
    }
    EXPECT_NEAR(layout.width, 3 * 10 + 2 * 2, kTolerance);
    EXPECT_NEAR(layout.height, 4.0, kTolerance);
    ASSERT_EQ(layout.columns.size(), 3u);
    EXPECT_NEAR(layout.columns[2].height, 4.0, kTolerance);
}

TEST_F(PvMTextColumnLayoutTest, EachColumnsContentsBeginItsParagraphsWithTheirCodes)
{
    const struct {
        std::u16string_view contents;
        std::vector<std::u16string_view> columns;
    } cases[] = {
        // Two lines to a column; the codes of a run go with it, and a paragraph broken by a column goes on.
        {kFiveLines, {u"a\\Pb\\P", u"c\\Pd\\P", u"e"}},
        {u"{\\H2x;a}\\Pb \\C1;c\\Pd", {u"{\\H2x;a}\\Pb \\C1;c\\P", u"d"}},
        // A paragraph's properties in quarters of its tab interval, four heights by default.
        {u"\\pxi-1,l2,qc;a\\Pb\\Pc", {u"\\pxi-1,l2,qc;a\\P\\pxi-1,l2,qc;b\\P", u"\\pxi-1,l2,qc;c"}},
        // A column break ends a column's contents.
        {u"a\\Nb", {u"a\\N", u"b"}},
    };
    for (const auto& c : cases) {
        const auto layout = layOut(c.contents, columns(PvMTextColumnSettings::Type::Static, 3, 4.0));
        ASSERT_GE(layout.columnContents.size(), c.columns.size()) << PvString(c.contents).toUtf8();
        for (std::size_t i = 0; i < c.columns.size(); ++i)
            EXPECT_EQ(layout.columnContents[i], PvString(c.columns[i])) << PvString(c.contents).toUtf8() << " " << i;
    }
}

TEST_F(PvMTextColumnLayoutTest, FlatteningPutsBlanksForIndentsAndTabsAndBreaksWhereLinesWrap)
{
    PvGiTextStyle style = m_style;
    style.setTextSize(1.0);
    const auto advance = [&](PvStringView text) {
        return m_context.textExtentsBox(style, text, PvGiTextFlags(PvGiTextFlag::Measuring)).endPosition.x;
    };
    const double blank = advance(u" ");
    // As many blanks as stay short of the width less half a blank.
    const auto blanks = [&](double width) {
        std::u16string run;
        for (double total = 0.0; total < width - blank / 2; total += blank)
            run.push_back(u' ');
        return run;
    };
    // A first indent of two units: a quarter of the default tab interval is one text height.
    const PvString indented = pvMTextFlatten(u"\\pxi2;{\\C1;a}\tb", {.textHeight = 1.0}, m_style, m_context);
    const double afterA = 2.0 + advance(u"a");
    EXPECT_EQ(indented, PvString(blanks(2.0) + u"{\\C1;a}" + blanks(4.0 - afterA) + u"b"));

    // Words that would pass the width start a new paragraph; the paragraph break between paragraphs stays.
    const double word = advance(u"word ");
    const PvString wrapped =
        pvMTextFlatten(u"word word word\\Pend", {.textHeight = 1.0, .referenceWidth = 2 * word}, m_style, m_context);
    EXPECT_EQ(wrapped, PvString(u"word word\\Pword\\Pend"));
}

/// A text of any height is flattened as one of a unit is: its indents and tabs are of its own size, and those of a text
/// a billionth high were taken for none.
TEST_F(PvMTextColumnLayoutTest, FlatteningPutsBlanksForIndentsAndTabsAtEveryHeight)
{
    const PvStringView contents = u"\\pxi2;{\\C1;a}\tb\\P\\pxi0,l1;c";
    const PvString unit = pvMTextFlatten(contents, {.textHeight = 1.0}, m_style, m_context);
    ASSERT_TRUE(unit.toUtf8().starts_with("  ")) << unit.toUtf8();
    for (const double height : {1e-12, 1e-9, 1e9})
        EXPECT_EQ(pvMTextFlatten(contents, {.textHeight = height}, m_style, m_context), unit) << height;
    // A stop far beyond the text, and an indent of a unit before a text a trillionth high, take a bounded run of
    // blanks.
    for (const auto& [far, height] : {std::pair(u"\\pt1e300;a\tb", 1.0), std::pair(u"\\pi1;a", 1e-12)}) {
        const PvString flattened = pvMTextFlatten(far, {.textHeight = height}, m_style, m_context);
        EXPECT_GT(flattened.getLength(), 1000);
        EXPECT_LT(flattened.getLength(), 10'000);
    }
}

TEST_F(PvMTextColumnLayoutTest, TheLastColumnTakesWhatIsLeftButAColumnBreakStillOpensOne)
{
    auto settings = columns(PvMTextColumnSettings::Type::Static, 2, 2.0);
    const auto filled = layOut(kFiveLines, settings);
    ASSERT_EQ(filled.columns.size(), 2u);
    EXPECT_NEAR(filled.fragments[4].position.x, 12.0, kTolerance);
    EXPECT_NEAR(filled.fragments[4].position.y, -1 - 3 * 5.0 / 3, kTolerance);

    settings.definedHeight = 100.0;
    const auto broken = layOut(u"a\\Nb\\Nc", settings);
    ASSERT_EQ(broken.columns.size(), 3u);
    EXPECT_NEAR(broken.fragments[2].position.x, 24.0, kTolerance);
    EXPECT_NEAR(broken.fragments[2].position.y, -1.0, kTolerance);

    // A column break at the very end opens one more, empty column, framed at the full height.
    const auto trailing = layOut(u"a\\Nb\\N", settings);
    ASSERT_EQ(trailing.columns.size(), 3u);
    EXPECT_NEAR(trailing.columns[2].left, 24.0, kTolerance);
    EXPECT_NEAR(trailing.columns[2].height, 100.0, kTolerance);
    EXPECT_NEAR(trailing.width, 2 * 10 + 2, kTolerance);
}

TEST_F(PvMTextColumnLayoutTest, AttachmentPlacesTheColumnsAsOneBox)
{
    const struct {
        std::uint8_t attachment;
        double firstLeft;
    } cases[] = {{1, 0.0}, {2, -11.0}, {5, -11.0}, {3, -22.0}, {9, -22.0}};
    for (const auto& c : cases) {
        auto settings = columns(PvMTextColumnSettings::Type::Static, 2, 4.0);
        settings.attachment = c.attachment;
        const auto layout = layOut(kFiveLines, settings);
        ASSERT_FALSE(layout.columns.empty());
        EXPECT_NEAR(layout.columns[0].left, c.firstLeft, kTolerance) << int(c.attachment);
        EXPECT_NEAR(layout.columns[1].left, c.firstLeft + 12.0, kTolerance) << int(c.attachment);
    }
}

TEST_F(PvMTextColumnLayoutTest, DynamicColumnsFollowTheirOwnHeights)
{
    auto settings = columns(PvMTextColumnSettings::Type::Dynamic, 2, 0.0);
    settings.columns.heights = {3.0, 100.0};
    const auto manual = layOut(kFiveLines, settings);
    ASSERT_EQ(manual.columns.size(), 2u);
    EXPECT_NEAR(manual.fragments[2].position.x, 12.0, kTolerance);

    // A first height below a fifth of the text height sets no limit at all.
    settings.columns.heights = {0.1, 1.0};
    EXPECT_EQ(layOut(kFiveLines, settings).columns.size(), 1u);

    // With auto height, the text runs into as many columns as it needs, each as high as the defined height.
    settings.columns.heights.clear();
    settings.columns.autoHeight = true;
    settings.definedHeight = 3.5;
    EXPECT_EQ(layOut(kFiveLines, settings).columns.size(), 3u);
}

// Loading

struct MTextDxf : testing::Test, DxfLoad {
    /// As a file is read: the objects compose themselves after the load.
    PvResult read(const std::string& entities)
    {
        const PvResult result =
            load(newerFile("0|SECTION|2|ENTITIES|" + entities + "0|ENDSEC|", "9|$ACADVER|1|AC1027|"));
        if (result == PvResult::Ok)
            pvDbFinishLoad(*database, PvDbLoaderKind::Dxf);
        return result;
    }

    PvSmartPtr<PvDbMText> onlyText()
    {
        const auto space = database->getModelSpaceId().openObject<PvDbBlockTableRecord>();
        PvSmartPtr<PvDbMText> found;
        int count = 0;
        for (const auto& entity : space->entities()) {
            if (const auto text = pvCast<PvDbMText>(entity); text && !text->isErased()) {
                found = text;
                ++count;
            }
        }
        EXPECT_EQ(count, 1);
        return found;
    }
};

std::string mtext(const std::string& handle, const std::string& x, const std::string& contents,
                  const std::string& xdata = {})
{
    return "0|MTEXT|5|" + handle + "|100|AcDbEntity|8|0|100|AcDbMText|10|" + x + "|20|0|30|0|40|1|41|10|71|2|1|" +
           contents + "|" + xdata;
}

const std::string kColumnInfo = "1000|ACAD_MTEXT_COLUMN_INFO_BEGIN|1070|75|1070|1|1070|79|1070|0|1070|76|1070|3|"
                                "1070|78|1070|0|1070|48|1040|10|1070|49|1040|2|1000|ACAD_MTEXT_COLUMN_INFO_END|";

TEST_F(MTextDxf, ColumnEntitiesMergeIntoTheFirstColumnsText)
{
    const std::string xdata =
        "1001|ACAD|" + kColumnInfo +
        "1000|ACAD_MTEXT_COLUMNS_BEGIN|1070|47|1070|3|1005|A1|1005|A2|1000|ACAD_MTEXT_COLUMNS_END|"
        "1000|ACAD_MTEXT_DEFINED_HEIGHT_BEGIN|1070|46|1040|50|1000|ACAD_MTEXT_DEFINED_HEIGHT_END|"
        "1000|KEPT|";
    const std::string entities =
        mtext("A0", "0", "one\\N", xdata) + mtext("A1", "12", "two\\N") + mtext("A2", "24", "three");
    ASSERT_EQ(read(entities), PvResult::Ok);
    const auto text = onlyText();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->contents().toUtf8(), "one\\Ntwo\\Nthree");
    EXPECT_EQ(text->columns().type, PvMTextColumnSettings::Type::Static);
    EXPECT_EQ(text->columns().count, 3);
    // Records of this version carry their defined height; the section that repeats it goes unread.
    EXPECT_NEAR(text->definedHeight(), 0.0, kTolerance);
    // Top center: the location moves from the first column's origin to the middle of the three, 34 wide.
    EXPECT_NEAR(text->location().x, 12.0, kTolerance);
    EXPECT_EQ(groupsIn(text->xData(u"ACAD")), (std::vector<std::string>{"1001=ACAD", "1000=KEPT"}));
}

TEST_F(MTextDxf, AColumnSectionThatBreaksTheSchemeResetsTheColumns)
{
    const std::string broken = "1001|ACAD|1000|ACAD_MTEXT_COLUMN_INFO_BEGIN|1070|75|1070|2|1070|50|1070|3|1040|1|"
                               "1040|2|1000|ACAD_MTEXT_COLUMN_INFO_END|1000|MTEXTBEGIN|1070|44|1040|1.5|1000|MTEXTEND|";
    ASSERT_EQ(read(mtext("A0", "0", "text", broken)), PvResult::Ok);
    const auto text = onlyText();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->columns(), PvMTextColumnSettings{});
    // A DXF record carries its own line spacing; the section that repeats it is still taken out.
    EXPECT_NEAR(text->lineSpacingFactor(), 1.0, kTolerance);
    EXPECT_TRUE(groupsIn(text->xData(u"ACAD")).empty());
}

TEST(PvMTextUnicodeEscapes, BecomeTheirCharacters)
{
    const struct {
        std::u16string_view text;
        std::u16string_view decoded;
    } cases[] = {
        {u"\\U+0041bc", u"Abc"},        {u"\\u+00b0", u"\u00B0"}, {u"\\U+00G1", u"\\U+00G1"},
        {u"end \\U+00", u"end \\U+00"}, {u"plain", u"plain"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PvStringView(pvMTextDecodeUnicodeEscapes(c.text)), c.decoded) << PvString(c.text).toUtf8();
}

} // namespace

namespace {

// Transform

TEST(PvDbMTextTransform, AMirrorKeepsTheTextReadableUnlessMirrtextIsOn)
{
    using Attachment = PvDbMText::Attachment;
    const PvGeMatrix3d acrossY = PvGeMatrix3d::scaling(PvGeScale3d(-1, 1, 1));
    const PvGeMatrix3d acrossX = PvGeMatrix3d::scaling(PvGeScale3d(1, -1, 1));
    const struct {
        const char* name;
        PvGeMatrix3d matrix;
        bool mirrorsText;
        Attachment before;
        PvGeVector3d direction;
        PvGeVector3d normal;
        Attachment after;
    } cases[] = {
        {"across y", acrossY, false, Attachment::TopLeft, {1, 0, 0}, {0, 0, 1}, Attachment::TopRight},
        {"across x", acrossX, false, Attachment::TopLeft, {1, 0, 0}, {0, 0, 1}, Attachment::BottomLeft},
        {"across x, middle", acrossX, false, Attachment::MiddleCenter, {1, 0, 0}, {0, 0, 1}, Attachment::MiddleCenter},
        {"across x, mirrored", acrossX, true, Attachment::TopLeft, {1, 0, 0}, {0, 0, -1}, Attachment::TopLeft},
        {"across y, mirrored", acrossY, true, Attachment::TopLeft, {-1, 0, 0}, {0, 0, -1}, Attachment::TopLeft},
        {"rotated",
         PvGeMatrix3d::rotation(1.0, PvGeVector3d::kZAxis),
         false,
         Attachment::BottomRight,
         {std::cos(1.0), std::sin(1.0), 0},
         {0, 0, 1},
         Attachment::BottomRight},
    };
    for (const auto& c : cases) {
        TestDatabase drawing;
        drawing.database->header().setMIRRTEXT(c.mirrorsText);
        const auto text = pvCreate<PvDbMText>();
        text->applyDatabaseDefaults(drawing.database.get());
        text->setAttachment(c.before);
        drawing.database->addPvDbObject(text.get());
        ASSERT_EQ(text->transformBy(c.matrix), PvResult::Ok) << c.name;
        EXPECT_TRUE(text->direction().isEqualTo(c.direction)) << c.name;
        EXPECT_TRUE(text->normal().isEqualTo(c.normal)) << c.name;
        EXPECT_EQ(text->attachment(), c.after) << c.name;
    }
}

TEST(PvDbMTextTransform, AScaleGrowsTheHeightAndWidthAndKeepsTheAxesUnit)
{
    TestDatabase drawing;
    const auto text = pvCreate<PvDbMText>();
    text->applyDatabaseDefaults(drawing.database.get());
    text->setTextHeight(2.5);
    text->setWidth(10);
    text->setLocation({1, 1, 0});
    drawing.database->addPvDbObject(text.get());
    ASSERT_EQ(text->transformBy(PvGeMatrix3d::scaling(2.0)), PvResult::Ok);
    EXPECT_NEAR(text->textHeight(), 5.0, kTolerance);
    EXPECT_NEAR(text->width(), 20.0, kTolerance);
    EXPECT_TRUE(text->location().isEqualTo({2, 2, 0}));
    EXPECT_NEAR(text->direction().length(), 1.0, kTolerance);
}

TEST(PvDbMText, AttachmentsTakeTheColumnOrRowOfAMode)
{
    using Attachment = PvDbMText::Attachment;
    EXPECT_EQ(PvDbMText::withHorizontalMode(Attachment::BottomRight, 1), Attachment::BottomCenter);
    EXPECT_EQ(PvDbMText::withVerticalMode(Attachment::BottomRight, 3), Attachment::TopRight);
    EXPECT_EQ(PvDbMText::withVerticalMode(Attachment::TopLeft, 2), Attachment::MiddleLeft);
    EXPECT_EQ(errorOf([] { PvDbMText::withVerticalMode(Attachment::TopLeft, 0); }), PvResult::NotApplicable);
    EXPECT_EQ(errorOf([] { PvDbMText::withHorizontalMode(Attachment::TopLeft, 3); }), PvResult::NotApplicable);
}

} // namespace

namespace {

// Round-trip records

struct MTextRoundTrip : testing::Test, DxfLoad {};

/// A text with the record of that name in its extension dictionary.
std::string textWithRecord(const std::string& contents, const std::string& record, const std::string& checksum,
                           const std::string& full)
{
    return "0|SECTION|2|ENTITIES|0|MTEXT|5|A0|102|{ACAD_XDICTIONARY|360|D1|102|}|100|AcDbEntity|8|0|100|AcDbMText|"
           "10|0|20|0|30|0|40|1|71|1|1|" +
           contents + "|0|ENDSEC|0|SECTION|2|OBJECTS|0|DICTIONARY|5|D1|330|A0|100|AcDbDictionary|3|" + record +
           "|360|D2|0|XRECORD|5|D2|330|D1|100|AcDbXrecord|280|1|40|" + checksum + "|1|" + full + "|0|ENDSEC|";
}

TEST_F(MTextRoundTrip, TheFullContentsComeBackWhileTheTextIsWhatTheyWereSavedWith)
{
    const struct {
        const char* version;
        const char* record;
        const char* checksum;
        const char* loaded;
    } cases[] = {
        // The narrow checksum of the stacked fraction as a 2000 file shows it.
        {"AC1015", "ACAD_MTEXT_RT", "3566.0", "{\\H1x;\\S1#4;}"},
        // Edited since by a program that knew no better: the edit stays.
        {"AC1015", "ACAD_MTEXT_RT", "3565.0", "4'-0\\S1/4;\""},
        {"AC1027", "ACAD_MTEXT_2013_RT", "3566.0", "{\\H1x;\\S1#4;}"},
    };
    for (const auto& c : cases) {
        database = pvCreate<PvDbDatabase>(&host);
        const std::string file = "0|SECTION|2|HEADER|9|$ACADVER|1|" + std::string(c.version) + "|0|ENDSEC|" +
                                 textWithRecord("4'-0\\S1/4;\"", c.record, c.checksum, "{\\H1x;\\S1#4;}") + "0|EOF";
        ASSERT_EQ(load(file), PvResult::Ok) << c.version;
        pvDbFinishLoad(*database, PvDbLoaderKind::Dxf);
        const auto text = database->getObjectId(PvDbHandle(0xA0)).openObject<PvDbMText>();
        ASSERT_TRUE(text);
        EXPECT_EQ(text->contents().toUtf8(), c.loaded) << c.version << " " << c.checksum;
        EXPECT_FALSE(text->findXrecord(PvString::fromUtf8(c.record))) << c.version;
    }
}

TEST_F(MTextRoundTrip, ContentsFromNewerFilesKeepTheirUnicode)
{
    // "ab" has the wide checksum 97 + 2 * 98.
    const std::string file = "0|SECTION|2|HEADER|9|$ACADVER|1|AC1027|0|ENDSEC|" +
                             textWithRecord("ab", "ACAD_MTEXT_2013_RT", "293.0", "a\\K\u0416\\kb") + "0|EOF";
    ASSERT_EQ(load(file), PvResult::Ok);
    pvDbFinishLoad(*database, PvDbLoaderKind::Dxf);
    const auto text = database->getObjectId(PvDbHandle(0xA0)).openObject<PvDbMText>();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->contents().toUtf8(), "a\\K\u0416\\kb");
}

} // namespace

namespace {

// A table's cells lie in a block named "*T" and a number: there a word wider than the cell is cut between its
// characters, which takes more lines than the word standing whole on one.
TEST(PvDbMText, CutsLongWordsOnlyInTheBlockOfATable)
{
    TestDatabase test;
    test.database->initialize();
    const auto heightIn = [&](PvStringView blockName) {
        const auto block = pvCreate<PvDbBlockTableRecord>();
        block->setName(blockName);
        test.database->getBlockTableId().safeOpenObject<PvDbBlockTable>(PvDbOpenMode::Write)->add(block.get());
        const auto text = pvCreate<PvDbMText>();
        text->setTextHeight(1.0);
        text->setWidth(3.0);
        text->setContents(u"WWWWWWWWWWWW");
        block->appendEntity(text);
        return text->actualHeight();
    };
    EXPECT_GT(heightIn(u"*T"), 2 * heightIn(u"*D"));
}

} // namespace

namespace {

// What an older version's record lacks travels as round-trip data: saved for R14, then loaded back into a record
// that has lost it, the text gets all of it again.
// The contents that a record keeps go into it in pieces of 250 characters, none of which ends inside the escape of a
// character, whichever case its letter has.
TEST(PvDbMText, ARecordCutsItsContentsBetweenTheEscapesOfCharacters)
{
    constexpr std::size_t kPiece = 250;
    for (const std::u16string_view escape : {u"\\U+0041", u"\\u+0041", u"\\M+18140", u"\\m+18140"}) {
        SCOPED_TRACE(PvString(escape).toUtf8());
        TestDatabase test;
        test.database->initialize();
        const auto text = pvCreate<PvDbMText>();
        // The escape starts three characters before the end of the first piece; the strike-through needs the record.
        const std::u16string contents = std::u16string(kPiece - 3, u'a') + std::u16string(escape) + u"\\Kb\\k";
        text->setContents(PvString(std::u16string_view(contents)));
        test.database->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)->appendEntity(text);
        text->decomposeForSave({.format = PvDbFileType::Dwg, .version = DwgVersion::R14});

        const PvSmartPtr<PvDbXrecord> record = text->findXrecord(u"ACAD_MTEXT_2013_RT");
        ASSERT_TRUE(record);
        std::vector<std::u16string> pieces;
        const PvResBufPtr chain = record->resBufChain();
        for (const PvResBuf* item = chain.get(); item; item = item->next().get()) {
            if (item->restype() == 1)
                pieces.emplace_back(item->getString().view());
        }
        ASSERT_EQ(pieces.size(), 2u);
        EXPECT_EQ(pieces[0], contents.substr(0, kPiece - 3 + escape.size()));
        EXPECT_EQ(pieces[0] + pieces[1], contents);
    }
}

TEST(PvDbMText, WhatAnOlderRecordCannotHoldComesBackAfterTheRoundTrip)
{
    TestDatabase test;
    test.database->initialize();
    const auto text = pvCreate<PvDbMText>();
    const PvString contents(u"plain \\Kstruck\\k and \\\\K kept");
    text->setContents(contents);
    text->setLineSpacingStyle(PvDbMText::LineSpacingStyle::Exactly);
    text->setLineSpacingFactor(1.5);
    PvCmColor red;
    red.setColorIndex(1);
    text->setBackground(PvDbMText::kBackgroundFill, red, 2.0);
    text->setDefinedHeight(5.0);
    const PvMTextColumnSettings columns{
        .type = PvMTextColumnSettings::Type::Static, .count = 3, .gutter = 1.0, .width = 4.0};
    text->setColumns(columns);
    test.database->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)->appendEntity(text);

    const PvDbConversion r14{.format = PvDbFileType::Dwg, .version = DwgVersion::R14};
    text->decomposeForSave(r14);
    // R14 shows the text without strike-through; "\\" stays what it was.
    EXPECT_EQ(text->contents(), PvString(u"plain struck and \\\\K kept"));
    // The record of R14 has none of the rest.
    text->setLineSpacingStyle(PvDbMText::LineSpacingStyle::AtLeast);
    text->setLineSpacingFactor(1.0);
    text->setBackground(0, PvCmColor(), 1.5);
    text->setDefinedHeight(0.0);
    text->setColumns({});

    text->objectId().stub()->set(PvDbStub::Flag::Composed, false);
    text->composeForLoad(r14);
    EXPECT_EQ(text->contents(), contents);
    EXPECT_EQ(text->lineSpacingStyle(), PvDbMText::LineSpacingStyle::Exactly);
    EXPECT_EQ(text->lineSpacingFactor(), 1.5);
    EXPECT_EQ(text->backgroundFlags(), PvDbMText::kBackgroundFill);
    EXPECT_EQ(text->backgroundScale(), 2.0);
    EXPECT_EQ(text->backgroundColor().colorIndex(), 1);
    EXPECT_EQ(text->definedHeight(), 5.0);
    EXPECT_EQ(text->columns().type, columns.type);
    EXPECT_EQ(text->columns().count, columns.count);
    EXPECT_EQ(text->columns().width, columns.width);
    // Nothing of the round trip stays behind.
    EXPECT_FALSE(text->xData(u"ACAD"));
    EXPECT_FALSE(text->findXrecord(u"ACAD_MTEXT_2013_RT"));
}

} // namespace

namespace {

// Saved for an older version, the columns after the first become texts of their own; loaded back, they join the
// first again and go.
TEST(PvDbMText, ColumnsSplitIntoTextsOfTheirOwnForAnOlderVersionAndJoinAgain)
{
    TestDatabase test;
    test.database->initialize();
    const auto text = pvCreate<PvDbMText>();
    const PvString contents(u"a\\Pb\\Pc\\Pd\\Pe");
    text->setTextHeight(1.0);
    text->setWidth(10.0);
    text->setContents(contents);
    text->setAttachment(PvDbMText::Attachment::TopCenter);
    text->setLocation({17.0, 0.0, 0.0});
    text->setDefinedHeight(4.0);
    text->setColumns({.type = PvMTextColumnSettings::Type::Static, .count = 3, .gutter = 2.0, .width = 10.0});
    const auto space = test.database->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
    space->appendEntity(text);

    const PvDbConversion r2007{.format = PvDbFileType::Dwg, .version = DwgVersion::R2007};
    text->decomposeForSave(r2007);
    std::vector<PvSmartPtr<PvDbMText>> texts;
    for (const auto& entity : space->entities())
        if (const auto each = pvCast<PvDbMText>(entity))
            texts.push_back(each);
    ASSERT_EQ(texts.size(), 3u);
    // Each at its column's origin, the first at the first column's.
    EXPECT_EQ(texts[0]->contents(), PvString(u"a\\Pb\\P"));
    EXPECT_NEAR(texts[0]->location().x, 17.0 + 5.0 - 17.0, 1e-9);
    EXPECT_EQ(texts[1]->contents(), PvString(u"c\\Pd\\P"));
    EXPECT_NEAR(texts[1]->location().x, 17.0, 1e-9);
    EXPECT_EQ(texts[2]->contents(), PvString(u"e"));
    EXPECT_EQ(texts[2]->columns().type, PvMTextColumnSettings::Type::None);

    text->setColumns({});
    text->objectId().stub()->set(PvDbStub::Flag::Composed, false);
    for (const auto& column : texts)
        column->objectId().stub()->set(PvDbStub::Flag::Composed, false);
    text->composeForLoad(r2007);
    EXPECT_EQ(text->contents(), contents);
    EXPECT_EQ(text->columns().count, 3);
    EXPECT_NEAR(text->location().x, 17.0, 1e-9);
    texts.clear();
    std::size_t left = 0;
    for (const auto& entity : space->entities())
        left += pvCast<PvDbMText>(entity) ? 1 : 0;
    EXPECT_EQ(left, 1u);
}

} // namespace

namespace {

// R2000 shows neither tabs nor paragraph formatting: it gets blanks for them, and the record keeps the contents; a
// text loaded so keeps what R2000 showed, and a save for 2004 gives that back, the record keeping the contents.
TEST(PvDbMText, ParagraphFormattingAndTheContentsAnOlderFileShowedTravelInRecords)
{
    TestDatabase test;
    test.database->initialize();
    const auto text = pvCreate<PvDbMText>();
    const PvString contents(u"\\pxi2;a\tb");
    text->setTextHeight(1.0);
    text->setContents(contents);
    test.database->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)->appendEntity(text);

    const PvDbConversion r2000{.format = PvDbFileType::Dwg, .version = DwgVersion::R2000};
    text->decomposeForSave(r2000);
    const PvString shown = text->contents();
    EXPECT_EQ(PvStringView(shown).find(u'\t'), PvStringView::npos);
    EXPECT_EQ(PvStringView(shown).find(u"\\p"), PvStringView::npos);
    EXPECT_TRUE(text->findXrecord(u"ACAD_MTEXT_RT"));

    text->objectId().stub()->set(PvDbStub::Flag::Composed, false);
    text->composeForLoad(r2000);
    EXPECT_EQ(text->contents(), contents);
    EXPECT_FALSE(text->findXrecord(u"ACAD_MTEXT_RT"));

    text->objectId().stub()->set(PvDbStub::Flag::Visited, false);
    text->decomposeForSave({.format = PvDbFileType::Dwg, .version = DwgVersion::R2004});
    EXPECT_EQ(text->contents(), shown);
    EXPECT_TRUE(text->findXrecord(u"ACAD_MTEXT_2008_RT"));
    text->objectId().stub()->set(PvDbStub::Flag::Composed, false);
    text->composeForLoad({.format = PvDbFileType::Dwg, .version = DwgVersion::R2004});
    EXPECT_EQ(text->contents(), contents);
}

} // namespace

namespace {

/// A field as a file stores it, with the status of one whose evaluator is missing and the value text it showed.
PvSmartPtr<PvDbField> storedField(const std::string& shown)
{
    PvDbAsciiDxfFiler filer(
        dxfText("0|FIELD|100|AcDbField|1|AcVar|2|\\AcVar Filename|90|0|97|0|95|4|301|" + shown + "|0|EOF"));
    filer.nextItem();
    const auto field = pvCreate<PvDbField>();
    field->readDxfFields(filer);
    return field;
}

// A text whose contents come from a field shows the field's text after a change; a field that has no value to
// give leaves the contents alone, and contents set by hand take the field's place.
TEST(PvDbMText, AChangeRenewsTheContentsFromAFieldThatHasAValue)
{
    TestDatabase test;
    test.database->initialize();
    const auto space = test.database->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
    for (const auto& [stored, shown] : {std::pair{"plan.dwg", "plan.dwg"}, std::pair{"", "as saved"}}) {
        PvDbObjectId id;
        {
            const auto text = pvCreate<PvDbMText>();
            text->setContents(u"as saved");
            id = space->appendEntity(text);
            text->setField(PvDbField::kTextProperty, storedField(stored).get());
        }
        id.safeOpenObject<PvDbMText>(PvDbOpenMode::Write)->setLocation({1.0, 2.0, 0.0});
        const auto text = id.safeOpenObject<PvDbMText>();
        EXPECT_EQ(text->contents().toUtf8(), shown) << stored;
        EXPECT_TRUE(text->getField(PvDbField::kTextProperty)) << stored;
    }
    PvDbObjectId id;
    {
        const auto text = pvCreate<PvDbMText>();
        id = space->appendEntity(text);
        text->setField(PvDbField::kTextProperty, storedField("plan.dwg").get());
    }
    id.safeOpenObject<PvDbMText>(PvDbOpenMode::Write)->setContents(u"typed");
    const auto text = id.safeOpenObject<PvDbMText>();
    EXPECT_EQ(text->contents().toUtf8(), "typed");
    EXPECT_FALSE(text->getField(PvDbField::kTextProperty));
}

} // namespace

namespace {

// An older file splits a text whose contents come from a field into columns, each with a field of its own: joined
// again, the first column's field takes every column's code, and the children of theirs, numbered on after its own.
TEST(PvDbMText, ColumnsJoinTheirFieldsIntoTheFieldOfTheFirst)
{
    TestDatabase test;
    test.database->initialize();
    const auto space = test.database->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
    const auto first = pvCreate<PvDbMText>();
    first->setContents(u"a ");
    space->appendEntity(first);
    const auto second = pvCreate<PvDbMText>();
    second->setContents(u"b plan.dwg");
    const PvDbObjectId secondId = space->appendEntity(second);

    const auto firstField = pvCreate<PvDbField>();
    first->setField(PvDbField::kTextProperty, firstField.get());
    firstField->setFieldCode(u"a ", PvDbField::CodeOption::kTextField);
    const auto secondField = pvCreate<PvDbField>();
    second->setField(PvDbField::kTextProperty, secondField.get());
    secondField->setFieldCode(u"b %<\\_FldIdx 0>%", PvDbField::CodeOption::kTextField);
    secondField->setField({}, storedField("plan.dwg").get());
    ASSERT_EQ(secondField->fieldCode(PvDbField::CodeOption::kEvaluatedText).toUtf8(), "b plan.dwg");

    PvResBufChain chain;
    chain.append(1001, PvString(u"ACAD"));
    for (const auto& [restype, value] : std::initializer_list<std::pair<int, double>>{{1000, 0},
                                                                                      {1070, 75},
                                                                                      {1070, 1},
                                                                                      {1070, 79},
                                                                                      {1070, 0},
                                                                                      {1070, 76},
                                                                                      {1070, 2},
                                                                                      {1070, 78},
                                                                                      {1070, 0},
                                                                                      {1070, 48},
                                                                                      {1040, 10},
                                                                                      {1070, 49},
                                                                                      {1040, 2}}) {
        if (restype == 1000)
            chain.append(1000, PvString(u"ACAD_MTEXT_COLUMN_INFO_BEGIN"));
        else if (restype == 1070)
            chain.append(1070, static_cast<std::int16_t>(value));
        else
            chain.append(1040, value);
    }
    chain.append(1000, PvString(u"ACAD_MTEXT_COLUMN_INFO_END"));
    chain.append(1000, PvString(u"ACAD_MTEXT_COLUMNS_BEGIN"));
    chain.append(1070, std::int16_t{47}).append(1070, std::int16_t{2});
    PvResBufPtr handle = PvResBuf::create(1005);
    handle->setObjectId(secondId);
    chain.append(handle);
    chain.append(1000, PvString(u"ACAD_MTEXT_COLUMNS_END"));
    first->setXData(chain.head());

    first->objectId().stub()->set(PvDbStub::Flag::Composed, false);
    second->objectId().stub()->set(PvDbStub::Flag::Composed, false);
    first->composeForLoad({.format = PvDbFileType::Dwg, .version = DwgVersion::R2007});
    EXPECT_TRUE(secondId.isErased());
    EXPECT_EQ(first->contents().toUtf8(), "a b plan.dwg");
    ASSERT_EQ(firstField->childCount(), 1u);
    EXPECT_EQ(firstField->fieldCode().toUtf8(), "a b \\AcVar Filename");
    EXPECT_EQ(firstField->fieldCode(PvDbField::CodeOption::kEvaluatedText).toUtf8(), "a b plan.dwg");
    EXPECT_EQ(secondField->childCount(), 0u);
}

} // namespace

namespace {

// Saved for an older version, a text in columns whose contents come from a field gives each column a field of its
// own, with the children whose text stands in it, numbered from 0; loaded back, the fields join into one again.
TEST(PvDbMText, AFieldSplitsWithItsColumnsAndJoinsAgain)
{
    TestDatabase test;
    test.database->initialize();
    const auto space = test.database->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
    const auto text = pvCreate<PvDbMText>();
    text->setTextHeight(1.0);
    text->setWidth(10.0);
    text->setContents(u"a\\Pb.dwg\\Pc\\Pd\\Pe.dwg");
    text->setDefinedHeight(4.0);
    text->setColumns({.type = PvMTextColumnSettings::Type::Static, .count = 3, .gutter = 2.0, .width = 10.0});
    space->appendEntity(text);
    const auto field = pvCreate<PvDbField>();
    text->setField(PvDbField::kTextProperty, field.get());
    field->setFieldCode(u"a\\P%<\\_FldIdx 0>%\\Pc\\Pd\\P%<\\_FldIdx 1>%", PvDbField::CodeOption::kTextField);
    field->setField({}, storedField("b.dwg").get());
    field->setField({}, storedField("e.dwg").get());

    const PvDbConversion r2007{.format = PvDbFileType::Dwg, .version = DwgVersion::R2007};
    text->decomposeForSave(r2007);
    std::vector<PvSmartPtr<PvDbMText>> texts;
    for (const auto& entity : space->entities())
        if (const auto each = pvCast<PvDbMText>(entity))
            texts.push_back(each);
    ASSERT_EQ(texts.size(), 3u);
    const std::pair<const char*, std::size_t> columns[] = {
        {"a\\P%<\\_FldIdx 0>%\\P", 1}, {"c\\Pd\\P", 0}, {"%<\\_FldIdx 0>%", 1}};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        const auto own = pvCast<PvDbField>(texts[i]->getField(PvDbField::kTextProperty, PvDbOpenMode::Read));
        ASSERT_TRUE(own);
        EXPECT_EQ(own->storedCode().toUtf8(), columns[i].first);
        EXPECT_EQ(own->childCount(), columns[i].second);
        EXPECT_EQ(own->fieldCode(PvDbField::CodeOption::kEvaluatedText), texts[i]->contents());
    }

    text->setColumns({});
    for (const auto& each : texts)
        each->objectId().stub()->set(PvDbStub::Flag::Composed, false);
    texts.resize(1);
    text->composeForLoad(r2007);
    const auto joined = pvCast<PvDbField>(text->getField(PvDbField::kTextProperty, PvDbOpenMode::Read));
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->storedCode().toUtf8(), "a\\P%<\\_FldIdx 0>%\\Pc\\Pd\\P%<\\_FldIdx 1>%");
    EXPECT_EQ(joined->childCount(), 2u);
    EXPECT_EQ(joined->fieldCode(PvDbField::CodeOption::kEvaluatedText).toUtf8(), "a\\Pb.dwg\\Pc\\Pd\\Pe.dwg");
    EXPECT_EQ(text->contents().toUtf8(), "a\\Pb.dwg\\Pc\\Pd\\Pe.dwg");
}

} // namespace
