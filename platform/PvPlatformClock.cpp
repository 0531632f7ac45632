#include "platform/PvPlatformClock.h"

#include <chrono>

#include <time.h>

std::int64_t pvMillisecondsSince1970()
{
    const auto elapsed = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

std::int64_t pvLocalTimeOffset(std::int64_t secondsSince1970)
{
    tzset();
    const time_t moment = secondsSince1970;
    tm fields{};
    return localtime_r(&moment, &fields) ? fields.tm_gmtoff : pvStandardTimeOffset();
}

std::int64_t pvStandardTimeOffset()
{
    tzset();
    return -timezone;
}
