// Shells as triangles and edges.

#include "kernel/gi/simplifier/PvGiGeometrySimplifier.h"

#include "kernel/geometry/polygons/PvGeTriangulation.h"
#include "kernel/gi/PvGiViewport.h"
#include "kernel/gi/conveyor/PvGiConveyorContext.h"
#include "kernel/gi/simplifier/PvGiFaceList.h"
#include "kernel/gi/simplifier/PvGiFaceWidth.h"
#include "kernel/gi/simplifier/PvGiLineOfSight.h"
#include "kernel/gi/simplifier/PvGiNearSegments.h"
#include "kernel/gi/simplifier/PvGiTraitsGuards.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvScopedValue.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <numeric>
#include <optional>
#include <tuple>
#include <utility>

namespace {

/// How many pixels beside an edge of a curved shell's face the facets there may come nearer than it.
constexpr double kEdgePixelsBeside = 2.0;

using Indices = std::span<const std::int32_t>;
using Triangle = std::array<std::int32_t, 3>;

Indices outerLoopOf(Indices face)
{
    return PvGiFaceListReader(face).nextLoop().value_or(PvGiLoop()).corners;
}

bool hasHoles(Indices face, Indices outerLoop)
{
    return face.size() > outerLoop.size() + 1;
}

/// Of unit length, towards the side from which the loop turns clockwise. A loop that crosses itself may have little or
/// no area in sum, as a bow tie whose halves turn opposite ways: the rounding of the sum would then turn it any way,
/// and its plane is that of the largest triangle of the fan from its first corner, turned as the sum turns. Nothing for
/// a loop whose corners lie in a line.
/// Of a loop whose offsets from its first corner are multiplied by `scale`, a power of two.
std::optional<PvGeVector3d> normalOf(Indices loop, std::span<const PvGePoint3d> vertices, double scale)
{
    // Of the sum of the fan's triangles' areas: a loop whose area in sum is less is cancelled out, or so thin that it
    // is a line on any screen.
    constexpr double kNoAreaInSum = 1e-6;
    PvGeVector3d sum, largest;
    double largestArea = 0.0, areas = 0.0;
    for (std::size_t i = 2; i < loop.size(); ++i) {
        const PvGePoint3d& first = pvGiEntry(vertices, loop[0]);
        const PvGeVector3d triangle = ((pvGiEntry(vertices, loop[i]) - first) * scale)
                                          .crossProduct((pvGiEntry(vertices, loop[i - 1]) - first) * scale);
        const double area = triangle.length();
        if (area > largestArea) {
            largest = triangle;
            largestArea = area;
        }
        areas += area;
        sum += triangle;
    }
    PvGeVector3d normal = sum;
    if (!(sum.length() > kNoAreaInSum * areas))
        normal = largest.dotProduct(sum) < 0 ? -largest : largest;
    return normal.normalizeGetLength() > 0 ? std::optional(normal) : std::nullopt;
}

std::optional<PvGeVector3d> normalOf(Indices loop, std::span<const PvGePoint3d> vertices)
{
    if (std::optional<PvGeVector3d> normal = normalOf(loop, vertices, 1.0))
        return normal;
    // The cross products of a loop 1e-150 across or less are too small to tell its plane, or none: its offsets are
    // measured again scaled up.
    double largest = 0.0;
    if (!loop.empty()) {
        const PvGePoint3d& first = pvGiEntry(vertices, loop[0]);
        for (const std::int32_t corner : loop) {
            const PvGeVector3d offset = pvGiEntry(vertices, corner) - first;
            largest = std::max({largest, std::abs(offset.x), std::abs(offset.y), std::abs(offset.z)});
        }
    }
    const double scale = pvScaleForProducts(largest);
    return scale == 1.0 ? std::nullopt : normalOf(loop, vertices, scale);
}

/// Coordinates in the plane of a face, from one of its corners so that a face far from the origin loses no digits.
class FacePlane
{
public:
    FacePlane(const PvGePoint3d& origin, const PvGeVector3d& unitNormal)
        : m_origin(origin), m_xAxis(unitNormal.perpVector()), m_yAxis(unitNormal.crossProduct(m_xAxis))
    {}

    void flatten(Indices loop, std::span<const PvGePoint3d> vertices, PvGeRing& ring) const
    {
        for (const std::int32_t corner : loop) {
            const PvGeVector3d offset = pvGiEntry(vertices, corner) - m_origin;
            ring.emplace_back(offset.dotProduct(m_xAxis), offset.dotProduct(m_yAxis));
        }
    }

    PvGeVector3d toSpace(const PvGeVector2d& vector) const { return m_xAxis * vector.x + m_yAxis * vector.y; }

