#include "kernel/runtime/PvTimeStamp.h"

#include "kernel/runtime/PvError.h"
#include "platform/PvPlatformClock.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <iomanip>
#include <optional>
#include <sstream>

namespace {

constexpr std::uint32_t kMsecPerSecond = 1000;
constexpr std::uint32_t kMsecPerMinute = 60 * kMsecPerSecond;
constexpr std::uint32_t kMsecPerHour = 60 * kMsecPerMinute;
constexpr std::int64_t kMsecUpTo1970 = std::int64_t{2440588} * PvTimeStamp::kMsecPerDay;
constexpr std::int64_t kMaxTotalMsec = (std::int64_t{UINT32_MAX} + 1) * PvTimeStamp::kMsecPerDay - 1;

constexpr int kFirstYear = 1801;
constexpr int kLastYear = 32767;
constexpr PvTimeStamp::Date kDateOutOfRange{1, 1, 1601};
constexpr std::size_t kLongestFormattedText = 255;

std::atomic<PvTimeStamp (*)()> g_localTimeProvider = nullptr;

/// As on Windows, whose drawings these are, every date is shifted by the offset that is in force today.
std::int64_t localOffsetMsec()
{
    return pvLocalTimeOffset(pvMillisecondsSince1970() / kMsecPerSecond) * kMsecPerSecond;
}

std::tm brokenDown(const PvTimeStamp& stamp)
{
    const PvTimeStamp::Date date = stamp.getDate();
    return {.tm_sec = stamp.second(),
            .tm_min = stamp.minute(),
            .tm_hour = stamp.hour(),
            .tm_mday = date.day,
            .tm_mon = date.month - 1,
            .tm_year = date.year - 1900,
            .tm_wday = stamp.dayOfWeek()};
}

/// One conversion of strftime. In drawings, "#" asks for the long form of a date and for numbers without zeros.
PvString convert(const std::tm& time, PvChar letter, bool isAlternate)
{
    if (letter > u'z' || letter == 0)
        return {};
    std::string format{'%', static_cast<char>(letter)};
    if (letter == u'c')
        format = isAlternate ? "%A, %B %d, %Y %X" : "%x %X";
    else if (letter == u'x' && isAlternate)
        format = "%A, %B %d, %Y";

    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    stream << std::put_time(&time, format.c_str());
    std::string text = stream.str();
    if (isAlternate && !text.empty() && text.find_first_not_of("0123456789") == std::string::npos)
        text.erase(0, std::min(text.find_first_not_of('0'), text.size() - 1));
    return PvString::fromUtf8(text);
}

constexpr const char16_t* kDayNames[] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                         u"Thursday", u"Friday", u"Saturday"};
constexpr const char16_t* kMonthNames[] = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                                           u"July",    u"August",   u"September", u"October", u"November", u"December"};
/// Names cut to this many letters in the short forms.
constexpr std::size_t kShortName = 3;

PvString twoDigits(int number, std::size_t letters)
{
    return letters >= 2 ? pvFormat(u"%02d", number) : pvFormat(u"%d", number);
}

PvString nameOf(PvStringView name, std::size_t letters)
{
    return PvString(letters >= 4 ? name : name.substr(0, kShortName));
}

/// One run of a picture's letter: a part of the date or of the time, or nothing when the letter is not one of them.
std::optional<PvString> pictureField(const PvTimeStamp& time, char16_t letter, std::size_t letters, bool isDate)
{
    constexpr int kHalfDay = 12;
    if (isDate) {
        const PvTimeStamp::Date date = time.getDate();
        switch (letter) {
        case u'd': return letters >= 3 ? nameOf(kDayNames[time.dayOfWeek()], letters) : twoDigits(date.day, letters);
        case u'M': return letters >= 3 ? nameOf(kMonthNames[date.month - 1], letters) : twoDigits(date.month, letters);
        case u'y': {
            constexpr int kCentury = 100;
            return letters >= 3 ? pvFormat(u"%d", date.year) : twoDigits(date.year % kCentury, letters);
        }
        case u'g': return PvString(u"A.D.");
        default: return std::nullopt;
        }
    }
    switch (letter) {
    case u'h': {
        const int hour = time.hour() % kHalfDay;
        return twoDigits(hour == 0 ? kHalfDay : hour, letters);
    }
    case u'H': return twoDigits(time.hour(), letters);
    case u'm': return twoDigits(time.minute(), letters);
    case u's': return twoDigits(time.second(), letters);
    case u't': {
        const PvStringView marker = time.hour() < kHalfDay ? u"AM" : u"PM";
        return PvString(letters >= 2 ? marker : marker.substr(0, 1));
    }
    default: return std::nullopt;
    }
}

