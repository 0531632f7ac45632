#include "kernel/db/entities/text/PvDbAttribute.h"
#include "kernel/db/PvDbStub.h"
#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/fields/PvDbField.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/loading/PvDbLoadCompletion.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/gi/vectorizer/PvGiNullDraw.h"
#include "tests/kernel/db/RealTwins.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/io/dxf/DxfLoad.h"
#include "tests/support/RealDrawings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numbers>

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
        // Saved again, older programs see its one line as the file gave it them.
        const PvSmartPtr<PvDbAttribute>& multiline = fromDxf.at("MULTI_LINE_ATT");
        multiline->upgradeToWrite();
        multiline->decomposeForSave({.format = PvDbFileType::Dxf, .version = DwgVersion::R2010});
        EXPECT_FALSE(multiline->isMultiline());
        EXPECT_EQ(multiline->textString().toUtf8(), "my multi line text for the attrrib");
        EXPECT_EQ(multiline->tag().toUtf8(), "MULTI_LINE_ATT_001");
        EXPECT_TRUE(multiline->findXrecord(u"ACAD_MLATT"));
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

// A multiline attribute whose text comes from a field shows the field's text once the drawing is read, whatever its
// record kept as the text (here the field's code, as some writers leave it).
TEST_F(AttributeDxf, AMultilineAttributeShowsTheTextOfItsFieldOnceRead)
{
    const std::string definition =
        "0|ATTDEF|5|A0|102|{ACAD_XDICTIONARY|360|D1|102|}|100|AcDbEntity|8|0|100|AcDbText|10|1|20|2|30|0|40|2.5|1|"
        "x|100|AcDbAttributeDefinition|3|prompt|2|TAG|70|0|280|0|71|2|101|Embedded Object|10|1|20|4.5|30|0|40|2.5|"
        "41|0|46|0|71|1|72|5|1|%<\\AcVar Date \\f \"%Y\">%|73|1|44|1|";
    const std::string objects =
        "0|SECTION|2|OBJECTS|0|DICTIONARY|5|C|100|AcDbDictionary|"
        "0|DICTIONARY|5|D1|330|A0|100|AcDbDictionary|280|1|3|ACAD_FIELD|360|D2|"
        "0|DICTIONARY|5|D2|330|D1|100|AcDbDictionary|280|1|3|TEXT|360|F1|"
        "0|FIELD|5|F1|330|D2|100|AcDbField|1|AcVar|2|\\AcVar Date \\f \"%Y\"|90|0|97|0|91|0|92|0|94|2|95|2|96|0|300||"
        "93|0|7|ACFD_FIELD_VALUE|93|0|90|0|91|0|94|0|300||302||304|ACVALUE_END|301|2027|98|4|0|ENDSEC|";
    ASSERT_EQ(load(newerFile("0|SECTION|2|ENTITIES|" + definition + "0|ENDSEC|" + objects, "9|$ACADVER|1|AC1027|")),
              PvResult::Ok);
    pvDbFinishLoad(*database, PvDbLoaderKind::Dxf);
    const auto found = database->getObjectId(PvDbHandle(0xA0)).openObject<PvDbAttributeDefinition>();
    ASSERT_TRUE(found);
    ASSERT_TRUE(found->isMultiline());
    EXPECT_EQ(found->multilineText()->contents().toUtf8(), "2027");
}