    /// Whether every corner of the loop lies in the plane, within a millionth of the loop's reach from the origin:
    /// a face that strays less from its plane is flat to a picture of any size that a device draws.
    bool holds(Indices loop, std::span<const PvGePoint3d> vertices) const
    {
        constexpr double kStray = 1e-6;
        const PvGeVector3d normal = m_xAxis.crossProduct(m_yAxis);
        double reach = 0.0, stray = 0.0;
        for (const std::int32_t corner : loop) {
            const PvGeVector3d offset = pvGiEntry(vertices, corner) - m_origin;
            reach = std::max(reach, offset.length());
            stray = std::max(stray, std::abs(offset.dotProduct(normal)));
        }
        return stray <= kStray * reach;
    }

private:
    PvGePoint3d m_origin;
    PvGeVector3d m_xAxis;
    PvGeVector3d m_yAxis;
};

bool isSame(const PvGePoint2d& a, const PvGePoint2d& b)
{
    return a.x == b.x && a.y == b.y;
}

/// Whether a diagonal of a quadrilateral has one of the other two corners on each side.
bool isInnerDiagonal(std::span<const PvGePoint2d> quad, std::size_t from)
{
    const PvGeVector2d diagonal = quad[from + 2] - quad[from];
    const auto side = [&](std::size_t corner) { return diagonal.crossProduct(quad[corner % 4] - quad[from]); };
    return side(from + 1) * side(from + 3) < 0;
}

/// Whether the ring goes round once and never turns the other way. Repeated and collinear points do no harm.
bool isConvex(std::span<const PvGePoint2d> ring)
{
    while (ring.size() > 1 && isSame(ring.back(), ring.front()))
        ring = ring.first(ring.size() - 1);

    bool turnsLeft = false, turnsRight = false;
    int peaks = 0;
    PvGeVector2d before = ring.front() - ring.back();
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const PvGePoint2d& next = ring[i + 1 < ring.size() ? i + 1 : 0];
        if (isSame(next, ring[i]))
            continue;
        const PvGeVector2d after = next - ring[i];
        const double turn = before.crossProduct(after);
        if (!std::isfinite(turn) || (turn == 0 && before.dotProduct(after) < 0))
            return false;
        turnsLeft |= turn > 0;
        turnsRight |= turn < 0;
        peaks += before.y > 0 && after.y <= 0;
        before = after;
    }
    return peaks == 1 && turnsLeft != turnsRight;
}

/// The corner from which a fan of triangles covers just the ring, where that is quick to find.
std::optional<std::size_t> findFanApex(std::span<const PvGePoint2d> ring)
{
    if (ring.size() == 4) {
        for (const std::size_t corner : {0, 1}) {
            if (isInnerDiagonal(ring, corner))
                return corner;
        }
    }
    return isConvex(ring) ? std::optional<std::size_t>(0) : std::nullopt;
}

template <class Emit>
void emitFan(Indices loop, std::span<const PvGePoint2d> ring, std::size_t apex, Emit emit)
{
    for (std::size_t step = 1; step + 1 < loop.size(); ++step) {
        const std::size_t second = (apex + step) % loop.size();
        const std::size_t third = (second + 1) % loop.size();
        if (!isSame(ring[apex], ring[second]) && !isSame(ring[second], ring[third]) && !isSame(ring[third], ring[apex]))
            emit(Triangle{loop[apex], loop[second], loop[third]});
    }
}

/// Any face at all as triangles. Where its edges cross it needs vertices that the shell does not have, and then it
/// brings its own.
class TessellatedFace
{
public:
    TessellatedFace(Indices face, std::span<const PvGePoint3d> vertices, const FacePlane& plane) : m_plane(plane)
    {
        PvArray<PvGeRing> rings;
        for (PvGiFaceListReader loops(face); const auto loop = loops.nextLoop();) {
            plane.flatten(loop->corners, vertices, rings.emplace_back());
            m_corners.append(loop->corners);
        }
        m_flat = pvgeTriangulateRings(rings);
        m_isClockwise = pvgeSignedArea(rings.front()) < 0;
    }

    /// False for a face too tangled to cut, which gives no triangles.
    bool isComplete() const { return m_flat.isComplete; }
    bool needsOwnVertices() const { return m_flat.points.size() > m_corners.size(); }

    PvArray<PvGePoint3d> ownVertices(std::span<const PvGePoint3d> vertices) const
    {
        PvArray<PvGePoint3d> own = fromSources(vertices);
        for (std::size_t i = m_corners.size(); i < own.size(); ++i)
            own[i] += m_plane.toSpace(m_flat.points[i] - m_flat.points[m_flat.sources[i]]);
        return own;
    }

    /// For each vertex of its own, the entry of the nearest vertex of the shell.
    template <class T>
    PvArray<T> fromSources(std::span<const T> entries) const
    {
        PvArray<T> own;
        if (!entries.empty()) {
            for (const std::int32_t source : m_flat.sources)
                own.push_back(pvGiEntry(entries, m_corners[source]));
        }
        return own;
    }

    template <class Emit>
    void emitTriangles(Emit emit) const
    {
        for (const PvGeTriangle& flat : m_flat.triangles) {
            Triangle triangle = flat.corners;
            if (m_isClockwise)
                std::swap(triangle[1], triangle[2]);
            if (!needsOwnVertices())
                triangle = {m_corners[triangle[0]], m_corners[triangle[1]], m_corners[triangle[2]]};
            emit(triangle);
        }
    }

private:
    const FacePlane& m_plane;
    PvArray<std::int32_t> m_corners;
    PvGeTriangulation m_flat;
    bool m_isClockwise = false;
};

/// The plane in which a face is cut into triangles, and the normal that they are given.
struct FaceNormals {
    PvGeVector3d plane;
    PvGeVector3d output;
};

/// Nothing for a face whose plane nothing tells: one whose corners lie in a line, given no normal.
std::optional<FaceNormals> faceNormalsOf(Indices outer, std::span<const PvGePoint3d> vertices,
                                         const PvGeVector3d* given)
{
    const std::optional<PvGeVector3d> computed = normalOf(outer, vertices);
    if (!given && !computed)
        return std::nullopt;
    const PvGeVector3d& output = given ? *given : *computed;
    PvGeVector3d plane = computed && computed->dotProduct(output) < 0 ? *computed : output;
    if (plane.normalizeGetLength() > 0 && plane.isFinite())
        return FaceNormals{plane, output};
    return std::nullopt;
}

