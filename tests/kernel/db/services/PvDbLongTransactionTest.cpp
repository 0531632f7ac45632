#include "kernel/db/services/PvDbLongTransaction.h"

#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/blocks/PvDbSortentsTable.h"
#include "kernel/db/cloning/PvDbIdMapping.h"
#include "kernel/db/cloning/PvDbXrefResolver.h"
#include "kernel/db/entities/curves/PvDbCircle.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/entities/dimensions/PvDbLeader.h"
#include "kernel/db/entities/text/PvDbAttribute.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/proxies/PvDbProxyObject.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/db/tables/layers/PvDbLayerTable.h"
#include "kernel/db/tables/layers/PvDbLayerTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using Mode = PvDbOpenMode;

class RecordingAudit : public PvDbAuditInfo
{
public:
    void printError(PvStringView name, PvStringView value, PvStringView validation, PvStringView) override
    {
        errors.push_back(PvString(name).toUtf8() + ": " + PvString(value).toUtf8() + " | " +
                         PvString(validation).toUtf8());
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
        if (fails)
            throw std::runtime_error("a reactor that fails");
    }
    void refEditStarted(PvDbLongTransaction&) override { events.push_back("started"); }
    void refEditFinishing(PvDbLongTransaction&) override { events.push_back("finishing"); }
    void refEditFinished(PvDbLongTransaction&) override { events.push_back("finished"); }
    void refEditAbandoned(PvDbLongTransaction&) override { events.push_back("abandoned"); }

    std::vector<std::string> events;
    bool vetoes = false;
    bool fails = false;
};

