#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/entities/polylines/PvDb3dPolyline.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "tests/kernel/db/entities/TestEntities.h"

#include <gtest/gtest.h>

namespace {

using Ids = std::vector<PvDbObjectId>;

class Chain : public PvDbSequenceOwner<PvDbEntity>
{
public:
    Chain() : PvDbSequenceOwner([](const PvDbEntity& entity) { return entity.role() == PvDbEntityRole::Vertex; }) {}

    using PvDbSequenceOwner::m_entities;
};

class PvEntityContainerTest : public testing::Test, public TestDrawing
{
protected:
    PvEntityContainerTest()
    {
        database->addPvDbObject(owner.get());
        for (int i = 0; i < 4; ++i)
            v.push_back(list.appendEntity(segmentAt(i, PvDbEntityRole::Vertex).get()));
    }

    Ids walk(bool forward, bool skipErased = true) const
    {
        Ids ids;
        for (auto i = list.newIterator(forward, skipErased); !i.done(); i.step(forward, skipErased))
            ids.push_back(i.objectId());
        return ids;
    }

    /// Reads the list as an old file has it. Each vertex gets the next of those given, and the one before it.
    /// `leftOut`, if any, is erased once its links are set, as a load leaves out an entity that it read in part.
    void readChain(const Ids& next, PvDbObjectId leftOut = {})
    {
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i].openObject<PvDbEntity>()->setLinks({i > 0 ? v[i - 1] : PvDbObjectId(), next[i]});
        if (leftOut)
            leftOut.openObject(PvDbOpenMode::Write)->erase();
        PvDbDwgCopyFiler filer(database.get(), PvDbFiler::kFileFiler);
        filer.setVersion(DwgVersion::R2000);
        for (const PvDbObjectId id : {v.front(), v.back(), PvDbObjectId()})
            filer.writeSoftPointerId(id);
        filer.seek(0);
        list.dwgInEntities(filer);
    }

    PvSmartPtr<Chain> owner = pvCreate<Chain>();
    PvEntitySeqEndContainer& list = owner->m_entities;
    Ids v;
};

TEST_F(PvEntityContainerTest, WalksBothWaysPastErasedEntitiesAndEndsWithTheSequenceEnd)
{
    beginUndoStep();
    v[0].openObject(PvDbOpenMode::Write)->erase();
    v[2].openObject(PvDbOpenMode::Write)->erase();
    EXPECT_EQ(walk(true), (Ids{v[1], v[3]}));
    EXPECT_EQ(walk(false), (Ids{v[3], v[1]}));
    EXPECT_EQ(walk(true, false), v);

    PvDbObjectIterator iterator = list.newIterator();
    EXPECT_TRUE(iterator.seek(v[3]));
    EXPECT_FALSE(iterator.seek(owner->objectId()));
    iterator.step(false);
    EXPECT_TRUE(iterator.done());

    list.createSeqEnd();
    Ids successive;
    for (PvDbObjectId id = list.firstEntityId(); id; id = list.nextEntityId(id))
        successive.push_back(id);
    EXPECT_EQ(successive, (Ids{v[1], v[3], list.seqEndId()}));

    owner->setColorIndex(5);
    for (const PvDbObjectId id : {v[0], v[1], list.seqEndId()})
        EXPECT_EQ(id.openObject<PvDbEntity>(PvDbOpenMode::Read, true)->colorIndex(), 5);
}

/// A walk for one class passes over the others in memory without opening them, in a block large enough that it fetches
/// objects ahead, and in one that still holds its entities.
TEST_F(PvEntityContainerTest, AWalkForOneClassMeetsItsLiveEntitiesInOrder)
{
    constexpr int kEntities = 200;
    const auto isPolyline = [](int i) { return i % 17 == 3 || i == kEntities - 1; };
    const auto isErased = [](int i) { return i % 34 == 3; };
    const auto held = pvCreate<PvDbBlockTableRecord>();
    Ids resident;
    Ids erased;
    std::vector<PvDbEntity*> expectedHeld;
    beginUndoStep();
    for (int i = 0; i < kEntities; ++i) {
        const auto point = PvGePoint3d(i, 0, 0);
        const PvDbEntityPtr entity = isPolyline(i) ? PvDbEntityPtr(polyline3d({point, point + PvGeVector3d(0, 1, 0)}))
                                                   : PvDbEntityPtr(segmentAt(i));
        const PvDbObjectId id = modelSpace()->appendEntity(entity.get());
        const PvDbEntityPtr copy = isPolyline(i) ? PvDbEntityPtr(polyline3d({point})) : PvDbEntityPtr(segmentAt(i));
        held->appendEntity(copy.get());
        if (isPolyline(i)) {
            (isErased(i) ? erased : resident).push_back(id);
            expectedHeld.push_back(copy.get());
        }
    }
    for (const PvDbObjectId id : erased)
        id.openObject(PvDbOpenMode::Write)->erase();
    for (const PvDbOpenMode mode : {PvDbOpenMode::Read, PvDbOpenMode::Write}) {
        Ids met;
        for (const auto& polyline : modelSpace()->entities<PvDb3dPolyline>(mode))
            met.push_back(polyline->objectId());
        EXPECT_EQ(met, resident);
    }
    std::vector<PvDbEntity*> metHeld;
    for (const auto& polyline : held->entities<PvDb3dPolyline>())
        metHeld.push_back(polyline.get());
    EXPECT_EQ(metHeld, expectedHeld);
}

