#include "kernel/geometry/polygons/PvGeTrapezoidSweep.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <queue>
#include <random>

namespace {

using Index = std::int32_t;
constexpr Index kNone = -1;
/// How near a point an edge passes, for the size of their coordinates, to be cut there: some thousand roundings.
constexpr double kNearness = 1e-13;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

/// The order of the sweep: by X, then by Y. Exact, since the sweep must never see a point twice.
bool isBefore(const PvGePoint2d& a, const PvGePoint2d& b)
{
    return a.x < b.x || (a.x == b.x && a.y < b.y);
}

bool isAt(const PvGePoint2d& a, const PvGePoint2d& b)
{
    return a.x == b.x && a.y == b.y;
}

/// Positive where `point` lies to the left of the line from `from` to `to`, that is above a line that goes right.
double turnOf(const PvGePoint2d& from, const PvGePoint2d& to, const PvGePoint2d& point)
{
    return (to - from).crossProduct(point - from);
}

/// A piece of a ring's edge, from its end that the sweep meets first.
struct Edge {
    Index left, right;
    /// The ends of the ring's edge of which this is a piece, whose attributes the points made on it take.
    Index firstLeft, firstRight;
    Index node = kNone;
    /// The piece that goes on from where this one was cut, once it has been.
    Index continuation = kNone;
    /// The point last made on the edge, for the trapezoids on both sides of it to share.
    double madeAtX = 0;
    Index made = kNone;
    /// The inside above the edge, when it is inside: where it began, and its corners there.
    bool isGapOpen = false;
    double gapX = 0;
    Index gapBottom = kNone, gapTop = kNone;
};

/// The edges that the sweep line crosses, from the bottom up: a treap ordered by place alone, so that it needs no
/// comparison of edges that rounding could make inconsistent, and can tell an edge's rank, whose parity tells whether
/// the area above it is inside.
class EdgeOrder
{
public:
    Index count() const { return sizeOf(m_root); }

    Index rankOf(Index node) const
    {
        Index rank = sizeOf(m_nodes[node].child[0]);
        for (Index parent = m_nodes[node].parent; parent != kNone; node = parent, parent = m_nodes[node].parent) {
            if (m_nodes[parent].child[1] == node)
                rank += sizeOf(m_nodes[parent].child[0]) + 1;
        }
        return rank;
    }

    /// The edge of that rank.
    Index at(Index rank) const
    {
        Index node = m_root;
        while (true) {
            const Index below = sizeOf(m_nodes[node].child[0]);
            if (rank == below)
                return m_nodes[node].edge;
            if (rank < below) {
                node = m_nodes[node].child[0];
            } else {
                rank -= below + 1;
                node = m_nodes[node].child[1];
            }
        }
    }

    /// How many edges lie below the place that `isBelow` looks for, when it holds for the lowest edges only.
    template <class IsBelow>
    Index countBelow(IsBelow isBelow) const
    {
        Index count = 0;
        for (Index node = m_root; node != kNone;) {
            if (isBelow(m_nodes[node].edge)) {
                count += sizeOf(m_nodes[node].child[0]) + 1;
                node = m_nodes[node].child[1];
            } else {
                node = m_nodes[node].child[0];
            }
        }
        return count;
    }

    /// Returns the node that holds the edge.
    Index insert(Index rank, Index edge)
    {
        const auto node = static_cast<Index>(m_nodes.size());
        m_nodes.push_back({{kNone, kNone}, kNone, static_cast<std::uint32_t>(m_random()), 1, edge});
        const auto [below, above] = split(m_root, rank);
        setRoot(merge(merge(below, node), above));
        return node;
    }

    void erase(Index node)
    {
        const auto [below, rest] = split(m_root, rankOf(node));
        const auto [erased, above] = split(rest, 1);
        static_cast<void>(erased);
        setRoot(merge(below, above));
    }

private:
    struct Node {
        std::array<Index, 2> child;
        Index parent;
        std::uint32_t priority;
        Index size;
        Index edge;
    };

