/// Rings whose areas are known.
#pragma once

#include "kernel/geometry/polygons/PvGeRing.h"

inline PvGeRing squareRing(double low, double high)
{
    return {{low, low}, {high, low}, {high, high}, {low, high}};
}

/// 3 by 3, less a notch of 1 by 2 from the top: area 7.
inline PvGeRing notchedRing()
{
    return {{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}};
}

/// Crosses itself at (1, 1): area 2.
inline PvGeRing bowTieRing()
{
    return {{0, 0}, {2, 2}, {2, 0}, {0, 2}};
}

inline double totalSignedArea(std::span<const PvGeRing> rings)
{
    double area = 0;
    for (const PvGeRing& ring : rings)
        area += pvgeSignedArea(ring);
    return area;
}
