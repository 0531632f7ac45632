#include "kernel/modeler/PvMeshSection.h"

#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/PvGePoint2d.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <unordered_map>

namespace {

constexpr std::size_t kCorners = 3;

struct ClipVertex {
    PvGePoint3d point;
    /// Of the edge from this vertex to the next.
    PvGiVisibility edge;
};

PvGePoint3d crossingOf(const PvGePoint3d& from, const PvGePoint3d& to, double fromDistance, double toDistance)
{
    const double t = fromDistance / (fromDistance - toDistance);
    return from + (to - from) * t;
}

/// The part of the triangle on the side of `side` (1 or -1), as a convex polygon of up to four corners.
PvArray<ClipVertex> clipTriangle(const std::array<PvGePoint3d, kCorners>& corners,
                                 const std::array<double, kCorners>& distances,
                                 const std::array<PvGiVisibility, kCorners>& edges, double side)
{
    PvArray<ClipVertex> polygon;
    for (std::size_t i = 0; i < kCorners; ++i) {
        const std::size_t j = (i + 1) % kCorners;
        const double from = side * distances[i];
        const double to = side * distances[j];
        if (from >= 0.0) {
            // An edge that leaves the plane for the other side runs on along the plane.
            const bool runsAlongPlane = from == 0.0 && to < 0.0;
            polygon.push_back({corners[i], runsAlongPlane ? PvGiVisibility::Invisible : edges[i]});
        }
        if ((from > 0.0 && to < 0.0) || (from < 0.0 && to > 0.0)) {
            const bool leaves = from > 0.0;
            polygon.push_back({crossingOf(corners[i], corners[j], distances[i], distances[j]),
                               leaves ? PvGiVisibility::Invisible : edges[i]});
        }
    }
    return polygon;
}

void appendFan(const PvArray<ClipVertex>& polygon, PvMeshSectionPart& part)
{
    if (polygon.size() < kCorners)
        return;
    const std::size_t last = polygon.size() - 1;
    for (std::size_t k = 1; k < last; ++k) {
        part.vertices.insert(part.vertices.end(), {polygon[0].point, polygon[k].point, polygon[k + 1].point});
        part.edgeVisibility.insert(part.edgeVisibility.end(),
                                   {k == 1 ? polygon[0].edge : PvGiVisibility::Invisible, polygon[k].edge,
                                    k + 1 == last ? polygon[last].edge : PvGiVisibility::Invisible});
    }
}

/// Joins the ends of cut lines that lie within the tolerance of each other into one point.
class SectionNodes
{
public:
    explicit SectionNodes(double tolerance) : m_tolerance(tolerance) {}

    std::size_t nodeOf(const PvGePoint3d& point)
    {
        const Cell cell = cellOf(point);
        for (std::int64_t dx = -1; dx <= 1; ++dx) {
            for (std::int64_t dy = -1; dy <= 1; ++dy) {
                for (std::int64_t dz = -1; dz <= 1; ++dz) {
                    const auto found = m_cells.find({cell[0] + dx, cell[1] + dy, cell[2] + dz});
                    if (found == m_cells.end())
                        continue;
                    for (const std::size_t node : found->second) {
                        if (points[node].distanceTo(point) <= m_tolerance)
                            return node;
                    }
                }
            }
        }
        points.push_back(point);
        m_cells[cell].push_back(points.size() - 1);
        return points.size() - 1;
    }

    PvArray<PvGePoint3d> points;

private:
    using Cell = std::array<std::int64_t, 3>;
    struct CellHash {
        std::size_t operator()(const Cell& cell) const
        {
            return std::hash<std::int64_t>()(cell[0] * 73856093 ^ cell[1] * 19349663 ^ cell[2] * 83492791);
        }
    };

    Cell cellOf(const PvGePoint3d& point) const
    {
        return {static_cast<std::int64_t>(std::floor(point.x / m_tolerance)),
                static_cast<std::int64_t>(std::floor(point.y / m_tolerance)),
                static_cast<std::int64_t>(std::floor(point.z / m_tolerance))};
    }

