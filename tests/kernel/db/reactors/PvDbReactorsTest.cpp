#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbPoint.h"
#include "kernel/db/entities/polylines/PvDb3dPolyline.h"
#include "kernel/db/reactors/PvDbObjectOverrule.h"
#include "kernel/db/reactors/PvDbObjectReactor.h"
#include "kernel/db/reactors/PvRxEvent.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using Log = std::vector<std::string>;
using Mode = PvDbOpenMode;

template <class Base>
struct Listener : Base {
    explicit Listener(Log& log) : log(log) {}

    void openedForModify(const PvDbObject&) override { log.push_back("opened"); }
    void modifiedGraphics(const PvDbObject&) override { log.push_back("graphics"); }
    void modifyUndone(const PvDbObject&) override { log.push_back("undone"); }
    void unappended(const PvDbObject&) override { log.push_back("unappended"); }
    void erased(const PvDbObject&, bool erasing) override { log.push_back(erasing ? "erased" : "unerased"); }
    void modifiedXData(const PvDbObject&) override { log.push_back("xdata"); }
    void modified(const PvDbObject&) override { log.push_back("modified"); }
    void objectClosed(PvDbObjectId) override { log.push_back("closed"); }
    void goodbye(const PvDbObject&) override { log.push_back("goodbye"); }

    Log& log;
};

struct DatabaseListener : PvDbDatabaseReactor {
    explicit DatabaseListener(Log& log) : log(log) {}

    void objectOpenedForModify(PvDbDatabase&, const PvDbObject&) override { log.push_back("db opened"); }
    void objectAppended(PvDbDatabase&, const PvDbObject&) override { log.push_back("db appended"); }
    void objectUnAppended(PvDbDatabase&, const PvDbObject&) override { log.push_back("db unappended"); }
    void objectErased(PvDbDatabase&, const PvDbObject&, bool) override { log.push_back("db erased"); }
    void objectModified(PvDbDatabase&, const PvDbObject&) override { log.push_back("db modified"); }
    void goodbye(PvDbDatabase&) override { log.push_back("db goodbye"); }

    Log& log;
};

struct OnModified : PvDbObjectReactor {
    explicit OnModified(std::function<void(const PvDbObject&)> action) : action(std::move(action)) {}
    void modified(const PvDbObject& object) override { action(object); }

    std::function<void(const PvDbObject&)> action;
};

/// Sets `destroyed` as it goes, which a test can read once it has gone.
struct Mortal : OnModified {
    Mortal(std::function<void(const PvDbObject&)> action, bool& destroyed)
        : OnModified(std::move(action)), destroyed(destroyed)
    {}
    ~Mortal() override { destroyed = true; }

    bool& destroyed;
};

/// A base of its own, so that it outlives the database.
struct Listeners {
    Log log;
    DatabaseListener databaseListener{log};
    PvSmartPtr<PvDbObjectReactor> listener = pvCreate<Listener<PvDbObjectReactor>>(log);
};

class PvDbReactorsTest : public testing::Test, public Listeners, public TestDatabase
{
protected:
    Log heard() { return std::exchange(log, {}); }
};

TEST_F(PvDbReactorsTest, HearAnObjectsWholeLifeInOrder)
{
    database->addReactor(&databaseListener);
    beginUndoStep();
    PvDbObjectPtr object = pvCreate<PvDbPlaceHolder>();
    object->addReactor(listener.get());
    object->addReactor(listener.get());
    object->setXData(PvResBufChain().append(1001, u"APP").append(1070, 1).head());
    const PvDbObjectId id = database->addPvDbObject(object.get());
    EXPECT_THAT(heard(), IsEmpty());
    object.reset();
    EXPECT_THAT(heard(),
                ElementsAre("opened", "db opened", "db appended", "xdata", "modified", "db modified", "closed"));

    id.openObject(Mode::Write);
    EXPECT_THAT(heard(), IsEmpty());

    object = id.openObject(Mode::Write);
    object->erase();
    object->setGraphicsModified();
    EXPECT_THAT(heard(), ElementsAre("db opened", "opened"));
    object.reset();
    EXPECT_THAT(heard(), ElementsAre("graphics", "erased", "db erased", "modified", "db modified", "closed"));

    undo();
    EXPECT_THAT(heard(), ElementsAre("db opened", "opened", "undone", "unerased", "db erased", "modified",
                                     "db modified", "closed", "db opened", "opened", "undone", "unappended",
                                     "db unappended", "erased", "db erased", "modified", "db modified", "closed"));
    database.reset();
    EXPECT_THAT(heard(), ElementsAre("db goodbye", "goodbye"));
}

