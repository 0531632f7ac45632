#include "kernel/db/cloning/PvDbCloneObjects.h"

#include "kernel/db/blocks/PvDbBlockBegin.h"
#include "kernel/db/blocks/PvDbBlockEnd.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/cloning/PvDbCloneTranslation.h"
#include "kernel/db/cloning/PvDbIdMapping.h"
#include "kernel/db/cloning/PvDbXrefResolver.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/groups/PvDbGroup.h"
#include "kernel/db/proxies/PvDbProxyObject.h"
#include "kernel/db/reactors/PvDbObjectReactor.h"
#include "kernel/db/reactors/PvDbTransactionReactor.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/layers/PvDbLayerTableRecord.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/cloning/CloneEventLog.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Mode = PvDbOpenMode;

/// A line on a layer of its own in one drawing, and a second drawing to clone it into.
class PvDbCloneObjectsTest : public testing::Test
{
protected:
    PvDbCloneObjectsTest()
    {
        for (PvDbDatabase* drawing : {source.get(), destination.get()})
            drawing->initialize();
        const auto layer = pvCreate<PvDbLayerTableRecord>();
        layer->setName(u"WALLS");
        const PvDbObjectId layerId =
            source->getLayerTableId().safeOpenObject<PvDbSymbolTable>(Mode::Write)->add(layer.get());
        const auto line = pvCreate<PvDbLine>(PvGePoint3d(0, 0, 0), PvGePoint3d(1, 1, 0));
        line->applyDatabaseDefaults(source.get());
        line->setLayer(layerId);
        lineId = source->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(Mode::Write)->appendEntity(line);
    }

    RunningKernel kernel;
    RecordingHost host;
    PvDbDatabasePtr source = pvCreate<PvDbDatabase>(&host);
    PvDbDatabasePtr destination = pvCreate<PvDbDatabase>(&host);
    PvDbObjectId lineId;
};

// Once a clone's references are translated its original's reactors hear of the copy: a group that holds the original
// takes itself off the reactors of a copy in the same drawing, which it does not hold.
TEST_F(PvDbCloneObjectsTest, TheOriginalsReactorsHearOfTheTranslatedCopy)
{
    struct CopyListener : PvDbObjectReactor {
        void copied(const PvDbObject& original, const PvDbObject& copy) override
        {
            heard.emplace_back(original.objectId(), copy.objectId());
            copyIsTranslated = !copy.isCloned();
        }
        std::vector<std::pair<PvDbObjectId, PvDbObjectId>> heard;
        bool copyIsTranslated = false;
    } listener;
    lineId.safeOpenObject(Mode::Write)->addReactor(&listener);
    PvDbObjectId groupId;
    {
        const auto group = pvCreate<PvDbGroup>();
        source->getGroupDictionaryId(true).safeOpenObject<PvDbDictionary>(Mode::Write)->setAt(u"DOORS", group);
        group->append(lineId);
        groupId = group->objectId();
    }

    PvDbIdMapping mapping;
    const PvDbObjectId ids[] = {lineId};
    pvDbDeepCloneObjects(*source, ids, source->getModelSpaceId(), mapping);
    const PvDbObjectId cloneId = mapping.valueOf(lineId);
    ASSERT_TRUE(cloneId);
    EXPECT_EQ(listener.heard, (std::vector<std::pair<PvDbObjectId, PvDbObjectId>>{{lineId, cloneId}}));
    EXPECT_TRUE(listener.copyIsTranslated);
    lineId.safeOpenObject(Mode::Write)->removeReactor(&listener);

    const auto clone = cloneId.safeOpenObject<PvDbEntity>();
    const auto& reactors = clone->getPersistentReactors();
    EXPECT_EQ(std::count(reactors.begin(), reactors.end(), groupId), 0);
    const auto original = lineId.safeOpenObject<PvDbEntity>();
    EXPECT_EQ(std::count(original->getPersistentReactors().begin(), original->getPersistentReactors().end(), groupId),
              1);
}

