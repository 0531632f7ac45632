#include "kernel/gi/PvGiSectionGeometryMap.h"

#include "kernel/gi/PvGiPathNode.h"
#include "kernel/runtime/threads/PvThreadsCounter.h"
#include "tests/kernel/gi/TestDrawables.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

/// Cuts every drawable but those it is told to refuse, counting its cuts.
class CountingCutter : public PvGiIndirectEntityAccessor
{
public:
    std::optional<PvGiSectionGeometry> sectionGeometry(const PvGiDrawable&, const PvGiDrawable& drawable,
                                                       const PvGeMatrix3d&) override
    {
        ++cuts;
        if (slow)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (&drawable == refused)
            return std::nullopt;
        PvGiSectionGeometry geometry;
        geometry.fills.push_back(PvSmartPtr<PvGiDrawable>(const_cast<PvGiDrawable*>(&drawable)));
        return geometry;
    }

    std::atomic<int> cuts = 0;
    const PvGiDrawable* refused = nullptr;
    /// Long enough for the other threads to ask meanwhile.
    bool slow = false;
};

PvDbStub* fakeId(std::uintptr_t value)
{
    return reinterpret_cast<PvDbStub*>(value);
}

class SectionGeometryMap : public testing::Test
{
protected:
    const PvSmartPtr<CountingCutter> cutter = pvCreate<CountingCutter>();
    const PvSmartPtr<PvGiSectionGeometryMap> map = cutter->createSectionGeometryMap();
    const PvSmartPtr<TestDrawable> section = pvCreate<TestDrawable>();
    const PvSmartPtr<TestDrawable> drawable = pvCreate<TestDrawable>();
    const PvGeMatrix3d identity = PvGeMatrix3d();

    const PvGiSectionGeometry* cut(const PvGiPathNode* path, const PvGiDrawable& which)
    {
        return map->sectionGeometry(*section, path, which, identity);
    }
};

} // namespace

TEST_F(SectionGeometryMap, EachDrawableIsCutOnceAndItsResultShared)
{
    const PvGiSectionGeometry* first = cut(nullptr, *drawable);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->fills.size(), 1u);
    EXPECT_EQ(cut(nullptr, *drawable), first);
    EXPECT_EQ(cutter->cuts, 1);

    // Another section keeps its own results.
    const auto other = pvCreate<TestDrawable>();
    EXPECT_NE(map->sectionGeometry(*other, nullptr, *drawable, identity), first);
    EXPECT_EQ(cutter->cuts, 2);

    map->clearAll();
    EXPECT_NE(cut(nullptr, *drawable), nullptr);
    EXPECT_EQ(cutter->cuts, 3) << "cut again after clearing";
}

TEST_F(SectionGeometryMap, AFailedCutIsRememberedAsNone)
{
    cutter->refused = drawable.get();
    EXPECT_EQ(cut(nullptr, *drawable), nullptr);
    EXPECT_EQ(cut(nullptr, *drawable), nullptr);
    EXPECT_EQ(cutter->cuts, 1);
    // A map of no accessor cuts nothing.
    const auto bare = pvCreate<PvGiSectionGeometryMapImpl>();
    EXPECT_EQ(bare->sectionGeometry(*section, nullptr, *drawable, identity), nullptr);
}

TEST_F(SectionGeometryMap, PathsOfBlockReferencesAreKeysOfTheirOwn)
{
    PvGiPathNode* head = nullptr;
    const PvGiPathNode reference(head, nullptr, fakeId(5));
    {
        const PvGiPathNode inner(head, drawable.get(), fakeId(7));
        EXPECT_EQ(PvGiSectionGeometryMapImpl::pathKey(inner), (std::vector<std::uintptr_t>{5, 7}));
        const PvGiSectionGeometry* throughReference = cut(&inner, *drawable);
        EXPECT_EQ(cut(&inner, *drawable), throughReference);
        EXPECT_EQ(cutter->cuts, 1);
    }
    // The reference itself is the single key 5, which differs from the path (5, 7).
    EXPECT_EQ(PvGiSectionGeometryMapImpl::pathKey(reference), (std::vector<std::uintptr_t>{5}));
    cut(&reference, *drawable);
    EXPECT_EQ(cutter->cuts, 2);
    {
        const PvGiPathNode sibling(head, drawable.get(), fakeId(8));
        cut(&sibling, *drawable);
        EXPECT_EQ(cutter->cuts, 3) << "(5, 8) is a key of its own";
    }
    // Above a node without an id the path stops: the drawable is then the single key of its own id.
    PvGiPathNode* lone = nullptr;
    const PvGiPathNode anonymous(lone, nullptr, nullptr);
    const PvGiPathNode below(lone, drawable.get(), fakeId(7));
    EXPECT_EQ(PvGiSectionGeometryMapImpl::pathKey(below), (std::vector<std::uintptr_t>{7}));
    const PvGiPathNode nothing(lone, drawable.get(), nullptr);
    EXPECT_EQ(cut(&nothing, *drawable), nullptr) << "no id, no key";
}

TEST_F(SectionGeometryMap, ThreadsAskingForOneKeyWaitForItsSingleCut)
{
    pvThreadsCounter().increase({}, 0);
    cutter->slow = true;
    std::vector<const PvGiSectionGeometry*> results(4);
    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < results.size(); ++i)
        workers.emplace_back([&, i] { results[i] = cut(nullptr, *drawable); });
    for (std::thread& worker : workers)
        worker.join();
    pvThreadsCounter().decrease({});
    EXPECT_EQ(cutter->cuts, 1);
    EXPECT_NE(results[0], nullptr);
    EXPECT_TRUE(std::ranges::all_of(results, [&](const PvGiSectionGeometry* one) { return one == results[0]; }));
}

TEST(SectionGeometry, ANewOneIsEmptyAndHalfTransparent)
{
    const PvGiSectionGeometry geometry;
    EXPECT_EQ(geometry.faceTransparency, 50);
    EXPECT_EQ(geometry.edgeTransparency, 50);
    EXPECT_TRUE(geometry.boundaries.empty() && geometry.fills.empty() && geometry.background.empty() &&
                geometry.foreground.empty());
}