    Index sizeOf(Index node) const { return node == kNone ? 0 : m_nodes[node].size; }

    void update(Index node)
    {
        Node& here = m_nodes[node];
        here.size = 1 + sizeOf(here.child[0]) + sizeOf(here.child[1]);
        for (const Index child : here.child) {
            if (child != kNone)
                m_nodes[child].parent = node;
        }
    }

    void setRoot(Index node)
    {
        m_root = node;
        if (node != kNone)
            m_nodes[node].parent = kNone;
    }

    /// The first `count` nodes of the tree, and the rest.
    std::pair<Index, Index> split(Index node, Index count)
    {
        if (node == kNone)
            return {kNone, kNone};
        const Index below = sizeOf(m_nodes[node].child[0]);
        if (below < count) {
            const auto [first, rest] = split(m_nodes[node].child[1], count - below - 1);
            m_nodes[node].child[1] = first;
            update(node);
            return {node, rest};
        }
        const auto [first, rest] = split(m_nodes[node].child[0], count);
        m_nodes[node].child[0] = rest;
        update(node);
        return {first, node};
    }

    Index merge(Index below, Index above)
    {
        if (below == kNone || above == kNone)
            return below == kNone ? above : below;
        if (m_nodes[below].priority > m_nodes[above].priority) {
            m_nodes[below].child[1] = merge(m_nodes[below].child[1], above);
            update(below);
            return below;
        }
        m_nodes[above].child[0] = merge(below, m_nodes[above].child[0]);
        update(above);
        return above;
    }

    std::vector<Node> m_nodes;
    Index m_root = kNone;
    /// Seeded alike every time, so that the same rings give the same triangles.
    std::minstd_rand m_random;
};

/// Where an edge of a ring begins or ends.
struct EdgeEnd {
    Index point;
    Index edge;
    bool isStart;
};

/// Where two edges next to each other cross, the lower going above the other.
struct Crossing {
    PvGePoint2d at;
    Index lower, upper;
};

class Sweep
{
public:
    Sweep(PvGeTriangulation& result, std::size_t mostCrossings) : m_result(result), m_mostCrossings(mostCrossings) {}

    bool run(std::span<const std::vector<Index>> rings)
    {
        addEdges(rings);
        std::size_t nextEnd = 0;
        while (nextEnd < m_ends.size() || !m_crossings.empty()) {
            const bool isCrossingFirst =
                nextEnd == m_ends.size() ||
                (!m_crossings.empty() && isBefore(m_crossings.top().at, point(m_ends[nextEnd].point)));
            if (isCrossingFirst) {
                const Crossing crossing = m_crossings.top();
                m_crossings.pop();
                if (isStillAhead(crossing) && !passCrossing(crossing))
                    return false;
                continue;
            }
            const std::size_t first = nextEnd;
            const PvGePoint2d at = point(m_ends[first].point);
            while (nextEnd < m_ends.size() && isAt(point(m_ends[nextEnd].point), at))
                ++nextEnd;
            if (!passVertex(std::span(m_ends).subspan(first, nextEnd - first)))
                return false;
        }
        return true;
    }

    /// The X of each corner before the sweep made its edges upright, in the order in which it moved them.
    struct Moved {
        Index point;
        double x;
    };
    std::span<const Moved> moved() const { return m_moved; }

private:
    const PvGePoint2d& point(Index index) const { return m_result.points[index]; }

