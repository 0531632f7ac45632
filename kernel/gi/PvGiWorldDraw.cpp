#include "kernel/gi/PvGiWorldDraw.h"

#include "kernel/geometry/PvGeExtents3d.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

/// A box on the device holds what may round beyond it by this much, and by this much of the size of the coordinates
/// that placed it.
constexpr double kPlacingSlack = 1e-6;
constexpr double kPlacingPrecision = 64 * std::numeric_limits<double>::epsilon();
constexpr double kHalf = 0.5;

/// Of the sum of how far a segment runs along x and along y: how near its two runs may be to be taken as equal.
constexpr double kSlopeTie = 1e-6;

/// How far a segment that runs along an axis from `a` to `b` stops short of the middles of the pixels that hold its
/// ends, from which the device may light those pixels: the farther of its two ends.
double pastMiddles(double a, double b)
{
    const double low = std::min(a, b);
    const double high = std::max(a, b);
    return std::max({0.0, low - (std::floor(low) + kHalf), std::floor(high) + kHalf - high});
}

double largestCoordinate(const PvGeExtents3d& box)
{
    const PvGePoint3d& a = box.minPoint();
    const PvGePoint3d& b = box.maxPoint();
    return std::max({std::abs(a.x), std::abs(a.y), std::abs(a.z), std::abs(b.x), std::abs(b.y), std::abs(b.z)});
}

} // namespace

PvGeExtents3d PvGiLastInkGrid::onDevice(const PvGeExtents3d& box, const PvGeMatrix3d& toDevice) const
{
    double reach = 0;
    double shift = 0;
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 3; ++column)
            reach += std::abs(toDevice(row, column));
        shift = std::max(shift, std::abs(toDevice(row, 3)));
    }
    PvGeExtents3d placed = box;
    placed.transformBy(toDevice);
    const double slack = edgeTolerance + kPlacingSlack + kPlacingPrecision * (reach * largestCoordinate(box) + shift);
    placed.set(placed.minPoint() - PvGeVector3d(slack, slack, 0), placed.maxPoint() + PvGeVector3d(slack, slack, 0));
    return placed;
}

PvGeExtents3d PvGiLastInkGrid::reachOf(const PvGeExtents3d& box) const
{
    if (inkReach == 0)
        return box;
    const PvGePoint3d& low = box.minPoint();
    const PvGePoint3d& high = box.maxPoint();
    // A line that runs more along x than along y reaches up or down, from an end within the box.
    const double up = reachAcross(low.x, high.x);
    const double aside = reachAcross(low.y, high.y);
    return {low - PvGeVector3d(aside, up, 0), high + PvGeVector3d(aside, up, 0)};
}

double PvGiLastInkGrid::reachAcross(double low, double high) const
{
    const double pixel = std::floor(low);
    if (pixel != std::floor(high))
        return inkReach;
    const double middle = pixel + kHalf;
    return std::min(inkReach, std::max(high - middle, middle - low) + edgeTolerance);
}

PvGeExtents3d PvGiLastInkGrid::reachOfSegment(const PvGeExtents3d& box, const PvGePoint3d& start,
                                              const PvGePoint3d& end) const
{
    const double across = std::abs(end.x - start.x);
    const double up = std::abs(end.y - start.y);
    if (inkReach == 0 || (across == 0 && up == 0))
        return reachOf(box);
    // A segment at a slope of one, as the device may round it, is taken to run along either axis.
    const double tie = kSlopeTie * (across + up);
    const bool runsAlongX = across + tie >= up;
    const bool runsAlongY = up + tie >= across;
    const double rise = runsAlongX ? std::min(1.0, up / across) * pastMiddles(start.x, end.x) : 0.0;
    const double run = runsAlongY ? std::min(1.0, across / up) * pastMiddles(start.y, end.y) : 0.0;
    const double aside = runsAlongY ? std::min(inkReach, run + edgeTolerance) : 0.0;
    const double upOrDown = runsAlongX ? std::min(inkReach, rise + edgeTolerance) : 0.0;
    return {box.minPoint() - PvGeVector3d(aside, upOrDown, 0), box.maxPoint() + PvGeVector3d(aside, upOrDown, 0)};
}