// A single-line text or attribute whose string comes from a field shows the field's text once read, whatever its
// record kept (some writers leave the field's code); a field without a value leaves the string, and a definition
// keeps its default value.
TEST_F(AttributeDxf, ASingleLineTextShowsTheTextOfItsFieldOnceRead)
{
    const std::string kCode = "%<\\AcVar Date \\f \"%Y\">%";
    const std::string kStoredValue = "93|0|7|ACFD_FIELD_VALUE|93|0|90|0|91|0|94|0|300||302||304|ACVALUE_END|301|2027|";
    const std::string kNoValue = "93|0|";
    const struct {
        const char* name;
        std::string record;
        std::string value;
        std::string shown;
    } cases[] = {
        {"text",
         "0|TEXT|5|A0|102|{ACAD_XDICTIONARY|360|D1|102|}|100|AcDbEntity|8|0|100|AcDbText|10|1|20|2|30|0|40|1|1|" +
             kCode + "|100|AcDbText|",
         kStoredValue, "2027"},
        {"text of a field without a value",
         "0|TEXT|5|A0|102|{ACAD_XDICTIONARY|360|D1|102|}|100|AcDbEntity|8|0|100|"
         "AcDbText|10|1|20|2|30|0|40|1|1|" +
             kCode + "|100|AcDbText|",
         kNoValue, kCode},
        {"attribute",
         "0|INSERT|5|B0|100|AcDbEntity|8|0|100|AcDbBlockReference|66|1|2|B|10|0|20|0|30|0|"
         "0|ATTRIB|5|A0|102|{ACAD_XDICTIONARY|360|D1|102|}|330|B0|100|AcDbEntity|8|0|100|AcDbText|10|1|"
         "20|2|30|0|40|1|1|" +
             kCode +
             "|100|AcDbAttribute|2|YEAR|70|0|0|SEQEND|5|B1|330|B0|100|"
             "AcDbEntity|8|0|",
         kStoredValue, "2027"},
        {"definition",
         "0|ATTDEF|5|A0|102|{ACAD_XDICTIONARY|360|D1|102|}|100|AcDbEntity|8|0|100|AcDbText|10|1|20|2|"
         "30|0|40|1|1|" +
             kCode + "|100|AcDbAttributeDefinition|3|prompt|2|YEAR|70|0|",
         kStoredValue, kCode},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string blocks = "0|SECTION|2|BLOCKS|0|BLOCK|8|0|2|B|70|2|10|0|20|0|30|0|3|B|0|ENDBLK|8|0|0|ENDSEC|";
        const std::string objects =
            "0|SECTION|2|OBJECTS|0|DICTIONARY|5|C|100|AcDbDictionary|"
            "0|DICTIONARY|5|D1|330|A0|100|AcDbDictionary|280|1|3|ACAD_FIELD|360|D2|"
            "0|DICTIONARY|5|D2|330|D1|100|AcDbDictionary|280|1|3|TEXT|360|F1|"
            "0|FIELD|5|F1|330|D2|100|AcDbField|1|AcVar|2|\\AcVar Date \\f \"%Y\"|90|0|97|0|91|0|92|0|94|2|95|2|96|0|"
            "300||" +
            c.value + "98|4|0|ENDSEC|";
        database = pvCreate<PvDbDatabase>(&host);
        ASSERT_EQ(load(newerFile(blocks + "0|SECTION|2|ENTITIES|" + c.record + "0|ENDSEC|" + objects)), PvResult::Ok);
        pvDbFinishLoad(*database, PvDbLoaderKind::Dxf);
        const auto found = database->getObjectId(PvDbHandle(0xA0)).openObject<PvDbText>();
        ASSERT_TRUE(found);
        EXPECT_EQ(found->textString().toUtf8(), c.shown);
    }
}

namespace {

/// What the object writes to DXF, as "code=value" groups.
std::vector<std::string> dxfGroupsOf(const PvDbObject& object)
{
    PvBagFiler filer(object.database());
    object.dxfOut(filer);
    return groupsIn(filer.head());
}

bool holds(const std::vector<std::string>& groups, const std::string& group)
{
    return std::ranges::find(groups, group) != groups.end();
}

std::vector<PvSmartPtr<PvDbAttribute>> attributesOf(const PvDbBlockReference& reference)
{
    std::vector<PvSmartPtr<PvDbAttribute>> found;
    for (PvDbObjectIterator it = reference.attributeIterator(); !it.done(); it.step()) {
        const auto attribute = it.objectId().openObject<PvDbAttribute>();
        if (attribute && !attribute->isErased())
            found.push_back(attribute);
    }
    return found;
}

/// A reference in the model space with an attribute "NOTE" whose multiline text holds `contents`, and whose own text
/// is their single line.
struct MultilineAttribute {
    PvSmartPtr<PvDbBlockTableRecord> space;
    PvSmartPtr<PvDbBlockReference> reference;
    PvSmartPtr<PvDbAttribute> attribute;
};

MultilineAttribute multilineAttribute(TestDatabase& test, const PvString& contents)
{
    test.database->initialize();
    MultilineAttribute made{test.database->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write),
                            pvCreate<PvDbBlockReference>(), pvCreate<PvDbAttribute>()};
    made.space->appendEntity(made.reference);
    made.reference->appendAttribute(made.attribute.get());
    made.attribute->setTag(u"NOTE");
    made.attribute->setHeight(2.0);
    made.attribute->setTextString(pvMTextContentsToSingleLine(contents));
    auto text = pvCreate<PvDbMText>();
    text->setDatabase(test.database.get());
    text->setTextHeight(2.0);
    text->setContents(contents);
    made.attribute->setMultilineText(text);
    return made;
}

} // namespace

