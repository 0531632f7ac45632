#include "kernel/geometry/polygons/PvGeRing.h"

#include <algorithm>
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

/// Calls `visit(Crossing, Crossing)` for each pair of crossing edges until it answers false. A sweep along X keeps
/// edges that are far apart from being compared.
template <class Visitor>
void visitCrossings(std::span<const PvGePoint2d> ring, Visitor visit)
{
    std::vector<std::pair<double, std::size_t>> byLeftEnd;
    byLeftEnd.reserve(ring.size());
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const PvGeEdge2d edge = edgeOf(ring, i);
        if (edge.start.isFinite() && edge.end.isFinite())
            byLeftEnd.emplace_back(std::min(edge.start.x, edge.end.x), i);
    }
    std::sort(byLeftEnd.begin(), byLeftEnd.end());

    for (auto first = byLeftEnd.begin(); first != byLeftEnd.end(); ++first) {
        const PvGeEdge2d a = edgeOf(ring, first->second);
        const double rightEnd = std::max(a.start.x, a.end.x);
        for (auto second = first + 1; second != byLeftEnd.end() && second->first <= rightEnd; ++second) {
            const PvGeEdge2d b = edgeOf(ring, second->second);
            const std::optional<double> alongA = fractionAcross(a, b);
            const std::optional<double> alongB = alongA ? fractionAcross(b, a) : std::nullopt;
            if (!alongB)
                continue;
            const PvGePoint2d point = pvLerp(a.start, a.end, *alongA);
            // Neighbours share a corner, which rounding can make look like a crossing.
            if (point == a.start || point == a.end || point == b.start || point == b.end)
                continue;
            if (!visit(Crossing{first->second, *alongA, point}, Crossing{second->second, *alongB, point}))
                return;
        }
    }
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
    visitCrossings(ring, [&crosses](const Crossing&, const Crossing&) {
        crosses = true;
        return false;
    });
    return crosses;
}

PvGeRing pvgeSplitAtSelfIntersections(std::span<const PvGePoint2d> ring)
{
    std::vector<Crossing> crossings;
    visitCrossings(ring, [&crossings](const Crossing& a, const Crossing& b) {
        crossings.insert(crossings.end(), {a, b});
        return true;
    });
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
