#include "kernel/geometry/polygons/PvGeTriangulation.h"

#include "kernel/geometry/PvGeExtents2d.h"
#include "kernel/geometry/polygons/PvGeTrapezoidSweep.h"
#include "kernel/runtime/PvError.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <numeric>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using RingView = std::span<const PvGePoint2d>;
using Corners = std::vector<std::int32_t>;
using Piece = std::vector<Corners>;

/// GLU's sweep keeps its edges in a list, which it walks from the bottom for each corner whose edges both go right,
/// as each tooth of a comb or each turn of a spiral has, and each crossing costs it more as they grow in number. It
/// cuts rings of at most this many corners that cross at most `kMostCrossingsOfOneSweep` times, as the glyphs of fonts
/// and the fills of drawings as they come do; others go to the sweep of trapezoids, whose cost grows with their corners
/// and crossings alike. A star of 301 corners, each edge crossing all but its neighbours, crosses 44,849 times.
constexpr std::size_t kMostCornersOfOneSweep = 4096;
constexpr std::size_t kMostCrossingsOfOneSweep = std::size_t(1) << 16;
/// Each crossing costs the sweep of trapezoids some 400 bytes: rings that cross more often than this, or than they
/// have corners if that is more, count as too tangled to cut. A star of 1,001 corners crosses 499,499 times.
constexpr std::size_t kMostCrossings = std::size_t(1) << 19;
/// Rings of many corners that cross at most this often are cut at once; those that cross more often are first
/// counted, which costs as much as cutting rings that cross seldom.
constexpr std::size_t kCrossingsBeforeCounting = std::size_t(1) << 14;
/// Rings of fewer corners cannot cross often enough to count: n edges make n (n - 1) / 2 pairs.
constexpr std::size_t kFewestCornersToCount = [] {
    std::size_t corners = 3;
    while (corners * (corners - 1) / 2 <= kMostCrossingsOfOneSweep)
        ++corners;
    return corners;
}();
/// How many pairs of edges side by side the count of crossings compares before the rings count as too tangled.
constexpr std::size_t kMostComparedPairs = std::size_t(1) << 24;

bool isUsable(RingView ring)
{
    return ring.size() >= 3 && std::all_of(ring.begin(), ring.end(), [](const PvGePoint2d& point) {
               return std::abs(point.x) < GLU_TESS_MAX_COORD && std::abs(point.y) < GLU_TESS_MAX_COORD;
           });
}

/// Whether the ring turns the same way at every corner, and goes round only once.
bool isStrictlyConvex(RingView ring)
{
    std::size_t leftTurns = 0, rightTurns = 0, peaks = 0;
    PvGeVector2d before = ring.back() - ring[ring.size() - 2];
    PvGePoint2d corner = ring.back();
    for (const PvGePoint2d& next : ring) {
        const PvGeVector2d after = next - corner;
        const double turn = before.crossProduct(after);
        leftTurns += turn > 0;
        rightTurns += turn < 0;
        peaks += before.y > 0 && after.y <= 0;
        before = after;
        corner = next;
    }
    return peaks == 1 && std::max(leftTurns, rightTurns) == ring.size();
}

void appendFan(RingView ring, PvArray<PvGeTriangle>& triangles)
{
    const auto last = static_cast<std::int32_t>(ring.size() - 1);
    const bool counterClockwise = pvgeSignedArea(ring) > 0;
    for (std::int32_t i = 1; i < last; ++i) {
        const bool isFirst = i == 1, isLast = i + 1 == last;
        triangles.push_back(counterClockwise ? PvGeTriangle{{0, i, i + 1}, {isFirst, true, isLast}}
                                             : PvGeTriangle{{0, i + 1, i}, {isLast, true, isFirst}});
    }
}

