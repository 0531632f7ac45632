#include "kernel/geometry/polygons/PvGePlaneFit.h"

#include "kernel/geometry/curves/PvGeCurve3d.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

/// The offset from the first point that has the greatest `measure`.
template <class Measure>
PvGeVector3d farthestOffset(std::span<const PvGePoint3d> points, Measure measure)
{
    PvGeVector3d farthest;
    double greatest = 0;
    for (const PvGePoint3d& point : points) {
        const PvGeVector3d offset = point - points.front();
        if (const double value = measure(offset); value > greatest) {
            greatest = value;
            farthest = offset;
        }
    }
    return farthest;
}

/// The largest coordinate of any point's offset from the first.
double largestOffset(std::span<const PvGePoint3d> polygon)
{
    double largest = 0;
    for (const PvGePoint3d& point : polygon) {
        const PvGeVector3d offset = point - polygon.front();
        largest = std::max({largest, std::abs(offset.x), std::abs(offset.y), std::abs(offset.z)});
    }
    return largest;
}

} // namespace

std::optional<std::array<double, 3>>
pvGeTriangleWeights(const PvGePoint3d& point, const std::array<PvGePoint3d, 3>& corners, double leastSquaredDoubleArea)
{
    const PvGeVector3d doubleArea = (corners[1] - corners[0]).crossProduct(corners[2] - corners[0]);
    const double whole = doubleArea.lengthSqrd();
    // Written so that an area that is no number has no plane either.
    if (!(whole > leastSquaredDoubleArea))
        return std::nullopt;
    const auto opposite = [&](std::size_t i) {
        const PvGePoint3d& next = corners[(i + 1) % 3];
        const PvGePoint3d& last = corners[(i + 2) % 3];
        return (next - point).crossProduct(last - point).dotProduct(doubleArea) / whole;
    };
    const double first = opposite(0);
    const double second = opposite(1);
    return std::array{first, second, 1 - first - second};
}

PvGeVector3d pvComputePolygonAreaVector(std::span<const PvGePoint3d> polygon)
{
    PvGeVector3d sum;
    for (std::size_t i = 2; i < polygon.size(); ++i)
        sum += (polygon[i - 1] - polygon[0]).crossProduct(polygon[i] - polygon[0]);
    return sum;
}

PvGeVector3d pvComputePolygonNormal(std::span<const PvGePoint3d> polygon)
{
    if (polygon.empty())
        return {};
    // The offsets of a polygon 1e-160 across or less are scaled up, or their cross products would be none.
    const double scale = pvScaleForProducts(largestOffset(polygon));
    // The two halves of a bow tie cancel out; one of them alone still gives the normal.
    PvGeVector3d agreeing, opposing;
    for (std::size_t i = 2; i < polygon.size(); ++i) {
        const PvGeVector3d triangle =
            ((polygon[i] - polygon[0]) * scale).crossProduct((polygon[i - 1] - polygon[0]) * scale);
        (triangle.dotProduct(agreeing) >= 0 ? agreeing : opposing) += triangle;
    }
    PvGeVector3d total = agreeing + opposing;
    if (total.normalizeGetLength(kPvEpsilon * opposing.length()) > 0)
        return total;
    return opposing.normalizeGetLength() > 0 ? opposing : PvGeVector3d();
}

std::optional<PvGeVector3d> pvgeCalculateNormal(std::span<const PvGePoint3d> points, const PvGeTolerance& tol)
{
    PvGeVector3d first = farthestOffset(points, [](const PvGeVector3d& v) { return v.lengthSqrd(); });
    const double size = first.normalizeGetLength(tol.equalPoint);
    if (size == 0)
        return std::nullopt;

    // Far from the origin, the rounding of the coordinates alone exceeds any fixed tolerance.
    constexpr double kRounding = 8 * std::numeric_limits<double>::epsilon();
    const double slack = tol.equalPoint + kRounding * (size + points.front().asVector().length());

    const PvGeVector3d second =
        farthestOffset(points, [&](const PvGeVector3d& v) { return first.crossProduct(v).lengthSqrd(); });
    PvGeVector3d normal = first.crossProduct(second);
    if (normal.normalizeGetLength(slack) == 0)
        return std::nullopt;
    const auto liesInPlane = [&](const PvGePoint3d& p) {
        return pvIsZero((p - points.front()).dotProduct(normal), slack);
    };
    if (!std::all_of(points.begin(), points.end(), liesInPlane))
        return std::nullopt;

    if (pvComputePolygonAreaVector(points).dotProduct(normal) < 0)
        normal.negate();
    return normal.isEqualTo(PvGeVector3d::kZAxis, tol) ? PvGeVector3d::kZAxis : normal;
}

std::optional<PvGePlane> pvgeCalculatePlane(std::span<const PvGePoint3d> points, const PvGeTolerance& tol)
{
    if (const std::optional<PvGeVector3d> normal = pvgeCalculateNormal(points, tol))
        return PvGePlane(points.front(), *normal);
    return std::nullopt;
}

std::optional<PvGePlane> pvgeCalculatePlane(std::span<const PvGeCurve3d* const> curves, const PvGeTolerance& tol)
{
    PvArray<PvGePoint3d> points, samples;
    for (const PvGeCurve3d* curve : curves) {
        curve->getSamplePoints(curve->getInterval(), 0, samples);
        points.append(samples);
    }
    return pvgeCalculatePlane(points, tol);
}
