/// The words in which the variable lists give their defaults.
#pragma once

#include "kernel/db/variables/PvDbVarType.h"
#include "kernel/geometry/PvGeAngles.h"

namespace PvDbVarDefaults {

/// In the metric column: as in the imperial one.
inline constexpr struct Same {
} same;

inline constexpr double pi = kPvPi;
inline constexpr PvDbUnits inches = PvDbUnits::Inches;
inline constexpr PvDbUnits millimeters = PvDbUnits::Millimeters;
inline constexpr PvCodePageIndex ansi1252 = PvCodePageIndex::Ansi1252;
inline constexpr PvLineWeight weightByLayer = PvLineWeight::ByLayer;
inline constexpr PvLineWeight weightByBlock = PvLineWeight::ByBlock;
inline constexpr const PvChar* versionGuid = u"{FAEB1C32-E019-11D5-929B-00C0DF256EC4}";

constexpr PvGePoint2d xy(double x, double y)
{
    return {x, y};
}

constexpr PvGePoint3d corner(double coordinate)
{
    return {coordinate, coordinate, coordinate};
}

constexpr PvGeVector3d axis(double x, double y)
{
    return {x, y, 0};
}

inline PvCmColor byLayer()
{
    return PvCmColor(PvCmColor::Method::ByLayer);
}

inline PvCmColor byBlock()
{
    return PvCmColor(PvCmColor::Method::ByBlock);
}

template <class T>
T choose(bool isMetric, T imperial, T metric)
{
    return isMetric ? metric : imperial;
}

template <class T>
T choose(bool, T both, Same)
{
    return both;
}

} // namespace PvDbVarDefaults