/// GLU blends a crossing from the ends of its edges with single-precision weights, which is far too coarse for large
/// coordinates. The blend only serves for edges so nearly parallel that the exact crossing could be anywhere.
PvGePoint2d crossingOf(const PvGeEdge2d& a, const PvGeEdge2d& b, const GLfloat* weights)
{
    constexpr double kBlendError = 1e-6;
    const PvGeVector2d alongA = a.end - a.start, alongB = b.end - b.start, toB = b.start - a.start;
    const PvGeVector2d blended = alongA * weights[1] + toB * weights[2] + (toB + alongB) * weights[3];
    const PvGeVector2d exact = alongA * (toB.crossProduct(alongB) / alongA.crossProduct(alongB));
    const bool agree = (exact - blended).length() <= kBlendError * (alongA.length() + alongB.length());
    return a.start + (agree ? exact : blended);
}

/// One run of the GLU tessellator, which appends to a triangulation that already holds the points of the rings.
class Tessellator
{
public:
    explicit Tessellator(PvGeTriangulation& result) : m_result(result)
    {
        if (!m_glu)
            throw PvError(PvResult::OutOfMemory);
        gluTessNormal(m_glu.get(), 0, 0, 1);
        gluTessProperty(m_glu.get(), GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
        // Asking for edge flags also makes GLU send separate triangles, in place of fans and strips.
        setCallback(GLU_TESS_EDGE_FLAG_DATA, onEdgeFlag);
        setCallback(GLU_TESS_VERTEX_DATA, onVertex);
        setCallback(GLU_TESS_COMBINE_DATA, onCombine);
        setCallback(GLU_TESS_ERROR_DATA, onError);
    }

    /// The rings are given by their corners among the points of the triangulation.
    void run(std::span<const Corners> rings)
    {
        gluTessBeginPolygon(m_glu.get(), this);
        for (const Corners& ring : rings)
            addContour(ring);
        gluTessEndPolygon(m_glu.get());
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

private:
    /// GLU knows a vertex by a pointer, and takes null for none.
    static void* toHandle(std::size_t index) { return reinterpret_cast<void*>(index + 1); }
    static std::int32_t toIndex(void* handle)
    {
        return static_cast<std::int32_t>(reinterpret_cast<std::size_t>(handle) - 1);
    }

    template <class Function>
    void setCallback(GLenum which, Function* function)
    {
        gluTessCallback(m_glu.get(), which, reinterpret_cast<_GLUfuncptr>(function));
    }

    /// An exception must not unwind through the C library, so it is kept until that has returned.
    template <class Action>
    void guarded(Action action) noexcept
    {
        try {
            action();
        } catch (...) {
            m_failure = std::current_exception();
        }
    }

    void addContour(const Corners& ring)
    {
        gluTessBeginContour(m_glu.get());
        for (const std::int32_t corner : ring) {
            const PvGePoint2d& point = m_result.points[corner];
            GLdouble coordinates[] = {point.x, point.y, 0};
            gluTessVertex(m_glu.get(), coordinates, toHandle(static_cast<std::size_t>(corner)));
        }
        gluTessEndContour(m_glu.get());
    }

    static void onEdgeFlag(GLboolean onBoundary, Tessellator* self) { self->m_onBoundary = onBoundary; }

    static void onVertex(void* handle, Tessellator* self)
    {
        self->m_triangle.corners[self->m_corner] = toIndex(handle);
        self->m_triangle.onBoundary[self->m_corner] = self->m_onBoundary;
        self->m_corner = (self->m_corner + 1) % 3;
        if (self->m_corner == 0)
            self->guarded([self] { self->m_result.triangles.push_back(self->m_triangle); });
    }

    /// Called where edges cross, with their four ends, and where two vertices coincide, with those two.
    static void onCombine(const GLdouble*, void* const* ends, const GLfloat* weights, void** handle, Tessellator* self)
    {
        *handle = ends[0];
        if (!ends[2])
            return;
        self->guarded([&] {
            PvGeTriangulation& result = self->m_result;
            const std::int32_t source = result.sources[toIndex(ends[std::max_element(weights, weights + 4) - weights])];
            result.sources.push_back(source);
            const auto end = [&](int i) { return result.points[toIndex(ends[i])]; };
            result.points.push_back(crossingOf({end(0), end(1)}, {end(2), end(3)}, weights));
            *handle = toHandle(result.points.size() - 1);
        });
    }

    static void onError(GLenum error, Tessellator* self)
    {
        self->guarded([error] {
            throw PvError(error == GLU_OUT_OF_MEMORY ? PvResult::OutOfMemory : PvResult::DegenerateGeometry);
        });
    }

    std::unique_ptr<GLUtesselator, void (*)(GLUtesselator*)> m_glu{gluNewTess(), gluDeleteTess};
    PvGeTriangulation& m_result;
    PvGeTriangle m_triangle{};
    std::size_t m_corner = 0;
    bool m_onBoundary = true;
    std::exception_ptr m_failure;
};

std::size_t cornersOf(const Piece& piece)
{
    std::size_t count = 0;
    for (const Corners& ring : piece)
        count += ring.size();
    return count;
}

/// How often the edges of the rings cross, touching aside; any count above `most` may stand for more. Edges are
/// compared only with those that they overlap along the axis in which they are shorter in all, so that edges side by
/// side, as in a comb, are compared with their neighbours only.
std::size_t countCrossings(const Piece& piece, const PvArray<PvGePoint2d>& points, std::size_t most)
{
    struct Edge {
        PvGePoint2d start, end;
        double low, high;
    };
    std::vector<Edge> edges;
    edges.reserve(cornersOf(piece));
    double widths = 0, heights = 0;
    for (const Corners& ring : piece) {
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const PvGePoint2d &start = points[ring[i]], &end = points[ring[(i + 1) % ring.size()]];
            widths += std::abs(end.x - start.x);
            heights += std::abs(end.y - start.y);
            if (start.x != end.x || start.y != end.y)
                edges.push_back({start, end, 0, 0});
        }
    }
    const int axis = heights < widths ? 1 : 0;
    for (Edge& edge : edges)
        std::tie(edge.low, edge.high) = std::minmax(edge.start[axis], edge.end[axis]);
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.low < b.low; });
    const auto side = [](const PvGePoint2d& from, const PvGePoint2d& to, const PvGePoint2d& point) {
        const double turn = (to - from).crossProduct(point - from);
        return (turn > 0) - (turn < 0);
    };
    const auto separates = [&](const Edge& a, const Edge& b) {
        return side(a.start, a.end, b.start) * side(a.start, a.end, b.end) < 0;
    };
    std::size_t crossings = 0, compared = 0;
    for (auto first = edges.begin(); first != edges.end(); ++first) {
        for (auto second = first + 1; second != edges.end() && second->low <= first->high; ++second) {
            if (++compared > kMostComparedPairs)
                return most + 1;
            crossings += separates(*first, *second) && separates(*second, *first);
            if (crossings > most)
                return crossings;
        }
    }
    return crossings;
}