PvString formatPicture(const PvTimeStamp& time, PvStringView picture, bool isDate)
{
    PvString text;
    for (std::size_t i = 0; i < picture.size();) {
        const char16_t c = picture[i];
        if (c == u'\'') {
            // Quoted text, in which two quotes stand for one.
            for (++i; i < picture.size(); ++i) {
                if (picture[i] != u'\'')
                    text += picture[i];
                else if (i + 1 < picture.size() && picture[i + 1] == u'\'')
                    text += picture[++i];
                else
                    break;
            }
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < picture.size() && picture[end] == c)
            ++end;
        if (const std::optional<PvString> field = pictureField(time, c, end - i, isDate))
            text += *field;
        else
            text += PvString(picture.substr(i, end - i));
        i = end;
    }
    return text;
}

} // namespace

PvString PvTimeStamp::formatDatePicture(PvStringView picture) const
{
    return formatPicture(*this, picture, true);
}

PvString PvTimeStamp::formatTimePicture(PvStringView picture) const
{
    return formatPicture(*this, picture, false);
}

PvTimeStamp PvTimeStamp::localNow()
{
    if (const auto provider = g_localTimeProvider.load())
        return provider();
    PvTimeStamp now;
    now.setTotalMsec(kMsecUpTo1970 + pvMillisecondsSince1970());
    now.universalToLocal();
    return now;
}

PvTimeStamp PvTimeStamp::universalNow()
{
    PvTimeStamp now = localNow();
    now.localToUniversal();
    return now;
}

void PvTimeStamp::setLocalTimeProvider(PvTimeStamp (*provider)())
{
    g_localTimeProvider = provider;
}

// This and setDate are Fliegel and Van Flandern's formulas.
PvTimeStamp::Date PvTimeStamp::getDate() const
{
    if (m_julianDay == 0)
        return {};
    std::int64_t days = std::int64_t{m_julianDay} + 68569;
    const std::int64_t centuries = 4 * days / 146097;
    days -= (146097 * centuries + 3) / 4;
    const std::int64_t years = 4000 * (days + 1) / 1461001;
    days += 31 - 1461 * years / 4;
    const std::int64_t months = 80 * days / 2447;
    const std::int64_t carry = months / 11;

    const std::int64_t year = 100 * (centuries - 49) + years + carry;
    if (year < kFirstYear || year > kLastYear)
        return kDateOutOfRange;
    return {static_cast<int>(months + 2 - 12 * carry), static_cast<int>(days - 2447 * months / 80),
            static_cast<int>(year)};
}

void PvTimeStamp::setDate(int month, int day, int year)
{
    if (month < 1 || month > 12 || day < 1 || day > 31 || year < 1 || year > kLastYear)
        throw PvError(PvResult::OutOfRange);
    const int fromMarch = month - 14;
    const int marchYear = year + fromMarch / 12;
    m_julianDay = (367 * (fromMarch % 12) + 4404) / 12 + 1461 * (marchYear + 4800) / 4 + day -
                  3 * ((marchYear + 4900) / 100) / 4 - 32075;
}

int PvTimeStamp::dayOfWeek() const
{
    return static_cast<int>((std::int64_t{m_julianDay} + 1) % 7);
}

int PvTimeStamp::hour() const
{
    return static_cast<int>(m_msec / kMsecPerHour);
}

int PvTimeStamp::minute() const
{
    return static_cast<int>(m_msec / kMsecPerMinute % 60);
}

