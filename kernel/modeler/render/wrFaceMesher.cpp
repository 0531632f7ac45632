#include "kernel/modeler/render/wrFaceMesher.h"

#include "kernel/geometry/PvGeAngles.h"
#include "kernel/geometry/PvGeExtents2d.h"
#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/polygons/PvGeTriangulation.h"
#include "kernel/geometry/surfaces/PvGeSurface.h"
#include "kernel/modeler/render/wrFaceRegion.h"
#include "kernel/modeler/render/wrRenderBrep.h"
#include "kernel/modeler/render/wrSurface.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr double kDefaultMaxAngle = 15.0;
/// Normals sampled along each of a few lines of the face to measure how far they turn.
constexpr int kTurnSamples = 32;
constexpr std::array kTurnLines{1.0 / 6, 0.5, 5.0 / 6};
/// Twice the uv area below which a triangle is dropped, relative to the square of the box's size.
constexpr double kSliverArea = 1e-20;
/// Twice the area, relative to the square of its longest side, below which a triangle has none.
constexpr double kFlatTriangle = 1e-12;
/// Passes of diagonal swaps over one cell, and the least share of area that a swap must save.
constexpr int kFlipPasses = 8;
constexpr double kFlipGain = 1e-9;
/// Triangle normals closer than this in direction make the edge between them a plain one.
constexpr double kParallelTolerance = 1e-8;
/// The share of its distance from the origin by which a vertex may lie off where the surface puts it: the digits
/// that a double keeps there, and a few that evaluation loses. Over a short side, it turns a facet by as much.
constexpr double kCoordinateRounding = 1e-14;
/// Vertices closer than this, relative to the face's size, are one point of space.
constexpr double kSamePoint = 1e-10;
/// Parameters this close, relative to the face's box, are one: the clipper may round a corner that it makes on a line
/// of the grid by a few digits.
constexpr double kOnParameterLine = 1e-9;

/// The vertex of a corner: its shared point, or its exact parameters.
struct VertexKey {
    std::int64_t shared;
    std::uint64_t u, v;
    bool operator==(const VertexKey&) const = default;
};

struct VertexKeyHash {
    std::size_t operator()(const VertexKey& key) const
    {
        return std::hash<std::uint64_t>()(key.u * 0x9E3779B97F4A7C15ull ^ key.v) ^
               std::hash<std::int64_t>()(key.shared);
    }
};

VertexKey keyOf(const wrFacePoint& point)
{
    if (point.shared >= 0)
        return {point.shared, 0, 0};
    // +0.0 and -0.0 are one parameter.
    return {-1, std::bit_cast<std::uint64_t>(point.uv.x + 0.0), std::bit_cast<std::uint64_t>(point.uv.y + 0.0)};
}

VertexKey keyOf(const PvGePoint2d& uv)
{
    return keyOf(wrFacePoint{uv});
}

/// Numbers the face's vertices in the order of first use, each with its normal on a curved face.
class VertexTable
{
public:
    VertexTable(const wrFaceRegion& region, bool flat) : m_region(region), m_flat(flat) {}

    std::int32_t numberOf(const wrFacePoint& point)
    {
        const auto [entry, added] = m_numbers.try_emplace(keyOf(point), static_cast<std::int32_t>(m_vertices.size()));
        if (!added)
            return entry->second;
        if (m_flat) {
            m_vertices.push_back(m_region.pointOf(point));
        } else {
            const auto [position, normal] = m_region.pointAndNormalOf(point);
            m_vertices.push_back(position);
            m_normals.push_back(normal);
        }
        return entry->second;
    }

    /// The number of a corner that has one.
    std::optional<std::int32_t> find(const wrFacePoint& point) const
    {
        const auto found = m_numbers.find(keyOf(point));
        return found == m_numbers.end() ? std::nullopt : std::optional(found->second);
    }

    /// Whether two vertices lie at the very same point of space.
    bool isOnePoint(std::int32_t a, std::int32_t b) const
    {
        const PvGePoint3d &p = m_vertices[std::size_t(a)], &q = m_vertices[std::size_t(b)];
        return p.x == q.x && p.y == q.y && p.z == q.z;
    }

    PvArray<PvGePoint3d>& vertices() { return m_vertices; }
    PvArray<PvGeVector3d>& normals() { return m_normals; }

private:
    const wrFaceRegion& m_region;
    bool m_flat;
    std::unordered_map<VertexKey, std::int32_t, VertexKeyHash> m_numbers;
    PvArray<PvGePoint3d> m_vertices;
    PvArray<PvGeVector3d> m_normals;
};

/// A side between two vertices, the same from either end.
std::uint64_t sideCode(std::int32_t a, std::int32_t b)
{
    return std::uint64_t(std::uint32_t(std::min(a, b))) << 32 | std::uint32_t(std::max(a, b));
}

/// The ring with, after each corner, the corners that `addWithin(a, b, brepSide, out)` appends within its side from a
/// to b.
template <class AddWithin>
wrFaceRing withCornersWithinSides(const wrFaceRing& ring, AddWithin&& addWithin)
{
    wrFaceRing out;
    const std::size_t count = ring.points.size();
    for (std::size_t i = 0; i < count; ++i) {
        const wrFacePoint& a = ring.points[i];
        const wrFacePoint& b = ring.points[(i + 1) % count];
        out.points.push_back(a);
        out.brepSides.push_back(ring.brepSides[i]);
        addWithin(a, b, static_cast<bool>(ring.brepSides[i]), out);
    }
    return out;
}

/// The rings with a corner added wherever a side crosses a grid line, so that the line ends on a corner there: on a
/// side of the model, the point of the edge's chord that the surface puts on the line, which every face of the edge
/// takes.
std::vector<wrFaceRing> splitAtGridLines(const wrFaceRegion& region, const std::array<wrGridLines, 2>& lines)
{
    const std::array<double, 4> box = region.box();
    const double reach = kOnParameterLine * std::max(box[2] - box[0], box[3] - box[1]);
    std::vector<wrFaceRing> split;
    for (const wrFaceRing& ring : region.rings()) {
        split.push_back(withCornersWithinSides(
            ring, [&](const wrFacePoint& a, const wrFacePoint& b, bool brepSide, wrFaceRing& out) {
                std::vector<std::pair<double, std::pair<int, double>>> crossings;
                for (int axis = 0; axis < 2; ++axis) {
                    const double from = std::min(a.uv[axis], b.uv[axis]), to = std::max(a.uv[axis], b.uv[axis]);
                    const wrGridLines& values = lines[axis];
                    for (auto line = std::ranges::upper_bound(values, from); line != values.end() && *line < to; ++line)
                        crossings.push_back({(*line - a.uv[axis]) / (b.uv[axis] - a.uv[axis]), {axis, *line}});
                }
                std::ranges::sort(crossings);
                for (std::size_t k = 0; k < crossings.size(); ++k) {
                    const auto& [t, cut] = crossings[k];
                    if (t <= 0 || t >= 1)
                        continue;
                    wrFacePoint corner = region.pointOnLine(a, b, t, cut.first, cut.second, brepSide);
                    // A side through a crossing of the grid cuts the lines of both parameters there: one corner, on
                    // both, where two a rounding apart would bound a triangle of no area.
                    if (k + 1 < crossings.size()) {
                        const auto& [otherAxis, otherValue] = crossings[k + 1].second;
                        if (otherAxis != cut.first && std::fabs(corner.uv[otherAxis] - otherValue) <= reach) {
                            corner.uv[otherAxis] = otherValue;
                            ++k;
                        }
                    }
                    out.points.push_back(corner);
                    out.brepSides.push_back(brepSide);
                }
            }));
    }
    return split;
}