/// How many pairs of the values, in their order, have the later one below the earlier, counted by a merge sort that
/// sorts them; any count above `most` may stand for more.
std::size_t countDescents(std::vector<double>& values, std::size_t most)
{
    std::vector<double> merged(values.size());
    std::size_t descents = 0;
    for (std::size_t width = 1; width < values.size() && descents <= most; width *= 2) {
        for (std::size_t low = 0; low < values.size(); low += 2 * width) {
            const std::size_t middle = std::min(low + width, values.size());
            const std::size_t high = std::min(low + 2 * width, values.size());
            std::size_t left = low, right = middle, out = low;
            while (left < middle && right < high) {
                if (values[right] < values[left]) {
                    // Each value left in the first run lies above this one, and before it.
                    descents += middle - left;
                    merged[out++] = values[right++];
                } else {
                    merged[out++] = values[left++];
                }
            }
            std::copy(values.begin() + left, values.begin() + middle, merged.begin() + out);
            std::copy(values.begin() + right, values.begin() + high, merged.begin() + out + (middle - left));
        }
        values.swap(merged);
    }
    return descents;
}

/// How often the edges of the rings cross at least, in time that grows as n log n for n corners: two edges that both
/// span a strip across one axis cross inside it where their order along the other axis is not the same on its two
/// sides. The strips are cut at the places of corners that divide them into equal shares, so many that an edge of the
/// mean length spans some of them; the count of either axis is kept, whichever is more, and any count above `most`
/// may stand for more. Edges that only touch are not counted, nor are crossings that no strip holds both edges of
/// across, nor any where the strips hold too few edges to cross more than `most` times.
std::size_t countCrossingsAtLeast(const Piece& piece, const PvArray<PvGePoint2d>& points, std::size_t most)
{
    // An edge of the mean length spans about this many strips, and there are at least as many strips in all; the
    // edges span at most so many strips for each of them, which bounds the memory and time of the count.
    constexpr double kStripsAlongAnEdge = 32;
    constexpr std::size_t kMostStripsSpannedPerEdge = 4 * static_cast<std::size_t>(kStripsAlongAnEdge);
    // The strips run across axes turned from those of the drawing, along which the edges of grids and frames run, and
    // that no edge spans: such an edge is counted along the other axis.
    constexpr double kTurnOfAxes = 0.5;
    const PvGeVector2d along(std::cos(kTurnOfAxes), std::sin(kTurnOfAxes));
    std::vector<PvGePoint2d> turned(points.size());
    for (const Corners& ring : piece) {
        for (const std::int32_t corner : ring) {
            const PvGeVector2d point = points[corner].asVector();
            turned[corner] = {along.dotProduct(point), along.crossProduct(point)};
        }
    }
    std::size_t mostCounted = 0;
    for (const int axis : {0, 1}) {
        const int other = 1 - axis;
        // Calls `visit` with the ends of each edge that does not stand across the axis, the lower on it first.
        const auto forEachEdge = [&](auto visit) {
            for (const Corners& ring : piece) {
                for (std::size_t i = 0; i < ring.size(); ++i) {
                    const PvGePoint2d &from = turned[ring[i]], &to = turned[ring[(i + 1) % ring.size()]];
                    if (from[axis] < to[axis])
                        visit(from, to);
                    else if (to[axis] < from[axis])
                        visit(to, from);
                }
            }
        };
        std::vector<double> places;
        double lengths = 0;
        forEachEdge([&](const PvGePoint2d& from, const PvGePoint2d& to) {
            places.push_back(from[axis]);
            places.push_back(to[axis]);
            lengths += to[axis] - from[axis];
        });
        if (places.empty())
            continue;
        std::sort(places.begin(), places.end());
        const std::size_t edgeCount = places.size() / 2;
        const double meanLength = 2 * lengths / static_cast<double>(places.size());
        std::size_t strips =
            static_cast<std::size_t>(std::clamp(kStripsAlongAnEdge * (places.back() - places.front()) / meanLength,
                                                kStripsAlongAnEdge, static_cast<double>(places.size())));
        std::vector<double> cuts;
        // The strips that an edge spans, from the first to the one past the last.
        const auto stripsSpanned = [&](const PvGePoint2d& from, const PvGePoint2d& to) {
            const auto first = std::lower_bound(cuts.begin(), cuts.end(), from[axis]);
            const auto last = std::upper_bound(first, cuts.end(), to[axis]);
            return std::pair(first - cuts.begin(), std::max(first, last - 1) - cuts.begin());
        };
        // Where the edges across each strip begin among all of them, the strips one after the other. Corners that
        // crowd into a small part of the rings' span draw the cuts there, across which long edges then span most of
        // the strips: there are fewer strips until the edges span few enough of them in all.
        std::vector<std::size_t> starts;
        for (;;) {
            cuts.clear();
            for (std::size_t i = 0; i <= strips; ++i) {
                const double place = places[i * (places.size() - 1) / strips];
                if (cuts.empty() || place > cuts.back())
                    cuts.push_back(place);
            }
            // Each edge adds one to the strips it spans, as the running sum of a mark where they begin and end.
            starts.assign(cuts.size() + 1, 0);
            forEachEdge([&](const PvGePoint2d& from, const PvGePoint2d& to) {
                const auto [first, end] = stripsSpanned(from, to);
                if (first < end) {
                    ++starts[first + 1];
                    --starts[end + 1];
                }
            });
            std::partial_sum(starts.begin(), starts.end(), starts.begin());
            const std::size_t spans = std::accumulate(starts.begin(), starts.end(), std::size_t{0});
            const std::size_t mostSpans = kMostStripsSpannedPerEdge * edgeCount;
            if (spans <= mostSpans || strips == 1)
                break;
            strips = std::max<std::size_t>(1, strips * mostSpans / spans / 2);
        }
        std::size_t pairs = 0;
        for (const std::size_t edges : starts)
            pairs += edges * (edges - std::min<std::size_t>(edges, 1)) / 2;
        if (pairs <= most)
            continue;
        std::partial_sum(starts.begin(), starts.end(), starts.begin());
        // Each edge across a strip as its places along the other axis on the strip's two sides.
        std::vector<std::pair<double, double>> sides(starts.back());
        std::vector<std::size_t> filled(starts.begin(), starts.end() - 1);
        forEachEdge([&](const PvGePoint2d& from, const PvGePoint2d& to) {
            const auto [first, end] = stripsSpanned(from, to);
            const auto placeAt = [&](double cut) {
                return from[other] + (to[other] - from[other]) * ((cut - from[axis]) / (to[axis] - from[axis]));
            };
            for (auto strip = first; strip < end; ++strip)
                sides[filled[strip]++] = {placeAt(cuts[strip]), placeAt(cuts[strip + 1])};
        });
        std::size_t counted = 0;
        std::vector<double> secondSides;
        for (std::size_t strip = 0; strip + 1 < starts.size(); ++strip) {
            // In their order on the first side, and where they meet there by their order on the second, so that
            // edges that meet on a side are not counted.
            const auto edges = std::span(sides).subspan(starts[strip], starts[strip + 1] - starts[strip]);
            std::sort(edges.begin(), edges.end());
            secondSides.clear();
            for (const auto& [first, second] : edges)
                secondSides.push_back(second);
            counted += countDescents(secondSides, most - std::min(most, counted));
            if (counted > most)
                return counted;
        }
        mostCounted = std::max(mostCounted, counted);
    }
    return mostCounted;
}

