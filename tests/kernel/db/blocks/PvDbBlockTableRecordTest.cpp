#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/blocks/PvDbBlockBegin.h"
#include "kernel/db/blocks/PvDbBlockEnd.h"
#include "kernel/db/blocks/PvDbSortentsTable.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/gi/vectorizer/PvGiNullDraw.h"
#include "tests/kernel/db/entities/TestEntities.h"

#include <gtest/gtest.h>

namespace {

using Ids = std::vector<PvDbObjectId>;

Ids idsIn(const PvDbBlockTableRecord& block, bool sorted = false)
{
    Ids ids;
    for (auto walk = block.newIterator(true, true, sorted); !walk.done(); walk.step())
        ids.push_back(walk.objectId());
    return ids;
}

class PvDbBlockTableRecordTest : public testing::Test, public TestDrawing
{};

/// Takes the children from `first` up to `end`: it passes over those before at once, then all after; counts the
/// times it is asked.
class ChildrenOfARun final : public PvGiNullDraw
{
public:
    ChildrenOfARun(std::size_t first, std::size_t end) : m_first(first), m_end(end) {}

    std::size_t childrenToPass() override
    {
        ++asked;
        if (m_next < m_first)
            return m_first - std::exchange(m_next, m_first);
        if (m_next >= m_end)
            return SIZE_MAX;
        ++m_next;
        return 0;
    }
    void draw(const PvGiDrawable& drawable) override { drawn.push_back(drawable.id()); }