// No file version that this system writes holds a multiline text in an attribute's record: saved, the attribute
// keeps its first line, each further line becomes an attribute of its own, and a record keeps the text; loaded
// back, they come together again.
TEST(PvDbAttribute, AMultilineAttributeSavesLineByLineAndComesTogetherOnLoad)
{
    TestDatabase test;
    const PvString contents(u"one\\Ptwo\\P\\Lthree\\l");
    const auto [space, reference, attribute] = multilineAttribute(test, contents);
    // The whole text's field is kept apart from the first line's, and comes back evaluated as that one was. Its
    // children stand in the first two lines.
    const auto field = pvCreate<PvDbField>();
    const PvDbObjectId fieldId = attribute->setField(PvDbField::kTextProperty, field.get());
    field->setFieldCode(u"one %<\\_FldIdx 0>%\\Ptwo %<\\_FldIdx 1>%\\P\\Lthree\\l", PvDbField::CodeOption::kTextField);
    field->setEvaluationOption(5);
    const PvString childCodes[] = {u"\\AcVar Filename", u"\\AcVar Author"};
    std::vector<PvDbObjectId> childIds;
    for (const PvString& code : childCodes) {
        const auto child = pvCreate<PvDbField>();
        childIds.push_back(field->setField({}, child.get()));
        child->setFieldCode(code);
    }

    const PvDbConversion r2004{.format = PvDbFileType::Dxf, .version = DwgVersion::R2004};
    reference->decomposeForSave(r2004);
    EXPECT_EQ(attribute->getField(u"MATT_ATTR_FIELDS"), fieldId);
    auto saved = attributesOf(*reference);
    ASSERT_EQ(saved.size(), 3u);
    const std::pair<const char*, const char*> lines[] = {
        {"NOTE_001", "one"}, {"NOTE_002", "two"}, {"NOTE_003", "%%Uthree"}};
    // Each line has a field of its own for its paragraph of the whole, with copies of the children it shows.
    const struct {
        const char16_t* code;
        const PvString* childCode;
    } lineFields[] = {
        {u"one %<\\_FldIdx 0>%", &childCodes[0]}, {u"two %<\\_FldIdx 0>%", &childCodes[1]}, {u"\\Lthree\\l", nullptr}};
    for (std::size_t i = 0; i < saved.size(); ++i) {
        SCOPED_TRACE(i);
        const auto lineField = pvCast<PvDbField>(saved[i]->getField(PvDbField::kTextProperty, PvDbOpenMode::Read));
        ASSERT_TRUE(lineField);
        EXPECT_NE(lineField->objectId(), fieldId);
        EXPECT_EQ(lineField->storedCode(), PvString(lineFields[i].code));
        EXPECT_EQ(lineField->evaluationOption(), 5);
        ASSERT_EQ(lineField->childCount(), lineFields[i].childCode ? 1u : 0u);
        if (lineFields[i].childCode) {
            EXPECT_EQ(lineField->childAt(0)->fieldCode(), *lineFields[i].childCode);
            EXPECT_EQ(std::ranges::count(childIds, lineField->childId(0)), 0) << "a copy";
        }
        EXPECT_FALSE(saved[i]->isMultiline());
        const std::vector<std::string> groups = dxfGroupsOf(*saved[i]);
        EXPECT_TRUE(holds(groups, std::string("2=") + lines[i].first));
        EXPECT_TRUE(holds(groups, std::string("1=") + lines[i].second));
        EXPECT_FALSE(holds(groups, "101=Embedded Object"));
        // Lines go down the page; the further ones are held in place, which these versions keep in extended data.
        if (i > 0) {
            EXPECT_LT(saved[i]->position().y, saved[i - 1]->position().y);
            EXPECT_TRUE(saved[i]->lockPositionInBlock());
            EXPECT_EQ(groupsIn(saved[i]->xData(u"AcDbAttr")),
                      (std::vector<std::string>{"1001=AcDbAttr", "1070=0", "1070=1"}));
        }
    }
    const auto record = attribute->findXrecord(u"ACAD_MLATT");
    ASSERT_TRUE(record);
    const std::vector<std::string> kept = groupsIn(record->resBufChain());
    ASSERT_GE(kept.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(kept.begin(), kept.begin() + 3),
              (std::vector<std::string>{"70=2", "70=0", "70=2"}));
    EXPECT_TRUE(holds(kept, "2=NOTE"));
    EXPECT_TRUE(holds(kept, "1=Embedded Object"));

    saved.clear();
    attribute->upgradeToWrite();
    attribute->objectId().stub()->set(PvDbStub::Flag::Composed, false);
    attribute->composeForLoad(r2004);
    ASSERT_TRUE(attribute->isMultiline());
    EXPECT_EQ(attribute->tag().toUtf8(), "NOTE");
    EXPECT_EQ(attribute->multilineText()->contents(), contents);
    EXPECT_DOUBLE_EQ(attribute->height(), 2.0);
    EXPECT_EQ(attributesOf(*reference).size(), 1u);
    EXPECT_FALSE(attribute->findXrecord(u"ACAD_MLATT"));
    EXPECT_EQ(attribute->getField(PvDbField::kTextProperty), fieldId);
    const auto whole = fieldId.safeOpenObject<PvDbField>();
    EXPECT_EQ(whole->evaluationOption(), 5);
    EXPECT_EQ(whole->childCount(), 2u);
}

