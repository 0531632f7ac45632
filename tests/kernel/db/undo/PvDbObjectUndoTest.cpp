#include "kernel/db/objects/PvDbDictionaryVar.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/undo/PvDbUndoFiler.h"
#include "kernel/db/undo/PvDbUndoState.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

using Mode = PvDbOpenMode;

class PvDbObjectUndoTest : public testing::Test, public TestDatabase
{
protected:
    /// A variable in the root dictionary that owns an xrecord.
    PvDbObjectId addVariable(PvStringView name)
    {
        const auto variable = pvCreate<PvDbDictionaryVar>();
        variable->setValue(name);
        root()->setAt(name, variable);
        variable->createXrecord(name);
        return variable->objectId();
    }

    static PvString valueAt(PvDbObjectId id) { return id.safeOpenObject<PvDbDictionaryVar>()->value(); }

    static bool ownsXrecord(PvDbObjectId id, PvStringView name)
    {
        const PvDbObjectPtr object = id.safeOpenObject();
        return object->findXrecord(name) && object->extensionDictionary().safeOpenObject()->ownerId() == id;
    }

    const PvDbObjectId a = addVariable(u"a");
    const PvDbObjectId b = addVariable(u"b");
};

TEST_F(PvDbObjectUndoTest, RestoresChangedErasedAndAddedObjects)
{
    beginUndoStep();
    a.openObject<PvDbDictionaryVar>(Mode::Write)->setValue(1);
    a.openObject<PvDbDictionaryVar>(Mode::Write)->setValue(2);
    b.openObject(Mode::Write)->erase();
    const PvDbObjectId c = addVariable(u"c");
    database->setLongTransactionId(c);

    undo();
    EXPECT_EQ(valueAt(a), u"a");
    EXPECT_EQ(valueAt(root()->getAt(u"b")), u"b");
    EXPECT_TRUE(c.isErased());
    EXPECT_FALSE(root()->has(u"c"));
    EXPECT_FALSE(database->longTransactionId());
}

TEST_F(PvDbObjectUndoTest, SwapsIdsWithOrWithoutTheExtensionDictionaries)
{
    for (const bool swapsDictionaries : {false, true}) {
        beginUndoStep();
        a.openObject(Mode::Write)->swapIdWith(b, false, swapsDictionaries);
        EXPECT_EQ(valueAt(a), u"b");
        EXPECT_EQ(valueAt(b), u"a");
        EXPECT_TRUE(ownsXrecord(a, swapsDictionaries ? u"a" : u"b"));

        undo();
        EXPECT_EQ(valueAt(a), u"a");
        EXPECT_TRUE(ownsXrecord(a, u"a"));
        EXPECT_TRUE(ownsXrecord(b, u"b"));
    }
    TestDatabase other;
    EXPECT_EQ(errorOf([&] { a.openObject(Mode::Write)->swapIdWith(other.add()); }), PvResult::WrongDatabase);
}

TEST_F(PvDbObjectUndoTest, HandsItsIdentityToAnObjectOfAnotherClass)
{
    beginUndoStep();
    {
        const PvDbObjectPtr old = a.openObject(Mode::Write);
        EXPECT_EQ(errorOf([&] { old->transferIdentityTo(*b.openObject()); }), PvResult::IllegalReplacement);
        const auto successor = pvCreate<PvDbPlaceHolder>();
        old->transferIdentityTo(*successor);
        EXPECT_FALSE(old->isDBRO());
        EXPECT_EQ(successor->objectId(), a);
        EXPECT_TRUE(successor->hasPersistentReactor(root()->objectId()));
    }
    EXPECT_TRUE(a.openObject<PvDbPlaceHolder>());
    EXPECT_TRUE(ownsXrecord(a, u"a"));

    undo();
    EXPECT_EQ(valueAt(a), u"a");
    EXPECT_TRUE(ownsXrecord(a, u"a"));
    EXPECT_EQ(a.openObject()->ownerId(), root()->objectId());
}

TEST_F(PvDbObjectUndoTest, ATranslationOfReferencesRecordsItsReverse)
{
    const PvDbObjectId rootId = root()->objectId();
    PvDbDwgCopyFiler record(database.get());
    record.writeInt16(static_cast<std::int16_t>(PvDbObjectUndoCode::TranslateReferences));
    for (const PvDbObjectId id : {rootId, b, PvDbObjectId()})
        record.writeSoftPointerId(id);
    record.seek(0);

    beginUndoStep();
    a.openObject(Mode::Write)->applyPartialUndo(record, PvDbObject::classDescriptor());
    EXPECT_TRUE(a.openObject()->hasPersistentReactor(b));
    undo();
    EXPECT_TRUE(a.openObject()->hasPersistentReactor(rootId));
    EXPECT_EQ(errorOf([&] { a.openObject(Mode::Write)->applyPartialUndo(record, PvDbXrecord::classDescriptor()); }),
              PvResult::NotThatKindOfClass);
}

} // namespace
