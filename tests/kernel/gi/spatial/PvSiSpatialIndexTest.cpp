#include "kernel/gi/spatial/PvSiSpatialIndex.h"

#include "kernel/runtime/threads/PvThreadsCounter.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <thread>

namespace {

struct Item : PvSiEntity {
    std::optional<PvGeExtents3d> box;
    bool indexed = false;

    std::optional<PvGeExtents3d> extents() const override { return box; }
};

struct Collector : PvSiVisitor {
    std::multiset<const PvSiEntity*> found;
    std::map<const PvSiEntity*, bool> whollyInside;

    void visit(PvSiEntity& entity, bool inside) override
    {
        found.insert(&entity);
        whollyInside[&entity] = inside;
    }
};

PvGeExtents3d box(PvGePoint3d min, PvGePoint3d max)
{
    return {min, max};
}

TEST(SpatialIndex, AgreesWithLookingAtEveryBoxWhileItGrowsAndShrinks)
{
    for (const bool planar : {false, true}) {
        std::mt19937 random(7);
        const auto randomBox = [&random](double reach, double size) {
            std::uniform_real_distribution<double> within(-1, 1);
            const PvGePoint3d corner = PvGePoint3d(within(random), within(random), within(random)) * reach;
            return PvGeExtents3d(corner, corner + PvGeVector3d(size, size, size));
        };
        std::vector<Item> items(600);
        PvSiSpatialIndex index({.planar = planar, .maxNodeEntries = 4});

        for (int step = 0; step < 2000; ++step) {
            Item& item = items[random() % items.size()];
            if (std::exchange(item.indexed, !item.indexed)) {
                if (step % 7 == 0)
                    item.box = randomBox(10, 1);
                ASSERT_TRUE(index.remove(item));
            } else {
                item.box = step % 97 == 50 ? std::nullopt : std::optional(randomBox(1 + step, step % 5));
                index.insert(item);
            }
            if (step % 20 != 0)
                continue;
            const PvSiBox shape(randomBox(step / 2., step));
            Collector expected, actual;
            for (Item& each : items)
                if (each.indexed && (!each.box || shape.intersects(*each.box, planar, {})))
                    expected.visit(each, false);
            index.query(shape, actual);
            ASSERT_EQ(actual.found, expected.found) << step;
        }
        for (Item& item : items)
            EXPECT_EQ(index.remove(item), item.indexed);
        EXPECT_FALSE(index.extents());
    }
}

TEST(SpatialIndex, TheTreeIsBuiltAtTheFirstQuestionOverTheCubeOfWhatWasInserted)
{
    std::vector<Item> items(3);
    items[0].box = box({0, 0, 0}, {1, 1, 1});
    items[1].box = box({2, 0, 0}, {3, 1, 1});
    items[2].box = box({0, 4, 0}, {1, 5, 2});
    PvSiSpatialIndex index({.tolerance = 1e-10});
    for (Item& item : items)
        index.insert(item);
    // The union reaches 5 along y: the cube has that side from the union's minimum.
    EXPECT_EQ(index.extents(), box({0, 0, 0}, {5, 5, 5}));
    const PvSiSpatialIndex::Tolerance tolerance = index.tolerance();
    EXPECT_EQ(tolerance.given, 1e-10);
    EXPECT_DOUBLE_EQ(tolerance.effective, 1e-10 * 5) << "times the cube's largest coordinate";
}

TEST(SpatialIndex, AnEntityThatTouchesAHalvingWithinTheEffectiveToleranceStaysAboveIt)
{
    // The cube is [0, 10]; the second entity splits it at x = 5, where the effective tolerance is 1e-9.
    std::vector<Item> items(4);
    items[0].box = box({0, 0, 0}, {1, 1, 1});
    items[1].box = box({9, 9, 9}, {10, 10, 10});
    items[2].box = box({5 + 7e-10, 0, 0}, {6, 1, 1});
    items[3].box = box({5 + 2e-9, 0, 0}, {6, 1, 1});
    PvSiSpatialIndex index({.maxNodeEntries = 1, .tolerance = 1e-10});
    index.insert(items[0]);
    index.insert(items[1]);
    index.bringUpToDate();
    index.insert(items[2]);
    index.insert(items[3]);

    // The upper half lies wholly inside; the whole cube does not.
    Collector found;
    index.query(PvSiBox(box({4.9999, -1, -1}, {11, 11, 11})), found);
    EXPECT_FALSE(found.whollyInside.at(&items[2])) << "at the node that it touches the halving of";
    EXPECT_TRUE(found.whollyInside.at(&items[3]));
    EXPECT_TRUE(found.whollyInside.at(&items[1]));
    EXPECT_FALSE(found.whollyInside.contains(&items[0]));
}

TEST(SpatialIndex, ANodeSplitsWhenItHoldsMoreThanItsEntriesUnlessItIsAsDeepAsAllowed)
{
    struct Case {
        int maxDepth;
        bool splits;
    };
    for (const Case c : {Case{30, true}, Case{0, false}}) {
        std::vector<Item> items(21);
        items[0].box = box({0, 0, 0}, {1, 1, 1});
        for (std::size_t index = 1; index < items.size(); ++index)
            items[index].box = box({9, 9, 9}, {10, 10, 10});
        PvSiSpatialIndex index;
        index.setMaxDepth(c.maxDepth);
        EXPECT_EQ(index.maxDepth(), c.maxDepth);
        EXPECT_EQ(index.maxNodeEntries(), 20u);
        for (Item& item : items)
            index.insert(item);
        Collector found;
        index.query(PvSiBox(box({4.9999, -1, -1}, {11, 11, 11})), found);
        ASSERT_EQ(found.found.size(), 20u);
        EXPECT_EQ(found.whollyInside.at(&items[20]), c.splits) << c.maxDepth;
    }
    PvSiSpatialIndex index;
    index.setMaxDepth(300);
    index.setMaxNodeEntries(1000);
    EXPECT_EQ(std::pair(index.maxDepth(), index.maxNodeEntries()), std::pair(255, std::size_t(255))) << "a byte each";
}

TEST(SpatialIndex, AnEntityFarOutsideTheBuiltTreeGrowsItsCubeOneDoublingAtATimeAxisAfterAxis)
{
    std::vector<Item> items(3);
    items[0].box = box({0, 0, 0}, {1, 1, 1});
    items[1].box = box({9, 9, 9}, {10, 10, 10});
    items[2].box = box({35, 0, 0}, {36, 1, 1});
    PvSiSpatialIndex index;
    index.insert(items[0]);
    index.insert(items[1]);
    ASSERT_EQ(index.extents(), box({0, 0, 0}, {10, 10, 10}));
    index.insert(items[2]);
    // Down along z and y, up along x, then down along z and y and up along x again: x reaches 40.
    EXPECT_EQ(index.extents(), box({0, -30, -30}, {40, 10, 10}));
    Collector found;
    index.query(PvSiBox(box({30, -1, -1}, {40, 2, 2})), found);
    EXPECT_EQ(found.found, std::multiset<const PvSiEntity*>({&items[2]}));
}

TEST(SpatialIndex, ThreadsThatAskALockingIndexFirstAtOnceFindEverything)
{
    std::vector<Item> items(2000);
    for (std::size_t index = 0; index < items.size(); ++index) {
        const double x = static_cast<double>(index);
        items[index].box = box({x, 0, 0}, {x + 0.5, 1, 1});
    }
    PvSiSpatialIndex index({.locksModifications = true, .locksQueries = true});
    for (Item& item : items)
        index.insert(item);
    pvThreadsCounter().increase({}, PvThreadsCounter::kViewDrawing);
    std::vector<Collector> found(4);
    std::vector<std::thread> threads;
    for (Collector& collector : found)
        threads.emplace_back([&] { index.query(PvSiBox(box({-1, -1, -1}, {3000, 2, 2})), collector); });
    for (std::thread& thread : threads)
        thread.join();
    pvThreadsCounter().decrease({});
    for (const Collector& collector : found)
        EXPECT_EQ(collector.found.size(), items.size());
}

} // namespace