    /// Each corner stands for all the corners at the same place, so that edges that meet there share their end.
    void addEdges(std::span<const std::vector<Index>> rings)
    {
        makeUpright(rings);
        std::vector<Index> corners;
        for (const std::vector<Index>& ring : rings)
            corners.insert(corners.end(), ring.begin(), ring.end());
        std::sort(corners.begin(), corners.end(), [this](Index a, Index b) {
            return isBefore(point(a), point(b)) || (isAt(point(a), point(b)) && a < b);
        });
        std::vector<Index> standsFor(m_result.points.size(), kNone);
        for (std::size_t i = 0; i < corners.size(); ++i)
            standsFor[corners[i]] =
                i > 0 && isAt(point(corners[i - 1]), point(corners[i])) ? standsFor[corners[i - 1]] : corners[i];
        for (const std::vector<Index>& ring : rings) {
            for (std::size_t i = 0; i < ring.size(); ++i) {
                const Index from = standsFor[ring[i]], to = standsFor[ring[(i + 1) % ring.size()]];
                if (from == to)
                    continue;
                const auto [left, right] = isBefore(point(from), point(to)) ? std::pair(from, to) : std::pair(to, from);
                const auto edge = static_cast<Index>(m_edges.size());
                m_edges.push_back({left, right, left, right});
                m_ends.push_back({left, edge, true});
                m_ends.push_back({right, edge, false});
            }
        }
        std::sort(m_ends.begin(), m_ends.end(),
                  [this](const EdgeEnd& a, const EdgeEnd& b) { return isBefore(point(a.point), point(b.point)); });
        markEdgesOfConstantX();
    }

    /// Edges upright within the nearness of their coordinates are made upright: the corners that they join, with
    /// those at the same places and those that upright edges join, take the least X among them, as long as they span
    /// no more than that nearness along X. The sweep meets the crossings along such an edge in the order of their X,
    /// then of their Y, which may not be the order in which the edge meets them; and one that rounding puts past an
    /// end of the edge may find no place along it at all, where the edges that cross would go on out of their order.
    void makeUpright(std::span<const std::vector<Index>> rings)
    {
        const auto nearnessOf = [](const PvGePoint2d& a, const PvGePoint2d& b) {
            return kNearness * std::max({std::abs(a.x), std::abs(a.y), std::abs(b.x), std::abs(b.y)});
        };
        const auto isNearlyUpright = [&](const PvGePoint2d& a, const PvGePoint2d& b) {
            return a.x != b.x && std::abs(a.x - b.x) <= nearnessOf(a, b);
        };
        const bool isAny = std::ranges::any_of(rings, [&](const std::vector<Index>& ring) {
            for (std::size_t i = 0; i < ring.size(); ++i) {
                if (isNearlyUpright(point(ring[i]), point(ring[(i + 1) % ring.size()])))
                    return true;
            }
            return false;
        });
        if (!isAny)
            return;

        std::vector<Index> group(m_result.points.size(), kNone);
        std::vector<std::pair<double, double>> spans(m_result.points.size());
        const auto groupOf = [&](Index corner) {
            Index root = corner;
            while (group[root] != root)
                root = group[root];
            for (Index next; group[corner] != root; corner = next) {
                next = group[corner];
                group[corner] = root;
            }
            return root;
        };
        const auto join = [&](Index a, Index b, double nearness) {
            const Index one = groupOf(a), other = groupOf(b);
            const double least = std::min(spans[one].first, spans[other].first);
            const double most = std::max(spans[one].second, spans[other].second);
            if (one == other || !(most - least <= nearness))
                return;
            group[other] = one;
            spans[one] = {least, most};
        };
        std::vector<Index> corners;
        for (const std::vector<Index>& ring : rings)
            corners.insert(corners.end(), ring.begin(), ring.end());
        for (const Index corner : corners) {
            group[corner] = corner;
            spans[corner] = {point(corner).x, point(corner).x};
        }
        std::sort(corners.begin(), corners.end(), [this](Index a, Index b) { return isBefore(point(a), point(b)); });
        for (std::size_t i = 1; i < corners.size(); ++i) {
            if (isAt(point(corners[i - 1]), point(corners[i])))
                join(corners[i - 1], corners[i], 0);
        }
        for (const std::vector<Index>& ring : rings) {
            for (std::size_t i = 0; i < ring.size(); ++i) {
                const Index from = ring[i], to = ring[(i + 1) % ring.size()];
                if (point(from).x == point(to).x || isNearlyUpright(point(from), point(to)))
                    join(from, to, nearnessOf(point(from), point(to)));
            }
        }
        for (const Index corner : corners) {
            const double x = spans[groupOf(corner)].first;
            if (m_result.points[corner].x != x) {
                m_moved.push_back({corner, m_result.points[corner].x});
                m_result.points[corner].x = x;
            }
        }
    }