/// The rings with the corners that the faces of their edges placed on the edges' chords, each on the side that runs
/// along the piece of the chord where it lies, in their order along it. In the parameter plane each lies on the line of
/// its side, so that the face's area and its cuts stay as they were.
std::vector<wrFaceRing> withChordCorners(const wrFaceRegion& region, const wrEdgeSampler& sampler,
                                         const std::vector<wrFaceRing>& rings)
{
    using Point = std::array<double, 3>;
    const auto keyOf = [](const PvGePoint3d& point) { return Point{point.x, point.y, point.z}; };
    // The face's own corners on the chords take the points kept there, which another face may have placed first.
    std::vector<wrFaceRing> own = rings;
    std::set<Point> held;
    for (wrFaceRing& ring : own) {
        for (wrFacePoint& point : ring.points) {
            if (point.shared < 0 && point.position && point.chord[0] >= 0) {
                if (const PvGePoint3d* kept = sampler.chordCornerNear(point.chord, *point.position))
                    point.position = *kept;
            }
            held.insert(keyOf(region.pointOf(point)));
        }
    }
    std::vector<wrFaceRing> result;
    result.reserve(rings.size());
    std::vector<std::pair<double, PvGePoint3d>> taken;
    for (const wrFaceRing& ring : own) {
        result.push_back(withCornersWithinSides(
            ring, [&](const wrFacePoint& a, const wrFacePoint& b, bool brepSide, wrFaceRing& out) {
                const std::optional<wrEdgeSampler::Chord> chord = brepSide ? wrChordOf(a, b) : std::nullopt;
                const std::span<const PvGePoint3d> corners =
                    chord ? sampler.chordCorners(*chord) : std::span<const PvGePoint3d>();
                if (corners.empty())
                    return;
                const PvGePoint3d from = region.pointOf({.shared = (*chord)[0]});
                const PvGeVector3d along = region.pointOf({.shared = (*chord)[1]}) - from;
                if (!(along.lengthSqrd() > 0))
                    return;
                const auto shareOf = [&](const PvGePoint3d& point) {
                    return (point - from).dotProduct(along) / along.lengthSqrd();
                };
                const double start = shareOf(region.pointOf(a)), end = shareOf(region.pointOf(b));
                taken.clear();
                for (const PvGePoint3d& corner : corners) {
                    const double t = (shareOf(corner) - start) / (end - start);
                    if (t > 0 && t < 1 && !held.contains(keyOf(corner)))
                        taken.push_back({t, corner});
                }
                std::ranges::sort(taken, {}, &std::pair<double, PvGePoint3d>::first);
                for (const auto& [t, corner] : taken) {
                    held.insert(keyOf(corner));
                    out.points.push_back({.uv = a.uv + (b.uv - a.uv) * t, .position = corner, .chord = *chord});
                    out.brepSides.push_back(true);
                }
            }));
    }
    return result;
}

/// Triangles with the sides that they share, so that the diagonal of two neighbours can be swapped.
class SideFlips
{
public:
    using Triangle = std::array<std::int32_t, 3>;

    explicit SideFlips(std::vector<Triangle>& triangles) : m_triangles(triangles)
    {
        for (std::size_t t = 0; t < triangles.size(); ++t) {
            for (int c = 0; c < 3; ++c)
                enter(sideOf(triangles[t][c], triangles[t][(c + 1) % 3]), std::int32_t(t));
        }
    }

    /// Swaps the diagonal of the triangles (p, q, r) and (q, p, s) for one from r to s while `wants` (p, q, r, s)
    /// says so, a bounded number of passes.
    template <class Wants>
    void flipWhile(Wants&& wants)
    {
        std::vector<Side> sides;
        for (int pass = 0; pass < kFlipPasses; ++pass) {
            sides.clear();
            for (const auto& [side, pair] : m_sides) {
                if (pair[1] >= 0)
                    sides.push_back(side);
            }
            bool flipped = false;
            for (const Side side : sides) {
                const auto found = m_sides.find(side);
                if (found == m_sides.end() || found->second[1] < 0)
                    continue;
                const auto [i, j] = found->second;
                const Triangle& first = m_triangles[std::size_t(i)];
                int c = 0;
                while (sideOf(first[c], first[(c + 1) % 3]) != side)
                    ++c;
                const std::int32_t p = first[c], q = first[(c + 1) % 3], r = first[(c + 2) % 3];
                const Triangle& second = m_triangles[std::size_t(j)];
                const std::int32_t s = second[0] != p && second[0] != q   ? second[0]
                                       : second[1] != p && second[1] != q ? second[1]
                                                                          : second[2];
                if (!wants(p, q, r, s))
                    continue;
                m_triangles[std::size_t(i)] = {r, p, s};
                m_triangles[std::size_t(j)] = {s, q, r};
                m_sides.erase(found);
                enter(sideOf(r, s), i);
                enter(sideOf(r, s), j);
                replace(sideOf(q, r), i, j);
                replace(sideOf(p, s), j, i);
                flipped = true;
            }
            if (!flipped)
                break;
        }
    }

private:
    using Side = std::uint64_t;

    static Side sideOf(std::int32_t a, std::int32_t b)
    {
        return std::uint64_t(std::uint32_t(std::min(a, b))) << 32 | std::uint32_t(std::max(a, b));
    }
    void enter(Side side, std::int32_t triangle)
    {
        auto [entry, added] = m_sides.try_emplace(side, std::array<std::int32_t, 2>{triangle, -1});
        if (!added)
            entry->second[1] = triangle;
    }
    void replace(Side side, std::int32_t from, std::int32_t to)
    {
        for (std::int32_t& triangle : m_sides.at(side)) {
            if (triangle == from)
                triangle = to;
        }
    }

    std::vector<Triangle>& m_triangles;
    std::unordered_map<Side, std::array<std::int32_t, 2>> m_sides;
};

/// The triangles of one piece of the area, as corners of the rings; corners that the triangulation makes are
/// points of the surface.
class PieceTriangulator
{
public:
    /// Without a region, the rings are flat and any triangles over them will do.
    PieceTriangulator(const std::vector<wrFaceRing>& rings, const wrFaceRegion* curved) : m_curved(curved)
    {
        constexpr double kInfinity = std::numeric_limits<double>::infinity();
        std::array<double, 4> box{kInfinity, kInfinity, -kInfinity, -kInfinity};
        for (const wrFaceRing& ring : rings) {
            for (const wrFacePoint& point : ring.points) {
                m_corners.try_emplace(keyOf(point.uv), point);
                for (int axis = 0; axis < 2; ++axis) {
                    box[axis] = std::min(box[axis], point.uv[axis]);
                    box[axis + 2] = std::max(box[axis + 2], point.uv[axis]);
                }
            }
        }
        for (int axis = 0; axis < 2; ++axis) {
            const double width = box[axis + 2] - box[axis];
            m_shares[axis] = width > 0 && std::isfinite(width) ? 1 / width : 1.0;
        }
    }

    template <class Emit>
    void triangulate(std::span<const PvGeRing> rings, Emit&& emit) const
    {
        const PvGeTriangulation result = pvgeTriangulateRings(rings);
        if (!result.isComplete)
            throw wrFaceError("the face crosses itself too often to be filled");
        std::vector<Triangle> triangles;
        triangles.reserve(result.triangles.size());
        for (const PvGeTriangle& triangle : result.triangles)
            triangles.push_back(triangle.corners);
        const std::vector<PvGePoint2d> shares = sharesOfRange(result.points);
        flipFlatTriangles(shares, triangles);
        std::vector<wrFacePoint> corners;
        corners.reserve(result.points.size());
        for (const PvGePoint2d& uv : result.points)
            corners.push_back(cornerAt(uv));
        if (m_curved)
            flipToLeastArea(shares, corners, triangles);
        for (const Triangle& triangle : triangles)
            emit({corners[std::size_t(triangle[0])], corners[std::size_t(triangle[1])],
                  corners[std::size_t(triangle[2])]});
    }

private:
    using Triangle = std::array<std::int32_t, 3>;

    /// The points in shares of the face's range in each parameter, in which the tests of flatness and convexity
    /// measure so that they judge u and v alike: a u in lengths that spans millions keeps fewer digits of a step than
    /// a v in radians, and corners in line along v, a rounding of u apart, would make a triangle with area that the
    /// mesh then drops as a sliver, leaving a hole.
    std::vector<PvGePoint2d> sharesOfRange(std::span<const PvGePoint2d> points) const
    {
        std::vector<PvGePoint2d> shares;
        shares.reserve(points.size());
        for (const PvGePoint2d& uv : points)
            shares.emplace_back(uv.x * m_shares[0], uv.y * m_shares[1]);
        return shares;
    }

    /// The tessellator joins corners that lie in a line on a side with a triangle of no area. On a curved surface
    /// those corners do not lie in a line, and the triangle folds over its neighbour: each such triangle and the one
    /// across its long side become two that meet at its middle corner.
    static void flipFlatTriangles(std::span<const PvGePoint2d> points, std::vector<Triangle>& triangles)
    {
        const auto at = [&](std::int32_t corner) { return points[static_cast<std::size_t>(corner)]; };
        // Flat, with m between p and q: the side from p to q is its longest.
        const auto isFlatOver = [&](std::int32_t p, std::int32_t q, std::int32_t m) {
            const double across = (at(q) - at(p)).crossProduct(at(m) - at(p));
            const double longest = (at(q) - at(p)).lengthSqrd();
            return std::fabs(across) <= kFlatTriangle * longest && longest >= (at(m) - at(p)).lengthSqrd() &&
                   longest >= (at(m) - at(q)).lengthSqrd();
        };
        // Either triangle may be the flat one: where a side holds a run of corners, the tessellator fans them from
        // one corner of the run, and each triangle of the fan lies on the other side of the next.
        SideFlips(triangles).flipWhile([&](std::int32_t p, std::int32_t q, std::int32_t r, std::int32_t s) {
            return (isFlatOver(p, q, r) || isFlatOver(p, q, s)) && isConvex(points, p, q, r, s);
        });
    }