/// A block "Door" with a line and a circle in one drawing, to be edited in the model space of another.
struct TwoDrawings {
    TwoDrawings()
    {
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

    PvDbObjectId checkOut(const PvDbObjectIdArray& ids, PvDbObjectId editedReference = {})
    {
        PvDbObjectId transaction;
        PvDbIdMapping errors;
        EXPECT_EQ(manager->startRefEdit(transaction, ids, host->getModelSpaceId(), errors, editedReference),
                  PvResult::Ok);
        return transaction;
    }
    static PvDbObjectId addLayer(PvDbDatabase& drawing, PvStringView name)
    {
        const auto layer = pvCreate<PvDbLayerTableRecord>();
        layer->setName(PvString(name));
        return drawing.getLayerTableId().safeOpenObject<PvDbLayerTable>(Mode::Write)->add(layer.get());
    }
    /// A reference in the host's model space, on its own layer, to a block of the host.
    PvDbObjectId addHostReference(PvStringView layerName)
    {
        const auto block = pvCreate<PvDbBlockTableRecord>();
        block->setName(u"DoorFrame");
        const PvDbObjectId frameId =
            host->getBlockTableId().safeOpenObject<PvDbBlockTable>(Mode::Write)->add(block.get());
        const auto reference = pvCreate<PvDbBlockReference>();
        reference->applyDatabaseDefaults(host.get());
        reference->setBlockTableRecord(frameId);
        reference->setLayer(addLayer(*host, layerName));
        return host->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(Mode::Write)->appendEntity(reference);
    }
    PvDbVisibility visibility(PvDbObjectId id) const { return id.safeOpenObject<PvDbEntity>()->visibility(); }
    PvDbObjectId cloneOf(PvDbObjectId transaction, PvDbObjectId source) const
    {
        return transaction.safeOpenObject<PvDbLongTransaction>()->idMapping()->valueOf(source);
    }

    RunningKernel kernel;
    RecordingHost hostServices;
    /// Open drawings, which the database collection lists.
    PvDbDatabasePtr origin = hostServices.createDatabase();
    PvDbDatabasePtr host = hostServices.createDatabase();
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

    drawings.reactor.fails = true;
    EXPECT_EQ(drawings.manager->startRefEdit(transaction, {drawings.lineId}, modelSpace, errors),
              PvResult::InvalidInput)
        << "a failure that is no error of the drawing's";
    EXPECT_EQ(drawings.reactor.events.back(), "abandoned");
    EXPECT_FALSE(transaction);
    EXPECT_FALSE(drawings.manager->refEditOf(*drawings.host));
    drawings.reactor.fails = false;

    drawings.reactor.vetoes = true;
    EXPECT_EQ(drawings.manager->startRefEdit(transaction, {drawings.lineId}, modelSpace, errors), PvResult::Vetoed);
    EXPECT_FALSE(transaction);
    EXPECT_FALSE(drawings.manager->refEditOf(*drawings.host));
    EXPECT_EQ(drawings.manager->excludeClass(PvDbEntity::classDescriptor()), PvResult::WrongObjectType);
    EXPECT_EQ(drawings.manager->excludeClass(nullptr), PvResult::NullObjectPointer);
    EXPECT_EQ(auditErrors(*drawings.host), std::vector<std::string>{});
}

TEST(LongTransaction, TheEditedReferenceWaitsOnALockedEditLayerWhileTheSourcesHide)
{
    for (const bool checkIn : {true, false}) {
        SCOPED_TRACE(checkIn ? "checked in" : "abandoned");
        TwoDrawings drawings;
        const PvDbObjectId reference = drawings.addHostReference(u"Layer1");
        const PvDbObjectId layer1 = reference.safeOpenObject<PvDbEntity>()->layerId();
        TwoDrawings::addLayer(*drawings.host, u"Layer1-RefEdit0");
        TwoDrawings::addLayer(*drawings.host, u"Layer1-RefEdit1");
        drawings.circleId.safeOpenObject<PvDbEntity>(Mode::Write)->setVisibility(PvDbVisibility::Invisible);

        const PvDbObjectId transaction = drawings.checkOut({drawings.lineId, drawings.circleId}, reference);
        PvDbObjectId editLayerId;
        {
            const auto lt = transaction.safeOpenObject<PvDbLongTransaction>();
            EXPECT_EQ(lt->editedReferenceId(), reference);
            EXPECT_EQ(lt->savedLayerId(), layer1);
            const auto editLayer =
                reference.safeOpenObject<PvDbEntity>()->layerId().safeOpenObject<PvDbLayerTableRecord>();
            EXPECT_EQ(editLayer->getName(), u"Layer1-RefEdit2");
            EXPECT_TRUE(editLayer->isLocked());
            EXPECT_EQ(drawings.visibility(drawings.lineId), PvDbVisibility::Invisible);
            EXPECT_EQ(drawings.visibility(drawings.cloneOf(transaction, drawings.lineId)), PvDbVisibility::Visible);
            editLayerId = editLayer->objectId();
        }

        const PvResult result =
            checkIn ? drawings.manager->finishRefEdit(transaction) : drawings.manager->abandonRefEdit(transaction);
        EXPECT_EQ(result, PvResult::Ok);
        EXPECT_EQ(reference.safeOpenObject<PvDbEntity>()->layerId(), layer1);
        EXPECT_TRUE(editLayerId.isErased());
        EXPECT_EQ(drawings.visibility(drawings.lineId), PvDbVisibility::Visible);
        EXPECT_EQ(drawings.visibility(drawings.circleId), PvDbVisibility::Invisible) << "it was hidden before";
        EXPECT_EQ(auditErrors(*drawings.origin), std::vector<std::string>{});
        EXPECT_EQ(auditErrors(*drawings.host), std::vector<std::string>{});
    }
}

TEST(LongTransaction, WithoutAnEditedReferenceNoLayerIsMadeAndNoSourceHides)
{
    TwoDrawings drawings;
    const auto layerCount = [&] {
        const auto layers = drawings.host->getLayerTableId().safeOpenObject<PvDbLayerTable>();
        std::size_t count = 0;
        for (auto iterator = layers->newIterator(); !iterator.done(); iterator.step())
            ++count;
        return count;
    };
    const std::size_t layersBefore = layerCount();
    const PvDbObjectId transaction = drawings.checkOut({drawings.lineId});
    EXPECT_EQ(layerCount(), layersBefore);
    EXPECT_EQ(drawings.visibility(drawings.lineId), PvDbVisibility::Visible);
    EXPECT_FALSE(transaction.safeOpenObject<PvDbLongTransaction>()->savedLayerId());
    EXPECT_EQ(drawings.manager->abandonRefEdit(transaction), PvResult::Ok);
    EXPECT_EQ(layerCount(), layersBefore);
}

TEST(LongTransaction, TheEditHasTheSourcesDrawOrderAndWritesItsOwnBack)
{
    TwoDrawings drawings;
    using Ids = PvDbObjectIdArray;
    // The origin draws the circle under the line; the host's model space has a draw order of its own.
    drawings.blockId.safeOpenObject<PvDbBlockTableRecord>(Mode::Write)
        ->sortentsTable()
        ->applyRelativeDrawOrder(Ids{drawings.circleId, drawings.lineId});
    PvDbObjectId hostOrder, hostDictionary;
    {
        const auto hostModel = drawings.host->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(Mode::Write);
        hostOrder = hostModel->sortentsTable()->objectId();
        hostDictionary = hostModel->extensionDictionary();
    }
    const auto entry = [&](PvStringView key) { return hostDictionary.safeOpenObject<PvDbDictionary>()->getAt(key); };
    const auto ordered = [](PvDbObjectId block, Ids ids) {
        block.safeOpenObject<PvDbBlockTableRecord>(Mode::Write)->sortentsTable()->sortByDrawOrder(ids);
        return ids;
    };

    const PvDbObjectId transaction = drawings.checkOut({drawings.lineId, drawings.circleId});
    const PvDbObjectId lineClone = drawings.cloneOf(transaction, drawings.lineId);
    const PvDbObjectId circleClone = drawings.cloneOf(transaction, drawings.circleId);
    EXPECT_EQ(entry(u"ACAD_REFEDIT"), hostOrder) << "parked during the edit";
    EXPECT_NE(entry(u"ACAD_SORTENTS"), hostOrder);
    const PvDbObjectId modelSpace = drawings.host->getModelSpaceId();
    EXPECT_EQ(ordered(modelSpace, {lineClone, circleClone}), (Ids{circleClone, lineClone}));

    // The user brings the line under the circle.
    modelSpace.safeOpenObject<PvDbBlockTableRecord>(Mode::Write)
        ->sortentsTable()
        ->applyRelativeDrawOrder(Ids{lineClone, circleClone});
    EXPECT_EQ(drawings.manager->finishRefEdit(transaction), PvResult::Ok);

    EXPECT_EQ(entry(u"ACAD_SORTENTS"), hostOrder) << "given back";
    EXPECT_FALSE(entry(u"ACAD_REFEDIT"));
    EXPECT_EQ(ordered(drawings.blockId, {drawings.circleId, drawings.lineId}),
              (Ids{drawings.lineId, drawings.circleId}));
    EXPECT_EQ(auditErrors(*drawings.origin), std::vector<std::string>{});
    EXPECT_EQ(auditErrors(*drawings.host), std::vector<std::string>{});
}

TEST(LongTransaction, ADestinationWithoutDrawOrderGetsNoneBack)
{
    TwoDrawings drawings;
    drawings.blockId.safeOpenObject<PvDbBlockTableRecord>(Mode::Write)
        ->sortentsTable()
        ->applyRelativeDrawOrder(PvDbObjectIdArray{drawings.circleId, drawings.lineId});
    const PvDbObjectId transaction = drawings.checkOut({drawings.lineId, drawings.circleId});
    const PvDbObjectId dictionary = drawings.host->getModelSpaceId().safeOpenObject()->extensionDictionary();
    ASSERT_TRUE(dictionary.safeOpenObject<PvDbDictionary>()->getAt(u"ACAD_SORTENTS")) << "the edit's own";
    EXPECT_EQ(drawings.manager->abandonRefEdit(transaction), PvResult::Ok);
    EXPECT_FALSE(dictionary.safeOpenObject<PvDbDictionary>()->getAt(u"ACAD_SORTENTS"));
    EXPECT_FALSE(dictionary.safeOpenObject<PvDbDictionary>()->getAt(u"ACAD_REFEDIT"));
    EXPECT_EQ(auditErrors(*drawings.host), std::vector<std::string>{});
}

TEST(LongTransaction, UndoingAnAbandonBringsTheEditBackWithItsMapping)
{
    TwoDrawings drawings;
    PvDbDatabase& host = *drawings.host;
    host.beginUndoStep();
    const PvDbObjectId transaction = drawings.checkOut({drawings.lineId});
    const PvDbObjectId lineClone = drawings.cloneOf(transaction, drawings.lineId);
    host.beginUndoStep();
    EXPECT_EQ(drawings.manager->abandonRefEdit(transaction), PvResult::Ok);
    ASSERT_TRUE(transaction.isErased());

    host.undo();
    ASSERT_FALSE(transaction.isErased());
    EXPECT_EQ(drawings.manager->refEditOf(host), transaction);
    EXPECT_EQ(drawings.cloneOf(transaction, drawings.lineId), lineClone) << "the mapping is back";
    EXPECT_TRUE(transaction.safeOpenObject<PvDbLongTransaction>()->workSetContains(lineClone));

    host.redo();
    EXPECT_TRUE(transaction.isErased());
    EXPECT_FALSE(drawings.manager->refEditOf(host));
    host.undo();
    ASSERT_FALSE(transaction.isErased());
    lineClone.safeOpenObject<PvDbLine>(Mode::Write)->setEndPoint({5, 0, 0});
    EXPECT_EQ(drawings.manager->finishRefEdit(transaction), PvResult::Ok);
    EXPECT_EQ(drawings.lineId.safeOpenObject<PvDbLine>()->endPoint(), PvGePoint3d(5, 0, 0));
    EXPECT_EQ(auditErrors(*drawings.origin), std::vector<std::string>{});
    EXPECT_EQ(auditErrors(host), std::vector<std::string>{});
}

TEST(LongTransaction, UndoingACheckOutDropsTheMappingAndRedoBringsItBack)
{
    TwoDrawings drawings;
    PvDbDatabase& host = *drawings.host;
    host.beginUndoStep();
    const PvDbObjectId transaction = drawings.checkOut({drawings.lineId});
    const PvDbObjectId lineClone = drawings.cloneOf(transaction, drawings.lineId);
    host.undo();
    EXPECT_FALSE(drawings.manager->refEditOf(host));
    EXPECT_TRUE(lineClone.isErased() || !lineClone.openObject());
    host.redo();
    EXPECT_EQ(drawings.manager->refEditOf(host), transaction);
    EXPECT_EQ(drawings.cloneOf(transaction, drawings.lineId), lineClone);
    EXPECT_EQ(drawings.manager->abandonRefEdit(transaction), PvResult::Ok);
    EXPECT_EQ(auditErrors(host), std::vector<std::string>{});
}

TEST(LongTransaction, UndoAndRedoInTheHostTakeBackAndMakeAgainWhatTheEditChangedInTheOrigin)
{
    TwoDrawings drawings;
    PvDbDatabase& host = *drawings.host;
    const PvDbObjectId reference = drawings.addHostReference(u"Layer1");
    const auto endPoint = [&] { return drawings.lineId.safeOpenObject<PvDbLine>()->endPoint(); };
    host.beginUndoStep();
    const PvDbObjectId transaction = drawings.checkOut({drawings.lineId}, reference);
    EXPECT_EQ(drawings.visibility(drawings.lineId), PvDbVisibility::Invisible);
    host.undo();
    EXPECT_EQ(drawings.visibility(drawings.lineId), PvDbVisibility::Visible) << "the source shows again";
    EXPECT_FALSE(drawings.manager->refEditOf(host));
    host.redo();
    EXPECT_EQ(drawings.visibility(drawings.lineId), PvDbVisibility::Invisible);
    ASSERT_EQ(drawings.manager->refEditOf(host), transaction);

    drawings.cloneOf(transaction, drawings.lineId).safeOpenObject<PvDbLine>(Mode::Write)->setEndPoint({5, 0, 0});
    host.beginUndoStep();
    EXPECT_EQ(drawings.manager->finishRefEdit(transaction), PvResult::Ok);
    EXPECT_EQ(endPoint(), PvGePoint3d(5, 0, 0));
    EXPECT_EQ(drawings.visibility(drawings.lineId), PvDbVisibility::Visible);
    host.undo();
    EXPECT_EQ(endPoint(), PvGePoint3d(1, 0, 0)) << "the origin's line is as it was during the edit";
    EXPECT_EQ(drawings.visibility(drawings.lineId), PvDbVisibility::Invisible);
    EXPECT_EQ(drawings.manager->refEditOf(host), transaction);
    host.redo();
    EXPECT_EQ(endPoint(), PvGePoint3d(5, 0, 0));
    EXPECT_EQ(drawings.visibility(drawings.lineId), PvDbVisibility::Visible);
    EXPECT_FALSE(drawings.manager->refEditOf(host));
    EXPECT_EQ(auditErrors(*drawings.origin), std::vector<std::string>{});
    EXPECT_EQ(auditErrors(host), std::vector<std::string>{});
}

namespace {

/// A reference in the origin's block "Door" to a block "Handle" of the origin, with an attribute MAKER = "Acme".
struct ReferenceWithAttribute {
    explicit ReferenceWithAttribute(TwoDrawings& drawings)
    {
        const auto handle = pvCreate<PvDbBlockTableRecord>();
        handle->setName(u"Handle");
        const PvDbObjectId handleId =
            drawings.origin->getBlockTableId().safeOpenObject<PvDbBlockTable>(Mode::Write)->add(handle.get());
        const auto reference = pvCreate<PvDbBlockReference>();
        reference->applyDatabaseDefaults(drawings.origin.get());
        reference->setBlockTableRecord(handleId);
        referenceId = drawings.blockId.safeOpenObject<PvDbBlockTableRecord>(Mode::Write)->appendEntity(reference);
        const auto attribute = pvCreate<PvDbAttribute>();
        attribute->applyDatabaseDefaults(drawings.origin.get());
        attribute->setTag(u"MAKER");
        attribute->setTextString(u"Acme");
        attributeId = reference->appendAttribute(attribute.get());
    }