/// One that hears no events of objects still hears the variables, and the others hear objects while they are there,
/// however often they were added and removed.
TEST_F(PvDbReactorsTest, OnesThatHearNoObjectsHearTheVariables)
{
    struct VariablesOnly : PvDbDatabaseReactor {
        explicit VariablesOnly(Log& log) : log(log) {}
        void onChanged(PvDbDatabase&, PvDbVar) override { log.push_back("db changed"); }
        bool hearsObjectEvents() const override { return false; }

        Log& log;
    } variablesOnly{log};
    database->addReactor(&variablesOnly);
    database->addReactor(&databaseListener);
    database->addReactor(&databaseListener);
    database->removeReactor(&databaseListener);
    add();
    database->header().setLTSCALE(2);
    EXPECT_THAT(heard(), ElementsAre("db opened", "db appended", "db modified", "db changed"));

    database->removeReactor(&databaseListener);
    database->removeReactor(&databaseListener);
    add();
    database->header().setLTSCALE(3);
    EXPECT_THAT(heard(), ElementsAre("db changed"));

    database->addReactor(&databaseListener);
    add();
    EXPECT_THAT(heard(), ElementsAre("db opened", "db appended", "db modified"));
    database->removeReactor(&databaseListener);
    database->removeReactor(&variablesOnly);
}

TEST_F(PvDbReactorsTest, PersistentOnesHearOthersButNotThemselves)
{
    const PvDbObjectId reactor = database->addPvDbObject(pvCreate<Listener<PvDbPlaceHolder>>(log).get());
    reactor.openObject(Mode::Write)->addPersistentReactor(reactor);
    EXPECT_THAT(heard(), IsEmpty());

    const PvDbObjectId subject = add();
    subject.openObject(Mode::Write)->addPersistentReactor(reactor);
    EXPECT_THAT(heard(), ElementsAre("modified", "closed"));
    EXPECT_NO_THROW(subject.openObject()->addPersistentReactor(reactor));
}

TEST_F(PvDbReactorsTest, ManyPersistentOnesStayDistinct)
{
    const PvDbObjectPtr object = add().openObject(Mode::Write);
    std::vector<PvDbObjectId> ids(100);
    std::generate(ids.begin(), ids.end(), [&] { return add(); });
    for (int round = 0; round < 2; ++round) {
        for (const PvDbObjectId id : ids)
            object->addPersistentReactor(id);
    }
    object->removePersistentReactor(ids[50]);
    EXPECT_EQ(object->getPersistentReactors().size(), 99u);
    EXPECT_FALSE(object->hasPersistentReactor(ids[50]));
    EXPECT_TRUE(object->hasPersistentReactor(ids[0]));
}

TEST_F(PvDbReactorsTest, MayRemoveEachOtherButNotWriteToTheObject)
{
    const PvDbObjectPtr object = add().openObject(Mode::Write);
    PvResult reopened = PvResult::Ok;
    object->addReactor(pvCreate<OnModified>([&](const PvDbObject& subject) {
                           subject.removeReactor(listener.get());
                           PvDbObjectPtr again;
                           reopened = subject.objectId().openObject(again, Mode::Write);
                       }).get());
    object->addReactor(listener.get());
    object->checkWriteAccess();
    object->downgradeToRead();
    EXPECT_THAT(heard(), ElementsAre("opened"));
    EXPECT_EQ(reopened, PvResult::WasNotifying);
}

/// An object's only reactor that removes itself while it is told lives to the end of its call, and one that it adds
/// then waits for the next notification: a list of one is told as a longer one is.
TEST_F(PvDbReactorsTest, ALoneReactorMayRemoveItselfAndAddAnother)
{
    const PvDbObjectPtr object = add().openObject(Mode::Write);
    int calls = 0;
    bool destroyed = false;
    bool aliveAfterRemoval = false;
    PvDbObjectReactor* self = nullptr;
    PvSmartPtr<PvDbObjectReactor> lone = pvCreate<Mortal>(
        [&](const PvDbObject& subject) {
            ++calls;
            subject.removeReactor(self);
            aliveAfterRemoval = !destroyed;
            subject.addReactor(listener.get());
        },
        destroyed);
    self = lone.get();
    object->addReactor(self);
    lone.reset();
    object->checkWriteAccess();
    object->downgradeToRead();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(aliveAfterRemoval);
    EXPECT_TRUE(destroyed) << "it goes once its call has ended";
    // The listener came during "modified": it hears what follows in the same close, not "modified" itself.
    EXPECT_THAT(heard(), ElementsAre("closed"));
}