    std::vector<PvDbStub*> drawn;
    int asked = 0;

private:
    const std::size_t m_first;
    const std::size_t m_end;
    std::size_t m_next = 0;
};

TEST_F(PvDbBlockTableRecordTest, AppendingAndMovingAreUndone)
{
    const PvDbObjectId blockId = addBlock(u"Door")->objectId();
    const auto block = [&] { return blockId.openObject<PvDbBlockTableRecord>(PvDbOpenMode::Write); };
    const PvDbObjectId line = modelSpace()->appendEntity(segmentAt(0));
    EXPECT_EQ(errorOf([&] { block()->appendEntity(segmentAt(0, PvDbEntityRole::Vertex)); }),
              PvResult::IllegalEntityType);
    const PvDbObjectId withMarker[] = {line, block()->openBlockEnd()->objectId()};
    EXPECT_EQ(block()->takeOverEntities(withMarker), PvResult::IllegalEntityType);
    EXPECT_EQ(idsIn(*modelSpace()), Ids{line});

    beginUndoStep();
    const PvDbObjectId definition = block()->appendEntity(segmentAt(0, PvDbEntityRole::AttributeDefinition));
    EXPECT_EQ(block()->takeOverEntities({&line, 1}), PvResult::Ok);
    EXPECT_TRUE(block()->hasAttributeDefinitions());
    EXPECT_EQ(idsIn(*block()), (Ids{definition, line}));
    EXPECT_EQ(line.openObject()->ownerId(), blockId);

    undo();
    EXPECT_FALSE(block()->hasAttributeDefinitions());
    EXPECT_TRUE(block()->entityContainer()->ids().empty());
    EXPECT_EQ(idsIn(*modelSpace()), Ids{line});
    EXPECT_EQ(line.openObject()->ownerId(), database->getModelSpaceId());
}

/// What appending a run of entities leaves: their handles in the block's order, the block's last appended entity and
/// whether it holds attribute definitions.
struct Appended {
    std::vector<std::uint64_t> handles;
    std::uint64_t lastAppended = 0;
    bool hasAttributeDefinitions = false;
    bool operator==(const Appended&) const = default;
};

TEST(PvDbBlockTableRecordAppending, EntitiesTakenTogetherEndAsOneByOne)
{
    using enum PvDbEntityRole;
    for (const bool recordsUndo : {false, true}) {
        for (const bool inLayout : {false, true}) {
            const auto append = [&](bool together) {
                TestDrawing drawing;
                drawing.database->disableUndoRecording(!recordsUndo);
                const PvDbBlockTableRecordPtr block = inLayout ? drawing.modelSpace() : drawing.addBlock(u"Door");
                // A layer between the runs takes the next handle, which the second run must not have taken.
                const PvDbEntityPtr first[] = {segmentAt(0), segmentAt(1, AttributeDefinition), segmentAt(2)};
                // An entity given twice is listed twice.
                const PvDbEntityPtr repeated = segmentAt(3);
                const PvDbEntityPtr second[] = {repeated, segmentAt(4), repeated};
                const auto appendRun = [&](std::span<const PvDbEntityPtr> run) {
                    if (together)
                        block->appendEntities(run);
                    else
                        for (const PvDbEntityPtr& entity : run)
                            block->appendEntity(entity);
                };
                appendRun(first);
                addRecord(drawing.database->getLayerTableId(), u"Walls");
                appendRun(second);
                Appended appended{{},
                                  pvDbLastAppendedEntity(*drawing.database).getHandle().value(),
                                  block->hasAttributeDefinitions()};
                for (const PvDbObjectId id : idsIn(*block)) {
                    appended.handles.push_back(id.getHandle().value());
                    EXPECT_EQ(id.openObject()->ownerId(), block->objectId());
                }
                return appended;
            };
            SCOPED_TRACE(testing::Message() << "undo " << recordsUndo << ", layout " << inLayout);
            const Appended oneByOne = append(false);
            EXPECT_EQ(oneByOne.handles.size(), 6u);
            EXPECT_EQ(append(true), oneByOne);
        }
    }
}

TEST(PvDbBlockTableRecordAppending, ARefusedEntityEndsTheRunAsOneByOne)
{
    TestDrawing drawing;
    drawing.database->disableUndoRecording(true);
    const PvDbBlockTableRecordPtr block = drawing.addBlock(u"Door");
    const PvDbEntityPtr run[] = {segmentAt(0), segmentAt(1, PvDbEntityRole::Vertex), segmentAt(2)};
    EXPECT_EQ(errorOf([&] { block->appendEntities(run); }), PvResult::IllegalEntityType);
    EXPECT_EQ(idsIn(*block), Ids{run[0]->objectId()});
    EXPECT_FALSE(run[1]->isDBRO());
    EXPECT_FALSE(run[2]->isDBRO());
}

TEST_F(PvDbBlockTableRecordTest, EntitiesAppendedTogetherAreUndone)
{
    const PvDbObjectId blockId = addBlock(u"Door")->objectId();
    const auto block = [&] { return blockId.openObject<PvDbBlockTableRecord>(PvDbOpenMode::Write); };
    beginUndoStep();
    {
        const PvDbEntityPtr run[] = {segmentAt(0), segmentAt(1)};
        block()->appendEntities(run);
        EXPECT_EQ(idsIn(*block()), (Ids{run[0]->objectId(), run[1]->objectId()}));
    }
    undo();
    EXPECT_TRUE(block()->entityContainer()->ids().empty());
}

TEST_F(PvDbBlockTableRecordTest, DrawOrderFollowsTheTableAndLaterChanges)
{
    const auto block = modelSpace();
    Ids ids;
    for (int i = 0; i < 3; ++i)
        ids.push_back(block->appendEntity(segmentAt(i)));
    EXPECT_FALSE(block->sortentsTable(false));
    block->sortentsTable()->applyRelativeDrawOrder(Ids{ids[2], ids[0]});
    EXPECT_EQ(idsIn(*block, true), (Ids{ids[2], ids[1], ids[0]}));
    EXPECT_EQ(idsIn(*block), ids);

    const PvDbObjectId added = block->appendEntity(segmentAt(3));
    EXPECT_EQ(idsIn(*block, true), (Ids{ids[2], ids[1], ids[0], added}));
}

TEST_F(PvDbBlockTableRecordTest, NamesFromFilesLoseTheirNumbers)
{
    using enum DwgVersion;
    const struct {
        PvStringView filed;
        DwgVersion version;
        PvStringView base;
        PvStringView stored;
        bool needsNumber;
    } cases[] = {
        {u"Door2", R2004, u"Door2", u"Door2", false},
        {u"*U12", R2004, u"*U", u"*U12", false},
        {u"*UABC", R2004, u"*UABC", u"*UABC", true},
        {u"*UABC", R12, u"*UABC", u"*UABC", false},
        {u"*PAPER_SPACE3", R14, u"*PAPER_SPACE", u"*PAPER_SPACE3", false},
        {u"*", R2004, u"*U", u"*U", true},
    };
    for (const auto& name : cases) {
        SCOPED_TRACE(PvString(name.filed));
        const auto block = pvCreate<PvDbBlockTableRecord>();
        block->setNameFromFile(name.filed, name.version);
        EXPECT_EQ(block->baseName(), name.base);
        EXPECT_EQ(block->getName(), name.stored);
        EXPECT_EQ(block->needsNumber(), name.needsNumber);
    }
}

TEST_F(PvDbBlockTableRecordTest, RenamingNumbersAnonymousBlocksAndKeepsTheTableInStep)
{
    const auto door = addBlock(u"Door");
    const auto window = addBlock(u"Window");
    EXPECT_EQ(errorOf([&] { window->setName(u"DOOR"); }), PvResult::DuplicateRecordName);
    EXPECT_EQ(errorOf([&] { window->setName(u"*Dim"); }), PvResult::InvalidBlockName);

    window->setName(u"*D");
    EXPECT_TRUE(window->isAnonymous());
    EXPECT_EQ(pvDbFindSymbol(database->getBlockTableId(), u"*D1"), window->objectId());

    window->setNameFromFile(u"*D0", DwgVersion::R2000);
    door->setName(u"*D");
    EXPECT_EQ(door->getName(), u"*D1") << "a file gave the number of its position to another block";
}

TEST_F(PvDbBlockTableRecordTest, DwgRecordsKeepEntitiesAndTakeTheNumberFromTheBeginMarker)
{
    using enum DwgVersion;
    for (const DwgVersion version : {R14, R2000, R2004, R2013}) {
        SCOPED_TRACE(pvDwgVersionName(version));
        const auto block = addBlock(u"*U");
        const PvString name = block->getName();
        const Ids ids{block->appendEntity(segmentAt(0)), block->appendEntity(segmentAt(1))};
        block->setBasePoint({1, 2, 3});
        const auto begin = block->openBlockBegin(PvDbOpenMode::Write);
        copyThroughDwg(*begin, *begin, version);

        copyThroughDwg(*block, *block, version);
        EXPECT_EQ(idsIn(*block), ids);
        EXPECT_EQ(block->basePoint(), PvGePoint3d(1, 2, 3));
        EXPECT_EQ(block->baseName(), u"*U");
        EXPECT_EQ(block->getName(), name);
    }
    EXPECT_EQ(host.warnings, std::vector<std::string>());
}

TEST_F(PvDbBlockTableRecordTest, ADxfBlockFindsOrAddsItsRecord)
{
    const auto ownerAfter = [this](const std::string& groups) {
        const auto begin = pvCreate<PvDbBlockBegin>();
        database->addPvDbObject(begin.get());
        readDxf(*begin, groups, DwgVersion::R12);
        return begin->ownerId();
    };
    const PvDbObjectId door = addBlock(u"Door")->objectId();
    EXPECT_EQ(ownerAfter("2|DOOR"), door);
    EXPECT_EQ(ownerAfter("2|$PAPER_SPACE"), database->getPaperSpaceId());

    const auto added = ownerAfter("8|0|2|*X7|70|69|10|1|20|2|1|site.dwg").safeOpenObject<PvDbBlockTableRecord>();
    EXPECT_EQ(pvDbFindSymbol(database->getBlockTableId(), u"*X7"), added->objectId());
    EXPECT_TRUE(added->isAnonymous());
    EXPECT_EQ(added->basePoint(), PvGePoint3d(1, 2, 0));
    EXPECT_EQ(added->xrefPath(), u"site.dwg");
    EXPECT_EQ(added->xrefStatus(), PvDbXrefStatus::Unreferenced);
}

TEST_F(PvDbBlockTableRecordTest, AResolvedXrefStandsForTheOtherModelSpace)
{
    TestDrawing other;
    other.database->header().setINSBASE({5, 0, 0});
    const PvDbObjectId line = other.modelSpace()->appendEntity(segmentAt(5));
    const auto block = addBlock(u"Site");
    block->setFlags(0x44);
    EXPECT_TRUE(block->awaitsXrefResolution());
    block->setXrefFileNotFound(true);
    EXPECT_EQ(block->xrefStatus(), PvDbXrefStatus::FileNotFound);
    block->setXrefPath(u"elsewhere.dwg");
    EXPECT_EQ(block->xrefStatus(), PvDbXrefStatus::Unresolved);

    block->setXrefDatabase(other.database.get());
    EXPECT_EQ(block->xrefStatus(), PvDbXrefStatus::Resolved);
    EXPECT_EQ(idsIn(*block), Ids{line});
    EXPECT_EQ(block->getGeomExtents(), PvGeExtents3d({0, 0, 0}, {1, 0, 0}));
    block->setXrefUnloaded(true);
    EXPECT_EQ(block->xrefStatus(), PvDbXrefStatus::Unloaded);
    block->setXrefDatabase(nullptr);
}

TEST_F(PvDbBlockTableRecordTest, WhatOlderFilesCannotHoldComesBack)
{
    addRecord(database->getRegAppTableId(), u"AcDbDynamicBlockTrueName");
    const auto block = addBlock(u"DOOR");
    block->setFlags(0x04);
    block->setXData(PvResBufChain().append(1001, u"AcDbDynamicBlockTrueName").append(1000, u"Old").head());
    const auto setFields = [&](bool on) {
        block->setExplodable(!on);
        block->setInsertUnits(on ? 4 : 0);
        block->setXrefUnloaded(on);
    };
    setFields(true);
    block->decomposeForSave({.version = DwgVersion::R14});
    EXPECT_TRUE(block->isAnonymous());
    setFields(false);

    composeAgain(*block, DwgVersion::R14);
    EXPECT_EQ(block->getName(), u"DOOR");
    EXPECT_FALSE(block->isAnonymous());
    EXPECT_FALSE(block->isExplodable());
    EXPECT_EQ(block->insertUnits(), 4);
    EXPECT_TRUE(block->isXrefUnloaded());
}

TEST_F(PvDbBlockTableRecordTest, AuditMendsMarkersFlagsAndDrawOrder)
{
    const auto block = addBlock(u"Door");
    block->openBlockEnd(PvDbOpenMode::Write)->erase();
    block->setFlags(0x03);
    block->createExtensionDictionary()
        .openObject<PvDbDictionary>(PvDbOpenMode::Write)
        ->setAt(PvDbSortentsTable::kKey, pvCreate<PvDbPlaceHolder>().get());

    for (const int expected : {4, 0}) {
        PvDbAuditInfo info;
        info.setFixErrors(true);
        block->audit(info);
        EXPECT_EQ(info.numErrors(), expected);
    }
    EXPECT_EQ(block->getFlags(), 0);
    EXPECT_TRUE(block->openBlockEnd());
}

/// A block that is told to pass over children opens none of them, and draws the others in order; a count beyond its
/// last child ends the walk.
TEST_F(PvDbBlockTableRecordTest, PassesOverTheChildrenThatItIsToldToAtOnce)
{
    std::vector<PvDbStub*> ids;
    for (int at = 0; at < 10; ++at)
        ids.push_back(modelSpace()->appendEntity(segmentAt(at)).stub());
    ChildrenOfARun run(3, 7);
    modelSpace()->worldDraw(run);
    EXPECT_EQ(run.drawn, std::vector<PvDbStub*>(ids.begin() + 3, ids.begin() + 7));
    EXPECT_EQ(run.asked, 6) << "once for the first three, once for each drawn, once for the rest";
}

} // namespace

TEST_F(PvDbBlockTableRecordTest, TheDrawingOfAnXrefIsReadFromThreadsWhileItsHostIs)
{
    using enum PvDbThreadingMode;
    TestDrawing other;
    const auto bind = [](const PvDbBlockTableRecordPtr& block, PvDbDatabase* drawing) {
        block->setFlags(0x44);
        block->setXrefPath(u"site.dwg");
        block->setXrefDatabase(drawing);
    };
    bind(addBlock(u"Site"), other.database.get());
    // A reference back to the host ends the walk there.
    bind(other.addBlock(u"Host"), database.get());

    database->setMultiThreadedMode(Reading);
    EXPECT_EQ(other.database->multiThreadedMode(), Reading);
    database->setMultiThreadedMode(Loading);
    EXPECT_EQ(other.database->multiThreadedMode(), Reading) << "the loader's mode is the host's own";
    database->setMultiThreadedMode(None);
    EXPECT_EQ(other.database->multiThreadedMode(), None);

    other.database->getBlockTableId()
        .safeOpenObject<PvDbBlockTable>()
        ->getAt(u"Host")
        .safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)
        ->setXrefDatabase(nullptr);
}