    /// The tessellator chooses its diagonals in the parameter plane, where a cell of a wide, short cylinder is long
    /// across the cylinder's axis: its triangles then join points far round the surface and cut into it. Two
    /// triangles that cover more surface than the two on their other diagonal are swapped for those.
    void flipToLeastArea(std::span<const PvGePoint2d> points, std::span<const wrFacePoint> corners,
                         std::vector<Triangle>& triangles) const
    {
        std::vector<PvGePoint3d> at;
        at.reserve(corners.size());
        for (const wrFacePoint& corner : corners)
            at.push_back(m_curved->pointOf(corner));
        const auto area = [&](std::int32_t a, std::int32_t b, std::int32_t c) {
            const PvGePoint3d& o = at[std::size_t(a)];
            return (at[std::size_t(b)] - o).crossProduct(at[std::size_t(c)] - o).length();
        };
        SideFlips(triangles).flipWhile([&](std::int32_t p, std::int32_t q, std::int32_t r, std::int32_t s) {
            return isConvex(points, p, q, r, s) &&
                   area(r, p, s) + area(s, q, r) < (1 - kFlipGain) * (area(p, q, r) + area(q, p, s));
        });
    }

    /// Whether the triangles (p, q, r) and (q, p, s) make a convex pair, which alone can change its diagonal, and the
    /// two across the other one, (r, p, s) and (s, q, r), both have area. A pair whose corners r, p and s lie in a line
    /// on a side of the face has none: on a curved surface, the triangle over them would stand out of it.
    static bool isConvex(std::span<const PvGePoint2d> points, std::int32_t p, std::int32_t q, std::int32_t r,
                         std::int32_t s)
    {
        const auto turnsLeft = [&](std::int32_t a, std::int32_t b, std::int32_t c) {
            const PvGePoint2d& o = points[std::size_t(a)];
            const PvGeVector2d ab = points[std::size_t(b)] - o, ac = points[std::size_t(c)] - o;
            const double longest = std::max({ab.lengthSqrd(), ac.lengthSqrd(), (ac - ab).lengthSqrd()});
            return ab.crossProduct(ac) > kFlatTriangle * longest;
        };
        return turnsLeft(r, p, s) && turnsLeft(s, q, r);
    }

    wrFacePoint cornerAt(const PvGePoint2d& uv) const
    {
        const auto found = m_corners.find(keyOf(uv));
        return found != m_corners.end() ? found->second : wrFacePoint{uv};
    }

    const wrFaceRegion* m_curved;
    std::unordered_map<VertexKey, wrFacePoint, VertexKeyHash> m_corners;
    /// The reciprocal of the face's range in each parameter.
    std::array<double, 2> m_shares{1.0, 1.0};
};

/// For each vertex, the first vertex at the same point of space: the two sides of a seam, or the corners at a pole,
/// are separate vertices of the parameter plane that the surface maps to one point.
std::vector<std::int32_t> samePointNumbers(std::span<const PvGePoint3d> vertices)
{
    std::vector<std::pair<double, std::int32_t>> byX(vertices.size());
    for (std::size_t i = 0; i < vertices.size(); ++i)
        byX[i] = {vertices[i].x, std::int32_t(i)};
    std::ranges::sort(byX, {}, &std::pair<double, std::int32_t>::first);
    PvGeExtents3d box;
    double reach = 0;
    for (const PvGePoint3d& point : vertices) {
        box.addPoint(point);
        reach = std::max({reach, std::fabs(point.x), std::fabs(point.y), std::fabs(point.z)});
    }
    const double size = box.isValidExtents() ? box.diagonal().length() : 0.0;
    const double tolerance = kSamePoint * size + kCoordinateRounding * reach;
    std::vector<std::int32_t> first(vertices.size());
    std::iota(first.begin(), first.end(), 0);
    for (std::size_t i = 0; i < byX.size(); ++i) {
        const PvGePoint3d& point = vertices[std::size_t(byX[i].second)];
        for (std::size_t j = i; j-- > 0;) {
            const PvGePoint3d& other = vertices[std::size_t(byX[j].second)];
            if (point.x - other.x > tolerance)
                break;
            if (point.distanceTo(other) <= tolerance) {
                first[std::size_t(byX[i].second)] = first[std::size_t(byX[j].second)];
                break;
            }
        }
    }
    return first;
}

/// Of one triangle: its shortest side, and the distance of its corner farthest from the origin.
struct TriangleSpan {
    double shortest;
    double reach;
};

std::vector<TriangleSpan> triangleSpans(const wrRenderCacheElement& element)
{
    std::vector<TriangleSpan> spans(element.triangleCount(), {std::numeric_limits<double>::infinity(), 0.0});
    for (std::size_t t = 0; t < spans.size(); ++t) {
        for (int c = 0; c < 3; ++c) {
            const PvGePoint3d& a = element.vertices[std::size_t(element.triangles[3 * t + c])];
            const PvGePoint3d& b = element.vertices[std::size_t(element.triangles[3 * t + (c + 1) % 3])];
            spans[t].shortest = std::min(spans[t].shortest, a.distanceTo(b));
            spans[t].reach = std::max(spans[t].reach, a.asVector().length());
        }
    }
    return spans;
}

/// How far apart in direction the normals of two triangles may lie for the two to be one plane: a face far from the
/// origin turns its facets by the rounding of their corners over their shortest sides.
double flatnessTolerance(const TriangleSpan& first, const TriangleSpan& second)
{
    const double shortest = std::min(first.shortest, second.shortest);
    const double reach = std::max(first.reach, second.reach);
    return kParallelTolerance + (shortest > 0 ? kCoordinateRounding * reach / shortest : 0.0);
}

PvGeRing uvRing(const wrFaceRing& ring)
{
    PvGeRing uv;
    uv.reserve(ring.points.size());
    for (const wrFacePoint& point : ring.points)
        uv.push_back(point.uv);
    return uv;
}

/// Whether the side from a to b runs along a line of constant u or v of the surface: between the facets of two rows or
/// two columns of the grid, or of the strips that the points of an edge bound, rather than across a cell from one of
/// its corners to another or to the face's side. Every line of one parameter ends at a pole of the other, where the
/// corners take any value of the first: the side of a cone to its apex runs along one.
bool runsAlongParameterLine(const wrFaceDomain& domain, const std::array<double, 4>& box, const PvGePoint2d& a,
                            const PvGePoint2d& b)
{
    const double reach = kOnParameterLine * std::max(box[2] - box[0], box[3] - box[1]);
    for (int axis = 0; axis < 2; ++axis) {
        if (std::fabs(a[axis] - b[axis]) <= reach)
            return true;
        for (const double pole : domain.poles[std::size_t(1 - axis)]) {
            if (std::fabs(a[1 - axis] - pole) <= reach || std::fabs(b[1 - axis] - pole) <= reach)
                return true;
        }
    }
    return false;
}

/// The line of the grid, by its parameter and its place among that parameter's lines, along which the side from a to b
/// runs, if any.
std::optional<std::pair<int, std::size_t>> gridLineOf(const std::array<wrGridLines, 2>& lines,
                                                      const std::array<double, 4>& box, const PvGePoint2d& a,
                                                      const PvGePoint2d& b)
{
    const double reach = kOnParameterLine * std::max(box[2] - box[0], box[3] - box[1]);
    for (int axis = 0; axis < 2; ++axis) {
        if (std::fabs(a[axis] - b[axis]) > reach)
            continue;
        const auto line = std::ranges::lower_bound(lines[std::size_t(axis)], a[axis] - reach);
        if (line != lines[std::size_t(axis)].end() && *line <= a[axis] + reach)
            return std::pair(axis, static_cast<std::size_t>(line - lines[std::size_t(axis)].begin()));
    }
    return std::nullopt;
}

/// Twice the signed area of the triangle (a, b, c), positive counter-clockwise.
double turn(const PvGePoint2d& a, const PvGePoint2d& b, const PvGePoint2d& c)
{
    return (b - a).crossProduct(c - a);
}

/// Whether the segments from a to b and from c to d cross at a point inside both.
bool crossProperly(const PvGePoint2d& a, const PvGePoint2d& b, const PvGePoint2d& c, const PvGePoint2d& d)
{
    const double abc = turn(a, b, c), abd = turn(a, b, d), cda = turn(c, d, a), cdb = turn(c, d, b);
    return ((abc > 0 && abd < 0) || (abc < 0 && abd > 0)) && ((cda > 0 && cdb < 0) || (cda < 0 && cdb > 0));
}

/// The planar graph that the grid cuts a curved face into in its parameter plane: the corners and sides of the rings,
/// the crossings of the grid's lines inside the face, and the pieces of the lines between them. Each end of a piece,
/// where its line meets a side of a ring, is drawn into a corner of the side: the corner that the rings have there
/// where they were cut at the line, else the nearer one that the piece's last crossing sees, so that the face's
/// sides take no corners but their own. Its regions, each traced once round, are the pieces of the face to fill.
class GridGraph
{
public:
    using GridLine = std::pair<int, std::size_t>;