TEST_F(PvDbReactorsTest, AnErrorWhileClosingBecomesAWarning)
{
    const PvDbObjectId id = add();
    id.openObject()->addReactor(pvCreate<OnModified>([](auto&) { throw PvError(PvResult::InvalidInput); }).get());
    id.openObject(Mode::Write)->checkWriteAccess();
    EXPECT_THAT(host.warnings, ElementsAre("AcDbPlaceHolder(2): Invalid input"));
    EXPECT_EQ(id.stub()->object()->openMode(), Mode::NotOpen);
}

struct SubObjectListener : PvDbObjectReactor {
    void subObjModified(const PvDbObject&, const PvDbObject& subObject) override
    {
        heard.push_back(subObject.objectId());
    }

    std::vector<PvDbObjectId> heard;
};

/// An owner hears once of each change of what it owns, whether it is closed then, open for read, or open for write
/// already, as the one that changes its parts holds it.
TEST_F(PvDbReactorsTest, AnOwnerHearsOfEachChangeOfWhatItOwns)
{
    const auto listener = pvCreate<SubObjectListener>();
    PvDbObjectId polylineId;
    PvDbObjectId vertexId;
    {
        const auto polyline = pvCreate<PvDb3dPolyline>();
        polylineId = database->addPvDbObject(polyline.get());
        vertexId = polyline->appendVertexAt({0, 0, 0})->objectId();
        polyline->addReactor(listener.get());
    }
    for (const Mode held : {Mode::NotOpen, Mode::Read, Mode::Write}) {
        SCOPED_TRACE(static_cast<int>(held));
        const PvDbObjectPtr owner = held == Mode::NotOpen ? nullptr : polylineId.openObject(held);
        listener->heard.clear();
        vertexId.safeOpenObject<PvDb3dPolylineVertex>(Mode::Write)->setPosition({1, 2, 3});
        EXPECT_THAT(listener->heard, ElementsAre(vertexId));
    }
}

TEST_F(PvDbReactorsTest, OnlyEditorReactorsHearOfVariables)
{
    struct Plain : PvRxEventReactor {
        void databaseToBeDestroyed(PvDbDatabase&) override { ++calls; }
        int calls = 0;
    } plain;
    struct Editor : PvEditorReactor {
        void sysVarChanged(PvDbDatabase&, PvStringView name) override { names += name; }
        PvString names;
    } editor;
    pvSystemEvents().addReactor(&plain);
    pvSystemEvents().addReactor(&plain);
    pvSystemEvents().addReactor(&editor);
    pvSystemEvents().fire(&PvEditorReactor::sysVarChanged, *database, u"CTAB");
    database.reset();
    pvSystemEvents().removeReactor(&plain);
    pvSystemEvents().removeReactor(&editor);
    EXPECT_EQ(editor.names, u"CTAB");
    EXPECT_EQ(plain.calls, 1);
}

/// A reactor that another removes while the host announces a new database is not told of it; the one added during the
/// announcement waits for the next.
TEST_F(PvDbReactorsTest, EventReactorsRemovedDuringAnAnnouncementMissIt)
{
    struct Counter : PvRxEventReactor {
        void databaseConstructed(PvDbDatabase&) override { ++constructed; }
        int constructed = 0;
    };
    struct Remover : PvRxEventReactor {
        void databaseConstructed(PvDbDatabase&) override
        {
            pvSystemEvents().removeReactor(removed);
            pvSystemEvents().addReactor(added);
        }
        PvRxEventReactor* removed = nullptr;
        PvRxEventReactor* added = nullptr;
    };
    Counter removed;
    Counter added;
    Remover remover;
    remover.removed = &removed;
    remover.added = &added;
    pvSystemEvents().addReactor(&remover);
    pvSystemEvents().addReactor(&removed);
    host.createDatabase(false);
    EXPECT_EQ(removed.constructed, 0);
    EXPECT_EQ(added.constructed, 0);
    pvSystemEvents().removeReactor(&remover);
    host.createDatabase(false);
    EXPECT_EQ(added.constructed, 1);
    pvSystemEvents().removeReactor(&added);
}

TEST_F(PvDbReactorsTest, AnAnnouncedDatabaseHasTheHostsDefaultsOrNone)
{
    struct Constructed : PvRxEventReactor {
        void databaseConstructed(PvDbDatabase& database) override { hadModelSpace = bool(database.getModelSpaceId()); }
        bool hadModelSpace = false;
    } heard;
    pvSystemEvents().addReactor(&heard);
    const PvDbDatabasePtr made = host.createDatabase(true, true);
    EXPECT_TRUE(heard.hadModelSpace);
    EXPECT_EQ(made->appServices(), &host);
    EXPECT_TRUE(made->header().isMetric());
    const PvDbDatabasePtr empty = host.createDatabase(false);
    EXPECT_FALSE(heard.hadModelSpace);
    EXPECT_EQ(empty->header().stored().DWGCODEPAGE, pvSystemServices().systemCodePage());
    pvSystemEvents().removeReactor(&heard);
}

