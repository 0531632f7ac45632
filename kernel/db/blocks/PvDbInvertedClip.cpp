#include "kernel/db/blocks/PvDbInvertedClip.h"

#include "kernel/geometry/polygons/PvGeEdgeSweep.h"
#include "kernel/runtime/PvError.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace {

/// Half the width of the slit.
constexpr double kSlitOffset = 0.00004;
constexpr double kTolerance = 1e-10;
/// How far a clip point on the edge of the content's box moves inward, so that the keyhole keeps a rim.
constexpr double kEdgeInset = 0.0004;

struct Line {
    PvGePoint2d base;
    PvGeVector2d direction;
};

double distanceToLine(const PvGePoint2d& point, const Line& line)
{
    return std::abs(line.direction.crossProduct(point - line.base)) / line.direction.length();
}

/// Where the segment meets the infinite line, if it does.
std::optional<PvGePoint2d> segmentMeetsLine(const PvGePoint2d& start, const PvGePoint2d& end, const Line& line)
{
    const PvGeVector2d along = end - start;
    const double denominator = line.direction.crossProduct(along);
    if (std::abs(denominator) <= kTolerance * line.direction.length() * along.length())
        return std::nullopt;
    const double fraction = (start - line.base).crossProduct(line.direction) / denominator;
    if (fraction < -kTolerance || fraction > 1 + kTolerance)
        return std::nullopt;
    return start + along * std::clamp(fraction, 0.0, 1.0);
}

/// Whether the boxes of two segments come within the tolerance of each other, across x and across y.
bool boxesMeet(const PvGePoint2d& a, const PvGePoint2d& b, const PvGePoint2d& c, const PvGePoint2d& d)
{
    const auto spansMeet = [](double p, double q, double r, double s) {
        return std::max(r, s) >= std::min(p, q) - kTolerance && std::min(r, s) <= std::max(p, q) + kTolerance;
    };
    return spansMeet(a.x, b.x, c.x, d.x) && spansMeet(a.y, b.y, c.y, d.y);
}

/// Segments whose boxes stay apart neither cross nor touch. The sides are told in units of the cross product, so that
/// without that test two short segments far apart on nearly one line would be taken as crossing.
bool segmentsCross(const PvGePoint2d& a, const PvGePoint2d& b, const PvGePoint2d& c, const PvGePoint2d& d)
{
    if (!boxesMeet(a, b, c, d))
        return false;
    const auto side = [](const PvGePoint2d& p, const PvGePoint2d& q, const PvGePoint2d& r) {
        const double cross = (q - p).crossProduct(r - p);
        return cross > kTolerance ? 1 : cross < -kTolerance ? -1 : 0;
    };
    const int abc = side(a, b, c);
    const int abd = side(a, b, d);
    const int cda = side(c, d, a);
    const int cdb = side(c, d, b);
    if (abc != abd && cda != cdb)
        return true;
    const auto within = [](const PvGePoint2d& p, const PvGePoint2d& q, const PvGePoint2d& r) {
        return std::min(p.x, q.x) - kTolerance <= r.x && r.x <= std::max(p.x, q.x) + kTolerance &&
               std::min(p.y, q.y) - kTolerance <= r.y && r.y <= std::max(p.y, q.y) + kTolerance;
    };
    return (abc == 0 && within(a, b, c)) || (abd == 0 && within(a, b, d)) || (cda == 0 && within(c, d, a)) ||
           (cdb == 0 && within(c, d, b));
}

/// The open chain, without its closing segment, crosses itself: two of its edges that do not follow each other cross
/// or touch.
bool crossesItself(std::span<const PvGePoint2d> chain)
{
    return pvGeAnyEdgesMeet(chain, {.touches = true, .margin = kTolerance}, [&](std::size_t edge, std::size_t other) {
        return segmentsCross(chain[edge], chain[edge + 1], chain[other], chain[other + 1]);
    });
}

bool nearlyEqual(double a, double b)
{
    return std::abs(a - b) <= kTolerance;
}