double distanceSeenAlongZ(const PvGePoint3d& a, const PvGePoint3d& b)
{
    return std::hypot(b.x - a.x, b.y - a.y);
}

double squaredDistanceSeenAlongZ(const PvGePoint3d& a, const PvGePoint3d& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    return dx * dx + dy * dy;
}

/// How one length compares with another, told by their squares where those lie far enough apart: each square is
/// within a few units in the last place of its length's square, and so is std::hypot of its length. Nothing where the
/// squares are too near to tell, or have lost digits or range.
std::optional<std::partial_ordering> compareBySquares(double square, double otherSquare)
{
    constexpr double kMargin = 1e-12;
    if (!std::isnormal(square) || !std::isnormal(otherSquare))
        return std::nullopt;
    if (square < otherSquare * (1.0 - kMargin))
        return std::partial_ordering::less;
    if (square > otherSquare * (1.0 + kMargin))
        return std::partial_ordering::greater;
    return std::nullopt;
}

/// How segment ab compares in length with cd seen along Z, as their lengths by std::hypot tell; the squares of the
/// lengths tell it alike but in a near tie, and cost far less. A face narrower than a pixel asks this for each of its
/// triangles.
std::partial_ordering compareSeenAlongZ(const PvGePoint3d& a, const PvGePoint3d& b, const PvGePoint3d& c,
                                        const PvGePoint3d& d)
{
    const std::optional<std::partial_ordering> bySquares =
        compareBySquares(squaredDistanceSeenAlongZ(a, b), squaredDistanceSeenAlongZ(c, d));
    return bySquares ? *bySquares : distanceSeenAlongZ(a, b) <=> distanceSeenAlongZ(c, d);
}

PvGePoint3d middleOf(const PvGePoint3d& a, const PvGePoint3d& b)
{
    return a + (b - a) / 2.0;
}

/// An end of a face's middle line: half way between two of its corners, by their places in the face, or at one where
/// both are that one.
struct MiddleLineEnd {
    std::size_t from = 0;
    std::size_t to = 0;
};

/// The line along the middle of a narrow triangle or quadrilateral, as it is seen along Z: from the corner across
/// from a triangle's shortest side to the middle of that side; between the middles of the two opposite sides of a
/// quadrilateral that lie farther apart, which are the ends of a band, from the end at its first corner. A device
/// steps a line half way between pixels to the side of its start: the line starts where it starts however the
/// loop runs, as a mirror turns it, keeping its first corner.
std::array<MiddleLineEnd, 2> middleLineEndsOf(Indices corners, std::span<const PvGePoint3d> vertices)
{
    const auto at = [&](std::size_t corner) { return pvGiEntry(vertices, corners[corner % corners.size()]); };
    if (corners.size() == 3) {
        const std::array<PvGePoint3d, 3> corner{at(0), at(1), at(2)};
        const std::array<double, 3> squares{squaredDistanceSeenAlongZ(corner[0], corner[1]),
                                            squaredDistanceSeenAlongZ(corner[1], corner[2]),
                                            squaredDistanceSeenAlongZ(corner[2], corner[0])};
        // As compareSeenAlongZ, with each side's square taken once.
        const auto isShorter = [&](std::size_t side, std::size_t other) {
            if (const std::optional<std::partial_ordering> bySquares = compareBySquares(squares[side], squares[other]))
                return *bySquares < 0;
            return distanceSeenAlongZ(corner[side], corner[(side + 1) % 3]) <
                   distanceSeenAlongZ(corner[other], corner[(other + 1) % 3]);
        };
        std::size_t shortest = 0;
        for (std::size_t side = 1; side < 3; ++side) {
            if (isShorter(side, shortest))
                shortest = side;
        }
        const std::size_t across = (shortest + 2) % 3;
        return {{{across, across}, {shortest, (shortest + 1) % 3}}};
    }
    const std::array<MiddleLineEnd, 2> acrossFirstSide{{{0, 1}, {2, 3}}};
    const std::array<MiddleLineEnd, 2> acrossSecondSide{{{3, 0}, {1, 2}}};
    const auto point = [&](const MiddleLineEnd& end) { return middleOf(at(end.from), at(end.to)); };
    return compareSeenAlongZ(point(acrossFirstSide[0]), point(acrossFirstSide[1]), point(acrossSecondSide[0]),
                             point(acrossSecondSide[1])) >= 0
               ? acrossFirstSide
               : acrossSecondSide;
}

/// An edge between two vertices, by their indices, the same whichever way it runs.
std::uint64_t edgeKeyOf(std::int32_t from, std::int32_t to)
{
    const auto [low, high] = std::minmax({static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to)});
    return (std::uint64_t{low} << 32) | high;
}

std::pair<std::int32_t, std::int32_t> placesOfEdgeKey(std::uint64_t key)
{
    return {static_cast<std::int32_t>(key >> 32), static_cast<std::int32_t>(key & 0xFFFFFFFFU)};
}

/// A small face's line is asked where it lies at the most this many times.
constexpr int kMostMarkPieces = 16;

std::array<PvGePoint3d, 2> middleLineOf(Indices corners, std::span<const PvGePoint3d> vertices)
{
    const std::array<MiddleLineEnd, 2> ends = middleLineEndsOf(corners, vertices);
    const auto pointAt = [&](const MiddleLineEnd& end) {
        return middleOf(pvGiEntry(vertices, corners[end.from]), pvGiEntry(vertices, corners[end.to]));
    };
    return {pointAt(ends[0]), pointAt(ends[1])};
}