TEST_F(PvDbCloneObjectsTest, AnEntityClonedIntoAnotherDrawingTakesItsLayerAlong)
{
    PvDbIdMapping mapping;
    const PvDbObjectId ids[] = {lineId};
    pvDbWriteBlockCloneObjects(*source, ids, destination->getModelSpaceId(), mapping, PvDbMergeStyle::Ignore);

    EXPECT_EQ(mapping.cloneContext(), PvDbCloneContext::WblockObjects);
    const auto clone = mapping.valueOf(lineId).safeOpenObject<PvDbEntity>();
    EXPECT_EQ(clone->ownerId(), destination->getModelSpaceId());
    EXPECT_FALSE(clone->isCloned());
    const auto layer = clone->layerId().safeOpenObject<PvDbSymbolTableRecord>();
    EXPECT_EQ(layer->database(), destination.get());
    EXPECT_EQ(layer->getName(), u"WALLS");
    EXPECT_EQ(pvDbFindSymbol(destination->getLayerTableId(), u"WALLS"), clone->layerId());
}

// A block of that name in the other drawing is another block; an anonymous block comes along with the dimension.
TEST_F(PvDbCloneObjectsTest, ADimensionClonedIntoAnotherDrawingLeavesItsBlockOfANameThatDrawingHas)
{
    const auto addBlock = [](PvDbDatabase& drawing, PvStringView name) {
        const auto block = pvCreate<PvDbBlockTableRecord>();
        block->setName(name);
        return drawing.getBlockTableId().safeOpenObject<PvDbSymbolTable>(Mode::Write)->add(block.get());
    };
    addBlock(*destination, u"NAMED");
    const struct {
        PvStringView blockName;
        bool keepsABlock;
    } cases[] = {{u"NAMED", false}, {u"*D", true}};
    for (const auto& [blockName, keepsABlock] : cases) {
        const auto dimension = pvCreate<PvDbRotatedDimension>();
        dimension->applyDatabaseDefaults(source.get());
        dimension->setDimBlockId(addBlock(*source, blockName), true);
        const PvDbObjectId ids[] = {
            source->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(Mode::Write)->appendEntity(dimension)};
        PvDbIdMapping mapping;
        pvDbWriteBlockCloneObjects(*source, ids, destination->getModelSpaceId(), mapping, PvDbMergeStyle::Ignore);
        const auto clone = mapping.valueOf(ids[0]).safeOpenObject<PvDbDimension>();
        EXPECT_EQ(!clone->dimBlockId().isNull(), keepsABlock) << PvString(blockName).toUtf8();
        if (keepsABlock) {
            EXPECT_EQ(clone->dimBlockId().database(), destination.get());
        }
    }
}

TEST_F(PvDbCloneObjectsTest, ArgumentsAreCheckedBeforeAnythingIsCloned)
{
    const PvDbObjectId ids[] = {lineId};
    const auto cloneWith = [&](PvDbObjectId owner, PvDbMergeStyle policy) {
        return errorOf([&] {
            PvDbIdMapping mapping;
            pvDbWriteBlockCloneObjects(*source, ids, owner, mapping, policy);
        });
    };
    EXPECT_EQ(cloneWith({}, PvDbMergeStyle::Ignore), PvResult::OwnerNotSet);
    EXPECT_EQ(cloneWith(destination->getModelSpaceId(), PvDbMergeStyle::XrefMangleName), PvResult::InvalidInput);
    EXPECT_TRUE(pvDbFindSymbol(destination->getLayerTableId(), u"WALLS").isNull());

    // A refusal leaves the mapping as it was: a later call may still choose where the clones go.
    PvDbIdMapping refused;
    CloneEventLog events;
    EXPECT_EQ(errorOf([&] {
                  pvDbWriteBlockCloneObjects(*source, ids, destination->getModelSpaceId(), refused,
                                             PvDbMergeStyle::NotApplicable);
              }),
              PvResult::InvalidInput);
    EXPECT_EQ(refused.destinationDatabase(), nullptr);
    EXPECT_TRUE(events.heard.empty());

    PvDbIdMapping inside;
    EXPECT_EQ(errorOf([&] { pvDbDeepCloneObjects(*source, ids, destination->getModelSpaceId(), inside); }),
              PvResult::WrongDatabase);
}

/// The cloning's events, with the transactions of the destination among them.
class CloneAndTransactionLog : public CloneEventLog
{
public:
    explicit CloneAndTransactionLog(PvDbDatabase& destination) : m_destination(destination)
    {
        m_destination.addTransactionReactor(m_transactions.get());
    }
    ~CloneAndTransactionLog() { m_destination.removeTransactionReactor(m_transactions.get()); }

private:
    struct Transactions : PvDbTransactionReactor {
        explicit Transactions(std::vector<std::string>& log) : log(log) {}
        void transactionStarted(PvDbDatabase& drawing) override
        {
            log.push_back("transaction " + std::to_string(drawing.activeTransactionCount()));
        }
        void transactionEnded(PvDbDatabase&) override { log.push_back("transaction ended"); }
        void transactionAborted(PvDbDatabase&) override { log.push_back("transaction aborted"); }
        std::vector<std::string>& log;
    };

