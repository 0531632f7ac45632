#include "kernel/gs/transients/PvGsTransientManager.h"

#include "kernel/gs/model/PvGsBaseModel.h"
#include "tests/kernel/gi/TestDrawables.h"
#include "tests/kernel/gs/RecordingDevice.h"

#include <gmock/gmock.h>

namespace {

using Search = PvGsTransientManager::SubModeSearch;

class TransientManager : public testing::Test
{
protected:
    TransientManager()
    {
        first = &device->addTopView();
        second = &device->addTopView();
    }

    std::int32_t numberOf(const PvGsView& view) const { return view.clientViewInfo().viewportId; }
    /// The transients that the view draws, in its order.
    std::vector<const PvGiDrawable*> drawnBy(const PvGsView& view) const
    {
        std::vector<const PvGiDrawable*> drawn;
        for (const PvGsDrawableHolder& holder : view.drawables())
            drawn.push_back(holder.transientDrawable.get());
        return drawn;
    }

    // Before the device, whose views and manager hold them until it goes.
    TestDrawable a, b, c;
    PvSmartPtr<RecordingDevice> device = pvCreate<RecordingDevice>();
    PvGsTransientManager& manager = device->transientManager();
    RecordingView* first = nullptr;
    RecordingView* second = nullptr;
};

/// Within a viewport transients draw in ascending sub-mode order, and in order of addition within one; adding the
/// same placement again changes nothing.
TEST_F(TransientManager, AViewportDrawsItsSubModesInOrder)
{
    const std::int32_t only[] = {numberOf(*first)};
    EXPECT_TRUE(manager.addDrawable(&a, 0, 7, only));
    EXPECT_TRUE(manager.addDrawable(&b, 0, 7, only));
    EXPECT_TRUE(manager.addDrawable(&c, 0, 5, only));
    EXPECT_TRUE(manager.addDrawable(&c, 0, 5, only));
    EXPECT_THAT(drawnBy(*first), testing::ElementsAre(&c, &a, &b));
    EXPECT_TRUE(drawnBy(*second).empty());
    ASSERT_NE(manager.modelOf(0), nullptr);
    EXPECT_EQ(manager.modelOf(0)->transientKind(), 0);

    EXPECT_FALSE(manager.addDrawable(&a, PvGsTransientManager::kModeCount, 0, only));
    EXPECT_FALSE(manager.addDrawable(nullptr, 0, 0, only));
}

/// A mode's model is made for its first transient in a view, with the mode's kind, and let go when the mode's last
/// viewport empties, by erasing its drawables or its sub-modes.
TEST_F(TransientManager, AModeLetsGoOfItsModelWhenItEmpties)
{
    manager.addDrawable(&a, 4, 1);
    ASSERT_NE(manager.modelOf(4), nullptr);
    EXPECT_EQ(manager.modelOf(4)->transientKind(), 5);
    EXPECT_EQ(drawnBy(*first).size(), 1u);
    EXPECT_EQ(drawnBy(*second).size(), 1u);

    const std::int32_t firstOnly[] = {numberOf(*first)};
    manager.eraseDrawable(&a, firstOnly);
    EXPECT_TRUE(drawnBy(*first).empty());
    EXPECT_NE(manager.modelOf(4), nullptr) << "the second viewport still holds it";
    manager.eraseDrawable(&a);
    EXPECT_EQ(manager.modelOf(4), nullptr);

    manager.addDrawable(&a, 2, 3);
    manager.addDrawable(&b, 2, 3);
    manager.eraseSubMode(2, 3);
    EXPECT_EQ(manager.modelOf(2), nullptr);
    EXPECT_TRUE(drawnBy(*first).empty());
    EXPECT_TRUE(drawnBy(*second).empty());
}

/// A viewport that no view carries keeps the placement and makes no model.
TEST_F(TransientManager, AViewportWithoutAViewDrawsNothing)
{
    const std::int32_t nowhere[] = {99};
    EXPECT_TRUE(manager.addDrawable(&a, 1, 0, nowhere));
    EXPECT_EQ(manager.modelOf(1), nullptr);
    EXPECT_TRUE(drawnBy(*first).empty());
    manager.updateDrawable(&a, nowhere);
    std::int32_t subMode = 0;
    EXPECT_EQ(manager.findFreeSubMode(1, subMode, nowhere), Search::Replaced);
    EXPECT_EQ(subMode, 1);
}

/// A free sub-mode is kept; one taken in one viewport, the next taken in another, gives the one after.
TEST_F(TransientManager, FindFreeSubModeLooksAcrossTheViewports)
{
    std::int32_t subMode = 4;
    EXPECT_EQ(manager.findFreeSubMode(0, subMode), Search::Free);
    EXPECT_EQ(subMode, 4);

    const std::int32_t firstOnly[] = {numberOf(*first)};
    const std::int32_t secondOnly[] = {numberOf(*second)};
    manager.addDrawable(&a, 0, 4, firstOnly);
    manager.addDrawable(&b, 0, 5, secondOnly);
    EXPECT_EQ(manager.findFreeSubMode(0, subMode), Search::Replaced);
    EXPECT_EQ(subMode, 6);
    EXPECT_EQ(manager.findFreeSubMode(PvGsTransientManager::kModeCount, subMode), Search::Failed);
}

} // namespace
