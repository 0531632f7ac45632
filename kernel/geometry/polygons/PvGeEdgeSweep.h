/// Pairs of edges of a chain of points that lie next to each other, found by a sweep from left to right.
#pragma once

#include "kernel/geometry/PvGePoint2d.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <set>
#include <span>
#include <tuple>
#include <vector>

/// What a sweep asks two edges: whether they cross, or also whether they touch.
struct PvGeEdgeMeeting {
    /// Edges that end where the chain is closed, which repeats its first point last, are neighbours too.
    bool isClosed = false;
    /// Edges that only touch meet as well: those whose ends lie on one point are asked too. Without it, edges that lie
    /// along one another do not meet.
    bool touches = false;
    /// How far apart across x two edges that meet may lie.
    double margin = 0;
};

/// Whether `meet(edge, other)` answers true for two edges of the chain that are not neighbours, edge i running from
/// point i to point i + 1, where `meet` tells whether two edges cross, or touch, as `meeting` says. Edges that follow
/// each other are neighbours. The edges are swept from left to right, those that the sweep line crosses held in order
/// across y, and each is asked of the nearest edges on either side of it in that order that are not its neighbours,
/// and of those level with it: where two edges meet, the leftmost meeting is between edges that come so near each
/// other before the sweep passes it. An upright edge is asked of the edges held across its span. A chain of many points
/// is so tested in about the time of sorting them, however many of its edges span one another across x, as the teeth
/// of a comb do. An edge with an end that is not finite is held against none.
template <class Meet>
bool pvGeAnyEdgesMeet(std::span<const PvGePoint2d> chain, const PvGeEdgeMeeting& meeting, Meet&& meet)
{
    if (chain.size() < 3)
        return false;
    const std::size_t edges = chain.size() - 1;
    const double margin = meeting.margin;
    const auto areNeighbours = [&](std::size_t a, std::size_t b) {
        const std::size_t low = std::min(a, b), high = std::max(a, b);
        return high - low <= 1 || (meeting.isClosed && low == 0 && high == edges - 1);
    };
    const auto isFinite = [&](std::size_t edge) {
        return std::isfinite(chain[edge].x) && std::isfinite(chain[edge].y) && std::isfinite(chain[edge + 1].x) &&
               std::isfinite(chain[edge + 1].y);
    };
    // Each edge from its left end to its right.
    const auto isLeftFirst = [&](std::size_t edge) {
        const PvGePoint2d &a = chain[edge], &b = chain[edge + 1];
        return a.x < b.x || (a.x == b.x && a.y <= b.y);
    };
    const auto leftEnd = [&](std::size_t edge) { return isLeftFirst(edge) ? chain[edge] : chain[edge + 1]; };
    const auto rightEnd = [&](std::size_t edge) { return isLeftFirst(edge) ? chain[edge + 1] : chain[edge]; };
    const auto isUpright = [&](std::size_t edge) { return chain[edge].x == chain[edge + 1].x; };

    // Edges whose ends lie on one point touch there, which the sweep does not ask of edges that end and begin at one
    // x: of those, one leaves before the other comes, so that the order across y holds only edges that go on.
    if (meeting.touches) {
        std::vector<std::tuple<double, double, std::size_t>> ends;
        ends.reserve(2 * edges);
        for (std::size_t edge = 0; edge < edges; ++edge) {
            if (isFinite(edge)) {
                ends.emplace_back(chain[edge].x, chain[edge].y, edge);
                ends.emplace_back(chain[edge + 1].x, chain[edge + 1].y, edge);
            }
        }
        std::ranges::sort(ends);
        for (std::size_t first = 0; first < ends.size();) {
            std::size_t last = first + 1;
            const auto samePoint = [&](std::size_t at) {
                return std::get<0>(ends[at]) == std::get<0>(ends[first]) &&
                       std::get<1>(ends[at]) == std::get<1>(ends[first]);
            };
            while (last < ends.size() && samePoint(last))
                ++last;
            for (std::size_t a = first; a < last; ++a) {
                for (std::size_t b = a + 1; b < last; ++b) {
                    const std::size_t one = std::get<2>(ends[a]), other = std::get<2>(ends[b]);
                    if (!areNeighbours(one, other) && meet(one, other))
                        return true;
                }
            }
            first = last;
        }
    }

    // At one x, upright edges are held against the edges held there, then edges leave, then edges come, then upright
    // edges are held against those as well. An upright edge lies at one x alone, and is never held itself. Where only
    // edges that cross meet, and none is widened by a margin, an edge that ends at an upright edge's x meets the line
    // there at its end alone, and so crosses no upright edge: those are held against the edges that pass through
    // their x, between those that leave and those that come, which spares asking every edge that ends on a line
    // along which an outline is folded of every stroke that spans it.
    enum class Step { kUprightBefore, kLeaves, kUprightThrough, kComes, kUprightAfter };
    const bool crossesOnly = !meeting.touches && margin == 0;
    struct Event {
        double x;
        Step step;
        double y;
        std::size_t edge;
    };
    std::vector<Event> events;
    events.reserve(2 * edges);
    for (std::size_t edge = 0; edge < edges; ++edge) {
        if (!isFinite(edge))
            continue;
        if (isUpright(edge)) {
            if (crossesOnly) {
                events.push_back({chain[edge].x, Step::kUprightThrough, leftEnd(edge).y, edge});
            } else {
                events.push_back({chain[edge].x, Step::kUprightBefore, leftEnd(edge).y, edge});
                events.push_back({chain[edge].x, Step::kUprightAfter, leftEnd(edge).y, edge});
            }
            continue;
        }
        events.push_back({leftEnd(edge).x - margin, Step::kComes, 0, edge});
        events.push_back({rightEnd(edge).x + margin, Step::kLeaves, 0, edge});
    }
    std::ranges::sort(events, [](const Event& a, const Event& b) {
        return std::tie(a.x, a.step, a.y, a.edge) < std::tie(b.x, b.step, b.y, b.edge);
    });

    // Across y where the sweep stands, held at the nearer end outside the edge's span. Edges level there are told
    // apart by where they run to the right, then by their numbers. A number past the edges' stands for a point at
    // `probeY`, below the edges through it, by which the order is searched.
    double sweepX = 0;
    const std::size_t probe = edges;
    double probeY = 0;
    const auto yAt = [&](std::size_t edge) {
        if (edge == probe)
            return probeY;
        const PvGePoint2d left = leftEnd(edge), right = rightEnd(edge);
        if (sweepX <= left.x)
            return left.y;
        if (sweepX >= right.x)
            return right.y;
        return left.y + (right.y - left.y) * ((sweepX - left.x) / (right.x - left.x));
    };
    const auto rise = [&](std::size_t edge) {
        if (edge == probe)
            return -std::numeric_limits<double>::infinity();
        const PvGePoint2d left = leftEnd(edge), right = rightEnd(edge);
        return (right.y - left.y) / (right.x - left.x);
    };
    const auto below = [&](std::size_t a, std::size_t b) {
        if (a == b)
            return false;
        const double ya = yAt(a), yb = yAt(b);
        if (ya != yb)
            return ya < yb;
        const double ra = rise(a), rb = rise(b);
        return ra != rb ? ra < rb : a < b;
    };
    using Across = std::set<std::size_t, decltype(below)>;
    Across across(below);
    std::vector<typename Across::iterator> held(edges, across.end());
    // Of the edges from `from` on, upward or downward, the first that is not a neighbour of `edge`, and those level
    // with it: an edge has two neighbours at most, which may lie between it and one that it meets.
    const auto meetsNearest = [&](std::size_t edge, typename Across::iterator from, bool upward) {
        const double level = yAt(edge);
        for (int skipped = 0;;) {
            if (upward ? from == across.end() : from == across.begin())
                return false;
            const std::size_t other = upward ? *from : *std::prev(from);
            const bool isNeighbour = other == edge || areNeighbours(edge, other);
            if (!isNeighbour && meet(edge, other))
                return true;
            // Edges level with it pass through its point there. Where only edges that cross meet, those of them
            // that end there or lie along it meet it nowhere, and the sweep finds where those beyond them cross it as
            // they come next to one another: to ask them as well asks every pair of an outline folded along one line.
            if (isNeighbour ? ++skipped > 2 : !meeting.touches || yAt(other) != level)
                return false;
            if (upward)
                ++from;
            else
                --from;
        }
    };
    // The upright edges at the sweep's x that may reach those above them, lowest first.
    std::vector<std::size_t> upright;
    double uprightX = 0;
    const auto topOf = [&](std::size_t edge) { return std::max(chain[edge].y, chain[edge + 1].y); };
    for (const Event& event : events) {
        sweepX = event.x;
        switch (event.step) {
        case Step::kUprightBefore:
        case Step::kUprightThrough:
        case Step::kUprightAfter: {
            const double low = event.y, high = topOf(event.edge);
            // Upright edges at one x lie along one another, which only edges that touch meet by.
            if (event.step == Step::kUprightAfter && meeting.touches) {
                if (uprightX != event.x)
                    upright.clear();
                uprightX = event.x;
                // Those that reach no higher than this one starts reach none that come after it either.
                std::erase_if(upright, [&](std::size_t other) { return topOf(other) + margin < low; });
                for (const std::size_t other : upright) {
                    if (!areNeighbours(event.edge, other) && meet(event.edge, other))
                        return true;
                }
                upright.push_back(event.edge);
            }
            // The edges held across its span, from the lowest that reaches it.
            probeY = low - margin;
            for (auto at = across.lower_bound(probe); at != across.end() && yAt(*at) <= high + margin; ++at) {
                if (!areNeighbours(event.edge, *at) && meet(event.edge, *at))
                    return true;
            }
            break;
        }
        case Step::kLeaves: {
            // The edges on either side of the one that leaves come nearer each other.
            const auto next = across.erase(held[event.edge]);
            if (next != across.end() && meetsNearest(*next, next, false))
                return true;
            if (next != across.begin() && meetsNearest(*std::prev(next), next, true))
                return true;
            break;
        }
        case Step::kComes: {
            const auto at = across.insert(event.edge).first;
            held[event.edge] = at;
            if (meetsNearest(event.edge, at, false) || meetsNearest(event.edge, std::next(at), true))
                return true;
            break;
        }
        }
    }
    return false;
}
