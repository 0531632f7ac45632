/// Rings whose areas are known.
#pragma once

#include "kernel/geometry/PvGeAngles.h"
#include "kernel/geometry/polygons/PvGeRing.h"

#include <cmath>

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

/// A zigzag of `count` corners, each edge across the whole of the ring's width (or height), one unit further along.
/// The edge that closes it crosses all the others.
inline PvGeRing zigzagRing(std::size_t count, bool upright)
{
    PvGeRing ring;
    for (std::size_t i = 0; i < count; ++i) {
        const PvGePoint2d corner(i % 2 == 0 ? 0 : 1000, static_cast<double>(i));
        ring.push_back(upright ? PvGePoint2d(corner.y, corner.x) : corner);
    }
    return ring;
}

/// The zigzag closed round its side, so that it crosses nowhere: a comb of teeth a unit apart.
inline PvGeRing combRing(std::size_t teeth, bool upright)
{
    PvGeRing ring = zigzagRing(2 * teeth, upright);
    for (const PvGePoint2d corner : {PvGePoint2d(-10, 2.0 * teeth), PvGePoint2d(-10, -1)})
        ring.push_back(upright ? PvGePoint2d(corner.y, corner.x) : corner);
    return ring;
}

/// A corridor a unit wide along a square spiral of `turns` turns whose walls are three units apart; every line
/// through its middle crosses two edges for each turn.
inline PvGeRing squareSpiralRing(std::size_t turns)
{
    const PvGeVector2d directions[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    const auto leftOf = [&](std::size_t side) { return directions[side % 4].perpVector(); };
    PvGeRing middle{{0, 0}};
    for (std::size_t side = 0; side < 4 * turns; ++side)
        middle.push_back(middle.back() + directions[side % 4] * (4.0 * static_cast<double>(side / 2 + 1)));
    PvGeRing left, right;
    for (std::size_t k = 0; k < middle.size(); ++k) {
        // At a corner the walls meet at the mitre, half a unit from the middle along each side's normal.
        const PvGeVector2d offset = k == 0                   ? leftOf(0)
                                    : k + 1 == middle.size() ? leftOf(k - 1)
                                                             : leftOf(k - 1) + leftOf(k);
        left.push_back(middle[k] + offset * 0.5);
        right.push_back(middle[k] - offset * 0.5);
    }
    left.insert(left.end(), right.rbegin(), right.rend());
    return left;
}

/// A star of `corners`, an odd number, a thousand from its middle to each corner, whose edges each cross all but
/// their neighbours: corners (corners - 3) / 2 times.
inline PvGeRing starRing(std::size_t corners)
{
    PvGeRing star;
    for (std::size_t i = 0; i < corners; ++i) {
        const double angle = kPvTwoPi * static_cast<double>(i * (corners - 1) / 2 % corners) / corners;
        star.push_back({1000 * std::cos(angle), 1000 * std::sin(angle)});
    }
    return star;
}

/// The corners of a star that crosses itself too often to be filled: 1,449 * 1,446 / 2 = 1,047,627 times, more than
/// the 524,288 that a fill may.
inline constexpr std::size_t kTooTangledStarCorners = 1449;

inline double perimeterOf(std::span<const PvGeRing> rings)
{
    double length = 0;
    for (const PvGeRing& ring : rings) {
        for (std::size_t i = 0; i < ring.size(); ++i)
            length += ring[i].distanceTo(ring[(i + 1) % ring.size()]);
    }
    return length;
}

/// A ring round (`radius`, `radius`) whose `count` corners lie by turns at the radius and at four fifths of it.
inline PvGeRing spikedRing(double radius, int count)
{
    PvGeRing ring;
    for (int i = 0; i < count; ++i) {
        const double angle = 2 * kPvPi * i / count, reach = i % 2 == 0 ? radius : 0.8 * radius;
        ring.push_back({radius + reach * std::cos(angle), radius + reach * std::sin(angle)});
    }
    return ring;
}
