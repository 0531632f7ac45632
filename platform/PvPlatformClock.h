/// The time of day and the local time zone.
#pragma once

#include <cstdint>

/// Universal time since the start of 1970.
std::int64_t pvMillisecondsSince1970();

/// The seconds by which local time, with daylight saving, is ahead of universal time at that moment.
std::int64_t pvLocalTimeOffset(std::int64_t secondsSince1970);

/// The seconds by which local standard time is ahead of universal time.
std::int64_t pvStandardTimeOffset();