    /// Edges of constant X that overlap cancel each other out.
    void markEdgesOfConstantX()
    {
        bool isOn = false;
        double x = 0;
        for (const EdgeEnd& end : m_ends) {
            const Edge& edge = m_edges[end.edge];
            if (point(edge.left).x != point(edge.right).x)
                continue;
            const PvGePoint2d& at = point(end.point);
            if (m_marks.empty() || at.x != x)
                isOn = false;
            x = at.x;
            isOn = !isOn;
            if (!m_marks.empty() && isAt(m_marks.back().at, at))
                m_marks.back().isOnRingAbove = isOn;
            else
                m_marks.push_back({at, end.point, isOn});
        }
    }

    bool isStillAhead(const Crossing& crossing) const
    {
        const Edge &lower = m_edges[crossing.lower], &upper = m_edges[crossing.upper];
        return lower.node != kNone && upper.node != kNone && lower.continuation == kNone &&
               upper.continuation == kNone && m_order.rankOf(upper.node) == m_order.rankOf(lower.node) + 1;
    }

    bool passCrossing(const Crossing& crossing)
    {
        const PvGePoint2d& at = crossing.at;
        const auto nearer = [&](Index a, Index b) {
            return at.distanceTo(point(m_result.sources[a])) <= at.distanceTo(point(m_result.sources[b])) ? a : b;
        };
        const Edge &lower = m_edges[crossing.lower], &upper = m_edges[crossing.upper];
        const Index source =
            m_result
                .sources[nearer(nearer(lower.firstLeft, lower.firstRight), nearer(upper.firstLeft, upper.firstRight))];
        m_result.points.push_back(at);
        m_result.sources.push_back(source);
        const auto made = static_cast<Index>(m_result.points.size() - 1);
        m_ending.clear();
        m_starting.clear();
        cutAt(crossing.lower, made);
        cutAt(crossing.upper, made);
        return ++m_made <= m_mostCrossings && pass(made);
    }

    bool passVertex(std::span<const EdgeEnd> ends)
    {
        m_ending.clear();
        m_starting.clear();
        for (const EdgeEnd& end : ends) {
            if (end.isStart) {
                m_starting.push_back(end.edge);
                continue;
            }
            Index edge = end.edge;
            while (m_edges[edge].continuation != kNone)
                edge = m_edges[edge].continuation;
            if (m_edges[edge].node != kNone)
                m_ending.push_back(edge);
        }
        return pass(ends.front().point);
    }

    /// The sweep passes a point where the edges in `m_ending` end, through it or at a crossing, and those in
    /// `m_starting` begin, besides those that it cuts there because they run through it.
    bool pass(Index at)
    {
        // A copy, since the points grow as the sweep makes them.
        const PvGePoint2d here = point(at);
        Index low, high;
        if (m_ending.empty()) {
            low = m_order.countBelow(
                [&](Index edge) { return turnOf(point(m_edges[edge].left), point(m_edges[edge].right), here) > 0; });
            high = low - 1;
        } else {
            low = high = m_order.rankOf(m_edges[m_ending.front()].node);
            for (const Index edge : m_ending) {
                const Index rank = m_order.rankOf(m_edges[edge].node);
                low = std::min(low, rank);
                high = std::max(high, rank);
            }
        }
        for (; low > 0 && reaches(m_order.at(low - 1), here, Side::Below); --low, ++m_made)
            cutAt(m_order.at(low - 1), at);
        for (; high + 1 < m_order.count() && reaches(m_order.at(high + 1), here, Side::Above); ++high, ++m_made)
            cutAt(m_order.at(high + 1), at);
        for (Index rank = low + 1; rank < high; ++rank) {
            const Index edge = m_order.at(rank);
            if (m_edges[edge].right != at && runsThrough(edge, here)) {
                cutAt(edge, at);
                ++m_made;
            }
        }
        if (m_made > m_mostCrossings)
            return false;

        for (Index rank = low - 1; rank <= std::max(high, low - 1); ++rank)
            closeGapAbove(rank, here.x);
        for (const Index edge : m_ending) {
            m_order.erase(m_edges[edge].node);
            m_edges[edge].node = kNone;
        }
        insertStarting(low, here);
        const Index newHigh = high - static_cast<Index>(m_ending.size()) + static_cast<Index>(m_starting.size());
        for (Index rank = std::max<Index>(low - 1, 0); rank <= newHigh; ++rank) {
            openGapAbove(rank, here.x);
            if (rank + 1 < m_order.count())
                findCrossing(m_order.at(rank), m_order.at(rank + 1));
        }
        return true;
    }