/// Gives no triangles for rings too tangled to cut, which a count of their crossings tells before the sweep of
/// trapezoids has made them all up to the limit: for rings of few corners the count itself, for others the crossings
/// that they have at least, counted once the sweep has found them to cross more than seldom.
void tessellate(const Piece& whole, PvGeTriangulation& result)
{
    const std::size_t corners = cornersOf(whole);
    const std::size_t mostCrossings = std::max(kMostCrossings, corners);
    if (corners <= kMostCornersOfOneSweep) {
        const std::size_t crossings =
            corners < kFewestCornersToCount ? 0 : countCrossings(whole, result.points, mostCrossings);
        if (crossings <= kMostCrossingsOfOneSweep) {
            Tessellator(result).run(whole);
            return;
        }
        if (crossings > mostCrossings) {
            result.isComplete = false;
            return;
        }
    } else if (pvgeSweepTrapezoids(whole, kCrossingsBeforeCounting, result)) {
        return;
    } else if (countCrossingsAtLeast(whole, result.points, mostCrossings) > mostCrossings) {
        result.isComplete = false;
        return;
    }
    result.isComplete = pvgeSweepTrapezoids(whole, mostCrossings, result);
}

PvGeTriangulation triangulateAsTheyAre(std::span<const RingView> rings)
{
    PvGeTriangulation result;
    Piece usable;
    for (const RingView ring : rings) {
        if (isUsable(ring)) {
            Corners& corners = usable.emplace_back(ring.size());
            std::iota(corners.begin(), corners.end(), static_cast<std::int32_t>(result.points.size()));
        }
        result.points.insert(result.points.end(), ring.begin(), ring.end());
    }
    result.sources.resize(result.points.size());
    std::iota(result.sources.begin(), result.sources.end(), 0);
    result.triangles.reserve(result.points.size());

    if (rings.size() == 1 && isUsable(rings[0]) && isStrictlyConvex(rings[0]))
        appendFan(rings[0], result.triangles);
    else
        tessellate(usable, result);
    return result;
}