TEST_F(PvDbReactorsTest, AnOverruleCanRefuseAnEraseWhileOverrulingIsOn)
{
    struct Keeper : PvDbObjectOverrule {
        PvResult erase(PvDbObject&, bool) override { return PvResult::NotApplicable; }
    } keeper;
    PvDbObjectOverrule passer;
    const PvRxClass* subject = PvDbPlaceHolder::classDescriptor();
    PvRxOverrule::addOverrule(subject, &passer);
    PvRxOverrule::addOverrule(subject, &keeper);

    const PvDbObjectId id = add();
    PvRxOverrule::setIsOverruling(true);
    EXPECT_EQ(id.openObject(Mode::Write)->erase(), PvResult::NotApplicable);
    EXPECT_FALSE(id.isErased());
    PvRxOverrule::setIsOverruling(false);
    EXPECT_EQ(id.openObject(Mode::Write)->erase(), PvResult::Ok);

    PvRxOverrule::removeOverrule(subject, &passer);
    PvRxOverrule::removeOverrule(subject, &keeper);
}

/// A drawing that records nothing, as one that a file's load or an import fills, tells of an entity appended to a block
/// as one that records in a transaction or in an undo step does; only the step can take the entity out again.
TEST_F(PvDbReactorsTest, AnAppendedEntityIsHeardAlikeWhetherUndoRecordsOrNot)
{
    enum class Recording { Nothing, AfterATransaction, InATransaction, InAStep };
    for (const Recording recording :
         {Recording::Nothing, Recording::AfterATransaction, Recording::InATransaction, Recording::InAStep}) {
        SCOPED_TRACE(static_cast<int>(recording));
        PvDbDatabasePtr drawing = pvCreate<PvDbDatabase>(&host);
        drawing->disableUndoRecording(false);
        const PvDbObjectId blockId = drawing->addPvDbObject(pvCreate<PvDbBlockTableRecord>().get());
        if (recording == Recording::AfterATransaction) {
            drawing->beginTransaction();
            drawing->endTransaction();
        }
        if (recording == Recording::InATransaction)
            drawing->beginTransaction();
        if (recording == Recording::InAStep)
            drawing->beginUndoStep();
        drawing->addReactor(&databaseListener);

        PvDbObjectId pointId;
        {
            const auto block = blockId.safeOpenObject<PvDbBlockTableRecord>(Mode::Write);
            const auto point = pvCreate<PvDbPoint>();
            point->addReactor(listener.get());
            pointId = block->appendEntity(point);
            EXPECT_TRUE(point->isNewObject());
            EXPECT_TRUE(point->isModifiedGraphics());
        }
        if (recording == Recording::InATransaction)
            drawing->endTransaction();
        EXPECT_THAT(heard(), ElementsAre("db opened", "opened", "db opened", "db appended", "graphics", "modified",
                                         "db modified", "closed", "db modified"));
        EXPECT_EQ(errorOf([&] { drawing->undo(); }),
                  recording == Recording::InAStep ? PvResult::Ok : PvResult::UndoOperationIsNotAvailable);
        EXPECT_EQ(pointId.isErased(), recording == Recording::InAStep);
        EXPECT_EQ(blockId.safeOpenObject<PvDbBlockTableRecord>()->entityContainer()->ids().size(),
                  recording == Recording::InAStep ? 0u : 1u);
        drawing->removeReactor(&databaseListener);
        drawing.reset();
        heard();
    }
}

/// A change that nobody hears still leaves what telling of it would: the object needs saving, and its reactors, once it
/// has some, are not told again that it is erased.
TEST_F(PvDbReactorsTest, AChangeThatNobodyHearsLeavesItsStateBehind)
{
    beginUndoStep(); // which keeps an erased object in its database
    const PvDbObjectId id = add();
    database->stubs().clearFlag(PvDbStub::Flag::NeedsSaving);
    const PvDbObjectPtr object = id.openObject(Mode::Write);
    object->erase();
    object->downgradeToRead();
    EXPECT_TRUE(id.stub()->has(PvDbStub::Flag::NeedsSaving));

    object->addReactor(listener.get());
    object->upgradeToWrite();
    object->setXData(PvResBufChain().append(1001, u"APP").append(1070, 1).head());
    object->downgradeToRead();
    EXPECT_THAT(heard(), ElementsAre("opened", "xdata", "modified", "closed"));
}

} // namespace