    PvDbDatabase& m_destination;
    PvSmartPtr<Transactions> m_transactions = pvCreate<Transactions>(heard);
};

TEST_F(PvDbCloneObjectsTest, CallsThatShareAMappingStartAndEndOnceAndAFailureAbortsOnce)
{
    const PvDbObjectId ids[] = {lineId};
    {
        CloneAndTransactionLog events(*destination);
        PvDbIdMapping mapping;
        const PvDbObjectId owner = destination->getModelSpaceId();
        pvDbWriteBlockCloneObjects(*source, ids, owner, mapping, PvDbMergeStyle::Ignore, true);
        pvDbWriteBlockCloneObjects(*source, ids, owner, mapping, PvDbMergeStyle::Ignore, true);
        EXPECT_EQ(destination->activeTransactionCount(), 1);
        pvDbWriteBlockCloneObjects(*source, ids, owner, mapping, PvDbMergeStyle::Ignore);
        EXPECT_EQ(events.heard, (std::vector<std::string>{"clone starting", "transaction 1", "objects starting",
                                                          "translation starting", "transaction ended", "clone ended"}));
        EXPECT_EQ(destination->activeTransactionCount(), 0);
    }
    {
        CloneAndTransactionLog events(*source);
        PvDbIdMapping mapping;
        pvDbDeepCloneObjects(*source, {}, source->getModelSpaceId(), mapping);
        EXPECT_EQ(events.heard, (std::vector<std::string>{"clone starting", "transaction 1", "translation starting",
                                                          "transaction ended", "clone ended"}));
    }
    CloneAndTransactionLog events(*source);
    PvDbIdMapping mapping;
    // An owner that went before the clone could join it.
    const PvDbObjectId gone = source->addPvDbObject(pvCreate<PvDbDictionary>().get(), source->objectId());
    gone.safeOpenObject(Mode::Write)->erase();
    EXPECT_NE(errorOf([&] { pvDbDeepCloneObjects(*source, ids, gone, mapping); }), PvResult::Ok);
    EXPECT_EQ(std::ranges::count(events.heard, "clone aborted"), 1);
    EXPECT_EQ(std::ranges::count(events.heard, "clone ended"), 0);
    EXPECT_EQ(events.heard.back(), "transaction aborted");
    EXPECT_EQ(source->activeTransactionCount(), 0);
}

/// A cloning whose failure cannot be taken back throws that failure and tells the host why it could not.
TEST_F(PvDbCloneObjectsTest, AFailureThatCannotBeTakenBackIsToldAndTheFailureThrown)
{
    // Ends the transaction that the aborted cloning holds, so that it has none to abort.
    struct EndsTheTransaction : PvEditorReactor {
        void deepCloneAborted(PvDbIdMapping& mapping) override { mapping.destinationDatabase()->endTransaction(); }
    };
    const auto reactor = pvCreate<EndsTheTransaction>();
    pvSystemEvents().addReactor(reactor);
    const PvDbObjectId gone = source->addPvDbObject(pvCreate<PvDbDictionary>().get(), source->objectId());
    gone.safeOpenObject(Mode::Write)->erase();
    const PvDbObjectId ids[] = {lineId};
    PvDbIdMapping mapping;
    const PvResult thrown = errorOf([&] { pvDbDeepCloneObjects(*source, ids, gone, mapping); });
    pvSystemEvents().removeReactor(reactor);
    EXPECT_NE(thrown, PvResult::Ok);
    EXPECT_NE(thrown, PvResult::NoActiveTransactions);
    EXPECT_EQ(std::ranges::count_if(host.warnings,
                                    [](const std::string& warning) {
                                        return warning.find("could not be taken back") != std::string::npos;
                                    }),
              1);
    EXPECT_EQ(source->activeTransactionCount(), 0);
}

