/// The names that every drawing has, and the rules for all others.
#pragma once

#include "kernel/db/PvDbObjectId.h"
#include "kernel/runtime/DwgVersion.h"

namespace PvDbSymbolName {
inline constexpr PvStringView kModelSpace = u"*Model_Space";
inline constexpr PvStringView kPaperSpace = u"*Paper_Space";
inline constexpr PvStringView kLayerZero = u"0";
inline constexpr PvStringView kDefpoints = u"Defpoints";
inline constexpr PvStringView kByBlock = u"ByBlock";
inline constexpr PvStringView kByLayer = u"ByLayer";
inline constexpr PvStringView kContinuous = u"Continuous";
inline constexpr PvStringView kStandard = u"Standard";
inline constexpr PvStringView kMetricDimStyle = u"ISO-25";
inline constexpr PvStringView kAcadApp = u"ACAD";

constexpr PvStringView modelSpace(DwgVersion version)
{
    return version <= DwgVersion::R12 ? u"$MODEL_SPACE" : kModelSpace;
}

constexpr PvStringView paperSpace(DwgVersion version)
{
    return version <= DwgVersion::R12 ? u"$PAPER_SPACE" : kPaperSpace;
}
} // namespace PvDbSymbolName

/// The position of the first character that the name of a record cannot have, or -1. It may start with "*".
int pvDbFindInvalidSymbolChar(PvStringView name, bool allowBar);
/// For the names of styles, which cannot be empty or start with "*": Ok or InvalidInput.
PvResult pvDbCheckName(PvStringView name, bool allowBar);

/// The names that a repair gives to what has no usable one.
PvString pvDbAuditGeneratedName(PvDbObjectId id);
PvString pvDbAuditGeneratedIndexName(int index);
