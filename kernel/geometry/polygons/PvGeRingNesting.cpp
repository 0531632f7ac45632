#include "kernel/geometry/polygons/PvGeRingNesting.h"

#include "kernel/geometry/PvGeBoxGrid.h"
#include "kernel/geometry/PvGeExtents2d.h"

#include <algorithm>

namespace {

constexpr std::size_t kLeastCorners = 3;
/// How many rings, and corners of them, the nesting may test points against: far more than the islands of any hatch
/// need, and a bound on what tens of thousands of rings cost whose boxes all hold the points of the others.
constexpr std::size_t kMostNestingWork = std::size_t(1) << 24;

struct MeasuredRing {
    std::size_t index;
    double area;
    PvGeExtents2d box;
};

/// The rings that enclose an area, the largest first: a ring can only lie inside one that comes before it.
std::vector<MeasuredRing> largestFirst(std::span<const PvGeRing> rings)
{
    std::vector<MeasuredRing> measured;
    for (std::size_t i = 0; i < rings.size(); ++i) {
        MeasuredRing ring{i, std::abs(pvgeSignedArea(rings[i])), {}};
        ring.box.addPoints(rings[i]);
        if (rings[i].size() >= kLeastCorners && std::isfinite(ring.area))
            measured.push_back(ring);
    }
    std::stable_sort(measured.begin(), measured.end(),
                     [](const MeasuredRing& a, const MeasuredRing& b) { return a.area > b.area; });
    return measured;
}

/// The first corner or edge midpoint of `inner` that is off the boundary of `outer` decides. `work` grows by the
/// corners of `outer` for each point tested.
bool encloses(const PvGeRing& outer, const PvGeRing& inner, const PvGeTolerance& tol, std::size_t& work)
{
    PvGePoint2d previous = inner.back();
    for (const PvGePoint2d& corner : inner) {
        for (const PvGePoint2d& probe : {corner, pvMidpoint(previous, corner)}) {
            work += outer.size();
            const PvGeContainment containment = pvgePointInPolygon(probe, outer, tol);
            if (containment != PvGeContainment::OnBoundary)
                return containment == PvGeContainment::Inside;
        }
        previous = corner;
    }
    return true;
}

} // namespace

PvArray<PvGeRingNesting> pvgeNestRings(std::span<const PvGeRing> rings, const PvGeTolerance& tol)
{
    PvArray<PvGeRingNesting> nesting(rings.size());
    const std::vector<MeasuredRing> measured = largestFirst(rings);
    // A box that holds another within the tolerance holds the other's corners once widened by it.
    std::vector<PvGeExtents2d> reaches;
    reaches.reserve(measured.size());
    const PvGeVector2d margin(tol.equalPoint, tol.equalPoint);
    for (const MeasuredRing& ring : measured)
        reaches.push_back({ring.box.minPoint() - margin, ring.box.maxPoint() + margin});
    const PvGeBoxGrid grid(reaches);
    std::size_t work = 0;
    for (std::size_t i = 0; i < measured.size() && work <= kMostNestingWork; ++i) {
        const MeasuredRing& inner = measured[i];
        const PvGeRing& innerRing = rings[inner.index];
        const std::optional<std::size_t> outer =
            grid.nearestBefore(innerRing.front(), i, work, kMostNestingWork, [&](std::size_t candidate) {
                const MeasuredRing& ring = measured[candidate];
                return ring.box.contains(inner.box, tol) && encloses(rings[ring.index], innerRing, tol, work);
            });
        if (outer)
            nesting[inner.index] = {measured[*outer].index, nesting[measured[*outer].index].depth + 1};
    }
    return nesting;
}

PvGeShell2d pvgeLoopsToShell(std::span<const PvGeRing> loops, const PvGeTolerance& tol)
{
    const PvArray<PvGeRingNesting> nesting = pvgeNestRings(loops, tol);
    const auto isHole = [&nesting](std::size_t loop) { return nesting[loop].depth % 2 != 0; };

    PvGeShell2d shell;
    std::vector<std::int32_t> firstPoint;
    std::vector<std::vector<std::size_t>> holes(loops.size());
    for (std::size_t i = 0; i < loops.size(); ++i) {
        firstPoint.push_back(static_cast<std::int32_t>(shell.points.size()));
        shell.points.insert(shell.points.end(), loops[i].begin(), loops[i].end());
        if (isHole(i))
            holes[*nesting[i].parent].push_back(i);
    }

    const auto appendLoop = [&](std::size_t loop) {
        const auto count = static_cast<std::int32_t>(loops[loop].size());
        shell.faceList.push_back(isHole(loop) ? -count : count);
        for (std::int32_t corner = 0; corner < count; ++corner)
            shell.faceList.push_back(firstPoint[loop] + corner);
    };
    for (std::size_t i = 0; i < loops.size(); ++i) {
        if (isHole(i) || loops[i].size() < kLeastCorners)
            continue;
        appendLoop(i);
        std::for_each(holes[i].begin(), holes[i].end(), appendLoop);
    }
    return shell;
}
