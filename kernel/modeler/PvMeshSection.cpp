#include "kernel/modeler/PvMeshSection.h"

#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/PvGePoint2d.h"
#include "kernel/geometry/polygons/PvGePolygonClipping.h"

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

/// The part of the convex polygon on the side of `side` (1 or -1) of the plane that `distances` measure, as a convex
/// polygon. An edge along the plane is invisible.
PvArray<ClipVertex> clipPolygon(std::span<const ClipVertex> polygon, std::span<const double> distances, double side)
{
    PvArray<ClipVertex> kept;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const std::size_t j = (i + 1) % polygon.size();
        const double from = side * distances[i];
        const double to = side * distances[j];
        if (from >= 0.0) {
            // An edge that leaves the plane for the other side runs on along the plane.
            const bool runsAlongPlane = from == 0.0 && to < 0.0;
            kept.push_back({polygon[i].point, runsAlongPlane ? PvGiVisibility::Invisible : polygon[i].edge});
        }
        if ((from > 0.0 && to < 0.0) || (from < 0.0 && to > 0.0)) {
            const bool leaves = from > 0.0;
            kept.push_back({crossingOf(polygon[i].point, polygon[j].point, distances[i], distances[j]),
                            leaves ? PvGiVisibility::Invisible : polygon[i].edge});
        }
    }
    return kept;
}

/// The triangles of the meshes, each with the visibility of its edges; those that name no vertex are passed over.
template <typename Visit>
void forEachTriangle(std::span<const PvMeshSectionInput> meshes, Visit&& visit)
{
    for (const PvMeshSectionInput& mesh : meshes) {
        const bool hasVisibility = mesh.edgeVisibility.size() == mesh.triangles.size();
        for (std::size_t first = 0; first + kCorners <= mesh.triangles.size(); first += kCorners) {
            std::array<ClipVertex, kCorners> triangle;
            bool isValid = true;
            for (std::size_t i = 0; i < kCorners && isValid; ++i) {
                const std::int32_t vertex = mesh.triangles[first + i];
                isValid = vertex >= 0 && static_cast<std::size_t>(vertex) < mesh.vertices.size();
                if (isValid)
                    triangle[i] = {mesh.vertices[static_cast<std::size_t>(vertex)],
                                   hasVisibility ? mesh.edgeVisibility[first + i] : PvGiVisibility::Visible};
            }
            if (isValid)
                visit(std::span<const ClipVertex>(triangle));
        }
    }
}

