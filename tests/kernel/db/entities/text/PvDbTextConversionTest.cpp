#include "kernel/db/PvDbConversion.h"
#include "kernel/db/PvDbStub.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/entities/text/PvDbOldText.h"
#include "kernel/db/entities/text/PvDbText.h"
#include "kernel/db/fields/PvDbField.h"
#include "kernel/db/filers/PvDbAsciiDxfFiler.h"
#include "kernel/db/objects/PvDbRoundTrip.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/gi/vectorizer/PvGiNullDraw.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"
#include "kernel/runtime/text/PvCodePage.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/filers/DxfText.h"

#include <gtest/gtest.h>

#include <sstream>
#include <tuple>

TEST(PvTextWithoutStrikeThrough, DropsTheCodesButNotAPercentSign)
{
    const struct {
        const char16_t* text;
        const char16_t* kept;
    } cases[] = {
        {u"plain", u"plain"}, {u"%%Kstruck%%k", u"struck"}, {u"100%%%%%k", u"100%%%"}, {u"%%%K", u"%%%K"},
        {u"%%", u"%%"},       {u"%%uunder", u"%%uunder"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pvTextWithoutStrikeThrough(c.text), PvString(c.kept)) << PvString(c.text).toUtf8();
}

namespace {

struct TextConversion : testing::Test, TestDatabase {
    TextConversion() { database->initialize(); }

    PvSmartPtr<PvDbText> textInModelSpace(PvStringView string) const
    {
        const auto space = database->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
        const auto text = pvCreate<PvDbText>();
        space->appendEntity(text);
        text->setTextString(PvString(string));
        return text;
    }

    static void load(PvDbText& text, DwgVersion version)
    {
        text.objectId().stub()->set(PvDbStub::Flag::Composed, false);
        text.composeForLoad({.format = PvDbFileType::Dwg, .version = version});
    }
};

} // namespace

// Versions before 2013 show the text without the line through it, and a load gives it back while the text is what
// they wrote; checked by the wide string from 2007 on, by the narrow one before.
TEST_F(TextConversion, StruckThroughTextComesBackFromAnOlderVersionUnlessItWasEdited)
{
    const PvString struck(u"%%kNo%%k entry, 100%%%");
    for (const DwgVersion version : {DwgVersion::R2010, DwgVersion::R2004}) {
        SCOPED_TRACE(static_cast<int>(version));
        const auto text = textInModelSpace(struck);
        text->decomposeForSave({.format = PvDbFileType::Dwg, .version = version});
        EXPECT_EQ(text->textString(), PvString(u"No entry, 100%%%"));
        load(*text, version);
        EXPECT_EQ(text->textString(), struck);
        EXPECT_FALSE(text->findXrecord(kRoundTripRecordKey)) << "the entry goes";

        text->decomposeForSave({.format = PvDbFileType::Dwg, .version = version});
        text->setTextString(u"Way out");
        load(*text, version);
        EXPECT_EQ(text->textString(), PvString(u"Way out")) << "the older version's edit stands";
        EXPECT_FALSE(text->findXrecord(kRoundTripRecordKey));
    }

    const auto current = textInModelSpace(struck);
    current->decomposeForSave({.format = PvDbFileType::Dwg, .version = DwgVersion::R2013});
    EXPECT_EQ(current->textString(), struck);
    EXPECT_FALSE(current->findXrecord(kRoundTripRecordKey));
}

// The entry may name what the older version drew in the text's place; only an entity beside the text goes.
TEST_F(TextConversion, LoadingErasesOnlyAnEntityBesideTheTextThatTheEntryNames)
{
    const auto text = textInModelSpace(u"%%kstruck");
    text->decomposeForSave({.format = PvDbFileType::Dwg, .version = DwgVersion::R2010});
    const auto lineIn = [&](PvDbObjectId blockId) {
        const auto line = pvCreate<PvDbLine>();
        return blockId.safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)->appendEntity(line);
    };
    const PvDbObjectId lineId = lineIn(database->getModelSpaceId());
    const PvDbObjectId elsewhereId = lineIn(database->getPaperSpaceId());
    PvResBufChain named;
    named.append(340, lineId).append(340, elsewhereId).append(340, text->objectId());
    text->findXrecord(kRoundTripRecordKey, PvDbOpenMode::Write)->appendResBufChain(named.head());

    load(*text, DwgVersion::R2010);
    EXPECT_EQ(text->textString(), PvString(u"%%kstruck"));
    EXPECT_TRUE(lineId.isErased());
    EXPECT_FALSE(elsewhereId.isErased());
    EXPECT_FALSE(text->isErased());
}