// A multiline text shows each "%%" that is no sign's code as it stands: saved line by line, the attributes' texts
// write each percent sign that would begin a code as "%%%", which a single-line text reads as one, and show the same
// characters, next to the codes of an underline too.
TEST(PvDbAttribute, AMultilineAttributeSavedLineByLineShowsItsPercentSignsAsItDid)
{
    TestDatabase test;
    const auto [space, reference, attribute] = multilineAttribute(test, u"50%%% off 10% \\L%\\l%\\P%%u%%123 %%d");

    reference->decomposeForSave({.format = PvDbFileType::Dxf, .version = DwgVersion::R2004});
    const auto saved = attributesOf(*reference);
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0]->textString().toUtf8(), "50%%%%%%%%% off 10% %%U%%%%%u%%%");
    EXPECT_EQ(saved[1]->textString().toUtf8(), "%%%%%%u%%%%%%123 \u00B0");
}

// A writer may cut the multiline text that a 2007 to 2013 file keeps in the attribute's record within a character
// (E4 B8 AD is one Chinese character) or within a caret escape ("^ " is a caret): the text reads whole, with its
// formatting, while the record's own items keep what each group held.
TEST_F(AttributeDxf, AMultilineTextCutWithinACharacterInItsRecordReadsAsOne)
{
    const struct {
        const char* name;
        std::string line, groups;
        std::vector<std::string> pieces; ///< the items of group 3, as each group held them
        std::string contents;
    } kCases[] = {
        {"within a character",
         "a\xe4\xb8\xadz",
         "3|{\\C1;|3|a\xe4|3|\xb8|3|\xadz|1|}|",
         {"{\\C1;", "a\xc3\xa4", "\xc2\xb8", "\xc2\xadz"},
         "{\\C1;a\xe4\xb8\xadz}"},
        {"within a caret escape", "a^ z", "3|{\\C1;|3|a^|3| z|1|}|", {"{\\C1;", "a^", " z"}, "{\\C1;a^z}"},
    };
    for (const auto& test : kCases) {
        SCOPED_TRACE(test.name);
        database = pvCreate<PvDbDatabase>(&host);
        const std::string definition = "0|ATTDEF|5|A0|102|{ACAD_XDICTIONARY|360|D1|102|}|100|AcDbEntity|8|0|100|"
                                       "AcDbText|10|1|20|2|30|0|40|2.5|1|" +
                                       test.line + "|100|AcDbAttributeDefinition|3|prompt|2|TAG_001|70|0|";
        const std::string mtext = "10|1|20|4.5|30|0|40|2.5|41|0|46|0|71|1|72|5|" + test.groups + "73|1|44|1|";
        const std::string objects = "0|SECTION|2|OBJECTS|0|DICTIONARY|5|C|100|AcDbDictionary|"
                                    "0|DICTIONARY|5|D1|330|A0|100|AcDbDictionary|280|1|3|ACAD_MLATT|360|E1|3|KEPT|"
                                    "360|E2|0|XRECORD|5|E1|330|D1|100|AcDbXrecord|280|1|70|4|70|0|70|0|40|1|2|TAG|1|"
                                    "Embedded Object|" +
                                    mtext + "0|XRECORD|5|E2|330|D1|100|AcDbXrecord|280|1|" + mtext + "0|ENDSEC|";
        ASSERT_EQ(load(newerFile("0|SECTION|2|ENTITIES|" + definition + "0|ENDSEC|" + objects, "9|$ACADVER|1|AC1024|")),
                  PvResult::Ok);
        const auto kept = database->getObjectId(PvDbHandle(0xE2)).openObject<PvDbXrecord>();
        ASSERT_TRUE(kept);
        std::vector<std::string> pieces;
        for (const PvResBuf& item : PvResBufChain(kept->resBufChain())) {
            if (item.restype() == 3)
                pieces.push_back(item.getString().toUtf8());
        }
        EXPECT_EQ(pieces, test.pieces);
        pvDbFinishLoad(*database, PvDbLoaderKind::Dxf);
        const auto found = database->getObjectId(PvDbHandle(0xA0)).openObject<PvDbAttributeDefinition>();
        ASSERT_TRUE(found);
        ASSERT_TRUE(found->isMultiline());
        EXPECT_EQ(found->tag().toUtf8(), "TAG");
        EXPECT_EQ(found->multilineText()->contents().toUtf8(), test.contents);
    }
}

