#include "kernel/db/services/PvDbDatabaseCollection.h"

#include "kernel/db/tables/layers/PvDbLayerStateManager.h"
#include "kernel/runtime/modules/PvRxClassDictionary.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::vector<PvDbDatabase*> walk(PvDbDatabaseCollection& collection)
{
    std::vector<PvDbDatabase*> databases;
    for (const auto iterator = collection.newIterator(); !iterator->done(); iterator->next())
        databases.push_back(pvCast<PvDbDatabase>(iterator->object().get()));
    return databases;
}

} // namespace

TEST(DatabaseCollection, ListsTheDatabasesThatTheHostMadeInTheOrderOfTheirMaking)
{
    RunningKernel kernel;
    RecordingHost host;
    const auto collection = pvDatabaseCollection();
    ASSERT_TRUE(collection);
    EXPECT_EQ(collection->count(), 0);
    {
        const auto empty = collection->newIterator();
        EXPECT_TRUE(empty->done());
        EXPECT_FALSE(empty->object());
        EXPECT_FALSE(empty->next());
    }

    PvDbDatabasePtr first = host.createDatabase(true);
    const PvDbDatabasePtr second = host.createDatabase(false);
    const auto notMadeByTheHost = pvCreate<PvDbDatabase>(&host);
    EXPECT_EQ(walk(*collection), (std::vector<PvDbDatabase*>{first.get(), second.get()}));
    EXPECT_EQ(collection->count(), 2);

    first.reset();
    EXPECT_EQ(collection->count(), 1);
    EXPECT_EQ(walk(*collection), std::vector<PvDbDatabase*>{second.get()});
}

TEST(DatabaseCollection, AWalkKeepsOtherThreadsDatabasesOutUntilItEnds)
{
    RunningKernel kernel;
    RecordingHost host;
    const auto collection = pvDatabaseCollection();
    std::atomic<bool> made = false;
    PvDbDatabasePtr other;
    std::thread maker;
    {
        const auto iterator = collection->newIterator();
        maker = std::thread([&] {
            other = host.createDatabase(false);
            made = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(made) << "the creation waits for the walk";
        EXPECT_EQ(collection->count(), 0) << "the walker's own thread still reads it";
    }
    maker.join();
    EXPECT_EQ(collection->count(), 1);
    other.reset();
    EXPECT_EQ(collection->count(), 0);
}

TEST(LayerStateManager, EveryDatabaseHasOneThatKnowsIt)
{
    TestDatabase drawing;
    PvDbLayerStateManager& manager = pvDbLayerStateManager(*drawing.database);
    EXPECT_EQ(&manager, &pvDbLayerStateManager(*drawing.database));
    EXPECT_EQ(manager.database(), drawing.database.get());
    EXPECT_TRUE(manager.reactors().empty());
    EXPECT_EQ(errorOf([&] { manager.copyFrom(manager); }), PvResult::NotApplicable);

    pvClassDictionary().remove(PvDbLayerStateManager::classDescriptor());
    const auto another = pvCreate<PvDbDatabase>();
    EXPECT_EQ(errorOf([&] { pvDbLayerStateManager(*another); }), PvResult::NotInitializedYet);
    pvClassDictionary().add(PvDbLayerStateManager::classDescriptor());
}
