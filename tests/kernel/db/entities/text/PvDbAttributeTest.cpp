#include "kernel/db/entities/text/PvDbAttribute.h"
#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/loading/PvDbLoadCompletion.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "tests/kernel/db/RealTwins.h"
#include "tests/kernel/db/io/dxf/DxfLoad.h"
#include "tests/support/RealDrawings.h"

#include <gtest/gtest.h>

#include <map>

TEST(PvMTextContentsToSingleLine, KeepsLinesAndDecorationsAndDropsTheRest)
{
    const struct {
        const char16_t* contents;
        const char16_t* line;
    } cases[] = {
        {u"plain", u"plain"},
        {u"one\\Ptwo", u"one\\Ptwo"},
        {u"{\\C1;red} and {\\H2.5x;\\W2;big}", u"red and big"},
        {u"\\Lunder\\l line", u"%%Uunder line"},
        {u"\\Oover\\o", u"%%Oover%%U"},
        {u"1{\\S1/2;}", u"1\\P1\\P2"},
        {u"a\\{b\\}", u"a\\{b\\}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pvMTextContentsToSingleLine(c.contents), PvString(c.line)) << PvString(c.contents).toUtf8();
}

namespace {

std::map<std::string, PvSmartPtr<PvDbAttribute>> multilineAttributes(PvDbDatabase& database)
{
    std::map<std::string, PvSmartPtr<PvDbAttribute>> found;
    for (PvDbStub* stub : database.stubs().inHandleOrder()) {
        const auto attribute = PvDbObjectId(stub).openObject<PvDbAttribute>();
        if (attribute && !attribute->isErased() && attribute->isMultiline())
            found[attribute->tag().toUtf8() + (attribute->isKindOf<PvDbAttributeDefinition>() ? " definition" : "")] =
                attribute;
    }
    return found;
}

} // namespace

/// Files keep the multiline text of an attribute in an xrecord; loading gives it back to the attribute, alike
/// from DWG and DXF.
TEST(PvDbAttribute, MultilineAttributesOfOlderFilesComeTogetherOnLoad)
{
    REQUIRE_REAL_DRAWINGS();
    RunningKernel kernel;
    int pairs = 0;
    forEachRealTwinPair([&](RealTwinPair& twins) {
        const auto fromDxf = multilineAttributes(*twins.fromDxf);
        const auto fromDwg = multilineAttributes(*twins.fromDwg);
        if (fromDxf.empty())
            return;
        ++pairs;
        ASSERT_EQ(fromDwg.size(), fromDxf.size());
        for (const auto& [tag, attribute] : fromDxf) {
            SCOPED_TRACE(tag);
            ASSERT_TRUE(fromDwg.contains(tag));
            const PvDbAttribute& twin = *fromDwg.at(tag);
            const PvDbMText& text = *attribute->multilineText();
            EXPECT_EQ(text.contents(), twin.multilineText()->contents());
            EXPECT_TRUE(text.location().isEqualTo(twin.multilineText()->location()));
            EXPECT_DOUBLE_EQ(text.textHeight(), attribute->height());
            EXPECT_FALSE(attribute->findXrecord(u"ACAD_MLATT"));
            EXPECT_FALSE(twin.findXrecord(u"ACAD_MLATT"));
        }
        // The line that older programs see was tagged apart; the record gives back the definition's tag.
        ASSERT_TRUE(fromDxf.contains("MULTI_LINE_ATT"));
        EXPECT_EQ(fromDxf.at("MULTI_LINE_ATT")->multilineText()->contents().toUtf8(),
                  "my multi line text for the attrrib");
        EXPECT_TRUE(fromDxf.contains("MULTI_LINE_ATT definition"));
        // A copy carries its multiline text along.
        const auto copy = pvCreate<PvDbAttribute>();
        copy->copyFrom(*fromDxf.begin()->second);
        ASSERT_TRUE(copy->isMultiline());
        EXPECT_EQ(copy->multilineText()->contents(), fromDxf.begin()->second->multilineText()->contents());
    });
    EXPECT_GT(pairs, 0);
}

struct AttributeDxf : DxfLoad, testing::Test {};

// Files from 2018 on keep the multiline text in the attribute's own record, after group 101.
TEST_F(AttributeDxf, ANewerRecordHoldsItsMultilineTextAfterGroup101)
{
    const std::string definition =
        "0|ATTDEF|5|A0|100|AcDbEntity|8|NOTES|100|AcDbText|10|1|20|2|30|0|40|2.5|1|one|100|AcDbAttributeDefinition|"
        "3|prompt|2|TAG|70|0|280|0|71|2|101|Embedded Object|10|1|20|4.5|30|0|40|2.5|41|0|46|0|71|1|72|5|1|"
        "one\\Ptwo|73|1|44|1|";
    ASSERT_EQ(load(newerFile("0|SECTION|2|ENTITIES|" + definition + "0|ENDSEC|", "9|$ACADVER|1|AC1027|")),
              PvResult::Ok);
    pvDbFinishLoad(*database, PvDbLoaderKind::Dxf);
    const auto space = database->getModelSpaceId().openObject<PvDbBlockTableRecord>();
    PvSmartPtr<PvDbAttributeDefinition> found;
    for (const auto& entity : space->entities())
        found = pvCast<PvDbAttributeDefinition>(entity);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->tag().toUtf8(), "TAG");
    ASSERT_TRUE(found->isMultiline());
    const PvDbMText& text = *found->multilineText();
    EXPECT_EQ(text.contents().toUtf8(), "one\\Ptwo");
    EXPECT_TRUE(text.location().isEqualTo({1, 4.5, 0}));
    EXPECT_EQ(text.layer(), found->layer());
}
