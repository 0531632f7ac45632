#include "kernel/db/PvDbConversion.h"
#include "kernel/db/PvDbStub.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/text/PvDbText.h"
#include "kernel/db/objects/PvDbRoundTrip.h"
#include "kernel/db/values/PvResBuf.h"
#include "tests/kernel/db/TestDatabase.h"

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
