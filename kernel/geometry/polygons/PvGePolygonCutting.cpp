#include "kernel/geometry/polygons/PvGePolygonCutting.h"

#include "kernel/geometry/PvGeExtents2d.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/surfaces/PvGePlane.h"

#include <algorithm>

namespace {

/// A stretch of a polygon's outline on the kept side, from where it comes over the cut to where it goes back.
template <class Point>
using Arch = std::vector<Point>;

/// `heights` are the corners' distances above the cut. At least one is negative.
template <class Point>
std::vector<Arch<Point>> archesOf(std::span<const Point> polygon, const std::vector<double>& heights)
{
    std::vector<Arch<Point>> arches;
    const auto crossing = [&](std::size_t outer, std::size_t inner) {
        return pvLerp(polygon[outer], polygon[inner], heights[outer] / (heights[outer] - heights[inner]));
    };
    std::size_t from = std::min_element(heights.begin(), heights.end()) - heights.begin();
    for (std::size_t step = 0; step < polygon.size(); ++step) {
        const std::size_t to = (from + 1) % polygon.size();
        if (heights[to] > 0) {
            if (heights[from] <= 0)
                arches.push_back({crossing(from, to)});
            if (polygon[to] != arches.back().back())
                arches.back().push_back(polygon[to]);
        } else if (heights[from] > 0) {
            arches.back().push_back(crossing(to, from));
        }
        from = to;
    }
    return arches;
}

/// For each arch, the one that follows it in the outline of its piece. Along the cut, the inside of the polygon lies
/// between the n-th end of an arch and the n-th start of one.
template <class Point>
std::vector<std::size_t> successorsOf(const std::vector<Arch<Point>>& arches)
{
    const Point origin = arches.front().front();
    decltype(origin - origin) alongCut;
    for (const Arch<Point>& arch : arches) {
        for (const Point& foot : {arch.front(), arch.back()}) {
            if ((foot - origin).lengthSqrd() > alongCut.lengthSqrd())
                alongCut = foot - origin;
        }
    }
    alongCut.normalizeGetLength();

    std::vector<std::pair<double, std::size_t>> starts, ends;
    for (std::size_t i = 0; i < arches.size(); ++i) {
        starts.emplace_back((arches[i].front() - origin).dotProduct(alongCut), i);
        ends.emplace_back((arches[i].back() - origin).dotProduct(alongCut), i);
    }
    // Unlike std::sort, this stays in bounds when huge coordinates have overflowed.
    std::stable_sort(starts.begin(), starts.end());
    std::stable_sort(ends.begin(), ends.end());

    std::vector<std::size_t> successors(arches.size());
    for (std::size_t i = 0; i < arches.size(); ++i)
        successors[ends[i].second] = starts[i].second;
    return successors;
}

template <class Point>
void joinArches(std::vector<Arch<Point>> arches, PvArray<PvArray<Point>>& pieces)
{
    const std::vector<std::size_t> successors = successorsOf(arches);
    for (std::size_t first = 0; first < arches.size(); ++first) {
        PvArray<Point> piece;
        for (std::size_t i = first; !arches[i].empty(); i = successors[i]) {
            piece.insert(piece.end(), arches[i].begin(), arches[i].end());
            arches[i].clear();
        }
        piece.erase(std::unique(piece.begin(), piece.end()), piece.end());
        if (piece.size() > 1 && piece.front() == piece.back())
            piece.pop_back();
        if (piece.size() >= 3)
            pieces.push_back(std::move(piece));
    }
}

template <class Point, class Vector>
bool cut(std::span<const Point> polygon, PvArray<PvArray<Point>>& pieces, const Point& point, Vector normal,
         const PvGeTolerance& tol)
{
    normal.normalizeGetLength();
    std::vector<double> heights;
    heights.reserve(polygon.size());
    bool anyAbove = false, anyBelow = false;
    for (const Point& corner : polygon) {
        const double height = (corner - point).dotProduct(normal);
        heights.push_back(pvIsNonZero(height, tol.equalPoint) ? height : 0);
        anyAbove |= heights.back() > 0;
        anyBelow |= heights.back() < 0;
    }
    if (anyAbove && anyBelow)
        joinArches(archesOf(polygon, heights), pieces);
    else if (!anyBelow && !polygon.empty())
        pieces.emplace_back(polygon.begin(), polygon.end());
    return anyBelow;
}

template <class Point, class Vector>
bool cutEach(std::span<const PvArray<Point>> polygons, PvArray<PvArray<Point>>& pieces, const Point& point,
             const Vector& normal, const PvGeTolerance& tol)
{
    bool changed = false;
    for (const PvArray<Point>& polygon : polygons)
        changed |= cut<Point>(polygon, pieces, point, normal, tol);
    return changed;
}

PvGeRing rectangleOf(const PvGePoint2d& a, const PvGePoint2d& b)
{
    return {a, {a.x, b.y}, b, {b.x, a.y}};
}

PvGePolygon3d liftInto(const PvGePlane& plane, std::span<const PvGePoint2d> contour)
{
    PvGePolygon3d lifted;
    for (const PvGePoint2d& corner : contour) {
        const PvGePoint3d foot(corner);
        lifted.push_back(plane.projectAlong(foot, PvGeVector3d::kZAxis).value_or(foot));
    }
    return lifted;
}

PvGeRing flatten(std::span<const PvGePoint3d> polygon, const PvGeMatrix3d& worldToPlane)
{
    PvGeRing ring;
    for (const PvGePoint3d& corner : polygon)
        ring.push_back((worldToPlane * corner).convert2d());
    return ring;
}

/// The upright rectangle in which a vertical plane passes through the prism.
PvGePolygon3d verticalSection(const PvGeExtents2d& rectangle, double bottom, double top, const PvGePlane& plane)
{
    const PvGePoint2d middle = plane.closestPointTo(PvGePoint3d(rectangle.center())).convert2d();
    const PvGeVector2d reach = plane.normal().convert2d().perpVector() * rectangle.diagonal().length();
    const PvArray<PvGeEdge2d> trace = pvgeSplitSegmentByContour(
        {middle - reach, middle + reach}, rectangleOf(rectangle.minPoint(), rectangle.maxPoint()));
    if (trace.empty() || bottom > top)
        return {};
    const PvGePoint2d start = trace.front().start, end = trace.back().end;
    return {PvGePoint3d(start, bottom), PvGePoint3d(end, bottom), PvGePoint3d(end, top), PvGePoint3d(start, top)};
}

/// What is left of a convex polygon on one side of a level.
PvGePolygon3d cutAtLevel(const PvGePolygon3d& convex, double level, const PvGeVector3d& keptSide)
{
    PvArray<PvGePolygon3d> pieces;
    pvgeClipPolygonByPlane(convex, pieces, {0, 0, level}, keptSide);
    return pieces.empty() ? PvGePolygon3d() : pieces.front();
}

} // namespace