// A file before 2007 keeps a text as bytes of the drawing's code page (here 1252); a big font reads them in its own.
TEST_F(TextConversion, ABigFontReadsTheBytesOfAnOlderFileInItsOwnCodePage)
{
    const std::string bytes = "\x82\xa0";
    const PvString asRead = pvNarrowToWide(PvCodePageIndex::Ansi1252, bytes);
    const PvString inBigFont = pvNarrowToWide(PvCodePageIndex::Ansi932, bytes);
    ASSERT_NE(asRead, inBigFont);
    const auto styleNamed = [&](PvStringView name, PvStringView bigFont) {
        const auto style = pvCreate<PvDbTextStyleTableRecord>();
        style->setName(PvString(name));
        style->setBigFontFileName(PvString(bigFont));
        return database->getTextStyleTableId().safeOpenObject<PvDbSymbolTable>(PvDbOpenMode::Write)->add(style.get());
    };
    const PvDbObjectId japanese = styleNamed(u"Japanese", u"extfont.shx");
    const PvDbObjectId plain = styleNamed(u"Plain", u"");
    const struct {
        const char* name;
        PvDbObjectId style;
        DwgVersion version;
        const PvString* string;
    } cases[] = {
        {"big font, 2004", japanese, DwgVersion::R2004, &inBigFont},
        {"big font, 2007", japanese, DwgVersion::R2007, &asRead},
        {"no big font", plain, DwgVersion::R2004, &asRead},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto text = textInModelSpace(asRead);
        text->setTextStyle(c.style);
        load(*text, c.version);
        EXPECT_EQ(text->textString(), *c.string);
    }
}

namespace {

/// The strings that a draw shows, and the colour of each polygon that it fills.
class FieldDisplay : public PvGiNullDraw
{
public:
    void polygon(std::span<const PvGePoint3d>) override { boxes.push_back(subEntityTraits().trueColor()); }
    void text(const PvGePoint3d&, const PvGeVector3d&, const PvGeVector3d&, PvStringView string, bool,
              const PvGiTextStyle&) override
    {
        shown.emplace_back(string);
    }

    std::vector<PvCmEntityColor> boxes;
    std::vector<PvString> shown;
};

} // namespace

// On the screen a text shows what its field shows, on a grey box; a picture for a plot shows the text alone.
TEST_F(TextConversion, OnTheScreenAFieldShowsOnAGreyBox)
{
    const auto text = textInModelSpace(u"plan.dwg");
    PvDbAsciiDxfFiler filer(
        dxfText("0|FIELD|100|AcDbField|1|AcVar|2|\\AcVar Filename|90|0|97|0|95|4|301|plan.dwg|0|EOF"));
    filer.nextItem();
    const auto field = pvCreate<PvDbField>();
    field->readDxfFields(filer);
    text->setField(PvDbField::kTextProperty, field.get());

    PvGiContextForDbDatabase context(database.get());
    for (const bool plot : {false, true}) {
        SCOPED_TRACE(plot ? "plot" : "screen");
        context.setPlotGeneration(plot);
        FieldDisplay draw;
        draw.setGiContext(&context);
        EXPECT_TRUE(text->worldDraw(draw));
        EXPECT_EQ(draw.shown, std::vector<PvString>{u"plan.dwg"});
        EXPECT_EQ(draw.boxes, plot ? std::vector<PvCmEntityColor>{}
                                   : std::vector<PvCmEntityColor>{PvCmEntityColor::fromRgb(0xC0C0C0)});
    }
}

namespace {

struct RecordingAudit : PvDbAuditInfo {
    void printError(PvStringView, PvStringView value, PvStringView validation, PvStringView repair) override
    {
        reports.push_back(PvString(value).toUtf8() + " | " + PvString(validation).toUtf8() + " | " +
                          PvString(repair).toUtf8());
    }
    std::vector<std::string> reports;
};

} // namespace

