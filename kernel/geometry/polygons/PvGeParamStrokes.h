/// Cuts lines of constant u or of constant v at the boundary of a face's parameter plane, for its grid and isolines.
#pragma once

#include "kernel/geometry/polygons/PvGeRing.h"
#include "kernel/runtime/PvResult.h"

#include <cmath>

/// Which coordinate a family of parameter lines holds constant.
enum class PvGeParamDirection { ConstantU, ConstantV };

/// The lines origin + k × step, for every whole k.
struct PvGeEqualStepHatchStrokes {
    double origin = 0;
    double step = 0;

    /// The value of the first line at or above `value`.
    double firstAtOrAbove(double value) const { return origin - std::floor((origin - value) / step) * step; }
};

/// The lines at the listed values, in any order.
struct PvGeNonEqualStepHatchStrokes {
    PvArray<double> values;
};

/// A piece of a line that lies inside the rings. Its start has the smaller varying coordinate. The edges are those of
/// the boundary at either end, numbered through all rings: an edge has the number of the corner at which it starts.
struct PvGeParamStroke {
    PvGePoint2d start, end;
    std::size_t startEdge = 0, endEdge = 0;
};

/// Empties `strokes`, then fills it with the pieces of the family's lines that lie inside the rings by the even-odd
/// rule, line after line by ascending value and along each line from the smaller coordinate. Besides Ok, it answers
/// InvalidInput for a number of the family that is not finite or a step of 0, and HatchIsTooDense, before any stroke,
/// when more than `limit` lines would cross the rings.
[[nodiscard]] PvResult pvgeGenerateParamStrokes(std::span<const PvGeRing> rings,
                                                const PvGeEqualStepHatchStrokes& family, PvGeParamDirection direction,
                                                std::size_t limit, PvArray<PvGeParamStroke>& strokes,
                                                const PvGeTolerance& tol = {});
[[nodiscard]] PvResult pvgeGenerateParamStrokes(std::span<const PvGeRing> rings,
                                                const PvGeNonEqualStepHatchStrokes& family,
                                                PvGeParamDirection direction, std::size_t limit,
                                                PvArray<PvGeParamStroke>& strokes, const PvGeTolerance& tol = {});
