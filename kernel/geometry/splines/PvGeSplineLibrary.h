/// The searches and conversions that the SISL spline library does for us. Only the file behind this one knows SISL.
#pragma once

#include "kernel/geometry/splines/PvGeNurbNet.h"

#include <optional>
#include <span>

/// All of these need valid, clamped definitions.
namespace PvGeSplineLibrary {

template <class Param>
struct Foot {
    Param param;
    double distance;
};

/// A closest point found by iteration: quick, but perhaps only a local one.
std::optional<Foot<double>> localClosestPoint(const PvGeNurbDefinition& curve, const PvGePoint3d& point, double tol);
std::optional<Foot<PvGePoint2d>> localClosestPoint(const PvGeNurbNet& surface, const PvGePoint3d& point, double tol);

/// The nearest of the closest points found by iteration from each start in turn, within the surface's range, until one
/// lies within the tolerance; nullopt where every search fails.
std::optional<Foot<PvGePoint2d>> closestPointFrom(const PvGeNurbNet& surface, const PvGePoint3d& point,
                                                  std::span<const PvGePoint2d> starts, double tol);

/// The closest points of all. A stretch of equally close points is given by one of them, and comes first.
PvArray<double> closestPoints(const PvGeNurbDefinition& curve, const PvGePoint3d& point, double tol);
PvArray<PvGePoint2d> closestPoints(const PvGeNurbNet& surface, const PvGePoint3d& point, double tol);

/// The parameters at which the curve crosses or touches a plane. Stretches that lie in it are not given.
PvArray<double> intersectPlane(const PvGeNurbDefinition& curve, const PvGePoint3d& origin, const PvGeVector3d& normal,
                               double tol);

double length(const PvGeNurbDefinition& curve, double tol);

std::optional<PvGeNurbDefinition> withDegree(const PvGeNurbDefinition& curve, int degree);
/// The end of the first curve continued by the second.
std::optional<PvGeNurbDefinition> joined(const PvGeNurbDefinition& first, const PvGeNurbDefinition& second);

} // namespace PvGeSplineLibrary