/// The scale at which the rings are cut: products of coordinates (turns, areas, GLU's tests of which side of an edge a
/// corner lies) tell them apart.
double scaleToCut(std::span<const RingView> rings)
{
    double largest = 0;
    for (const RingView ring : rings) {
        for (const PvGePoint2d& point : ring)
            largest = std::max({largest, std::abs(point.x), std::abs(point.y)});
    }
    return pvScaleForProducts(largest);
}

/// Rings too small for their products to keep their digits are cut scaled up, and the points of the cut scaled back.
PvGeTriangulation triangulate(std::span<const RingView> rings)
{
    const double scale = scaleToCut(rings);
    if (scale == 1.0)
        return triangulateAsTheyAre(rings);
    std::vector<PvGeRing> scaledRings;
    scaledRings.reserve(rings.size());
    for (const RingView ring : rings) {
        PvGeRing& scaled = scaledRings.emplace_back(ring.begin(), ring.end());
        for (PvGePoint2d& point : scaled)
            point *= scale;
    }
    PvGeTriangulation result = triangulateAsTheyAre(std::vector<RingView>(scaledRings.begin(), scaledRings.end()));
    for (PvGePoint2d& point : result.points)
        point /= scale;
    return result;
}

} // namespace

PvArray<std::int32_t> PvGeTriangulation::faceList() const
{
    PvArray<std::int32_t> faces;
    faces.reserve(4 * triangles.size());
    for (const PvGeTriangle& triangle : triangles) {
        faces.push_back(3);
        faces.insert(faces.end(), triangle.corners.begin(), triangle.corners.end());
    }
    return faces;
}

