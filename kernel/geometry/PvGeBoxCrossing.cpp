#include "kernel/geometry/PvGeBoxCrossing.h"

std::optional<PvGeBoxCrossing> pvGeCrossBox(const PvGePoint3d& origin, const PvGeVector3d& along, double xMin,
                                            double yMin, double xMax, double yMax, double first, double last)
{
    PvGeBoxCrossing crossing{.first = first, .last = last};
    // Each side keeps the part of the line where `p * t <= q`.
    const auto keepWithin = [&crossing](double p, double q, PvGeBoxSide side) {
        if (p == 0.0)
            return q >= 0.0;
        const double r = q / p;
        if (p < 0.0) {
            if (!(r <= crossing.last))
                return false;
            if (r > crossing.first) {
                crossing.first = r;
                crossing.firstSide = side;
            }
        } else {
            if (!(r >= crossing.first))
                return false;
            if (r < crossing.last) {
                crossing.last = r;
                crossing.lastSide = side;
            }
        }
        return true;
    };
    if (!keepWithin(-along.x, origin.x - xMin, PvGeBoxSide::Left) ||
        !keepWithin(along.x, xMax - origin.x, PvGeBoxSide::Right) ||
        !keepWithin(-along.y, origin.y - yMin, PvGeBoxSide::Bottom) ||
        !keepWithin(along.y, yMax - origin.y, PvGeBoxSide::Top))
        return std::nullopt;
    return crossing;
}