TEST(PvFieldCodeParagraphs, CutsAtBreaksOutsideAChildsCode)
{
    const struct {
        const char16_t* code;
        std::vector<PvString> parts;
    } cases[] = {
        {u"plain", {u"plain"}},
        {u"a\\Pb\\P", {u"a", u"b", u""}},
        {u"%<\\_FldIdx 0>%\\P%<\\AcVar Date \\f \"d\\Py\">%", {u"%<\\_FldIdx 0>%", u"%<\\AcVar Date \\f \"d\\Py\">%"}},
        {u"%<%<x\\Py>%\\P>%\\Pz", {u"%<%<x\\Py>%\\P>%", u"z"}},
    };
    for (const auto& c : cases) {
        const PvArray<PvString> parts = pvFieldCodeParagraphs(c.code);
        EXPECT_EQ(std::vector<PvString>(parts.begin(), parts.end()), c.parts) << PvString(c.code).toUtf8();
    }
}

// A bag of groups copies the field length, which files leave out; a definition's record before R14 ends at its flags.
TEST(PvDbAttribute, OnlyABagOfGroupsHoldsTheFieldLength)
{
    TestDatabase test;
    test.database->initialize();
    const auto space = test.database->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
    const auto attribute = pvCreate<PvDbAttribute>();
    const auto definition = pvCreate<PvDbAttributeDefinition>();
    attribute->setFieldLength(7);
    definition->setFieldLength(7);
    const auto reference = pvCreate<PvDbBlockReference>();
    space->appendEntity(reference);
    reference->appendAttribute(attribute.get());
    space->appendEntity(definition);
    EXPECT_TRUE(holds(dxfGroupsOf(*attribute), "73=7"));
    const std::vector<std::string> groups = dxfGroupsOf(*definition);
    EXPECT_TRUE(holds(groups, "73=7"));
    EXPECT_TRUE(holds(groups, "74=0"));
    PvBagFiler r13(test.database.get());
    r13.setVersion(DwgVersion::R13);
    definition->dxfOut(r13);
    const std::vector<std::string> old = groupsIn(r13.head());
    EXPECT_FALSE(holds(old, "73=7"));
    EXPECT_EQ(old.back(), "70=0");
}

namespace {

/// The strings that a draw is given.
class ShownText : public PvGiNullDraw
{
public:
    PvGiRegenType regenType() const override { return regen; }
    void text(const PvGePoint3d&, const PvGeVector3d&, const PvGeVector3d&, PvStringView string, bool,
              const PvGiTextStyle&) override
    {
        shown.emplace_back(string);
    }

    PvGiRegenType regen = PvGiRegenType::StandardDisplay;
    std::vector<PvString> shown;
};

/// A definition of the tag "TAG" and the text "default" at the place, in the drawing.
PvSmartPtr<PvDbAttributeDefinition> definitionInDrawing(TestDatabase& db, const PvGePoint3d& position)
{
    db.database->initialize();
    const auto definition = pvCreate<PvDbAttributeDefinition>();
    db.database->addPvDbObject(definition.get());
    definition->setTag(u"TAG");
    definition->setTextString(u"default");
    definition->setPosition(position);
    return definition;
}

} // namespace

