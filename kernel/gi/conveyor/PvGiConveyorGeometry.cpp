#include "kernel/gi/conveyor/PvGiConveyorGeometry.h"

#include "kernel/gi/simplifier/PvGiArcSampling.h"

std::optional<PvGiSamplingWindow> PvGiConveyorGeometry::splineSamplingWindow() const
{
    return std::nullopt;
}

PvGiEmptyGeometry& PvGiEmptyGeometry::instance()
{
    static PvGiEmptyGeometry geometry;
    return geometry;
}
