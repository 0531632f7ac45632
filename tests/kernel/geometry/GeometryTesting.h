/// Readable failures for geometric values, and a way to see what an operation reports.
#pragma once

#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/runtime/PvError.h"

#include <ostream>

inline void PrintTo(const PvGePoint2d& p, std::ostream* out)
{
    *out << '(' << p.x << ", " << p.y << ')';
}
inline void PrintTo(const PvGeVector2d& v, std::ostream* out)
{
    PrintTo(PvGePoint2d() + v, out);
}
inline void PrintTo(const PvGePoint3d& p, std::ostream* out)
{
    *out << '(' << p.x << ", " << p.y << ", " << p.z << ')';
}
inline void PrintTo(const PvGeVector3d& v, std::ostream* out)
{
    PrintTo(PvGePoint3d() + v, out);
}

/// The code of the error that the action throws; Ok when it throws none.
template <class Action>
PvResult geometryErrorOf(Action action)
{
    try {
        (void)action();
    } catch (const PvError& error) {
        return error.code();
    }
    return PvResult::Ok;
}