    PvDbObjectIdArray attributes() const
    {
        PvDbObjectIdArray ids;
        for (auto walk = referenceId.safeOpenObject<PvDbBlockReference>()->attributeIterator(); !walk.done();
             walk.step())
            ids.push_back(walk.objectId());
        return ids;
    }
    PvString text() const { return attributeId.safeOpenObject<PvDbAttribute>()->textString(); }
    PvDbObjectId attributeOwner() const { return attributeId.safeOpenObject<PvDbAttribute>()->ownerId(); }

    PvDbObjectId referenceId, attributeId;
};

} // namespace

TEST(LongTransaction, TheOwnedObjectsOfACheckedInObjectKeepTheirIdsAndTakeTheEdit)
{
    TwoDrawings drawings;
    const ReferenceWithAttribute door(drawings);
    const PvDbObjectId transaction = drawings.checkOut({door.referenceId});
    const PvDbObjectId attributeClone = drawings.cloneOf(transaction, door.attributeId);
    ASSERT_TRUE(attributeClone);
    attributeClone.safeOpenObject<PvDbAttribute>(Mode::Write)->setTextString(u"Zenith");
    EXPECT_EQ(drawings.manager->finishRefEdit(transaction), PvResult::Ok);

    EXPECT_EQ(door.attributes(), PvDbObjectIdArray{door.attributeId}) << "the same attribute, under its id";
    EXPECT_EQ(door.text(), u"Zenith");
    EXPECT_EQ(door.attributeOwner(), door.referenceId);
    EXPECT_EQ(auditErrors(*drawings.origin), std::vector<std::string>{});
    EXPECT_EQ(auditErrors(*drawings.host), std::vector<std::string>{});
}

// The check-in exchanges the ids of the reference and of its attribute with their copies, and replaces the origin's
// records that the edit brings back (the block "Handle", the text style): undo and redo go through all of it.
TEST(LongTransaction, UndoingACheckInGivesTheReferenceBackItsOwnAttributeAndBothDrawingsAudit)
{
    TwoDrawings drawings;
    PvDbDatabase& host = *drawings.host;
    const ReferenceWithAttribute door(drawings);
    const PvDbObjectId handleId = door.referenceId.safeOpenObject<PvDbBlockReference>()->blockTableRecord();
    host.beginUndoStep();
    const PvDbObjectId transaction = drawings.checkOut({door.referenceId});
    drawings.cloneOf(transaction, door.attributeId)
        .safeOpenObject<PvDbAttribute>(Mode::Write)
        ->setTextString(u"Zenith");
    host.beginUndoStep();
    EXPECT_EQ(drawings.manager->finishRefEdit(transaction), PvResult::Ok);

    for (const bool undone : {true, false}) {
        SCOPED_TRACE(undone ? "undone" : "redone");
        undone ? host.undo() : host.redo();
        EXPECT_EQ(door.attributes(), PvDbObjectIdArray{door.attributeId});
        EXPECT_EQ(door.attributeOwner(), door.referenceId);
        EXPECT_EQ(door.text(), undone ? u"Acme" : u"Zenith");
        EXPECT_EQ(door.referenceId.safeOpenObject<PvDbBlockReference>()->blockTableRecord(), handleId);
        EXPECT_EQ(drawings.manager->refEditOf(host), undone ? transaction : PvDbObjectId());
        EXPECT_EQ(auditErrors(*drawings.origin), std::vector<std::string>{});
        EXPECT_EQ(auditErrors(host), std::vector<std::string>{});
    }
}

TEST(LongTransaction, ACheckedInObjectPointsToTheSourcesOfTheEditedObjectsItPointedTo)
{
    TwoDrawings drawings;
    PvDbObjectId leaderId, noteId;
    {
        const auto block = drawings.blockId.safeOpenObject<PvDbBlockTableRecord>(Mode::Write);
        const auto note = pvCreate<PvDbMText>();
        note->applyDatabaseDefaults(drawings.origin.get());
        note->setContents(u"Fire door");
        noteId = block->appendEntity(note);
        const auto leader = pvCreate<PvDbLeader>();
        leader->applyDatabaseDefaults(drawings.origin.get());
        leader->appendVertex({0, 0, 0});
        leader->appendVertex({1, 1, 0});
        leaderId = block->appendEntity(leader);
        leader->attachAnnotation(noteId);
    }
    const PvDbObjectId transaction = drawings.checkOut({leaderId, noteId});
    const PvDbObjectId leaderClone = drawings.cloneOf(transaction, leaderId);
    EXPECT_EQ(leaderClone.safeOpenObject<PvDbLeader>()->annotationObjId(), drawings.cloneOf(transaction, noteId));
    drawings.cloneOf(transaction, noteId).safeOpenObject<PvDbMText>(Mode::Write)->setContents(u"Exit");
    EXPECT_EQ(drawings.manager->finishRefEdit(transaction), PvResult::Ok);

    EXPECT_EQ(noteId.safeOpenObject<PvDbMText>()->contents(), u"Exit");
    EXPECT_EQ(leaderId.safeOpenObject<PvDbLeader>()->annotationObjId(), noteId);
    EXPECT_EQ(auditErrors(*drawings.origin), std::vector<std::string>{});
}

namespace {

/// The class of the objects through which an association keeps a dimension up to date; this system reads them as
/// proxies.
const PvRxClass kAssocDependency({.name = u"AcDbAssocDependency"}, PvDbObject::classDescriptor());

} // namespace

TEST(LongTransaction, ADimensionThatTheBlocksAssociationsKeepStaysOutOfTheEdit)
{
    for (const bool hasNetwork : {true, false}) {
        SCOPED_TRACE(hasNetwork ? "with associations" : "without");
        TwoDrawings drawings;
        PvDbObjectId dimensionId;
        {
            const auto block = drawings.blockId.safeOpenObject<PvDbBlockTableRecord>(Mode::Write);
            const auto dictionary = block->createExtensionDictionary().safeOpenObject<PvDbDictionary>(Mode::Write);
            const auto network = pvCreate<PvDbDictionary>();
            dictionary->setAt(hasNetwork ? u"ACAD_ASSOCNETWORK" : u"OTHER_APPS_DATA", network);
            const auto dependency = pvCreate<PvDbProxyObject>();
            dependency->setOriginalClass(&kAssocDependency);
            const PvDbObjectId dependencyId = network->setAt(u"Dependency", dependency);
            const auto dimension = pvCreate<PvDbRotatedDimension>();
            dimension->applyDatabaseDefaults(drawings.origin.get());
            dimensionId = block->appendEntity(dimension);
            dimension->addPersistentReactor(dependencyId);
        }
        const PvDbObjectId transaction = drawings.checkOut({drawings.lineId, dimensionId});
        EXPECT_TRUE(drawings.cloneOf(transaction, drawings.lineId));
        EXPECT_EQ(static_cast<bool>(drawings.cloneOf(transaction, dimensionId)), !hasNetwork);
        EXPECT_EQ(drawings.visibility(dimensionId), PvDbVisibility::Visible) << "no edited reference hides it";
        EXPECT_EQ(drawings.manager->finishRefEdit(transaction), PvResult::Ok);
        EXPECT_FALSE(dimensionId.isErased());
        EXPECT_EQ(dimensionId.safeOpenObject<PvDbEntity>()->ownerId(), drawings.blockId);
        EXPECT_EQ(auditErrors(*drawings.host), std::vector<std::string>{});
    }
}

namespace {

/// A host drawing whose model space refers, through the block PLAN, to the drawing plan.dwg beside it: one line on
/// the layer WALLS. Both are read as files, and the reference is resolved.
struct ReferencedDrawing {
    ReferencedDrawing()
    {
        const auto section = [](const std::string& name, const std::string& groups) {
            return "0\nSECTION\n2\n" + name + "\n" + groups + "0\nENDSEC\n";
        };
        const std::string line = "0\nLINE\n8\nWALLS\n10\n0\n20\n0\n30\n0\n11\n10\n21\n0\n31\n0\n";
        folder.write("plan.dwg", section("ENTITIES", line) + "0\nEOF\n");
        const std::string reference =
            "0\nBLOCK\n8\n0\n2\nPLAN\n70\n4\n10\n0\n20\n0\n30\n0\n3\nPLAN\n1\nplan.dwg\n0\nENDBLK\n8\n0\n";
        const std::string insert = "0\nINSERT\n8\n0\n2\nPLAN\n10\n0\n20\n0\n30\n0\n";
        const std::filesystem::path path =
            folder.write("main.dxf", section("BLOCKS", reference) + section("ENTITIES", insert) + "0\nEOF\n");
        host = hostServices.readFile(PvString::fromUtf8(path.native()));
        const PvDbObjectId planId = pvDbFindSymbol(host->getBlockTableId(), u"PLAN");
        EXPECT_EQ(pvDbResolveXref(*planId.safeOpenObject<PvDbBlockTableRecord>(Mode::Write)), PvResult::Ok);
        plan = planId.safeOpenObject<PvDbBlockTableRecord>()->xrefDatabase();
        for (auto walk = plan->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>()->newIterator(); !walk.done();
             walk.step())
            lineId = walk.objectId();
        manager = pvLongTransactionManager();
    }