bool touchesBox(const PvGeExtents2d& box, const PvGeExtents2d& clipBox)
{
    return nearlyEqual(box.minPoint().x, clipBox.minPoint().x) || nearlyEqual(box.minPoint().y, clipBox.minPoint().y) ||
           nearlyEqual(box.maxPoint().x, clipBox.maxPoint().x) || nearlyEqual(box.maxPoint().y, clipBox.maxPoint().y);
}

void moveOffEdges(PvArray<PvGePoint2d>& points, const PvGeExtents2d& box)
{
    for (PvGePoint2d& point : points) {
        if (nearlyEqual(point.x, box.minPoint().x))
            point.x += kEdgeInset;
        if (nearlyEqual(point.y, box.minPoint().y))
            point.y += kEdgeInset;
        if (nearlyEqual(point.x, box.maxPoint().x))
            point.x -= kEdgeInset;
        if (nearlyEqual(point.y, box.maxPoint().y))
            point.y -= kEdgeInset;
    }
}

/// Where the walk that starts `shift` vertices on puts the polygon's first vertex among the points built from it:
/// the walk's first two vertices lead, then come the seven points of the slit and the box, then the rest of the walk.
std::size_t placeOfFirstVertex(std::size_t count, std::size_t shift, bool leavesBefore)
{
    constexpr std::size_t kSlitAndBox = 7;
    if (shift == 0)
        return 0;
    const std::size_t inWalk = count - shift;
    if (inWalk == 1)
        return leavesBefore ? 1 + kSlitAndBox : 1;
    return inWalk + kSlitAndBox;
}

} // namespace

void pvDbOrderRectangleCorners(PvArray<PvGePoint2d>& points)
{
    if (points.size() != 2)
        return;
    if (points[1].x < points[0].x)
        std::swap(points[0].x, points[1].x);
    if (points[1].y < points[0].y)
        std::swap(points[0].y, points[1].y);
}

/// A touching clip is moved as it was given, not with its corners ordered: the inset is the same either way.
bool pvDbInvertedClipToPolygon(std::span<const PvGePoint2d> clip, PvGeExtents2d content, PvArray<PvGePoint2d>& result)
{
    PvArray<PvGePoint2d> corners(clip);
    pvDbOrderRectangleCorners(corners);
    PvGeExtents2d clipBox;
    clipBox.addPoints(corners);
    content.addExt(clipBox);
    PvArray<PvGePoint2d> points = corners;
    if (touchesBox(content, clipBox)) {
        points = PvArray<PvGePoint2d>(clip);
        moveOffEdges(points, content);
    }
    return pvDbBuildInvertedClipPolygon(points, content, result);
}

