#include "kernel/db/objects/PvDbDictionaryVar.h"
#include "kernel/db/reactors/PvDbTransactionReactor.h"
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

/// Writes down what it hears, and can leave when the end of a transaction is announced.
class EventLog : public PvDbTransactionReactor
{
public:
    EventLog(std::vector<std::string>& events, PvDbDatabase& database) : m_events(events), m_database(database) {}

    void transactionWillStart(PvDbDatabase&) override { m_events.push_back("will start"); }
    void transactionStarted(PvDbDatabase& database) override
    {
        m_events.push_back("started " + std::to_string(database.activeTransactionCount()));
    }
    void transactionWillEnd(PvDbDatabase&) override
    {
        m_events.push_back("will end");
        if (leavesAtEnd)
            m_database.removeTransactionReactor(this);
    }
    void transactionEnded(PvDbDatabase& database) override
    {
        m_events.push_back("ended " + std::to_string(database.activeTransactionCount()));
    }
    void transactionWillAbort(PvDbDatabase&) override { m_events.push_back("will abort"); }
    void transactionAborted(PvDbDatabase&) override { m_events.push_back("aborted"); }
    void outermostTransactionWillEnd(PvDbDatabase&) override { m_events.push_back("outermost will end"); }
    void objectIdSwapped(const PvDbObject& object, const PvDbObject& other, PvDbDatabase&) override
    {
        m_events.push_back("swapped " + PvString(object.handle().toString()).toUtf8() + " " +
                           PvString(other.handle().toString()).toUtf8());
    }

    bool leavesAtEnd = false;

private:
    std::vector<std::string>& m_events;
    PvDbDatabase& m_database;
};

struct PvDbTransactionReactorTest : PvDbTransactionTest {
    PvDbTransactionReactorTest() { database->addTransactionReactor(&log); }
    ~PvDbTransactionReactorTest() override { database->removeTransactionReactor(&log); }

    std::vector<std::string> events;
    EventLog log{events, *database};
};

TEST_F(PvDbTransactionReactorTest, HearsEveryBeginEndAndAbortInOrderAndTheOutermostEndBeforeItCloses)
{
    database->beginTransaction();
    database->beginTransaction();
    setValue(a, u"inner");
    database->endTransaction();
    database->beginTransaction();
    database->abortTransaction();
    database->endTransaction();
    EXPECT_EQ(events, (std::vector<std::string>{"will start", "started 1", "will start", "started 2", "will end",
                                                "ended 1", "will start", "started 2", "will abort", "aborted",
                                                "will end", "outermost will end", "ended 0"}));
}

TEST_F(PvDbTransactionReactorTest, OneAddedTwiceHearsTwiceAndOneThatLeavesHearsNoMore)
{
    database->addTransactionReactor(&log);
    database->beginTransaction();
    EXPECT_EQ(events, (std::vector<std::string>{"will start", "will start", "started 1", "started 1"}));
    events.clear();
    log.leavesAtEnd = true;
    database->endTransaction();
    EXPECT_EQ(events, (std::vector<std::string>{"will end", "will end"}))
        << "each call takes one of the two away, and nothing after that reaches either";
    events.clear();
    try {
        database->endTransaction();
    } catch (const PvError&) {
    }
    EXPECT_TRUE(events.empty()) << "a refused end tells nobody";
}

TEST_F(PvDbTransactionReactorTest, HearsOfIdsSwappedWithinATransactionOnly)
{
    const PvString first = a.getHandle().toString();
    const PvString second = b.getHandle().toString();
    a.safeOpenObject(Mode::Write)->swapIdWith(b);
    EXPECT_TRUE(events.empty());
    database->beginTransaction();
    a.safeOpenObject(Mode::Write)->swapIdWith(b);
    database->endTransaction();
    ASSERT_GE(events.size(), 3U);
    // The object that asked has taken the other's id, and the other its own.
    EXPECT_EQ(events[2], "swapped " + second.toUtf8() + " " + first.toUtf8());
}

TEST_F(PvDbTransactionTest, AnUndoStepIsUndoneOnceAndRedoneOnceAndANewStepLeavesNothingToRedo)
{
    beginUndoStep();
    setValue(a, u"first");
    setValue(a, u"second");
    setValue(b, u"changed");
    database->undo();
    EXPECT_EQ(valueAt(a), u"a");
    EXPECT_EQ(valueAt(b), u"b");
    EXPECT_EQ(errorOf([&] { database->undo(); }), PvResult::UndoOperationIsNotAvailable) << "the step is consumed";

    database->redo();
    EXPECT_EQ(valueAt(a), u"second");
    EXPECT_EQ(valueAt(b), u"changed");
    database->redo();
    EXPECT_EQ(valueAt(a), u"second") << "a second redo has nothing to make again";

    database->undo();
    EXPECT_EQ(valueAt(a), u"a") << "the redo was a step of its own";
    beginUndoStep();
    database->redo();
    EXPECT_EQ(valueAt(a), u"a") << "a new step forgets what could be redone";
    EXPECT_EQ(database->undoMarkCount(), 0);
}

TEST_F(PvDbTransactionTest, OnlyTheChangesAfterTheNewestStepAreUndone)
{
    beginUndoStep();
    setValue(a, u"in the first step");
    beginUndoStep();
    setValue(b, u"in the second step");
    database->undo();
    EXPECT_EQ(valueAt(a), u"in the first step");
    EXPECT_EQ(valueAt(b), u"b");

    beginUndoStep();
    database->undo();
    EXPECT_EQ(errorOf([&] { database->undo(); }), PvResult::UndoOperationIsNotAvailable)
        << "an empty step undoes its mark alone";
}

TEST_F(PvDbTransactionTest, UndoAndRedoDoNothingInsideATransaction)
{
    beginUndoStep();
    setValue(a, u"changed");
    database->beginTransaction();
    database->undo();
    database->redo();
    database->beginUndoStep();
    database->endTransaction();
    EXPECT_EQ(valueAt(a), u"changed");
    database->undo();
    EXPECT_EQ(valueAt(a), u"a") << "the step begun before the transaction still holds the change";
}

// A record that cannot be replayed stops the undo, and what the undo had taken back by then is made again.
TEST_F(PvDbTransactionTest, AnUndoThatFailsLeavesTheDrawingAsItWas)
{
    beginUndoStep();
    {
        const PvDbObjectPtr object = b.safeOpenObject(Mode::Write);
        object->checkWriteAccess(false, true);
        PvDbUndoFiler* log = database->undoState().filer();
        ASSERT_TRUE(log);
        log->writeObjectRecord(*object, false);
        pvDbWriteClass(*log, PvDbDictionaryVar::classDescriptor());
        log->writeInt16(0);
    }
    setValue(a, u"changed");
    EXPECT_EQ(errorOf([&] { database->undo(); }), PvResult::NotThatKindOfClass)
        << "the dictionary variable hands a record of its own class to the object base, which knows none";
    EXPECT_EQ(valueAt(a), u"changed");
}

} // namespace