    /// Whether the edge passes through the point, or so near it that rounding could have put the point on either side:
    /// edges along each other cross a third at points that each of them misses by a rounding.
    bool runsThrough(Index edge, const PvGePoint2d& here) const
    {
        const std::optional<Turn> turn = turnAt(edge, here);
        return turn && std::abs(turn->toLeft) <= turn->near;
    }

    enum class Side { Below, Above };

    /// Whether the edge, which lies on `side` of the point among the edges, runs through it or past it on the other
    /// side. A crossing of an edge that rises or falls steeply, as one upright but for rounding does, may round to a
    /// place at or past an end of it, where the sweep does not pass it: the edges then lie out of their order at that
    /// end, and the one out of it is cut there, as one that runs through it.
    bool reaches(Index edge, const PvGePoint2d& here, Side side) const
    {
        const std::optional<Turn> turn = turnAt(edge, here);
        return turn && (side == Side::Below ? turn->toLeft <= turn->near : turn->toLeft >= -turn->near);
    }

    /// How far the point lies to the left of an edge, as `turnOf` measures it, and how far counts as on the edge.
    struct Turn {
        double toLeft, near;
    };

    /// Nothing where the edge does not span the point.
    std::optional<Turn> turnAt(Index edge, const PvGePoint2d& here) const
    {
        const PvGePoint2d &left = point(m_edges[edge].left), &right = point(m_edges[edge].right);
        if (!isBefore(left, here) || !isBefore(here, right))
            return std::nullopt;
        const double size = std::max({std::abs(left.x), std::abs(left.y), std::abs(right.x), std::abs(right.y)});
        return Turn{turnOf(left, right, here), kNearness * size * (right - left).length()};
    }

    /// The edge ends at the point, and a piece of it goes on from there.
    void cutAt(Index edge, Index at)
    {
        Edge rest = m_edges[edge];
        rest.left = at;
        rest.node = kNone;
        rest.made = kNone;
        rest.isGapOpen = false;
        m_edges[edge].right = at;
        m_edges[edge].continuation = static_cast<Index>(m_edges.size());
        m_ending.push_back(edge);
        m_starting.push_back(static_cast<Index>(m_edges.size()));
        m_edges.push_back(rest);
    }

    /// Lowest first, at the place of rank `rank`.
    void insertStarting(Index rank, const PvGePoint2d& here)
    {
        // An angle orders the directions totally, as comparisons of rounded cross products might not.
        const auto angleOf = [&](Index edge) {
            const PvGeVector2d along = point(m_edges[edge].right) - here;
            return std::atan2(along.y, along.x);
        };
        std::sort(m_starting.begin(), m_starting.end(), [&](Index a, Index b) {
            const double angleOfA = angleOf(a), angleOfB = angleOf(b);
            return angleOfA < angleOfB || (angleOfA == angleOfB && a < b);
        });
        for (const Index edge : m_starting)
            m_edges[edge].node = m_order.insert(rank++, edge);
    }

