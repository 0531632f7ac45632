#include "kernel/db/PvDbError.h"
#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/objects/PvDbDictionaryWithDefault.h"
#include "kernel/db/values/PvSafeDivide.h"
#include "kernel/runtime/threads/PvThreadsCounter.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <thread>
#include <utility>

namespace {

using Mode = PvDbOpenMode;

class PvDbDatabaseTest : public testing::Test, public TestDatabase
{
protected:
    std::uint64_t addWithHandle(std::uint64_t handle)
    {
        return database->addPvDbObject(pvCreate<PvDbPlaceHolder>().get(), {}, PvDbHandle(handle)).getHandle().value();
    }
};

PvResult openResult(PvDbObjectId id, Mode mode = Mode::Read, bool openErased = false)
{
    PvDbObjectPtr object;
    const PvResult result = id.openObject(object, mode, openErased);
    EXPECT_EQ(static_cast<bool>(object), result == PvResult::Ok);
    return result;
}

TEST(PvDbHandle, IsHexadecimalText)
{
    EXPECT_EQ(PvDbHandle(0xFEDCBA9876543210).toString(), u"FEDCBA9876543210");
    EXPECT_EQ(PvDbHandle().toString(), u"0");
    EXPECT_EQ(PvDbHandle::fromString(u" 2f "), PvDbHandle(0x2F));
    for (const char* bad : {"", " ", "2G", "-1", "1 2", "10000000000000000"})
        EXPECT_FALSE(PvDbHandle::fromString(bad)) << bad;
}

TEST(PvSafeDivide, NeverOverflows)
{
    const double cases[][3] = {{0, 0, 0}, {1, 0, 1e300}, {-1, 0, -1e300}, {6, -3, -2}, {1e200, -1e-200, -1e300}};
    for (const auto& [dividend, divisor, quotient] : cases)
        EXPECT_EQ(pvSafeDivide(dividend, divisor), quotient);
}

TEST_F(PvDbDatabaseTest, GivesHandlesAboveAllInUseAndTheSeed)
{
    EXPECT_EQ(addWithHandle(0), 2u);
    EXPECT_EQ(addWithHandle(0x100), 0x100u);
    EXPECT_EQ(addWithHandle(0x30), 0x30u);
    EXPECT_EQ(addWithHandle(0), 0x101u);
    database->setHandseed(PvDbHandle(0x500));
    EXPECT_EQ(addWithHandle(0), 0x500u);
    EXPECT_EQ(errorOf([&] { addWithHandle(0x100); }), PvResult::HandleAlreadyExists);

    database->setHandseed(PvDbHandle(UINT64_MAX));
    EXPECT_EQ(addWithHandle(0), UINT64_MAX);
    EXPECT_EQ(addWithHandle(0), 3u);
}

TEST_F(PvDbDatabaseTest, FindsAndOrdersManyStubs)
{
    constexpr std::uint64_t kCount = 3000;
    for (std::uint64_t i = kCount; i > 0; --i)
        database->getObjectId(PvDbHandle(i << 32), true);

    const std::vector<PvDbStub*> sorted = database->stubs().inHandleOrder();
    ASSERT_EQ(sorted.size(), kCount + 1);
    for (std::uint64_t i = 1; i <= kCount; ++i) {
        ASSERT_EQ(database->getObjectId(PvDbHandle(i << 32)).stub(), sorted[i]);
        ASSERT_FALSE(database->getObjectId(PvDbHandle((i << 32) + 1)));
    }
    EXPECT_EQ(errorOf([&] { database->getObjectId({}, true); }), PvResult::InvalidInput);
}

TEST_F(PvDbDatabaseTest, OrdersStubsByHandleWhereverTheyAreKept)
{
    // Dense handles made downwards, with far ones among them that the directory takes in as it grows and others that
    // stay beyond it: the walk gives them in the order that sorting their handles gives.
    constexpr std::uint64_t kFar[] = {1'000'000'007, 90'000, 1ULL << 40, 150'001, 70'000};
    std::size_t far = 0;
    for (std::uint64_t handle = 20'000; handle >= 0x100; handle -= 3) {
        database->getObjectId(PvDbHandle(handle), true);
        if ((handle / 3) % 1000 == 0 && far < std::size(kFar))
            database->getObjectId(PvDbHandle(kFar[far++]), true);
    }
    std::vector<PvDbStub*> expected;
    for (PvDbStub& stub : database->stubs())
        expected.push_back(&stub);
    std::ranges::sort(expected, {}, [](const PvDbStub* stub) { return stub->handle().value(); });

    EXPECT_EQ(far, std::size(kFar));
    EXPECT_EQ(database->stubs().inHandleOrder(), expected);
}

TEST_F(PvDbDatabaseTest, KeepsEveryStubWhereItWasMadeAndWalksThemInTheOrderOfCreation)
{
    // Enough for blocks of every size, and several of the largest.
    constexpr std::uint64_t kCount = 70'000;
    std::vector<PvDbStub*> made;
    for (PvDbStub& stub : database->stubs())
        made.push_back(&stub);
    for (std::uint64_t i = 0; i < kCount; ++i)
        made.push_back(database->getObjectId(PvDbHandle(0x10000 + kCount - i), true).stub());

    ASSERT_EQ(database->stubs().size(), made.size());
    std::size_t walked = 0;
    for (PvDbStub& stub : database->stubs()) {
        ASSERT_LT(walked, made.size());
        ASSERT_EQ(&stub, made[walked]) << walked;
        ++walked;
    }
    EXPECT_EQ(walked, made.size());
    for (std::uint64_t i = 0; i < kCount; i += 997)
        EXPECT_EQ(made[made.size() - kCount + i]->handle().value(), 0x10000 + kCount - i);
}

TEST_F(PvDbDatabaseTest, FindsHandlesFarAboveTheOthersBeforeAndAfterTheOthersReachThem)
{
    // Far above what a few stubs take, then within what many take: each is found once, wherever it is kept.
    constexpr std::uint64_t kFar[] = {300'000, 150'001, 1'000'000'007};
    for (const std::uint64_t handle : kFar)
        database->getObjectId(PvDbHandle(handle), true);
    constexpr std::uint64_t kDense = 200'000;
    for (std::uint64_t handle = kDense; handle >= 0x1000; --handle) {
        if (handle != 150'001)
            database->getObjectId(PvDbHandle(handle), true);
    }
    const std::size_t stubs = database->stubs().size();
    for (const std::uint64_t handle : kFar) {
        const PvDbObjectId id = database->getObjectId(PvDbHandle(handle));
        ASSERT_TRUE(id) << handle;
        EXPECT_EQ(id.getHandle().value(), handle);
        EXPECT_EQ(database->getObjectId(PvDbHandle(handle), true), id);
    }
    EXPECT_EQ(database->stubs().size(), stubs);
    for (const std::uint64_t handle : {std::uint64_t{0x1000}, std::uint64_t{123'456}, kDense})
        EXPECT_EQ(database->getObjectId(PvDbHandle(handle)).getHandle().value(), handle);
    EXPECT_FALSE(database->getObjectId(PvDbHandle(kDense + 1)));
    EXPECT_FALSE(database->getObjectId(PvDbHandle(0xFFF)));
    EXPECT_EQ(addWithHandle(0), 1'000'000'008u);
}

// A file whose handle seed lies far above its handles numbers what it does not number itself from the seed on: a run
// far beyond the directory, with an id that a reference made ahead of its object among it, and lone far handles
// beside it. The directory reaches the run in one case, once enough stubs lie below it.
TEST_F(PvDbDatabaseTest, FindsAndOrdersARunOfHandlesFromAFarSeed)
{
    constexpr std::uint64_t kRun = 5000;
    constexpr std::uint64_t kAhead = 600;
    const struct {
        std::uint64_t seed;
        std::uint64_t denseAfter;
    } cases[] = {{0x0FFF'FFFF, 0}, {150'000, 140'000}};
    for (const auto& [seed, denseAfter] : cases) {
        SCOPED_TRACE(seed);
        const PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
        const auto addWithHandle = [&database](std::uint64_t handle) {
            return database->addPvDbObject(pvCreate<PvDbPlaceHolder>().get(), {}, PvDbHandle(handle))
                .getHandle()
                .value();
        };
        for (const std::uint64_t lone : {seed - 5000, seed / 2})
            database->getObjectId(PvDbHandle(lone), true);
        database->setHandseed(PvDbHandle(seed));
        std::vector<std::uint64_t> numbered;
        for (std::uint64_t i = 0; i < kRun; ++i) {
            if (i == kAhead / 2)
                database->getObjectId(PvDbHandle(seed + kAhead), true);
            numbered.push_back(addWithHandle(0));
        }
        EXPECT_EQ(numbered[kAhead / 2 - 1], seed + kAhead / 2 - 1);
        EXPECT_EQ(numbered[kAhead / 2], seed + kAhead + 1);
        EXPECT_EQ(numbered.back(), seed + kAhead + kRun - kAhead / 2);
        for (std::uint64_t handle = 0x1000; handle < 0x1000 + denseAfter; ++handle)
            database->getObjectId(PvDbHandle(handle), true);

        for (const std::uint64_t handle : numbered)
            ASSERT_EQ(database->getObjectId(PvDbHandle(handle)).getHandle().value(), handle);
        EXPECT_TRUE(database->getObjectId(PvDbHandle(seed + kAhead)));
        EXPECT_FALSE(database->getObjectId(PvDbHandle(seed + kAhead / 2)));
        EXPECT_FALSE(database->getObjectId(PvDbHandle(numbered.back() + 1)));
        std::vector<PvDbStub*> expected;
        for (PvDbStub& stub : database->stubs())
            expected.push_back(&stub);
        std::ranges::sort(expected, {}, [](const PvDbStub* stub) { return stub->handle().value(); });
        EXPECT_EQ(database->stubs().inHandleOrder(), expected);
    }
}

TEST_F(PvDbDatabaseTest, AnIdMayComeBeforeItsObject)
{
    const PvDbObjectId id = database->getObjectId(PvDbHandle(0x20), true);
    EXPECT_EQ(openResult(id), PvResult::ObjectWasErased);
    EXPECT_EQ(openResult(id, Mode::Read, true), PvResult::ObjectWasPermanentlyErased);

    const auto object = pvCreate<PvDbPlaceHolder>();
    EXPECT_EQ(database->addPvDbObject(object.get(), {}, PvDbHandle(0x20)), id);
    EXPECT_EQ(openResult(id), PvResult::Ok);
    EXPECT_FALSE(database->addPvDbObject(object.get()));
}

TEST_F(PvDbDatabaseTest, AnObjectIsOpenAsLongAsSomeoneHoldsIt)
{
    const PvDbObjectId id = add();
    PvDbObject& object = *id.stub()->object();
    EXPECT_FALSE(object.isNewObject());
    EXPECT_EQ(errorOf([&] { object.objectId(); }), PvResult::NotOpenedForRead);
    {
        const PvDbObjectPtr reader = id.openObject();
        try {
            reader->setOwnerId({});
            FAIL();
        } catch (const PvError& error) {
            EXPECT_EQ(error.message(), u"Not opened for write AcDbPlaceHolder: (2)");
        }
        EXPECT_EQ(reader->upgradeToWrite(), PvResult::Ok);
        EXPECT_EQ(object.openMode(), Mode::Write);
        reader->downgradeToRead();
        EXPECT_EQ(object.openMode(), Mode::Read);
        reader->disableUndoRecording(true);
    }
    EXPECT_EQ(object.openMode(), Mode::NotOpen);
    EXPECT_FALSE(object.isUndoRecordingDisabled());

    EXPECT_FALSE(id.openObject<PvDbDictionary>());
    EXPECT_EQ(errorOf([&] { id.safeOpenObject<PvDbDictionary>(); }), PvResult::NotThatKindOfClass);
    EXPECT_EQ(object.openMode(), Mode::NotOpen);
    EXPECT_EQ(openResult({}), PvResult::NullObjectId);
}

TEST_F(PvDbDatabaseTest, ErasingIsFinalOnlyWithoutUndo)
{
    EXPECT_EQ(pvCreate<PvDbPlaceHolder>()->erase(), PvResult::NoDatabase);

    const PvDbObjectId lost = add();
    const PvDbObjectPtr object = lost.openObject(Mode::Write);
    object->erase();
    EXPECT_FALSE(object->isDBRO());
    EXPECT_EQ(openResult(lost, Mode::Read, true), PvResult::ObjectWasPermanentlyErased);

    beginUndoStep();
    const PvDbObjectId kept = add();
    kept.openObject(Mode::Write)->erase();
    EXPECT_EQ(openResult(kept), PvResult::ObjectWasErased);
    kept.openObject(Mode::Write, true)->erase(false);
    EXPECT_EQ(openResult(kept), PvResult::Ok);
}

TEST_F(PvDbDatabaseTest, ARedirectedIdStandsForItsTarget)
{
    TestDatabase referenced;
    referenced.add();
    const PvDbObjectId id = referenced.add();
    const PvDbObjectId target = add();
    EXPECT_NE(id, target);

    id.stub()->redirectTo(target.stub());
    EXPECT_EQ(id, target);
    EXPECT_EQ(id.database(), database.get());
    EXPECT_EQ(id.homeDatabase(), referenced.database.get());
    EXPECT_EQ(id.getHandle(), target.getHandle());
    EXPECT_EQ(id.openObject(), target.openObject());
    EXPECT_EQ(errorOf([&] { target.stub()->redirectTo(id.stub()); }), PvResult::InvalidInput);

    id.stub()->redirectTo(nullptr);
    EXPECT_EQ(openResult(id), PvResult::NullObjectId);
    EXPECT_TRUE(id.getHandle().isNull());
}

TEST_F(PvDbDatabaseTest, LoadsAnObjectWhenItIsFirstOpened)
{
    struct Loader final : PvDbObjectLoader {
        void loadObject(PvDbStub& stub) override
        {
            if (++calls == 1)
                stub.bindObject(*pvCreate<PvDbPlaceHolder>());
        }
        int calls = 0;
    } loader;
    database->file().objectLoader = &loader;
    const PvDbObjectId readable = database->getObjectId(PvDbHandle(10), true);
    const PvDbObjectId damaged = database->getObjectId(PvDbHandle(11), true);
    for (const PvDbObjectId id : {readable, damaged})
        id.stub()->set(PvDbStub::Flag::NotInMemory);
    EXPECT_FALSE(damaged.isErased());

    EXPECT_EQ(openResult(readable), PvResult::Ok);
    database->loadPendingObjects();
    EXPECT_EQ(openResult(damaged), PvResult::ObjectWasErased);
    EXPECT_EQ(loader.calls, 2);
}

TEST_F(PvDbDatabaseTest, AnObjectMayOutliveItsDatabase)
{
    const PvDbObjectPtr survivor = add().openObject(Mode::Write);
    survivor->createExtensionDictionary();
    database.reset();
    EXPECT_FALSE(survivor->isDBRO());
    EXPECT_FALSE(survivor->extensionDictionary());
    EXPECT_EQ(survivor->numRefs(), 1);
}

TEST_F(PvDbDatabaseTest, FindsOrCreatesStandardDictionaries)
{
    EXPECT_FALSE(database->getLayoutDictionaryId());
    const PvDbObjectId first = root()->setAt(u"acad_layout", pvCreate<PvDbDictionary>());
    EXPECT_EQ(database->getLayoutDictionaryId(true), first);

    first.openObject(Mode::Write)->erase();
    const PvDbObjectId second = database->getLayoutDictionaryId(true);
    EXPECT_NE(second, first);
    EXPECT_EQ(root()->getAt(u"ACAD_LAYOUT"), second);

    const auto plotStyles = database->getPlotStyleNameDictionaryId(true).safeOpenObject<PvDbDictionaryWithDefault>();
    EXPECT_EQ(plotStyles->nameAt(plotStyles->defaultId()), u"Normal");

    // The section manager is found, never made.
    EXPECT_FALSE(database->getSectionManagerId());
    EXPECT_FALSE(root()->has(u"ACAD_SECTION_MANAGER"));
    const PvDbObjectId sections = root()->setAt(u"ACAD_SECTION_MANAGER", pvCreate<PvDbDictionary>());
    EXPECT_EQ(database->getSectionManagerId(), sections);
}

/// Features that write down when they end, in a list that outlives the databases.
template <int kKind>
struct EndingFeature {
    std::vector<int>* ends = nullptr;
    ~EndingFeature()
    {
        if (ends)
            ends->push_back(kKind);
    }
};

TEST_F(PvDbDatabaseTest, EachDatabaseMakesAFeatureOnceAndDestroysTheNewestFirst)
{
    std::vector<int> ends;
    const PvDbDatabasePtr other = pvCreate<PvDbDatabase>();
    auto& first = database->feature<EndingFeature<1>>();
    first.ends = &ends;
    EXPECT_EQ(&database->feature<EndingFeature<1>>(), &first);
    EXPECT_NE(&other->feature<EndingFeature<1>>(), &first);
    // Asked for first in the other database, a kind still has its own place in this one.
    other->feature<EndingFeature<2>>();
    database->feature<EndingFeature<3>>().ends = &ends;
    database->feature<EndingFeature<2>>().ends = &ends;
    EXPECT_EQ(other->feature<EndingFeature<2>>().ends, nullptr);

    database.reset();
    EXPECT_EQ(ends, (std::vector<int>{2, 3, 1}));
}

/// A feature that counts how often it is made.
template <int kKind>
struct CountedFeature {
    CountedFeature() { ++made; }
    static inline std::atomic<int> made = 0;
};

template <int... kKinds>
void expectThreadsGetOneOfEachFeature(std::integer_sequence<int, kKinds...>)
{
    // A fresh database each round, so that the threads make the features between them.
    constexpr int kRounds = 20;
    constexpr int kThreads = 4;
    for (int round = 0; round < kRounds; ++round) {
        const PvDbDatabasePtr database = pvCreate<PvDbDatabase>();
        std::vector<std::vector<const void*>> found(kThreads);
        std::latch start(kThreads);
        {
            std::vector<std::jthread> threads;
            for (auto& own : found) {
                threads.emplace_back([&] {
                    start.arrive_and_wait();
                    (own.push_back(&database->feature<CountedFeature<kKinds>>()), ...);
                });
            }
        }
        for (const auto& own : found)
            ASSERT_EQ(own, found.front());
    }
    EXPECT_EQ(std::vector<int>{CountedFeature<kKinds>::made...}, std::vector<int>(sizeof...(kKinds), kRounds));
}

TEST_F(PvDbDatabaseTest, ThreadsThatAskForFeaturesAtOnceShareTheOneMadeOfEach)
{
    expectThreadsGetOneOfEachFeature(std::make_integer_sequence<int, 12>{});
}

TEST_F(PvDbDatabaseTest, ThreadsShareObjectsThatStayOpenUntilTheModeEnds)
{
    std::vector<PvDbObjectId> ids(200);
    std::generate(ids.begin(), ids.end(), [&] { return add(); });
    database->setMultiThreadedMode(PvDbThreadingMode::Reading);
    pvThreadsCounter().increase({}, 0);

    std::atomic<int> opened = 0;
    std::vector<std::thread> threads(4);
    for (std::thread& thread : threads) {
        thread = std::thread([&] {
            for (const PvDbObjectId id : ids)
                opened += id.safeOpenObject()->objectId() == id;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    pvThreadsCounter().decrease({});

    EXPECT_EQ(opened, 800);
    EXPECT_EQ(ids[0].stub()->object()->openMode(), Mode::Read);
    database->setMultiThreadedMode(PvDbThreadingMode::None);
    for (const PvDbObjectId id : ids)
        ASSERT_EQ(id.stub()->object()->openMode(), Mode::NotOpen);
}

TEST_F(PvDbDatabaseTest, SharedReadingLastsFromTheFirstReaderToTheLastAndKeepsAModeSetApart)
{
    const PvDbObjectId id = add();
    {
        const PvDbSharedReadingScope outer(*database);
        EXPECT_EQ(database->multiThreadedMode(), PvDbThreadingMode::Reading);
        {
            const PvDbSharedReadingScope pass(*database);
            id.safeOpenObject();
        }
        // The object that the inner reader opened stays open for the outer one.
        EXPECT_EQ(database->multiThreadedMode(), PvDbThreadingMode::Reading);
        EXPECT_EQ(id.stub()->object()->openMode(), Mode::Read);
    }
    EXPECT_EQ(database->multiThreadedMode(), PvDbThreadingMode::None);
    EXPECT_EQ(id.stub()->object()->openMode(), Mode::NotOpen);

    // Readers inside a mode that was set by its own switch leave it as it was; an unpaired end changes nothing.
    database->setMultiThreadedMode(PvDbThreadingMode::Reading);
    {
        const PvDbSharedReadingScope pass(*database);
    }
    EXPECT_EQ(database->multiThreadedMode(), PvDbThreadingMode::Reading);
    database->setMultiThreadedMode(PvDbThreadingMode::None);
    database->endSharedReading();
    EXPECT_EQ(database->multiThreadedMode(), PvDbThreadingMode::None);
    {
        const PvDbSharedReadingScope pass(*database);
        EXPECT_EQ(database->multiThreadedMode(), PvDbThreadingMode::Reading);
    }
    EXPECT_EQ(database->multiThreadedMode(), PvDbThreadingMode::None);
}

/// A first reader whose switch to the threads' mode fails, here as an object that cannot be loaded before the threads
/// start, leaves no reader counted: the next one switches the mode again.
TEST_F(PvDbDatabaseTest, AReaderWhoseSwitchFailsLeavesTheNextOneToSwitch)
{
    struct Loader final : PvDbObjectLoader {
        void loadObject(PvDbStub& stub) override
        {
            if (++calls == 1)
                throw PvError(PvResult::InvalidInput);
            stub.bindObject(*pvCreate<PvDbPlaceHolder>());
        }
        int calls = 0;
    } loader;
    database->file().objectLoader = &loader;
    const PvDbObjectId pending = database->getObjectId(PvDbHandle(10), true);
    pending.stub()->set(PvDbStub::Flag::NotInMemory);

    EXPECT_EQ(errorOf([&] { const PvDbSharedReadingScope failed(*database); }), PvResult::InvalidInput);
    EXPECT_EQ(database->multiThreadedMode(), PvDbThreadingMode::None);
    pending.stub()->set(PvDbStub::Flag::NotInMemory);
    {
        const PvDbSharedReadingScope pass(*database);
        EXPECT_EQ(database->multiThreadedMode(), PvDbThreadingMode::Reading);
    }
    EXPECT_EQ(database->multiThreadedMode(), PvDbThreadingMode::None);
    database->file().objectLoader = nullptr;
}

} // namespace
