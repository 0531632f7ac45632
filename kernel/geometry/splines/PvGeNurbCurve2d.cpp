#include "kernel/geometry/splines/PvGeNurbCurve2d.h"

#include "kernel/geometry/PvGeMatrix2d.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/curves/PvGeLine2d.h"
#include "kernel/geometry/splines/PvGeSplineLibrary.h"

PvArray<double> PvGeNurbCurve2d::intersectWith(const PvGeLinearEnt2d& line, const PvGeTolerance& tol) const
{
    if (isEmpty())
        return {};
    return PvGeSplineLibrary::intersectPlane(getDefinitionData(), PvGePoint3d(line.pointOnLine()),
                                             PvGeVector3d(line.direction().perpVector()), tol.equalPoint);
}

/// Z scales with the plane, so that a similarity of the plane is one of space too.
PvGeNurbCurve2d& PvGeNurbCurve2d::transformBy(const PvGeMatrix2d& matrix)
{
    transformInSpace(PvGeMatrix3d::coordSystem(PvGePoint3d(matrix.getCsOrigin()), PvGeVector3d(matrix.getCsXAxis()),
                                               PvGeVector3d(matrix.getCsYAxis()), {0, 0, matrix.scale()}));
    return *this;
}

std::optional<PvGeLine2d> PvGeNurbCurve2d::isLinear(const PvGeTolerance& tol) const
{
    const auto chord = chordIfLinear(tol);
    return chord ? std::optional(PvGeLine2d(chord->first, chord->second)) : std::nullopt;
}
