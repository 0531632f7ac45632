#include "kernel/db/objects/PvDbDictionaryVar.h"
#include "kernel/db/undo/PvDbUndoFiler.h"
#include "kernel/db/undo/PvDbUndoState.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

using Mode = PvDbOpenMode;

class PvDbTransactionTest : public testing::Test, public TestDatabase
{
protected:
    PvDbObjectId addVariable(PvStringView name)
    {
        const auto variable = pvCreate<PvDbDictionaryVar>();
        variable->setValue(name);
        root()->setAt(name, variable);
        return variable->objectId();
    }

    static PvString valueAt(PvDbObjectId id) { return id.safeOpenObject<PvDbDictionaryVar>()->value(); }
    static void setValue(PvDbObjectId id, PvStringView value)
    {
        id.safeOpenObject<PvDbDictionaryVar>(Mode::Write)->setValue(value);
    }

    std::vector<PvString> rootNames() const
    {
        std::vector<PvString> names;
        for (const PvDbDictionary::Entry& entry : root(Mode::Read)->entries(PvDbDictionary::Order::ByInsertion))
            names.push_back(entry.name);
        return names;
    }

    bool isRecording() const
    {
        PvDbUndoFiler* log = database->undoState().filer();
        return log && log->hasData();
    }

    const PvDbObjectId a = addVariable(u"a");
    const PvDbObjectId b = addVariable(u"b");
};

TEST_F(PvDbTransactionTest, AnAbortPutsBackChangedErasedAndAddedObjectsAndLeavesNothingRecorded)
{
    const std::vector<PvString> before = rootNames();
    database->beginTransaction();
    setValue(a, u"changed");
    setValue(a, u"changed again");
    b.openObject(Mode::Write)->erase();
    const PvDbObjectId c = addVariable(u"c");
    database->abortTransaction();

    EXPECT_EQ(database->activeTransactionCount(), 0);
    EXPECT_EQ(valueAt(a), u"a");
    EXPECT_FALSE(b.isErased());
    EXPECT_TRUE(c.isErased());
    EXPECT_EQ(rootNames(), before);
    EXPECT_FALSE(isRecording()) << "outside an undo step nothing is kept";
    setValue(a, u"after");
    EXPECT_FALSE(isRecording());
}

TEST_F(PvDbTransactionTest, AnInnerAbortTakesBackOnlyItsOwnChangesAndTheOuterOneCanStillEnd)
{
    database->beginTransaction();
    setValue(a, u"outer");
    database->beginTransaction();
    setValue(a, u"inner");
    setValue(b, u"inner");
    database->abortTransaction();
    EXPECT_EQ(database->activeTransactionCount(), 1);
    EXPECT_EQ(valueAt(a), u"outer");
    EXPECT_EQ(valueAt(b), u"b");

    database->beginTransaction();
    setValue(b, u"kept");
    database->endTransaction();
    database->endTransaction();
    EXPECT_EQ(valueAt(a), u"outer");
    EXPECT_EQ(valueAt(b), u"kept");
}

TEST_F(PvDbTransactionTest, AnEndedTransactionStaysInTheUndoStepThatHoldsIt)
{
    beginUndoStep();
    database->beginTransaction();
    setValue(a, u"in a transaction");
    database->endTransaction();
    setValue(b, u"after it");
    undo();
    EXPECT_EQ(valueAt(a), u"a");
    EXPECT_EQ(valueAt(b), u"b");
}

TEST_F(PvDbTransactionTest, EndingOrAbortingWithoutATransactionIsRefused)
{
    for (void (PvDbDatabase::*finish)() : {&PvDbDatabase::endTransaction, &PvDbDatabase::abortTransaction}) {
        try {
            (database.get()->*finish)();
            ADD_FAILURE() << "no error";
        } catch (const PvError& error) {
            EXPECT_EQ(error.code(), PvResult::NoActiveTransactions);
        }
    }
}

} // namespace