/// Signed distances of the corners from the plane, those within the tolerance as 0.
PvArray<double> distancesOf(std::span<const ClipVertex> polygon, const PvGePoint3d& origin, const PvGeVector3d& unit,
                            double tolerance)
{
    PvArray<double> distances;
    distances.reserve(polygon.size());
    for (const ClipVertex& corner : polygon) {
        const double distance = (corner.point - origin).dotProduct(unit);
        distances.push_back(std::abs(distance) <= tolerance ? 0.0 : distance);
    }
    return distances;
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

namespace {

/// The area that the closed loops enclose, holes taken out: each loop counts as a hole of those that hold it.
double areaOfLoops(std::span<const PvMeshSectionLoop> loops, const PvGeVector3d& normal)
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

double lengthOfLoops(std::span<const PvMeshSectionLoop> loops)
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

} // namespace

double PvMeshSection::area(const PvGeVector3d& normal) const
{
    return areaOfLoops(loops, normal);
}

double PvMeshSection::outlineLength() const
{
    return lengthOfLoops(loops);
}

double PvMeshSectionFace::area() const
{
    return areaOfLoops(loops, normal);
}

double PvMeshPrismSection::area() const
{
    double total = 0.0;
    for (const PvMeshSectionFace& face : faces)
        total += face.area();
    return total;
}

double PvMeshPrismSection::outlineLength() const
{
    double total = 0.0;
    for (const PvMeshSectionFace& face : faces)
        total += lengthOfLoops(face.loops);
    return total;
}

namespace {

/// The lines along which the plane cuts the meshes, chained.
PvArray<PvMeshSectionLoop> sectionLines(std::span<const PvMeshSectionInput> meshes, const PvGePoint3d& origin,
                                        const PvGeVector3d& unit, double tolerance, double gap)
{
    SectionNodes nodes(tolerance);
    PvArray<std::array<std::size_t, 2>> segments;
    forEachTriangle(meshes, [&](std::span<const ClipVertex> triangle) {
        const PvArray<double> distances = distancesOf(triangle, origin, unit, tolerance);
        // Where it meets the plane. An edge in the plane is the cut of the triangle on its front alone, so that the
        // triangle behind it does not cut it again; a triangle in the plane leaves no line.
        PvArray<PvGePoint3d> meets;
        std::size_t onPlane = 0;
        double off = 0.0;
        for (std::size_t i = 0; i < kCorners; ++i) {
            const std::size_t j = (i + 1) % kCorners;
            if (distances[i] == 0.0) {
                meets.push_back(triangle[i].point);
                ++onPlane;
            } else {
                off = distances[i];
            }
            if ((distances[i] > 0.0 && distances[j] < 0.0) || (distances[i] < 0.0 && distances[j] > 0.0))
                meets.push_back(crossingOf(triangle[i].point, triangle[j].point, distances[i], distances[j]));
        }
        if (meets.size() != 2 || (onPlane == 2 && off < 0.0))
            return;
        const std::size_t from = nodes.nodeOf(meets[0]);
        const std::size_t to = nodes.nodeOf(meets[1]);
        if (from != to)
            segments.push_back({from, to});
    });
    PvArray<PvMeshSectionLoop> loops = chainSegments(segments, nodes.points);
    joinOpenChains(loops, gap);
    return loops;
}

/// The polygon of a face of the prism in the coordinates of its plane, and how points go there and back.
struct PrismFace {
    PvGePoint3d origin;
    PvGeVector3d normal;
    /// The plane's axes from its origin.
    PvGeVector3d across;
    PvGeVector3d up;
    PvGeRing outline;

    PvGePoint2d flat(const PvGePoint3d& point) const
    {
        const PvGeVector3d offset = point - origin;
        return {offset.dotProduct(across), offset.dotProduct(up)};
    }
    PvGePoint3d placed(const PvGePoint2d& point) const { return origin + across * point.x + up * point.y; }
};

/// The lines of the face's cut within its polygon: the area of the closed loops clipped to it, and the pieces of
/// open chains that lie in it.
PvArray<PvMeshSectionLoop> clippedToFace(const PvArray<PvMeshSectionLoop>& loops, const PrismFace& face,
                                         double tolerance)
{
    PvArray<PvGeRing> rings;
    PvArray<PvMeshSectionLoop> clipped;
    const PvGeTolerance within(tolerance);
    for (const PvMeshSectionLoop& loop : loops) {
        if (loop.isClosed) {
            PvGeRing& ring = rings.emplace_back();
            for (const PvGePoint3d& point : loop.points)
                ring.push_back(face.flat(point));
            continue;
        }
        PvMeshSectionLoop* run = nullptr;
        for (std::size_t i = 1; i < loop.points.size(); ++i) {
            const PvGeEdge2d segment{face.flat(loop.points[i - 1]), face.flat(loop.points[i])};
            for (const PvGeEdge2d& piece : pvgeSplitSegmentByContour(segment, face.outline, within)) {
                if (!run || !face.placed(piece.start).isEqualTo(run->points.back(), within)) {
                    run = &clipped.emplace_back();
                    run->isClosed = false;
                    run->points.push_back(face.placed(piece.start));
                }
                run->points.push_back(face.placed(piece.end));
            }
        }
    }
    if (!rings.empty()) {
        for (const PvGeRing& ring :
             pvgeClipPolygons(rings, std::span(&face.outline, 1), PvGeClipOperation::Intersection)) {
            PvMeshSectionLoop& loop = clipped.emplace_back();
            for (const PvGePoint2d& point : ring)
                loop.points.push_back(face.placed(point));
        }
    }
    return clipped;
}

/// The faces of the prism: a side over each edge of the polygon, counter-clockwise about the direction, and its top
/// and bottom where it has them. A side without end reaches `reach` beyond the corners' plane either way.
PvArray<PrismFace> prismFaces(const PvGeRing& polygon, const PvGeMatrix3d& fromPlane, const PvMeshSectionPrism& prism,
                              double reach)
{
    const PvGeVector3d& up = prism.direction;
    const double bottom = prism.bottom.value_or(-reach);
    const double top = prism.top.value_or(reach);
    PvArray<PrismFace> faces;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const PvGePoint3d from = fromPlane * PvGePoint3d(polygon[i].x, polygon[i].y, 0.0);
        const PvGePoint3d to =
            fromPlane * PvGePoint3d(polygon[(i + 1) % polygon.size()].x, polygon[(i + 1) % polygon.size()].y, 0.0);
        const double length = from.distanceTo(to);
        const PvGeVector3d across = (to - from) / length;
        faces.push_back(
            {from, across.crossProduct(up), across, up, {{0, bottom}, {length, bottom}, {length, top}, {0, top}}});
    }
    const PvGeVector3d x = fromPlane.getCsXAxis();
    const PvGeVector3d y = fromPlane.getCsYAxis();
    const PvGePoint3d base = fromPlane.getCsOrigin();
    if (prism.top)
        faces.push_back({base + up * *prism.top, up, x, y, polygon});
    if (prism.bottom)
        faces.push_back({base + up * *prism.bottom, -up, x, y, polygon});
    return faces;
}

/// Where the middle of a convex piece lies.
class PrismInside
{
public:
    PrismInside(const PvGeRing& polygon, const PvGeMatrix3d& toPlane, const PvMeshSectionPrism& prism, double tolerance)
        : m_polygon(polygon), m_toPlane(toPlane), m_prism(prism), m_tolerance(tolerance)
    {}

    bool holds(std::span<const ClipVertex> piece) const
    {
        PvGeVector3d sum;
        for (const ClipVertex& corner : piece)
            sum += corner.point - PvGePoint3d::kOrigin;
        return holds(PvGePoint3d::kOrigin + sum / static_cast<double>(piece.size()));
    }

    bool holds(const PvGePoint3d& point) const
    {
        const PvGePoint3d middle = m_toPlane * point;
        if ((m_prism.bottom && middle.z < *m_prism.bottom - m_tolerance) ||
            (m_prism.top && middle.z > *m_prism.top + m_tolerance))
            return false;
        return pvgePointInPolygon({middle.x, middle.y}, m_polygon, PvGeTolerance(m_tolerance)) !=
               PvGeContainment::Outside;
    }

private:
    const PvGeRing& m_polygon;
    const PvGeMatrix3d& m_toPlane;
    const PvMeshSectionPrism& m_prism;
    double m_tolerance;
};

/// The parts of the chains that `keeps` (a test of a point) keeps, cut where they cross the planes.
template <typename Keeps>
PvArray<PvMeshSectionLoop> keptParts(std::span<const PvMeshSectionLoop> chains,
                                     std::span<const std::pair<PvGePoint3d, PvGeVector3d>> planes, Keeps&& keeps)
{
    PvArray<PvMeshSectionLoop> kept;
    for (const PvMeshSectionLoop& chain : chains) {
        const std::size_t count = chain.points.size();
        const std::size_t segments = chain.isClosed ? count : count - 1;
        bool isRunning = false;
        const std::size_t first = kept.size();
        for (std::size_t i = 0; i < segments && count > 1; ++i) {
            const PvGePoint3d& from = chain.points[i];
            const PvGePoint3d& to = chain.points[(i + 1) % count];
            PvArray<double> cuts{0.0, 1.0};
            for (const auto& [origin, normal] : planes) {
                const double a = (from - origin).dotProduct(normal);
                const double b = (to - origin).dotProduct(normal);
                if ((a < 0.0 && b > 0.0) || (a > 0.0 && b < 0.0))
                    cuts.push_back(a / (a - b));
            }
            std::ranges::sort(cuts);
            for (std::size_t k = 1; k < cuts.size(); ++k) {
                if (cuts[k] <= cuts[k - 1])
                    continue;
                const PvGePoint3d start = from + (to - from) * cuts[k - 1];
                const PvGePoint3d end = from + (to - from) * cuts[k];
                if (!keeps(start + (end - start) * 0.5)) {
                    isRunning = false;
                    continue;
                }
                if (!isRunning) {
                    PvMeshSectionLoop& run = kept.emplace_back();
                    run.isClosed = false;
                    run.points.push_back(start);
                    isRunning = true;
                }
                kept.back().points.push_back(end);
            }
        }
        // A closed chain kept whole stays closed; one whose last run meets its first joins them.
        if (chain.isClosed && kept.size() > first) {
            PvMeshSectionLoop& last = kept.back();
            PvMeshSectionLoop& opening = kept[first];
            const bool isWhole = kept.size() == first + 1 && last.points.size() == count + 1;
            if (isWhole) {
                last.points.pop_back();
                last.isClosed = true;
            } else if (isRunning && kept.size() > first + 1 && last.points.back().isEqualTo(opening.points.front())) {
                last.points.insert(last.points.end(), opening.points.begin() + 1, opening.points.end());
                opening = std::move(last);
                kept.pop_back();
            }
        }
    }
    return kept;
}

} // namespace

