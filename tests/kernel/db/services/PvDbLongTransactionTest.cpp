#include "kernel/db/services/PvDbLongTransaction.h"

#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/cloning/PvDbIdMapping.h"
#include "kernel/db/entities/curves/PvDbCircle.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

using Mode = PvDbOpenMode;

class RecordingAudit : public PvDbAuditInfo
{
public:
    void printError(PvStringView, PvStringView value, PvStringView validation, PvStringView) override
    {
        errors.push_back(PvString(value).toUtf8() + " | " + PvString(validation).toUtf8());
    }
    void printInfo(PvStringView) override {}

    std::vector<std::string> errors;
};

std::vector<std::string> auditErrors(PvDbDatabase& database)
{
    RecordingAudit audit;
    database.auditDatabase(&audit);
    return audit.errors;
}

class LoggingReactor : public PvApLongTransactionReactor
{
public:
    void refEditStarting(PvDbLongTransaction&, const PvDbObjectIdArray&) override
    {
        events.push_back("starting");
        vetoed = vetoes;
    }
    void refEditStarted(PvDbLongTransaction&) override { events.push_back("started"); }
    void refEditFinishing(PvDbLongTransaction&) override { events.push_back("finishing"); }
    void refEditFinished(PvDbLongTransaction&) override { events.push_back("finished"); }
    void refEditAbandoned(PvDbLongTransaction&) override { events.push_back("abandoned"); }

    std::vector<std::string> events;
    bool vetoes = false;
};

/// A block "Door" with a line and a circle in one drawing, to be edited in the model space of another.
struct TwoDrawings {
    TwoDrawings()
    {
        for (PvDbDatabase* drawing : {origin.get(), host.get()})
            drawing->initialize();
        const auto block = pvCreate<PvDbBlockTableRecord>();
        block->setName(u"Door");
        blockId = origin->getBlockTableId().safeOpenObject<PvDbBlockTable>(Mode::Write)->add(block.get());
        const auto line = pvCreate<PvDbLine>(PvGePoint3d(0, 0, 0), PvGePoint3d(1, 0, 0));
        line->applyDatabaseDefaults(origin.get());
        lineId = block->appendEntity(line);
        const auto circle = pvCreate<PvDbCircle>();
        circle->applyDatabaseDefaults(origin.get());
        circle->setRadius(2);
        circleId = block->appendEntity(circle);
        manager = pvLongTransactionManager();
        manager->attachReactor(&reactor);
    }
    ~TwoDrawings() { manager->detachReactor(&reactor); }

    PvDbObjectId checkOut(const PvDbObjectIdArray& ids)
    {
        PvDbObjectId transaction;
        PvDbIdMapping errors;
        EXPECT_EQ(manager->startRefEdit(transaction, ids, host->getModelSpaceId(), errors), PvResult::Ok);
        return transaction;
    }
    PvDbObjectId cloneOf(PvDbObjectId transaction, PvDbObjectId source) const
    {
        return transaction.safeOpenObject<PvDbLongTransaction>()->idMapping()->valueOf(source);
    }

    RunningKernel kernel;
    RecordingHost hostServices;
    PvDbDatabasePtr origin = pvCreate<PvDbDatabase>(&hostServices);
    PvDbDatabasePtr host = pvCreate<PvDbDatabase>(&hostServices);
    PvDbObjectId blockId, lineId, circleId;
    PvSmartPtr<PvApLongTransactionManager> manager;
    LoggingReactor reactor;
};

} // namespace

