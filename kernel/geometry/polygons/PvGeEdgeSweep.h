/// Pairs of edges of a chain of points that lie near enough across x to meet, found by a sweep from left to right.
#pragma once

#include "kernel/geometry/PvGePoint2d.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

/// Whether `meet(edge, other)` answers true for any two edges of the chain, edge i running from point i to point
/// i + 1. The edges are swept from left to right, each held only against those whose spans across x come within
/// `margin` of its own, so that a chain of many points is tested in about the time of sorting them; no other pair is
/// asked. An edge with an end that is not finite is held against none.
template <class Meet>
bool pvGeAnyEdgesMeet(std::span<const PvGePoint2d> chain, double margin, Meet&& meet)
{
    if (chain.size() < 2)
        return false;
    const std::size_t edges = chain.size() - 1;
    const auto leftOf = [&](std::size_t edge) { return std::min(chain[edge].x, chain[edge + 1].x); };
    const auto rightOf = [&](std::size_t edge) { return std::max(chain[edge].x, chain[edge + 1].x); };
    const auto isFinite = [&](std::size_t edge) {
        return std::isfinite(chain[edge].x) && std::isfinite(chain[edge].y) && std::isfinite(chain[edge + 1].x) &&
               std::isfinite(chain[edge + 1].y);
    };
    std::vector<std::size_t> order;
    order.reserve(edges);
    for (std::size_t edge = 0; edge < edges; ++edge) {
        if (isFinite(edge))
            order.push_back(edge);
    }
    std::ranges::sort(order, {}, leftOf);
    for (std::size_t at = 0; at < order.size(); ++at) {
        const std::size_t edge = order[at];
        const double reach = rightOf(edge) + margin;
        for (std::size_t next = at + 1; next < order.size() && leftOf(order[next]) <= reach; ++next) {
            if (meet(edge, order[next]))
                return true;
        }
    }
    return false;
}