    /// The point of the edge at that X, made once for the trapezoids on both sides.
    Index pointOn(Index index, double x)
    {
        Edge& edge = m_edges[index];
        const PvGePoint2d &left = point(edge.left), &right = point(edge.right);
        if (x <= left.x)
            return edge.left;
        if (x >= right.x)
            return edge.right;
        if (edge.made != kNone && edge.madeAtX == x)
            return edge.made;
        const double y = left.y + (right.y - left.y) * ((x - left.x) / (right.x - left.x));
        const PvGePoint2d made(x, y);
        const Index firstLeft = m_result.sources[edge.firstLeft], firstRight = m_result.sources[edge.firstRight];
        m_result.points.push_back(made);
        m_result.sources.push_back(
            made.distanceTo(point(firstLeft)) <= made.distanceTo(point(firstRight)) ? firstLeft : firstRight);
        edge.madeAtX = x;
        edge.made = static_cast<Index>(m_result.points.size() - 1);
        return edge.made;
    }

    /// By the even-odd rule, the area above the edge of rank `rank` is inside when the rank is even.
    void openGapAbove(Index rank, double x)
    {
        if (rank % 2 != 0 || rank + 1 >= m_order.count())
            return;
        const Index bottom = m_order.at(rank), top = m_order.at(rank + 1);
        Edge& edge = m_edges[bottom];
        edge.isGapOpen = true;
        edge.gapX = x;
        edge.gapBottom = pointOn(bottom, x);
        m_edges[bottom].gapTop = pointOn(top, x);
    }

    void closeGapAbove(Index rank, double x)
    {
        if (rank < 0 || rank + 1 >= m_order.count())
            return;
        const Index bottom = m_order.at(rank), top = m_order.at(rank + 1);
        if (!m_edges[bottom].isGapOpen)
            return;
        m_edges[bottom].isGapOpen = false;
        if (rank % 2 != 0 || !(x > m_edges[bottom].gapX))
            return;
        const Index bottomLeft = m_edges[bottom].gapBottom, topLeft = m_edges[bottom].gapTop;
        const Index bottomRight = pointOn(bottom, x), topRight = pointOn(top, x);
        appendTrapezoid(bottomLeft, bottomRight, topRight, topLeft);
    }

    /// The points of one side of a trapezoid from the bottom up, and for each but the last whether the side runs along
    /// the rings from it to the next.
    void sideOf(Index bottom, Index top, std::vector<Index>& side, std::vector<bool>& isOnRing) const
    {
        side.assign({bottom});
        isOnRing.clear();
        if (bottom == top)
            return;
        const PvGePoint2d &from = point(bottom), &to = point(top);
        auto mark = std::upper_bound(m_marks.begin(), m_marks.end(), from,
                                     [](const PvGePoint2d& at, const Mark& m) { return isBefore(at, m.at); });
        bool isOn = mark != m_marks.begin() && std::prev(mark)->at.x == from.x && std::prev(mark)->isOnRingAbove;
        for (; mark != m_marks.end() && isBefore(mark->at, to); ++mark) {
            if (mark->isOnRingAbove == isOn)
                continue;
            side.push_back(mark->point);
            isOnRing.push_back(isOn);
            isOn = mark->isOnRingAbove;
        }
        side.push_back(top);
        isOnRing.push_back(isOn);
    }

    /// Zips the two sides together with triangles, counter-clockwise, from the bottom, which like the top is part of
    /// the rings.
    void appendTrapezoid(Index bottomLeft, Index bottomRight, Index topRight, Index topLeft)
    {
        sideOf(bottomLeft, topLeft, m_left, m_leftOnRing);
        sideOf(bottomRight, topRight, m_right, m_rightOnRing);
        std::size_t left = 0, right = 0;
        while (left + 1 < m_left.size() || right + 1 < m_right.size()) {
            const bool isBottom = left == 0 && right == 0;
            const bool climbsRight =
                left + 1 == m_left.size() ||
                (right + 1 < m_right.size() && point(m_right[right + 1]).y < point(m_left[left + 1]).y);
            if (climbsRight) {
                const bool isLast = left + 1 == m_left.size() && right + 2 == m_right.size();
                m_result.triangles.push_back(
                    {{m_left[left], m_right[right], m_right[right + 1]}, {isBottom, m_rightOnRing[right], isLast}});
                ++right;
            } else {
                const bool isLast = right + 1 == m_right.size() && left + 2 == m_left.size();
                m_result.triangles.push_back(
                    {{m_left[left], m_right[right], m_left[left + 1]}, {isBottom, isLast, m_leftOnRing[left]}});
                ++left;
            }
        }
    }

