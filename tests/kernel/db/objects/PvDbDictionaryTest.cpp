#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "kernel/db/objects/PvDbDictionaryVar.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using Mode = PvDbOpenMode;
using Order = PvDbDictionary::Order;

class PvDbDictionaryTest : public testing::Test, public TestDatabase
{
protected:
    PvDbObjectId put(PvStringView name) { return root()->setAt(name, pvCreate<PvDbPlaceHolder>()); }

    std::vector<std::string> names(Order order = Order::ByName) const
    {
        std::vector<std::string> result;
        for (const PvDbDictionary::Entry& entry : root()->entries(order))
            result.push_back(entry.name.toUtf8());
        return result;
    }

    void composeAgain(DwgVersion version)
    {
        database->stubs().clearFlag(PvDbStub::Flag::Composed);
        root()->composeForLoad({.version = version});
    }
};

TEST_F(PvDbDictionaryTest, NamesIgnoreCaseAndAnonymousOnesAreNumbered)
{
    const PvDbObjectId first = put(u"Model");
    const PvDbObjectId second = put(u"MODEL");
    put(u"");
    put(u"*U7");
    put(u"alpha");
    EXPECT_TRUE(first.isErased());
    EXPECT_EQ(root()->getAt(u"model"), second);
    EXPECT_EQ(second.openObject()->ownerId(), root()->objectId());
    EXPECT_THAT(names(), ElementsAre("*A1", "*A2", "alpha", "Model"));
    EXPECT_THAT(names(Order::ByInsertion), ElementsAre("Model", "*A1", "*A2", "alpha"));

    EXPECT_EQ(errorOf([&] { root()->setAt(u"x", nullptr); }), PvResult::NullEntityPointer);
    EXPECT_EQ(errorOf([&] { root(Mode::Read)->remove(u"alpha"); }), PvResult::NotOpenedForWrite);
    EXPECT_EQ(errorOf([] { pvCreate<PvDbDictionary>()->setAt(u"x", pvCreate<PvDbPlaceHolder>()); }),
              PvResult::ObjectNotInDatabase);
}

TEST_F(PvDbDictionaryTest, ChangesAreUndoneWhetherOrNotItHasAnIndex)
{
    for (const int size : {5, 50}) {
        root()->clear();
        std::vector<PvDbObjectId> ids;
        for (int i = 0; i < size; ++i)
            ids.push_back(put(pvFormat(u"entry%d", i)));
        const std::vector<std::string> before = names(Order::ByInsertion);

        beginUndoStep();
        EXPECT_FALSE(root()->setName(u"entry0", u"ENTRY1"));
        EXPECT_FALSE(root()->setName(u"missing", u"new"));
        EXPECT_TRUE(root()->setName(u"entry0", u"renamed"));
        EXPECT_EQ(root()->remove(u"Entry1"), ids[1]);
        ids[2].openObject(Mode::Write)->erase();
        put(u"entry3");
        put(u"added");
        EXPECT_EQ(root()->numEntries(), size - 1u);
        EXPECT_EQ(root()->nameAt(ids[0]), u"renamed");
        EXPECT_FALSE(root()->has(u"entry0") || root()->has(ids[1]) || root()->has(u"entry2") || root()->has(ids[3]));

        undo();
        EXPECT_EQ(names(Order::ByInsertion), before);
        for (int i = 0; i < size; ++i)
            EXPECT_EQ(root()->getAt(pvFormat(u"ENTRY%d", i)), ids[i]);
    }
}

TEST_F(PvDbDictionaryTest, AFileLosesHolesAndRenumbersAnonymousNames)
{
    for (const PvStringView name : {u"*", u"*", u"kept"})
        put(name);
    root()->remove(u"*A1");

    for (const DwgVersion version : {DwgVersion::R13, DwgVersion::R14, DwgVersion::R2013}) {
        PvDbDwgCopyFiler file(database.get(), PvDbFiler::kFileFiler);
        file.setVersion(version);
        root()->writeDwgFields(file);
        file.seek(0);
        root()->readDwgFields(file);
        EXPECT_EQ(file.remainingBits(), 0u);
        EXPECT_THAT(names(), ElementsAre("*A1", "kept"));
        EXPECT_EQ(root()->numEntries(), 2u);
    }
}

