#include "kernel/gi/PvGiClipBoundary.h"

#include <algorithm>

namespace {

struct Edge {
    PvGePoint2d start;
    PvGePoint2d end;
    std::size_t index;

    double left() const { return std::min(start.x, end.x); }
    double right() const { return std::max(start.x, end.x); }

    /// Positive to the left of the edge, negative to its right, zero on its line.
    double side(const PvGePoint2d& p) const
    {
        return (end.x - start.x) * (p.y - start.y) - (end.y - start.y) * (p.x - start.x);
    }

    bool separatesEndsOf(const Edge& other) const { return side(other.start) * side(other.end) < 0.0; }

    bool contains(const PvGePoint2d& p) const
    {
        const PvGeVector2d along = end - start;
        const double square = along.lengthSqrd();
        const double t = square > 0.0 ? std::clamp((p - start).dotProduct(along) / square, 0.0, 1.0) : 0.0;
        return p == start + along * t;
    }

    bool meets(const Edge& other) const
    {
        return (separatesEndsOf(other) && other.separatesEndsOf(*this)) || contains(other.start) ||
               contains(other.end) || other.contains(start) || other.contains(end);
    }
};

} // namespace

PvArray<PvGePoint3d> pvGiClosedOutline(std::span<const PvGePoint2d> points, const PvGeMatrix3d& transform)
{
    if (points.size() < 2)
        return {};

    const PvGePoint2d& a = points[0];
    const PvGePoint2d& b = points[1];
    const PvGePoint2d rectangle[] = {a, {a.x, b.y}, b, {b.x, a.y}};
    const std::span<const PvGePoint2d> corners = points.size() == 2 ? rectangle : points;

    PvArray<PvGePoint3d> outline;
    outline.reserve(corners.size() + 1);
    for (const PvGePoint2d& corner : corners)
        outline.push_back(transform * PvGePoint3d(corner));
    outline.push_back(outline.front());
    return outline;
}

bool pvGiIsSimplePolygon(std::span<const PvGePoint2d> points)
{
    if (!points.empty() && points.front() == points.back())
        points = points.first(points.size() - 1);
    const std::size_t count = points.size();
    if (count < 3 || !std::all_of(points.begin(), points.end(), [](const PvGePoint2d& p) { return p.isFinite(); }))
        return false;

    // In the order of their left ends, an edge need only be held against those that start before it stops.
    std::vector<Edge> edges;
    edges.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        edges.push_back({points[i], points[(i + 1) % count], i});
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.left() < b.left(); });

    const auto follows = [count](const Edge& a, const Edge& b) { return (a.index + 1) % count == b.index; };
    for (auto edge = edges.begin(); edge != edges.end(); ++edge) {
        for (auto other = edge + 1; other != edges.end() && other->left() <= edge->right() + kPvEpsilon; ++other) {
            if (!follows(*edge, *other) && !follows(*other, *edge) && edge->meets(*other))
                return false;
        }
    }
    return true;
}
