#include "kernel/layout/rendering/PvGsIndirectEntityAccessorForDbDatabase.h"

#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/blocks/PvDbMInsertBlock.h"
#include "kernel/db/blocks/PvDbSortentsTable.h"
#include "kernel/db/cloning/PvDbIdMapping.h"
#include "kernel/db/entities/PvDbObjectIterator.h"
#include "kernel/db/entities/curves/PvDbCircle.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/sections/PvDbSection.h"
#include "kernel/db/entities/sections/PvDbSectionSettings.h"
#include "kernel/db/entities/text/PvDbAttribute.h"
#include "kernel/db/entities/underlays/PvDbUnderlay.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/db/services/PvDbLongTransaction.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/layers/PvDbLayerTableRecord.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/support/ExpectError.h"
#include "tests/support/RealDrawings.h"

#include <gtest/gtest.h>

namespace {

using Kind = PvGiIndirectKind;

constexpr Kind kAllKinds[] = {Kind::Layout,          Kind::Block,     Kind::BlockReference,   Kind::DrawOrder,
                              Kind::LongTransaction, Kind::Attribute, Kind::UnderlayReference};

/// What the database itself says of an object, kind by kind.
bool isOfKind(const PvDbObject& object, Kind kind)
{
    switch (kind) {
    case Kind::Layout: return object.isKindOf<PvDbLayout>();
    case Kind::Block: return object.isKindOf<PvDbBlockTableRecord>();
    case Kind::BlockReference: return object.isKindOf<PvDbBlockReference>();
    case Kind::DrawOrder: return object.isKindOf<PvDbSortentsTable>();
    case Kind::LongTransaction: return object.isKindOf<PvDbLongTransaction>();
    case Kind::Attribute: return object.isKindOf<PvDbAttribute>();
    case Kind::UnderlayReference: return object.isKindOf<PvDbUnderlayReference>();
    default: return false;
    }
}

class IndirectEntityAccessor : public testing::Test
{
protected:
    IndirectEntityAccessor() { database->initialize(); }

    PvSmartPtr<PvDbLayerTableRecord> layer0() const
    {
        const PvStringView name = u"0";
        return database->getLayerTableId().safeOpenObject<PvDbSymbolTable>()->getAt<PvDbLayerTableRecord>(
            name, PvDbOpenMode::Read);
    }

