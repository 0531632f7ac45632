/// The greatest allowed distance between a curve and its tessellation.
#pragma once

#include "kernel/gi/PvGiFlags.h"

#include <array>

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