/// The mean of the corners, measured from the first so that a face far from the origin loses no digits.
PvGePoint3d middleOfCorners(Indices corners, std::span<const PvGePoint3d> vertices)
{
    const PvGePoint3d& origin = pvGiEntry(vertices, corners.front());
    PvGeVector3d sum;
    for (const std::int32_t corner : corners)
        sum += pvGiEntry(vertices, corner) - origin;
    return origin + sum / static_cast<double>(corners.size());
}

/// A shaded line is drawn in pieces no longer than this many pixels, each in the colour at its middle: along a piece,
/// a gradient's colour moves by a few levels at most.
constexpr double kShadedPiecePixels = 4.0;
/// And in no more pieces than this: a channel moves through 256 levels at most, and pieces of half a level each show
/// every one. A face narrower than a pixel may be far longer than the picture, as one along a gradient's edge is where
/// the view is zoomed far into it, and its pieces would take the time and memory of its length.
constexpr double kMostShadedPieces = 512.0;

/// The colour `share` of the way from `from` to `to`, channel by channel.
PvCmEntityColor blendOf(const PvCmEntityColor& from, const PvCmEntityColor& to, double share)
{
    const auto channel = [&](std::uint8_t a, std::uint8_t b) {
        return static_cast<std::uint8_t>(std::lround(a + (static_cast<double>(b) - a) * share));
    };
    return {channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue())};
}

} // namespace

void PvGiGeometrySimplifier::shellProc(const PvGiShell& shell)
{
    if (shell.vertices.empty())
        return;
    pvGiCheckFaceList(shell);
    const PvScopedValue vertexData(m_vertexData, {shell.vertices, shell.vertexData});
    const PvGiOwnTraitsGuard ownTraits(m_context, shell.edgeData, shell.faceData);

    const FillMode mode = resolveFillMode();
    if (mode.inSecondaryColor)
        pvGiDrawWithTraits(m_context, pvGiUseSecondaryColor, [&] { drawShellFaces(shell); });
    else if (mode.faces)
        drawShellFaces(shell);
    if (mode.edges || mode.inSecondaryColor)
        drawShellEdges(shell);
}

void PvGiGeometrySimplifier::drawShellFaces(const PvGiShell& shell)
{
    const bool linesNarrow = drawsNarrowFacesAsLines();
    if (linesNarrow && cornersCarryColors())
        return drawShadedShellFaces(shell);
    forEachShellFace(shell, [&](Indices face, const PvGeVector3d* normal) {
        if (!linesNarrow)
            return outputShellFace(face, normal);
        const PvScopedValue pixelThere(m_pixelSize, pixelSizeOver(face));
        const FaceSize size = faceSizeOf(face);
        if (size == FaceSize::Narrow)
            return outputNarrowShellFace(face, normal);
        outputShellFace(face, normal);
        if (size == FaceSize::AboutAPixel)
            drawMiddlePoint(face);
    });
}

/// The small faces leave their lines and points first, and then every face is drawn over them: where the faces cover a
/// pixel's middle, as they do all across a gradient, what shows is their own shading, and the lines show only where the
/// faces cover none, as between the spikes of a boundary finer than a pixel. Through faces that are not opaque the
/// lines would show everywhere, and darken them: there only the faces along the outline of the shell leave theirs,
/// where they may lie clear of every face. Within the outline the faces cover every pixel's middle between them,
/// however narrow each is.
void PvGiGeometrySimplifier::drawShadedShellFaces(const PvGiShell& shell)
{
    const auto places = m_indices.borrow();
    const auto edges = m_edgeKeys.borrow();
    // Found once a small face asks: most shells have none.
    bool hasEdges = false;
    const auto collectEdges = [&] {
        if (!std::exchange(hasEdges, true)) {
            numberPlaces(shell.vertices, *places);
            collectShownEdges(shell, *places, *edges);
        }
    };
    const auto outlineEdgesOf = [&](Indices face) {
        collectEdges();
        const std::span<const std::int32_t> placeOf = *places;
        OutlineEdges outline;
        for (PvGiFaceListReader loops(face); const auto loop = loops.nextLoop();) {
            for (std::size_t i = 0; i < loop->corners.size(); ++i) {
                const std::int32_t from = loop->corners[i], to = loop->cornerAfter(i);
                const std::int32_t fromPlace = pvGiEntry(placeOf, from), toPlace = pvGiEntry(placeOf, to);
                const auto [first, last] =
                    std::equal_range(edges->begin(), edges->end(), edgeKeyOf(fromPlace, toPlace));
                if (fromPlace != toPlace && last - first == 1)
                    outline = {outline.count + 1, from, to};
            }
        }
        return outline;
    };
    // The outline of the shell: the edges that one face alone has, between the places of their ends.
    std::optional<PvGiNearSegments> nearOutline;
    const auto wholeOutline = [&]() -> PvGiNearSegments& {
        if (nearOutline)
            return *nearOutline;
        collectEdges();
        nearOutline.emplace(kNearOutlinePixels * m_pixelSize);
        for (auto first = edges->begin(); first != edges->end();) {
            const auto last = std::find_if(first, edges->end(), [&](std::uint64_t key) { return key != *first; });
            const auto [from, to] = placesOfEdgeKey(*first);
            if (last - first == 1 && from != to)
                nearOutline->add(pvGiEntry(vertexList(), from), pvGiEntry(vertexList(), to));
            first = last;
        }
        return *nearOutline;
    };
    forEachShellFace(shell, [&](Indices face, const PvGeVector3d* normal) {
        const PvScopedValue pixelThere(m_pixelSize, pixelSizeOver(face));
        const FaceSize size = faceSizeOf(face);
        if (size == FaceSize::Wide ||
            (!drawsOpaque() && !showsClearOfFaces(face, size, outlineEdgesOf(face), wholeOutline())))
            return;
        if (size == FaceSize::Narrow)
            drawNarrowFace(face, normal);
        else
            drawMiddlePoint(face);
    });
    forEachShellFace(shell, [&](Indices face, const PvGeVector3d* normal) { outputShellFace(face, normal); });
}

