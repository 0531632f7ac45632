#include "kernel/gi/spatial/PvSiSpatialIndex.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {

struct Item : PvSiEntity {
    std::optional<PvGeExtents3d> box;
    bool indexed = false;

    std::optional<PvGeExtents3d> extents() const override { return box; }
};

struct Collector : PvSiVisitor {
    std::multiset<const PvSiEntity*> found;

    void visit(PvSiEntity& entity, bool) override { found.insert(&entity); }
};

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

} // namespace