    /// Edges cross where the lower's left end is below the upper and its right end above; touching is met as the
    /// sweep passes the point where they touch.
    void findCrossing(Index lowerIndex, Index upperIndex)
    {
        const Edge &lower = m_edges[lowerIndex], &upper = m_edges[upperIndex];
        const PvGePoint2d &a = point(lower.left), &b = point(lower.right);
        const PvGePoint2d &c = point(upper.left), &d = point(upper.right);
        if (!(turnOf(c, d, a) < 0 && turnOf(c, d, b) > 0 && turnOf(a, b, c) > 0 && turnOf(a, b, d) < 0))
            return;
        const PvGeVector2d alongLower = b - a, alongUpper = d - c;
        const double fraction =
            std::clamp((c - a).crossProduct(alongUpper) / alongLower.crossProduct(alongUpper), 0.0, 1.0);
        // Rounding may put the crossing behind the sweep, which then passes it at once.
        PvGePoint2d at = a + alongLower * fraction;
        // Or at or past an end of an edge that rises or falls steeply, as one upright but for rounding does, where the
        // sweep would not pass it and the edges would go on out of their order: it moves along X, by the least step
        // where it must, into the span of both edges, and keeps its height, which that edge hardly tells.
        const PvGePoint2d &first = isBefore(a, c) ? c : a, &last = isBefore(b, d) ? b : d;
        if (!isBefore(first, at))
            at.x = at.y > first.y ? first.x : std::nextafter(first.x, kInfinity);
        else if (!isBefore(at, last))
            at.x = at.y < last.y ? last.x : std::nextafter(last.x, -kInfinity);
        if (!isBefore(first, at) || !isBefore(at, last))
            return;
        m_crossings.push({at, lowerIndex, upperIndex});
    }

    struct IsLater {
        bool operator()(const Crossing& a, const Crossing& b) const { return isBefore(b.at, a.at); }
    };

    PvGeTriangulation& m_result;
    std::size_t m_mostCrossings;
    std::vector<Moved> m_moved;
    std::size_t m_made = 0;
    std::vector<Edge> m_edges;
    std::vector<EdgeEnd> m_ends;
    EdgeOrder m_order;
    std::priority_queue<Crossing, std::vector<Crossing>, IsLater> m_crossings;
    std::vector<Index> m_ending, m_starting;
    /// Where the edges of constant X begin and end, by the order of the sweep, and whether the rings run along the
    /// line of constant X above each, by the even-odd rule.
    struct Mark {
        PvGePoint2d at;
        Index point;
        bool isOnRingAbove;
    };
    std::vector<Mark> m_marks;
    std::vector<Index> m_left, m_right;
    std::vector<bool> m_leftOnRing, m_rightOnRing;
};

} // namespace

bool pvgeSweepTrapezoids(std::span<const std::vector<std::int32_t>> rings, std::size_t mostCrossings,
                         PvGeTriangulation& result)
{
    const std::size_t points = result.points.size(), triangles = result.triangles.size();
    Sweep sweep(result, mostCrossings);
    if (sweep.run(rings))
        return true;
    for (auto moved = sweep.moved().rbegin(); moved != sweep.moved().rend(); ++moved)
        result.points[moved->point].x = moved->x;
    result.points.resize(points);
    result.sources.resize(points);
    result.triangles.resize(triangles);
    return false;
}