bool PvGiGeometrySimplifier::showsClearOfFaces(Indices face, FaceSize size, const OutlineEdges& own,
                                               PvGiNearSegments& outline) const
{
    if (own.count > 1)
        return true;
    const double reach = kNearOutlinePixels * m_pixelSize;
    const Indices outer = outerLoopOf(face);
    const bool hasLine = size == FaceSize::Narrow && hasOwnMiddleLine(face, outer);
    // Its point, or its line a pixel apart at most, or else the corners of a face that leaves the lines of its
    // triangles.
    const auto isEveryMarkNear = [&](auto isNear) {
        if (size == FaceSize::AboutAPixel)
            return isNear(middleOfCorners(outer, vertexList()));
        if (!hasLine)
            return std::ranges::all_of(outer,
                                       [&](std::int32_t corner) { return isNear(pvGiEntry(vertexList(), corner)); });
        const std::array<PvGePoint3d, 2> line = middleLineOf(outer, vertexList());
        // A line whose length is not a number is asked at the most places too.
        const double pixels = std::ceil(distanceSeenAlongZ(line[0], line[1]) / m_pixelSize);
        const int pieces = pixels > 1.0         ? static_cast<int>(std::min(pixels, double{kMostMarkPieces}))
                           : std::isnan(pixels) ? kMostMarkPieces
                                                : 1;
        for (int piece = 0; piece <= pieces; ++piece) {
            if (!isNear(line[0] + (line[1] - line[0]) * (static_cast<double>(piece) / pieces)))
                return false;
        }
        return true;
    };
    if (own.count == 1) {
        const PvGePoint3d& from = pvGiEntry(vertexList(), own.from);
        const PvGePoint3d& to = pvGiEntry(vertexList(), own.to);
        if (isEveryMarkNear(
                [&](const PvGePoint3d& point) { return pvGiDistanceToSegmentSeenAlongZ(point, from, to) < reach; }))
            return true;
        if (size == FaceSize::Narrow && !hasLine && widthOf(face) < reach)
            return true;
    }
    return isEveryMarkNear([&](const PvGePoint3d& point) { return outline.isNear(point); });
}

bool PvGiGeometrySimplifier::drawsOpaque() const
{
    return !m_context || m_context->effectiveTraits().transparency.alpha() == PvCmTransparency::kOpaqueAlpha;
}

/// For each vertex, the first of those in the same place: a shell may repeat a vertex, as the triangles on the two
/// sides of an edge that a gradient cuts each add its middle, and its faces still meet there.
void PvGiGeometrySimplifier::numberPlaces(std::span<const PvGePoint3d> vertices, PvArray<std::int32_t>& places)
{
    const auto order = m_indices.borrow();
    order->resize(vertices.size());
    std::iota(order->begin(), order->end(), 0);
    const auto key = [&](std::int32_t vertex) {
        const PvGePoint3d& point = vertices[vertex];
        return std::tuple(point.x, point.y, point.z, vertex);
    };
    std::sort(order->begin(), order->end(), [&](std::int32_t a, std::int32_t b) { return key(a) < key(b); });
    places.resize(vertices.size());
    for (std::size_t i = 0; i < order->size(); ++i) {
        const std::int32_t vertex = (*order)[i];
        const bool isRepeat = i > 0 && vertices[(*order)[i - 1]] == vertices[vertex];
        places[vertex] = isRepeat ? places[(*order)[i - 1]] : vertex;
    }
}

/// Each edge of the faces that the shell's attributes do not hide, between the places of its ends, once for each face
/// that has it, in order.
void PvGiGeometrySimplifier::collectShownEdges(const PvGiShell& shell, std::span<const std::int32_t> places,
                                               PvArray<std::uint64_t>& edges) const
{
    const std::span<const PvGiVisibility> hidden =
        shell.faceData ? shell.faceData->visibility : std::span<const PvGiVisibility>();
    PvGiFaceListReader faces(shell.faceList);
    for (std::size_t index = 0; const auto face = faces.nextFace(); ++index) {
        if (pvGiIsHidden(hidden, index))
            continue;
        for (PvGiFaceListReader loops(*face); const auto loop = loops.nextLoop();) {
            for (std::size_t i = 0; i < loop->corners.size(); ++i)
                edges.push_back(
                    edgeKeyOf(pvGiEntry(places, loop->corners[i]), pvGiEntry(places, loop->cornerAfter(i))));
        }
    }
    std::sort(edges.begin(), edges.end());
}

template <class Draw>
void PvGiGeometrySimplifier::forEachShellFace(const PvGiShell& shell, Draw draw)
{
    PvGiFaceListReader faces(shell.faceList);
    for (std::size_t index = 0; const auto face = faces.nextFace(); ++index) {
        if (isAborted())
            return;
        if (applyFaceAttributes(shell.faceData, index))
            draw(*face, pvGiFaceNormal(shell.faceData, index));
    }
}