PvGeTriangulation pvgeTriangulateRings(std::span<const PvGeRing> rings)
{
    return triangulate(std::vector<RingView>(rings.begin(), rings.end()));
}

PvGeTriangulation pvgeTriangulatePolygon(std::span<const PvGePoint2d> ring)
{
    return triangulate({&ring, 1});
}

namespace {

/// The ring cut to the slab from `low` to `high` along the axis: where an edge leaves it, the ring runs along its side
/// to where an edge comes back (Sutherland and Hodgman), so that its inside within the slab, by either rule of filling,
/// is what is left. Each crossing is made from the ends of its own edge, lower along the axis first, so that the slabs
/// on both sides of a line make the very same crossings of it.
PvGeRing cutToSlab(std::span<const PvGePoint2d> ring, int axis, double low, double high)
{
    const auto crossing = [axis](const PvGePoint2d& a, const PvGePoint2d& b, double limit) {
        const PvGePoint2d& first = a[axis] < b[axis] ? a : b;
        const PvGePoint2d& second = a[axis] < b[axis] ? b : a;
        PvGePoint2d at = first + (second - first) * ((limit - first[axis]) / (second[axis] - first[axis]));
        at[axis] = limit;
        return at;
    };
    PvGeRing cut;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const PvGePoint2d &from = ring[i], &to = ring[(i + 1) % ring.size()];
        const double start = from[axis], end = to[axis];
        if (start >= low && start <= high)
            cut.push_back(from);
        // The sides that the edge crosses, in its own order.
        if (start < end) {
            if (start < low && end > low)
                cut.push_back(crossing(from, to, low));
            if (start < high && end > high)
                cut.push_back(crossing(from, to, high));
        } else if (end < start) {
            if (start > high && end < high)
                cut.push_back(crossing(from, to, high));
            if (start > low && end < low)
                cut.push_back(crossing(from, to, low));
        }
    }
    return cut;
}

