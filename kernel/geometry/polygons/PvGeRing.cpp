#include "kernel/geometry/polygons/PvGeRing.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>

namespace {

PvGeEdge2d edgeOf(std::span<const PvGePoint2d> ring, std::size_t index)
{
    return {ring[index], ring[index + 1 < ring.size() ? index + 1 : 0]};
}

/// Positive when the point is to the left of the edge.
double sideOf(const PvGeEdge2d& edge, const PvGePoint2d& point)
{
    return (edge.end - edge.start).crossProduct(point - edge.start);
}

/// The fraction of the way along the edge at which it is closest to the point.
double closestFraction(const PvGeEdge2d& edge, const PvGePoint2d& point)
{
    const PvGeVector2d along = edge.end - edge.start;
    const double square = along.lengthSqrd();
    return square > 0 ? std::clamp((point - edge.start).dotProduct(along) / square, 0.0, 1.0) : 0;
}

bool liesOn(const PvGeEdge2d& edge, const PvGePoint2d& point, const PvGeTolerance& tol)
{
    return point.isEqualTo(pvLerp(edge.start, edge.end, closestFraction(edge, point)), tol);
}

/// The fraction of the way along `edge` at which it passes from one side of the line of `other` to the other.
std::optional<double> fractionAcross(const PvGeEdge2d& edge, const PvGeEdge2d& other)
{
    const double from = sideOf(other, edge.start), to = sideOf(other, edge.end);
    if (!((from < 0 && to > 0) || (from > 0 && to < 0)) || !std::isfinite(from - to))
        return std::nullopt;
    return from / (from - to);
}

/// A point at which an edge of a ring crosses another.
struct Crossing {
    std::size_t edge;
    double fraction;
    PvGePoint2d point;
};

/// How many pairs of edges whose extents overlap along the sweep a ring may compare before it counts as too tangled
/// to resolve: far more than the finest outline of any font or drawing needs, and a bound on what a hostile one costs.
constexpr std::size_t kMostComparedPairs = std::size_t(1) << 24;

/// A ring may cross itself this often, or as often as it has corners, before it counts as too tangled to resolve.
constexpr std::size_t kMostCrossingsOfAShape = 1024;

/// Calls `visit(Crossing, Crossing)` for each pair of crossing edges until it answers false, and answers false itself
/// when the ring is too tangled to finish. A sweep keeps edges that are far apart from being compared; it runs along
/// the axis in which the edges are shorter in all, so that a ring whose edges all span its width, as in a zigzag,
/// still compares only neighbours. Each pair is worked out in the same order whichever the axis, the edge that
/// starts further left first, so that the crossings are the same to the bit.
template <class Visitor>
bool visitCrossings(std::span<const PvGePoint2d> ring, Visitor visit)
{
    struct Extent {
        double low, high;
        std::size_t edge;
    };
    std::vector<std::pair<double, std::size_t>> byLeftEnd;
    byLeftEnd.reserve(ring.size());
    double widths = 0, heights = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const PvGeEdge2d edge = edgeOf(ring, i);
        if (edge.start.isFinite() && edge.end.isFinite()) {
            byLeftEnd.emplace_back(std::min(edge.start.x, edge.end.x), i);
            widths += std::abs(edge.end.x - edge.start.x);
            heights += std::abs(edge.end.y - edge.start.y);
        }
    }
    std::sort(byLeftEnd.begin(), byLeftEnd.end());
    std::vector<std::size_t> orderAlongX(ring.size());
    for (std::size_t k = 0; k < byLeftEnd.size(); ++k)
        orderAlongX[byLeftEnd[k].second] = k;

    const bool sweepsUp = heights < widths;
    std::vector<Extent> extents;
    extents.reserve(byLeftEnd.size());
    for (const auto& [left, i] : byLeftEnd) {
        const PvGeEdge2d edge = edgeOf(ring, i);
        extents.push_back(sweepsUp ? Extent{std::min(edge.start.y, edge.end.y), std::max(edge.start.y, edge.end.y), i}
                                   : Extent{left, std::max(edge.start.x, edge.end.x), i});
    }
    if (sweepsUp) {
        std::sort(extents.begin(), extents.end(), [&orderAlongX](const Extent& a, const Extent& b) {
            return std::tie(a.low, orderAlongX[a.edge]) < std::tie(b.low, orderAlongX[b.edge]);
        });
    }

    std::size_t compared = 0;
    for (auto first = extents.begin(); first != extents.end(); ++first) {
        for (auto second = first + 1; second != extents.end() && second->low <= first->high; ++second) {
            if (++compared > kMostComparedPairs)
                return false;
            const auto [edgeA, edgeB] = orderAlongX[first->edge] < orderAlongX[second->edge]
                                            ? std::pair(first->edge, second->edge)
                                            : std::pair(second->edge, first->edge);
            const PvGeEdge2d a = edgeOf(ring, edgeA), b = edgeOf(ring, edgeB);
            const std::optional<double> alongA = fractionAcross(a, b);
            const std::optional<double> alongB = alongA ? fractionAcross(b, a) : std::nullopt;
            if (!alongB)
                continue;
            const PvGePoint2d point = pvLerp(a.start, a.end, *alongA);
            // Neighbours share a corner, which rounding can make look like a crossing.
            if (point == a.start || point == a.end || point == b.start || point == b.end)
                continue;
            if (!visit(Crossing{edgeA, *alongA, point}, Crossing{edgeB, *alongB, point}))
                return true;
        }
    }
    return true;
}