template <class Emit>
void PvGiGeometrySimplifier::triangulate(Indices face, const PvGeVector3d& planeNormal, Emit emit)
{
    triangulate(face, planeNormal, emit, [] {});
}

template <class Emit, class Finish>
void PvGiGeometrySimplifier::triangulate(Indices face, const PvGeVector3d& planeNormal, Emit emit, Finish finish)
{
    const Indices outer = outerLoopOf(face);
    const FacePlane plane(pvGiEntry(vertexList(), outer.front()), planeNormal);
    if (!hasHoles(face, outer)) {
        const auto ring = m_flatPoints.borrow();
        plane.flatten(outer, vertexList(), *ring);
        if (const std::optional<std::size_t> apex = findFanApex(*ring)) {
            emitFan(outer, *ring, *apex, emit);
            return finish();
        }
    }

    if (const auto cut = glyphTrianglesOf(face)) {
        for (const Triangle& triangle : *cut)
            emit(triangle);
        return finish();
    }
    const TessellatedFace tessellated(face, vertexList(), plane);
    // A face whose corners stray from its plane crosses itself only as it is flattened there, as a twisted
    // quadrilateral seen edge-on does: a vertex where its flattened edges cross lies on neither edge, and the fill
    // through it would hide the face's own edges. Its fan from the first corner is a surface through every edge.
    if (tessellated.needsOwnVertices() && !hasHoles(face, outer) && !plane.holds(outer, vertexList())) {
        const auto ring = m_flatPoints.borrow();
        plane.flatten(outer, vertexList(), *ring);
        emitFan(outer, *ring, 0, emit);
        return finish();
    }
    if (!tessellated.isComplete() && drawContext())
        drawContext()->reportPartNotDrawn(PvError(PvString(u"a face crosses itself too often to be filled")));
    if (!tessellated.needsOwnVertices()) {
        tessellated.emitTriangles(emit);
        return finish();
    }

    const PvGiVertexAttributes given = vertexAttributes() ? *vertexAttributes() : PvGiVertexAttributes();
    const PvArray<PvGePoint3d> vertices = tessellated.ownVertices(vertexList());
    const PvArray<PvGeVector3d> normals = tessellated.fromSources(given.normals);
    const PvArray<PvCmEntityColor> colors = tessellated.fromSources(given.trueColors);
    const PvGiVertexAttributes own{normals, given.orientation, colors};
    const PvScopedValue vertexData(m_vertexData, {vertices, vertexAttributes() ? &own : nullptr});
    tessellated.emitTriangles(emit);
    finish();
}

void PvGiGeometrySimplifier::glyphProc(const PvGiShell& outline, const PvGiGlyphTriangles& triangles)
{
    const PvScopedValue inHand(m_glyphInHand, GlyphInHand{outline.vertices.data(), outline.faceList, &triangles});
    shellProc(outline);
}

/// A stage that made a shell of its own of the glyph, or turned its faces over, passes faces that are not these.
std::optional<std::span<const Triangle>> PvGiGeometrySimplifier::glyphTrianglesOf(Indices face) const
{
    const GlyphInHand& glyph = m_glyphInHand;
    const std::int32_t* const faces = glyph.faceList.data();
    if (!glyph.triangles || vertexList().data() != glyph.vertices || face.data() < faces ||
        face.data() + face.size() > faces + glyph.faceList.size())
        return std::nullopt;
    const auto offset = static_cast<std::int32_t>(face.data() - faces);
    for (const PvGiGlyphTriangles::Face& cut : glyph.triangles->faces) {
        if (cut.faceListOffset == offset)
            return glyph.triangles->triangles.subspan(cut.firstTriangle, cut.triangleCount);
    }
    return std::nullopt;
}

void PvGiGeometrySimplifier::outputShellFace(Indices face, const PvGeVector3d* normal)
{
    const Indices outer = outerLoopOf(face);
    if (outer.size() < 3)
        return;
    if (outer.size() == 3 && !hasHoles(face, outer))
        return outputTriangle(outer.first<3>(), normal);
    if (const std::optional<FaceNormals> normals = faceNormalsOf(outer, vertexList(), normal)) {
        triangulate(face, normals->plane, [&](const Triangle& corners) { outputTriangle(corners, &normals->output); });
    }
}

/// The fill of a narrow face and its middle lines, from one cut into triangles: every triangle of the fill, then the
/// middle line of each. Triangles and quadrilaterals draw their middle lines without one.
void PvGiGeometrySimplifier::outputNarrowShellFace(Indices face, const PvGeVector3d* normal)
{
    const Indices outer = outerLoopOf(face);
    if (outer.size() < 3 || hasOwnMiddleLine(face, outer)) {
        outputShellFace(face, normal);
        return drawNarrowFace(face, normal);
    }
    const std::optional<FaceNormals> normals = faceNormalsOf(outer, vertexList(), normal);
    if (!normals)
        return;
    const auto triangles = m_indices.borrow();
    triangulate(
        face, normals->plane,
        [&](const Triangle& corners) {
            outputTriangle(corners, &normals->output);
            for (const std::int32_t corner : corners)
                triangles->push_back(corner);
        },
        [&] {
            for (std::size_t first = 0; first + 3 <= triangles->size(); first += 3)
                drawMiddleLine(Indices(*triangles).subspan(first, 3));
        });
}