TEST_F(TextConversion, AStyleNameThatTheDrawingLacksKeepsTheStyleAndIsReportedAsMended)
{
    const auto text = textInModelSpace(u"x");
    RecordingAudit audit;
    for (const auto& [name, reports] : {std::pair{"Standard", 0}, std::pair{"NoSuch", 1}}) {
        PvDbAsciiDxfFiler filer(dxfText(
            std::string("0|TEXT|100|AcDbEntity|8|0|100|AcDbText|10|0|20|0|30|0|40|1|1|x|7|") + name + "|0|EOF"));
        filer.setDatabase(database.get());
        filer.setAuditInfo(&audit);
        filer.nextItem();
        text->readDxfFields(filer);
        EXPECT_EQ(text->textStyle(), database->getTextStyleStandardId());
        EXPECT_EQ(audit.numErrors(), reports);
        EXPECT_EQ(audit.numFixes(), reports);
    }
    EXPECT_EQ(audit.reports, (std::vector<std::string>{"TextStyle (NoSuch) | Invalid | Standard"}));
    EXPECT_TRUE(text->hasStandardStyle());
    EXPECT_EQ(text->textStyleName().toUtf8(), "Standard");
    EXPECT_EQ(errorOf([] { pvCreate<PvDbText>()->hasStandardStyle(); }), PvResult::NoDatabase);
}

// The bytes 82 A0 are one Japanese character in code page 932 and two characters in 1252, the drawing's.
TEST_F(TextConversion, MultilineContentsOfAnOlderFileAreReadInTheCodePagesOfTheirFonts)
{
    const std::string bytes = "\x82\xa0";
    const auto in = [&](PvCodePageIndex codePage, const std::string& text) {
        return std::u16string(std::u16string_view(pvNarrowToWide(codePage, text)));
    };
    const std::u16string asRead = in(PvCodePageIndex::Ansi1252, bytes);
    const std::u16string japanese = in(PvCodePageIndex::Ansi932, bytes);
    const auto style = pvCreate<PvDbTextStyleTableRecord>();
    style->setName(u"Japanese");
    style->setBigFontFileName(u"extfont.shx");
    const PvDbObjectId bigFont =
        database->getTextStyleTableId().safeOpenObject<PvDbSymbolTable>(PvDbOpenMode::Write)->add(style.get());
    const PvDbObjectId standard = database->getTextStyleStandardId();
    const struct {
        const char* name;
        PvDbObjectId style;
        std::u16string contents;
        std::u16string read;
    } cases[] = {
        {"big font", bigFont, asRead, japanese},
        // B1 leads no character in 932, where it would be a katakana of its own.
        {"no lead byte", bigFont, in(PvCodePageIndex::Ansi1252, "\xb1"), in(PvCodePageIndex::Ansi1252, "\xb1")},
        {"escapes", bigFont, u"\\U+3042" + asRead, u"\\U+3042" + asRead},
        {"no big font", standard, asRead, asRead},
        {"font code", standard, u"{\\fArial|b0|c128;" + asRead + u"}" + asRead,
         u"{\\fArial|b0|c128;" + japanese + u"}" + asRead},
        {"font code of no character set", bigFont, u"\\fArial;" + asRead, u"\\fArial;" + asRead},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pvDbMTextConvertForStyle(PvString(c.contents), *database, c.style), PvString(c.read));
    }

    // Files before 2007, of either format, held bytes.
    for (const auto& [format, version, read] : {std::tuple{PvDbFileType::Dwg, DwgVersion::R2004, japanese},
                                                std::tuple{PvDbFileType::Dwg, DwgVersion::R2007, asRead},
                                                std::tuple{PvDbFileType::Dxf, DwgVersion::R2004, japanese},
                                                std::tuple{PvDbFileType::Dxf, DwgVersion::R2007, asRead}}) {
        const auto space = database->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
        const auto text = pvCreate<PvDbMText>();
        space->appendEntity(text);
        text->setTextStyle(bigFont);
        text->setContents(PvString(asRead));
        text->objectId().stub()->set(PvDbStub::Flag::Composed, false);
        text->composeForLoad({.format = format, .version = version});
        EXPECT_EQ(text->contents(), PvString(read)) << static_cast<int>(version);
    }
}

