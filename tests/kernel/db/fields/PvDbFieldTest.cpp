#include "kernel/db/fields/PvDbField.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/fields/PvDbFieldList.h"
#include "kernel/db/fields/PvFdFieldEngine.h"
#include "kernel/db/filers/PvDbAsciiDxfFiler.h"
#include "kernel/db/loading/PvDbLoadCompletion.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/proxies/PvDbProxyObject.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "tests/kernel/db/OlderFormatSaves.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/io/dxf/DxfLoad.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Option = PvDbField::CodeOption;

struct FieldDxf : testing::Test, DxfLoad {
    PvSmartPtr<PvDbField> field(std::uint64_t handle)
    {
        return database->getObjectId(PvDbHandle(handle)).openObject<PvDbField>();
    }
};

// As a 2000 file has them: a text field that places one child, whose own field the drawing stored as "2024". The
// parent lists its child twice, and counts it once.
const std::string kFields =
    "0|SECTION|2|OBJECTS|"
    "0|FIELD|5|B1|100|AcDbField|1|_text|2|Total: %<\\_FldIdx 0>%|90|1|360|B2|360|B3|97|0|4||91|63|92|0|94|9|95|2|96|0|"
    "300||93|1|6|ACFD_FIELDTEXT_CHECKSUM|90|2|140|350.0|7|ACFD_FIELD_VALUE|90|0|91|0|301||98|0|"
    "0|FIELD|5|B2|100|AcDbField|1|AcVar|2|\\AcVar Date \\f \"%Y\"|90|0|97|0|4|%Y|91|0|92|0|94|2|95|4|96|0|300||93|0|"
    "7|ACFD_FIELD_VALUE|90|8|92|8|310|0000000000000000|301|2024|98|4|"
    "0|FIELD|5|B3|100|AcDbField|1|_text|2|never placed|90|0|97|0|91|0|92|0|94|2|95|4|96|0|300||93|0|"
    "7|ACFD_FIELD_VALUE|90|0|91|0|301||98|0|"
    "0|FIELDLIST|5|B4|100|AcDbIdSet|90|2|330|B1|330|B2|100|AcDbFieldList|"
    "0|ENDSEC|";

TEST_F(FieldDxf, AFieldFromAFileShowsTheTextThatTheDrawingStored)
{
    ASSERT_EQ(load(newerFile(kFields)), PvResult::Ok);
    const auto parent = field(0xB1);
    ASSERT_TRUE(parent);
    EXPECT_TRUE(parent->isCompositeTextField());
    ASSERT_EQ(parent->childCount(), 1u);
    EXPECT_EQ(parent->childId(0), database->getObjectId(PvDbHandle(0xB2)));
    EXPECT_EQ(parent->data(PvDbField::kChecksumKey).getDouble(), 350.0);
    EXPECT_EQ(parent->fieldCode(Option::kEvaluatedText).toUtf8(), "Total: 2024");
    EXPECT_EQ(parent->fieldCode().toUtf8(), "Total: \\AcVar Date \\f \"%Y\"");

    const auto child = field(0xB2);
    ASSERT_TRUE(child);
    EXPECT_EQ(child->evaluatorId().toUtf8(), "AcVar");
    EXPECT_EQ(child->value().dataType(), PvValue::DataType::Date);
    EXPECT_EQ(child->fieldCode(Option::kEvaluatedText | Option::kAddMarkers).toUtf8(), "%<2024>%");

    const auto list = database->getObjectId(PvDbHandle(0xB4)).openObject<PvDbFieldList>();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->fields().size(), 2u);
}

