#include "kernel/geometry/polygons/PvGeRingSweep.h"

#include <algorithm>

PvGeRingSweep::PvGeRingSweep(std::span<const PvGeRing> rings, const PvGeVector2d& direction, const PvGeTolerance& tol)
    : m_direction(direction), m_tolerance(tol.equalPoint)
{
    std::size_t firstNumber = 0;
    for (const PvGeRing& ring : rings) {
        addRing(ring, firstNumber);
        firstNumber += ring.size();
    }
    std::sort(m_edges.begin(), m_edges.end(), [](const Edge& a, const Edge& b) { return a.low.y < b.low.y; });
    m_highestLevel = lowestLevel();
    for (const Edge& edge : m_edges)
        m_highestLevel = std::max(m_highestLevel, edge.high.y);
}

void PvGeRingSweep::addRing(const PvGeRing& ring, std::size_t firstNumber)
{
    // Beyond this, the difference of two coordinates could overflow.
    constexpr double kLargest = 1e300;

    std::vector<PvGePoint2d> turned;
    turned.reserve(ring.size());
    for (const PvGePoint2d& corner : ring) {
        turned.emplace_back(m_direction.dotProduct(corner.asVector()), m_direction.crossProduct(corner.asVector()));
        if (!pvIsZero(turned.back().x, kLargest) || !pvIsZero(turned.back().y, kLargest))
            return;
    }
    for (std::size_t i = 0; i < turned.size(); ++i) {
        const PvGePoint2d &start = turned[i], &end = turned[(i + 1) % turned.size()];
        if (start.y < end.y)
            m_edges.push_back({start, end, firstNumber + i});
        else if (start.y > end.y)
            m_edges.push_back({end, start, firstNumber + i});
    }
}

std::span<const PvGeRingSweep::Crossing> PvGeRingSweep::crossingsAt(double level)
{
    // Each corner is either above the line or not, which keeps the count even. Pattern lines often run through corners
    // and along edges; the tolerance keeps rounding from deciding those.
    const double threshold = level + m_tolerance;
    for (; m_edgesReached < m_edges.size() && m_edges[m_edgesReached].low.y <= threshold; ++m_edgesReached)
        m_active.push_back(m_edges[m_edgesReached]);
    std::erase_if(m_active, [threshold](const Edge& edge) { return !(edge.high.y > threshold); });

    m_crossings.clear();
    for (const Edge& edge : m_active) {
        const double fraction = std::max(0.0, (level - edge.low.y) / (edge.high.y - edge.low.y));
        m_crossings.push_back({edge.low.x + (edge.high.x - edge.low.x) * fraction, edge.number});
    }
    std::sort(m_crossings.begin(), m_crossings.end(),
              [](const Crossing& a, const Crossing& b) { return a.position < b.position; });
    return m_crossings;
}