    double m_tolerance;
    std::unordered_map<Cell, PvArray<std::size_t>, CellHash> m_cells;
};

/// The segments, as pairs of nodes, walked into chains: first from the ends of open ones, then round the loops.
PvArray<PvMeshSectionLoop> chainSegments(const PvArray<std::array<std::size_t, 2>>& segments,
                                         const PvArray<PvGePoint3d>& nodes)
{
    PvArray<PvArray<std::size_t>> touching(nodes.size());
    for (std::size_t segment = 0; segment < segments.size(); ++segment) {
        touching[segments[segment][0]].push_back(segment);
        touching[segments[segment][1]].push_back(segment);
    }
    PvArray<bool> isUsed(segments.size(), false);
    const auto nextSegment = [&](std::size_t node) -> std::optional<std::size_t> {
        for (const std::size_t segment : touching[node]) {
            if (!isUsed[segment])
                return segment;
        }
        return std::nullopt;
    };
    PvArray<PvMeshSectionLoop> loops;
    const auto walkFrom = [&](std::size_t start) {
        PvMeshSectionLoop loop;
        loop.points.push_back(nodes[start]);
        std::size_t node = start;
        while (const std::optional<std::size_t> segment = nextSegment(node)) {
            isUsed[*segment] = true;
            node = segments[*segment][0] == node ? segments[*segment][1] : segments[*segment][0];
            loop.points.push_back(nodes[node]);
        }
        loop.isClosed = node == start && loop.points.size() > 3;
        if (loop.isClosed)
            loop.points.pop_back();
        if (loop.points.size() > 1)
            loops.push_back(std::move(loop));
    };
    for (std::size_t node = 0; node < nodes.size(); ++node) {
        if (touching[node].size() % 2 == 1 && nextSegment(node))
            walkFrom(node);
    }
    for (std::size_t node = 0; node < nodes.size(); ++node) {
        while (nextSegment(node))
            walkFrom(node);
    }
    return loops;
}

/// The meshes of two faces need not share their points along the edge between them, so that the lines that the
/// plane cuts from each end apart: the nearest ends of open chains within `gap` of each other are joined, and a chain
/// whose own ends meet so closes.
void joinOpenChains(PvArray<PvMeshSectionLoop>& loops, double gap)
{
    for (;;) {
        struct Join {
            std::size_t first, second;
            bool atFirstEnd, atSecondEnd;
            double distance;
        };
        std::optional<Join> nearest;
        for (std::size_t a = 0; a < loops.size(); ++a) {
            if (loops[a].isClosed)
                continue;
            for (std::size_t b = a; b < loops.size(); ++b) {
                if (loops[b].isClosed)
                    continue;
                for (const bool atEndOfA : {false, true}) {
                    for (const bool atEndOfB : {false, true}) {
                        if (a == b && atEndOfA == atEndOfB)
                            continue;
                        const PvGePoint3d& from = atEndOfA ? loops[a].points.back() : loops[a].points.front();
                        const PvGePoint3d& to = atEndOfB ? loops[b].points.back() : loops[b].points.front();
                        const double distance = from.distanceTo(to);
                        if (distance <= gap && (!nearest || distance < nearest->distance))
                            nearest = Join{a, b, atEndOfA, atEndOfB, distance};
                    }
                }
            }
        }
        if (!nearest)
            return;
        PvMeshSectionLoop& first = loops[nearest->first];
        if (nearest->first == nearest->second) {
            first.isClosed = first.points.size() > 2;
            if (!first.isClosed)
                return;
            continue;
        }
        PvMeshSectionLoop second = std::move(loops[nearest->second]);
        loops.erase(loops.begin() + static_cast<std::ptrdiff_t>(nearest->second));
        // The first chain runs on into the second at its end.
        if (!nearest->atFirstEnd)
            std::ranges::reverse(first.points);
        if (nearest->atSecondEnd)
            std::ranges::reverse(second.points);
        first.points.insert(first.points.end(), second.points.begin(), second.points.end());
    }
}

PvArray<PvGePoint2d> flattened(const PvMeshSectionLoop& loop, const PvGeMatrix3d& toPlane)
{
    PvArray<PvGePoint2d> flat;
    flat.reserve(loop.points.size());
    for (const PvGePoint3d& point : loop.points) {
        const PvGePoint3d onPlane = toPlane * point;
        flat.emplace_back(onPlane.x, onPlane.y);
    }
    return flat;
}

double signedAreaOf(std::span<const PvGePoint2d> ring)
{
    double twice = 0.0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const PvGePoint2d& a = ring[i];
        const PvGePoint2d& b = ring[(i + 1) % ring.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return twice / 2.0;
}

bool contains(std::span<const PvGePoint2d> ring, const PvGePoint2d& point)
{
    bool inside = false;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        if ((ring[i].y > point.y) != (ring[j].y > point.y) &&
            point.x < (ring[j].x - ring[i].x) * (point.y - ring[i].y) / (ring[j].y - ring[i].y) + ring[i].x)
            inside = !inside;
    }
    return inside;
}

} // namespace