// A writer that cuts long contents into pieces of so many bytes may cut between the bytes of one character: 82 A0 is
// one Japanese character in code page 932, E4 B8 AD one Chinese character in UTF-8, which files hold from R2007 on.
TEST_F(TextConversion, MultilineContentsCutWithinACharacterReadAsOne)
{
    database->header().stored().DWGCODEPAGE = PvCodePageIndex::Ansi932;
    const std::string kana = "\x82\xa0";
    const std::u16string japanese(std::u16string_view(pvNarrowToWide(PvCodePageIndex::Ansi932, kana)));
    const std::u16string chinese = u"\u4E2D";
    const struct {
        const char* name;
        DwgVersion version;
        std::string groups;
        std::u16string contents;
    } cases[] = {
        {"cut within", DwgVersion::R2004, "3|a\x82|1|\xa0z", u"a" + japanese + u"z"},
        {"cut within twice", DwgVersion::R2004, "3|a\x82|3|\xa0\x82|1|\xa0", u"a" + japanese + japanese},
        {"cut between", DwgVersion::R2004, "3|a" + kana + "|1|" + kana, u"a" + japanese + japanese},
        {"one group", DwgVersion::R2004, "1|" + kana, japanese},
        {"UTF-8 cut within", DwgVersion::R2007, "3|a\xe4|3|\xb8|1|\xad", u"a" + chinese},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PvDbAsciiDxfFiler filer(
            dxfText("0|MTEXT|100|AcDbEntity|8|0|100|AcDbMText|10|0|20|0|30|0|40|1|" + c.groups + "|0|EOF"));
        filer.setDatabase(database.get());
        filer.setVersion(c.version);
        filer.nextItem();
        const auto text = pvCreate<PvDbMText>();
        text->readDxfFields(filer);
        EXPECT_EQ(std::u16string(std::u16string_view(text->contents())), c.contents);
    }
}

// The record in which an older file keeps the contents that it could not show holds them in pieces, which a writer
// may cut as it cuts the text's own groups: within a character, or within a caret escape ("^ " is a caret). The
// contents read whole all the same, while the record's items keep what each group held.
TEST_F(TextConversion, ContentsThatARecordKeepsInPiecesReadAsOne)
{
    database->header().stored().DWGCODEPAGE = PvCodePageIndex::Ansi932;
    const std::u16string japanese(std::u16string_view(pvNarrowToWide(PvCodePageIndex::Ansi932, "\x82\xa0")));
    const struct {
        const char* name;
        DwgVersion version;
        std::string pieces;
        std::u16string contents;
    } cases[] = {
        {"within a character of code page 932", DwgVersion::R2004, "1|\\Ka\x82|1|\xa0z\\k",
         u"\\Ka" + japanese + u"z\\k"},
        {"within a character of UTF-8", DwgVersion::R2007, "1|\\Ka\xe4|1|\xb8|1|\xad\\k", u"\\Ka\u4E2D\\k"},
        {"within a caret escape", DwgVersion::R2004, "1|\\Ka^|1| z\\k", u"\\Ka^z\\k"},
        // Carets pair from the first: "^^" is the control character 1E.
        {"within the caret escape after two carets", DwgVersion::R2007, "1|\\Ka^^^|1|Jz\\k", u"\\Ka\x1E\nz\\k"},
        {"between whole characters", DwgVersion::R2007, "1|\\Ka^ |1|^Jz\\k", u"\\Ka^\nz\\k"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PvString shown(u"shown");
        const auto text = pvCreate<PvDbMText>();
        database->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)->appendEntity(text);
        text->setContents(shown);
        std::ostringstream checksum;
        checksum.precision(17);
        checksum << pvTextChecksum(shown);
        PvDbAsciiDxfFiler filer(
            dxfText("0|XRECORD|100|AcDbXrecord|280|1|40|" + checksum.str() + "|" + c.pieces + "|0|EOF"));
        filer.setDatabase(database.get());
        filer.setVersion(c.version);
        filer.nextItem();
        text->createXrecord(u"ACAD_MTEXT_2013_RT")->readDxfFields(filer);
        text->objectId().stub()->set(PvDbStub::Flag::Composed, false);
        text->composeForLoad({.format = PvDbFileType::Dxf, .version = c.version});
        EXPECT_EQ(std::u16string(std::u16string_view(text->contents())), c.contents);
    }
}