PvArray<PvMeshSectionLoop> pvTangencyEdges(std::span<const PvMeshSectionInput> meshes, double tolerance)
{
    const double leastCosine = std::cos(kPvMeshTangencyAngle);
    SectionNodes nodes(tolerance);
    struct Side {
        std::size_t mesh;
        PvGeVector3d atLow, atHigh;
    };
    std::unordered_map<std::uint64_t, PvArray<Side>> boundaryEdges;
    const auto pairKey = [](std::size_t a, std::size_t b) {
        return std::uint64_t{std::min(a, b)} << 32 | std::uint64_t{std::max(a, b)};
    };
    for (std::size_t m = 0; m < meshes.size(); ++m) {
        const PvMeshSectionInput& mesh = meshes[m];
        const bool isFlat = mesh.normals.size() == 1;
        if (!isFlat && mesh.normals.size() != mesh.vertices.size())
            continue;
        // The edges that one triangle alone uses.
        std::unordered_map<std::uint64_t, int> uses;
        const auto isVertex = [&](std::int32_t v) {
            return v >= 0 && static_cast<std::size_t>(v) < mesh.vertices.size();
        };
        for (std::size_t first = 0; first + kCorners <= mesh.triangles.size(); first += kCorners) {
            for (std::size_t i = 0; i < kCorners; ++i) {
                const std::int32_t a = mesh.triangles[first + i];
                const std::int32_t b = mesh.triangles[first + (i + 1) % kCorners];
                if (isVertex(a) && isVertex(b))
                    ++uses[pairKey(static_cast<std::size_t>(a), static_cast<std::size_t>(b))];
            }
        }
        for (const auto& [edge, count] : uses) {
            if (count != 1)
                continue;
            const auto a = static_cast<std::size_t>(edge >> 32);
            const auto b = static_cast<std::size_t>(edge & 0xffffffffu);
            const std::size_t nodeA = nodes.nodeOf(mesh.vertices[a]);
            const std::size_t nodeB = nodes.nodeOf(mesh.vertices[b]);
            if (nodeA == nodeB)
                continue;
            const PvGeVector3d& normalA = mesh.normals[isFlat ? 0 : a];
            const PvGeVector3d& normalB = mesh.normals[isFlat ? 0 : b];
            const bool isLowFirst = nodeA < nodeB;
            boundaryEdges[pairKey(nodeA, nodeB)].push_back(
                {m, (isLowFirst ? normalA : normalB).normal(), (isLowFirst ? normalB : normalA).normal()});
        }
    }
    PvArray<std::array<std::size_t, 2>> segments;
    for (const auto& [edge, sides] : boundaryEdges) {
        if (sides.size() != 2 || sides[0].mesh == sides[1].mesh)
            continue;
        if (sides[0].atLow.dotProduct(sides[1].atLow) >= leastCosine &&
            sides[0].atHigh.dotProduct(sides[1].atHigh) >= leastCosine)
            segments.push_back({static_cast<std::size_t>(edge >> 32), static_cast<std::size_t>(edge & 0xffffffffu)});
    }
    // The same chains whatever order the hash gave the segments.
    std::ranges::sort(segments);
    return chainSegments(segments, nodes.points);
}

