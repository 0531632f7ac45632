#include "kernel/db/services/PvDbPaging.h"

#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/reactors/PvDbObjectReactor.h"
#include "kernel/db/values/PvResBuf.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace {

/// Keeps the records in memory, and can refuse the objects from one on.
class MemoryPager : public PvDbObjectPager
{
public:
    explicit MemoryPager(int type) : m_type(type) {}

    int pagingType() const override { return m_type; }
    PvResult canPage(PvDbObjectId) override { return ++asked == stopAt ? PvResult::PagingIsStopped : PvResult::Ok; }
    std::optional<std::uint64_t> write(std::vector<std::uint8_t> data) override
    {
        if (refuses)
            return std::nullopt;
        records[++lastKey] = std::move(data);
        return lastKey;
    }
    std::optional<std::vector<std::uint8_t>> read(std::uint64_t key) override
    {
        const auto found = records.find(key);
        if (found == records.end())
            return std::nullopt;
        return found->second;
    }

    std::map<std::uint64_t, std::vector<std::uint8_t>> records;
    std::uint64_t lastKey = 0;
    int asked = 0;
    int stopAt = 0;
    bool refuses = false;

private:
    int m_type;
};

class CountingReactor : public PvDbObjectReactor
{};

/// A drawing whose host pages through the pager, with some xrecords in its named objects dictionary.
struct PagedDrawing {
    explicit PagedDrawing(int type = PvDbObjectPager::kPaging, int records = 4) : pager(pvCreate<MemoryPager>(type))
    {
        pvDbSetObjectPager(host, pager);
        database = pvCreate<PvDbDatabase>(&host);
        database->initialize();
        const auto root = database->getNamedObjectsDictionaryId().safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
        for (int i = 0; i < records; ++i) {
            const auto record = pvCreate<PvDbXrecord>();
            root->setAt(pvFormat(u"PAGED%d", i), record);
            record->setFromResBufChain(
                PvResBufChain().append(1, pvFormat(u"record %d", i)).append(330, root->objectId()).head());
            ids.push_back(record->objectId());
        }
    }
    ~PagedDrawing()
    {
        database.reset();
        pvDbSetObjectPager(host, nullptr);
    }

    RunningKernel kernel;
    RecordingHost host;
    PvSmartPtr<MemoryPager> pager;
    PvDbDatabasePtr database;
    std::vector<PvDbObjectId> ids;
};

std::vector<std::string> dataOf(PvDbObjectId id)
{
    return groupsIn(id.safeOpenObject<PvDbXrecord>()->resBufChain());
}

} // namespace

TEST(Paging, AHostWithoutAPagerNeverPages)
{
    TestDatabase drawing;
    EXPECT_FALSE(PvDbPaging::isActive(*drawing.database));
    EXPECT_EQ(PvDbPaging::pageObjects(*drawing.database), PvResult::NotInitializedYet);

    PagedDrawing unloadingOnly(PvDbObjectPager::kUnloading);
    EXPECT_FALSE(PvDbPaging::isActive(*unloadingOnly.database)) << "it has no file to read objects again from";
}

TEST(Paging, APagedObjectComesBackWithItsDataOwnerAndReactors)
{
    PagedDrawing drawing;
    ASSERT_TRUE(PvDbPaging::isActive(*drawing.database));
    const PvDbObjectId id = drawing.ids[1];
    const std::vector<std::string> before = dataOf(id);
    const PvDbObjectId owner = id.safeOpenObject()->ownerId();
    CountingReactor reactor;
    id.safeOpenObject()->addReactor(&reactor);

    EXPECT_EQ(PvDbPaging::pageObjects(*drawing.database), PvResult::Ok);
    EXPECT_TRUE(id.isPagedOut());
    EXPECT_FALSE(drawing.pager->records.empty());

    const auto record = id.safeOpenObject<PvDbXrecord>();
    EXPECT_FALSE(id.isPagedOut());
    EXPECT_EQ(groupsIn(record->resBufChain()), before);
    EXPECT_EQ(record->ownerId(), owner);
    ASSERT_EQ(record->reactors().size(), 1u);
    EXPECT_EQ(record->reactors()[0].get(), &reactor);
    record->removeReactor(&reactor);
}

TEST(Paging, TheStoredDataHoldsNoAddressOfTheProcess)
{
    PagedDrawing drawing(PvDbObjectPager::kPaging, 1);
    const PvDbObjectId id = drawing.ids[0];
    const PvDbStub* stub = id.stub();
    const PvRxClass* rxClass = PvDbXrecord::classDescriptor();
    PvDbPaging::pageObjects(*drawing.database);
    ASSERT_TRUE(id.isPagedOut());
    for (const auto& [key, bytes] : drawing.pager->records) {
        for (const void* address : {static_cast<const void*>(stub), static_cast<const void*>(rxClass)}) {
            std::uint8_t pattern[sizeof(void*)];
            std::memcpy(pattern, &address, sizeof(pattern));
            EXPECT_EQ(std::search(bytes.begin(), bytes.end(), std::begin(pattern), std::end(pattern)), bytes.end());
        }
    }
    // Data that the host damaged cannot name another object or class: it fails to read, or reads as this xrecord.
    for (auto& [key, bytes] : drawing.pager->records)
        std::fill(bytes.begin(), bytes.end(), std::uint8_t{0xFF});
    const PvResult result = errorOf([&] { id.safeOpenObject(); });
    EXPECT_NE(result, PvResult::Ok);
}

TEST(Paging, APassKeepsOpenObjectsAndStopsWhenThePagerSaysSo)
{
    PagedDrawing drawing;
    {
        const auto held = drawing.ids[0].safeOpenObject();
        drawing.pager->stopAt = 1000;
        PvDbPaging::pageObjects(*drawing.database);
        EXPECT_FALSE(drawing.ids[0].isPagedOut()) << "it is open";
        EXPECT_TRUE(drawing.ids[1].isPagedOut()) << "the pass went on";
    }

    PagedDrawing stopped;
    stopped.pager->stopAt = 3;
    PvDbPaging::pageObjects(*stopped.database);
    int paged = 0;
    for (const PvDbObjectId id : stopped.ids)
        paged += id.isPagedOut();
    EXPECT_EQ(paged, 0) << "the xrecords come last, after the objects that the drawing began with";
    EXPECT_EQ(stopped.pager->records.size(), 2u) << "the two objects before the third";

    PagedDrawing refused;
    refused.pager->refuses = true;
    PvDbPaging::pageObjects(*refused.database);
    EXPECT_FALSE(refused.ids[2].isPagedOut()) << "a refused record stays in memory";
    EXPECT_EQ(dataOf(refused.ids[2]).size(), 2u);
}

TEST(Paging, AnObjectWhoseRecordThePagerLostCannotBeOpened)
{
    PagedDrawing drawing(PvDbObjectPager::kPaging, 1);
    PvDbPaging::pageObjects(*drawing.database);
    drawing.pager->records.clear();
    EXPECT_EQ(errorOf([&] { drawing.ids[0].safeOpenObject(); }), PvResult::InvalidInput);
}