    PvString layerOf(PvDbObjectId entity) const
    {
        return pvDbGetSymbolName(entity.safeOpenObject<PvDbEntity>()->layerId());
    }
    bool hostHasLayer(PvStringView name) const
    {
        const PvDbObjectId id = pvDbFindSymbol(host->getLayerTableId(), name);
        return id && !id.isErased();
    }

    RunningKernel kernel;
    RecordingHost hostServices;
    TemporaryFolder folder;
    PvDbDatabasePtr host;
    PvDbDatabasePtr plan;
    PvDbObjectId lineId;
    PvSmartPtr<PvApLongTransactionManager> manager;
};

} // namespace

TEST(LongTransaction, AnEditOfAReferencedDrawingUsesItsOwnRecordsAndBindsItAgainAfterwards)
{
    struct Case {
        std::int16_t bindType;
        const char* cloneLayer; ///< of the line's clone in the host
    };
    for (const Case test : {Case{0, "$0$WALLS"}, Case{1, "WALLS"}}) {
        for (const bool checkIn : {true, false}) {
            SCOPED_TRACE(std::to_string(test.bindType) + (checkIn ? " checked in" : " abandoned"));
            ReferencedDrawing drawings;
            PvDbDatabase& host = *drawings.host;
            host.header().stored().bindType = test.bindType;
            ASSERT_NE(drawings.plan->xrefIdMapping(), nullptr);
            EXPECT_EQ(drawings.layerOf(drawings.lineId), u"PLAN|WALLS") << "bound: the host's record stands for it";
            EXPECT_EQ(auditErrors(*drawings.plan), std::vector<std::string>{});
            EXPECT_EQ(auditErrors(host), std::vector<std::string>{});
            const PvDbObjectId currentLayer = host.header().getCLAYER();

            PvDbObjectId transaction;
            PvDbIdMapping errors;
            ASSERT_EQ(drawings.manager->startRefEdit(transaction, {drawings.lineId}, host.getModelSpaceId(), errors),
                      PvResult::Ok);
            EXPECT_EQ(transaction.safeOpenObject<PvDbLongTransaction>()->type(),
                      PvDbLongTransactionType::ExternalReference);
            EXPECT_EQ(drawings.plan->xrefIdMapping(), nullptr) << "released for the edit";
            EXPECT_EQ(drawings.layerOf(drawings.lineId), u"WALLS");
            const PvDbObjectId clone =
                transaction.safeOpenObject<PvDbLongTransaction>()->idMapping()->valueOf(drawings.lineId);
            EXPECT_EQ(drawings.layerOf(clone), PvString::fromUtf8(test.cloneLayer));

            // The user moves the clone onto a new layer of the host and, before a check-in, makes the edit's layer
            // current (an abandon leaves the current layer as the user made it).
            const PvDbObjectId doors = TwoDrawings::addLayer(host, u"DOORS");
            {
                const auto line = clone.safeOpenObject<PvDbLine>(Mode::Write);
                line->setLayer(doors);
                line->setEndPoint({20, 0, 0});
            }
            if (checkIn)
                host.header().setCLAYER(pvDbFindSymbol(host.getLayerTableId(), PvString::fromUtf8(test.cloneLayer)));
            EXPECT_EQ(checkIn ? drawings.manager->finishRefEdit(transaction)
                              : drawings.manager->abandonRefEdit(transaction),
                      PvResult::Ok);

            EXPECT_NE(drawings.plan->xrefIdMapping(), nullptr) << "bound again";
            EXPECT_EQ(drawings.lineId.safeOpenObject<PvDbLine>()->endPoint(),
                      checkIn ? PvGePoint3d(20, 0, 0) : PvGePoint3d(10, 0, 0));
            EXPECT_EQ(drawings.layerOf(drawings.lineId), checkIn ? u"PLAN|DOORS" : u"PLAN|WALLS");
            EXPECT_EQ(drawings.hostHasLayer(u"PLAN|DOORS"), checkIn) << "the layer that the edit brought";
            EXPECT_TRUE(drawings.hostHasLayer(u"PLAN|WALLS"));
            EXPECT_FALSE(drawings.hostHasLayer(u"$0$WALLS"));
            if (checkIn) {
                EXPECT_EQ(host.header().getCLAYER(), currentLayer) << "the edit's layer was current";
            }
            EXPECT_EQ(auditErrors(*drawings.plan), std::vector<std::string>{});
            EXPECT_EQ(auditErrors(host), std::vector<std::string>{});
        }
    }
}

TEST(LongTransaction, UndoInTheHostTakesBackAndMakesAgainTheBindingsOfAnEditOfAReferencedDrawing)
{
    ReferencedDrawing drawings;
    PvDbDatabase& host = *drawings.host;
    const auto endPoint = [&] { return drawings.lineId.safeOpenObject<PvDbLine>()->endPoint(); };
    host.beginUndoStep();
    PvDbObjectId transaction;
    PvDbIdMapping errors;
    ASSERT_EQ(drawings.manager->startRefEdit(transaction, {drawings.lineId}, host.getModelSpaceId(), errors),
              PvResult::Ok);
    host.undo();
    EXPECT_NE(drawings.plan->xrefIdMapping(), nullptr) << "bound as before the check-out";
    EXPECT_EQ(drawings.layerOf(drawings.lineId), u"PLAN|WALLS");
    host.redo();
    EXPECT_EQ(drawings.plan->xrefIdMapping(), nullptr);
    ASSERT_EQ(drawings.manager->refEditOf(host), transaction);

    const PvDbObjectId clone = transaction.safeOpenObject<PvDbLongTransaction>()->idMapping()->valueOf(drawings.lineId);
    clone.safeOpenObject<PvDbLine>(Mode::Write)->setEndPoint({20, 0, 0});
    host.beginUndoStep();
    EXPECT_EQ(drawings.manager->finishRefEdit(transaction), PvResult::Ok);
    for (const bool undone : {true, false}) {
        SCOPED_TRACE(undone ? "undone" : "redone");
        undone ? host.undo() : host.redo();
        EXPECT_EQ(endPoint(), undone ? PvGePoint3d(10, 0, 0) : PvGePoint3d(20, 0, 0));
        EXPECT_EQ(drawings.plan->xrefIdMapping() == nullptr, undone) << "released during the edit";
        EXPECT_EQ(drawings.layerOf(drawings.lineId), undone ? u"WALLS" : u"PLAN|WALLS");
        EXPECT_EQ(drawings.manager->refEditOf(host), undone ? transaction : PvDbObjectId());
        EXPECT_EQ(auditErrors(*drawings.plan), std::vector<std::string>{});
        EXPECT_EQ(auditErrors(host), std::vector<std::string>{});
    }
}