// A definition in a layout shows its tag, or its text where that is a field's value; inside a block only a constant
// one shows, as its value, as ATTMODE allows, and the graphics system passes over the others.
TEST(PvDbAttributeDefinition, ShowsItsTagInALayoutAndInABlockOnlyAConstantValue)
{
    using Flag = PvDbAttribute::Flag;
    enum class Field { None, Unmarked, MarkedAsDefinitionValue };
    const struct {
        const char* name;
        bool inBlock;
        PvFlags<Flag> flags;
        std::int16_t attributeMode;
        Field field;
        PvGiRegenType regen;
        const char16_t* shown;
    } cases[] = {
        {"in a layout", false, {}, 1, Field::None, PvGiRegenType::StandardDisplay, u"TAG"},
        {"with a value field", false, {}, 1, Field::Unmarked, PvGiRegenType::StandardDisplay, u"value"},
        {"with a definition's field",
         false,
         {},
         1,
         Field::MarkedAsDefinitionValue,
         PvGiRegenType::StandardDisplay,
         u"TAG"},
        {"for the extents", false, {}, 1, Field::Unmarked, PvGiRegenType::Extents, u"TAG"},
        {"in a block", true, {}, 2, Field::None, PvGiRegenType::StandardDisplay, nullptr},
        {"constant in a block", true, Flag::Constant, 1, Field::None, PvGiRegenType::StandardDisplay, u"value"},
        {"constant and invisible", true, PvFlags<Flag>(Flag::Constant).set(Flag::Invisible), 1, Field::None,
         PvGiRegenType::StandardDisplay, nullptr},
        {"invisible with every attribute shown", true, PvFlags<Flag>(Flag::Constant).set(Flag::Invisible), 2,
         Field::None, PvGiRegenType::StandardDisplay, u"value"},
        {"constant with no attribute shown", true, Flag::Constant, 0, Field::None, PvGiRegenType::StandardDisplay,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestDatabase test;
        test.database->initialize();
        test.database->header().setATTMODE(c.attributeMode);
        PvDbObjectId ownerId = test.database->getModelSpaceId();
        if (c.inBlock) {
            const auto block = pvCreate<PvDbBlockTableRecord>();
            block->setName(u"B");
            ownerId =
                test.database->getBlockTableId().safeOpenObject<PvDbBlockTable>(PvDbOpenMode::Write)->add(block.get());
        }
        const auto definition = pvCreate<PvDbAttributeDefinition>();
        ownerId.safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)->appendEntity(definition);
        definition->setTag(u"TAG");
        definition->setTextString(u"value");
        for (const Flag flag : {Flag::Constant, Flag::Invisible})
            definition->setFlag(flag, c.flags.has(flag));
        if (c.field != Field::None) {
            const auto field = pvCreate<PvDbField>();
            definition->setField(PvDbField::kTextProperty, field.get());
            field->setFieldCode(u"value", PvDbField::CodeOption::kTextField);
            if (c.field == Field::MarkedAsDefinitionValue) {
                PvFieldValue marker;
                marker.setInt(1);
                field->setData(u"ACFD_FIELDTEXT_ATTDEF", marker);
            }
        }

        ShownText draw;
        draw.regen = c.regen;
        const bool invisible = definition->setAttributes(nullptr).has(PvGiAttribute::Invisible);
        EXPECT_EQ(invisible, c.shown == nullptr);
        EXPECT_TRUE(definition->worldDraw(draw));
        EXPECT_EQ(draw.shown, c.shown ? std::vector<PvString>{c.shown} : std::vector<PvString>{});
    }
}

TEST(PvDbAttribute, MadeSingleLineItKeepsTheWordsWithoutBreaksDecorationsOrGroups)
{
    const struct {
        const char16_t* contents;
        const char16_t* line;
    } cases[] = {
        {u"two\\Pwords", u"twowords"},
        {u"a\\{b\\}", u"a{b}"},
        {u"{\\Lunder} \\Oover", u"under over"},
        {u"back\\\\slash", u"back\\slash"},
    };
    TestDatabase db;
    for (const auto& c : cases) {
        const auto attribute = pvCreate<PvDbAttribute>();
        db.database->addPvDbObject(attribute.get());
        attribute->setMultiline(true);
        attribute->multilineText()->setContents(c.contents);
        attribute->setMultiline(false);
        EXPECT_FALSE(attribute->isMultiline());
        EXPECT_EQ(attribute->textString(), PvString(c.line)) << PvString(c.contents).toUtf8();
    }
}