/// The fractions of the way along the segment at which it meets the ring, with 0 and 1, in ascending order.
std::vector<double> meetingFractions(const PvGeEdge2d& segment, std::span<const PvGePoint2d> ring,
                                     const PvGeTolerance& tol)
{
    std::vector<double> fractions{0, 1};
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const PvGeEdge2d edge = edgeOf(ring, i);
        if (liesOn(segment, edge.start, tol))
            fractions.push_back(closestFraction(segment, edge.start));
        if (const std::optional<double> fraction = fractionAcross(segment, edge);
            fraction && fractionAcross(edge, segment))
            fractions.push_back(*fraction);
    }
    std::sort(fractions.begin(), fractions.end());
    return fractions;
}

} // namespace

double pvgeSignedArea(std::span<const PvGePoint2d> ring)
{
    double doubled = 0;
    for (std::size_t i = 2; i < ring.size(); ++i)
        doubled += (ring[i - 1] - ring[0]).crossProduct(ring[i] - ring[0]);
    return doubled / 2;
}

PvGeContainment pvgePointInPolygon(const PvGePoint2d& point, std::span<const PvGePoint2d> ring,
                                   const PvGeTolerance& tol)
{
    bool inside = false;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const PvGeEdge2d edge = edgeOf(ring, i);
        const auto [low, high] = std::minmax(edge.start.y, edge.end.y);
        if (point.y < low - tol.equalPoint || point.y > high + tol.equalPoint)
            continue;
        if (liesOn(edge, point, tol))
            return PvGeContainment::OnBoundary;
        const bool endsAbove = edge.end.y > point.y;
        if ((edge.start.y > point.y) != endsAbove && (sideOf(edge, point) > 0) == endsAbove)
            inside = !inside;
    }
    return inside ? PvGeContainment::Inside : PvGeContainment::Outside;
}

PvArray<PvGeEdge2d> pvgeSplitSegmentByContour(const PvGeEdge2d& segment, std::span<const PvGePoint2d> ring,
                                              const PvGeTolerance& tol)
{
    PvArray<PvGeEdge2d> pieces;
    PvGePoint2d from = segment.start;
    bool wasInside = false;
    for (const double fraction : meetingFractions(segment, ring, tol)) {
        const PvGePoint2d to = pvLerp(segment.start, segment.end, fraction);
        if (to.isEqualTo(from, tol))
            continue;
        const bool inside = pvgePointInPolygon(pvMidpoint(from, to), ring, tol) != PvGeContainment::Outside;
        if (inside && wasInside)
            pieces.back().end = to;
        else if (inside)
            pieces.push_back({from, to});
        wasInside = inside;
        from = to;
    }
    return pieces;
}

bool pvgeIsSelfIntersecting(std::span<const PvGePoint2d> ring)
{
    bool crosses = false;
    const bool isFinished = visitCrossings(ring, [&crosses](const Crossing&, const Crossing&) {
        crosses = true;
        return false;
    });
    return crosses || !isFinished;
}

PvGeRing pvgeSplitAtSelfIntersections(std::span<const PvGePoint2d> ring)
{
    // A ring that crosses itself more often than it has corners, and than a star drawn in a font does, is a tangle,
    // not a shape: a star of a few hundred corners has tens of thousands of crossings, and split at all of them it
    // would touch itself at each, which the triangulation of a glyph takes minutes over. Kept as it is, its size stays
    // its own.
    const std::size_t mostCrossings = std::max(ring.size(), kMostCrossingsOfAShape);
    std::vector<Crossing> crossings;
    bool isTangle = false;
    const bool isFinished = visitCrossings(ring, [&](const Crossing& a, const Crossing& b) {
        isTangle = crossings.size() / 2 == mostCrossings;
        if (!isTangle)
            crossings.insert(crossings.end(), {a, b});
        return !isTangle;
    });
    if (!isFinished || isTangle)
        return PvGeRing(ring);
    std::sort(crossings.begin(), crossings.end(), [](const Crossing& a, const Crossing& b) {
        return std::tie(a.edge, a.fraction) < std::tie(b.edge, b.fraction);
    });

    PvGeRing split;
    split.reserve(ring.size() + crossings.size());
    auto crossing = crossings.begin();
    for (std::size_t i = 0; i < ring.size(); ++i) {
        split.push_back(ring[i]);
        for (; crossing != crossings.end() && crossing->edge == i; ++crossing)
            split.push_back(crossing->point);
    }
    return split;
}
