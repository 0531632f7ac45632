/// The greatest allowed distance between a curve and its tessellation.
#pragma once

#include "kernel/gi/PvGiFlags.h"

#include <array>
#include <cmath>

struct PvGePoint3d;

class PvGiDeviation
{
public:
    virtual ~PvGiDeviation() = default;

    /// Zero leaves the choice to whoever tessellates.
    virtual double deviation(PvGiDeviationKind kind, const PvGePoint3d& near) const = 0;
};

/// Deviations that are the same everywhere, indexed by PvGiDeviationKind.
using PvGiDeviationTable = std::array<double, kPvGiDeviationKindCount>;

/// The power of two at or below a deviation: a deviation that is no normal number stays as it is.
inline double pvGiStepOfDeviation(double deviation)
{
    return std::isnormal(deviation) ? std::ldexp(1.0, std::ilogb(deviation)) : deviation;
}
