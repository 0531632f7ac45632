/// Finds the stretches of parallel lines that lie inside a set of rings, one line after the other.
#pragma once

#include "kernel/geometry/polygons/PvGeRing.h"

#include <vector>

/// A line is known by its level: its signed distance from the origin, counted to the left of the direction.
/// Each line costs only as much as the edges that it crosses.
class PvGeRingSweep
{
public:
    struct Crossing {
        double position;  ///< Along the direction.
        std::size_t edge; ///< Counted through all rings; an edge has the number of the corner at which it starts.
    };

    /// `direction` is a unit vector. Rings with a coordinate that is not finite are left out.
    PvGeRingSweep(std::span<const PvGeRing> rings, const PvGeVector2d& direction, const PvGeTolerance& tol = {});

    /// The range of levels that the rings cover; 0 to 0 when there are none.
    double lowestLevel() const { return m_edges.empty() ? 0 : m_edges.front().low.y; }
    double highestLevel() const { return m_highestLevel; }

    /// In ascending order and in pairs: each pair bounds a stretch inside the rings by the even-odd rule. A line along
    /// an edge is inside when the area is on its left. The levels must be asked for in ascending order.
    std::span<const Crossing> crossingsAt(double level);

    const PvGeVector2d& direction() const { return m_direction; }

    PvGePoint2d pointAt(double level, double position) const
    {
        return PvGePoint2d::kOrigin + m_direction * position + m_direction.perpVector() * level;
    }

private:
    /// With positions for X and levels for Y.
    struct Edge {
        PvGePoint2d low, high;
        std::size_t number;
    };

    void addRing(const PvGeRing& ring, std::size_t firstNumber);

    PvGeVector2d m_direction;
    double m_tolerance;
    double m_highestLevel = 0;
    std::vector<Edge> m_edges; ///< By the level of their lower ends.
    std::size_t m_edgesReached = 0;
    std::vector<Edge> m_active;
    std::vector<Crossing> m_crossings;
};
