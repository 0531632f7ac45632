#include "kernel/db/loading/PvDbFilerController.h"

#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/io/dwg/PvDwgFileSplitStream.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

#include <map>

namespace {

/// A loader whose records are dictionaries of R2000 kept in memory, read through the file's record stream as a DWG
/// loader reads them: each claims what it owns and queues it.
class DictionaryLoader : public PvDbFilerController, private PvDbObjectLoader
{
public:
    explicit DictionaryLoader(PvDbDatabase& database)
    {
        setFileVersion({DwgVersion::R2000, 0});
        setDatabase(database);
        database.file().objectLoader = this;
    }
    ~DictionaryLoader() override { database()->file().objectLoader = nullptr; }

    /// A stub of the next handle, not yet in memory, whose record names `owner` (null, to leave it to the owner to
    /// claim it) and owns `entries`.
    PvDbObjectId addRecord(const std::vector<PvDbObjectId>& entries = {}, PvDbObjectId owner = {})
    {
        const PvDbObjectId id = database()->getObjectId(database()->nextHandle(), true);
        id.stub()->set(PvDbStub::Flag::NotInMemory);
        PvBinaryData& bytes = m_records[id.stub()];
        PvDwgStream record;
        record.setVersion(DwgVersion::R2000);
        record.setDatabase(database());
        record.attachForWriting(bytes);
        record.writeId(PvDbReferenceType::SoftPointer, owner);
        record.writeCount(0);
        record.writeId(PvDbReferenceType::HardOwnership, {});
        record.writeCount(entries.size());
        record.writeInt16(0);
        record.writeUInt8(0);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            record.writeString(PvString::fromUtf8("E" + std::to_string(i)));
            record.writeId(PvDbReferenceType::SoftOwnership, entries[i]);
        }
        return id;
    }
    /// As a loader queues the objects that the header owns.
    void queue(PvDbObjectId id) { addReference(id, PvDbReferenceType::HardOwnership); }

    /// In the order in which they were read.
    std::vector<PvDbObjectId> loaded;

private:
    void loadObject(PvDbStub& stub) override
    {
        loaded.emplace_back(&stub);
        const PvDbObjectPtr object = pvCreate<PvDbDictionary>();
        stub.bindObject(*object);
        const auto opened = PvDbObjectId(&stub).safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write, true);
        PvDwgFileSplitStream record;
        attach(record);
        record.setSeparateHandleStream(false);
        record.attachRecord(m_records.at(&stub));
        record.setCurrentObject(&stub);
        opened->readDwgFields(record);
    }

    std::map<PvDbStub*, PvBinaryData> m_records;
};

PvDbObjectId ownerOf(PvDbObjectId id)
{
    return PvDbObjectId(id.stub()->owner());
}

} // namespace

/// An object whose record names no owner, read before its owner, has the queued objects read, front first, until one
/// of them claims it; what is queued after that one stays in the file.
TEST(PvDbFilerController, AnObjectReadBeforeItsOwnerHasQueuedObjectsReadUntilOneClaimsIt)
{
    TestDatabase drawing;
    DictionaryLoader loader(*drawing.database);
    const PvDbObjectId root = drawing.add();
    const PvDbObjectId orphan = loader.addRecord();
    const PvDbObjectId before = loader.addRecord({}, root);
    const PvDbObjectId owner = loader.addRecord({orphan}, root);
    const PvDbObjectId after = loader.addRecord({}, root);
    for (const PvDbObjectId id : {before, owner, after})
        loader.queue(id);

    ASSERT_TRUE(orphan.openObject());
    EXPECT_EQ(loader.loaded, (std::vector{orphan, before, owner}));
    EXPECT_EQ(ownerOf(orphan), owner);
    EXPECT_TRUE(after.isPagedOut());
    // The queue goes on from there.
    EXPECT_EQ(loader.takePendingId(), after);
}

/// Nothing else is read for an object whose record names its owner, for a root, in a recovery, or while threads load
/// the objects.
TEST(PvDbFilerController, OnlyAnOrdinaryLoadReadsOwnersForAnObjectWithoutOne)
{
    enum class Case { NamedOwner, Root, Recovery, Threads };
    const struct {
        const char* name;
        Case what;
    } kCases[] = {{"owner named", Case::NamedOwner},
                  {"root", Case::Root},
                  {"recovery", Case::Recovery},
                  {"threads", Case::Threads}};
    for (const auto& [name, what] : kCases) {
        SCOPED_TRACE(name);
        TestDatabase drawing;
        DictionaryLoader loader(*drawing.database);
        const PvDbObjectId named = drawing.add();
        const PvDbObjectId object = loader.addRecord({}, what == Case::NamedOwner ? named : PvDbObjectId());
        const PvDbObjectId owner = loader.addRecord({object});
        loader.queue(owner);
        PvDbAuditInfo audit;
        if (what == Case::Root)
            drawing.database->storeId(PvDbWellKnown::VxTable, object);
        if (what == Case::Recovery)
            loader.setAuditInfo(&audit);
        drawing.database->file().isLoadingInThreads = what == Case::Threads;

        ASSERT_TRUE(object.openObject());
        drawing.database->file().isLoadingInThreads = false;
        EXPECT_EQ(loader.loaded, std::vector{object});
        EXPECT_TRUE(owner.isPagedOut());
        EXPECT_EQ(ownerOf(object), what == Case::NamedOwner ? named : PvDbObjectId());
    }
}

/// Each object of a chain owned by the next, none of them naming its owner: reading the first reads them all, one
/// after another rather than each within the read of the one before, and each finds its owner.
TEST(PvDbFilerController, AChainOfObjectsEachOwnedByTheNextIsReadWithoutNesting)
{
    constexpr std::size_t kLength = 10'000;
    TestDatabase drawing;
    DictionaryLoader loader(*drawing.database);
    std::vector<PvDbObjectId> chain{loader.addRecord()};
    for (std::size_t i = 1; i < kLength; ++i)
        chain.push_back(loader.addRecord({chain.back()}));
    for (std::size_t i = 1; i < kLength; ++i)
        loader.queue(chain[i]);

    ASSERT_TRUE(chain.front().openObject());
    EXPECT_EQ(loader.loaded, chain);
    for (std::size_t i = 0; i + 1 < kLength; ++i)
        ASSERT_EQ(ownerOf(chain[i]), chain[i + 1]) << i;
    EXPECT_FALSE(ownerOf(chain.back()));
}