    GridGraph(const std::vector<wrFaceRing>& rings, const std::array<wrGridLines, 2>& lines) : m_lines(lines)
    {
        // A side that two rings share bounds nothing by the even-odd rule: the lines run on across it.
        std::map<Edge, int> uses;
        for (const wrFaceRing& ring : rings) {
            std::vector<std::int32_t> corners;
            for (const wrFacePoint& point : ring.points) {
                const std::int32_t node = nodeOf(point);
                if (corners.empty() || corners.back() != node)
                    corners.push_back(node);
            }
            while (corners.size() > 1 && corners.front() == corners.back())
                corners.pop_back();
            if (corners.size() < 2)
                continue;
            for (std::size_t i = 0; i < corners.size(); ++i) {
                const std::int32_t a = corners[i], b = corners[(i + 1) % corners.size()];
                if (a != b) {
                    addEdge(a, b);
                    ++uses[std::minmax(a, b)];
                }
            }
            m_faceRings.push_back(uvRing(ring));
        }
        for (const auto& [side, count] : uses) {
            if (count % 2 == 1)
                m_sides.push_back(side);
        }
        m_ringNodeCount = static_cast<std::int32_t>(m_nodes.size());
        fileSidesByRow();
        for (std::int32_t node = 0; node < m_ringNodeCount; ++node) {
            m_byU.push_back(node);
            m_ringCornerAt.try_emplace(keyOf(uvOf(node)), node);
        }
        std::ranges::sort(m_byU, {}, [&](std::int32_t node) { return uvOf(node).x; });
        m_byV = m_byU;
        std::ranges::sort(m_byV, {}, [&](std::int32_t node) { return uvOf(node).y; });
        m_grid.assign(m_lines[0].size() * m_lines[1].size(), -1);
        reserveForGrid();
        for (int axis = 0; axis < 2; ++axis)
            addLines(axis);
        dropCrossingEnds();
        pruneLooseEnds();
        keepLiveEdges();
    }

    /// Each region of the face that the graph bounds, as rings of corners: its outline and the rings of the face that
    /// lie within it.
    template <class Visit>
    void forEachRegion(Visit&& visit) const
    {
        const Adjacency around = adjacency();
        // Walks every half-edge once, turning at each node to the next side clockwise, so that each walk keeps its
        // region on its left: the bounded regions run counter-clockwise, the outline of each connected piece the
        // other way.
        std::vector<bool> walked(around.neighbours.size(), false);
        struct Cycle {
            std::size_t first, count;
            double area;
            std::int32_t piece;
            PvGeExtents2d box;
        };
        const std::vector<std::int32_t> pieceOf = connectedPieces(around);
        std::vector<Cycle> cycles;
        std::vector<std::int32_t> cycleNodes;
        for (std::size_t start = 0; start < m_nodes.size(); ++start) {
            for (std::size_t k = around.first[start]; k < around.first[start + 1]; ++k) {
                if (walked[k])
                    continue;
                Cycle cycle{cycleNodes.size(), 0, 0.0, pieceOf[start], {}};
                std::size_t node = start, slot = k;
                while (!walked[slot]) {
                    walked[slot] = true;
                    cycleNodes.push_back(std::int32_t(node));
                    const std::int32_t next = around.neighbours[slot];
                    const std::size_t from = around.first[std::size_t(next)], to = around.first[std::size_t(next) + 1];
                    std::size_t back = from;
                    while (around.neighbours[back] != std::int32_t(node))
                        ++back;
                    node = std::size_t(next);
                    slot = back == from ? to - 1 : back - 1;
                }
                cycle.count = cycleNodes.size() - cycle.first;
                for (std::size_t i = 0; i < cycle.count; ++i) {
                    cycle.area += uvOf(cycleNodes[cycle.first + i])
                                      .asVector()
                                      .crossProduct(uvOf(cycleNodes[cycle.first + (i + 1) % cycle.count]).asVector());
                    cycle.box.addPoint(uvOf(cycleNodes[cycle.first + i]));
                }
                cycles.push_back(cycle);
            }
        }
        const auto nodesOf = [&](const Cycle& cycle) {
            return std::span(cycleNodes).subspan(cycle.first, cycle.count);
        };
        // The outline of a piece that lies within a region of another is a hole of the region.
        std::vector<std::vector<std::size_t>> holes(cycles.size());
        for (std::size_t h = 0; h < cycles.size(); ++h) {
            if (cycles[h].area >= 0)
                continue;
            const PvGePoint2d probe = uvOf(cycleNodes[cycles[h].first]);
            std::optional<std::size_t> within;
            for (std::size_t c = 0; c < cycles.size(); ++c) {
                if (cycles[c].area <= 0 || cycles[c].piece == cycles[h].piece)
                    continue;
                if ((within && cycles[c].area >= cycles[*within].area) || !cycles[c].box.contains(probe))
                    continue;
                if (isInsideCycle(nodesOf(cycles[c]), probe))
                    within = c;
            }
            if (within)
                holes[*within].push_back(h);
        }

        std::vector<std::vector<std::int32_t>> region;
        for (std::size_t c = 0; c < cycles.size(); ++c) {
            if (cycles[c].area <= 0)
                continue;
            region.resize(1 + holes[c].size());
            region.front().assign(nodesOf(cycles[c]).begin(), nodesOf(cycles[c]).end());
            for (std::size_t h = 0; h < holes[c].size(); ++h)
                region[1 + h].assign(nodesOf(cycles[holes[c][h]]).begin(), nodesOf(cycles[holes[c][h]]).end());
            visit(region);
        }
    }

    const wrFacePoint& node(std::int32_t index) const { return m_nodes[std::size_t(index)]; }
    const PvGePoint2d& uvOf(std::int32_t index) const { return m_nodes[std::size_t(index)].uv; }
    PvGeRing ringOf(std::span<const std::int32_t> nodes) const
    {
        PvGeRing ring;
        for (const std::int32_t node : nodes)
            ring.push_back(uvOf(node));
        return ring;
    }
    /// Whether the node is a corner of the face's rings, rather than a crossing of the grid inside the face.
    bool isRingCorner(std::int32_t index) const { return index < m_ringNodeCount; }
    /// Whether the point lies inside the face.
    /// Whether the point lies inside the face, by the even-odd rule: only the sides that reach the row of the grid
    /// where it lies can cross the line through it.
    bool isInside(const PvGePoint2d& point) const
    {
        bool inside = false;
        for (const auto& [a, b] : m_sidesByRow[rowOf(point.y)]) {
            if ((a.y > point.y) != (b.y > point.y) && point.x < a.x + (point.y - a.y) * (b.x - a.x) / (b.y - a.y))
                inside = !inside;
        }
        return inside;
    }

    /// Calls `visit(a, b, line)` with the nodes of each end of a piece, drawn into a corner of the rings, and the line
    /// of the grid, by its parameter and its place among that parameter's lines, that it continues.
    template <class Visit>
    void forEachEnd(Visit&& visit) const
    {
        for (const auto& [edge, line] : m_endLines)
            visit(node(edge.first), node(edge.second), line);
    }

private:
    using Edge = std::pair<std::int32_t, std::int32_t>;

    /// Whether the point lies inside the cycle of nodes, by the even-odd rule.
    bool isInsideCycle(std::span<const std::int32_t> nodes, const PvGePoint2d& point) const
    {
        bool inside = false;
        for (std::size_t i = 0, j = nodes.size() - 1; i < nodes.size(); j = i++) {
            const PvGePoint2d& a = uvOf(nodes[i]);
            const PvGePoint2d& b = uvOf(nodes[j]);
            if ((a.y > point.y) != (b.y > point.y) && point.x < a.x + (point.y - a.y) * (b.x - a.x) / (b.y - a.y))
                inside = !inside;
        }
        return inside;
    }

    /// The row of the grid, between two lines of v, that holds the value; the first or the last beyond them.
    std::size_t rowOf(double v) const
    {
        const wrGridLines& rows = m_lines[1];
        const auto above = std::ranges::upper_bound(rows.begin() + 1, rows.end() - 1, v);
        return static_cast<std::size_t>(above - (rows.begin() + 1));
    }

