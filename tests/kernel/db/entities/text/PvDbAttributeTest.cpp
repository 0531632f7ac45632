#include "kernel/db/entities/text/PvDbAttribute.h"
#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "tests/kernel/db/RealTwins.h"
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
