#include "kernel/db/PvDbConversion.h"
#include "kernel/db/PvDbStub.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/text/PvDbText.h"
#include "kernel/db/fields/PvDbField.h"
#include "kernel/db/filers/PvDbAsciiDxfFiler.h"
#include "kernel/db/objects/PvDbRoundTrip.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/gi/vectorizer/PvGiNullDraw.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"
#include "kernel/runtime/text/PvCodePage.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/filers/DxfText.h"

#include <gtest/gtest.h>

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