// A write-block clone of plain objects becomes one into another drawing, which leaves the other drawing's paper space
// alone; any other kind of cloning stays what it is and pairs the paper spaces. "Defpoints" comes only with a source
// that has it.
TEST_F(PvDbCloneObjectsTest, TheKindOfCloningDecidesThePaperSpaceAndTheSourceDecidesDefpoints)
{
    const struct {
        PvDbCloneContext given;
        PvDbCloneContext kept;
        bool pairsPaperSpace;
    } cases[] = {
        {PvDbCloneContext::Objects, PvDbCloneContext::WblockObjects, false},
        {PvDbCloneContext::Explode, PvDbCloneContext::Explode, true},
    };
    const PvDbObjectId ids[] = {lineId};
    for (const auto& kind : cases) {
        SCOPED_TRACE(static_cast<int>(kind.given));
        PvDbIdMapping mapping({.context = kind.given});
        pvDbWriteBlockCloneObjects(*source, ids, destination->getModelSpaceId(), mapping, PvDbMergeStyle::Ignore);
        EXPECT_EQ(mapping.cloneContext(), kind.kept);
        EXPECT_EQ(mapping.valueOf(source->getPaperSpaceId()),
                  kind.pairsPaperSpace ? destination->getPaperSpaceId() : PvDbObjectId());
    }

    ASSERT_TRUE(destination->getLayerDefpointsId().isNull());
    {
        PvDbIdMapping withoutDefpoints({.source = source.get(), .destination = destination.get()});
        pvDbMapStandardObjects(withoutDefpoints);
        EXPECT_TRUE(destination->getLayerDefpointsId().isNull());
    }
    const PvDbObjectId defpoints = source->getLayerDefpointsId(true);
    PvDbIdMapping withDefpoints({.source = source.get(), .destination = destination.get()});
    pvDbMapStandardObjects(withDefpoints);
    EXPECT_FALSE(destination->getLayerDefpointsId().isNull());
    EXPECT_EQ(withDefpoints.valueOf(defpoints), destination->getLayerDefpointsId());
}

// A clone whose owner was neither cloned nor mapped goes, its pair maps to nothing, and what it owned has no owner.
TEST_F(PvDbCloneObjectsTest, AClonePastItsOwnerIsDeletedAndWhatItOwnsIsLeftWithoutAnOwner)
{
    const PvDbObjectId unmappedOwner = source->addPvDbObject(pvCreate<PvDbDictionary>().get(), source->objectId());
    const PvDbObjectId original = source->addPvDbObject(pvCreate<PvDbDictionary>().get(), unmappedOwner);

    PvDbObjectId cloneId;
    PvDbObjectId owned;
    {
        const auto clone = pvCreate<PvDbDictionary>();
        cloneId = destination->addPvDbObject(clone.get(), unmappedOwner);
        owned = clone->setAt(u"ENTRY", pvCreate<PvDbPlaceHolder>().get());
        clone->setState(PvDbObject::State::Cloned);
    }
    ASSERT_EQ(owned.stub()->owner(), cloneId.stub());

    PvDbIdMapping mapping({.source = source.get(), .destination = destination.get()});
    mapping.assign({.key = original, .value = cloneId, .isCloned = true});
    pvDbTranslateClonedIds(mapping);

    const auto pair = mapping.lookup(original);
    ASSERT_TRUE(pair);
    EXPECT_TRUE(pair->value.isNull());
    EXPECT_TRUE(pair->isOwnerTranslated);
    EXPECT_TRUE(cloneId.isErased());
    EXPECT_EQ(owned.stub()->owner(), nullptr);
}

// A proxy of a class that forbids cloning stops a write-block clone half-way: what the cloning had made in the other
// drawing by then, the group dictionary and the layer of the line among it, goes again.
TEST_F(PvDbCloneObjectsTest, AFailureTakesBackWhatTheCloningChangedInTheOtherDrawing)
{
    destination->getGroupDictionaryId().safeOpenObject(Mode::Write)->erase();
    ASSERT_TRUE(destination->getGroupDictionaryId().isNull());
    const PvDbObjectId proxy = source->getNamedObjectsDictionaryId()
                                   .safeOpenObject<PvDbDictionary>(Mode::Write)
                                   ->setAt(u"OTHER_APP_DATA", pvCreate<PvDbProxyObject>().get());
    const PvDbObjectId ids[] = {lineId, proxy};

    CloneEventLog events;
    PvDbIdMapping mapping;
    EXPECT_EQ(errorOf([&] {
                  pvDbWriteBlockCloneObjects(*source, ids, destination->getModelSpaceId(), mapping,
                                             PvDbMergeStyle::Ignore);
              }),
              PvResult::NotAllowedForThisProxy);
    EXPECT_EQ(std::ranges::count(events.heard, "clone aborted"), 1);
    EXPECT_TRUE(destination->getGroupDictionaryId().isNull());
    EXPECT_TRUE(pvDbFindSymbol(destination->getLayerTableId(), u"WALLS").isNull());
    EXPECT_TRUE(mapping.valueOf(lineId).isNull() || mapping.valueOf(lineId).isErased());
    EXPECT_EQ(destination->activeTransactionCount(), 0);
}

