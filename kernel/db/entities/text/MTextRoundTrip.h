/// The names and groups of the round-trip data in which a multiline text keeps, for older versions, what their
/// records cannot hold: sections of its "ACAD" extended data, and extended records of its contents.
#pragma once

#include "kernel/runtime/PvString.h"

namespace mtext_round_trip {

constexpr PvStringView kApplication = u"ACAD";

// The extended-data groups of the sections: markers, and each value after a 1070 with its DXF group.
constexpr int kMarker = 1000;
constexpr int kHandle = 1005;
constexpr int kReal = 1040;
constexpr int kInteger16 = 1070;
constexpr int kInteger32 = 1071;

// The extended records that keep the contents that an older version could not show.
constexpr PvStringView kStrikeThroughRecord = u"ACAD_MTEXT_2013_RT";
constexpr PvStringView kStrikeLinesRecord = u"ACAD_MTEXT_STRIKE_RT";
constexpr PvStringView kPreviousContentsRecord = u"ACAD_MTEXT_2008_RT";
constexpr PvStringView kFormattedContentsRecord = u"ACAD_MTEXT_RT";

} // namespace mtext_round_trip