double PvMeshSection::area(const PvGeVector3d& normal) const
{
    const PvGeMatrix3d toPlane = PvGeMatrix3d::worldToPlane(normal);
    PvArray<PvArray<PvGePoint2d>> rings;
    for (const PvMeshSectionLoop& loop : loops) {
        if (loop.isClosed)
            rings.push_back(flattened(loop, toPlane));
    }
    double total = 0.0;
    for (std::size_t i = 0; i < rings.size(); ++i) {
        std::size_t holders = 0;
        for (std::size_t j = 0; j < rings.size(); ++j) {
            if (j != i && contains(rings[j], rings[i].front()))
                ++holders;
        }
        const double area = std::abs(signedAreaOf(rings[i]));
        total += holders % 2 == 0 ? area : -area;
    }
    return total;
}

double PvMeshSection::outlineLength() const
{
    double length = 0.0;
    for (const PvMeshSectionLoop& loop : loops) {
        for (std::size_t i = 1; i < loop.points.size(); ++i)
            length += loop.points[i - 1].distanceTo(loop.points[i]);
        if (loop.isClosed)
            length += loop.points.back().distanceTo(loop.points.front());
    }
    return length;
}

PvMeshSection pvSectionMeshes(std::span<const PvMeshSectionInput> meshes, const PvGePoint3d& origin,
                              const PvGeVector3d& normal, double tolerance, double gap)
{
    const PvGeVector3d unit = normal.normal();
    PvMeshSection section;
    SectionNodes nodes(tolerance);
    PvArray<std::array<std::size_t, 2>> segments;
    for (const PvMeshSectionInput& mesh : meshes) {
        for (std::size_t first = 0; first + kCorners <= mesh.triangles.size(); first += kCorners) {
            std::array<PvGePoint3d, kCorners> corners;
            std::array<double, kCorners> distances;
            std::array<PvGiVisibility, kCorners> edges;
            bool isValid = true;
            for (std::size_t i = 0; i < kCorners; ++i) {
                const std::int32_t vertex = mesh.triangles[first + i];
                isValid = isValid && vertex >= 0 && static_cast<std::size_t>(vertex) < mesh.vertices.size();
                if (!isValid)
                    break;
                corners[i] = mesh.vertices[static_cast<std::size_t>(vertex)];
                const double distance = (corners[i] - origin).dotProduct(unit);
                distances[i] = std::abs(distance) <= tolerance ? 0.0 : distance;
                edges[i] = mesh.edgeVisibility.size() == mesh.triangles.size() ? mesh.edgeVisibility[first + i]
                                                                               : PvGiVisibility::Visible;
            }
            if (!isValid || (distances[0] == 0.0 && distances[1] == 0.0 && distances[2] == 0.0))
                continue;
            appendFan(clipTriangle(corners, distances, edges, 1.0), section.front);
            appendFan(clipTriangle(corners, distances, edges, -1.0), section.back);

            // Where it meets the plane. An edge in the plane is the cut of the triangle on its front alone, so that
            // the triangle behind it does not cut it again.
            PvArray<PvGePoint3d> meets;
            std::size_t onPlane = 0;
            double off = 0.0;
            for (std::size_t i = 0; i < kCorners; ++i) {
                const std::size_t j = (i + 1) % kCorners;
                if (distances[i] == 0.0) {
                    meets.push_back(corners[i]);
                    ++onPlane;
                } else {
                    off = distances[i];
                }
                if ((distances[i] > 0.0 && distances[j] < 0.0) || (distances[i] < 0.0 && distances[j] > 0.0))
                    meets.push_back(crossingOf(corners[i], corners[j], distances[i], distances[j]));
            }
            if (meets.size() != 2 || (onPlane == 2 && off < 0.0))
                continue;
            const std::size_t from = nodes.nodeOf(meets[0]);
            const std::size_t to = nodes.nodeOf(meets[1]);
            if (from != to)
                segments.push_back({from, to});
        }
    }
    section.loops = chainSegments(segments, nodes.points);
    joinOpenChains(section.loops, gap);
    return section;
}