    RunningKernel kernel;
    RecordingHost host;
    PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
    PvGiContextForDbDatabase context{database.get()};
    const PvGiIndirectEntityAccessor& accessor = *pvQuery<PvGiIndirectEntityAccessor>(&context);
};

TEST_F(IndirectEntityAccessor, IsTheOneOfTheProcessOnEveryDrawingContext)
{
    EXPECT_EQ(&accessor, &pvGsIndirectEntityAccessorForDbDatabase());
    PvGiContextForDbDatabase other;
    EXPECT_EQ(pvQuery<PvGiIndirectEntityAccessor>(&other), &accessor);
}

TEST_F(IndirectEntityAccessor, AnswersForTheObjectsOfARealDrawingAsTheDatabaseDoes)
{
    REQUIRE_REAL_DRAWINGS();
    int references = 0, multipleInserts = 0, attributes = 0;
    for (const char* name : {"dxf/annotated/multi_insert_with_attribs.dxf", "twins/showcase-AC1021.dwg"}) {
        SCOPED_TRACE(name);
        const auto path = realDrawingsFolder() / name;
        const auto drawing = pvCreate<PvDbDatabase>(&host);
        pvDbReadFile(*drawing, pvSystemServices().createFile(PvString::fromUtf8(path.string())));

        EXPECT_EQ(accessor.modelSpaceBlockId(drawing.get()), drawing->getModelSpaceId().stub());
        EXPECT_EQ(accessor.paperSpaceBlockId(drawing.get()), drawing->getPaperSpaceId().stub());
        EXPECT_EQ(accessor.currentLayoutId(drawing.get()), pvDbCurrentLayoutId(*drawing).stub());
        EXPECT_EQ(accessor.xrefBlockId(drawing.get()), nullptr);

        int layouts = 0, modelLayouts = 0;
        const auto checkKinds = [&](const PvDbObject& object) {
            for (const Kind kind : kAllKinds) {
                SCOPED_TRACE(static_cast<int>(kind));
                EXPECT_EQ(accessor.hasIndirectData(&object, kind), isOfKind(object, kind));
                const bool hasPart = kind <= Kind::LongTransaction;
                EXPECT_EQ(accessor.indirectData(&object, kind) != nullptr, hasPart && isOfKind(object, kind));
            }
            EXPECT_EQ(accessor.objectStateFlag(object), object.hasState(PvDbObject::State::Proxy));
        };

        const auto blocks = drawing->getBlockTableId().safeOpenObject<PvDbSymbolTable>();
        for (const PvDbObjectId blockId : blocks->recordIds()) {
            const auto block = blockId.safeOpenObject<PvDbBlockTableRecord>();
            SCOPED_TRACE(block->getName().toUtf8());
            checkKinds(*block);
            const auto& blockData = *accessor.indirectData<PvGiIndirectEntityDataForBlock>(block.get(), Kind::Block);
            EXPECT_EQ(blockData.isLayoutBlock(*block), block->isLayout());
            EXPECT_EQ(blockData.isFromExternalReference(*block), block->isFromExternalReference());
            EXPECT_EQ(blockData.xrefDatabase(*block), block->xrefDatabase());
            EXPECT_EQ(blockData.referencesAdded(*block), block->hasBlockReferences());

            if (const auto layout = block->getLayoutId().openObject<PvDbLayout>()) {
                checkKinds(*layout);
                const auto& layoutData =
                    *accessor.indirectData<PvGiIndirectEntityDataForLayout>(layout.get(), Kind::Layout);
                EXPECT_EQ(layoutData.blockId(layout.get()), blockId.stub());
                EXPECT_EQ(layoutData.psltscale(layout.get()), layout->getPSLTSCALE());
                ++layouts;
                modelLayouts += layoutData.isModelLayout(layout.get());
                EXPECT_EQ(layoutData.isModelLayout(layout.get()), blockId == drawing->getModelSpaceId());
            }

            for (auto it = block->newIterator(); !it.done(); it.step()) {
                const auto entity = it.entity();
                checkKinds(*entity);
                bool multiple = false;
                const bool isReference = accessor.isBlockReference(*entity, &multiple);
                EXPECT_EQ(isReference, entity->isKindOf<PvDbBlockReference>());
                EXPECT_EQ(accessor.isBlockReference(*entity, nullptr), isReference);
                if (!isReference)
                    continue;
                ++references;
                EXPECT_EQ(multiple, entity->isKindOf<PvDbMInsertBlock>());
                multipleInserts += multiple;

                const auto& reference = *pvCast<PvDbBlockReference>(entity.get());
                const auto& data =
                    *accessor.indirectData<PvGiIndirectEntityDataForBlockRef>(entity.get(), Kind::BlockReference);
                EXPECT_EQ(data.blockId(reference), reference.blockTableRecord().stub());
                PvGeMatrix3d transform;
                data.blockTransform(transform, reference);
                EXPECT_EQ(transform, reference.blockTransform());

                std::shared_ptr<PvGiIndirectEntityDataForBlockRef::AttribIterator> attribs;
                data.newAttributeIterator(attribs, reference, true);
                PvDbObjectIterator own = reference.attributeIterator();
                for (attribs->start(), own.start(); !own.done(); attribs->step(), own.step()) {
                    ASSERT_FALSE(attribs->done());
                    EXPECT_EQ(attribs->objectId(), own.objectId().stub());
                    const auto attribute = attribs->entity();
                    ASSERT_TRUE(attribute);
                    EXPECT_EQ(attribute->id(), own.objectId().stub());
                    ++attributes;
                }
                EXPECT_TRUE(attribs->done());
            }
        }
        EXPECT_GE(layouts, 2);
        EXPECT_EQ(modelLayouts, 1);
    }
    EXPECT_GT(references, multipleInserts);
    EXPECT_GT(multipleInserts, 0);
    EXPECT_GT(attributes, 0);
}

TEST_F(IndirectEntityAccessor, TellsTheBlockOfADrawOrderTable)
{
    const auto model = database->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
    const auto table = model->sortentsTable();
    ASSERT_TRUE(table);
    const auto* data = accessor.indirectData<PvGiIndirectEntityDataForSortents>(table.get(), Kind::DrawOrder);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->blockId(*table), model->objectId().stub());
}