    /// Files each side of the face's rings under the rows of the grid that it reaches.
    void fileSidesByRow()
    {
        m_sidesByRow.assign(std::max<std::size_t>(m_lines[1].size(), 2) - 1, {});
        for (const PvGeRing& ring : m_faceRings) {
            for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
                const PvGePoint2d& a = ring[i];
                const PvGePoint2d& b = ring[j];
                const std::size_t last = rowOf(std::max(a.y, b.y));
                for (std::size_t row = rowOf(std::min(a.y, b.y)); row <= last; ++row)
                    m_sidesByRow[row].emplace_back(a, b);
            }
        }
    }

    std::int32_t nodeOf(const wrFacePoint& point)
    {
        const auto [entry, added] = m_byUv.try_emplace(keyOf(point.uv), std::int32_t(m_nodes.size()));
        if (added)
            m_nodes.push_back(point);
        return entry->second;
    }
    /// Room for a grid whose lines all cross the face: a node at each crossing of the lines inside the box, and on
    /// each line a piece between each two lines across it and one to each end, so that the tables grow at most once.
    void reserveForGrid()
    {
        const std::size_t u = m_lines[0].size() - std::min<std::size_t>(m_lines[0].size(), 2);
        const std::size_t v = m_lines[1].size() - std::min<std::size_t>(m_lines[1].size(), 2);
        m_nodes.reserve(m_nodes.size() + u * v);
        const std::size_t edges = m_edges.size() + u * (v + 1) + v * (u + 1);
        m_edges.reserve(edges);
        m_edgeAlive.reserve(edges);
        m_edgeIndex.reserve(edges);
    }
    static std::uint64_t keyOfEdge(const Edge& edge)
    {
        return std::uint64_t(std::uint32_t(edge.first)) << 32 | std::uint32_t(edge.second);
    }
    bool addEdge(std::int32_t a, std::int32_t b)
    {
        if (a == b)
            return false;
        const Edge edge = std::minmax(a, b);
        if (!m_edgeIndex.try_emplace(keyOfEdge(edge), m_edges.size()).second)
            return false;
        m_edges.push_back(edge);
        m_edgeAlive.push_back(true);
        return true;
    }
    void removeEdge(const Edge& edge)
    {
        const auto found = m_edgeIndex.find(keyOfEdge(edge));
        if (found != m_edgeIndex.end())
            m_edgeAlive[found->second] = false;
    }
    /// Keeps only the edges that are left, for the walks round the regions.
    void keepLiveEdges()
    {
        std::size_t kept = 0;
        for (std::size_t e = 0; e < m_edges.size(); ++e) {
            if (m_edgeAlive[e])
                m_edges[kept++] = m_edges[e];
        }
        m_edges.resize(kept);
        m_edgeIndex.clear();
        m_edgeAlive.clear();
    }

    /// The neighbours of each node in angle order round it, counter-clockwise from the direction of -u; two in one
    /// direction by their numbers, so that the order does not hang on the order in which the edges were added.
    struct Adjacency {
        /// Node n's neighbours are `neighbours[first[n]]` to before `neighbours[first[n + 1]]`.
        std::vector<std::size_t> first;
        std::vector<std::int32_t> neighbours;
    };
    Adjacency adjacency() const
    {
        Adjacency around;
        around.first.assign(m_nodes.size() + 1, 0);
        for (const auto& [a, b] : m_edges) {
            ++around.first[std::size_t(a) + 1];
            ++around.first[std::size_t(b) + 1];
        }
        std::partial_sum(around.first.begin(), around.first.end(), around.first.begin());
        around.neighbours.resize(2 * m_edges.size());
        std::vector<std::size_t> filled(around.first.begin(), around.first.end() - 1);
        for (const auto& [a, b] : m_edges) {
            around.neighbours[filled[std::size_t(a)]++] = b;
            around.neighbours[filled[std::size_t(b)]++] = a;
        }
        std::vector<std::pair<double, std::int32_t>> byAngle;
        for (std::size_t node = 0; node < m_nodes.size(); ++node) {
            const PvGePoint2d& at = uvOf(std::int32_t(node));
            byAngle.clear();
            for (std::size_t k = around.first[node]; k < around.first[node + 1]; ++k) {
                const PvGeVector2d to = uvOf(around.neighbours[k]) - at;
                byAngle.push_back({std::atan2(to.y, to.x), around.neighbours[k]});
            }
            std::ranges::sort(byAngle);
            for (std::size_t k = 0; k < byAngle.size(); ++k)
                around.neighbours[around.first[node] + k] = byAngle[k].second;
        }
        return around;
    }

    /// The crossings of the grid lines of one parameter with the rings, paired into the pieces inside the face, and
    /// the pieces with their crossings of the other parameter's lines.
    void addLines(int axis)
    {
        const int other = 1 - axis;
        const wrGridLines& values = m_lines[std::size_t(axis)];
        const wrGridLines& across = m_lines[std::size_t(other)];
        struct Crossing {
            double at;
            std::size_t side;
        };
        std::vector<Crossing> crossings;
        // The spans of the line that sides of the rings run along: a line there is the face's side, and its pieces
        // would cut past the side's corners.
        std::vector<std::pair<double, double>> along;
        const double reach =
            kOnParameterLine * std::max(m_lines[0].back() - m_lines[0].front(), m_lines[1].back() - m_lines[1].front());
        const auto runsAlongRing = [&](double from, double to) {
            const double middle = (from + to) / 2;
            return std::ranges::any_of(along,
                                       [&](const auto& span) { return span.first < middle && middle < span.second; });
        };
        for (std::size_t line = 1; line + 1 < values.size(); ++line) {
            const double value = values[line];
            crossings.clear();
            along.clear();
            for (std::size_t side = 0; side < m_sides.size(); ++side) {
                const PvGePoint2d& a = uvOf(m_sides[side].first);
                const PvGePoint2d& b = uvOf(m_sides[side].second);
                if (std::fabs(a[axis] - value) <= reach && std::fabs(b[axis] - value) <= reach)
                    along.push_back(std::minmax(a[other], b[other]));
                if ((a[axis] < value) == (b[axis] < value))
                    continue;
                const double t = (value - a[axis]) / (b[axis] - a[axis]);
                crossings.push_back({a[other] + (b[other] - a[other]) * t, side});
            }
            std::ranges::sort(crossings, {}, &Crossing::at);
            for (std::size_t c = 0; c + 1 < crossings.size(); c += 2) {
                const Crossing& from = crossings[c];
                const Crossing& to = crossings[c + 1];
                std::vector<std::int32_t> chain;
                const auto first = std::ranges::upper_bound(across.begin() + 1, across.end() - 1, from.at);
                for (auto at = first; at < across.end() - 1 && *at < to.at; ++at) {
                    const std::size_t k = static_cast<std::size_t>(at - across.begin());
                    chain.push_back(gridNode(axis == 0 ? line : k, axis == 0 ? k : line, axis, value, *at));
                }
                addCornersOnLine(axis, value, reach, from.at, to.at, chain);
                PvGePoint2d start, end;
                start[axis] = end[axis] = value;
                start[other] = from.at;
                end[other] = to.at;
                if (chain.empty()) {
                    if (runsAlongRing(from.at, to.at))
                        continue;
                    // A piece within one row of cells: both its ends are drawn into corners, each seen from the
                    // other.
                    const std::optional<std::int32_t> first = targetOf(start, end, from.side);
                    const std::optional<std::int32_t> last = targetOf(end, first ? uvOf(*first) : start, to.side);
                    if (first && last && addEdge(*first, *last))
                        addEndEdge(std::minmax(*first, *last), {axis, line});
                    continue;
                }
                for (std::size_t k = 0; k + 1 < chain.size(); ++k) {
                    if (!runsAlongRing(uvOf(chain[k])[other], uvOf(chain[k + 1])[other]))
                        addEdge(chain[k], chain[k + 1]);
                }
                if (!runsAlongRing(from.at, uvOf(chain.front())[other]))
                    addEnd(start, chain.front(), from.side, {axis, line});
                if (!runsAlongRing(uvOf(chain.back())[other], to.at))
                    addEnd(end, chain.back(), to.side, {axis, line});
            }
        }
    }

    /// The crossing of two lines of the grid; the corner of the rings that lies there, where one does.
    std::int32_t gridNode(std::size_t i, std::size_t j, int axis, double value, double at)
    {
        std::int32_t& entry = m_grid[i * m_lines[1].size() + j];
        if (entry < 0) {
            PvGePoint2d uv;
            uv[axis] = value;
            uv[1 - axis] = at;
            const auto corner = m_ringCornerAt.find(keyOf(uv));
            entry = corner != m_ringCornerAt.end() ? corner->second : nodeOf(wrFacePoint{uv});
        }
        return entry;
    }

    /// Puts the corners of the rings that lie on the line, within `reach` of it and strictly between the ends of its
    /// piece, into the piece's chain of crossings, in their order along it: where a side of a ring runs along the
    /// line, or a corner lies on it, the piece then meets the side's corners, and none of its steps overlaps a side
    /// in part or passes a corner.
    void addCornersOnLine(int axis, double value, double reach, double from, double to,
                          std::vector<std::int32_t>& chain) const
    {
        const std::vector<std::int32_t>& byAxis = axis == 0 ? m_byU : m_byV;
        const int other = 1 - axis;
        const std::size_t crossings = chain.size();
        auto corner =
            std::ranges::lower_bound(byAxis, value - reach, {}, [&](std::int32_t node) { return uvOf(node)[axis]; });
        for (; corner != byAxis.end() && uvOf(*corner)[axis] <= value + reach; ++corner) {
            const double at = uvOf(*corner)[other];
            if (from < at && at < to && std::ranges::find(chain, *corner) == chain.end())
                chain.push_back(*corner);
        }
        if (chain.size() > crossings)
            std::ranges::sort(chain, {}, [&](std::int32_t node) { return uvOf(node)[other]; });
    }

    /// Draws the end of a piece, where it meets a side of a ring, into the nearer corner of the side from which the
    /// piece's first grid crossing sees no other corner of the rings past it, else into the farther; without either,
    /// the piece stops at its crossing.
    void addEnd(const PvGePoint2d& end, std::int32_t inner, std::size_t side, const GridLine& line)
    {
        if (const std::optional<std::int32_t> target = targetOf(end, uvOf(inner), side);
            target && addEdge(inner, *target))
            addEndEdge(std::minmax(inner, *target), line);
    }

    void addEndEdge(const Edge& edge, const GridLine& line)
    {
        m_ends.push_back(edge);
        m_endLines.emplace(edge, line);
    }

    std::optional<std::int32_t> targetOf(const PvGePoint2d& end, const PvGePoint2d& inner, std::size_t side) const
    {
        const auto [p, q] = m_sides[side];
        const bool pFirst = end.distanceTo(uvOf(p)) <= end.distanceTo(uvOf(q));
        for (const std::int32_t candidate : {pFirst ? p : q, pFirst ? q : p}) {
            if (!hidesCorner(end, inner, candidate))
                return candidate;
        }
        return std::nullopt;
    }

    /// Whether a corner of the rings other than `target` lies in the triangle of the end, its grid crossing and the
    /// target, or on its border.
    bool hidesCorner(const PvGePoint2d& end, const PvGePoint2d& inner, std::int32_t target) const
    {
        PvGePoint2d a = end, b = inner;
        const PvGePoint2d& c = uvOf(target);
        if (turn(a, b, c) < 0)
            std::swap(a, b);
        if (!(turn(a, b, c) > 0))
            return false;
        const double low = std::min({a.x, b.x, c.x}), high = std::max({a.x, b.x, c.x});
        const double bottom = std::min({a.y, b.y, c.y}), top = std::max({a.y, b.y, c.y});
        auto at = std::ranges::lower_bound(m_byU, low, {}, [&](std::int32_t node) { return uvOf(node).x; });
        for (; at != m_byU.end() && uvOf(*at).x <= high; ++at) {
            const PvGePoint2d& point = uvOf(*at);
            if (*at == target || point.y < bottom || point.y > top || point == a || point == b)
                continue;
            if (turn(a, b, point) >= 0 && turn(b, c, point) >= 0 && turn(c, a, point) >= 0)
                return true;
        }
        return false;
    }

    /// A piece's end drawn into a corner may cross another end, or a line of the grid beside it: such an end is left
    /// out, and its region joins the one beyond it.
    void dropCrossingEnds()
    {
        if (m_ends.empty())
            return;
        const LineBuckets lines(*this);
        std::set<Edge> dropped;
        for (const Edge& end : m_ends) {
            const PvGePoint2d &a = uvOf(end.first), &b = uvOf(end.second);
            const bool crosses = lines.anyNear(a, b, [&](const Edge& line) {
                return line != end && crossProperly(a, b, uvOf(line.first), uvOf(line.second)) &&
                       !dropped.contains(line);
            });
            if (crosses)
                dropped.insert(end);
        }
        for (const Edge& edge : dropped) {
            removeEdge(edge);
            m_endLines.erase(edge);
        }
    }

    /// The edges of a graph that meet a node of the grid, in buckets of a uniform grid by the lower corner of their
    /// box, so that those near a segment are found without a search through all.
    class LineBuckets
    {
    public:
        /// Buckets along each parameter at most.
        static constexpr std::size_t kMostBuckets = 512;

        explicit LineBuckets(const GridGraph& graph) : m_graph(graph)
        {
            std::vector<Edge> lines;
            for (const Edge& edge : graph.m_edges) {
                if (edge.first >= graph.m_ringNodeCount || edge.second >= graph.m_ringNodeCount)
                    lines.push_back(edge);
            }
            std::array<double, 2> low{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
            std::array<double, 2> high{-low[0], -low[1]};
            for (const Edge& line : lines) {
                for (int axis = 0; axis < 2; ++axis) {
                    const double c = graph.uvOf(line.first)[axis], d = graph.uvOf(line.second)[axis];
                    low[std::size_t(axis)] = std::min({low[std::size_t(axis)], c, d});
                    high[std::size_t(axis)] = std::max({high[std::size_t(axis)], c, d});
                    m_widest[std::size_t(axis)] = std::max(m_widest[std::size_t(axis)], std::fabs(c - d));
                }
            }
            for (std::size_t axis = 0; axis < 2; ++axis) {
                m_origin[axis] = low[axis];
                const double width = high[axis] - low[axis];
                m_size[axis] = std::max(m_widest[axis], width / kMostBuckets);
                m_counts[axis] = m_size[axis] > 0 && std::isfinite(width)
                                     ? std::min(kMostBuckets, std::size_t(width / m_size[axis]) + 1)
                                     : 1;
            }
            m_first.assign(m_counts[0] * m_counts[1] + 1, 0);
            std::vector<std::size_t> buckets(lines.size());
            for (std::size_t l = 0; l < lines.size(); ++l) {
                const PvGePoint2d &c = graph.uvOf(lines[l].first), &d = graph.uvOf(lines[l].second);
                buckets[l] = bucketOf(0, std::min(c.x, d.x)) * m_counts[1] + bucketOf(1, std::min(c.y, d.y));
                ++m_first[buckets[l] + 1];
            }
            std::partial_sum(m_first.begin(), m_first.end(), m_first.begin());
            m_lines.resize(lines.size());
            std::vector<std::size_t> filled(m_first.begin(), m_first.end() - 1);
            for (std::size_t l = 0; l < lines.size(); ++l)
                m_lines[filled[buckets[l]]++] = lines[l];
        }

        /// Whether `accepts` holds for one of the edges whose box meets the box of the segment from a to b.
        template <class Accepts>
        bool anyNear(const PvGePoint2d& a, const PvGePoint2d& b, Accepts&& accepts) const
        {
            const std::array<double, 2> low{std::min(a.x, b.x), std::min(a.y, b.y)};
            const std::array<double, 2> high{std::max(a.x, b.x), std::max(a.y, b.y)};
            // An edge whose box meets the segment's has its lower corner at most its width below the segment's box.
            const std::size_t fromX = bucketOf(0, low[0] - m_widest[0]), toX = bucketOf(0, high[0]);
            const std::size_t fromY = bucketOf(1, low[1] - m_widest[1]), toY = bucketOf(1, high[1]);
            for (std::size_t i = fromX; i <= toX; ++i) {
                for (std::size_t j = fromY; j <= toY; ++j) {
                    const std::size_t bucket = i * m_counts[1] + j;
                    for (std::size_t k = m_first[bucket]; k < m_first[bucket + 1]; ++k) {
                        const Edge& line = m_lines[k];
                        const PvGePoint2d &c = m_graph.uvOf(line.first), &d = m_graph.uvOf(line.second);
                        if (std::max(c.x, d.x) < low[0] || std::min(c.x, d.x) > high[0] ||
                            std::max(c.y, d.y) < low[1] || std::min(c.y, d.y) > high[1])
                            continue;
                        if (accepts(line))
                            return true;
                    }
                }
            }
            return false;
        }

    private:
        std::size_t bucketOf(std::size_t axis, double value) const
        {
            if (!(m_size[axis] > 0))
                return 0;
            const double at = std::floor((value - m_origin[axis]) / m_size[axis]);
            return at <= 0 ? 0 : std::min(m_counts[axis] - 1, std::size_t(at));
        }

        const GridGraph& m_graph;
        std::array<double, 2> m_origin{}, m_size{}, m_widest{};
        std::array<std::size_t, 2> m_counts{1, 1};
        /// The lines of bucket (i, j) are `m_lines[m_first[i * m_counts[1] + j]]` to before the next bucket's first.
        std::vector<std::size_t> m_first;
        std::vector<Edge> m_lines;
    };

    /// Lines of the grid that lead nowhere, once ends are left out, bound no region: the edges that are left are those
    /// whose nodes all have two or more.
    void pruneLooseEnds()
    {
        std::vector<std::vector<std::size_t>> edgesAt(m_nodes.size());
        std::vector<int> degree(m_nodes.size(), 0);
        for (std::size_t e = 0; e < m_edges.size(); ++e) {
            if (!m_edgeAlive[e])
                continue;
            for (const std::int32_t node : {m_edges[e].first, m_edges[e].second}) {
                edgesAt[std::size_t(node)].push_back(e);
                ++degree[std::size_t(node)];
            }
        }
        std::vector<std::int32_t> loose;
        for (std::size_t node = 0; node < m_nodes.size(); ++node) {
            if (degree[node] == 1)
                loose.push_back(std::int32_t(node));
        }
        while (!loose.empty()) {
            const std::int32_t node = loose.back();
            loose.pop_back();
            for (const std::size_t e : edgesAt[std::size_t(node)]) {
                if (!m_edgeAlive[e])
                    continue;
                m_edgeAlive[e] = false;
                for (const std::int32_t end : {m_edges[e].first, m_edges[e].second}) {
                    if (--degree[std::size_t(end)] == 1)
                        loose.push_back(end);
                }
            }
        }
    }

    std::vector<std::int32_t> connectedPieces(const Adjacency& around) const
    {
        std::vector<std::int32_t> piece(m_nodes.size(), -1);
        std::vector<std::size_t> stack;
        std::int32_t count = 0;
        for (std::size_t start = 0; start < m_nodes.size(); ++start) {
            if (piece[start] >= 0)
                continue;
            stack.push_back(start);
            piece[start] = count;
            while (!stack.empty()) {
                const std::size_t node = stack.back();
                stack.pop_back();
                for (std::size_t k = around.first[node]; k < around.first[node + 1]; ++k) {
                    const std::int32_t next = around.neighbours[k];
                    if (piece[std::size_t(next)] < 0) {
                        piece[std::size_t(next)] = count;
                        stack.push_back(std::size_t(next));
                    }
                }
            }
            ++count;
        }
        return piece;
    }

    const std::array<wrGridLines, 2>& m_lines;
    std::vector<wrFacePoint> m_nodes;
    std::unordered_map<VertexKey, std::int32_t, VertexKeyHash> m_byUv;
    /// The node at each crossing of two lines of the grid, by the lines' places, -1 before it is made.
    std::vector<std::int32_t> m_grid;
    std::vector<Edge> m_edges;
    /// While the graph is built: each edge's place in `m_edges`, and whether it is still in the graph.
    std::unordered_map<std::uint64_t, std::size_t> m_edgeIndex;
    std::vector<bool> m_edgeAlive;
    std::vector<Edge> m_sides;
    std::vector<Edge> m_ends;
    std::map<Edge, GridLine> m_endLines;
    std::vector<PvGeRing> m_faceRings;
    /// The sides of the face's rings that reach each row of the grid.
    std::vector<std::vector<std::pair<PvGePoint2d, PvGePoint2d>>> m_sidesByRow;
    std::int32_t m_ringNodeCount = 0;
    /// The corners of the rings by their u, and by their v.
    std::vector<std::int32_t> m_byU;
    std::vector<std::int32_t> m_byV;
    /// The corner of the rings at each place in the parameter plane where there is one.
    std::unordered_map<VertexKey, std::int32_t, VertexKeyHash> m_ringCornerAt;
};

