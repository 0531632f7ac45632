#include "kernel/runtime/PvTimeStamp.h"

#include "kernel/runtime/PvError.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

constexpr std::uint32_t kDayOf1970 = 2440588;

} // namespace

TEST(PvTimeStamp, AgreesWithTheStandardCalendar)
{
    for (int offset = -61000; offset < 160000; offset += 13) {
        const std::chrono::sys_days days{std::chrono::days(offset)};
        const std::chrono::year_month_day civil(days);
        const PvTimeStamp::Date date{int(unsigned(civil.month())), int(unsigned(civil.day())), int(civil.year())};
        PvTimeStamp stamp;
        stamp.setDate(date.month, date.day, date.year);
        ASSERT_EQ(stamp.julianDay(), kDayOf1970 + offset);
        ASSERT_EQ(stamp.getDate(), date);
        ASSERT_EQ(stamp.dayOfWeek(), int(std::chrono::weekday(days).c_encoding()));
    }
}

TEST(PvTimeStamp, AbsurdValuesStayHarmless)
{
    EXPECT_EQ(PvTimeStamp().year(), 1990);
    EXPECT_EQ(PvTimeStamp(1, 0).year(), 1601);
    EXPECT_EQ(PvTimeStamp(UINT32_MAX, 0).year(), 1601);
    EXPECT_EQ(PvTimeStamp(1, UINT32_MAX).msecPastMidnight(), 86399999u);

    PvTimeStamp stamp(kDayOf1970, 0);
    for (const double packed : {-1.0, 1e300, std::nan("")})
        stamp.setPackedDate(packed);
    EXPECT_THROW(stamp.setDate(13, 1, 2000), PvError);
    EXPECT_THROW(stamp.setTime(23, 75, 0, 0), PvError);
    EXPECT_EQ(stamp, PvTimeStamp(kDayOf1970, 23 * 3600000));
}

TEST(PvTimeStamp, ArithmeticCarriesAcrossMidnight)
{
    PvTimeStamp stamp;
    stamp.setPackedDate(kDayOf1970 + 0.999999999);
    EXPECT_EQ(stamp, PvTimeStamp(kDayOf1970 + 1, 0));
    EXPECT_EQ(stamp -= PvTimeStamp(0, 1), PvTimeStamp(kDayOf1970, 86399999));
    EXPECT_EQ(stamp += PvTimeStamp(1, 2), PvTimeStamp(kDayOf1970 + 2, 1));
    stamp.setFromTimeT(-43200);
    EXPECT_EQ(stamp.packedDate(), kDayOf1970 - 0.5);
}

TEST(PvTimeStamp, FormatsInEnglish)
{
    PvTimeStamp stamp;
    stamp.setDate(3, 4, 2013);
    stamp.setTime(15, 0, 9, 0);
    EXPECT_EQ(stamp.strftime(u"%Y年%m-%#d %#M %I%p 100%%%"), u"2013年03-4 0 03PM 100%");
    EXPECT_EQ(stamp.strftime(u"%c|%#x"), u"03/04/13 15:00:09|Monday, March 04, 2013");
}

TEST(PvTimeStamp, UniversalTimeIsTheSystemClocks)
{
    PvTimeStamp expected;
    expected.setFromTimeT(std::time(nullptr));
    EXPECT_NEAR(PvTimeStamp::universalNow().packedDate(), expected.packedDate(), 60.0 / 86400);
}
