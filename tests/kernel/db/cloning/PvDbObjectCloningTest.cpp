#include "kernel/db/PvDbClassList.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/cloning/PvDbIdMapping.h"
#include "kernel/db/objects/PvDbDictionaryVar.h"
#include "kernel/db/proxies/PvDbProxyObject.h"
#include "kernel/db/proxies/PvProxyClass.h"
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

// An entry that a reference brings keeps its source's key in an insert, is prefixed by the reference's name where it
// is attached, and takes the first free numbered name where it is bound; an anonymous key and an entry of a
// dictionary that comes along keep their names.
TEST_F(PvDbObjectCloningTest, AnEntryFromAReferenceIsNamedForIt)
{
    const PvDbObjectId reference = add<PvDbBlockTableRecord>();
    reference.safeOpenObject<PvDbBlockTableRecord>(Mode::Write)->setName(u"X");
    const PvDbObjectId anonymous = root()->setAt(u"*A", pvCreate<PvDbDictionaryVar>());
    const PvDbObjectId rootId = root()->objectId();
    const struct {
        PvDbCloneContext context;
        bool isOwnerCloned;
        PvDbObjectId entry;
        const char16_t* key;
    } cases[] = {
        {PvDbCloneContext::XrefBind, false, source, u"X$1$name"},
        {PvDbCloneContext::XrefInsert, false, source, u"name"},
        {PvDbCloneContext::XrefMerge, false, source, u"X|name"},
        {PvDbCloneContext::Objects, false, source, u"X|name"},
        {PvDbCloneContext::XrefBind, true, source, u"name"},
        {PvDbCloneContext::XrefBind, false, anonymous, u"*A"},
    };
    for (const auto& clone : cases) {
        SCOPED_TRACE(PvString(clone.key).toUtf8());
        const auto owner = add<PvDbDictionary>().openObject<PvDbDictionary>(Mode::Write);
        owner->setAt(u"X$0$name", pvCreate<PvDbDictionaryVar>());
        PvDbIdMapping mapping({.source = database.get(), .context = clone.context, .auxiliaryId = reference});
        if (clone.isOwnerCloned)
            mapping.assign({.key = rootId, .value = owner->objectId(), .isCloned = true});
        const PvDbObjectPtr copy = clone.entry.openObject()->deepClone(mapping, owner.get());
        PvDbIdMapPair pair = *mapping.lookup(clone.entry);
        copy->appendToOwner(pair, *owner, mapping);

        const PvString key = owner->nameAt(copy->objectId());
        EXPECT_EQ(clone.entry == anonymous ? key.left(2) : key, clone.key);
    }
}

// A proxy written into another drawing takes that drawing's class of its name, or brings its own, which outlives the
// drawing it came from.
TEST(PvDbObjectCloning, AProxyTakesItsClassIntoTheDrawingItIsWrittenTo)
{
    for (const bool isListed : {true, false}) {
        SCOPED_TRACE(isListed);
        TestDatabase into;
        const PvRxClass* listed = into.database->feature<PvDbClassList>().registerFileClass(
            std::make_shared<PvProxyClass>(PvProxyClass::Record{.name = isListed ? u"OtherRecord" : u"Unrelated"}));
        PvDbObjectId clone;
        const PvRxClass* brought = nullptr;
        {
            TestDatabase from;
            brought = from.database->feature<PvDbClassList>().registerFileClass(
                std::make_shared<PvProxyClass>(PvProxyClass::Record{.name = u"OtherRecord"}));
            const auto proxy = pvCreate<PvDbProxyObject>();
            proxy->setOriginalClass(brought);
            from.database->addPvDbObject(proxy.get());
            PvDbIdMapping mapping({.source = from.database.get(),
                                   .destination = into.database.get(),
                                   .context = PvDbCloneContext::CopyToDatabase});
            clone = proxy->writeBlockClone(mapping, nullptr)->objectId();
            if (!isListed)
                brought = into.database->feature<PvDbClassList>().classByName(u"OtherRecord");
        }
        const PvRxClass* expected = isListed ? listed : brought;
        ASSERT_TRUE(expected);
        EXPECT_EQ(clone.safeOpenObject()->originalClass(), expected);
        EXPECT_EQ(PvString(expected->name()), u"OtherRecord");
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
