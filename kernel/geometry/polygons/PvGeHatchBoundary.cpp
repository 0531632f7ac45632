#include "kernel/geometry/polygons/PvGeHatchBoundary.h"

#include "kernel/geometry/polygons/PvGeRingNesting.h"

#include <algorithm>
#include <list>

namespace {

/// The points of edges that follow on from each other.
using Chain = std::vector<PvGePoint2d>;

bool boundsArea(const PvGeHatchLoop& loop)
{
    using enum PvHatchLoopType;
    return !loop.type.has(kDuplicate) && !(loop.type.has(kTextbox) && loop.type.has(kTextIsland));
}

std::list<Chain> chainsOf(std::span<const PvGeEdge2d> edges, const PvGeTolerance& tol)
{
    std::list<Chain> chains;
    for (const PvGeEdge2d& edge : edges) {
        if (!edge.start.isFinite() || !edge.end.isFinite())
            continue;
        if (chains.empty() || !chains.back().back().isEqualTo(edge.start, tol))
            chains.push_back({edge.start});
        chains.back().push_back(edge.end);
    }
    return chains;
}

/// Moves to the end of the ring the chain that has an end nearest to it. False when the ring's own start is nearer.
bool extendByNearest(PvGeRing& ring, std::list<Chain>& chains)
{
    // Looking only so far ahead keeps a loop with a gap after every edge linear.
    constexpr int kLookAhead = 1024;

    const PvGePoint2d tip = ring.back();
    double least = (ring.front() - tip).lengthSqrd();
    auto nearest = chains.end();
    bool backwards = false;
    auto chain = chains.begin();
    for (int seen = 0; chain != chains.end() && seen < kLookAhead && least > 0; ++chain, ++seen) {
        const double toFront = (chain->front() - tip).lengthSqrd(), toBack = (chain->back() - tip).lengthSqrd();
        if (std::min(toFront, toBack) < least) {
            least = std::min(toFront, toBack);
            nearest = chain;
            backwards = toBack < toFront;
        }
    }
    if (nearest == chains.end())
        return false;

    if (backwards)
        std::reverse(nearest->begin(), nearest->end());
    ring.insert(ring.end(), nearest->begin() + (nearest->front() == tip ? 1 : 0), nearest->end());
    chains.erase(nearest);
    return true;
}

void appendRings(const PvGeHatchLoop& loop, const PvGeTolerance& tol, PvArray<PvGeRing>& rings)
{
    std::list<Chain> chains = chainsOf(loop.edges, tol);
    while (!chains.empty()) {
        PvGeRing ring(chains.front().begin(), chains.front().end());
        chains.pop_front();
        while (extendByNearest(ring, chains)) {
        }
        if (ring.back().isEqualTo(ring.front(), tol))
            ring.pop_back();
        if (ring.size() >= 3)
            rings.push_back(std::move(ring));
    }
}

} // namespace

PvArray<PvGeRing> pvgeHatchRings(std::span<const PvGeHatchLoop> loops, PvHatchStyle style, const PvGeTolerance& tol)
{
    PvArray<PvGeRing> rings;
    for (const PvGeHatchLoop& loop : loops) {
        if (boundsArea(loop))
            appendRings(loop, tol, rings);
    }
    if (style != PvHatchStyle::kOuter && style != PvHatchStyle::kIgnore)
        return rings;

    // The nesting is measured, because not every writer sets the kExternal and kOutermost flags.
    const int deepest = style == PvHatchStyle::kOuter ? 1 : 0;
    const PvArray<PvGeRingNesting> nesting = pvgeNestRings(rings, tol);
    PvArray<PvGeRing> kept;
    for (std::size_t i = 0; i < rings.size(); ++i) {
        if (nesting[i].depth <= deepest)
            kept.push_back(std::move(rings[i]));
    }
    return kept;
}