/// The ends of the pieces of a grid's lines among the sides of a face's triangles, by the vertex numbers of their
/// corners; the sides of a seam share numbers, and their parameters tell them apart.
class LineEnds
{
public:
    LineEnds() = default;
    LineEnds(const GridGraph& graph, const VertexTable& table)
    {
        graph.forEachEnd([&](const wrFacePoint& a, const wrFacePoint& b, const GridGraph::GridLine& line) {
            const std::optional<std::int32_t> from = table.find(a), to = table.find(b);
            if (from && to)
                m_ends.emplace(sideCode(*from, *to), End{keyOf(a.uv), keyOf(b.uv), line});
        });
    }

    /// The line that the side continues, where it is the end of a piece.
    std::optional<GridGraph::GridLine> lineOf(std::uint64_t side, const PvGePoint2d& a, const PvGePoint2d& b) const
    {
        if (m_ends.empty())
            return std::nullopt;
        const VertexKey from = keyOf(a), to = keyOf(b);
        const auto [first, last] = m_ends.equal_range(side);
        for (auto end = first; end != last; ++end) {
            const End& candidate = end->second;
            if ((candidate.a == from && candidate.b == to) || (candidate.a == to && candidate.b == from))
                return candidate.line;
        }
        return std::nullopt;
    }

private:
    struct End {
        VertexKey a, b;
        GridGraph::GridLine line;
    };
    std::unordered_multimap<std::uint64_t, End> m_ends;
};

} // namespace