TEST_F(PvDbDictionaryTest, RefusesAnEntryCountThatTheDataCannotHold)
{
    PvDbDwgCopyFiler filer(database.get());
    root()->PvDbObject::writeDwgFields(filer);
    filer.writeInt32(1 << 30);
    filer.seek(0);
    EXPECT_EQ(errorOf([&] { root()->readDwgFields(filer); }), PvResult::ObjectImproperlyRead);
}

TEST_F(PvDbDictionaryTest, WritesDxfInNameOrderWithThreeNamesOwnedHard)
{
    put(u"SPATIAL");
    put(u"other");
    PvBagFiler bag(database.get());
    root()->dxfOut(bag);
    EXPECT_THAT(groupsIn(bag.head()), ElementsAre("0=DICTIONARY", "5=1", "330=0", "100=AcDbDictionary", "281=1",
                                                  "3=other", "350=3", "3=SPATIAL", "360=2"));
}

TEST_F(PvDbDictionaryTest, AnAuditRemovesRepeatedAndMissingEntries)
{
    root()->setAt(u"again", put(u"first").openObject(Mode::Write));
    put(u"lost").stub()->setPermanentlyErased();
    root()->setMergeStyle(PvDbMergeStyle{7});

    PvDbAuditInfo info;
    info.setFixErrors(true);
    root()->audit(info);
    EXPECT_EQ(info.numFixes(), 3);
    EXPECT_EQ(root()->numEntries(), 1u);
    EXPECT_THAT(names(), ElementsAre("first"));
    EXPECT_EQ(root()->mergeStyle(), PvDbMergeStyle::Ignore);
}

TEST_F(PvDbDictionaryTest, LongNamesSurviveR14)
{
    put(u"A name that is much too long for it, one");
    put(u"A name that is much too long for it, two");
    put(u"PLAIN");
    const std::vector<std::string> full = names();
    root()->createXrecord(u"ACAD_XREC_ROUNDTRIP")->setFromResBufChain(PvResBuf::create(102, u"OTHER"));

    root()->decomposeForSave({.version = DwgVersion::R14});
    EXPECT_THAT(names(), ElementsAre("A_NAME_THAT_IS_MUCH_TOO_L0", "A_NAME_THAT_IS_MUCH_TOO_LO", "PLAIN"));
    composeAgain(DwgVersion::R14);
    EXPECT_EQ(names(), full);
    EXPECT_THAT(groupsIn(root()->findXrecord(u"ACAD_XREC_ROUNDTRIP")->resBufChain()), ElementsAre("102=OTHER"));
}

TEST_F(PvDbDictionaryTest, HardOwnershipSurvivesR13AndLeavesNoTrace)
{
    put(u"small letters");
    root()->setTreatElementsAsHard(true);
    root()->decomposeForSave({.version = DwgVersion::R13});
    root()->setTreatElementsAsHard(false);
    composeAgain(DwgVersion::R13);
    EXPECT_TRUE(root()->isTreatElementsAsHard());
    EXPECT_THAT(names(), ElementsAre("small letters"));
    EXPECT_FALSE(root()->hasXData());
    EXPECT_FALSE(root()->extensionDictionary());
}

TEST_F(PvDbDictionaryTest, VariablesAreCreatedOnlyForWritingAndKeepValuesAsText)
{
    EXPECT_FALSE(pvDbGetDictionaryVar(*database, u"SETTING"));
    EXPECT_EQ(root()->numEntries(), 0u);
    const auto variable = pvDbGetDictionaryVar(*database, u"SETTING", Mode::Write);
    EXPECT_EQ(pvDbGetDictionaryVar(*database, u"setting"), variable);
    EXPECT_FALSE(variable->valueAsBool().has_value());

    variable->setValue(true);
    EXPECT_EQ(variable->value(), u"1");
    variable->setValue(PvGePoint2d(1, -2));
    EXPECT_EQ(variable->value(), u"1.000000;-2.000000");
    EXPECT_EQ(variable->valueAsPoint2d()->y, -2);
    variable->setValue(u"42abc");
    EXPECT_EQ(variable->valueAsInt(), 42);
    EXPECT_FALSE(variable->valueAsPoint2d());
    EXPECT_THAT([&] { variable->setValue(1e100); }, testing::ThrowsMessage<PvError>(testing::HasSubstr("SETTING")));
    EXPECT_EQ(variable->valueAsDouble(), 42);
}

} // namespace