TEST(PvDbAttribute, MadeMultilineItsTextStandsTopLeftALineAboveAndFollowsTheString)
{
    TestDatabase db;
    const struct {
        double rotation;
        PvGePoint3d location; // The insertion point (1, 2, 0) plus the height 2 along the text's up direction.
    } cases[] = {{0.0, {1, 4, 0}}, {std::numbers::pi / 2, {-1, 2, 0}}};
    for (const auto& c : cases) {
        const auto attribute = pvCreate<PvDbAttribute>();
        db.database->addPvDbObject(attribute.get());
        attribute->setTextString(u"Value");
        attribute->setPosition({1, 2, 0});
        attribute->setHeight(2.0);
        attribute->setRotation(c.rotation);
        attribute->setMultiline(true);
        const PvSmartPtr<PvDbMText>& text = attribute->multilineText();
        ASSERT_TRUE(text);
        EXPECT_EQ(text->contents().toUtf8(), "Value");
        EXPECT_TRUE(text->location().isEqualTo(c.location)) << c.rotation;
        EXPECT_EQ(text->attachment(), PvDbMText::Attachment::TopLeft);
        EXPECT_DOUBLE_EQ(text->textHeight(), 2.0);
        EXPECT_DOUBLE_EQ(text->rotation(), c.rotation);
        attribute->setTextString(u"Other");
        EXPECT_EQ(text->contents().toUtf8(), "Other");
    }
}

TEST(PvDbAttribute, FromADefinitionItTakesTheExtendedDataToo)
{
    TestDatabase db;
    const auto definition = definitionInDrawing(db, {1, 0, 0});
    PvResBufChain xdata;
    xdata.append(1001, u"ACAD").append(1000, u"kept");
    definition->setXData(xdata.head());

    definition->setTextStyle(db.database->getTextStyleStandardId());
    // A new attribute joins the definition's drawing through the style that it takes.
    const auto attribute = pvCreate<PvDbAttribute>();
    attribute->setFromDefinition(*definition, PvGeMatrix3d::translation({0, 5, 0}));
    EXPECT_EQ(attribute->database(), db.database.get());
    EXPECT_EQ(attribute->tag().toUtf8(), "TAG");
    EXPECT_EQ(attribute->textString().toUtf8(), "default");
    EXPECT_TRUE(attribute->position().isEqualTo({1, 5, 0}));
    EXPECT_EQ(groupsIn(attribute->xData(u"ACAD")), (std::vector<std::string>{"1001=ACAD", "1000=kept"}));
}

/// A block stretched unevenly, or flattened along its normal as a plan's block often is, still places its attributes:
/// each stands where the stretch puts its definition, its glyphs stretched alike.
TEST(PvDbAttribute, FromADefinitionItTakesTheStretchOfABlockScaledUnevenly)
{
    struct Case {
        PvGeScale3d scale;
        double height, widthFactor;
    };
    const Case kCases[] = {
        {{2, 2, 1}, 2.0, 1.0},
        {{2, 1, 1}, 1.0, 2.0},
        {{1, 3, 1}, 3.0, 1.0 / 3},
        {{1, 1, 4}, 1.0, 1.0},
    };
    TestDatabase db;
    const auto definition = definitionInDrawing(db, {1, 2, 0});
    definition->setHeight(1.0);
    definition->setTextStyle(db.database->getTextStyleStandardId());
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.scale.sx << ", " << c.scale.sy << ", " << c.scale.sz);
        const PvGeMatrix3d placement = PvGeMatrix3d::translation({10, 20, 0}) * PvGeMatrix3d::scaling(c.scale);
        const auto attribute = pvCreate<PvDbAttribute>();
        attribute->setFromDefinition(*definition, placement);
        EXPECT_TRUE(attribute->position().isEqualTo(placement * PvGePoint3d(1, 2, 0)));
        EXPECT_NEAR(attribute->height(), c.height, 1e-12);
        EXPECT_NEAR(attribute->widthFactor(), c.widthFactor, 1e-12);
        EXPECT_NEAR(attribute->rotation(), 0.0, 1e-12);
        EXPECT_TRUE(attribute->normal().isEqualTo(PvGeVector3d::kZAxis));
    }
}