// A multiline text whose contents come from a field shows the field's text once the drawing is read, whatever the
// file kept as its contents (here the field's code, as some writers leave it); a field that has no text to show
// leaves them.
TEST_F(FieldDxf, AMultilineTextShowsTheTextOfItsFieldOnceRead)
{
    const std::string code = "%<\\AcVar Date \\f \"%Y\">%";
    const struct {
        const char* status;
        const char* valueString;
        std::string contents;
    } cases[] = {{"2", "2027", "2027"}, {"4", "", code}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        database = pvCreate<PvDbDatabase>(&host);
        const std::string sections =
            "0|SECTION|2|ENTITIES|0|MTEXT|5|A1|102|{ACAD_XDICTIONARY|360|D1|102|}|100|AcDbEntity|8|0|100|AcDbMText|"
            "10|0|20|0|30|0|40|1|71|1|1|" +
            code + "|0|ENDSEC|0|SECTION|2|OBJECTS|0|DICTIONARY|5|C|100|AcDbDictionary|" +
            "0|DICTIONARY|5|D1|330|A1|100|AcDbDictionary|280|1|3|ACAD_FIELD|360|D2|"
            "0|DICTIONARY|5|D2|330|D1|100|AcDbDictionary|280|1|3|TEXT|360|F1|"
            "0|FIELD|5|F1|330|D2|100|AcDbField|1|AcVar|2|\\AcVar Date \\f \"%Y\"|90|0|97|0|4|%Y|91|0|92|0|94|2|95|" +
            c.status + "|96|0|300||93|0|7|ACFD_FIELD_VALUE|90|0|91|0|301|" + c.valueString + "|98|4|0|ENDSEC|";
        ASSERT_EQ(load(newerFile(sections)), PvResult::Ok);
        pvDbFinishLoad(*database, PvDbLoaderKind::Dxf);
        const auto text = database->getObjectId(PvDbHandle(0xA1)).openObject<PvDbMText>();
        ASSERT_TRUE(text);
        EXPECT_EQ(text->contents().toUtf8(), c.contents);
    }
}

// The list names a field that comes after it, one that the drawing lacks, and one twice; its count says one.
TEST_F(FieldDxf, AFieldListFromAFileKeepsEachFieldThatTheDrawingHasOnceInOrder)
{
    const std::string fields = "0|SECTION|2|OBJECTS|"
                               "0|FIELDLIST|5|B4|100|AcDbIdSet|90|1|330|B2|330|9F|330|B1|330|B2|100|AcDbFieldList|" +
                               kFields.substr(std::string("0|SECTION|2|OBJECTS|").size());
    ASSERT_EQ(load(newerFile(fields)), PvResult::Ok);
    const auto list = database->getObjectId(PvDbHandle(0xB4)).openObject<PvDbFieldList>();
    ASSERT_TRUE(list);
    const std::vector<PvDbObjectId> expected{database->getObjectId(PvDbHandle(0xB2)),
                                             database->getObjectId(PvDbHandle(0xB1))};
    EXPECT_EQ(std::vector<PvDbObjectId>(list->fields().begin(), list->fields().end()), expected);
    EXPECT_FALSE(database->getObjectId(PvDbHandle(0x9F))) << "a handle that names nothing leaves no trace";
}

TEST_F(FieldDxf, ATextFieldClosedAfterAChangeTakesItsChildrensTextAndJoinsTheFieldList)
{
    ASSERT_EQ(load(newerFile(kFields)), PvResult::Ok);
    const PvDbObjectId id = database->getObjectId(PvDbHandle(0xB1));
    {
        const auto parent = id.openObject<PvDbField>(PvDbOpenMode::Write);
        ASSERT_TRUE(parent);
        parent->setFieldCode(u"a%<\\_FldIdx 0>%", Option::kTextField | Option::kPreserveChildren);
    }
    const auto parent = field(0xB1);
    // The child shows "2024": the text is "a2024".
    EXPECT_EQ(parent->valueString().toUtf8(), "a2024");
    EXPECT_EQ(parent->value().dataType(), PvValue::DataType::String);
    EXPECT_EQ(parent->state(), PvDbField::State::Modified);
    // The sum of each UTF-16 unit times its position from 1.
    const double checksum = 1 * u'a' + 2 * u'2' + 3 * u'0' + 4 * u'2' + 5 * u'4';
    EXPECT_EQ(parent->data(PvDbField::kChecksumKey).getDouble(), checksum);
    const auto names = database->getNamedObjectsDictionaryId().openObject<PvDbDictionary>();
    const auto list = names->getAt<PvDbFieldList>(u"ACAD_FIELDLIST", PvDbOpenMode::Read);
    ASSERT_TRUE(list);
    EXPECT_EQ(std::ranges::count(list->fields(), id), 1);
}

TEST_F(FieldDxf, AFieldJoinsADatabaseOnce)
{
    ASSERT_EQ(load(newerFile(kFields)), PvResult::Ok);
    const auto field = pvCreate<PvDbField>();
    EXPECT_EQ(field->addToDatabase(*database), PvResult::Ok);
    EXPECT_TRUE(field->objectId());
    EXPECT_FALSE(field->ownerId());
    EXPECT_EQ(field->addToDatabase(*database), PvResult::AlreadyInDatabase);
    EXPECT_EQ(this->field(0xB1)->valueKey().toUtf8(), "ACFD_FIELD_VALUE");
}

