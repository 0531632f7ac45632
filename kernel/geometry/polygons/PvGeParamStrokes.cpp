#include "kernel/geometry/polygons/PvGeParamStrokes.h"

#include "kernel/geometry/polygons/PvGeRingSweep.h"

#include <algorithm>

namespace {

/// The sweep's levels are the constant coordinate and its positions run along the varying one: for lines of constant
/// u they run down v, since a level counts to the left of the direction.
PvGeVector2d sweepDirection(PvGeParamDirection direction)
{
    return direction == PvGeParamDirection::ConstantU ? PvGeVector2d(0, -1) : PvGeVector2d(1, 0);
}

void appendStrokesAt(PvGeRingSweep& sweep, double level, PvGeParamDirection direction, const PvGeTolerance& tol,
                     PvArray<PvGeParamStroke>& strokes)
{
    const std::span<const PvGeRingSweep::Crossing> crossings = sweep.crossingsAt(level);
    const std::size_t firstOfLine = strokes.size();
    for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
        const PvGeRingSweep::Crossing &from = crossings[i], &to = crossings[i + 1];
        if (to.position - from.position > tol.equalPoint)
            strokes.push_back(
                {sweep.pointAt(level, from.position), sweep.pointAt(level, to.position), from.edge, to.edge});
    }
    if (direction == PvGeParamDirection::ConstantU) {
        std::reverse(strokes.begin() + firstOfLine, strokes.end());
        for (auto stroke = strokes.begin() + firstOfLine; stroke != strokes.end(); ++stroke) {
            std::swap(stroke->start, stroke->end);
            std::swap(stroke->startEdge, stroke->endEdge);
        }
    }
}

} // namespace

PvResult pvgeGenerateParamStrokes(std::span<const PvGeRing> rings, const PvGeEqualStepHatchStrokes& family,
                                  PvGeParamDirection direction, std::size_t limit, PvArray<PvGeParamStroke>& strokes,
                                  const PvGeTolerance& tol)
{
    strokes.clear();
    if (!std::isfinite(family.origin) || !std::isfinite(family.step) || family.step == 0)
        return PvResult::InvalidInput;
    PvGeRingSweep sweep(rings, sweepDirection(direction), tol);
    const double step = std::abs(family.step);
    const PvGeEqualStepHatchStrokes upwards{family.origin, step};
    const double first = upwards.firstAtOrAbove(sweep.lowestLevel());
    const double lines = std::floor((sweep.highestLevel() - first) / step) + 1;
    if (!(lines <= static_cast<double>(limit)))
        return PvResult::HatchIsTooDense;

    // Counting from the first line keeps the values as exact as the family allows, wherever its origin is.
    for (double line = 0; line < lines; ++line)
        appendStrokesAt(sweep, first + line * step, direction, tol, strokes);
    return PvResult::Ok;
}

PvResult pvgeGenerateParamStrokes(std::span<const PvGeRing> rings, const PvGeNonEqualStepHatchStrokes& family,
                                  PvGeParamDirection direction, std::size_t limit, PvArray<PvGeParamStroke>& strokes,
                                  const PvGeTolerance& tol)
{
    strokes.clear();
    if (!std::all_of(family.values.begin(), family.values.end(), [](double value) { return std::isfinite(value); }))
        return PvResult::InvalidInput;
    if (family.values.size() > limit)
        return PvResult::HatchIsTooDense;
    PvArray<double> values = family.values;
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    PvGeRingSweep sweep(rings, sweepDirection(direction), tol);
    for (const double value : values)
        appendStrokesAt(sweep, value, direction, tol, strokes);
    return PvResult::Ok;
}