TEST_F(IndirectEntityAccessor, RefusesWhatIsNotOfTheAskedKind)
{
    const auto layer = layer0();
    // Without a drawable the part is handed out untested; a drawable of another kind gets none.
    EXPECT_NE(accessor.indirectData(nullptr, Kind::DrawOrder), nullptr);
    EXPECT_EQ(accessor.indirectData(layer.get(), Kind::Layout), nullptr);
    EXPECT_NE(accessor.indirectData(nullptr, Kind::LongTransaction), nullptr);
    for (const Kind kind : {Kind::Attribute, Kind::UnderlayReference, Kind{7}})
        EXPECT_EQ(accessor.indirectData(nullptr, kind), nullptr);
    EXPECT_FALSE(accessor.hasIndirectData(nullptr, Kind::Block));
    EXPECT_FALSE(accessor.hasIndirectData(layer.get(), Kind{7}));

    PvDbLine line;
    EXPECT_FALSE(accessor.isBlockReference(line, nullptr));
    // An underlay is of a kind of its own, with no data part.
    const auto underlay = pvCreate<PvDbPdfReference>();
    EXPECT_TRUE(accessor.hasIndirectData(underlay.get(), Kind::UnderlayReference));
    EXPECT_FALSE(accessor.hasIndirectData(&line, Kind::UnderlayReference));
    EXPECT_EQ(accessor.indirectData(underlay.get(), Kind::UnderlayReference), nullptr);
    EXPECT_FALSE(accessor.isBlockReference(*layer, nullptr));

    // A database argument must be a database; none gives no answer.
    EXPECT_EQ(accessor.modelSpaceBlockId(nullptr), nullptr);
    EXPECT_EQ(accessor.currentLayoutId(nullptr), nullptr);
    EXPECT_PV_ERROR(accessor.paperSpaceBlockId(layer.get()), PvResult::NotThatKindOfClass);
    EXPECT_PV_ERROR(accessor.xrefBlockId(layer.get()), PvResult::NotThatKindOfClass);

    const auto* layoutData = accessor.indirectData<PvGiIndirectEntityDataForLayout>(nullptr, Kind::Layout);
    ASSERT_TRUE(layoutData);
    EXPECT_EQ(layoutData->blockId(nullptr), nullptr);
    EXPECT_FALSE(layoutData->isModelLayout(nullptr));
    EXPECT_FALSE(layoutData->psltscale(nullptr));
}

class UnloadRecorder : public PvGiIndirectEntityAccessor::DatabaseUnloadReactor
{
public:
    void databaseUnloaded(PvRxObject& database) override { unloaded.push_back(&database); }
    std::vector<PvRxObject*> unloaded;
};

TEST_F(IndirectEntityAccessor, OneRegistrationServesSeveralDatabasesAndOutlivesThem)
{
    UnloadRecorder recorder;
    auto first = pvCreate<PvDbDatabase>(&host);
    auto second = pvCreate<PvDbDatabase>(&host);
    PvRxObject* const firstAddress = first.get();
    EXPECT_PV_ERROR(accessor.addDatabaseUnloadReactor(*layer0(), nullptr, recorder), PvResult::NotThatKindOfClass);

    const PvSmartPtr<PvRxObject> registration = accessor.addDatabaseUnloadReactor(*first, nullptr, recorder);
    ASSERT_TRUE(registration);
    EXPECT_EQ(accessor.addDatabaseUnloadReactor(*second, registration.get(), recorder), registration);
    EXPECT_EQ(accessor.addDatabaseUnloadReactor(*database, registration.get(), recorder), registration);
    accessor.removeDatabaseUnloadReactor(*database, *registration);

    first = nullptr;
    ASSERT_EQ(recorder.unloaded.size(), 1u);
    EXPECT_EQ(recorder.unloaded[0], firstAddress);
    second = nullptr;
    EXPECT_EQ(recorder.unloaded.size(), 2u);
    database = nullptr;
    EXPECT_EQ(recorder.unloaded.size(), 2u);
}