/// The polygon is walked so that the chosen vertex comes second: the slit then always leaves through the edge that
/// ends at it or the one that starts at it, never through the closing edge, and no vertex is left out.
bool pvDbBuildInvertedClipPolygon(std::span<const PvGePoint2d> points, const PvGeExtents2d& box,
                                  PvArray<PvGePoint2d>& result)
{
    if (points.empty())
        throw PvError(PvResult::InvalidIndex);
    PvArray<PvGePoint2d> polygon(points);
    if (points.size() == 2) {
        const PvGePoint2d low = points[0];
        const PvGePoint2d high = points[1];
        polygon = PvArray<PvGePoint2d>({{low.x, high.y}, {high.x, high.y}, {high.x, low.y}, {low.x, low.y}});
    }
    const std::size_t count = polygon.size();
    const PvGePoint2d low = box.minPoint();
    const PvGePoint2d high = box.maxPoint();
    const std::array<PvGePoint2d, 4> corners = {{{low.x, low.y}, {low.x, high.y}, {high.x, high.y}, {high.x, low.y}}};
    const auto corner = [&corners](std::ptrdiff_t index) {
        return corners[static_cast<std::size_t>((index % 4 + 4) % 4)];
    };
    const auto side = [&corner](std::size_t index) {
        return Line{corner(static_cast<std::ptrdiff_t>(index)),
                    corner(static_cast<std::ptrdiff_t>(index) + 1) - corner(static_cast<std::ptrdiff_t>(index))};
    };

    // The vertex nearest to a side of the box, and that side; the first pair wins a tie.
    double nearest = std::numeric_limits<double>::max();
    std::optional<std::size_t> vertex;
    std::size_t boxSide = 0;
    for (std::size_t j = 0; j < count; ++j) {
        for (std::size_t i = 0; i < 4; ++i) {
            if (side(i).direction.isZeroLength())
                continue;
            if (const double distance = distanceToLine(polygon[j], side(i)); distance < nearest) {
                nearest = distance;
                vertex = j;
                boxSide = i;
            }
        }
    }
    if (!vertex || count < 3)
        return false;

    // Walk from the vertex before the chosen one, which then comes second.
    const std::size_t shift = (*vertex + count - 1) % count;
    PvArray<PvGePoint2d> walk;
    walk.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        walk.push_back(polygon[(i + shift) % count]);
    constexpr std::size_t kChosen = 1;
    const PvGePoint2d& chosen = walk[kChosen];

    const Line edge = side(boxSide);
    const PvGeVector2d along = edge.direction / edge.direction.length();
    const PvGePoint2d foot = edge.base + along * (chosen - edge.base).dotProduct(along);
    const PvGeVector2d across = along.perpVector();
    const std::array<PvGeVector2d, 2> offsets = {along * -kSlitOffset, along * kSlitOffset};

    // Where the slit leaves the polygon, nearest to the chosen vertex.
    nearest = std::numeric_limits<double>::max();
    PvGePoint2d exit = chosen;
    std::size_t exitEdge = 0;
    PvGeVector2d offset = offsets[0];
    for (std::size_t k = 0; k < count; ++k) {
        for (const PvGeVector2d& candidate : offsets) {
            const auto met = segmentMeetsLine(walk[k], walk[(k + 1) % count], {chosen + candidate, across});
            if (met && met->distanceTo(chosen) < nearest) {
                nearest = met->distanceTo(chosen);
                exit = *met;
                exitEdge = k;
                offset = candidate;
            }
        }
    }
    // A slit that leaves through an edge away from the vertex would cut the polygon apart.
    if (exitEdge > kChosen)
        return false;

    const std::size_t first = result.size();
    result.reserve(first + count + 7);
    const bool leavesBefore = exitEdge < kChosen;
    result.push_back(walk[0]);
    if (leavesBefore) {
        result.push_back(exit);
        result.push_back(foot + offset);
    } else {
        result.push_back(chosen);
        result.push_back(foot);
    }
    for (std::ptrdiff_t i = 0; i < 4; ++i)
        result.push_back(corner(static_cast<std::ptrdiff_t>(boxSide) - i));
    if (leavesBefore) {
        result.push_back(foot);
        result.push_back(chosen);
    } else {
        result.push_back(foot + offset);
        result.push_back(exit);
    }
    // The corners go round the way that keeps the slit's two sides apart.
    const std::size_t n = result.size();
    const PvGePoint2d firstCorner = result[n - 6];
    const PvGePoint2d lastCorner = result[n - 3];
    if (firstCorner.distanceTo(lastCorner) <
        result[n - 7].distanceTo(firstCorner) + lastCorner.distanceTo(result[n - 2])) {
        std::swap(result[n - 6], result[n - 3]);
        std::swap(result[n - 5], result[n - 4]);
    }
    for (std::size_t i = kChosen + 1; i < count; ++i)
        result.push_back(walk[i]);
    // The polygon's first vertex leads, as it does in the clip: the open chain that the check below walks, and the
    // boundary that a file gets, are then those of the clip's own order.
    const auto from = result.begin() + static_cast<std::ptrdiff_t>(first);
    std::rotate(from, from + static_cast<std::ptrdiff_t>(placeOfFirstVertex(count, shift, leavesBefore)), result.end());

    std::span<const PvGePoint2d> built = std::span(result).subspan(first);
    if (built.size() > 1 && built.back().isEqualTo(built.front()))
        built = built.first(built.size() - 1);
    return built.size() > 2 && !crossesItself(built);
}
