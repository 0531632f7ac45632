/// A date and time as drawings store it: a Julian day number and the milliseconds past midnight.
#pragma once

#include "kernel/runtime/PvString.h"

#include <compare>
#include <cstdint>

/// Also serves as a span of time. Day 0 is the empty time stamp. Setters throw OutOfRange.
class PvTimeStamp
{
public:
    static constexpr std::uint32_t kMsecPerDay = 86'400'000;

    struct Date {
        int month = 1;
        int day = 1;
        int year = 1990;

        bool operator==(const Date&) const = default;
    };

    constexpr PvTimeStamp() = default;

    /// Takes the two numbers of a file. Milliseconds beyond the day become its last one.
    constexpr PvTimeStamp(std::uint32_t julianDay, std::uint32_t msecPastMidnight)
        : m_julianDay(julianDay), m_msec(msecPastMidnight < kMsecPerDay ? msecPastMidnight : kMsecPerDay - 1)
    {}

    static PvTimeStamp localNow();
    static PvTimeStamp universalNow();

    /// Replaces the clock behind localNow and universalNow; null restores the system's.
    static void setLocalTimeProvider(PvTimeStamp (*provider)());

    constexpr std::uint32_t julianDay() const { return m_julianDay; }
    constexpr std::uint32_t msecPastMidnight() const { return m_msec; }
    void setRaw(std::uint32_t julianDay, std::uint32_t msecPastMidnight) { *this = {julianDay, msecPastMidnight}; }

    /// An empty time stamp reads as 1 January 1990, and one outside the years 1801 to 32767 as 1 January 1601.
    Date getDate() const;
    int month() const { return getDate().month; }
    int day() const { return getDate().day; }
    int year() const { return getDate().year; }

    /// 0 is Sunday.
    int dayOfWeek() const;

    /// Days that the month lacks run over into the next.
    void setDate(int month, int day, int year);

    int hour() const;
    int minute() const;
    int second() const;
    int millisecond() const;
    void setTime(int hour, int minute, int second, int millisecond);
    void setHour(int hour);
    void setMinute(int minute);

    /// The day number with the time as its fraction, as DXF files have it.
    double packedDate() const;

    /// Ignores a value that is no day number.
    void setPackedDate(double packed);

    void localToUniversal();
    void universalToLocal();

    /// Sets the universal time of a count of seconds since 1970.
    void setFromTimeT(std::int64_t seconds);

    /// The seconds since 1970, reading the fields as local standard time.
    std::int64_t toTimeT() const;

    /// Formats as the C function does, in English. A result of more than 255 characters gives the empty text.
    PvString strftime(PvStringView format) const;

    /// A date by a picture of day, month, year and era letters, as "d MMMM yyyy" or "M/d/yy", in English; text in
    /// single quotes stands as it is.
    PvString formatDatePicture(PvStringView picture) const;
    /// A time by a picture of hour, minute, second and AM/PM letters, as "h:mm tt" or "HH:mm:ss".
    PvString formatTimePicture(PvStringView picture) const;

    /// As in "Thu Jan 01 12:00:00 1970".
    PvString ctime() const;

    PvTimeStamp& operator+=(const PvTimeStamp& span);

    /// A difference below zero gives the empty time stamp.
    PvTimeStamp& operator-=(const PvTimeStamp& other);

    auto operator<=>(const PvTimeStamp&) const = default;

private:
    void setTotalMsec(std::int64_t total);
    std::int64_t totalMsec() const;
    void shiftDate(std::int64_t msec);
    void setTimePart(int value, std::uint32_t unit, int limit);

    std::uint32_t m_julianDay = 0;
    std::uint32_t m_msec = 0;
};