void PvGiGeometrySimplifier::splitShellFaces(const PvGiShell& shell, std::size_t maxCorners)
{
    static constexpr Triangle kNoCornerNumbers{-1, -1, -1};

    const PvGiOwnTraitsGuard ownTraits(m_context, nullptr, shell.faceData);
    const auto cornerNumbers = m_indices.borrow();
    std::size_t firstCorner = 0;
    PvGiFaceListReader faces(shell.faceList);
    for (std::size_t index = 0; const auto face = faces.nextFace(); ++index) {
        if (shell.faceData && m_context)
            setSplitFaceTraits(*shell.faceData, index);

        const Indices outer = outerLoopOf(*face);
        if (!hasHoles(*face, outer) && outer.size() <= maxCorners) {
            cornerNumbers->resize(outer.size());
            std::iota(cornerNumbers->begin(), cornerNumbers->end(), static_cast<std::int32_t>(firstCorner));
            outputFace(outer, *cornerNumbers, nullptr);
        } else if (const auto normal = normalOf(outer, vertexList()); normal && normal->isFinite()) {
            triangulate(*face, *normal,
                        [&](const Triangle& corners) { outputFace(corners, kNoCornerNumbers, &*normal); });
        }
        firstCorner += pvGiCountCorners(*face);
    }
}

void PvGiGeometrySimplifier::drawShellEdges(const PvGiShell& shell)
{
    const PvGiEdgeAttributes* const edges = m_context ? shell.edgeData : nullptr;
    // An edge of visibility 2 is drawn as a visible one, except in a hidden-line view of a drawing that asks for
    // silhouettes (DISPSILH): that view shows it only where it is the outline of the faces beside it. A solid's shaded
    // mesh marks the sides between the facets of a curved face, which a hidden-line view shows only where they
    // outline the face whatever the drawing asks; a shaded view leaves the shading to show that face.
    const bool hasFacetEdges = edges && !edges->visibility.empty();
    const bool isHiddenLine = m_renderMode == PvGiRenderMode::HiddenLine;
    const bool findsFacetOutlines = hasFacetEdges && isHiddenLine;
    const bool findsSilhouettes = findsFacetOutlines && giContext().displaySilhouettes();
    const bool drawsFacetSides = m_renderMode <= PvGiRenderMode::HiddenLine;
    // A hidden-line view draws the edges of a curved shell's faces before the facets beside them, by as much as those
    // come nearer within a few pixels of them, which the depth offset of faces does not always make up.
    const std::optional<PvGiLineOfSight> lineOfSight =
        findsFacetOutlines && m_pixelSize > 0.0 ? PvGiLineOfSight::of(m_context->viewport(), arrivesProjected())
                                                : std::nullopt;
    bool hasSilhouettes = false;
    std::size_t edge = 0;
    const auto drawEdgesOf = [&](const PvGiLoop& loop) {
        for (std::size_t i = 0; i < loop.corners.size(); ++i, ++edge) {
            const PvGiVisibility visibility =
                hasFacetEdges ? pvGiEntry(edges->visibility, edge) : PvGiVisibility::Visible;
            const bool isFacetSide = visibility == PvGiVisibility::FacetSide;
            if ((isFacetSide && findsFacetOutlines) || (visibility == PvGiVisibility::Silhouette && findsSilhouettes)) {
                hasSilhouettes = true;
            } else if (isFacetSide && !drawsFacetSides) {
                continue;
            } else if (!applyEdgeAttributes(edges, edge)) {
                continue;
            } else if (const std::int32_t from = loop.corners[i], to = loop.cornerAfter(i); lineOfSight) {
                const double depth =
                    lineOfSight->depthAcross(loop, from, to, shell.vertices, kEdgePixelsBeside * m_pixelSize);
                outputPolyline(std::array{lineOfSight->nearer(shell.vertices[from], depth),
                                          lineOfSight->nearer(shell.vertices[to], depth)});
            } else {
                outputEdge(from, to);
            }
        }
    };

    PvGiFaceListReader faces(shell.faceList);
    for (std::size_t index = 0; const auto face = faces.nextFace(); ++index) {
        if (isAborted())
            return;
        if (!applyFaceAttributes(shell.faceData, index)) {
            edge += pvGiCountCorners(*face);
            continue;
        }
        for (PvGiFaceListReader loops(*face); const auto loop = loops.nextLoop();)
            edges ? drawEdgesOf(*loop) : drawLoop(loop->corners);
    }
    if (hasSilhouettes)
        drawSilhouettes(shell, findsSilhouettes);
}

/// Any face but a triangle or a quadrilateral leaves the middle lines of the triangles that make it up, which lie
/// within it, as the strokes of a small letter do; so does a bow tie, whose halves are two triangles. A line shorter
/// than a pixel becomes a point at its middle: a device may draw no pixel of so short a line, but it draws every point.
void PvGiGeometrySimplifier::drawNarrowFace(Indices face, const PvGeVector3d* normal)
{
    const Indices outer = outerLoopOf(face);
    if (hasOwnMiddleLine(face, outer))
        return drawMiddleLine(outer);
    if (const std::optional<FaceNormals> normals = faceNormalsOf(outer, vertexList(), normal))
        triangulate(face, normals->plane, [&](Indices corners) { drawMiddleLine(corners); });
}

/// A triangle, or a quadrilateral that does not cross itself, without holes.
bool PvGiGeometrySimplifier::hasOwnMiddleLine(Indices face, Indices outer) const
{
    return !hasHoles(face, outer) && (outer.size() == 3 || (outer.size() == 4 && !pvGiIsBowTie(outer, vertexList())));
}