TEST_F(IndirectEntityAccessor, ARegistrationLeavesTheDatabasesThatOutliveIt)
{
    UnloadRecorder recorder;
    accessor.addDatabaseUnloadReactor(*database, nullptr, recorder);
    database = nullptr;
    EXPECT_TRUE(recorder.unloaded.empty());
}

/// A block "Door" of a line and two circles checked out into model space, the last after the separator: all three are
/// primary objects of the work set, the clones of objects that the caller listed.
TEST_F(IndirectEntityAccessor, TellsTheBlockAndWorkSetOfALongTransaction)
{
    const auto door = pvCreate<PvDbBlockTableRecord>();
    door->setName(u"Door");
    database->getBlockTableId().safeOpenObject<PvDbBlockTable>(PvDbOpenMode::Write)->add(door.get());
    PvDbObjectIdArray sources;
    for (const double radius : {0.0, 1.0, 2.0}) {
        const PvSmartPtr<PvDbEntity> entity = radius == 0.0 ? PvSmartPtr<PvDbEntity>(pvCreate<PvDbLine>())
                                                            : PvSmartPtr<PvDbEntity>(pvCreate<PvDbCircle>());
        entity->applyDatabaseDefaults(database.get());
        sources.push_back(door->appendEntity(entity));
    }
    const auto* data = accessor.indirectData<PvGiIndirectEntityDataForLongTransaction>(nullptr, Kind::LongTransaction);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->currentLongTransactionId(database.get()), nullptr) << "no edit yet";

    PvDbObjectId transactionId;
    PvDbIdMapping errors;
    ASSERT_EQ(pvLongTransactionManager()->startRefEdit(transactionId, {sources[0], sources[1], {}, sources[2]},
                                                       database->getModelSpaceId(), errors),
              PvResult::Ok);
    const auto transaction = transactionId.safeOpenObject<PvDbLongTransaction>();
    EXPECT_TRUE(accessor.hasIndirectData(transaction.get(), Kind::LongTransaction));
    EXPECT_EQ(accessor.indirectData(transaction.get(), Kind::LongTransaction), data);
    EXPECT_EQ(data->transactionBlockId(*transaction), database->getModelSpaceId().stub());
    EXPECT_EQ(data->currentLongTransactionId(database.get()), transactionId.stub());

    const auto walked = [&](bool includeRemoved, bool includeSecondary) {
        std::vector<PvDbStub*> ids;
        std::shared_ptr<PvGiIndirectEntityDataForLongTransaction::WorkSetIterator> walk;
        data->newWorkSetIterator(walk, *transaction, includeRemoved, includeSecondary);
        for (; !walk->done(); walk->step())
            ids.push_back(walk->objectId());
        return ids;
    };
    const std::vector<PvDbStub*> primary = walked(false, false);
    ASSERT_EQ(primary.size(), 3u);
    EXPECT_GE(walked(false, true).size(), primary.size()) << "with what was cloned with them";
    for (PvDbStub* entry : primary)
        EXPECT_TRUE(data->isInWorkSet(*transaction, entry));
    EXPECT_FALSE(data->isInWorkSet(*transaction, sources[0].stub())) << "a primary source stays outside, its clone in";
    EXPECT_TRUE(data->isInWorkSet(*transaction, sources[2].stub())) << "a secondary object is in itself";
    const auto clone = std::ranges::find_if(primary, [&](PvDbStub* entry) { return entry != sources[2].stub(); });
    PvDbObjectId(*clone).safeOpenObject(PvDbOpenMode::Write)->erase();
    EXPECT_FALSE(data->isInWorkSet(*transaction, *clone));
    EXPECT_EQ(walked(false, false).size(), 3u) << "an erased clone is not removed from the work set";
    EXPECT_EQ(pvLongTransactionManager()->abandonRefEdit(transactionId), PvResult::Ok);
}

/// A section in model space from (0, 0, 0) to (10, 0, 0), standing up along Z.
class LiveSection : public IndirectEntityAccessor
{
protected:
    PvDbObjectId addSection(bool live, std::size_t vertices = 2)
    {
        const auto section = pvCreate<PvDbSection>();
        section->applyDatabaseDefaults(database.get());
        section->setVerticalDirection({0, 0, 1});
        std::vector<PvGePoint3d> line{{0, 0, 0}, {10, 0, 0}};
        line.resize(vertices);
        section->setVertices(line, vertices);
        section->setLive(live);
        return database->getModelSpaceId()
            .safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)
            ->appendEntity(section);
    }
};