wrFaceMesher::wrFaceMesher(const wrFaceRegion& region, const wrMeshSettings& settings, wrSurface* surface)
    : m_region(region), m_settings(settings), m_surface(surface),
      m_flat(region.surface().isKindOf(PvGeEntityKind::kPlane) && !(settings.maxEdgeLength > 0))
{}

int wrFaceMesher::stepsAlong(int axis, const std::array<double, 4>& box) const
{
    const double maxAngle =
        m_settings.maxAngle > 0 && std::isfinite(m_settings.maxAngle) ? m_settings.maxAngle : kDefaultMaxAngle;
    const int other = 1 - axis;
    double turn = 0.0, length = 0.0;
    for (const double across : kTurnLines) {
        double lineTurn = 0.0, lineLength = 0.0;
        std::optional<std::pair<PvGePoint3d, PvGeVector3d>> previous;
        for (int i = 0; i <= kTurnSamples; ++i) {
            PvGePoint2d uv;
            uv[axis] = box[axis] + (box[axis + 2] - box[axis]) * i / kTurnSamples;
            uv[other] = box[other] + (box[other + 2] - box[other]) * across;
            const PvGePoint3d point = m_region.surface().evalPoint(uv);
            const PvGeVector3d normal = m_region.normalAt(uv);
            if (previous) {
                lineLength += previous->first.distanceTo(point);
                if (!previous->second.isZeroLength() && !normal.isZeroLength())
                    lineTurn += previous->second.angleTo(normal);
            }
            previous = {point, normal};
        }
        turn = std::max(turn, lineTurn);
        length = std::max(length, lineLength);
    }
    double steps = std::ceil(turn / (maxAngle * kPvPi / 180));
    if (m_settings.maxEdgeLength > 0)
        steps = std::max(steps, std::ceil(length / m_settings.maxEdgeLength));
    return static_cast<int>(std::clamp(std::isfinite(steps) ? steps : 1.0, 1.0, double(kMaxGridLines)));
}

int wrFaceMesher::cellsOfStep(double step, double width)
{
    // A tiny step or a face of no width would ask for more cells than a double counts, or for 0 / 0.
    if (!(step > 0) || !std::isfinite(step) || !(width > 0))
        return 1;
    return static_cast<int>(std::clamp(std::ceil(width / step), 1.0, double(kMaxGridLines)));
}

std::array<wrGridLines, 2> wrFaceMesher::gridLines() const
{
    const std::array<double, 4> box = m_region.box();
    std::array<int, 2> steps;
    if (m_surface) {
        const wrIsolineRequest shading;
        steps = {cellsOfStep(m_surface->gridStepU(false, shading), box[2] - box[0]),
                 cellsOfStep(m_surface->gridStepV(false, shading), box[3] - box[1])};
    } else {
        steps = {stepsAlong(0, box), stepsAlong(1, box)};
    }
    // Coarsen both directions alike until the cells fit.
    while (steps[0] * steps[1] > kMaxGridCells) {
        steps[0] = std::max(1, steps[0] * 3 / 4);
        steps[1] = std::max(1, steps[1] * 3 / 4);
    }
    std::array<wrGridLines, 2> lines;
    // A spline face's grid follows its knots, as many lines a direction as equal steps would take.
    std::vector<double> own;
    for (int axis = 0; axis < 2; ++axis) {
        const double from = box[axis], to = box[axis + 2];
        lines[axis].push_back(from);
        if (m_surface && m_surface->buildParamGrid(axis == 0, from, to, std::max(steps[axis] - 1, 1), own)) {
            lines[axis].insert(lines[axis].end(), own.begin(), own.end());
        } else {
            for (int i = 1; i < steps[axis]; ++i)
                lines[axis].push_back(from + (to - from) * i / steps[axis]);
        }
        lines[axis].push_back(to);
    }
    return lines;
}

const std::vector<wrFaceRing>& wrFaceMesher::cutRings() const
{
    if (!m_cutRings) {
        if (m_flat) {
            m_cutRings = m_region.rings();
        } else {
            m_lines = gridLines();
            m_cutRings = splitAtGridLines(m_region, m_lines);
        }
    }
    return *m_cutRings;
}

void wrFaceMesher::shareEdgeCorners(wrEdgeSampler& sampler) const
{
    if (m_region.rings().empty())
        return;
    for (const wrFaceRing& ring : cutRings()) {
        for (const wrFacePoint& point : ring.points) {
            if (point.shared < 0 && point.position && point.chord[0] >= 0)
                sampler.addChordCorner(point.chord, *point.position);
        }
    }
}