TEST(LongTransaction, ACheckedInEditKeepsTheSourceIdsAndBothDrawingsAudit)
{
    TwoDrawings drawings;
    const PvDbObjectId transaction = drawings.checkOut({drawings.lineId, drawings.circleId});
    ASSERT_TRUE(transaction);
    EXPECT_EQ(drawings.manager->refEditOf(*drawings.host), transaction);
    const auto lt = transaction.safeOpenObject<PvDbLongTransaction>();
    EXPECT_EQ(lt->type(), PvDbLongTransactionType::OtherDatabase);
    const PvDbObjectId lineClone = drawings.cloneOf(transaction, drawings.lineId);
    const PvDbObjectId circleClone = drawings.cloneOf(transaction, drawings.circleId);
    EXPECT_EQ(lineClone.database(), drawings.host.get());
    EXPECT_TRUE(lt->workSetContains(lineClone));
    EXPECT_EQ(lineClone.safeOpenObject<PvDbEntity>()->ownerId(), drawings.host->getModelSpaceId());

    lineClone.safeOpenObject<PvDbLine>(Mode::Write)->setEndPoint({5, 0, 0});
    circleClone.safeOpenObject(Mode::Write)->erase();
    EXPECT_EQ(drawings.manager->finishRefEdit(transaction), PvResult::Ok);

    EXPECT_EQ(drawings.lineId.safeOpenObject<PvDbLine>()->endPoint(), PvGePoint3d(5, 0, 0)) << "the edit, in place";
    EXPECT_EQ(drawings.lineId.safeOpenObject<PvDbLine>()->ownerId(), drawings.blockId);
    EXPECT_TRUE(drawings.circleId.isErased()) << "its clone was erased";
    EXPECT_TRUE(lineClone.isErased());
    EXPECT_TRUE(transaction.isErased());
    EXPECT_FALSE(drawings.manager->refEditOf(*drawings.host));
    EXPECT_EQ(drawings.reactor.events, (std::vector<std::string>{"starting", "started", "finishing", "finished"}));
    EXPECT_EQ(auditErrors(*drawings.origin), std::vector<std::string>{});
    EXPECT_EQ(auditErrors(*drawings.host), std::vector<std::string>{});
}

TEST(LongTransaction, AnAbandonedEditErasesTheClonesAndLeavesTheSources)
{
    TwoDrawings drawings;
    const PvDbObjectId transaction = drawings.checkOut({drawings.lineId});
    const PvDbObjectId lineClone = drawings.cloneOf(transaction, drawings.lineId);
    lineClone.safeOpenObject<PvDbLine>(Mode::Write)->setEndPoint({5, 0, 0});
    EXPECT_EQ(drawings.manager->abandonRefEdit(transaction), PvResult::Ok);

    EXPECT_EQ(drawings.lineId.safeOpenObject<PvDbLine>()->endPoint(), PvGePoint3d(1, 0, 0));
    EXPECT_TRUE(lineClone.isErased());
    EXPECT_TRUE(transaction.isErased());
    EXPECT_EQ(drawings.reactor.events.back(), "abandoned");
    EXPECT_EQ(auditErrors(*drawings.origin), std::vector<std::string>{});
    EXPECT_EQ(auditErrors(*drawings.host), std::vector<std::string>{});
}

TEST(LongTransaction, ACheckOutRefusesWhatItCannotEdit)
{
    TwoDrawings drawings;
    PvDbObjectId transaction;
    PvDbIdMapping errors;
    const PvDbObjectId modelSpace = drawings.host->getModelSpaceId();
    EXPECT_EQ(drawings.manager->startRefEdit(transaction, {}, modelSpace, errors), PvResult::InvalidInput);
    const auto other = pvCreate<PvDbLine>(PvGePoint3d(0, 0, 0), PvGePoint3d(1, 1, 0));
    other->applyDatabaseDefaults(drawings.origin.get());
    const PvDbObjectId inModelSpace =
        drawings.origin->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(Mode::Write)->appendEntity(other);
    EXPECT_EQ(drawings.manager->startRefEdit(transaction, {drawings.lineId, inModelSpace}, modelSpace, errors),
              PvResult::InvalidOwnerObject);
    EXPECT_EQ(drawings.manager->startRefEdit(transaction, {PvDbObjectId(), drawings.lineId}, modelSpace, errors),
              PvResult::InvalidIndex);
    EXPECT_EQ(drawings.reactor.events.back(), "abandoned");

    drawings.reactor.vetoes = true;
    EXPECT_EQ(drawings.manager->startRefEdit(transaction, {drawings.lineId}, modelSpace, errors), PvResult::Vetoed);
    EXPECT_FALSE(transaction);
    EXPECT_FALSE(drawings.manager->refEditOf(*drawings.host));
    EXPECT_EQ(drawings.manager->excludeClass(PvDbEntity::classDescriptor()), PvResult::WrongObjectType);
    EXPECT_EQ(drawings.manager->excludeClass(nullptr), PvResult::NullObjectPointer);
    EXPECT_EQ(auditErrors(*drawings.host), std::vector<std::string>{});
}