TEST_F(LiveSection, IsFoundInTheBlockThatHoldsItWithItsSettings)
{
    PvDbStub* const untouched = reinterpret_cast<PvDbStub*>(0x1);
    PvDbStub* settings = untouched;
    EXPECT_EQ(accessor.liveSectionOfBlock(database->getModelSpaceId().stub(), settings), nullptr) << "none yet";
    const PvDbObjectId off = addSection(false);
    EXPECT_FALSE(accessor.isLiveSection(*off.safeOpenObject()));
    EXPECT_EQ(accessor.liveSectionOfBlock(database->getModelSpaceId().stub(), settings), nullptr);
    EXPECT_EQ(settings, untouched);

    const PvDbObjectId live = addSection(true);
    EXPECT_TRUE(accessor.isLiveSection(*live.safeOpenObject()));
    EXPECT_FALSE(accessor.isLiveSection(*layer0()));
    EXPECT_EQ(accessor.liveSectionOfBlock(database->getPaperSpaceId().stub(), settings), nullptr) << "another block";
    EXPECT_EQ(settings, untouched);
    EXPECT_EQ(accessor.liveSectionOfBlock(database->getModelSpaceId().stub(), settings), live.stub());
    ASSERT_NE(settings, untouched);
    EXPECT_TRUE(PvDbObjectId(settings).openObject<PvDbSectionSettings>()) << "made for the question";
    EXPECT_EQ(accessor.liveSectionOfBlock(nullptr, settings), nullptr);

    // A section line of one point has no plane to cut with.
    live.safeOpenObject<PvDbSection>(PvDbOpenMode::Write)->erase();
    addSection(true, 1);
    PvDbStub* none = nullptr;
    EXPECT_EQ(accessor.liveSectionOfBlock(database->getModelSpaceId().stub(), none), nullptr);
    EXPECT_EQ(none, nullptr);
}

TEST_F(LiveSection, TellsTheSideOfItsPlaneThatABoxLiesOn)
{
    const auto section = addSection(false).safeOpenObject<PvDbSection>(PvDbOpenMode::Write);
    // Up × along the line: the plane y = 0, its normal towards +Y.
    ASSERT_TRUE(section->planeNormal().isEqualTo({0, 1, 0}));
    struct Case {
        PvGePoint3d min;
        PvGePoint3d max;
        PvGiSectionSide side;
    };
    for (const Case& c : {
             Case{{0, 1, 0}, {5, 2, 1}, PvGiSectionSide::Positive},
             Case{{0, -2, 0}, {5, -1, 1}, PvGiSectionSide::Negative},
             Case{{0, -1, 0}, {5, 1, 1}, PvGiSectionSide::Across},
             Case{{0, 0, 0}, {5, 1e-12, 1}, PvGiSectionSide::Across}, // within the tolerance of the plane
             Case{{0, 1e-11, 0}, {5, 1, 1}, PvGiSectionSide::Across}, // half in it, half before it
             Case{{0, 2e-10, 0}, {5, 1, 1}, PvGiSectionSide::Positive},
         }) {
        SCOPED_TRACE(c.min.y);
        EXPECT_EQ(accessor.boxSideOfSection(*section, c.min, c.max), c.side);
    }
    section->setState(PvDbSection::State::Boundary);
    EXPECT_EQ(accessor.boxSideOfSection(*section, {0, 1, 0}, {5, 2, 1}), PvGiSectionSide::NoPlane);
    EXPECT_EQ(accessor.boxSideOfSection(*layer0(), {0, 1, 0}, {5, 2, 1}), PvGiSectionSide::NoPlane);
}

TEST_F(LiveSection, TheMapOfSectionGeometryIsBoundToTheAccessor)
{
    const PvSmartPtr<PvGiSectionGeometryMap> map = pvGsIndirectEntityAccessorForDbDatabase().createSectionGeometryMap();
    ASSERT_TRUE(map);
    const auto section = addSection(true).safeOpenObject<PvDbSection>();
    // The sections of this system cut nothing.
    EXPECT_EQ(map->sectionGeometry(*section, nullptr, *layer0(), {}), nullptr);
}

} // namespace