TEST_F(PvDbCloneObjectsTest, TheImageDictionariesArePairedOnlyWhenBothDrawingsHaveOne)
{
    const auto addImages = [](PvDbDatabase& drawing) {
        return drawing.getNamedObjectsDictionaryId()
            .safeOpenObject<PvDbDictionary>(Mode::Write)
            ->setAt(u"ACAD_IMAGE_DICT", pvCreate<PvDbDictionary>().get());
    };
    const PvDbObjectId images = addImages(*source);
    PvDbIdMapping alone({.source = source.get(), .destination = destination.get()});
    pvDbMapStandardObjects(alone);
    EXPECT_FALSE(alone.lookup(images));

    const PvDbObjectId hostImages = addImages(*destination);
    PvDbIdMapping both({.source = source.get(), .destination = destination.get()});
    pvDbMapStandardObjects(both);
    EXPECT_EQ(both.valueOf(images), hostImages);
}

TEST_F(PvDbCloneObjectsTest, ThePlaceholderBlockIsMadeOnceAndAgainAfterItIsErased)
{
    const PvDbObjectId first = pvDbXrefPlaceholderBlockId(*destination);
    EXPECT_EQ(pvDbXrefPlaceholderBlockId(*destination), first);
    EXPECT_TRUE(first.safeOpenObject<PvDbBlockTableRecord>()->isAnonymous());
    first.safeOpenObject(Mode::Write)->erase();
    const PvDbObjectId second = pvDbXrefPlaceholderBlockId(*destination);
    EXPECT_NE(second, first);
    EXPECT_FALSE(second.isErased());
}

} // namespace

// A clone that replaces a record of its name takes that record's id, and the record that it displaced goes; while the
// destination records undo, undo brings the record back under its id with what it owns, and the source's record keeps
// what it owns.
TEST_F(PvDbCloneObjectsTest, UndoingACloneThatReplacedABlockBringsTheBlockBackWithItsMarkers)
{
    const auto addBlock = [](PvDbDatabase& drawing) {
        const auto block = pvCreate<PvDbBlockTableRecord>();
        block->setName(u"HANDLE");
        return drawing.getBlockTableId().safeOpenObject<PvDbSymbolTable>(Mode::Write)->add(block.get());
    };
    const auto markersOwnedBy = [](PvDbObjectId blockId) {
        const auto block = blockId.safeOpenObject<PvDbBlockTableRecord>(Mode::Write);
        return block->openBlockBegin()->ownerId() == blockId && block->openBlockEnd()->ownerId() == blockId;
    };
    const PvDbObjectId sourceBlock = addBlock(*source);
    const PvDbObjectId destinationBlock = addBlock(*destination);
    const auto reference = pvCreate<PvDbBlockReference>();
    reference->applyDatabaseDefaults(source.get());
    reference->setBlockTableRecord(sourceBlock);
    const PvDbObjectId ids[] = {
        source->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(Mode::Write)->appendEntity(reference)};

    TestDatabase::beginUndoStep(*destination);
    PvDbIdMapping mapping;
    pvDbWriteBlockCloneObjects(*source, ids, destination->getModelSpaceId(), mapping, PvDbMergeStyle::Replace);
    EXPECT_EQ(mapping.valueOf(sourceBlock), destinationBlock) << "the clone took the record's id";
    EXPECT_TRUE(markersOwnedBy(destinationBlock));

    TestDatabase::undo(*destination);
    EXPECT_EQ(pvDbFindSymbol(destination->getBlockTableId(), u"HANDLE"), destinationBlock);
    EXPECT_FALSE(destinationBlock.isErased());
    EXPECT_TRUE(markersOwnedBy(destinationBlock));
    EXPECT_TRUE(markersOwnedBy(sourceBlock));
}