int PvTimeStamp::second() const
{
    return static_cast<int>(m_msec / kMsecPerSecond % 60);
}

int PvTimeStamp::millisecond() const
{
    return static_cast<int>(m_msec % kMsecPerSecond);
}

void PvTimeStamp::setTime(int hour, int minute, int second, int millisecond)
{
    setHour(hour);
    setMinute(minute);
    setTimePart(second, kMsecPerSecond, 60);
    setTimePart(millisecond, 1, kMsecPerSecond);
}

void PvTimeStamp::setHour(int hour)
{
    setTimePart(hour, kMsecPerHour, 24);
}

void PvTimeStamp::setMinute(int minute)
{
    setTimePart(minute, kMsecPerMinute, 60);
}

void PvTimeStamp::setTimePart(int value, std::uint32_t unit, int limit)
{
    if (value < 0 || value >= limit)
        throw PvError(PvResult::OutOfRange);
    m_msec += (value - m_msec / unit % limit) * unit;
}

double PvTimeStamp::packedDate() const
{
    return m_julianDay + static_cast<double>(m_msec) / kMsecPerDay;
}

void PvTimeStamp::setPackedDate(double packed)
{
    if (!(packed >= 0 && packed <= UINT32_MAX))
        return;
    const auto day = static_cast<std::int64_t>(packed);
    setTotalMsec(day * kMsecPerDay + std::llround((packed - static_cast<double>(day)) * kMsecPerDay));
}

void PvTimeStamp::localToUniversal()
{
    shiftDate(-localOffsetMsec());
}

void PvTimeStamp::universalToLocal()
{
    shiftDate(localOffsetMsec());
}

/// Shifts the date as it reads, which for an empty or absurd time stamp is not the day that it holds.
void PvTimeStamp::shiftDate(std::int64_t msec)
{
    const Date date = getDate();
    setDate(date.month, date.day, date.year);
    setTotalMsec(totalMsec() + msec);
}

void PvTimeStamp::setFromTimeT(std::int64_t seconds)
{
    constexpr std::int64_t limit = kMaxTotalMsec / kMsecPerSecond;
    setTotalMsec(kMsecUpTo1970 + std::clamp(seconds, -limit, limit) * kMsecPerSecond);
}

std::int64_t PvTimeStamp::toTimeT() const
{
    PvTimeStamp universal = *this;
    universal.shiftDate(-pvStandardTimeOffset() * kMsecPerSecond);
    return universal.totalMsec() / kMsecPerSecond - kMsecUpTo1970 / kMsecPerSecond;
}

PvString PvTimeStamp::strftime(PvStringView format) const
{
    const std::tm time = brokenDown(*this);
    PvString text;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != u'%') {
            text += format[i];
            continue;
        }
        const bool isAlternate = format.substr(i).starts_with(u"%#");
        i += isAlternate ? 2 : 1;
        if (i < format.size())
            text += convert(time, format[i], isAlternate);
    }
    return text.size() <= kLongestFormattedText ? text : PvString();
}

PvString PvTimeStamp::ctime() const
{
    const std::int64_t seconds = toTimeT();
    PvTimeStamp local;
    local.setFromTimeT(seconds + pvLocalTimeOffset(seconds));
    return local.strftime(u"%a %b %d %H:%M:%S %Y");
}

PvTimeStamp& PvTimeStamp::operator+=(const PvTimeStamp& span)
{
    setTotalMsec(totalMsec() + span.totalMsec());
    return *this;
}

PvTimeStamp& PvTimeStamp::operator-=(const PvTimeStamp& other)
{
    setTotalMsec(totalMsec() - other.totalMsec());
    return *this;
}

std::int64_t PvTimeStamp::totalMsec() const
{
    return std::int64_t{m_julianDay} * kMsecPerDay + m_msec;
}

void PvTimeStamp::setTotalMsec(std::int64_t total)
{
    total = std::clamp<std::int64_t>(total, 0, kMaxTotalMsec);
    m_julianDay = static_cast<std::uint32_t>(total / kMsecPerDay);
    m_msec = static_cast<std::uint32_t>(total % kMsecPerDay);
}