bool pvgeClipPolygonByPlane(std::span<const PvGePoint3d> polygon, PvArray<PvGePolygon3d>& pieces,
                            const PvGePoint3d& point, const PvGeVector3d& normal, const PvGeTolerance& tol)
{
    return cut(polygon, pieces, point, normal, tol);
}

bool pvgeClipPolygonsByPlane(std::span<const PvGePolygon3d> polygons, PvArray<PvGePolygon3d>& pieces,
                             const PvGePoint3d& point, const PvGeVector3d& normal, const PvGeTolerance& tol)
{
    return cutEach(polygons, pieces, point, normal, tol);
}

PvArray<PvGePoint2d> pvgeCutLoopByBox(std::span<const PvGePoint2d> loop, const PvGeExtents2d& box)
{
    PvArray<PvGePoint2d> kept(loop.begin(), loop.end());
    PvArray<PvGePoint2d> cut;
    const auto along = [](const PvGePoint2d& point, int axis) { return axis == 0 ? point.x : point.y; };
    // On the side exactly: a corner far beyond the box would otherwise leave its rounding in the cut, as much as its
    // distance's last digit, which for a corner 1e20 away is thousands of units.
    const auto onSide = [](PvGePoint2d point, int axis, double limit) {
        (axis == 0 ? point.x : point.y) = limit;
        return point;
    };
    for (int axis = 0; axis < 2; ++axis) {
        for (const bool belowMost : {false, true}) {
            const double limit = along(belowMost ? box.maxPoint() : box.minPoint(), axis);
            const auto inside = [&](const PvGePoint2d& point) {
                return belowMost ? along(point, axis) <= limit : along(point, axis) >= limit;
            };
            cut.clear();
            for (std::size_t i = 0; i < kept.size(); ++i) {
                const PvGePoint2d& from = kept[i];
                const PvGePoint2d& to = kept[(i + 1) % kept.size()];
                if (inside(from))
                    cut.push_back(from);
                if (inside(from) != inside(to)) {
                    const double share = (limit - along(from, axis)) / (along(to, axis) - along(from, axis));
                    cut.push_back(onSide(from + (to - from) * share, axis, limit));
                }
            }
            std::swap(kept, cut);
        }
    }
    return kept;
}

bool pvgeClipLoopByLine(std::span<const PvGePoint2d> loop, PvArray<PvGeRing>& pieces, const PvGePoint2d& point,
                        const PvGeVector2d& normal, const PvGeTolerance& tol)
{
    return cut(loop, pieces, point, normal, tol);
}

bool pvgeClipLoopsByLine(std::span<const PvGeRing> loops, PvArray<PvGeRing>& pieces, const PvGePoint2d& point,
                         const PvGeVector2d& normal, const PvGeTolerance& tol)
{
    return cutEach(loops, pieces, point, normal, tol);
}

PvGeRing pvgeProjectContourToPlane(std::span<const PvGePoint2d> contour, const PvGePlane& plane,
                                   const PvGeMatrix3d& worldToPlane)
{
    if (contour.size() == 2)
        return pvgeProjectContourToPlane(rectangleOf(contour[0], contour[1]), plane, worldToPlane);
    return flatten(liftInto(plane, contour), worldToPlane);
}

PvGeRing pvgePrismPlaneSection(const PvGeExtents2d& rectangle, std::optional<double> bottom, std::optional<double> top,
                               const PvGePlane& plane)
{
    constexpr double kFarLevel = 1e10;
    PvGePolygon3d section;
    if (pvIsZero(plane.normal().z)) {
        section = verticalSection(rectangle, bottom.value_or(-kFarLevel), top.value_or(kFarLevel), plane);
    } else {
        section = liftInto(plane, rectangleOf(rectangle.minPoint(), rectangle.maxPoint()));
        if (bottom)
            section = cutAtLevel(section, *bottom, PvGeVector3d::kZAxis);
        if (top)
            section = cutAtLevel(section, *top, -PvGeVector3d::kZAxis);
    }
    return flatten(section, PvGeMatrix3d::worldToPlane(plane));
}