/// The pieces within the slab of the rings whose boxes reach into it.
PvArray<PvGeRing> piecesInSlab(std::span<const PvGeRing> rings, std::span<const PvGeExtents2d> boxes, int axis,
                               double low, double high)
{
    PvArray<PvGeRing> pieces;
    for (std::size_t i = 0; i < rings.size(); ++i) {
        if (boxes[i].minPoint()[axis] >= high || boxes[i].maxPoint()[axis] <= low)
            continue;
        PvGeRing piece = cutToSlab(rings[i], axis, low, high);
        if (piece.size() >= 3)
            pieces.push_back(std::move(piece));
    }
    return pieces;
}

PvArray<PvGeExtents2d> boxesOf(std::span<const PvGeRing> rings)
{
    PvArray<PvGeExtents2d> boxes;
    boxes.reserve(rings.size());
    for (const PvGeRing& ring : rings) {
        PvGeExtents2d& box = boxes.emplace_back();
        box.addPoints(ring);
    }
    return boxes;
}

/// Appends the cell's triangles to the whole, with the edges that run along a line between cells off the boundary.
void appendCell(PvGeTriangulation& whole, const PvGeTriangulation& cell, const PvGeExtents2d& box,
                const PvGeExtents2d& cellBox)
{
    const auto offset = static_cast<std::int32_t>(whole.points.size());
    whole.points.insert(whole.points.end(), cell.points.begin(), cell.points.end());
    for (const std::int32_t source : cell.sources)
        whole.sources.push_back(source + offset);
    const auto isAlongInnerSide = [&](const PvGePoint2d& a, const PvGePoint2d& b) {
        for (int axis = 0; axis < 2; ++axis) {
            for (const double side : {cellBox.minPoint()[axis], cellBox.maxPoint()[axis]}) {
                if (a[axis] == side && b[axis] == side && side != box.minPoint()[axis] && side != box.maxPoint()[axis])
                    return true;
            }
        }
        return false;
    };
    for (PvGeTriangle triangle : cell.triangles) {
        for (int k = 0; k < 3; ++k) {
            if (triangle.onBoundary[k] &&
                isAlongInnerSide(cell.points[triangle.corners[k]], cell.points[triangle.corners[(k + 1) % 3]]))
                triangle.onBoundary[k] = false;
        }
        for (std::int32_t& corner : triangle.corners)
            corner += offset;
        whole.triangles.push_back(triangle);
    }
    whole.isComplete = whole.isComplete && cell.isComplete;
}

} // namespace

PvGeTriangulation pvgeTriangulateRingsInCells(std::span<const PvGeRing> rings, int cellsAcross)
{
    PvGeExtents2d box;
    for (const PvGeRing& ring : rings)
        box.addPoints(ring);
    const PvGeVector2d size = box.isValidExtents() ? box.maxPoint() - box.minPoint() : PvGeVector2d();
    if (cellsAcross <= 1 || !(size.x > 0) || !(size.y > 0) || !std::isfinite(size.x) || !std::isfinite(size.y))
        return pvgeTriangulateRings(rings);
    // The last line of each axis is the box's own side, exactly.
    const auto lineAt = [&](int axis, int i) {
        return i == cellsAcross ? box.maxPoint()[axis] : box.minPoint()[axis] + size[axis] * i / cellsAcross;
    };
    const PvArray<PvGeExtents2d> ringBoxes = boxesOf(rings);
    PvGeTriangulation whole;
    for (int column = 0; column < cellsAcross; ++column) {
        const double left = lineAt(0, column), right = lineAt(0, column + 1);
        const PvArray<PvGeRing> inColumn = piecesInSlab(rings, ringBoxes, 0, left, right);
        const PvArray<PvGeExtents2d> pieceBoxes = boxesOf(inColumn);
        for (int row = 0; row < cellsAcross; ++row) {
            const double bottom = lineAt(1, row), top = lineAt(1, row + 1);
            const PvArray<PvGeRing> inCell = piecesInSlab(inColumn, pieceBoxes, 1, bottom, top);
            if (!inCell.empty())
                appendCell(whole, pvgeTriangulateRings(inCell), box, PvGeExtents2d({left, bottom}, {right, top}));
        }
    }
    return whole;
}
