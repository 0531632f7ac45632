#include "kernel/gi/text/PvGiTextExtentsCache.h"

#include "kernel/gi/PvGiTextStyle.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

TEST(PvGiTextExtentsCache, AnswersOnlyForTheSameTextInTheSameStyle)
{
    pvGiTextExtentsCacheRelease();
    const PvGiTextStyle style;
    pvGiTextExtentsCacheStore({style, u"abc"}, {.endPosition = {3, 0, 0}});
    EXPECT_EQ(pvGiTextExtentsCacheLookup({PvGiTextStyle(style), u"abc"}).value().endPosition.x, 3);
    EXPECT_FALSE(pvGiTextExtentsCacheLookup({style, u"ab"}));
    EXPECT_FALSE(pvGiTextExtentsCacheLookup({style, u"abc", PvGiTextFlag::Raw}));

    const std::function<void(PvGiTextStyle&)> changes[] = {
        [](PvGiTextStyle& s) { s.setTextSize(7); },
        [](PvGiTextStyle& s) { s.setObliquingAngle(0.1); },
        [](PvGiTextStyle& s) { s.setVertical(true); },
        [](PvGiTextStyle& s) { s.setFileName(u"other.shx"); },
        [](PvGiTextStyle& s) { s.setBigFontFileName(u"big.shx"); },
    };
    for (const auto& change : changes) {
        PvGiTextStyle other = style;
        change(other);
        EXPECT_FALSE(pvGiTextExtentsCacheLookup({other, u"abc"}));
    }
    // The style of the last lookup, changed where it stands, is another style.
    PvGiTextStyle changing = style;
    ASSERT_TRUE(pvGiTextExtentsCacheLookup({changing, u"abc"}));
    for (const auto& change : changes) {
        change(changing);
        EXPECT_FALSE(pvGiTextExtentsCacheLookup({changing, u"abc"}));
    }
    // Two styles in turn each answer with their own.
    pvGiTextExtentsCacheStore({changing, u"abc"}, {.endPosition = {5, 0, 0}});
    for (const double expected : {3.0, 5.0, 3.0, 5.0}) {
        const PvGiTextStyle& asked = expected == 3.0 ? style : changing;
        EXPECT_EQ(pvGiTextExtentsCacheLookup({asked, u"abc"}).value().endPosition.x, expected);
    }

    std::thread(pvGiTextExtentsCacheRelease).join();
    EXPECT_FALSE(pvGiTextExtentsCacheLookup({style, u"abc"}));
}

TEST(PvGiTextExtentsCache, ForgetsWhatHasGoneUnusedTheLongest)
{
    pvGiTextExtentsCacheRelease();
    const PvGiTextStyle style;
    for (int i = 0; i < static_cast<int>(kPvGiTextExtentsCacheCapacity); ++i)
        pvGiTextExtentsCacheStore({style, pvFormat(u"%d", i)}, {});
    EXPECT_TRUE(pvGiTextExtentsCacheLookup({style, u"0"}));
    pvGiTextExtentsCacheStore({style, u"one more"}, {});
    EXPECT_TRUE(pvGiTextExtentsCacheLookup({style, u"0"}));
    EXPECT_FALSE(pvGiTextExtentsCacheLookup({style, u"1"}));
    EXPECT_TRUE(pvGiTextExtentsCacheLookup({style, u"2"}));
}

} // namespace