TEST_F(FieldDxf, ChildrenThatContainThemselvesEndInsteadOfRecursing)
{
    const std::string loop = "0|SECTION|2|OBJECTS|"
                             "0|FIELD|5|C1|100|AcDbField|1|_text|2|a%<\\_FldIdx 0>%|90|1|360|C2|95|4|"
                             "0|FIELD|5|C2|100|AcDbField|1|_text|2|b%<\\_FldIdx 0>%|90|1|360|C1|95|4|"
                             "0|ENDSEC|";
    ASSERT_EQ(load(newerFile(loop)), PvResult::Ok);
    const auto first = field(0xC1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->fieldCode(Option::kEvaluatedText).toUtf8(), "ab");
}

TEST_F(FieldDxf, APartOfAFieldPlacesOnlyTheChildrenItsPlaceholdersName)
{
    ASSERT_EQ(load(newerFile(kFields)), PvResult::Ok);
    const auto whole = field(0xB1);
    ASSERT_TRUE(whole);
    const struct {
        const char16_t* part;
        std::size_t children;
    } cases[] = {
        {u"Year %<\\_FldIdx 0>%", 1},
        {u"Year %<\\_FldIdx 1>%", 0},
        // 2^64 and more: a number that would wrap round to 0 names no child either.
        {u"Year %<\\_FldIdx 18446744073709551616>%", 0},
        {u"Year %<\\_FldIdx 99999999999999999999999999>%", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(PvString(c.part).toUtf8());
        const auto holder = pvCreate<PvDbMText>();
        database->addPvDbObject(holder.get());
        const auto part = pvFieldSetPartOf(*holder, PvDbField::kTextProperty, *whole, c.part);
        ASSERT_TRUE(part);
        EXPECT_EQ(part->childCount(), c.children);
    }
}

TEST(PvDbField, ACodeNamesItsEvaluatorAndFormat)
{
    RunningKernel kernel;
    const auto field = pvCreate<PvDbField>();
    field->setFieldCode(u"\\AcVar Date \\f \"M/d/yyyy\"");
    EXPECT_EQ(field->evaluatorId().toUtf8(), "AcVar");
    EXPECT_EQ(field->format().toUtf8(), "M/d/yyyy");
    EXPECT_EQ(field->value().formatString().toUtf8(), "M/d/yyyy");
    EXPECT_EQ(field->fieldCode(Option::kStripOptions).toUtf8(), "Date");
    EXPECT_EQ(field->evaluationStatus(), PvDbField::Status::EvaluatorNotFound);
    EXPECT_EQ(field->setEvaluationOption(64), PvResult::NotApplicable);
    EXPECT_EQ(field->setEvaluationOption(63), PvResult::Ok);
}

TEST(PvDbField, ALongCodeGoesToDxfInPiecesThatEndWithAGroup2)
{
    RunningKernel kernel;
    const struct {
        std::size_t length;
        std::vector<int> groups;
    } cases[] = {{249, {2}}, {250, {2}}, {500, {3, 2}}, {600, {3, 3, 2}}};
    for (const auto& c : cases) {
        const auto field = pvCreate<PvDbField>();
        field->setFieldCode(PvString(std::u16string(c.length, u'x')), Option::kTextField);
        PvDbAsciiDxfFiler out;
        out.setVersion(DwgVersion::R2000);
        field->writeDxfFields(out);
        std::vector<int> groups;
        std::size_t characters = 0;
        const auto in = PvDbDxfFileFiler::open(std::string(out.contents()) + "  0\nEOF\n");
        for (int code = in->nextItem(); code != 0; code = in->nextItem()) {
            if (code == 2 || code == 3) {
                groups.push_back(code);
                characters += in->readString().size();
            }
        }
        EXPECT_EQ(groups, c.groups) << c.length;
        EXPECT_EQ(characters, c.length);
    }
}

// A writer that cuts a long code or value into pieces may cut between the bytes of one character: of a double-byte
// code page before R2007, of UTF-8 from R2007 on. Each character here is the first of its script in its code page.
TEST(PvDbField, ACodeAndAValueCutWithinACharacterReadAsOne)
{
    TestDatabase drawing;
    const struct {
        const char* name;
        PvCodePageIndex codePage;
        DwgVersion version;
        std::string lead, trail; // The bytes of the character, cut between these two.
        std::u16string character;
    } cases[] = {
        {"Japanese", PvCodePageIndex::Ansi932, DwgVersion::R2004, "\x82", "\xa0", u"\u3042"},
        {"simplified Chinese", PvCodePageIndex::Ansi936, DwgVersion::R2004, "\xd6", "\xd0", u"\u4E2D"},
        {"Korean", PvCodePageIndex::Ansi949, DwgVersion::R2004, "\xc7", "\xd1", u"\uD55C"},
        {"traditional Chinese", PvCodePageIndex::Ansi950, DwgVersion::R2004, "\xa4", "\xa4", u"\u4E2D"},
        {"UTF-8", PvCodePageIndex::Ansi1252, DwgVersion::R2007, "\xe4\xb8", "\xad", u"\u4E2D"},
    };
    // The field's own writer ends the code with its group 2, others begin it so.
    const std::string codeOrders[] = {"3|A%l|2|%tz", "2|A%l|3|%tz", "3|A%l|3|%t|3|z|2|"};
    for (const auto& c : cases) {
        drawing.database->header().stored().DWGCODEPAGE = c.codePage;
        const bool isFull = c.version >= DwgVersion::R2007;
        const std::string value = isFull ? "93|0|90|4|2|B%l|1|%t|94|0|300||302||304|ACVALUE_END" : "90|4|2|B%l|1|%t";
        for (const std::string& order : codeOrders) {
            SCOPED_TRACE(c.name + (" " + order));
            std::string record = "0|FIELD|100|AcDbField|1|_text|" + order +
                                 "|90|0|97|0|91|0|92|0|94|2|95|2|96|0|300||93|0|7|ACFD_FIELD_VALUE|" + value +
                                 "|301||98|0|0|EOF";
            for (const auto& [mark, bytes] : {std::pair{"%l", c.lead}, std::pair{"%t", c.trail}}) {
                for (std::size_t at = record.find(mark); at != std::string::npos; at = record.find(mark, at))
                    record.replace(at, 2, bytes);
            }
            PvDbAsciiDxfFiler filer(dxfText(record));
            filer.setDatabase(drawing.database.get());
            filer.setVersion(c.version);
            filer.nextItem();
            const auto field = pvCreate<PvDbField>();
            field->readDxfFields(filer);
            EXPECT_EQ(std::u16string(std::u16string_view(field->storedCode())), u"A" + c.character + u"z");
            ASSERT_NE(field->value().getString(), nullptr);
            EXPECT_EQ(std::u16string(std::u16string_view(*field->value().getString())), u"B" + c.character);
            EXPECT_EQ(field->value().dataType(), PvValue::DataType::String);
        }
    }
}

TEST(PvDbField, AFieldWithoutTextShowsDashesUnlessNoEvaluatorWasFound)
{
    RunningKernel kernel;
    const std::string record = "0|FIELD|100|AcDbField|1|AcVar|2|\\AcVar Date|90|0|97|0|95|%s|301||0|EOF";
    for (const auto& [status, shown] : {std::pair{"2", "----"}, std::pair{"4", ""}}) {
        std::string text = record;
        text.replace(text.find("%s"), 2, status);
        PvDbAsciiDxfFiler filer(dxfText(text));
        filer.nextItem();
        const auto field = pvCreate<PvDbField>();
        field->readDxfFields(filer);
        EXPECT_EQ(field->fieldCode(Option::kEvaluatedText).toUtf8(), shown) << status;
    }
}

/// Gives an evaluator for one id, which answers a number or fails.
class OneEvaluatorLoader final : public PvFdFieldEvaluatorLoader, public PvFdFieldEvaluator
{
public:
    OneEvaluatorLoader(PvStringView id, std::optional<std::int32_t> answer) : m_id(id), m_answer(answer) {}

    PvFdFieldEvaluator* getEvaluator(PvStringView id) override { return id == PvStringView(m_id) ? this : nullptr; }
    PvFdFieldEvaluator* findEvaluator(const PvDbField&, PvStringView) override { return nullptr; }
    void initialize(PvDbObject&) override {}
    PvResult evaluate(PvDbField&, PvDbDatabase*, PvFdFieldResult& result) override
    {
        if (!m_answer) {
            result.setEvaluationStatus(8, 3, u"no such variable");
            return PvResult::Ok;
        }
        PvValue value;
        value.setInt(*m_answer);
        result.setFieldValue(&value);
        result.setEvaluationStatus(static_cast<std::int32_t>(PvDbField::Status::Success));
        return PvResult::Ok;
    }

private:
    PvString m_id;
    std::optional<std::int32_t> m_answer;
};

TEST(PvFdFieldEngine, FieldsAskTheLoadersInTheOrderOfRegistration)
{
    RunningKernel kernel;
    const auto engine = pvFieldEngine();
    ASSERT_TRUE(engine);
    OneEvaluatorLoader other(u"Other", 1);
    OneEvaluatorLoader first(u"AcVar", 42);
    OneEvaluatorLoader second(u"AcVar", 7);
    OneEvaluatorLoader failing(u"Broken", std::nullopt);
    for (auto* loader : {&other, &first, &second, &first, &failing})
        engine->registerEvaluatorLoader(loader);
    EXPECT_EQ(engine->evaluatorLoaderCount(), 4u);

    const auto field = pvCreate<PvDbField>();
    field->setFieldCode(u"\\AcVar Number");
    EXPECT_EQ(field->evaluationStatus(), PvDbField::Status::Success);
    EXPECT_EQ(field->state(), PvDbField::State::Evaluated);
    EXPECT_EQ(field->fieldCode(Option::kEvaluatedText).toUtf8(), "42");

    field->setFieldCode(u"\\Broken Number");
    EXPECT_EQ(static_cast<int>(field->evaluationStatus()), 8);
    EXPECT_EQ(field->value().getInt(), 42); // An evaluator's failure leaves the value.

    field->setFieldCode(u"\\Unknown Number");
    EXPECT_EQ(field->evaluationStatus(), PvDbField::Status::EvaluatorNotFound);
    for (auto* loader : {&other, &first, &second, &failing})
        engine->unregisterEvaluatorLoader(loader);
    EXPECT_EQ(engine->evaluatorLoaderCount(), 0u);
}

// Files before R2000 keep the list only as round-trip data, R13 and R14 DXF files as a proxy; without, the list leaves
// the named objects dictionary.
TEST(FieldList, OlderFilesKeepTheListAsItIsAsAProxyOrWithoutIt)
{
    using Saved = OlderFormatSave;
    using Case = OlderFormatCase;
    using enum PvDbFileType;
    const Case cases[] = {
        {Dxf, DwgVersion::R14, true, Saved::AsProxy},  {Dxf, DwgVersion::R13Beta1, true, Saved::AsProxy},
        {Dxf, DwgVersion::R2000, true, Saved::AsItIs}, {Dwg, DwgVersion::R14, true, Saved::AsItIs},
        {Dwg, DwgVersion::R14, false, Saved::Dropped}, {Dxf, DwgVersion::R2000, false, Saved::Dropped},
        {Dwg, DwgVersion::R12, true, Saved::Dropped},  {Dxf, DwgVersion::R2004Beta, false, Saved::AsItIs},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(describe(test));
        TestDatabase drawing;
        drawing.database->initialize();
        drawing.host.setSAVEROUNDTRIP(test.savesRoundTrip);
        const auto list = pvCreate<PvDbFieldList>();
        const PvDbObjectId namesId = drawing.database->getNamedObjectsDictionaryId();
        const PvDbObjectId id =
            namesId.safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write)->setAt(u"ACAD_FIELDLIST", list.get());
        list->decomposeForSave(test.conversion());

        const auto names = namesId.safeOpenObject<PvDbDictionary>();
        EXPECT_EQ(names->has(id), test.saved != Saved::Dropped);
        expectProxyWhereSaved(id, test, PvDbFieldList::classDescriptor());
    }
}

// An owner that is not a dictionary cannot let the list go.
TEST(FieldList, AListOwnedByAnythingButADictionaryCannotLeaveIt)
{
    TestDatabase drawing;
    drawing.database->initialize();
    const auto list = pvCreate<PvDbFieldList>();
    drawing.database->getNamedObjectsDictionaryId()
        .safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write)
        ->setAt(u"ACAD_FIELDLIST", list.get());
    list->setOwnerId(drawing.database->getLayerTableId());
    try {
        list->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R12});
        ADD_FAILURE() << "no error";
    } catch (const PvError& error) {
        EXPECT_EQ(error.code(), PvResult::NotThatKindOfClass);
    }
}

} // namespace
