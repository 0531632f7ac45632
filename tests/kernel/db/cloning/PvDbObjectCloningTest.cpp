#include "kernel/db/cloning/PvDbIdMapping.h"
#include "kernel/db/objects/PvDbDictionaryVar.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

using Mode = PvDbOpenMode;

class PvDbObjectCloningTest : public testing::Test, public TestDatabase
{
protected:
    static PvDbObjectId addVariable(PvDbDictionary& dictionary, PvStringView value)
    {
        const auto variable = pvCreate<PvDbDictionaryVar>();
        variable->setValue(value);
        return dictionary.setAt(u"name", variable);
    }

    static PvString valueAt(PvDbObjectId id) { return id.safeOpenObject<PvDbDictionaryVar>()->value(); }

    const PvDbObjectId source = addVariable(*root(), u"source");
};

TEST_F(PvDbObjectCloningTest, ADeepCloneTakesWhatIsOwnedAlongOnceAndLeavesRedirectionsAlone)
{
    TestDatabase other;
    const PvDbObjectId redirected = add(), target = other.add();
    redirected.stub()->redirectTo(target.stub());
    PvDbIdMapping mapping({.source = database.get()});
    mapping.assign({.key = redirected, .value = source});

    EXPECT_TRUE(root()->deepClone(mapping, nullptr)->isCloned());
    EXPECT_NE(mapping.valueOf(source), source);
    EXPECT_EQ(valueAt(mapping.valueOf(source)), u"source");
    EXPECT_FALSE(source.openObject()->deepClone(mapping, nullptr));
    EXPECT_EQ(redirected, target);
}

TEST_F(PvDbObjectCloningTest, ABlockWriteTakesSoftEntriesOnlyWithTheWholeDrawing)
{
    for (const PvDbCloneContext context : {PvDbCloneContext::WblockObjects, PvDbCloneContext::CopyToDatabase}) {
        TestDatabase other;
        PvDbIdMapping mapping({.source = database.get(), .destination = other.database.get(), .context = context});
        const auto clone = pvCast<PvDbDictionary>(root()->writeBlockClone(mapping, nullptr));
        const bool takesEntries = context == PvDbCloneContext::CopyToDatabase;
        EXPECT_EQ(clone->numEntries(), takesEntries ? 1u : 0u);
        EXPECT_EQ(mapping.valueOf(source).database(), takesEntries ? other.database.get() : nullptr);
    }
}

TEST_F(PvDbObjectCloningTest, ThePolicyDecidesWhoKeepsATakenName)
{
    for (const PvDbMergeStyle policy : {PvDbMergeStyle::Ignore, PvDbMergeStyle::Replace}) {
        const auto owner = add<PvDbDictionary>().openObject<PvDbDictionary>(Mode::Write);
        const PvDbObjectId existing = addVariable(*owner, u"existing");
        PvDbIdMapping mapping({.source = database.get(), .duplicateRecordPolicy = policy});
        const PvDbObjectPtr clone = source.openObject()->deepClone(mapping, owner.get());
        PvDbIdMapPair pair = *mapping.lookup(source);
        clone->appendToOwner(pair, *owner, mapping);

        EXPECT_EQ(mapping.valueOf(source), existing);
        EXPECT_EQ(valueAt(owner->getAt(u"name")), policy == PvDbMergeStyle::Replace ? u"source" : u"existing");
    }
}

TEST_F(PvDbObjectCloningTest, ACopyTakesTheDataButNotTheExtensionDictionary)
{
    const PvDbObjectPtr original = source.openObject(Mode::Write);
    original->createExtensionDictionary();
    const PvDbObjectPtr copy = add<PvDbDictionaryVar>().openObject(Mode::Write);
    copy->copyFrom(*original);
    EXPECT_EQ(valueAt(copy->objectId()), u"source");
    EXPECT_FALSE(copy->extensionDictionary());
    EXPECT_EQ(errorOf([&] { root()->copyFrom(*original); }), PvResult::WrongObjectType);
}

} // namespace