PvMeshSection pvSectionMeshes(std::span<const PvMeshSectionInput> meshes, const PvGePoint3d& origin,
                              const PvGeVector3d& normal, double tolerance, double gap)
{
    const PvGeVector3d unit = normal.normal();
    PvMeshSection section;
    forEachTriangle(meshes, [&](std::span<const ClipVertex> triangle) {
        const PvArray<double> distances = distancesOf(triangle, origin, unit, tolerance);
        if (std::ranges::all_of(distances, [](double distance) { return distance == 0.0; }))
            return;
        appendFan(clipPolygon(triangle, distances, 1.0), section.front);
        appendFan(clipPolygon(triangle, distances, -1.0), section.back);
    });
    section.loops = sectionLines(meshes, origin, unit, tolerance, gap);
    const std::pair<PvGePoint3d, PvGeVector3d> plane[] = {{origin, unit}};
    section.tangencyLines = keptParts(pvTangencyEdges(meshes, tolerance), plane, [&](const PvGePoint3d& point) {
        return (point - origin).dotProduct(unit) < 0.0;
    });
    return section;
}

PvMeshPrismSection pvSectionMeshesByPrism(std::span<const PvMeshSectionInput> meshes, const PvMeshSectionPrism& prism,
                                          double tolerance, double gap)
{
    PvMeshPrismSection section;
    const PvGeVector3d& up = prism.direction;
    if (prism.corners.empty() || up.isZeroLength())
        return section;
    // The polygon in the plane across the direction through the first corner, counter-clockwise about it.
    PvGeMatrix3d toPlane = PvGeMatrix3d::worldToPlane(up);
    const double level = (toPlane * prism.corners.front()).z;
    toPlane = PvGeMatrix3d::translation(PvGeVector3d(0, 0, -level)) * toPlane;
    const PvGeMatrix3d fromPlane = toPlane.inverse();
    PvGeRing polygon;
    for (const PvGePoint3d& corner : prism.corners) {
        const PvGePoint3d onPlane = toPlane * corner;
        const PvGePoint2d flat(onPlane.x, onPlane.y);
        if (polygon.empty() || flat.distanceTo(polygon.back()) > tolerance)
            polygon.push_back(flat);
    }
    while (polygon.size() > 1 && polygon.front().distanceTo(polygon.back()) <= tolerance)
        polygon.pop_back();
    if (pvgeSignedArea(polygon) < 0.0)
        std::ranges::reverse(polygon);
    const bool holdsNothing = polygon.size() < kCorners || std::abs(pvgeSignedArea(polygon)) <= tolerance * tolerance;

    // How far a side without end must reach: beyond every vertex.
    double reach = 1.0;
    forEachTriangle(meshes, [&](std::span<const ClipVertex> triangle) {
        for (const ClipVertex& corner : triangle)
            reach = std::max(reach, 2.0 * std::abs((toPlane * corner.point).z) + 1.0);
    });
    const PvArray<PrismFace> faces = holdsNothing ? PvArray<PrismFace>() : prismFaces(polygon, fromPlane, prism, reach);
    const PrismInside inside(polygon, toPlane, prism, tolerance);

    forEachTriangle(meshes, [&](std::span<const ClipVertex> triangle) {
        PvArray<PvArray<ClipVertex>> pieces{PvArray<ClipVertex>(triangle.begin(), triangle.end())};
        for (const PrismFace& face : faces) {
            PvArray<PvArray<ClipVertex>> split;
            for (const PvArray<ClipVertex>& piece : pieces) {
                const PvArray<double> distances = distancesOf(piece, face.origin, face.normal, tolerance);
                const bool isAcross = std::ranges::any_of(distances, [](double d) { return d > 0.0; }) &&
                                      std::ranges::any_of(distances, [](double d) { return d < 0.0; });
                if (!isAcross) {
                    split.push_back(piece);
                    continue;
                }
                for (const double side : {1.0, -1.0}) {
                    if (PvArray<ClipVertex> part = clipPolygon(piece, distances, side); part.size() >= kCorners)
                        split.push_back(std::move(part));
                }
            }
            pieces = std::move(split);
        }
        for (const PvArray<ClipVertex>& piece : pieces)
            appendFan(piece, inside.holds(piece) ? section.inside : section.outside);
    });

    for (const PrismFace& face : faces) {
        PvArray<PvMeshSectionLoop> loops =
            clippedToFace(sectionLines(meshes, face.origin, face.normal, tolerance, gap), face, tolerance);
        if (!loops.empty())
            section.faces.push_back({face.origin, face.normal, std::move(loops)});
    }
    PvArray<std::pair<PvGePoint3d, PvGeVector3d>> planes;
    for (const PrismFace& face : faces)
        planes.emplace_back(face.origin, face.normal);
    section.tangencyLines = keptParts(pvTangencyEdges(meshes, tolerance), planes,
                                      [&](const PvGePoint3d& point) { return !inside.holds(point); });
    return section;
}