void PvGiGeometrySimplifier::drawMiddlePoint(Indices face)
{
    const Indices outer = outerLoopOf(face);
    if (outer.empty())
        return;
    // From the first corner, so that a face far from the origin loses no digits.
    const PvGePoint3d& origin = pvGiEntry(vertexList(), outer.front());
    PvGeVector3d sum;
    for (const std::int32_t corner : outer)
        sum += pvGiEntry(vertexList(), corner) - origin;
    const PvGeVector3d middle = sum / static_cast<double>(outer.size());
    if (holdsPixelSquareAbout(outer, origin, middle))
        return;
    const auto drawPoint = [&] { outputPolyline(std::array{origin + middle}); };
    if (const std::optional<PvCmEntityColor> shade = cornerShadeOf(outer))
        return drawInColor(*shade, drawPoint);
    drawPoint();
}

std::optional<PvCmEntityColor> PvGiGeometrySimplifier::cornerShadeOf(Indices corners) const
{
    if (!cornersCarryColors() || corners.empty())
        return std::nullopt;
    std::array<double, 3> sums{};
    for (const std::int32_t corner : corners) {
        const PvCmEntityColor& color = pvGiEntry(vertexAttributes()->trueColors, corner);
        sums[0] += color.red();
        sums[1] += color.green();
        sums[2] += color.blue();
    }
    const auto mean = [&](double sum) {
        return static_cast<std::uint8_t>(std::lround(sum / static_cast<double>(corners.size())));
    };
    return PvCmEntityColor(mean(sums[0]), mean(sums[1]), mean(sums[2]));
}

template <class Draw>
void PvGiGeometrySimplifier::drawInColor(const PvCmEntityColor& color, Draw draw)
{
    pvGiDrawWithTraits(
        m_context, [&](PvGiSubEntityTraits& traits) { traits.setTrueColor(color); }, draw);
}

/// A face that holds the square of a pixel about its middle, seen along Z, covers a pixel's middle wherever it lies:
/// such a square holds one. Its corners on the face's edges count as within, by a millionth of a pixel.
bool PvGiGeometrySimplifier::holdsPixelSquareAbout(Indices loop, const PvGePoint3d& origin,
                                                   const PvGeVector3d& middle) const
{
    constexpr double kEdgeTolerance = 1e-6;
    const double half = m_pixelSize * (0.5 - kEdgeTolerance);
    const auto isWithin = [&](double x, double y) {
        // Crossings of a ray along +x with the loop's edges, as seen along Z.
        bool isInside = false;
        PvGeVector3d previous = pvGiEntry(vertexList(), loop.back()) - origin;
        for (const std::int32_t corner : loop) {
            const PvGeVector3d current = pvGiEntry(vertexList(), corner) - origin;
            if ((current.y > y) != (previous.y > y) &&
                x < previous.x + (y - previous.y) * (current.x - previous.x) / (current.y - previous.y))
                isInside = !isInside;
            previous = current;
        }
        return isInside;
    };
    for (const double dx : {-half, half}) {
        for (const double dy : {-half, half}) {
            if (!isWithin(middle.x + dx, middle.y + dy))
                return false;
        }
    }
    return true;
}

/// Where the corners carry colours, the line takes them: each piece of it the colour of the face at the piece's middle,
/// and a point the colour at the line's middle.
void PvGiGeometrySimplifier::drawMiddleLine(Indices corners)
{
    const std::array<PvGePoint3d, 2> line = middleLineOf(corners, vertexList());
    const std::optional<std::partial_ordering> bySquares =
        compareBySquares(squaredDistanceSeenAlongZ(line[0], line[1]), m_pixelSize * m_pixelSize);
    const bool isPoint = bySquares ? *bySquares < 0 : distanceSeenAlongZ(line[0], line[1]) < m_pixelSize;
    if (!cornersCarryColors())
        return isPoint ? outputPolyline(std::array{middleOf(line[0], line[1])}) : outputPolyline(line);

    const std::array<MiddleLineEnd, 2> ends = middleLineEndsOf(corners, vertexList());
    const auto shadeAt = [&](const MiddleLineEnd& end) {
        return *cornerShadeOf(std::array{corners[end.from], corners[end.to]});
    };
    const PvCmEntityColor first = shadeAt(ends[0]), last = shadeAt(ends[1]);
    if (isPoint)
        return drawInColor(blendOf(first, last, 0.5), [&] { outputPolyline(std::array{middleOf(line[0], line[1])}); });
    const double pixels = distanceSeenAlongZ(line[0], line[1]) / m_pixelSize;
    const double wanted = std::ceil(pixels / kShadedPiecePixels);
    const int pieces = wanted > 1.0 ? static_cast<int>(std::min(wanted, kMostShadedPieces)) : 1;
    const PvGeVector3d along = line[1] - line[0];
    for (int piece = 0; piece < pieces; ++piece) {
        // The last piece ends on the line's end, to the digit.
        const std::array<PvGePoint3d, 2> part{line[0] + along * (static_cast<double>(piece) / pieces),
                                              piece + 1 == pieces ? line[1]
                                                                  : line[0] + along * ((piece + 1.0) / pieces)};
        drawInColor(blendOf(first, last, (piece + 0.5) / pieces), [&] { outputPolyline(part); });
    }
}

void PvGiGeometrySimplifier::drawLoop(Indices loop)
{
    if (loop.size() == 3)
        return outputIndexedPolyline(std::array{loop[0], loop[1], loop[2], loop[0]});
    if (loop.size() == 4)
        return outputIndexedPolyline(std::array{loop[0], loop[1], loop[2], loop[3], loop[0]});
    outputIndexedPolyline(loop);
    outputEdge(loop.front(), loop.back());
}