wrRenderCacheElement wrFaceMesher::mesh(const wrEdgeSampler* sampler) const
{
    wrRenderCacheElement element;
    if (m_region.rings().empty())
        return element;
    const std::array<double, 4> box = m_region.box();
    const double size = std::max(box[2] - box[0], box[3] - box[1]);
    const double sliver = kSliverArea * size * size;
    const bool flipped = !m_region.domain().uvAgreesWithFace;

    VertexTable table(m_region, m_flat);
    // The parameters of each triangle's corners, in the order of its vertex numbers.
    std::vector<std::array<PvGePoint2d, 3>> cornerUvs;
    const auto emit = [&](const std::array<wrFacePoint, 3>& corners) {
        const double area = (corners[1].uv - corners[0].uv).crossProduct(corners[2].uv - corners[0].uv);
        if (std::fabs(area) <= sliver)
            return;
        std::array<std::int32_t, 3> numbers{table.numberOf(corners[0]), table.numberOf(corners[1]),
                                            table.numberOf(corners[2])};
        if (numbers[0] == numbers[1] || numbers[1] == numbers[2] || numbers[0] == numbers[2])
            return;
        // Of a cell beside a pole, whose side there is one point, one triangle has no area: two of its corners are
        // the pole.
        if (table.isOnePoint(numbers[0], numbers[1]) || table.isOnePoint(numbers[1], numbers[2]) ||
            table.isOnePoint(numbers[0], numbers[2]))
            return;
        std::array<PvGePoint2d, 3> uvs{corners[0].uv, corners[1].uv, corners[2].uv};
        if ((area < 0) != flipped) {
            std::swap(numbers[1], numbers[2]);
            std::swap(uvs[1], uvs[2]);
        }
        element.triangles.insert(element.triangles.end(), numbers.begin(), numbers.end());
        cornerUvs.push_back(uvs);
    };

    const std::vector<wrFaceRing> rings = sampler ? withChordCorners(m_region, *sampler, cutRings()) : cutRings();
    const std::array<wrGridLines, 2>& lines = m_lines;
    std::optional<GridGraph> gridGraph;
    if (m_flat) {
        std::vector<PvGeRing> uv;
        for (const wrFaceRing& ring : rings)
            uv.push_back(uvRing(ring));
        PieceTriangulator(rings, nullptr).triangulate(uv, emit);
    } else {
        const GridGraph& graph = gridGraph.emplace(rings, lines);
        const PieceTriangulator pieces(rings, &m_region);
        std::vector<PvGeRing> uv;
        std::vector<std::array<wrFacePoint, 3>> triangles;
        graph.forEachRegion([&](const std::vector<std::vector<std::int32_t>>& region) {
            const std::vector<std::int32_t>& outline = region.front();
            triangles.clear();
            const auto isConvex = [&] {
                for (std::size_t i = 0; i < outline.size(); ++i) {
                    if (!(turn(graph.uvOf(outline[i]), graph.uvOf(outline[(i + 1) % outline.size()]),
                               graph.uvOf(outline[(i + 2) % outline.size()])) > 0))
                        return false;
                }
                return true;
            };
            if (region.size() == 1 && outline.size() <= 4 && isConvex()) {
                // A cell, or the part of one that a corner cuts off: fanned from its first corner.
                for (std::size_t i = 1; i + 1 < outline.size(); ++i)
                    triangles.push_back({graph.node(outline[0]), graph.node(outline[i]), graph.node(outline[i + 1])});
            } else {
                uv.clear();
                for (const std::vector<std::int32_t>& ring : region)
                    uv.push_back(graph.ringOf(ring));
                pieces.triangulate(uv,
                                   [&](const std::array<wrFacePoint, 3>& corners) { triangles.push_back(corners); });
            }
            if (triangles.empty())
                return;
            const std::array<wrFacePoint, 3>& first = triangles.front();
            const PvGePoint2d middle((first[0].uv.x + first[1].uv.x + first[2].uv.x) / 3,
                                     (first[0].uv.y + first[1].uv.y + first[2].uv.y) / 3);
            // A region that the grid alone bounds lies inside the face: the grid's crossings all do.
            const bool onRings =
                std::ranges::any_of(outline, [&](std::int32_t node) { return graph.isRingCorner(node); });
            if (onRings && !graph.isInside(middle))
                return;
            for (const std::array<wrFacePoint, 3>& triangle : triangles)
                emit(triangle);
        });
    }
    if (element.triangles.empty())
        return element;

    // Sides on the model's edges draw; the others are plain, or on a curved face outline candidates.
    std::unordered_set<std::uint64_t> brepSides;
    for (const wrFaceRing& ring : rings) {
        const std::size_t count = ring.points.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (ring.brepSides[i])
                brepSides.insert(
                    sideCode(table.numberOf(ring.points[i]), table.numberOf(ring.points[(i + 1) % count])));
        }
    }
    element.vertices = std::move(table.vertices());
    element.vertexNormals = std::move(table.normals());
    element.computeTriangleNormals();
    // Triangles meet across a seam at vertices of their own: their sides are matched by the points of space.
    std::unordered_map<std::uint64_t, std::array<std::int32_t, 2>> sideTriangles;
    const std::vector<std::int32_t> samePoint =
        m_flat ? std::vector<std::int32_t>() : samePointNumbers(element.vertices);
    const auto spatialSide = [&](std::size_t t, int c) {
        const std::int32_t a = element.triangles[3 * t + c], b = element.triangles[3 * t + (c + 1) % 3];
        return sideCode(samePoint[std::size_t(a)], samePoint[std::size_t(b)]);
    };
    const std::size_t count = element.triangleCount();
    // A triangle with two corners at one point, at a pole, has no side to share: its neighbours meet each other.
    const auto hasArea = [&](std::size_t t) { return !element.triangleNormals[t].isZeroLength(); };
    for (std::size_t t = 0; !m_flat && t < count; ++t) {
        if (!hasArea(t))
            continue;
        for (int c = 0; c < 3; ++c) {
            auto [entry, added] =
                sideTriangles.try_emplace(spatialSide(t, c), std::array<std::int32_t, 2>{std::int32_t(t), -1});
            if (!added)
                entry->second[1] = std::int32_t(t);
        }
    }
    element.edgeVisibility.reserve(3 * count);
    const std::vector<TriangleSpan> spans = m_flat ? std::vector<TriangleSpan>() : triangleSpans(element);
    if (!m_flat) {
        element.neighbours.assign(3 * count, -1);
        element.facetLineSides.assign(3 * count, false);
    }
    // The lines of the grid along which the facets turn somewhere, and the sides on them where they do not.
    std::array<std::vector<bool>, 2> turningLines{std::vector<bool>(lines[0].size()),
                                                  std::vector<bool>(lines[1].size())};
    const LineEnds lineEnds = gridGraph ? LineEnds(*gridGraph, table) : LineEnds();
    std::vector<std::pair<std::size_t, std::pair<int, std::size_t>>> flatGridSides;
    for (std::size_t t = 0; t < count; ++t) {
        for (int c = 0; c < 3; ++c) {
            const std::int32_t from = element.triangles[3 * t + c], to = element.triangles[3 * t + (c + 1) % 3];
            const std::uint64_t side = sideCode(from, to);
            PvGiVisibility visibility = PvGiVisibility::Invisible;
            if (brepSides.contains(side)) {
                visibility = PvGiVisibility::Visible;
            } else if (!m_flat && hasArea(t)) {
                const auto& [first, second] = sideTriangles.at(spatialSide(t, c));
                element.neighbours[3 * t + c] = std::int32_t(t) == first ? second : first;
                const PvGeVector3d& a = element.triangleNormals[static_cast<std::size_t>(first)];
                const PvGeVector3d& b = second < 0 ? a : element.triangleNormals[static_cast<std::size_t>(second)];
                if (second >= 0 && (a.isZeroLength() || b.isZeroLength() ||
                                    !a.isParallelTo(b, PvGeTolerance(flatnessTolerance(spans[std::size_t(first)],
                                                                                       spans[std::size_t(second)])))))
                    visibility = PvGiVisibility::Silhouette;
                const PvGePoint2d& fromUv = cornerUvs[t][std::size_t(c)];
                const PvGePoint2d& toUv = cornerUvs[t][std::size_t(c + 1) % 3];
                // The end of a line of the grid, drawn into a corner of the face's side, runs on along it.
                const std::optional<GridGraph::GridLine> end = lineEnds.lineOf(side, fromUv, toUv);
                const std::optional<GridGraph::GridLine> line = end ? end : gridLineOf(lines, box, fromUv, toUv);
                if (visibility == PvGiVisibility::Silhouette) {
                    element.facetLineSides[3 * t + c] =
                        end || runsAlongParameterLine(m_region.domain(), box, fromUv, toUv);
                    if (line)
                        turningLines[std::size_t(line->first)][line->second] = true;
                } else if (line && second >= 0) {
                    flatGridSides.push_back({3 * t + std::size_t(c), *line});
                }
            }
            element.edgeVisibility.push_back(visibility);
        }
    }
    // A line of the grid that the facets turn along shows whole: where it crosses the cells at the face's side, whose
    // corners on the edge's chords lie in line with the chord's ends, its facets do not turn, and it would stop a row
    // short of the edge.
    for (const auto& [corner, line] : flatGridSides) {
        if (turningLines[std::size_t(line.first)][line.second])
            element.facetLineSides[corner] = true;
    }
    if (m_flat) {
        element.triangleNormals.assign(1, m_region.normalAt(m_region.rings().front().points.front().uv));
    }
    return element;
}