TEST_F(PvEntityContainerTest, HeldEntitiesBecomeResidentWithTheirOwner)
{
    auto loose = pvCreate<Chain>();
    const auto vertex = segmentAt(0, PvDbEntityRole::Vertex);
    EXPECT_FALSE(loose->m_entities.appendEntity(vertex.get()));
    EXPECT_EQ(loose->m_entities.newIterator(false).entity(), vertex);
    EXPECT_EQ(errorOf([&] { loose->m_entities.appendEntity(v[0].openObject<PvDbEntity>().get()); }),
              PvResult::OwnerNotInDatabase);

    const PvDbObjectId id = modelSpace()->appendEntity(loose);
    EXPECT_EQ(loose->m_entities.firstEntityId(), vertex->objectId());
    EXPECT_EQ(vertex->ownerId(), id);
    EXPECT_EQ(vertex->blockId(), database->getModelSpaceId());
    loose.reset();
    EXPECT_EQ(id.openObject()->entityContainer()->asSequence()->openSeqEnd()->ownerId(), id);
}

TEST_F(PvEntityContainerTest, RefusesWhatItCannotOwn)
{
    const auto other = pvCreate<Chain>();
    database->addPvDbObject(other.get());
    EXPECT_EQ(errorOf([&] { list.appendEntity(nullptr); }), PvResult::NullObjectPointer);
    EXPECT_EQ(errorOf([&] { list.appendEntity(segmentAt(0).get()); }), PvResult::IllegalEntityType);
    EXPECT_EQ(errorOf([&] { other->m_entities.appendEntity(v[0].openObject<PvDbEntity>().get()); }),
              PvResult::AlreadyInDatabase);
    EXPECT_EQ(errorOf([&] { list.removeEntity(other->objectId()); }), PvResult::InvalidIndex);
    EXPECT_EQ(walk(true), v);
}

TEST_F(PvEntityContainerTest, ChainsOfOldFilesEndWhateverTheirLinks)
{
    list.createSeqEnd();
    const struct {
        const char* name;
        Ids next;
        Ids expected;
        bool warns;
    } cases[] = {
        {"whole", {v[1], v[2], v[3], {}}, v, false},
        {"leading on to the sequence end", {v[1], v[2], v[3], list.seqEndId()}, v, false},
        {"broken", {v[1], {}, v[3], {}}, {v[0], v[1]}, true},
        {"circular", {v[1], v[0], v[3], {}}, {v[0], v[1], v[0]}, true},
    };
    for (const auto& chain : cases) {
        SCOPED_TRACE(chain.name);
        host.warnings.clear();
        readChain(chain.next);
        EXPECT_EQ(walk(true), chain.expected);
        EXPECT_EQ(!host.warnings.empty(), chain.warns);
    }
}

/// An entity that the load left out, or read as a proxy, keeps no links: the chain goes on from its end, without a
/// warning of its own, since the load warned of the entity.
TEST_F(PvEntityContainerTest, AChainBrokenAtAnEntityThatTheLoadReplacedGoesOnFromItsEnd)
{
    list.createSeqEnd();
    readChain({v[1], {}, v[3], {}}, v[1]);
    EXPECT_EQ(walk(true, false), v);
    EXPECT_TRUE(host.warnings.empty());
}

TEST_F(PvEntityContainerTest, AuditJoinsABrokenChainDropsRepeatsAndAddsTheSequenceEnd)
{
    PvDbAuditInfo info;
    info.setFixErrors(true);
    readChain({v[1], {}, v[3], {}});
    list.audit(info);
    EXPECT_EQ(walk(true), v);
    EXPECT_TRUE(list.openSeqEnd());
    EXPECT_EQ(info.numFixes(), 2);

    list.appendEntity(v[1].openObject<PvDbEntity>().get());
    list.audit(info);
    EXPECT_EQ(walk(true), v);
    EXPECT_EQ(info.numFixes(), 3);
}

TEST_F(PvEntityContainerTest, ACountBeyondTheDataIsRefused)
{
    PvDbDwgCopyFiler filer(database.get(), PvDbFiler::kFileFiler);
    filer.writeInt32(0x7FFFFFFF);
    filer.seek(0);
    EXPECT_EQ(errorOf([&] { list.dwgInEntities(filer); }), PvResult::ObjectImproperlyRead);
}

} // namespace
